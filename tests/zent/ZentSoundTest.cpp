// The plugin's sound through the real library: what SDL's file-writing
// audio driver ("disk") is handed, compared sample by sample with the
// decoded sound. Under Wine the clips are the host's (MakeHostOutputClips.cmake,
// a ctest fixture), since no ffmpeg can be run from the test.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "Env.h"
#include "Stage.h"
#include "ZentPlayerTest.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

// The start of the first run of sound after nFrom (a sample beyond the
// AAC encoder's quiet lead-in), or npos.
std::size_t SoundStart(const std::vector<std::int16_t>& v, std::size_t nFrom, std::size_t nStep, int nLevel = 2000)
{
    for (std::size_t i = nFrom; i < v.size(); i += nStep) {
        if (std::abs(v[i]) > nLevel) {
            return i;
        }
    }
    return std::string::npos;
}

#ifdef TOLM_TEST_HOST_OUTPUT_DIR
std::filesystem::path ToneClip(const std::filesystem::path&, const SVideoSpec& spec)
{
    return std::filesystem::u8path(TOLM_TEST_HOST_OUTPUT_DIR) / spec.strName;
}
#else
std::filesystem::path ToneClip(const std::filesystem::path& dir, const SVideoSpec& spec)
{
    return MakeVideo(dir, spec);
}
#endif

std::vector<std::int16_t> Samples(const std::string& str)
{
    std::vector<std::int16_t> v(str.size() / 2);
    std::memcpy(v.data(), str.data(), v.size() * 2);
    return v;
}

}  // namespace

class ZentSoundTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        // SDL's disk driver writes what the device plays to a file, in real time.
        m_pathOut = m_dir.Path() / "device.raw";
        SetEnvVar("SDL_AUDIODRIVER", "disk");
        SetEnvVar("SDL_DISKAUDIOFILE", m_pathOut.string());
#ifdef TOLM_TEST_HOST_OUTPUT_DIR
        StartLibrary();
#else
        ZentPlayerTest::SetUp();
#endif
    }
    // What the device was handed. The device closes with the last
    // TPLAY_Fini, and only then is its file complete (and readable at all on
    // Windows, where SDL writes it unshared); the library is started again
    // for the rest of the test.
    std::vector<std::int16_t> DeviceSamples()
    {
        CALL(TPLAY_Fini)();
        std::ifstream in(m_pathOut, std::ios::binary);
        const std::string str((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, CALL(TPLAY_Init)());
        return Samples(str);
    }
    std::filesystem::path m_pathOut;
};

// What the device plays is the decoded sound (48 kHz mono, as stereo);
// half the volume halves it. Several ports mix, one alone silences the rest.
TEST_F(ZentSoundTest, DecodedSoundReachesTheDeviceAtItsVolume)
{
    SVideoSpec spec;
    spec.strName = "tone.mp4";
    spec.dSeconds = 1.0;
    spec.eAudio = EAudioCodec::Aac;
    spec.nSampleRate = 48000;
    const auto path = ToneClip(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_EQ(ZPP_MAX_VOLUME, static_cast<int>(CALL(TPLAY_GetVolume)(h)));
    ASSERT_EQ(0, CALL(TPLAY_PlaySound)(h));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    std::this_thread::sleep_for(500ms);  // the device plays what it holds
    ASSERT_EQ(0, CALL(TPLAY_Stop)(h));
    const std::string strDecoded = [&] {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(1, rec.stAudioInfo.nChannels);
        EXPECT_EQ(48000, rec.stAudioInfo.nSampleRate);
        std::string s = rec.strAudio;
        rec.strAudio.clear();
        return s;
    }();

    // Again at half the volume.
    ASSERT_EQ(0, CALL(TPLAY_SetVolume)(h, 0x8000));
    EXPECT_EQ(0x8000u, CALL(TPLAY_GetVolume)(h));
    EXPECT_EQ(-1, CALL(TPLAY_SetVolume)(h, 0x10000));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 1; }));
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(0, CALL(TPLAY_StopSound)(h));
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    CALL(TPLAY_FreePlayHandle)(h);

    const auto vecDec = Samples(strDecoded);
    const auto vecDev = DeviceSamples();
    const std::size_t nDec = SoundStart(vecDec, 0, 1);
    const std::size_t nFirst = SoundStart(vecDev, 0, 2);
    ASSERT_NE(std::string::npos, nDec);
    ASSERT_NE(std::string::npos, nFirst) << "the device played no sound";
    const std::size_t nLen = std::min<std::size_t>(vecDec.size() - nDec, 36000);
    ASSERT_GT(nLen, 24000u);
    ASSERT_LE(nFirst + 2 * nLen, vecDev.size());
    int nMaxDiff = 0;
    for (std::size_t i = 0; i < nLen; ++i) {
        for (int c = 0; c < 2; ++c) {
            nMaxDiff = std::max(nMaxDiff, std::abs(vecDev[nFirst + 2 * i + c] - vecDec[nDec + i]));
        }
    }
    EXPECT_LE(nMaxDiff, 2) << "the device's samples differ from the decoded ones";

    // The second run begins after a tenth of a second of silence.
    std::size_t nGap = nFirst + 2 * nLen;
    for (std::size_t nQuiet = 0; nGap < vecDev.size() && nQuiet < 9600; ++nGap) {
        nQuiet = vecDev[nGap] == 0 ? nQuiet + 1 : 0;
    }
    // Aligned on the same sample, which is half as loud now.
    const std::size_t nSecond = SoundStart(vecDev, nGap, 2, 1000);
    ASSERT_NE(std::string::npos, nSecond) << "no second run";
    ASSERT_LE(nSecond + 2 * nLen, vecDev.size());
    nMaxDiff = 0;
    for (std::size_t i = 0; i < nLen; ++i) {
        nMaxDiff = std::max(nMaxDiff, std::abs(vecDev[nSecond + 2 * i] - vecDec[nDec + i] / 2));
    }
    EXPECT_LE(nMaxDiff, 2) << "half the volume is not half the sound";
}

// G.711 at 8 kHz reaches the 48 kHz device resampled: a second of the
// 440 Hz tone, as long and as high as it was. One port sounds alone or
// several share the device.
TEST_F(ZentSoundTest, G711IsResampledAndPortsShareTheDevice)
{
    SVideoSpec spec;
    spec.strName = "tone.mkv";
    spec.dSeconds = 1.0;
    spec.eAudio = EAudioCodec::Alaw;
    const auto path = ToneClip(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    int h2 = CALL(TPLAY_GetPlayHandle)("zent");
    ASSERT_EQ(0, CALL(TPLAY_PlaySoundShare)(h));
    ASSERT_EQ(0, CALL(TPLAY_PlaySoundShare)(h2));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h2));
    ASSERT_EQ(0, CALL(TPLAY_PlaySound)(h));  // alone: the other goes quiet
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h2));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    std::this_thread::sleep_for(500ms);
    CALL(TPLAY_FreePlayHandle)(h);
    CALL(TPLAY_FreePlayHandle)(h2);

    const auto vecDev = DeviceSamples();
    std::size_t nFirst = vecDev.size();
    std::size_t nLast = 0;
    int nCrossings = 0;
    for (std::size_t i = 0; i + 2 < vecDev.size(); i += 2) {
        if (vecDev[i] != 0) {
            nFirst = std::min(nFirst, i);
            nLast = i;
        }
        if (i >= nFirst && (vecDev[i] < 0) != (vecDev[i + 2] < 0)) {
            ++nCrossings;
        }
    }
    ASSERT_LT(nFirst, nLast) << "the device played no sound";
    const double dSeconds = static_cast<double>(nLast - nFirst) / 2 / 48000;
    EXPECT_NEAR(1.0, dSeconds, 0.1);
    EXPECT_NEAR(880.0, nCrossings / dSeconds, 880.0 * 0.05) << "not the 440 Hz tone";
}

}  // namespace tolmtest
