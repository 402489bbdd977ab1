// tplay play FILE: plays a file, headless here (pictures are decoded, paced
// and counted; drawing into a window comes with the display support).
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "Commands.h"
#include "Common.h"
#include "Media.h"
#include "tolm_playctrl.h"

namespace tplay {

namespace {

struct SPlayOptions {
    std::string strFile;
    bool bHeadless = false;
    double dSpeed = 1.0;
    std::string strStart;
    std::uint64_t nFrames = 0;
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

int RunPlay(const SPlayOptions& opt)
{
    int nSteps = 0;
    if (!SpeedSteps(opt.dSpeed, nSteps)) {
        PrintError(opt.strFile, "--speed must be a power of two from 0.0625 to 16");
        return 2;
    }
    std::uint64_t nStartMs = 0;
    if (!opt.strStart.empty() && !ParseTime(opt.strStart, nStartMs)) {
        PrintError(opt.strFile, "--start is not a time (seconds, m:s or h:m:s)");
        return 2;
    }
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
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
    if (TPLAY_Play(h, nullptr) != 0) {
        PrintError(opt.strFile, "cannot play", LastError());
        return 1;
    }
    const bool bProgress = IsTerminal(STDOUT_FILENO);
    const auto tStart = std::chrono::steady_clock::now();
    // Bounded: the file's length at this speed, with room for a slow machine.
    const double dLimitS = 10.0 + 3.0 * (nDurationMs / 1000.0) / opt.dSpeed;
    bool bDone = false;
    while (!bDone) {
        bDone = file.WaitEnd(opt.nFrames, 200);
        if (bProgress) {
            std::uint64_t nPlayedMs = TPLAY_GetFilePlayedTime(h);
            std::printf("\r%s / %s  %gx  decoded %llu  shown %llu  dropped %llu ", FormatTime(nPlayedMs).c_str(),
                        FormatTime(nDurationMs).c_str(), opt.dSpeed,
                        static_cast<unsigned long long>(file.nDecoded.load()),
                        static_cast<unsigned long long>(file.nShown.load()),
                        static_cast<unsigned long long>(file.nDropped.load()));
            std::fflush(stdout);
        }
        const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        if (!bDone && dElapsed > dLimitS) {
            if (bProgress) {
                std::printf("\n");
            }
            PrintError(opt.strFile, "playing stalled");
            return 1;
        }
    }
    const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    TPLAY_Stop(h);
    if (bProgress) {
        std::printf("\n");
    }
    std::printf("played %llu of %llu frames (%llu decoded, %llu dropped) in %.2f s at %gx%s\n",
                static_cast<unsigned long long>(file.nShown.load()), static_cast<unsigned long long>(nTotal),
                static_cast<unsigned long long>(file.nDecoded.load()),
                static_cast<unsigned long long>(file.nDropped.load()), dElapsed, opt.dSpeed,
                opt.bHeadless ? "" : " (headless: no display support yet)");
    return 0;
}

}  // namespace

void AddPlayCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SPlayOptions>();
    CLI::App* cmd = app.add_subcommand("play", "Play a file, paced by its timestamps");
    cmd->add_option("FILE", opt->strFile, "a native record file or any container libavformat opens")->required();
    cmd->add_flag("--headless", opt->bHeadless, "decode and pace without a window");
    cmd->add_option("--speed", opt->dSpeed, "speed: 0.0625, 0.125, ... 1, 2, 4, 8 or 16")->capture_default_str();
    cmd->add_option("--start", opt->strStart, "where to start: seconds, m:s or h:m:s");
    cmd->add_option("--frames", opt->nFrames, "stop after this many frames");
    cmd->callback([opt, &nStatus] {
        opt->strFile = AbsolutePath(opt->strFile); nStatus = RunPlay(*opt); });
}

}  // namespace tplay
