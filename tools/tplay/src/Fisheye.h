// --fisheye LAYOUT [--mount MOUNT] of play and snapshot: the bundled
// plugin's fisheye correction of the main picture.
#ifndef TPLAY_FISHEYE_H
#define TPLAY_FISHEYE_H

#include <string>

namespace CLI {
class App;
}

namespace tplay {

struct SFisheyeOptions {
    std::string strLayout;  // empty: none
    std::string strMount = "ceiling";
};

void AddFisheyeOptions(CLI::App& cmd, SFisheyeOptions& opt);
// Sets the correction on the handle before it plays; false (reported) when
// the plugin refuses it.
bool ApplyFisheye(int iHandle, const SFisheyeOptions& opt, const std::string& strFile);

}  // namespace tplay

#endif
