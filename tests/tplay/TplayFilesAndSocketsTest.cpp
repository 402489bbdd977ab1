// tplay as a user runs it on either platform: files named by absolute paths
// in every spelling the platform takes, file names beyond ASCII in and out
// of every command, and serve and record over loopback UDP and RTP. Built
// for Linux and Windows alike (under Wine, the clips come from the host's
// ffmpeg).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Process.h"
#include "TplayRun.h"
#include "TempDir.h"
#include "UdpPort.h"
#include "VideoFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 25;

using tolmtest::SRun;
using tolmtest::Tplay;

std::string Utf8(const fs::path& path)
{
    return path.u8string();
}

// The frame count tplay info --json tells; -1 when it tells none.
int InfoFrames(const std::string& strPath)
{
    const SRun st = Tplay({"info", "--json", strPath});
    std::smatch m;
    if (st.nStatus != 0 || !std::regex_search(st.strOut, m, std::regex(R"re("frames"\s*:\s*(\d+))re"))) {
        ADD_FAILURE() << "tplay info " << strPath << st;
        return -1;
    }
    return std::stoi(m[1].str());
}

// A short H.264 clip (with AAC sound when asked) in the directory.
fs::path MakeClip(const fs::path& pathDir, const char* pszName, bool bSound = false)
{
    tolmtest::SVideoSpec stSpec;
    stSpec.strName = pszName;
    stSpec.nFrames = kFrames;
    if (bSound) {
        stSpec.eAudio = tolmtest::EAudioCodec::Aac;
        stSpec.nSampleRate = 16000;
    }
    return tolmtest::MakeVideo(pathDir, stSpec);
}

#define SKIP_WITHOUT_FFMPEG()                      \
    if (!tolmtest::HaveFfmpeg()) {                 \
        GTEST_SKIP() << "ffmpeg is not installed"; \
    }

constexpr bool kWindowsPaths = fs::path::preferred_separator == '\\';

// An absolute path is a file in every spelling: with the platform's own
// separator, with '/', and on Windows from the root of a drive
// ("/work/clip.mp4"), which must not be taken for a "/option".
TEST(TplayPaths, AbsolutePathsInEverySpellingOpen)
{
    SKIP_WITHOUT_FFMPEG();
    tolmtest::CTempDir dir;
    fs::path pathClip = fs::absolute(MakeClip(dir.Path(), "clip.mp4"));
    std::vector<std::string> vecSpellings;
    if (kWindowsPaths) {
        // A path from the root names the current drive (under Wine the
        // host's root, which is drive Z:): the clip goes beside the test,
        // whose directory ctest gives on that drive.
        const fs::path pathHere = fs::current_path() / dir.Path().filename() += ".mp4";
        fs::copy_file(pathClip, pathHere);
        pathClip = pathHere;
        vecSpellings.push_back("/" + pathClip.relative_path().generic_u8string());
        vecSpellings.push_back("\\" + pathClip.relative_path().u8string());
    }
    vecSpellings.push_back(pathClip.generic_u8string());
    vecSpellings.push_back(Utf8(pathClip));
    struct SRemove {
        fs::path path;
        ~SRemove()
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } stRemove{kWindowsPaths ? pathClip : fs::path()};
    for (const std::string& strPath : vecSpellings) {
        SCOPED_TRACE(strPath);
        EXPECT_EQ(InfoFrames(strPath), kFrames);
        // The path before and after the options.
        const SRun stPlay = Tplay({"play", strPath, "--headless", "--speed", "16"});
        EXPECT_EQ(stPlay.nStatus, 0) << stPlay;
        EXPECT_NE(stPlay.strOut.find("played 25 of 25 frames"), std::string::npos) << stPlay;
        const SRun stSnap = Tplay({"snapshot", "--at", "0.5", "-o", Utf8(dir / "at.jpg"), strPath});
        EXPECT_EQ(stSnap.nStatus, 0) << stSnap;
    }
}

// Names beyond ASCII, in folders beyond ASCII: every command reads them and
// every file tplay writes (a snapshot, convert's native and container
// outputs) gets exactly the name given.
TEST(TplayNames, NamesBeyondAsciiInAndOut)
{
    SKIP_WITHOUT_FFMPEG();
    tolmtest::CTempDir dir;
    const fs::path pathFolder = dir / fs::u8path(u8"видео 片");
    fs::create_directories(pathFolder);
    const fs::path pathClip = pathFolder / fs::u8path(u8"клип-é.mp4");
    fs::copy_file(MakeClip(dir.Path(), "clip.mp4"), pathClip);

    EXPECT_EQ(InfoFrames(Utf8(pathClip)), kFrames);
    const SRun stPlay = Tplay({"play", Utf8(pathClip), "--headless", "--speed", "16"});
    EXPECT_EQ(stPlay.nStatus, 0) << stPlay;
    EXPECT_NE(stPlay.strOut.find("played 25 of 25 frames"), std::string::npos) << stPlay;

    const fs::path pathSnap = pathFolder / fs::u8path(u8"снимок.jpg");
    const SRun stSnap = Tplay({"snapshot", Utf8(pathClip), "--at", "0.5", "-o", Utf8(pathSnap)});
    EXPECT_EQ(stSnap.nStatus, 0) << stSnap;
    std::error_code ec;
    EXPECT_GT(fs::file_size(pathSnap, ec), 0u) << Utf8(pathSnap);

    const fs::path pathNative = pathFolder / fs::u8path(u8"родной.native");
    const SRun stConvert = Tplay({"convert", Utf8(pathClip), Utf8(pathNative)});
    ASSERT_EQ(stConvert.nStatus, 0) << stConvert;
    EXPECT_EQ(InfoFrames(Utf8(pathNative)), kFrames);
    const fs::path pathBack = pathFolder / fs::u8path(u8"назад.mkv");
    const SRun stBack = Tplay({"convert", Utf8(pathNative), Utf8(pathBack)});
    ASSERT_EQ(stBack.nStatus, 0) << stBack;
    EXPECT_EQ(InfoFrames(Utf8(pathBack)), kFrames);
}

// nativemux itself writes a name beyond ASCII as given.
TEST(TplayNames, NativemuxWritesANameBeyondAscii)
{
    SKIP_WITHOUT_FFMPEG();
    tolmtest::CTempDir dir;
    const fs::path pathOut = dir / fs::u8path(u8"родной-片.native");
    const fs::path pathClip = MakeClip(dir.Path(), "clip.mp4");
    tolmtest::MakeNativeFile(pathClip, pathOut);
    std::error_code ec;
    EXPECT_TRUE(fs::exists(pathOut, ec)) << Utf8(pathOut);
    EXPECT_EQ(InfoFrames(Utf8(pathOut)), kFrames);
}

// tplay record listening on a free loopback port while tplay serve sends a
// native file there: the recording holds every frame served.
class TplayStream : public ::testing::TestWithParam<bool> {};

TEST_P(TplayStream, RecordingHoldsEveryFrameServed)
{
    SKIP_WITHOUT_FFMPEG();
    if (!tolmtest::CanTellBoundUdpPorts()) {
        GTEST_SKIP() << "the system's table of bound UDP ports cannot be read";
    }
    const bool bRtp = GetParam();
    tolmtest::CTempDir dir;
    const fs::path pathNative = tolmtest::MakeNativeFile(MakeClip(dir.Path(), "clip.mp4", true), dir / "clip.native");
    const fs::path pathRecord = dir / fs::u8path(u8"запись.native");

    const tolmtest::SRecordRun stRun = tolmtest::RecordWhileServing(pathNative, pathRecord, bRtp);
    ASSERT_EQ(stRun.stServe.nStatus, 0) << stRun.stServe;
    ASSERT_EQ(stRun.stRecord.nStatus, 0) << stRun.stRecord;
    EXPECT_EQ(InfoFrames(Utf8(pathRecord)), kFrames);
}

INSTANTIATE_TEST_SUITE_P(Transports, TplayStream, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return std::string(paramInfo.param ? "Rtp" : "Bare"); });

}  // namespace
