/*
 * Writes the settings as filter text, without touching libavfilter. MainGraph joins the parts in a
 * fixed order: fisheye view, enhancement, upscaling, rotation. Each part starts and ends with an
 * unlabelled pad, even where it branches inside, which is what lets Chain join parts with a plain
 * comma. Equal settings and sizes give equal text, so callers can compare texts to see whether a
 * graph must be replaced.
 */
#include "filter/GraphText.h"

#include <algorithm>
#include <cstdio>

namespace zpp {

std::string Num(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.6g", d);
    return sz;
}

std::string Chain(const std::string& a, const std::string& b)
{
    if (a.empty()) {
        return b;
    }
    return b.empty() ? a : a + "," + b;
}

namespace {

// Clears the lowest bit, 1081 to 1080, so the value falls on whole chroma samples in 4:2:0
// pictures.
int Even(int n)
{
    return n & ~1;
}

// The pitch that turns a lens of the mount to look ahead.
int MountPitch(int nMount)
{
    switch (nMount) {
    case ZPP_FEC_MOUNT_CEILING:
        return -90;
    case ZPP_FEC_MOUNT_DESK:
        return 90;
    default:
        return 0;
    }
}

}  // namespace

std::string FisheyeGraph(const SLensSetting& stLens, const SViewSetting& stView, int nWidth, int nHeight, bool bShape,
                         int* pOutW, int* pOutH)
{
    const ZPP_FEC_PARAM& p = stLens.stParam;
    // The lens circle's square, kept inside the picture.
    const int nRadius = p.nRadius > 0 ? p.nRadius : std::min(nWidth, nHeight) / 2;
    const int nSide = std::max(2, Even(std::min({2 * nRadius, nWidth, nHeight})));
    const int nCx = p.nCenterX >= 0 ? p.nCenterX : nWidth / 2;
    const int nCy = p.nCenterY >= 0 ? p.nCenterY : nHeight / 2;
    // The side is no larger than the picture (of 2x2 or more), so the upper bound stays at 0 or
    // above and an off-centre circle shifts the square inwards instead of leaving the picture.
    const int nX = std::clamp(nCx - nSide / 2, 0, nWidth - nSide);
    const int nY = std::clamp(nCy - nSide / 2, 0, nHeight - nSide);
    const int nMount = stView.nMount != 0 ? stView.nMount : p.nMount;
    std::string s = "crop=" + Num(nSide) + ":" + Num(nSide) + ":" + Num(nX) + ":" + Num(nY) + ",v360=input=fisheye";
    if (!bShape) {
        // The strength scales the lens angle: 180 degrees at 0.5 are unrolled as 90.
        const std::string strFov = Num(p.fFov * stView.fStrength);
        s += ":ih_fov=" + strFov + ":iv_fov=" + strFov;
    }
    int nW = 2 * nSide, nH = nSide;
    std::string strTail;
    switch (stView.nKind) {
    case ZPP_FEC_VIEW_PTZ:
        nW = Even(nWidth);
        nH = Even(nHeight);
        // Rotation commands otherwise add to the rotation in force.
        s += ":output=flat:reset_rot=1";
        if (!bShape) {
            s += ":yaw=" + Num(stView.fPan) + ":pitch=" + Num(stView.fTilt) + ":d_fov=" + Num(stView.fFov);
        }
        break;
    case ZPP_FEC_VIEW_WALL_180:
        s += ":output=equirect:pitch=" + Num(MountPitch(nMount));
        // The equirect picture is twice as wide as high; its middle half is the 180 degrees ahead,
        // a square of nSide.
        strTail = "crop=iw/2:ih:iw/4:0";
        *pOutW = nSide;
        *pOutH = nSide;
        break;
    default: {  // the 360 degree panorama, whole or in two halves
        s += ":output=equirect:pitch=" + Num(MountPitch(nMount));
        // A lens looking down fills the lower half, one looking up the upper.
        if (nMount == ZPP_FEC_MOUNT_CEILING) {
            strTail = "crop=iw:ih/2:0:ih/2";
            nH = nSide / 2;
        } else if (nMount == ZPP_FEC_MOUNT_DESK) {
            strTail = "crop=iw:ih/2:0:0";
            nH = nSide / 2;
        }
        // Cuts the panorama into left and right halves and stacks them. For a ceiling lens of side
        // 1080, 2160x540 becomes 1080x1080.
        if (stView.nKind == ZPP_FEC_VIEW_DOUBLE_180) {
            strTail = Chain(strTail,
                            "split[zppl][zppr];[zppl]crop=iw/2:ih:0:0[zppa];[zppr]crop=iw/2:ih:iw/2:0[zppb];"
                            "[zppa][zppb]vstack");
            nW /= 2;
            nH *= 2;
        }
        break;
    }
    }
    // v360 gets the size before the tail's crops, while nW and nH hold the size after them; for a
    // PTZ view, which has no tail, the two agree.
    s += ":w=" + Num(stView.nKind == ZPP_FEC_VIEW_PTZ ? nW : 2 * nSide) +
         ":h=" + Num(stView.nKind == ZPP_FEC_VIEW_PTZ ? nH : nSide);
    if (stView.nKind != ZPP_FEC_VIEW_WALL_180) {
        *pOutW = nW;
        *pOutH = nH;
    }
    return Chain(s, strTail);
}

std::string EnhanceGraph(const SMainSetting& st, int nWidth, int nHeight)
{
    const ZPP_VIE_PARA& v = st.stVie;
    std::string s;
    // The integer settings become the filters' own units: denoise 40 gives 4, sharpen 50 gives 1,
    // defog 30 gives a contrast and saturation of 1.3, gamma 100 gives 1.
    if (st.nModules & ZPP_VIE_MODULE_DENOISE) {
        s = Chain(s, "hqdn3d=" + Num(v.nDenoise / 10.0));
    }
    if (st.nModules & ZPP_VIE_MODULE_SHARPEN) {
        s = Chain(s, "unsharp=5:5:" + Num(v.nSharpen / 50.0));
    }
    if (st.nModules & ZPP_VIE_MODULE_DEFOG) {
        const std::string strC = Num(1.0 + v.nDefog / 100.0);
        s = Chain(s, "eq=contrast=" + strC + ":saturation=" + strC);
    }
    if (st.nModules & ZPP_VIE_MODULE_BRIGHTNESS) {
        s = Chain(s, "eq=brightness=" + Num(v.nBrightness / 100.0) + ":gamma=" + Num(v.nGamma / 100.0));
    }
    const ZPP_RECT& r = st.stRegion;
    // An empty or inverted region, such as the all-zero default, means the whole picture.
    if (s.empty() || r.nRight <= r.nLeft || r.nBottom <= r.nTop) {
        return s;
    }
    const int nL = Even(std::clamp(r.nLeft, 0, nWidth));
    const int nT = Even(std::clamp(r.nTop, 0, nHeight));
    const int nR = Even(std::clamp(r.nRight, 0, nWidth));
    const int nB = Even(std::clamp(r.nBottom, 0, nHeight));
    if (nR <= nL || nB <= nT) {
        return std::string();  // nothing of the picture is inside
    }
    // One copy stays as it is; the region is cut from the other, enhanced, and laid back at the
    // same place.
    return "split[zppo][zppi];[zppi]crop=" + Num(nR - nL) + ":" + Num(nB - nT) + ":" + Num(nL) + ":" + Num(nT) + "," +
           s + "[zppe];[zppo][zppe]overlay=" + Num(nL) + ":" + Num(nT);
}

std::string UpscaleGraph(int nFactor, int nKernel, int nRotation)
{
    std::string s;
    if (nFactor > 1) {
        static const char* const kFlags[] = {"lanczos", "spline", "bicubic"};
        // nKernel indexes the table directly, so it must be 0 to 2 whenever the factor is above 1.
        s = "scale=iw*" + Num(nFactor) + ":ih*" + Num(nFactor) + ":flags=" + kFlags[nKernel];
    }
    switch (nRotation) {
    case 90:
        return Chain(s, "transpose=clock");
    case 180:
        return Chain(s, "hflip,vflip");
    case 270:
        return Chain(s, "transpose=cclock");
    default:
        return s;
    }
}

std::string MainGraph(const SMainSetting& st, const SLensSetting& stLens, int nWidth, int nHeight)
{
    std::string s;
    int nW = nWidth, nH = nHeight;
    if (st.bFec && st.nLayout != ZPP_FEC_LAYOUT_ORIGINAL) {
        SViewSetting stView;
        stView.nKind = st.nLayout;
        stView.fStrength = st.fStrength;
        s = FisheyeGraph(stLens, stView, nWidth, nHeight, false, &nW, &nH);
    }
    // nW and nH are the fisheye output's size by now, so the enhancement region is measured in the
    // unrolled picture, not in the decoded one.
    s = Chain(s, EnhanceGraph(st, nW, nH));
    return Chain(s, UpscaleGraph(st.stSr.nFactor, st.stSr.nKernel, st.nRotation));
}

}  // namespace zpp
