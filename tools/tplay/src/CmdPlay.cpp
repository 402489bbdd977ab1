// tplay play FILE: plays a file in a window of its own, with its sound, and
// takes keys there and in the terminal (space pause, arrows seek 5 s, + and
// - speed, q quit);
// headless (pictures decoded, paced and counted) with --headless or when
// there is no window system.
// tplay play FILE FILE...: up to 16 files in one synchronisation group, shown
// in a grid of one window, the keys acting on the whole group; the first
// file's sound.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include <unistd.h>

#include "Key.h"
#include "Commands.h"
#include "Common.h"
#include "Fisheye.h"
#include "Media.h"
#include "Platform.h"
#include "Window.h"
#include "tolm_playctrl.h"

namespace tplay {

namespace {

// The plugin reports its counts right after the file end, and about once a
// second otherwise; the wait ends with the report, the bound is for a
// machine under load.
constexpr int kFinalReportMs = 3000;
// A grid of 4 x 4 at most.
constexpr std::size_t kMaxFiles = 16;
// The group tplay puts several files in.
constexpr int kGroup = 1;

struct SPlayOptions {
    std::string strFile;
    std::vector<std::string> vecFiles;
    bool bHeadless = false;
    double dSpeed = 1.0;
    std::string strStart;
    std::uint64_t nFrames = 0;
    SFisheyeOptions stFisheye;
};

// Speeds are the plugin's steps: 1/16x to 16x in powers of two.
bool SpeedSteps(double dSpeed, int& nSteps)
{
    if (!(dSpeed > 0.0)) {
        return false;
    }
    const double dLog = std::log2(dSpeed);
    nSteps = static_cast<int>(std::lround(dLog));
    return std::fabs(dLog - nSteps) < 1e-9 && nSteps >= -4 && nSteps <= 4;
}

// The next key of the window or the terminal, waiting a little for one.
EKey NextKey(CPlayWindow& window, bool bWindow, CConsoleKeys& keys)
{
    const EKey enKey = bWindow ? window.WaitKey(30) : EKey::Nothing;
    return enKey != EKey::Nothing ? enKey : TypedKey(keys.ReadKey(bWindow ? 0 : 30));
}

// A key pressed in the window or the terminal; true to stop playing.
bool HandleKey(EKey enKey, int h, std::uint64_t nDurationMs, double& dSpeed, bool& bPaused)
{
    constexpr std::int64_t kSeekMs = 5000;
    switch (enKey) {
    case EKey::Pause:
        bPaused = !bPaused;
        TPLAY_Pause(h, bPaused ? 1 : 0);
        break;
    case EKey::Back:
    case EKey::Forward: {
        const std::int64_t nNow = static_cast<std::int64_t>(TPLAY_GetFilePlayedTime(h));
        const std::int64_t nTo = nNow + (enKey == EKey::Back ? -kSeekMs : kSeekMs);
        const std::int64_t nLast = static_cast<std::int64_t>(nDurationMs) - 1;
        TPLAY_SetPlayedTimeEx(h, static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::min(nTo, nLast))));
        break;
    }
    case EKey::Faster:
        if (TPLAY_Fast(h) == 0) {
            dSpeed *= 2;
        }
        break;
    case EKey::Slower:
        if (TPLAY_Slow(h) == 0) {
            dSpeed /= 2;
        }
        break;
    case EKey::Quit:
        return true;
    case EKey::Nothing:
        break;
    }
    return false;
}

// --speed as steps and --start as milliseconds; false after the error line.
bool ReadOptions(const SPlayOptions& opt, const std::string& strName, int& nSteps, std::uint64_t& nStartMs)
{
    if (!SpeedSteps(opt.dSpeed, nSteps)) {
        PrintError(strName, "--speed must be a power of two from 0.0625 to 16");
        return false;
    }
    if (!opt.strStart.empty() && !ParseTime(opt.strStart, nStartMs)) {
        PrintError(strName, "--start is not a time (seconds, m:s or h:m:s)");
        return false;
    }
    return true;
}

int RunPlay(const SPlayOptions& opt)
{
    int nSteps = 0;
    std::uint64_t nStartMs = 0;
    if (!ReadOptions(opt, opt.strFile, nSteps, nStartMs)) {
        return 2;
    }
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    // Before the file: the port stops before its window goes.
    CPlayWindow window;
    // Sized to the picture once the first one is decoded.
    const bool bWindow = !opt.bHeadless && window.Open(640, 360, "tplay " + opt.strFile);
    int nWindowWidth = 0;
    int nWindowHeight = 0;
    COpenFile file;
    if (!file.Open(opt.strFile)) {
        return 1;
    }
    const int h = file.Handle();
    const std::uint64_t nTotal = TPLAY_GetFileTotalFrames(h);
    const std::uint64_t nDurationMs = TPLAY_GetFileTime(h);
    if (nTotal == 0) {
        PrintError(opt.strFile, "holds no video frames");
        return 1;
    }
    for (int i = 0; i < std::abs(nSteps); ++i) {
        (nSteps > 0 ? TPLAY_Fast : TPLAY_Slow)(h);
    }
    if (nStartMs > 0 && TPLAY_SetPlayedTimeEx(h, nStartMs) != 0) {
        PrintError(opt.strFile, "--start lies outside the file", LastError());
        return 1;
    }
    // Before playing, the seek only sets where playing starts: the frame
    // the first picture must be.
    const long long nStartFrame = nStartMs > 0 ? static_cast<long long>(TPLAY_GetFileCurrentFrame(h)) : 0;
    // Sound first, so that it starts with the first picture. A file without
    // sound loses nothing when no device opens: the warning waits for the
    // first sound decoded.
    std::uint32_t uSoundError = 0;
    if (bWindow && TPLAY_PlaySound(h) != 0) {
        uSoundError = LastError();
    }
    auto fnWarnSound = [&] {
        if (uSoundError != 0 && file.nSoundBlocks.load() > 0) {
            PrintError(opt.strFile, "plays without sound", uSoundError);
            uSoundError = 0;
        }
    };
    if (!ApplyFisheye(h, opt.stFisheye, opt.strFile)) {
        return 1;
    }
    if (TPLAY_Play(h, bWindow ? window.Handle() : nullptr) != 0) {
        PrintError(opt.strFile, "cannot play", LastError());
        return 1;
    }
    double dSpeed = opt.dSpeed;
    bool bPaused = false;
    bool bKeyed = false;  // a key was handled: the viewer paces the run
    CConsoleKeys keys;
    const bool bProgress = IsTerminal(STDOUT_FILENO);
    const auto tStart = std::chrono::steady_clock::now();
    // Bounded: the file's length at this speed, with room for a slow machine.
    const double dLimitS = 10.0 + 3.0 * (nDurationMs / 1000.0) / opt.dSpeed;
    bool bDone = false;
    bool bQuit = false;  // the viewer asked
    while (!bDone) {
        bDone = file.WaitEnd(opt.nFrames, 20);
        fnWarnSound();
        const EKey enKey = NextKey(window, bWindow, keys);
        bKeyed = bKeyed || enKey != EKey::Nothing;
        if (HandleKey(enKey, h, nDurationMs, dSpeed, bPaused)) {
            bQuit = true;
            break;
        }
        int nPictureWidth = 0;
        int nPictureHeight = 0;
        if (bWindow && nWindowWidth == 0 && file.FirstPictureSize(nPictureWidth, nPictureHeight)) {
            window.Fit(nPictureWidth, nPictureHeight, nWindowWidth, nWindowHeight);
        }
        if (bProgress) {
            std::uint64_t nPlayedMs = TPLAY_GetFilePlayedTime(h);
            std::printf("\r%s / %s  %gx  decoded %llu  shown %llu  dropped %llu%s ", FormatTime(nPlayedMs).c_str(),
                        FormatTime(nDurationMs).c_str(), dSpeed, static_cast<unsigned long long>(file.nDecoded.load()),
                        static_cast<unsigned long long>(file.nShown.load()),
                        static_cast<unsigned long long>(file.nDropped.load()), bPaused ? "  [paused]" : "         ");
            std::fflush(stdout);
        }
        const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        // In a window, or once keys were typed, the viewer pauses and seeks:
        // no limit then.
        if (!bDone && !bWindow && !bKeyed && dElapsed > dLimitS) {
            if (bProgress) {
                std::printf("\n");
            }
            PrintError(opt.strFile, "playing stalled");
            return 1;
        }
    }
    const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    // The dropped count is the plugin's: taken from its first report after
    // the end, or after pausing where the run stops early, so that a short
    // run has its figure too.
    if (!file.Ended()) {
        TPLAY_Pause(h, 1);
    }
    file.WaitFinalReport(kFinalReportMs);
    TPLAY_Stop(h);
    fnWarnSound();
    if (bProgress) {
        std::printf("\n");
    }
    // Every picture decoded is shown or said not to be: at high speed the
    // plugin passes over pictures it has no time to show.
    const std::uint64_t nShown = file.nShown.load();
    const std::uint64_t nDecoded = file.nDecoded.load();
    const std::string strWhere =
        bWindow ? " in a " + std::to_string(nWindowWidth) + "x" + std::to_string(nWindowHeight) + " window"
                : " (headless)";
    std::printf(
        "played %llu of %llu frames (%llu decoded, %llu dropped), %llu decoded but not shown, in %.2f s "
        "at %gx%s\n",
        static_cast<unsigned long long>(nShown), static_cast<unsigned long long>(nTotal),
        static_cast<unsigned long long>(nDecoded), static_cast<unsigned long long>(file.nDropped.load()),
        static_cast<unsigned long long>(nDecoded > nShown ? nDecoded - nShown : 0), dElapsed, dSpeed, strWhere.c_str());
    // A file with frames that showed none, or did not start where asked,
    // was not played as asked.
    const std::string strFrom = nStartMs > 0 ? " from --start " + opt.strStart : std::string();
    if (nShown == 0 && !bQuit) {
        PrintError(opt.strFile, "no frame was played" + strFrom + file.KeyProblem());
        return 1;
    }
    const long long nFirst = file.nFirstFrame.load();
    if (nStartMs > 0 && nFirst != nStartFrame) {
        PrintError(opt.strFile, "--start " + opt.strStart + " did not hold: playing began at frame " +
                                    std::to_string(nFirst) + ", not at frame " + std::to_string(nStartFrame));
        return 1;
    }
    return 0;
}

// One file of a group: its handle, what it holds, and its cell.
struct SChannel {
    COpenFile file;
    std::uint64_t nTotal = 0;
    std::uint64_t nDurationMs = 0;
};

// Several files in one group: the group paces them together, and pause,
// speed and seeks on one member act on all.
int RunGroup(const SPlayOptions& opt)
{
    const std::vector<std::string>& vecFiles = opt.vecFiles;
    if (vecFiles.size() > kMaxFiles) {
        PrintError("play", "plays at most " + std::to_string(kMaxFiles) + " files at once, not " +
                               std::to_string(vecFiles.size()));
        return 2;
    }
    int nSteps = 0;
    std::uint64_t nStartMs = 0;
    if (!ReadOptions(opt, "play", nSteps, nStartMs)) {
        return 2;
    }
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    const int nCells = static_cast<int>(vecFiles.size());
    // Before the files: the ports stop before their windows go.
    CPlayWindow window;
    const bool bWindow = !opt.bHeadless && window.Open(320, 180, "tplay " + std::to_string(nCells) + " files", nCells);
    int nWindowWidth = 0;
    int nWindowHeight = 0;
    std::vector<std::unique_ptr<SChannel>> vecChannels;
    // The member the keys go to: the longest, which is the last to end.
    std::size_t nLead = 0;
    for (const std::string& strFile : vecFiles) {
        auto pChannel = std::make_unique<SChannel>();
        if (!pChannel->file.Open(strFile)) {
            return 1;
        }
        const int h = pChannel->file.Handle();
        pChannel->nTotal = TPLAY_GetFileTotalFrames(h);
        pChannel->nDurationMs = TPLAY_GetFileTime(h);
        if (pChannel->nTotal == 0) {
            PrintError(strFile, "holds no video frames");
            return 1;
        }
        // Each member at the speed and start before it joins, so that the
        // group does not pass them on again.
        for (int i = 0; i < std::abs(nSteps); ++i) {
            (nSteps > 0 ? TPLAY_Fast : TPLAY_Slow)(h);
        }
        if (nStartMs > 0 && TPLAY_SetPlayedTimeEx(h, nStartMs) != 0) {
            PrintError(strFile, "--start lies outside the file", LastError());
            return 1;
        }
        if (TPLAY_SetSycGroup(h, kGroup) != 0) {
            PrintError(strFile, "cannot join the playing group", LastError());
            return 1;
        }
        if (vecChannels.empty() || pChannel->nDurationMs > vecChannels[nLead]->nDurationMs) {
            nLead = vecChannels.size();
        }
        vecChannels.push_back(std::move(pChannel));
    }
    // The first file's sound, started before its pictures.
    COpenFile& first = vecChannels.front()->file;
    std::uint32_t uSoundError = 0;
    if (bWindow && TPLAY_PlaySound(first.Handle()) != 0) {
        uSoundError = LastError();
    }
    auto fnWarnSound = [&] {
        if (uSoundError != 0 && first.nSoundBlocks.load() > 0) {
            PrintError(first.Path(), "plays without sound", uSoundError);
            uSoundError = 0;
        }
    };
    for (int i = 0; i < nCells; ++i) {
        COpenFile& file = vecChannels[static_cast<std::size_t>(i)]->file;
        if (!ApplyFisheye(file.Handle(), opt.stFisheye, file.Path())) {
            return 1;
        }
        if (TPLAY_Play(file.Handle(), bWindow ? window.Cell(i) : nullptr) != 0) {
            PrintError(file.Path(), "cannot play", LastError());
            return 1;
        }
    }
    const int hLead = vecChannels[nLead]->file.Handle();
    const std::uint64_t nLongestMs = vecChannels[nLead]->nDurationMs;
    double dSpeed = opt.dSpeed;
    bool bPaused = false;
    bool bKeyed = false;
    CConsoleKeys keys;
    const auto tStart = std::chrono::steady_clock::now();
    const double dLimitS = 10.0 + 3.0 * (nLongestMs / 1000.0) / opt.dSpeed;
    bool bQuit = false;
    for (;;) {
        const bool bDone = std::all_of(vecChannels.begin(), vecChannels.end(),
                                       [&](const auto& p) { return p->file.WaitEnd(opt.nFrames, 0); });
        if (bDone) {
            break;
        }
        fnWarnSound();
        const EKey enKey = NextKey(window, bWindow, keys);
        bKeyed = bKeyed || enKey != EKey::Nothing;
        if (HandleKey(enKey, hLead, nLongestMs, dSpeed, bPaused)) {
            bQuit = true;
            break;
        }
        int nPictureWidth = 0;
        int nPictureHeight = 0;
        if (bWindow && nWindowWidth == 0 && first.FirstPictureSize(nPictureWidth, nPictureHeight)) {
            window.Fit(nPictureWidth, nPictureHeight, nWindowWidth, nWindowHeight);
        }
        const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (!bWindow && !bKeyed && dElapsed > dLimitS) {
            PrintError("play", "playing stalled");
            return 1;
        }
    }
    const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    // As for one file: the plugin's dropped counts come in its first report
    // after the end, or after the pause where the run stops early.
    for (auto& pChannel : vecChannels) {
        if (!pChannel->file.Ended()) {
            TPLAY_Pause(pChannel->file.Handle(), 1);
        }
    }
    // One bound for the whole group: members held by the group's pause may
    // not report again, and n files must not wait n times as long.
    const auto tReportsDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinalReportMs);
    for (auto& pChannel : vecChannels) {
        const auto nLeftMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(tReportsDue - std::chrono::steady_clock::now())
                .count();
        pChannel->file.WaitFinalReport(static_cast<int>(std::max<long long>(0, nLeftMs)));
    }
    for (auto& pChannel : vecChannels) {
        TPLAY_Stop(pChannel->file.Handle());
    }
    fnWarnSound();
    int nStatus = 0;
    for (std::size_t i = 0; i < vecChannels.size(); ++i) {
        const SChannel& stChannel = *vecChannels[i];
        const std::uint64_t nShown = stChannel.file.nShown.load();
        std::printf("channel %zu %s: played %llu of %llu frames (%llu decoded, %llu dropped)\n", i + 1,
                    stChannel.file.Path().c_str(), static_cast<unsigned long long>(nShown),
                    static_cast<unsigned long long>(stChannel.nTotal),
                    static_cast<unsigned long long>(stChannel.file.nDecoded.load()),
                    static_cast<unsigned long long>(stChannel.file.nDropped.load()));
        if (nShown == 0 && !bQuit) {
            nStatus = 1;
        }
    }
    const std::string strWhere = bWindow
                                     ? " in a " + std::to_string(nWindowWidth) + "x" + std::to_string(nWindowHeight) +
                                           " window of " + std::to_string(window.CountChildren()) + " cells, " +
                                           std::to_string(GridColumns(nCells)) + " a row"
                                     : " (headless)";
    std::printf("played %d files in one group in %.2f s at %gx%s\n", nCells, dElapsed, dSpeed, strWhere.c_str());
    std::fflush(stdout);
    for (const auto& pChannel : vecChannels) {
        if (pChannel->file.nShown.load() == 0 && !bQuit) {
            PrintError(pChannel->file.Path(), "no frame was played" + pChannel->file.KeyProblem());
        }
    }
    return nStatus;
}

}  // namespace

void AddPlayCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SPlayOptions>();
    CLI::App* cmd = app.add_subcommand("play", "Play a file, or several in step in a grid, paced by their timestamps");
    cmd->add_option("FILE", opt->vecFiles,
                    "a native record file or any container libavformat opens; several play in a grid, in step")
        ->required();
    cmd->add_flag("--headless", opt->bHeadless, "decode and pace without a window or sound");
    cmd->add_option("--speed", opt->dSpeed, "speed: 0.0625, 0.125, ... 1, 2, 4, 8 or 16")->capture_default_str();
    cmd->add_option("--start", opt->strStart, "where to start: seconds, m:s or h:m:s");
    cmd->add_option("--frames", opt->nFrames, "stop after this many frames");
    AddKeyOptions(cmd);
    AddFisheyeOptions(*cmd, opt->stFisheye);
    cmd->callback([opt, &nStatus] {
        for (std::string& strFile : opt->vecFiles) {
            strFile = AbsolutePath(strFile);
        }
        if (opt->vecFiles.size() == 1) {
            opt->strFile = opt->vecFiles.front();
            nStatus = RunPlay(*opt);
        } else {
            nStatus = RunGroup(*opt);
        }
    });
}

}  // namespace tplay
