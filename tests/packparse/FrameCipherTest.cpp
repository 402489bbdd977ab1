// Payload encryption of the native format: the key stream against known
// answers (made with OpenSSL's aes-128-ctr / aes-256-ctr and the counter
// block laid out as the format describes), the key check, and sealed
// frames as the parser hands them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackParse.h"
#include "packparse/FrameCipher.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

namespace {

using packparse::CFrameCipher;

// Checks the payload cipher alone and then together with the stream writer and the parser. The
// first tests compare fixed keys, plaintext and sequence and time values with stored answers, and
// try keys of the wrong size or kind. The sealed-frame test sends two encrypted frames through the
// writer and the C interface, reads the key block from the header packet, and opens each payload
// with the sequence number and timestamp of its packet. The last test covers malformed key blocks.
std::vector<std::uint8_t> FromHex(const std::string& str)
{
    std::vector<std::uint8_t> vec;
    // Takes two digits at a time; a single digit left at the end would be ignored.
    for (std::size_t i = 0; i + 1 < str.size(); i += 2) {
        vec.push_back(static_cast<std::uint8_t>(std::stoi(str.substr(i, 2), nullptr, 16)));
    }
    return vec;
}

std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> vec(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The cast wraps at 256: the bytes run 3, 10, 17 and so on, index 36 gives 255 and index
        // 37 gives 6. Neighbouring bytes differ, so shifted or swapped data shows up in a
        // comparison.
        vec[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return vec;
}

struct SKnownAnswer {
    const char* pszName;
    std::uint8_t uCipher;
    const char* pszKey;
    const char* pszCipherText;  // of Pattern(100), frame 7 at 40 ms
    const char* pszCheck;       // the key check value
};

// 100 bytes are six full AES blocks and 4 bytes of a seventh, so the answers cover both the step
// from one counter value to the next and a partly used last block.
const SKnownAnswer kAnswers[] = {
    {"Aes128", packparse::kCipherAes128Ctr, "000102030405060708090a0b0c0d0e0f",
     "25043198fbaa7e63d37eef8d02efa71ff048920203a2abb00e04d7aa34ca87b858ed48e6d04dd3ad6482a7f20a20bcf9cb7bf358a175d5e6"
     "cc8632696532e905bcdb3a19e40f418c2da36066ef54c019c9939649a7ffd3848fb48da0a9ebed77c509390e",
     "3c441f32ce078223"},
    {"Aes256", packparse::kCipherAes256Ctr, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "7e752d926d250bfd573000e5f14f8048e6812d24986092bc0109da8ffef1cb4a98b3a36a01282459c66967af81b22fcf62c9d29db0a17e91"
     "c840828a0c8429ca8ec89c5673c99a0fb7ff57d4b51f6e13cfa19fac3f60696d4f8a3e891301dcbbf4f51b67",
     "e999e41d4ca770da"},
};

class FrameCipherAnswerTest : public ::testing::TestWithParam<SKnownAnswer> {};

TEST_P(FrameCipherAnswerTest, KeyStreamAndCheckAreAesCtr)
{
    const SKnownAnswer& c = GetParam();
    const auto vecKey = FromHex(c.pszKey);
    CFrameCipher cipher;
    ASSERT_TRUE(cipher.SetKey(c.uCipher, vecKey.data(), vecKey.size()));
    auto vec = Pattern(100);
    // Apply works in place. The stored cipher text holds for this pair of sequence number and
    // timestamp, since both go into the key stream.
    cipher.Apply(7, 40000, vec.data(), vec.size());
    EXPECT_EQ(FromHex(c.pszCipherText), vec);
    EXPECT_EQ(FromHex(c.pszCheck),
              std::vector<std::uint8_t>(cipher.KeyBlock().arrCheck.begin(), cipher.KeyBlock().arrCheck.end()));
    // Counter mode XORs the data with a key stream, so the same call again restores the plaintext.
    // It also shows that Apply starts the stream afresh each time and does not go on where the
    // last call stopped.
    cipher.Apply(7, 40000, vec.data(), vec.size());
    EXPECT_EQ(Pattern(100), vec);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, FrameCipherAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<SKnownAnswer>& paramInfo) {
                             // GoogleTest builds the test name from this string, so it must be
                             // unique and hold no spaces or dashes.
                             return paramInfo.param.pszName;
                         });

TEST(FrameCipherTest, RefusesKeysThatDoNotFitTheCipher)
{
    // The array is 32 bytes long so that every length passed below stays within it; only the
    // length argument varies.
    const std::vector<std::uint8_t> vecKey(32, 0x11);
    CFrameCipher cipher;
    EXPECT_FALSE(cipher.SetKey(packparse::kCipherAes128Ctr, vecKey.data(), 15));
    EXPECT_FALSE(cipher.SetKey(packparse::kCipherAes128Ctr, vecKey.data(), 32));
    EXPECT_FALSE(cipher.SetKey(packparse::kCipherAes256Ctr, vecKey.data(), 16));
    EXPECT_FALSE(cipher.SetKey(3, vecKey.data(), 16));
    EXPECT_FALSE(cipher.SetKey(packparse::kCipherAes128Ctr, nullptr, 16));
    // None of the refused calls may leave a key behind.
    EXPECT_FALSE(cipher.HasKey());
    ASSERT_TRUE(cipher.SetKey(packparse::kCipherAes128Ctr, vecKey.data(), 16));
    cipher.Clear();
    EXPECT_FALSE(cipher.HasKey());
}

// A sealed header packet and video frame: valid frames with the flag set,
// the header's key block in the clear, both payloads opened by the key.
TEST(FrameCipherTest, SealedFramesParseAndOpen)
{
    const std::vector<std::uint8_t> vecKey(16, 0x5A);
    const std::vector<std::uint8_t> vecOther(16, 0x5B);
    CFrameCipher cipher;
    CFrameCipher other;
    ASSERT_TRUE(cipher.SetKey(packparse::kCipherAes128Ctr, vecKey.data(), vecKey.size()));
    ASSERT_TRUE(other.SetKey(packparse::kCipherAes128Ctr, vecOther.data(), vecOther.size()));
    // The writer numbers frames from 41, so the video frame that follows the header packet is
    // expected as 42.
    packparse::CStreamWriter writer(41);
    const auto head = packparse::CNativeHead::Build(packparse::SHeadInfo{});
    std::vector<unsigned char> vecStream(head.begin(), head.end());
    const auto vecConfig = Pattern(30);
    const auto vecPicture = Pattern(1000);
    packparse::SFrameInfo stHeader;
    stHeader.uType = packparse::kTypeHeader;
    stHeader.uCodec = packparse::kCodecH264;
    stHeader.uTimestamp = 80000;
    // AppendSealed adds the finished frame to the end of vecStream. The header packet goes first
    // because it carries the key block.
    ASSERT_TRUE(cipher.AppendSealed(writer, stHeader, vecConfig.data(), vecConfig.size(), vecStream));
    packparse::SFrameInfo stVideo = stHeader;
    stVideo.uType = packparse::kTypeVideo;
    stVideo.uFlags = packparse::kFlagKeyFrame;
    ASSERT_TRUE(cipher.AppendSealed(writer, stVideo, vecPicture.data(), vecPicture.size(), vecStream));

    void* h = ZENTANA_CreateStreamEx(1 << 16, head.data());
    ASSERT_NE(nullptr, h);
    // The first 40 bytes are the stream head, which the parser already received when it was
    // created, so the input starts behind it.
    ASSERT_EQ(1, ZENTANA_InputData(h, vecStream.data() + 40, static_cast<unsigned>(vecStream.size() - 40)));
    ZENTANA_PACKET rec{};
    ASSERT_EQ(0, ZENTANA_GetOnePacketEx(h, &rec));
    EXPECT_EQ(ZENTANA_TYPE_HEADER, rec.nType);
    // The caller left the flags of this frame empty, so the encrypted flag comes from sealing.
    EXPECT_EQ(ZENTANA_PACKET_ENCRYPTED, rec.byFrameFlags);
    ASSERT_EQ(static_cast<int>(packparse::kKeyBlockSize + vecConfig.size()), rec.nPayloadLen);
    packparse::SKeyBlock stBlock;
    // The key block is read before anything is decrypted. This lets a reader tell the right key
    // from a wrong one without judging the opened payload.
    ASSERT_TRUE(CFrameCipher::ReadKeyBlock(rec.pPayload, static_cast<std::size_t>(rec.nPayloadLen), stBlock));
    EXPECT_TRUE(cipher.Matches(stBlock));
    EXPECT_FALSE(other.Matches(stBlock));
    // Only the bytes behind the key block are encrypted, and the key stream starts at the first of
    // them. Decrypting from the start of the payload would garble both parts.
    std::vector<std::uint8_t> vec(rec.pPayload + packparse::kKeyBlockSize, rec.pPayload + rec.nPayloadLen);
    // Without this check a writer that left the payload in the clear would go unnoticed until the
    // next step.
    EXPECT_NE(vecConfig, vec);
    // Sequence number and timestamp come from the parsed packet, so a reader needs nothing beyond
    // the key and the stream.
    cipher.Apply(rec.nSequence, rec.nTimestamp, vec.data(), vec.size());
    EXPECT_EQ(vecConfig, vec);

    ASSERT_EQ(0, ZENTANA_GetOnePacketEx(h, &rec));
    EXPECT_EQ(ZENTANA_TYPE_VIDEO, rec.nType);
    EXPECT_EQ(42u, rec.nSequence);
    EXPECT_EQ(1, rec.bKeyFrame);
    EXPECT_EQ(ZENTANA_PACKET_ENCRYPTED | ZENTANA_PACKET_KEY_FRAME, rec.byFrameFlags);
    // A video payload has no key block in front, so all of it is decrypted.
    vec.assign(rec.pPayload, rec.pPayload + rec.nPayloadLen);
    cipher.Apply(rec.nSequence, rec.nTimestamp, vec.data(), vec.size());
    EXPECT_EQ(vecPicture, vec);
    ZENTANA_Destroy(h);
}

TEST(FrameCipherTest, KeyBlockOfDamageIsRefused)
{
    // The bytes not listed are set to zero, which satisfies the rule for the reserved ones.
    std::uint8_t arrBlock[packparse::kKeyBlockSize] = {packparse::kCipherAes256Ctr};
    packparse::SKeyBlock stBlock;
    EXPECT_TRUE(CFrameCipher::ReadKeyBlock(arrBlock, sizeof(arrBlock), stBlock));
    EXPECT_FALSE(CFrameCipher::ReadKeyBlock(arrBlock, sizeof(arrBlock) - 1, stBlock));
    arrBlock[3] = 1;  // reserved bytes are 0
    EXPECT_FALSE(CFrameCipher::ReadKeyBlock(arrBlock, sizeof(arrBlock), stBlock));
    // Put back so that the next refusal can only come from the cipher number.
    arrBlock[3] = 0;
    arrBlock[0] = 9;  // no such cipher
    EXPECT_FALSE(CFrameCipher::ReadKeyBlock(arrBlock, sizeof(arrBlock), stBlock));
}

}  // namespace
