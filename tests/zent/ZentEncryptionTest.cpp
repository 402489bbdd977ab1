// Encrypted native streams through the real library and plugin: with the
// right key a stream decodes as its clear form does (live and from a file,
// AES-128 and AES-256); without a key or with a wrong one the application
// is told once and no picture comes; a key set mid-stream starts pictures at
// the next key frame.
#include "ZentPlayerTest.h"

#include <atomic>
#include <fstream>
#include <thread>

#include "Stage.h"
#include "packparse/FrameCipher.h"
#include "packparse/NativeHead.h"

// Each test muxes a generated clip into an encrypted stream, feeds it to a player port, and
// compares the picture hashes gathered in SRecorder with ffmpeg's hashes of the unencrypted video.
// Clip makes the stream and the expected hashes, PlayToEnd drives a port from open to end, and
// SKeyCalls collects what the encrypt-type callback reports. The table-driven cases cover right,
// missing and wrong keys. The remaining tests cover a key set mid-stream, seeking in an encrypted
// file, and refused arguments. The callback and key go in before playback or data, except where a
// late key is the point.
#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

namespace {

// With 50 frames in groups of 12, key frames are at 0, 12, 24, 36 and 48, and the last group is
// cut to two frames. The mid-stream and seek tests rely on these positions.
constexpr int kFrames = 50;
constexpr int kGop = 12;

const std::vector<std::uint8_t> kKey128(16, 0x42);
const std::vector<std::uint8_t> kKey256 = [] {
    std::vector<std::uint8_t> vec(32);
    for (std::size_t i = 0; i < vec.size(); ++i) {
        vec[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return vec;
}();

// What the encrypt-type callback reported.
struct SKeyCalls {
    std::atomic<int> nCalls{0};
    // -1 marks a field that no call has written yet, so a report of 0 could be told from no
    // report.
    std::atomic<int> nCipher{-1};
    std::atomic<int> nReason{-1};
    static void On(int, int nCipher, int nReason, void* pUser)
    {
        auto* p = static_cast<SKeyCalls*>(pUser);
        p->nCipher = nCipher;
        p->nReason = nReason;
        // Counted last: a thread that polls nCalls and sees it rise can then read the cipher and
        // reason of that same call.
        ++p->nCalls;
    }
};

struct SKeyCase {
    const char* pszName;
    int nStreamCipher;  // the key the stream was written with
    int nKeyCipher;     // the key the port is given; 0: none
    // False for a missing key as well as a wrong one; it selects which half of the test's
    // expectations applies.
    bool bRightKey;
    bool bFile;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SKeyCase; without it a failing case would be printed as raw bytes.
void PrintTo(const SKeyCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// Any value other than AES-256 gives the 16-byte key, 0 included; for the no-key cases that result
// is never handed to the port, because PlayToEnd skips the call when nKeyCipher is 0.
const std::vector<std::uint8_t>& KeyOf(int nCipher)
{
    return nCipher == ZPP_CIPHER_AES256_CTR ? kKey256 : kKey128;
}

}  // namespace

class ZentEncryptionTest : public ZentPlayerTest {
protected:
    // The clip encrypted with the key of nCipher, and ffmpeg's decode of it.
    nativemux::SNativeStream Clip(int nCipher, std::vector<std::string>& vecExpected)
    {
        SVideoSpec spec;
        spec.nFrames = kFrames;
        spec.nGop = kGop;
        const auto pathVideo = MakeVideo(m_dir.Path(), spec);
        vecExpected = FfmpegFrameMd5(pathVideo);
        packparse::CFrameCipher cipher;
        // EXPECT, because ASSERT macros cannot be used in a function that returns a value. Callers
        // check HasFailure() after Clip for this reason.
        EXPECT_TRUE(cipher.SetKey(static_cast<std::uint8_t>(nCipher), KeyOf(nCipher).data(), KeyOf(nCipher).size()));
        nativemux::SMuxOptions stOptions;
        // Points at the local cipher, which has to live until MakeNativeFrames has returned.
        stOptions.pCipher = &cipher;
        // Sixteen steps from 0xFFFFFFF0 reach 0, so pictures on both sides of the wrap must
        // decrypt.
        stOptions.uFirstSequence = 0xFFFFFFF0u;  // the numbers wrap inside the clip
        return MakeNativeFrames(pathVideo, nullptr, stOptions);
    }

    void SetKey(int h, int nCipher)
    {
        // A copy, since the shared key vectors are const and the call gets a writable pointer.
        std::vector<std::uint8_t> vecKey = KeyOf(nCipher);
        ASSERT_EQ(0, CALL(TPLAY_SetSecretKey)(h, nCipher, vecKey.data(), static_cast<int>(vecKey.size())));
    }

    void WatchKey(int h, SKeyCalls& calls)
    {
        ASSERT_EQ(0, CALL(TPLAY_SetEncryptTypeCallBack)(h, 0, reinterpret_cast<void*>(&SKeyCalls::On), &calls));
    }

    // Opens the stream (a file written from it, or live), registers the
    // callback, sets the key when nKeyCipher is not 0, and plays it to its end.
    void PlayToEnd(const nativemux::SNativeStream& stream, bool bFile, int nKeyCipher,
                   const std::vector<std::uint8_t>& vecKey, SRecorder& rec, SKeyCalls& calls)
    {
        const std::vector<unsigned char> vecStream = stream.Join();
        int h = NewHandle(rec);
        if (bFile) {
            const auto pathFile = m_dir / "encrypted.native";
            std::ofstream(pathFile, std::ios::binary)
                .write(reinterpret_cast<const char*>(vecStream.data()), static_cast<std::streamsize>(vecStream.size()));
            ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathFile).c_str()));
        } else {
            // The first 40 bytes of the joined stream are its head, which opens the port before
            // any data is fed. That leaves room to register the callback and set the key first.
            std::vector<unsigned char> vecHead(vecStream.begin(), vecStream.begin() + 40);
            ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
        }
        WatchEnd(h, rec);
        WatchKey(h, calls);
        if (nKeyCipher != 0) {
            std::vector<std::uint8_t> vecCopy(vecKey);
            ASSERT_EQ(0, CALL(TPLAY_SetSecretKey)(h, nKeyCipher, vecCopy.data(), static_cast<int>(vecCopy.size())));
        }
        if (bFile) {
            // Checked in every file case, so the frame count must be right with a missing or wrong
            // key too.
            EXPECT_EQ(static_cast<unsigned>(kFrames), CALL(TPLAY_GetFileTotalFrames)(h));
            // The right-key file cases still expect all 50 pictures in vecDecoded after these
            // calls, so the faster pace may not drop any.
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
            }
            ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        } else {
            FeedStream(h, vecStream, 4096, false);
        }
        // The end must be reported even when no picture could be decoded; the no-key and wrong-key
        // cases wait on this as well.
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    }
};

// Adds the case parameter in a separate fixture, so the plain TEST_F tests can keep using
// ZentEncryptionTest.
class ZentKeyCaseTest : public ZentEncryptionTest, public ::testing::WithParamInterface<SKeyCase> {};

// The WrongKey rows name the stream's own cipher and get a damaged key, while OtherCipherLive gets
// an intact key of the other cipher. The names become test names, so they must be unique and free
// of spaces.
const SKeyCase kKeyCases[] = {
    {"Aes128RightKeyLive", ZPP_CIPHER_AES128_CTR, ZPP_CIPHER_AES128_CTR, true, false},
    {"Aes128RightKeyFile", ZPP_CIPHER_AES128_CTR, ZPP_CIPHER_AES128_CTR, true, true},
    {"Aes256RightKeyLive", ZPP_CIPHER_AES256_CTR, ZPP_CIPHER_AES256_CTR, true, false},
    {"Aes256RightKeyFile", ZPP_CIPHER_AES256_CTR, ZPP_CIPHER_AES256_CTR, true, true},
    {"NoKeyLive", ZPP_CIPHER_AES128_CTR, 0, false, false},
    {"NoKeyFile", ZPP_CIPHER_AES128_CTR, 0, false, true},
    {"WrongKeyLive", ZPP_CIPHER_AES128_CTR, ZPP_CIPHER_AES128_CTR, false, false},
    {"WrongKeyFile", ZPP_CIPHER_AES256_CTR, ZPP_CIPHER_AES256_CTR, false, true},
    {"OtherCipherLive", ZPP_CIPHER_AES128_CTR, ZPP_CIPHER_AES256_CTR, false, false},
};

TEST_P(ZentKeyCaseTest, RightKeyDecodesAsClearOtherwiseToldOnceAndNothingShown)
{
    const SKeyCase& c = GetParam();
    std::vector<std::string> vecExpected;
    const auto stream = Clip(c.nStreamCipher, vecExpected);
    ASSERT_FALSE(HasFailure());
    std::vector<std::uint8_t> vecKey = KeyOf(c.nKeyCipher);
    // Only a wrong key of the matching cipher needs damage. For AES-128 the last byte goes from
    // 0x42 to 0x43, for AES-256 from 0xBF to 0xBE; length and type stay valid, so SetSecretKey
    // accepts the key and the mismatch shows only against the stream.
    if (c.nKeyCipher != 0 && !c.bRightKey && c.nKeyCipher == c.nStreamCipher) {
        vecKey.back() ^= 1;  // one bit off
    }
    SRecorder rec;
    SKeyCalls calls;
    PlayToEnd(stream, c.bFile, c.nKeyCipher, vecKey, rec, calls);
    std::lock_guard<std::mutex> lock(rec.mtx);
    if (c.bRightKey) {
        EXPECT_EQ(vecExpected, rec.vecDecoded) << rec.vecDecoded.size() << " of " << vecExpected.size();
        EXPECT_EQ(0, calls.nCalls.load());
    } else {
        EXPECT_TRUE(rec.vecDecoded.empty()) << rec.vecDecoded.size() << " pictures";
        EXPECT_TRUE(rec.vecShown.empty());
        EXPECT_EQ(1, calls.nCalls.load());
        // The report names the cipher of the stream, not of the key given: OtherCipherLive expects
        // AES-128 although the port holds an AES-256 key.
        EXPECT_EQ(c.nStreamCipher, calls.nCipher.load());
        EXPECT_EQ(c.nKeyCipher == 0 ? ZPP_KEY_MISSING : ZPP_KEY_WRONG, calls.nReason.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ZentKeyCaseTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<SKeyCase>& paramInfo) { return paramInfo.param.pszName; });

// The first groups arrive without a key; the key set then opens the stream
// at the next key frame, behind the header it needs.
TEST_F(ZentEncryptionTest, KeySetMidStreamStartsAtTheNextKeyFrame)
{
    std::vector<std::string> vecExpected;
    const auto stream = Clip(ZPP_CIPHER_AES128_CTR, vecExpected);
    ASSERT_FALSE(HasFailure());
    std::vector<unsigned char> vecFirst;
    std::vector<unsigned char> vecRest;
    // If each entry holds one picture, the cut at 20 falls inside the group 12 to 23, so the rest
    // opens with pictures that cannot start decoding and the next key frame in it is 24.
    for (std::size_t i = 0; i < stream.vecFrames.size(); ++i) {
        auto& vec = i < 20 ? vecFirst : vecRest;
        vec.insert(vec.end(), stream.vecFrames[i].begin(), stream.vecFrames[i].end());
    }
    SRecorder rec;
    SKeyCalls calls;
    const int h = NewHandle(rec);
    std::vector<unsigned char> vecHead(stream.vecHead);
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
    WatchEnd(h, rec);
    WatchKey(h, calls);
    // One decoding thread: ThreadSanitizer runs this (the key comes from
    // this thread while the port's threads read).
    ASSERT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    // Sends the data in pieces of at most 4096 bytes, so 10000 bytes go as 4096, 4096 and 1808.
    // The offset moves only when the port accepts a piece; a refused one is retried after a
    // millisecond, for up to 60 seconds.
    auto feed = [&](std::vector<unsigned char>& vec) {
        std::size_t nOff = 0;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (nOff < vec.size() && std::chrono::steady_clock::now() < tEnd) {
            const std::size_t n = std::min<std::size_t>(4096, vec.size() - nOff);
            if (CALL(TPLAY_InputStreamData)(h, vec.data() + nOff, static_cast<unsigned>(n)) == 0) {
                nOff += n;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_EQ(vec.size(), nOff) << "the source buffer never drained";
    };
    feed(vecFirst);
    // Told once the first header packet was read without a key.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The key must not be set before the missing key has been reported, or the single MISSING call
    // expected below would depend on thread timing.
    while (calls.nCalls.load() == 0 && std::chrono::steady_clock::now() < tEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1, calls.nCalls.load());
    EXPECT_EQ(ZPP_KEY_MISSING, calls.nReason.load());
    SetKey(h, ZPP_CIPHER_AES128_CTR);
    feed(vecRest);
    // A live stream has no end of its own; this call tells the port that no more data follows, so
    // that the end callback waited for next can come.
    ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    std::lock_guard<std::mutex> lock(rec.mtx);
    ASSERT_FALSE(rec.vecDecoded.empty());
    // Some pictures must be lost to the missing key, and this also keeps the unsigned subtraction
    // below from wrapping.
    ASSERT_LT(rec.vecDecoded.size(), vecExpected.size());
    // The decoded pictures should be the tail of the clip, so their count gives the start: 26
    // pictures mean 50 - 26 = 24, a key frame. A start at 12 passes too, as pictures still
    // buffered when the key arrived may be decoded. The comparison after it proves that the tail
    // has no gaps.
    const std::size_t nStart = vecExpected.size() - rec.vecDecoded.size();
    EXPECT_EQ(0u, nStart % kGop) << "pictures began at frame " << nStart;
    EXPECT_EQ(std::vector<std::string>(vecExpected.begin() + static_cast<std::ptrdiff_t>(nStart), vecExpected.end()),
              rec.vecDecoded);
    // Setting the key must not cause a second report.
    EXPECT_EQ(1, calls.nCalls.load());
}

// Seeking in an encrypted file shows the frame asked for, whether or not
// the file's index was made before the key came.
TEST_F(ZentEncryptionTest, SeekInAnEncryptedFileShowsTheFrameAskedFor)
{
    std::vector<std::string> vecExpected;
    const auto stream = Clip(ZPP_CIPHER_AES256_CTR, vecExpected);
    ASSERT_FALSE(HasFailure());
    const std::vector<unsigned char> vecStream = stream.Join();
    const auto pathFile = m_dir / "encrypted.native";
    std::ofstream(pathFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(vecStream.data()), static_cast<std::streamsize>(vecStream.size()));
    SRecorder rec;
    const int h = OpenWatched(pathFile, rec);
    ASSERT_GE(h, 0);
    // Set after the open, so the file was opened without a key; the total and the seeks below must
    // still be right.
    SetKey(h, ZPP_CIPHER_AES256_CTR);
    EXPECT_EQ(static_cast<unsigned>(kFrames), CALL(TPLAY_GetFileTotalFrames)(h));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    // Covers a frame just behind key frame 36, a jump back into the first group, the last frame of
    // the clip, and a key frame itself.
    for (unsigned n : {37u, 5u, 49u, 24u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, n)) << std::hex << CALL(TPLAY_GetLastError)();
        // Only the latest shown picture has to match, so others may appear on the way to it.
        EXPECT_TRUE(rec.WaitFor([&] { return !rec.vecShown.empty() && rec.vecShown.back() == vecExpected[n]; }));
    }
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

TEST_F(ZentEncryptionTest, KeyOfTheWrongLengthOrKindIsRefused)
{
    SRecorder rec;
    const int h = NewHandle(rec);
    std::vector<unsigned char> vecHead(40);
    const auto head = packparse::CNativeHead::Build(packparse::SHeadInfo{});
    std::copy(head.begin(), head.end(), vecHead.begin());
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
    // The 32-byte key is as long as the largest length in the table, so no call names more bytes
    // than the buffer holds.
    std::vector<std::uint8_t> vecKey(kKey256);
    // The first four rows pair a known cipher with a wrong length, including the length that fits
    // the other cipher. The last three use a valid length of 16, so only the type can be the
    // reason for refusal.
    const struct {
        int nType;
        int nLen;
    } kRefused[] = {{ZPP_CIPHER_AES128_CTR, 15},
                    {ZPP_CIPHER_AES128_CTR, 32},
                    {ZPP_CIPHER_AES256_CTR, 16},
                    {ZPP_CIPHER_AES256_CTR, 31},
                    {0, 16},
                    {3, 16},
                    {-1, 16}};
    for (const auto& c : kRefused) {
        EXPECT_EQ(-1, CALL(TPLAY_SetSecretKey)(h, c.nType, vecKey.data(), c.nLen)) << c.nType << " " << c.nLen;
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)()) << c.nType << " " << c.nLen;
    }
    // After all the refusals the same port must still accept a proper key.
    EXPECT_EQ(0, CALL(TPLAY_SetSecretKey)(h, ZPP_CIPHER_AES256_CTR, vecKey.data(), 32));
    EXPECT_EQ(-1, CALL(TPLAY_SetEncryptTypeCallBack)(h, 7, reinterpret_cast<void*>(&SKeyCalls::On), nullptr));
    EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    // A null callback is accepted with a known type, whereas the unknown type 7 above is refused
    // even with a real function.
    EXPECT_EQ(0, CALL(TPLAY_SetEncryptTypeCallBack)(h, ZPP_CIPHER_AES256_CTR, nullptr, nullptr));
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

}  // namespace tolmtest
