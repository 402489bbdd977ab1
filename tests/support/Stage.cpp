/*
 * Builds every staged path from one root, and copies a stage so that the copy has the same layout:
 * the library on top, the plugin in its subdirectory. PluginPath serves both source and target,
 * which keeps the two alike.
 */
#include "Stage.h"

namespace fs = std::filesystem;

namespace tolmtest {

fs::path StageRoot()
{
    // u8path, because on Windows a plain narrow string would be read in the system's code page.
    return fs::u8path(TOLM_TEST_STAGE_ROOT);
}

fs::path StageDir(const std::string& strVariant)
{
    return StageRoot() / fs::u8path(strVariant);
}

std::string LibraryFileName()
{
    return TOLM_TEST_LIBRARY_NAME;
}

fs::path LibraryPath(const std::string& strVariant)
{
    return StageDir(strVariant) / fs::u8path(LibraryFileName());
}

fs::path PluginPath(const fs::path& dirLibrary)
{
    return dirLibrary / "play_plugins" / "zent_play_plugin" / "zent_play_plugin.dll";
}

std::string ToUtf8(const fs::path& path)
{
    return path.u8string();
}

fs::path CopyStage(const std::string& strVariant, const fs::path& dirTarget, const std::string& strLibraryName)
{
    fs::create_directories(dirTarget);
    const fs::path pathLibrary = dirTarget / fs::u8path(strLibraryName);
    fs::copy_file(LibraryPath(strVariant), pathLibrary, fs::copy_options::overwrite_existing);
    // The libraries the library loads from beside itself (the packet parser).
    const fs::path pathSuffix = fs::path(LibraryFileName()).extension();
    for (const fs::directory_entry& entry : fs::directory_iterator(StageDir(strVariant))) {
        // The library itself is left out: it was copied above under strLibraryName, and a second
        // copy under its usual name would spoil a test of another name.
        if (entry.is_regular_file() && entry.path().extension() == pathSuffix &&
            entry.path().filename() != LibraryFileName()) {
            fs::copy_file(entry.path(), dirTarget / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
    const fs::path pathPlugin = PluginPath(StageDir(strVariant));
    // The variant without a plugin passes by here and gets no plugin directory.
    if (fs::exists(pathPlugin)) {
        const fs::path pathPluginCopy = PluginPath(dirTarget);
        fs::create_directories(pathPluginCopy.parent_path());
        fs::copy_file(pathPlugin, pathPluginCopy, fs::copy_options::overwrite_existing);
    }
    return pathLibrary;
}

}  // namespace tolmtest
