// zent_sync_bench: what a synchronisation group costs the play plugin,
// through the library as an application uses it.
//
//   zent_sync_bench [--ports N] FILE
//     N ports (default 16) play the file at 1x headless, in the same process
//     in turn: first each on its own clock, then all in one group (with
//     bases 40 ms apart, so the group clock, not one start, keeps them in
//     step). For each run: process CPU time (user + system, all threads),
//     wall time, the pictures decoded and shown. Every port must decode
//     every picture in both runs (the same work; a group member that falls
//     behind passes over a picture already superseded instead of showing
//     it late, so the shown counts are printed, not required). The ratio is
//     the group's CPU time over the free ports'.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "PlayCounts.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolmbench::CpuSeconds;
using tolmbench::SCounts;

struct SRun {
    double dCpu = 0;
    double dWall = 0;
    int nShown = 0;
    int nDecoded = 0;
};

struct SDecoded {
    std::mutex mtx;
    int n = 0;
    static void OnDecoded(int, void*, int, void* pInfo, void* pUser)
    {
        auto* p = static_cast<SDecoded*>(pUser);
        if (static_cast<const ZPP_FRAME_INFO*>(pInfo)->nType == ZPP_FRAME_VIDEO) {
            std::lock_guard<std::mutex> lock(p->mtx);
            ++p->n;
        }
    }
};

bool Run(const char* pszFile, int nPorts, bool bGroup, std::uint64_t nFrames, SRun& run)
{
    SCounts counts;
    SDecoded decoded;
    std::vector<int> vecHandles;
    for (int i = 0; i < nPorts; ++i) {
        const int h = TPLAY_GetPlayHandle("zent");
        if (h < 0 || TPLAY_OpenFile(h, pszFile) != 0) {
            std::fprintf(stderr, "cannot open %s: 0x%08x\n", pszFile, TPLAY_GetLastError());
            return false;
        }
        TPLAY_SetDisplayCallBackYUV(h, reinterpret_cast<void*>(&SCounts::OnShown), &counts);
        TPLAY_SetFileEndCallback(h, &SCounts::OnEnd, &counts);
        TPLAY_SetDecodeDataCallBack(h, &SDecoded::OnDecoded, &decoded);
        if (bGroup) {
            TPLAY_BASE_TIME st = {2024, 5, 1, 10, 0, 0, 40 * i};
            if (TPLAY_SetGlobalBaseTime(h, st) != 0 || TPLAY_SetSycGroup(h, 1) != 0) {
                std::fprintf(stderr, "cannot group port %d: 0x%08x\n", i, TPLAY_GetLastError());
                return false;
            }
        }
        if (TPLAY_GetFileTotalFrames(h) != nFrames) {
            std::fprintf(stderr, "the file's frames differ between ports\n");
            return false;
        }
        vecHandles.push_back(h);
    }
    const double dCpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    for (int h : vecHandles) {
        if (TPLAY_Play(h, nullptr) != 0) {
            std::fprintf(stderr, "cannot play: 0x%08x\n", TPLAY_GetLastError());
            return false;
        }
    }
    if (!counts.Wait([&] { return counts.nEnds >= nPorts; })) {
        std::fprintf(stderr, "the ports did not play to their end\n");
        return false;
    }
    run.dCpu = CpuSeconds() - dCpu0;
    run.dWall = std::chrono::duration<double>(Clock::now() - t0).count();
    for (int h : vecHandles) {
        TPLAY_FreePlayHandle(h);
    }
    std::lock_guard<std::mutex> lock(counts.mtx);
    run.nShown = counts.nShown;
    std::lock_guard<std::mutex> lockDecoded(decoded.mtx);
    run.nDecoded = decoded.n;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int nPorts = 16;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ports") == 0 && i + 1 < argc) {
            nPorts = std::atoi(argv[++i]);
        } else {
            pszFile = argv[i];
        }
    }
    if (pszFile == nullptr || nPorts <= 0 || TPLAY_Init() != 0) {
        std::fprintf(stderr, "usage: zent_sync_bench [--ports N] FILE\n");
        return 2;
    }
    std::uint64_t nFrames = 0;
    {
        const int h = TPLAY_GetPlayHandle("zent");
        if (h < 0 || TPLAY_OpenFile(h, pszFile) != 0) {
            std::fprintf(stderr, "cannot open %s: 0x%08x\n", pszFile, TPLAY_GetLastError());
            return 1;
        }
        nFrames = TPLAY_GetFileTotalFrames(h);
        TPLAY_FreePlayHandle(h);
    }
    SRun stFree;
    SRun stGroup;
    if (!Run(pszFile, nPorts, false, nFrames, stFree) || !Run(pszFile, nPorts, true, nFrames, stGroup)) {
        return 1;
    }
    const auto nWanted = static_cast<long long>(nFrames) * nPorts;
    for (const auto& r : {std::make_pair("free", &stFree), std::make_pair("group", &stGroup)}) {
        std::printf(
            "%d ports %-5s at 1x: CPU %.2f s over %.2f s wall (%.1f%% of one core), pictures of %lld: "
            "%d decoded, %d shown\n",
            nPorts, r.first, r.second->dCpu, r.second->dWall, 100.0 * r.second->dCpu / r.second->dWall, nWanted,
            r.second->nDecoded, r.second->nShown);
    }
    std::printf("CPU ratio group / free: %.3f\n", stGroup.dCpu / stFree.dCpu);
    TPLAY_Fini();
    return stFree.nDecoded == nWanted && stGroup.nDecoded == nWanted ? 0 : 1;
}
