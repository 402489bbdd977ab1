// The filter graph descriptions of the image-processing settings: the text
// libavfilter parses, the same an ffmpeg command line takes after -vf
// (docs/zent-play-plugin.md gives each).
#ifndef ZPP_GRAPH_TEXT_H
#define ZPP_GRAPH_TEXT_H

#include <string>

#include "zent_play_plugin.h"

namespace zpp {

struct SLensSetting {
    ZPP_FEC_PARAM stParam{-1, -1, 0, 180.0f, ZPP_FEC_MOUNT_CEILING};
};

// One fisheye view: a layout kind or a PTZ view.
struct SViewSetting {
    int nKind = ZPP_FEC_VIEW_PTZ;  // ZPP_FEC_VIEW_* (layouts share the numbers)
    int nMount = 0;                // 0: the lens'
    float fPan = 0, fTilt = 0, fFov = 90;
    float fStrength = 1;
};

struct SMainSetting {
    bool bFec = false;
    int nLayout = ZPP_FEC_LAYOUT_ORIGINAL;
    float fStrength = 1;
    unsigned int nModules = 0;
    ZPP_VIE_PARA stVie{40, 50, 30, 0, 100};
    ZPP_RECT stRegion{};
    ZPP_SR_CONFIG stSr{1, ZPP_SR_KERNEL_LANCZOS};
    int nRotation = 0;
};

// A number as the graphs write it (shortest form, at most 6 digits).
std::string Num(double d);

// The fisheye part for a picture of nWidth x nHeight; *pOutW/*pOutH get
// the size it gives. bShape leaves out the values a running graph takes as
// commands (pan, tilt, field of view, lens field of view): two views of one
// shape differ only in those.
std::string FisheyeGraph(const SLensSetting& stLens, const SViewSetting& stView, int nWidth, int nHeight, bool bShape,
                         int* pOutW, int* pOutH);
// The enhancement modules in force, limited to the region when one is set
// (the region is clipped to nWidth x nHeight); empty when none is on.
std::string EnhanceGraph(const SMainSetting& st, int nWidth, int nHeight);
// Upscaling by nFactor (none at 1), then the rotation.
std::string UpscaleGraph(int nFactor, int nKernel, int nRotation);
// The main picture's whole chain; empty when nothing is asked for.
std::string MainGraph(const SMainSetting& st, const SLensSetting& stLens, int nWidth, int nHeight);
// Joins two graph parts with a comma, either may be empty.
std::string Chain(const std::string& a, const std::string& b);

}  // namespace zpp

#endif
