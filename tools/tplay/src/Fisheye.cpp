/*
 * Offers the fisheye options on a command and carries them over to a play handle. The names in the
 * two maps are both the values the command line accepts and the keys ApplyFisheye looks up, so a
 * layout or mounting added to a map works in both places. ApplyFisheye is to be called on an open
 * handle before it plays.
 */
#include "Fisheye.h"

#include <CLI/CLI.hpp>

#include <map>

#include "Common.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

const std::map<std::string, int> kLayouts = {{"original", ZPP_FEC_LAYOUT_ORIGINAL},
                                             {"panorama", ZPP_FEC_LAYOUT_PANORAMA_360},
                                             {"double", ZPP_FEC_LAYOUT_DOUBLE_180},
                                             {"wall", ZPP_FEC_LAYOUT_WALL_180}};
const std::map<std::string, int> kMounts = {{"ceiling", ZPP_FEC_MOUNT_CEILING},
                                            {"wall", ZPP_FEC_MOUNT_WALL},
                                            {"desk", ZPP_FEC_MOUNT_DESK}};

}  // namespace

void AddFisheyeOptions(CLI::App& cmd, SFisheyeOptions& opt)
{
    cmd.add_option("--fisheye", opt.strLayout,
                   "correct a 180 degree fisheye picture: original, panorama (360), double (two 180 halves) or wall "
                   "(180 of a wall lens)")
        ->check(CLI::IsMember(kLayouts));
    cmd.add_option("--mount", opt.strMount, "the fisheye lens' mounting: ceiling, wall or desk")
        ->check(CLI::IsMember(kMounts))
        ->capture_default_str();
}

bool ApplyFisheye(int iHandle, const SFisheyeOptions& opt, const std::string& strFile)
{
    // Without --fisheye the handle is left as it is, even when --mount was given.
    if (opt.strLayout.empty()) {
        return true;
    }
    // at() throws on an unknown name; the IsMember check has already refused such names while
    // parsing.
    ZPP_FEC_PARAM stLens{-1, -1, 0, 180.0f, kMounts.at(opt.strMount)};
    // Lens first, then layout, then enabling. The chain stops at the first refusal, so LastError
    // reports that step.
    if (TPLAY_FEC_SetParam(iHandle, 0, &stLens) != 0 || TPLAY_FEC_SetConfig(iHandle, kLayouts.at(opt.strLayout)) != 0 ||
        TPLAY_FEC_Enable(iHandle) != 0) {
        PrintError(strFile, "the plugin does not correct fisheye pictures", LastError());
        return false;
    }
    return true;
}

}  // namespace tplay
