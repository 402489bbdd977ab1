// Start-up and shut-down: TPLAY_Init + TPLAY_Fini, which load the plugin file
// for each of the three decode ids and look up every entry point name, beside
// doing just that by hand: the file loaded three times, the 119 names looked
// up in each, and the three loads undone. Once with a plugin that exports ten
// of the names and once with one that exports all of them.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "tolm_play_plugin.h"
#include "krt/krt.h"
#include "tolm_playctrl.h"

namespace {

using tolmbench::Sym;

const char* const kNames[] = {
#define BENCH_ENTRY_NAME(slot, name, ret, params, args) "Play_" #name,
    PLAY_PLUGIN_ENTRY_POINTS(BENCH_ENTRY_NAME)
#undef BENCH_ENTRY_NAME
};
constexpr int kLoads = 3;  // one per registered decode id

struct SStage {
    std::string strPlugin;
    decltype(&TPLAY_Init) pfnInit = nullptr;
    decltype(&TPLAY_Fini) pfnFini = nullptr;
    int iExported = 0;  // names the plugin has
};
SStage g_astStages[2];

bool LoadStage(SStage& st, const std::string& strDir)
{
    void* hLib = KRT_LoadDso((strDir + "/" TOLM_BENCH_LIBRARY_NAME).c_str());
    if (hLib == nullptr) {
        return false;
    }
    st.strPlugin = strDir + "/play_plugins/zent_play_plugin/zent_play_plugin.dll";
    st.pfnInit = reinterpret_cast<decltype(&TPLAY_Init)>(Sym(hLib, "TPLAY_Init"));
    st.pfnFini = reinterpret_cast<decltype(&TPLAY_Fini)>(Sym(hLib, "TPLAY_Fini"));
    void* hPlugin = KRT_LoadDso(st.strPlugin.c_str());
    if (hPlugin == nullptr) {
        return false;
    }
    for (const char* pszName : kNames) {
        st.iExported += KRT_GetDsoSym(hPlugin, pszName) != nullptr ? 1 : 0;
    }
    (void)KRT_UnloadDSo(hPlugin);
    return true;
}

void BM_InitFini(benchmark::State& state)
{
    const SStage& st = g_astStages[state.range(0)];
    int iFailed = 0;
    for (auto _ : state) {
        iFailed += st.pfnInit() != 0 ? 1 : 0;
        st.pfnFini();
    }
    if (iFailed != 0) {
        state.SkipWithError("TPLAY_Init failed");
    }
    state.counters["exported"] = st.iExported;
}
BENCHMARK(BM_InitFini)->ArgName("all")->Arg(0)->Arg(1);

void BM_BareLoads(benchmark::State& state)
{
    const SStage& st = g_astStages[state.range(0)];
    int iFound = 0;
    for (auto _ : state) {
        void* ahPlugin[kLoads];
        for (void*& hPlugin : ahPlugin) {
            hPlugin = KRT_LoadDso(st.strPlugin.c_str());
            for (const char* pszName : kNames) {
                iFound += KRT_GetDsoSym(hPlugin, pszName) != nullptr ? 1 : 0;
            }
        }
        for (void* hPlugin : ahPlugin) {
            (void)KRT_UnloadDSo(hPlugin);
        }
    }
    if (iFound != static_cast<int>(state.iterations()) * kLoads * st.iExported) {
        state.SkipWithError("a name was not found");
    }
    state.counters["exported"] = st.iExported;
}
BENCHMARK(BM_BareLoads)->ArgName("all")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!LoadStage(g_astStages[0], TOLM_BENCH_STAGE_TEN) || !LoadStage(g_astStages[1], TOLM_BENCH_STAGE_ALL)) {
        std::fprintf(stderr, "cannot load the stages %s and %s\n", TOLM_BENCH_STAGE_TEN, TOLM_BENCH_STAGE_ALL);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
