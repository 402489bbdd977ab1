// tplay doctor: why start-up loads no plugin, when it does not. Names the
// library file, the plugin path it derives, loads that file as the library
// would and prints the loader's own message, and lists the decode ids the
// capability query reports.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "Common.h"
#include "tolm_playctrl.h"

namespace tplay {

namespace {

int RunDoctor()
{
    int nProblems = 0;
    const std::string strLibrary = LibraryFileOf(reinterpret_cast<const void*>(&TPLAY_Init));
    std::printf("library:      %s\n", strLibrary.empty() ? "(its file cannot be found)" : strLibrary.c_str());
    std::printf("version:      0x%08x\n", TPLAY_GetSdkVersion());
    if (strLibrary.empty()) {
        return 1;
    }
    const std::filesystem::path pathPlugin =
        Utf8Path(strLibrary).parent_path() / "play_plugins" / "zent_play_plugin" / "zent_play_plugin.dll";
    std::printf("plugin path:  %s\n", Utf8Text(pathPlugin).c_str());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pathPlugin, ec)) {
        std::printf("plugin file:  missing\n");
        ++nProblems;
    } else {
        std::string strError;
        if (TryLoadLibrary(pathPlugin.string(), strError)) {
            std::printf("plugin file:  loads\n");
        } else {
            std::printf("plugin file:  does not load: %s\n", strError.c_str());
            ++nProblems;
        }
    }
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    auto pAbility = std::make_unique<TPLAY_SDK_ABILITY>();
    if (TPLAY_GetSdkAbility(pAbility.get()) != 0) {
        PrintError(strLibrary, "capability query failed", LastError());
        return 1;
    }
    std::printf("decode ids:  ");
    for (std::uint32_t i = 0; i < pAbility->nNum && i < TPLAY_MAX_PLUGIN_ABILITY; ++i) {
        std::printf(" %s", pAbility->stPluginAbility[i].szDecodeId);
    }
    std::printf("%s\n", pAbility->nNum == 0 ? " none: no plugin was taken at start-up" : "");
    if (pAbility->nNum == 0) {
        ++nProblems;
    }
    return nProblems == 0 ? 0 : 1;
}

}  // namespace

void AddDoctorCommand(CLI::App& app, int& nStatus)
{
    CLI::App* cmd = app.add_subcommand("doctor",
                                       "Tell why no plugin loads: the library file, the plugin path, "
                                       "the loader's message, the decode ids served");
    cmd->callback([&nStatus] { nStatus = RunDoctor(); });
}

}  // namespace tplay
