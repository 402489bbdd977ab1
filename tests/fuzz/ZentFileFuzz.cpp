// libFuzzer target over the bundled plugin's file path: the input's first
// byte picks the file's extension, the next the handle (bound or not), the
// speed, a wait for the end and waited seeks, the next eight a program of controls (play, pause, seeks by
// frame, time and position, reverse play, stepping both ways, refresh,
// snapshots, stop); the rest is the file, opened with TPLAY_OpenFile and
// played headless. Waits are bounded in milliseconds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ZentHarness.h"

using namespace tolmfuzz;

namespace {

const char* const kExtensions[] = {".mp4", ".mkv", ".ts", ".mpg", ".native", ".h264", ".h265", ".avi", ".bin"};
constexpr std::size_t kControls = 8;

enum EControl {
    kPlay,
    kPause,
    kResume,
    kSeekFrame,
    kSeekTime,
    kSeekPos,
    kReverse,
    kStep,
    kStepBack,
    kRefresh,
    kJpeg,
    kBmp,
    kWait,
    kStop,
    kControlKinds
};

struct SFile {
    std::uint64_t uFrames = 0;
    std::uint64_t uTimeMs = 0;
    bool bSeekStopped = true;
};

// A seek or a step back while playing or paused waits until its picture is
// shown or the seek has ended otherwise, which the plugin says at once: the
// input chooses whether its seeks are made that way or with the port
// stopped, where they only set where playing resumes. A seek that waited out
// a timeout would be a finding (libFuzzer's -timeout).
void Control(int iHandle, std::uint8_t uByte, CZentWatch& watch, const SFile& stFile)
{
    const unsigned uArg = uByte / kControlKinds;
    const EControl enKind = static_cast<EControl>(uByte % kControlKinds);
    const bool bSeek = enKind == kSeekFrame || enKind == kSeekTime || enKind == kSeekPos || enKind == kStepBack;
    if (bSeek && stFile.bSeekStopped) {
        (void)ZENT_FN(TPLAY_Stop)(iHandle);
    }
    const std::uint64_t uFrames = stFile.uFrames;
    const std::uint64_t uTimeMs = stFile.uTimeMs;
    switch (enKind) {
    case kPlay:
        (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);
        break;
    case kPause:
    case kResume:
        (void)ZENT_FN(TPLAY_Pause)(iHandle, enKind == kPause);
        break;
    case kSeekFrame:
        // Now and then one frame past the end, which is refused.
        (void)ZENT_FN(TPLAY_SetFileCurrentFrame)(iHandle, uFrames == 0 ? uArg : uArg % (uFrames + 1));
        break;
    case kSeekTime:
        (void)ZENT_FN(TPLAY_SetPlayedTimeEx)(iHandle, uTimeMs * uArg / 16);
        break;
    case kSeekPos:
        (void)ZENT_FN(TPLAY_SetFilePlayPos)(iHandle, static_cast<float>(uArg) / 16.0f);
        break;
    case kReverse:
        (void)ZENT_FN(TPLAY_ReversePlay)(iHandle);
        break;
    case kStep:
        (void)ZENT_FN(TPLAY_OneByOne)(iHandle);
        watch.WaitShown(1, 20);
        break;
    case kStepBack:
        (void)ZENT_FN(TPLAY_FileOneByOneBack)(iHandle);
        break;
    case kRefresh:
        (void)ZENT_FN(TPLAY_RefreshPlay)(iHandle);
        break;
    case kJpeg:
    case kBmp:
        CZentHarness::Snapshot(iHandle, enKind == kBmp);
        break;
    case kWait:
        watch.WaitShown(1 + static_cast<int>(uArg % 4), 30);
        break;
    default:
        (void)ZENT_FN(TPLAY_Stop)(iHandle);
        break;
    }
    if (bSeek && stFile.bSeekStopped) {
        (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CZentHarness& h = CZentHarness::Get();
    CFuzzBytes in(pData, uSize);
    const char* pszExtension = kExtensions[in.Pick(sizeof(kExtensions) / sizeof(kExtensions[0]))];
    const std::uint8_t uSetup = in.Byte();
    const Bytes vecControls = in.Take(kControls);
    const Bytes vecFile = in.Take(uSize);
    const std::string strPath = h.Path(std::string("clip") + pszExtension);
    if (std::FILE* pFile = std::fopen(strPath.c_str(), "wb")) {
        if (!vecFile.empty()) {
            (void)std::fwrite(vecFile.data(), 1, vecFile.size(), pFile);
        }
        std::fclose(pFile);
    }
    const int iHandle = ZENT_FN(TPLAY_GetPlayHandle)((uSetup & 0x01) != 0 ? "zent" : nullptr);
    if (ZENT_FN(TPLAY_OpenFile)(iHandle, strPath.c_str()) != 0) {
        CZentHarness::Finish(iHandle);
        return 0;
    }
    CZentWatch watch;
    watch.Attach(iHandle);
    // Files are paced: mostly played at 16 times, so that a few frames pass
    // in a few milliseconds; now and then slower, or slowed down.
    const int aSteps[] = {4, 4, 4, 4, 3, 2, 0, -1};
    const int nSteps = aSteps[(uSetup >> 1) & 0x07];
    for (int i = 0; i < (nSteps < 0 ? 1 : nSteps); ++i) {
        (void)(nSteps < 0 ? ZENT_FN(TPLAY_Slow)(iHandle) : ZENT_FN(TPLAY_Fast)(iHandle));
    }
    // One decoding thread unless the input asks for libavcodec's choice.
    (void)ZENT_FN(TPLAY_PlaySetDecodeThreadNum)(iHandle, (uSetup & 0x40) != 0 ? 0 : 1);
    SFile stFile;
    stFile.uFrames = ZENT_FN(TPLAY_GetFileTotalFrames)(iHandle);
    stFile.uTimeMs = ZENT_FN(TPLAY_GetFileTime)(iHandle);
    stFile.bSeekStopped = (uSetup & 0x20) == 0;
    (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);
    for (const std::uint8_t uByte : vecControls) {
        Control(iHandle, uByte, watch, stFile);
    }
    if ((uSetup & 0x10) != 0) {
        watch.WaitEnd(100);
    }
    CZentHarness::Finish(iHandle);
    return 0;
}
