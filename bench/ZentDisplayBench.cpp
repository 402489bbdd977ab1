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
//
//   zent_display_bench --play [--threads N] [--windows N] [--size WxH] [--wid ID | --headless] FILE
//     The file plays at 1x in N ports at once (default 1), each into a
//     window of its own of WxH (default 1280x720), tiled over the screen,
//     into the existing window ID, or into none (decoding alone); for all
//     ports together the pictures of the file, those shown and those that
//     reached a window (drawn; headless the shown ones), the dropped ones
//     (shown, never drawn, or not shown at all), the wall time and the
//     process CPU time. Fails unless every picture was shown. --threads N
//     sets each port's decoding threads (default: the plugin's choice).
//
//   zent_display_bench --window WxH -- COMMAND ARGS...
//     Makes a WxH window and runs COMMAND with each "{wid}" among its
//     arguments replaced by the window's id; the CPU time of that process
//     (user + system, all its threads, as wait4 reports it) and its wall
//     time. Measures another player, or this one, in the same window.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

unsigned long MakeWindow(Display* pDisplay, int x = 0, int y = 0, int w = 1920, int h = 1080)
{
    XSetWindowAttributes stAttr{};
    stAttr.override_redirect = True;
    Window win =
        XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &stAttr);
    XMapRaised(pDisplay, win);
    XSync(pDisplay, False);
    return win;
}

// Decoding threads a port (--threads; 0: the plugin's choice).
int g_nThreads = 0;

// A handle with the file open and the counting callbacks set.
int Open(const char* pszFile, SCounts& counts)
{
    int h = TPLAY_GetPlayHandle("zent");
    if (h < 0 || TPLAY_OpenFile(h, pszFile) != 0) {
        std::fprintf(stderr, "cannot open %s: 0x%08x\n", pszFile, TPLAY_GetLastError());
        return -1;
    }
    if (g_nThreads > 0) {
        TPLAY_PlaySetDecodeThreadNum(h, g_nThreads);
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
                nCount, dSum / nCount, vecUs[vecUs.size() / 2], vecUs[vecUs.size() * 99 / 100], 1e6 * nCount / dSum);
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
        std::printf(
            "%-8s  %5.2f s CPU over %5.2f s playing  %5.1f %% of one core  %d of %llu pictures shown, %d drawn\n",
            run.pszName, run.dCpu, run.dWall, 100.0 * run.dCpu / run.dWall, run.nShown,
            static_cast<unsigned long long>(nFrames), run.nDraws);
        if (static_cast<std::uint64_t>(run.nShown) != nFrames) {
            nStatus = 1;
        }
    }
    std::printf("window / headless CPU: %.2f\n", arrRuns[1].dCpu / arrRuns[0].dCpu);
    return nStatus;
}

void* Handle(unsigned long win)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
}

int Play(const char* pszFile, const std::vector<void*>& vecWnd)
{
    const int nPorts = static_cast<int>(vecWnd.size());
    std::vector<SCounts> vecCounts(vecWnd.size());
    std::vector<int> vecHandles;
    for (SCounts& counts : vecCounts) {
        const int h = Open(pszFile, counts);
        if (h < 0) {
            return 1;
        }
        vecHandles.push_back(h);
    }
    const std::uint64_t nFrames = TPLAY_GetFileTotalFrames(vecHandles[0]);
    const double dCpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    for (int i = 0; i < nPorts; ++i) {
        if (TPLAY_Play(vecHandles[i], vecWnd[i]) != 0) {
            std::fprintf(stderr, "port %d did not play: 0x%08x\n", i, TPLAY_GetLastError());
            return 1;
        }
    }
    int nShown = 0;
    int nDrawn = 0;
    bool bEnded = true;
    for (SCounts& counts : vecCounts) {
        bEnded = counts.Wait([&] { return counts.nEnds > 0; }) && bEnded;
    }
    const double dWall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double dCpu = CpuSeconds() - dCpu0;
    // The end is told when the last picture is presented; its drawing may
    // still be under way.
    const auto tSettle = Clock::now() + std::chrono::seconds(1);
    for (SCounts& counts : vecCounts) {
        std::unique_lock<std::mutex> lock(counts.mtx);
        counts.cv.wait_until(lock, tSettle, [&] { return counts.nDraws >= counts.nShown; });
    }
    for (int i = 0; i < nPorts; ++i) {
        TPLAY_FreePlayHandle(vecHandles[i]);
        std::lock_guard<std::mutex> lock(vecCounts[i].mtx);
        nShown += vecCounts[i].nShown;
        nDrawn += vecCounts[i].nDraws;
    }
    const long long nAll = static_cast<long long>(nFrames) * nPorts;
    // Headless, a picture shown is all there is to it.
    if (vecWnd[0] == nullptr) {
        nDrawn = nShown;
    }
    std::printf("ports %d  pictures %lld  shown %d  drawn %d  dropped %lld  wall %.2f s  cpu %.2f s\n", nPorts, nAll,
                nShown, nDrawn, nAll - nDrawn, dWall, dCpu);
    return bEnded && nShown == nAll ? 0 : 1;
}

int RunInWindow(unsigned long win, char** argv)
{
    std::vector<std::string> vecArgs;
    for (char** p = argv; *p != nullptr; ++p) {
        std::string str = *p;
        for (std::size_t n; (n = str.find("{wid}")) != std::string::npos;) {
            str.replace(n, 5, std::to_string(win));
        }
        vecArgs.push_back(str);
    }
    std::vector<char*> vecArgv;
    for (std::string& str : vecArgs) {
        vecArgv.push_back(str.data());
    }
    vecArgv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(vecArgv[0], vecArgv.data());
        _exit(127);
    }
    int nStatus = 0;
    rusage st{};
    if (pid < 0 || wait4(pid, &nStatus, 0, &st) != pid) {
        std::fprintf(stderr, "cannot run %s\n", vecArgv[0]);
        return 1;
    }
    const double dWall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double dCpu = static_cast<double>(st.ru_utime.tv_sec + st.ru_stime.tv_sec) +
                        static_cast<double>(st.ru_utime.tv_usec + st.ru_stime.tv_usec) / 1e6;
    std::printf("child cpu %.2f s  wall %.2f s  status %d\n", dCpu, dWall,
                WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1);
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 0 : 1;
}

bool ParseSize(const char* psz, int& nW, int& nH)
{
    return std::sscanf(psz, "%dx%d", &nW, &nH) == 2 && nW > 0 && nH > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strMode;
    int nCount = 200;
    int nWindows = 1;
    int nWidth = 1280;
    int nHeight = 720;
    unsigned long widGiven = 0;
    bool bHeadless = false;
    char** ppCommand = nullptr;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            nCount = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            g_nThreads = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
            nWindows = std::max(1, std::atoi(argv[++i]));
        } else if ((std::strcmp(argv[i], "--size") == 0 || std::strcmp(argv[i], "--window") == 0) && i + 1 < argc) {
            if (std::strcmp(argv[i], "--window") == 0) {
                strMode = argv[i];
            }
            if (!ParseSize(argv[++i], nWidth, nHeight)) {
                std::fprintf(stderr, "bad size %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            bHeadless = true;
        } else if (std::strcmp(argv[i], "--wid") == 0 && i + 1 < argc) {
            widGiven = std::strtoul(argv[++i], nullptr, 0);
        } else if (std::strcmp(argv[i], "--") == 0) {
            ppCommand = argv + i + 1;
            break;
        } else if (argv[i][0] == '-') {
            strMode = argv[i];
        } else {
            pszFile = argv[i];
        }
    }
    const bool bWindow = strMode == "--window" && ppCommand != nullptr && *ppCommand != nullptr;
    if (!bWindow && (pszFile == nullptr || (strMode != "--draw" && strMode != "--cpu" && strMode != "--play"))) {
        std::fprintf(stderr,
                     "usage: zent_display_bench --draw [--count N] FILE | --cpu FILE\n"
                     "       | --play [--threads N] [--windows N] [--size WxH] [--wid ID | --headless] FILE | --window "
                     "WxH -- COMMAND...\n");
        return 2;
    }
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        std::fprintf(stderr, "no X server (DISPLAY)\n");
        return 2;
    }
    if (bWindow) {
        return RunInWindow(MakeWindow(pDisplay, 0, 0, nWidth, nHeight), ppCommand);
    }
    if (strMode == "--play") {
        // Tiled over the screen, row by row.
        std::vector<void*> vecWnd;
        const int nPerRow = std::max(1, DisplayWidth(pDisplay, DefaultScreen(pDisplay)) / nWidth);
        for (int i = 0; i < nWindows; ++i) {
            vecWnd.push_back(bHeadless       ? nullptr
                             : widGiven != 0 ? Handle(widGiven)
                                             : Handle(MakeWindow(pDisplay, (i % nPerRow) * nWidth,
                                                                 (i / nPerRow) * nHeight, nWidth, nHeight)));
        }
        if (TPLAY_Init() != 0) {
            std::fprintf(stderr, "TPLAY_Init failed\n");
            return 1;
        }
        const int nStatus = Play(pszFile, vecWnd);
        TPLAY_Fini();
        return nStatus;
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
