// zent_display_bench: what drawing into a window costs the play plugin,
// through the library as an application uses it. Needs an X server (DISPLAY);
// bench/zent_display.sh starts a private Xvfb and makes the video.
//
//   zent_display_bench --draw [--count N] FILE
//     The file plays into a 1920x1080 window until its first picture is
//     drawn, is paused, and the picture is drawn again N times
//     (TPLAY_RefreshPlay, each waited for by its draw callback): the wall
//     time of one drawing (texture upload, scaling, presenting to the X
//     server), mean and percentiles.
//
//   zent_display_bench --cpu FILE
//     The file plays at 1x twice in the same process, headless (no window)
//     and into a 1920x1080 window, in turn; the process CPU time of each run
//     (user + system, all threads) and the pictures shown, and drawn.
//     Every picture must have been shown in both runs.
#include <sys/resource.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayCounts.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolmbench::CpuSeconds;
using tolmbench::SCounts;

unsigned long MakeWindow(Display* pDisplay)
{
    XSetWindowAttributes stAttr{};
    stAttr.override_redirect = True;
    Window win = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1920, 1080, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &stAttr);
    XMapRaised(pDisplay, win);
    XSync(pDisplay, False);
    return win;
}

// A handle with the file open and the counting callbacks set.
int Open(const char* pszFile, SCounts& counts)
{
    int h = TPLAY_GetPlayHandle("zent");
    if (h < 0 || TPLAY_OpenFile(h, pszFile) != 0) {
        std::fprintf(stderr, "cannot open %s: 0x%08x\n", pszFile, TPLAY_GetLastError());
        return -1;
    }
    TPLAY_SetDisplayCallBackYUV(h, reinterpret_cast<void*>(&SCounts::OnShown), &counts);
    TPLAY_SetDrawCallback(h, &SCounts::OnDraw, &counts);
    TPLAY_SetFileEndCallback(h, &SCounts::OnEnd, &counts);
    return h;
}

int Draw(const char* pszFile, int nCount, void* hWnd)
{
    SCounts counts;
    const int h = Open(pszFile, counts);
    if (h < 0 || TPLAY_Play(h, hWnd) != 0 || !counts.Wait([&] { return counts.nDraws > 0; })) {
        std::fprintf(stderr, "nothing was drawn\n");
        return 1;
    }
    TPLAY_Pause(h, 1);
    // Pictures presented before the pause are drawn first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> vecUs;
    for (int i = 0; i < nCount; ++i) {
        int nBefore;
        {
            std::lock_guard<std::mutex> lock(counts.mtx);
            nBefore = counts.nDraws;
        }
        const auto t0 = Clock::now();
        TPLAY_RefreshPlay(h);
        if (!counts.Wait([&] { return counts.nDraws > nBefore; })) {
            std::fprintf(stderr, "refresh %d was not drawn\n", i);
            return 1;
        }
        vecUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    TPLAY_FreePlayHandle(h);
    std::sort(vecUs.begin(), vecUs.end());
    double dSum = 0;
    for (double d : vecUs) {
        dSum += d;
    }
    std::printf("draw 1080p into 1920x1080: %d drawings, mean %.0f us, p50 %.0f us, p99 %.0f us (%.0f drawings/s)\n",
                nCount, dSum / nCount, vecUs[vecUs.size() / 2], vecUs[vecUs.size() * 99 / 100],
                1e6 * nCount / dSum);
    return 0;
}

int Cpu(const char* pszFile, void* hWnd)
{
    struct SRun {
        const char* pszName;
        void* hWnd;
        double dCpu = 0;
        double dWall = 0;
        int nShown = 0;
        int nDraws = 0;
    };
    SRun arrRuns[2] = {{"headless", nullptr}, {"window", hWnd}};
    for (SRun& run : arrRuns) {
        SCounts counts;
        const int h = Open(pszFile, counts);
        if (h < 0) {
            return 1;
        }
        const double dCpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        if (TPLAY_Play(h, run.hWnd) != 0 || !counts.Wait([&] { return counts.nEnds > 0; })) {
            std::fprintf(stderr, "%s: the file did not play to its end\n", run.pszName);
            return 1;
        }
        run.dCpu = CpuSeconds() - dCpu0;
        run.dWall = std::chrono::duration<double>(Clock::now() - t0).count();
        TPLAY_FreePlayHandle(h);
        run.nShown = counts.nShown;
        run.nDraws = counts.nDraws;
    }
    const std::uint64_t nFrames = [&] {
        SCounts counts;
        const int h = Open(pszFile, counts);
        const std::uint64_t n = TPLAY_GetFileTotalFrames(h);
        TPLAY_FreePlayHandle(h);
        return n;
    }();
    int nStatus = 0;
    for (const SRun& run : arrRuns) {
        std::printf("%-8s  %5.2f s CPU over %5.2f s playing  %5.1f %% of one core  %d of %llu pictures shown, %d drawn\n",
                    run.pszName, run.dCpu, run.dWall, 100.0 * run.dCpu / run.dWall, run.nShown,
                    static_cast<unsigned long long>(nFrames), run.nDraws);
        if (static_cast<std::uint64_t>(run.nShown) != nFrames) {
            nStatus = 1;
        }
    }
    std::printf("window / headless CPU: %.2f\n", arrRuns[1].dCpu / arrRuns[0].dCpu);
    return nStatus;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strMode;
    int nCount = 200;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            nCount = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] == '-') {
            strMode = argv[i];
        } else {
            pszFile = argv[i];
        }
    }
    if (pszFile == nullptr || (strMode != "--draw" && strMode != "--cpu")) {
        std::fprintf(stderr, "usage: zent_display_bench --draw [--count N] FILE | --cpu FILE\n");
        return 2;
    }
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        std::fprintf(stderr, "no X server (DISPLAY)\n");
        return 2;
    }
    void* hWnd = reinterpret_cast<void*>(static_cast<std::uintptr_t>(MakeWindow(pDisplay)));
    if (TPLAY_Init() != 0) {
        std::fprintf(stderr, "TPLAY_Init failed\n");
        return 1;
    }
    const int nStatus = strMode == "--draw" ? Draw(pszFile, nCount, hWnd) : Cpu(pszFile, hWnd);
    TPLAY_Fini();
    return nStatus;
}
