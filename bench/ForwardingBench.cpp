// The cost of one forwarded call: TPLAY_GetVolume through the library to a
// plugin that does nothing, beside a direct call of the same entry point and
// an uncontended mutex lock and unlock, on 1 and on 8 threads (one handle each).
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PlayPluginApi.h"
#include "BenchSupport.h"
#include "krt/krt.h"
#include "tolm_playctrl.h"

namespace {

using tolmbench::Sym;

constexpr int kThreads = 8;

decltype(&TPLAY_GetVolume) g_pfnGetVolume = nullptr;
int g_aiHandles[kThreads];
PFN_Play_GetVolume g_pfnPluginGetVolume = nullptr;
PLAY_PORT g_apPorts[kThreads];

void BM_ForwardedGetVolume(benchmark::State& state)
{
    const int iHandle = g_aiHandles[state.thread_index()];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_pfnGetVolume(iHandle));
    }
}
BENCHMARK(BM_ForwardedGetVolume)->Threads(1)->Threads(kThreads)->UseRealTime();

void BM_DirectPluginGetVolume(benchmark::State& state)
{
    PLAY_PORT port = g_apPorts[state.thread_index()];
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_pfnPluginGetVolume(port));
    }
}
BENCHMARK(BM_DirectPluginGetVolume)->Threads(1)->Threads(kThreads)->UseRealTime();

void BM_UncontendedMutex(benchmark::State& state)
{
    std::mutex mutex;  // one per thread: never contended
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_UncontendedMutex)->Threads(1)->Threads(kThreads)->UseRealTime();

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
    auto pfnGetHandle = reinterpret_cast<decltype(&TPLAY_GetPlayHandle)>(Sym(hLib, "TPLAY_GetPlayHandle"));
    g_pfnGetVolume = reinterpret_cast<decltype(&TPLAY_GetVolume)>(Sym(hLib, "TPLAY_GetVolume"));
    g_pfnPluginGetVolume = reinterpret_cast<PFN_Play_GetVolume>(Sym(hPlugin, "Play_GetVolume"));
    auto pfnPluginGetHandle = reinterpret_cast<PFN_Play_GetPlayHandle>(Sym(hPlugin, "Play_GetPlayHandle"));
    if (pfnInit() != 0) {
        return 1;
    }
    for (int i = 0; i < kThreads; ++i) {
        g_aiHandles[i] = pfnGetHandle("zent");
        g_apPorts[i] = pfnPluginGetHandle();
        if (g_aiHandles[i] < 0 || g_pfnGetVolume(g_aiHandles[i]) != 50) {
            std::fprintf(stderr, "the no-op plugin is not in place\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
