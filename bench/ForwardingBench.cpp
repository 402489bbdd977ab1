// The cost of one forwarded call: TPLAY_GetVolume through the library to a
// plugin that does nothing, beside a direct call of the same entry point and
// an uncontended mutex lock and unlock, on 1 and on 8 threads (one handle
// each); and the forwarded call on handles drawn at random from 10, 1,000 and
// 100,000 live handles.
//
// Threaded rows: Time is wall time over the iterations of all threads
// together, so compare items_per_second (calls per second of the whole
// process) between the 1- and the 8-thread row.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tolm_play_plugin.h"
#include "BenchSupport.h"
#include "krt/krt.h"
#include "tolm_playctrl.h"

namespace {

using tolmbench::Sym;

constexpr int kThreads = 8;
constexpr unsigned kVolume = 50;  // what the no-op plugin answers

decltype(&TPLAY_GetVolume) g_pfnGetVolume = nullptr;
decltype(&TPLAY_GetPlayHandle) g_pfnGetHandle = nullptr;
decltype(&TPLAY_FreePlayHandle) g_pfnFreeHandle = nullptr;
int g_aiHandles[kThreads];
PFN_Play_GetVolume g_pfnPluginGetVolume = nullptr;
PLAY_PORT g_apPorts[kThreads];

// Every call's answer is summed and checked, so no call can be left out.
void CheckAnswers(benchmark::State& state, std::uint64_t uSum)
{
    if (uSum != static_cast<std::uint64_t>(state.iterations()) * kVolume) {
        state.SkipWithError("a call did not reach the plugin");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ForwardedGetVolume(benchmark::State& state)
{
    const int iHandle = g_aiHandles[state.thread_index()];
    std::uint64_t uSum = 0;
    for (auto _ : state) {
        uSum += g_pfnGetVolume(iHandle);
    }
    CheckAnswers(state, uSum);
}
BENCHMARK(BM_ForwardedGetVolume)->Threads(1)->Threads(kThreads)->UseRealTime();

void BM_DirectPluginGetVolume(benchmark::State& state)
{
    PLAY_PORT port = g_apPorts[state.thread_index()];
    std::uint64_t uSum = 0;
    for (auto _ : state) {
        uSum += g_pfnPluginGetVolume(port);
    }
    CheckAnswers(state, uSum);
}
BENCHMARK(BM_DirectPluginGetVolume)->Threads(1)->Threads(kThreads)->UseRealTime();

void BM_UncontendedMutex(benchmark::State& state)
{
    // One per thread, never contended, on a line of its own: on the stack it
    // can share a line with what the benchmark's own bookkeeping writes.
    struct alignas(64) SLine {
        std::mutex mutex;
    };
    static SLine s_astLines[kThreads];
    std::mutex& mutex = s_astLines[state.thread_index()].mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UncontendedMutex)->Threads(1)->Threads(kThreads)->UseRealTime();

// Live handles beyond the per-thread ones, kept between runs so that each
// run only makes or frees the difference.
std::vector<int> g_vecExtra;

bool SetLiveHandles(std::size_t uLive)
{
    const std::size_t uWanted = uLive > kThreads ? uLive - kThreads : 0;
    while (g_vecExtra.size() > uWanted) {
        g_pfnFreeHandle(g_vecExtra.back());
        g_vecExtra.pop_back();
    }
    while (g_vecExtra.size() < uWanted) {
        const int iHandle = g_pfnGetHandle("zent");
        if (iHandle < 0) {
            return false;
        }
        g_vecExtra.push_back(iHandle);
    }
    return true;
}

// Calls on handles picked at random from the first uPickFrom of uLive live
// handles; the same number of picks for every size, read in order.
void ForwardRandomly(benchmark::State& state, std::size_t uLive, std::size_t uPickFrom)
{
    if (!SetLiveHandles(uLive)) {
        state.SkipWithError("cannot make the handles");
        return;
    }
    std::vector<int> vecLive(g_aiHandles, g_aiHandles + kThreads);
    vecLive.insert(vecLive.end(), g_vecExtra.begin(), g_vecExtra.end());
    vecLive.resize(uPickFrom);
    std::mt19937 rng(11);
    std::vector<int> vecPicks(1 << 16);
    for (int& iPick : vecPicks) {
        iPick = vecLive[rng() % vecLive.size()];
    }
    std::size_t uAt = 0;
    std::uint64_t uSum = 0;
    for (auto _ : state) {
        uSum += g_pfnGetVolume(vecPicks[uAt]);
        uAt = (uAt + 1) & (vecPicks.size() - 1);
    }
    CheckAnswers(state, uSum);
}

// Every live handle equally likely: at 100,000 the instances together are far
// larger than the caches, so this row shows whether a call reaches more of
// an instance than its table slot and the words kept densely beside the others.
// At 100,000 it measures memory latency: two cache lines from memory a call
// (the slot and the instance), whose cost follows the machine's load.
void BM_ForwardedRandomHandle(benchmark::State& state)
{
    const std::size_t uLive = static_cast<std::size_t>(state.range(0));
    ForwardRandomly(state, uLive, uLive);
}
BENCHMARK(BM_ForwardedRandomHandle)->Arg(10)->Arg(1000)->Arg(100000);

// The 8 first handles picked at random while the table holds arg handles:
// the instances stay in cache, so what grows with the table is the lookup.
void BM_ForwardedFewOfMany(benchmark::State& state)
{
    ForwardRandomly(state, static_cast<std::size_t>(state.range(0)), kThreads);
}
BENCHMARK(BM_ForwardedFewOfMany)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv)
{
    void* hLib = KRT_LoadDso(TOLM_BENCH_LIBRARY);
    void* hPlugin = KRT_LoadDso(TOLM_BENCH_PLUGIN);
    if (hLib == nullptr || hPlugin == nullptr) {
        std::fprintf(stderr, "cannot load %s or %s\n", TOLM_BENCH_LIBRARY, TOLM_BENCH_PLUGIN);
        return 1;
    }
    auto pfnInit = reinterpret_cast<decltype(&TPLAY_Init)>(Sym(hLib, "TPLAY_Init"));
    g_pfnGetHandle = reinterpret_cast<decltype(&TPLAY_GetPlayHandle)>(Sym(hLib, "TPLAY_GetPlayHandle"));
    g_pfnFreeHandle = reinterpret_cast<decltype(&TPLAY_FreePlayHandle)>(Sym(hLib, "TPLAY_FreePlayHandle"));
    g_pfnGetVolume = reinterpret_cast<decltype(&TPLAY_GetVolume)>(Sym(hLib, "TPLAY_GetVolume"));
    g_pfnPluginGetVolume = reinterpret_cast<PFN_Play_GetVolume>(Sym(hPlugin, "Play_GetVolume"));
    auto pfnPluginGetHandle = reinterpret_cast<PFN_Play_GetPlayHandle>(Sym(hPlugin, "Play_GetPlayHandle"));
    if (pfnInit() != 0) {
        return 1;
    }
    for (int i = 0; i < kThreads; ++i) {
        g_aiHandles[i] = g_pfnGetHandle("zent");
        g_apPorts[i] = pfnPluginGetHandle();
        if (g_aiHandles[i] < 0 || g_pfnGetVolume(g_aiHandles[i]) != kVolume) {
            std::fprintf(stderr, "the no-op plugin is not in place\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
