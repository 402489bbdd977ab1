// The writer's bytes, as the format description gives them, and the RTP
// wrapper's headers.
#include <cstring>

#include <gtest/gtest.h>

#include "packparse/Crc32c.h"
#include "packparse/NativeHead.h"
#include "packparse/RtpWrapper.h"
#include "packparse/StreamWriter.h"

using namespace packparse;
using Bytes = std::vector<unsigned char>;

namespace {

// Bit by bit, as the polynomial defines it.
std::uint32_t Crc32cBitwise(const unsigned char* p, std::size_t uLen)
{
    // Starting with all bits set makes leading zero bytes count; from a zero register they would
    // leave no trace in the result.
    std::uint32_t uCrc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < uLen; ++i) {
        uCrc ^= p[i];
        // Eight steps per byte, lowest bit first: the constant is the polynomial in reflected bit
        // order, so the register shifts right and bit 0 decides whether it is folded in.
        for (int k = 0; k < 8; ++k) {
            uCrc = (uCrc & 1u) ? (uCrc >> 1) ^ 0x82F63B78u : uCrc >> 1;
        }
    }
    // For empty input the loop does not run and 0xFFFFFFFF ^ 0xFFFFFFFF leaves 0, the value the
    // test below expects for length 0.
    return uCrc ^ 0xFFFFFFFFu;
}

TEST(WriterTest, HeaderCheckIsCrc32c)
{
    // The well-known CRC-32C check value. It does not come from the bitwise helper, so a mistake
    // shared by the helper and the library would still show here.
    EXPECT_EQ(CCrc32c::Compute("123456789", 9), 0xE3069283u);
    EXPECT_EQ(CCrc32c::Compute("", 0), 0u);
    // Every length a word loop can end on, from every alignment, by both ways
    // of computing it (the processor's instruction where it has one).
    Bytes vecData(80);
    // 37 is odd, so the 80 bytes all differ modulo 256 (11, 48, 85, ...), and a byte taken from
    // the wrong place changes the check.
    for (std::size_t i = 0; i < vecData.size(); ++i) {
        vecData[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    for (std::size_t uOff = 0; uOff < 8; ++uOff) {
        // The bound keeps each range inside the 80 bytes: at offset 7 the lengths run from 0 to
        // 73.
        for (std::size_t uLen = 0; uOff + uLen <= vecData.size(); ++uLen) {
            const std::uint32_t uWant = Crc32cBitwise(vecData.data() + uOff, uLen);
            // ASSERT ends the test at the first mismatch, so a broken loop prints one offset and
            // length instead of hundreds.
            ASSERT_EQ(CCrc32c::Compute(vecData.data() + uOff, uLen), uWant) << uOff << "+" << uLen;
            ASSERT_EQ(CCrc32c::ComputePortable(vecData.data() + uOff, uLen), uWant) << uOff << "+" << uLen;
        }
    }
}

// Compares the whole 39-byte frame with literal bytes (32 header, 3 payload, 4 trailer), which
// fixes the field order and the byte order: 40,000 is 0x9C40 and is stored as 40 9C.
TEST(WriterTest, FrameBytes)
{
    // A key frame of H.264 with payload "abc", sequence 7, at 40 ms.
    const Bytes vecWant = {
        0xB7, 0x5A, 0x46, 0x52,                          // start code
        0x03, 0x01, 0x00, 0x01,                          // type 3, key frame, codec 0x0100
        0x03, 0x00, 0x00, 0x00,                          // payload length 3
        0x07, 0x00, 0x00, 0x00,                          // sequence 7
        0x40, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 40,000 us
        0x00, 0x00, 0x00, 0x00,                          // duration not stated
        0xEE, 0x19, 0xB2, 0x6D,                          // CRC-32C of the 28 bytes above
        0x61, 0x62, 0x63,                                // payload
        0xEE, 0x19, 0xB2, 0x6D,                          // trailer: the check again
    };
    // The first frame takes this number, hence 07 00 00 00 above; the 1234 set below must not
    // appear in the bytes.
    CStreamWriter stWriter(7);
    SFrameInfo stInfo;
    stInfo.uType = kTypeVideo;
    stInfo.uFlags = kFlagKeyFrame;
    stInfo.uCodec = kCodecH264;
    stInfo.uTimestamp = 40000;
    stInfo.uSequence = 1234;  // the writer numbers the frames itself
    Bytes vecOut;
    ASSERT_TRUE(stWriter.Append(stInfo, "abc", 3, vecOut));
    EXPECT_EQ(vecOut, vecWant);
    EXPECT_EQ(stWriter.NextSequence(), 8u);
}

TEST(WriterTest, HeadBytes)
{
    SHeadInfo stInfo;
    stInfo.uSystemFormat = kSystemRtp;
    stInfo.uEncodeType = kEncodeH265;
    stInfo.uWidth = 1920;
    stInfo.uHeight = 1080;
    stInfo.uFrameRate = 2500;
    // The 16-bit fields are expected low byte first: 1920 is 0x0780 (80 07), 1080 is 0x0438 (38
    // 04) and 2500 is 0x09C4 (C4 09).
    const auto aHead = CNativeHead::Build(stInfo);
    // Filling with zeros first means the comparison also checks that the bytes not set below are
    // zero.
    Bytes vecWant(kHeadSize, 0);
    const Bytes vecStart = {'I',  'M',  'T',  'Z',  0x02, 0x01, 0x00, 0x00, 0x04,
                            0x00, 0x02, 0x00, 0x80, 0x07, 0x38, 0x04, 0xC4, 0x09};
    std::copy(vecStart.begin(), vecStart.end(), vecWant.begin());
    vecWant[24] = 0x81;
    vecWant[38] = 40;
    EXPECT_EQ(Bytes(aHead.begin(), aHead.end()), vecWant);

    SHeadInfo stRead;
    // Reading back what Build made shows that both sides place the fields alike.
    ASSERT_TRUE(CNativeHead::Read(aHead.data(), stRead));
    EXPECT_EQ(stRead.uWidth, 1920);
    EXPECT_EQ(stRead.uFrameRate, 2500);
    EXPECT_TRUE(CNativeHead::IsFramed(aHead.data()));
}

// A refused write returns 0 and must leave the sequence number alone, so that the next frame that
// does get written follows on without a gap.
TEST(WriterTest, RefusesWhatItCannotFrame)
{
    CStreamWriter stWriter(3);
    unsigned char aOut[64];
    SFrameInfo stInfo;
    // Too long for a frame (the payload is not read), or no room for it.
    EXPECT_EQ(stWriter.Write(stInfo, nullptr, std::size_t{kMaxPayload} + 1, aOut, sizeof(aOut)), 0u);
    // The overhead is 36 bytes, so this asks for 64 - 36 + 1 = 29 payload bytes and a 65-byte
    // frame, one more than fits. The literal holds just 2 bytes, so the room check has to come
    // before the payload is read.
    EXPECT_EQ(stWriter.Write(stInfo, "x", sizeof(aOut) - kFrameOverhead + 1, aOut, sizeof(aOut)), 0u);
    EXPECT_EQ(stWriter.NextSequence(), 3u);
    // 36 + 3 = 39 bytes fit into the 64, and this first success moves the counter from 3 to 4.
    EXPECT_EQ(stWriter.Write(stInfo, "xyz", 3, aOut, sizeof(aOut)), kFrameOverhead + 3);
    EXPECT_EQ(stWriter.NextSequence(), 4u);
    Bytes vecOut;
    EXPECT_FALSE(stWriter.Append(stInfo, nullptr, std::size_t{kMaxPayload} + 1, vecOut));
}

TEST(WriterTest, DecodeTakesOnlyValidHeaders)
{
    unsigned char aHeader[kFrameHeaderSize];
    SFrameInfo stInfo;
    stInfo.uType = kTypeAudio;
    stInfo.uCodec = kCodecAacAdts;
    stInfo.uSequence = 0xFFFFFFFF;
    // The eight bytes all differ, so a swapped or dropped byte shows up when the timestamp is read
    // back.
    stInfo.uTimestamp = 0x0123456789ABCDEFull;
    stInfo.uDuration = 21333;
    // The largest length Decode has to accept. No payload is needed, as Encode takes the length
    // alone.
    const std::uint32_t uCheck = CFrameHeader::Encode(stInfo, kMaxPayload, aHeader);

    SFrameInfo stRead;
    std::uint32_t uLen = 0;
    std::uint32_t uReadCheck = 0;
    ASSERT_TRUE(CFrameHeader::Decode(aHeader, stRead, uLen, uReadCheck));
    EXPECT_EQ(uLen, kMaxPayload);
    EXPECT_EQ(uReadCheck, uCheck);
    EXPECT_EQ(stRead.uSequence, stInfo.uSequence);
    EXPECT_EQ(stRead.uTimestamp, stInfo.uTimestamp);
    EXPECT_EQ(stRead.uDuration, stInfo.uDuration);
    EXPECT_EQ(stRead.uCodec, stInfo.uCodec);

    // A length beyond what a signed 32-bit frame length holds is not a
    // header, even with a matching check.
    CFrameHeader::Encode(stInfo, kMaxPayload + 1, aHeader);
    EXPECT_FALSE(CFrameHeader::Decode(aHeader, stRead, uLen, uReadCheck));
}

// One wrapper setup and the header size it must give: 12 bytes, 4 per CSRC, and with an extension
// 4 more plus 4 per extension word.
struct SRtpCase {
    const char* pszName;
    SRtpOptions stOptions;
    std::size_t uHeaderSize;
};

// GoogleTest finds this through the argument's namespace and prints the case name on a failure; it
// must stay in the same namespace as SRtpCase.
void PrintTo(const SRtpCase& stCase, std::ostream* pOut)
{
    *pOut << stCase.pszName;
}

class RtpWrapperTest : public ::testing::TestWithParam<SRtpCase> {};

// RTP fields are big-endian, unlike the frame fields above. Widening before the shift keeps a
// first byte of 0x80 or more out of the sign bit of an int.
std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

TEST_P(RtpWrapperTest, FixedHeaderInFrontOfTheChunk)
{
    const SRtpOptions& st = GetParam().stOptions;
    CRtpWrapper stWrapper(st);
    ASSERT_EQ(stWrapper.HeaderSize(), GetParam().uHeaderSize);
    const Bytes vecChunk = {1, 2, 3, 4, 5};
    // Two packets from one wrapper: the first has timestamp 0 and no marker, the second 90000 and
    // the marker, and its sequence number must be one higher.
    for (int i = 0; i < 2; ++i) {
        const Bytes vecOut = stWrapper.Wrap(vecChunk.data(), vecChunk.size(), 90000u * i, i == 1);
        ASSERT_EQ(vecOut.size(), GetParam().uHeaderSize + vecChunk.size() + st.uPadding);
        const std::size_t uCsrc = st.vecCsrc.size();
        EXPECT_EQ(vecOut[0] >> 6, 2);                         // version 2
        EXPECT_EQ((vecOut[0] & 0x20) != 0, st.uPadding > 0);  // P
        EXPECT_EQ((vecOut[0] & 0x10) != 0, st.bExtension);    // X
        EXPECT_EQ(vecOut[0] & 0x0Fu, uCsrc);                  // CC
        EXPECT_EQ(vecOut[1] >> 7, i);                         // M
        EXPECT_EQ(vecOut[1] & 0x7F, st.uPayloadType);         // PT
        // The number wraps at 16 bits: the "plain" case starts at 0xFFFF, so its second packet
        // must carry 0.
        EXPECT_EQ((vecOut[2] << 8) | vecOut[3], (st.uFirstSequence + i) & 0xFFFF);
        EXPECT_EQ(Be32(vecOut.data() + 4), 90000u * i);
        EXPECT_EQ(Be32(vecOut.data() + 8), st.uSsrc);
        for (std::size_t k = 0; k < uCsrc; ++k) {
            EXPECT_EQ(Be32(vecOut.data() + 12 + 4 * k), st.vecCsrc[k]);
        }
        if (st.bExtension) {
            // The extension follows the CSRC list, so with one CSRC it starts at byte 16. Its
            // length field counts 32-bit words without its own 4-byte header, which is why
            // "empty_extension" reads 0.
            const unsigned char* pExt = vecOut.data() + 12 + 4 * uCsrc;
            EXPECT_EQ((pExt[0] << 8) | pExt[1], st.uExtensionProfile);
            EXPECT_EQ(std::size_t((pExt[2] << 8) | pExt[3]), st.vecExtension.size());
        }
        EXPECT_EQ(Bytes(vecOut.begin() + GetParam().uHeaderSize, vecOut.begin() + GetParam().uHeaderSize + 5),
                  vecChunk);
        if (st.uPadding > 0) {
            // The last padding byte holds the padding count, itself included, so one byte limits
            // the padding to 255, as in "everything".
            EXPECT_EQ(vecOut.back(), st.uPadding);
        }
    }
}

SRtpOptions Options(std::vector<std::uint32_t> vecCsrc, bool bExtension, std::vector<std::uint32_t> vecExtension,
                    std::uint8_t uPadding, std::uint16_t uFirstSequence = 0)
{
    SRtpOptions st;
    st.vecCsrc = std::move(vecCsrc);
    st.bExtension = bExtension;
    st.uExtensionProfile = 0xBEDE;
    st.vecExtension = std::move(vecExtension);
    st.uPadding = uPadding;
    st.uFirstSequence = uFirstSequence;
    return st;
}

// Sizes by example: "everything" is 12 + 2 * 4 + 4 + 4 = 28 and "fifteen_csrc" is 12 + 15 * 4 =
// 72, with 15 the most the four CC bits can hold. The case names become test names, so they must
// be unique and use just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rtp, RtpWrapperTest,
    ::testing::Values(SRtpCase{"plain", Options({}, false, {}, 0, 0xFFFF), 12},
                      SRtpCase{"csrc", Options({1, 2, 3}, false, {}, 0), 24},
                      SRtpCase{"fifteen_csrc", Options(std::vector<std::uint32_t>(15, 9), false, {}, 0), 72},
                      SRtpCase{"empty_extension", Options({}, true, {}, 0), 16},
                      SRtpCase{"extension", Options({7}, true, {0xAABBCCDD, 1}, 0), 28},
                      SRtpCase{"padding", Options({}, false, {}, 4), 12},
                      SRtpCase{"everything", Options({5, 6}, true, {3}, 255), 28}),
    [](const ::testing::TestParamInfo<SRtpCase>& paramInfo) { return std::string(paramInfo.param.pszName); });

}  // namespace
