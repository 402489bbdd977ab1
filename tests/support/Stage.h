// Where the build stages the library and the probe plugin variants:
//   <stage root>/<variant>/<library file>
//   <stage root>/<variant>/play_plugins/zent_play_plugin/zent_play_plugin.dll
// Variants: probe, nofini, initfini, minimal, wrongid, failinit, noport, and
// none (the library without a plugin). See tests/plugins/README.md.
#ifndef TOLM_TEST_STAGE_H
#define TOLM_TEST_STAGE_H

#include <filesystem>
#include <string>

namespace tolmtest {

std::filesystem::path StageRoot();
std::filesystem::path StageDir(const std::string& strVariant);
// File name of the built library: libtolm_playctrl.so, tolm_playctrl.dll.
std::string LibraryFileName();
std::filesystem::path LibraryPath(const std::string& strVariant);
// The plugin path the library uses when its own file lies in dirLibrary.
std::filesystem::path PluginPath(const std::filesystem::path& dirLibrary);
// A path as the UTF-8 text the runtime library takes.
std::string ToUtf8(const std::filesystem::path& path);

// Copies a stage (library, and plugin when the stage has one) into dirTarget,
// created as needed, the library under strLibraryName. For tests that need the
// library elsewhere: a long path, another file name. Returns the library copy.
std::filesystem::path CopyStage(const std::string& strVariant, const std::filesystem::path& dirTarget,
                                const std::string& strLibraryName = LibraryFileName());

}  // namespace tolmtest

#endif
