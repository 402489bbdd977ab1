/*
 * Applies the port's fisheye, enhancement, upscaling and rotation settings to decoded pictures.
 * Setters check their values and store them under m_mtx; Process copies them at its start, so a
 * change shows from the next picture on. Process holds m_mtxRun throughout, feeds the decoded
 * picture to each fisheye view and then to the main graph, and returns the main result. Where both
 * locks are needed, m_mtxRun is taken first. Removing a view therefore takes it off the list under
 * m_mtx, releases that lock, and waits for the run under way before closing its output.
 */
#include "filter/ImageProcessor.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

#include "mediahelp/LibAv.h"
#include "output/Callbacks.h"
#include "output/Snapshot.h"
#include "output/VideoOut.h"

namespace zpp {

namespace {

bool ValidMount(int n)
{
    return n >= ZPP_FEC_MOUNT_CEILING && n <= ZPP_FEC_MOUNT_DESK;
}

// A centre of -1 and a radius of 0 are allowed because FisheyeGraph replaces them with values from
// the picture size.
bool ValidParam(const ZPP_FEC_PARAM& p)
{
    return p.nCenterX >= -1 && p.nCenterY >= -1 && p.nRadius >= 0 && std::isfinite(p.fFov) && p.fFov >= 90.0f &&
           p.fFov <= 360.0f && ValidMount(p.nMount);
}

bool InRange(float f, float fLow, float fHigh)
{
    return std::isfinite(f) && f >= fLow && f <= fHigh;
}

// A processed picture: the decoded one's facts with the filtered frame.
PicturePtr Wrap(const PicturePtr& src, AVFrame* pFrame)
{
    // src is the decoded picture in both callers, so pDecoded leads straight back to it, however
    // often the picture is processed.
    auto pic = std::make_shared<SPicture>();
    pic->pFrame = pFrame;
    pic->nPtsUs = src->nPtsUs;
    pic->nDurUs = src->nDurUs;
    pic->nFrameNum = src->nFrameNum;
    pic->uCodec = src->uCodec;
    pic->nFrameRate = src->nFrameRate;
    pic->bKey = src->bKey;
    pic->bSeekTarget = src->bSeekTarget;
    pic->nGeneration = src->nGeneration;
    pic->pDecoded = src;
    return pic;
}

}  // namespace

CImageProcessor::SView::~SView()
{
    // A view that was never packed has a null context, which this call accepts.
    sws_freeContext(pSws);
}

CImageProcessor::CImageProcessor(int nPort) : m_nPort(nPort), m_pNoCallbacks(std::make_shared<CCallbacks>()) {}

CImageProcessor::~CImageProcessor()
{
    Close();
}

// The caller holds m_mtx. The shared pointer keeps the view alive after the lock is released, even
// if it is taken off the list.
std::shared_ptr<CImageProcessor::SView> CImageProcessor::FindView(int nSub) const
{
    for (const auto& pView : m_vecViews) {
        if (pView->nId == nSub) {
            return pView;
        }
    }
    return nullptr;
}

void CImageProcessor::WaitRun()
{
    // Taking m_mtxRun and letting it go waits for the Process call under way. On the thread that
    // runs Process, inside a view's callback, this would deadlock, so it returns at once there.
    // Call it without m_mtx, which Process needs in order to finish.
    if (std::this_thread::get_id() != m_idRun) {
        std::lock_guard<std::mutex> lock(m_mtxRun);
    }
}

// ---- Fisheye --------------------------------------------------------------------

std::uint32_t CImageProcessor::FecEnable(bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.bFec = bOn;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecSetLayout(int nLayout)
{
    if (nLayout < ZPP_FEC_LAYOUT_ORIGINAL || nLayout > ZPP_FEC_LAYOUT_WALL_180) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.nLayout = nLayout;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecSetParam(int nSub, const ZPP_FEC_PARAM* pParam)
{
    if (pParam == nullptr || !ValidParam(*pParam)) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    // nSub only has to name an existing view, or be 0 for the main picture; the lens setting is
    // one and the same for all of them.
    if (nSub != 0 && !FindView(nSub)) {
        return ZPP_ERR_PARAM;
    }
    m_stLens.stParam = *pParam;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecGetParam(int nSub, ZPP_FEC_PARAM* pParam) const
{
    if (pParam == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (nSub != 0 && !FindView(nSub)) {
        return ZPP_ERR_PARAM;
    }
    *pParam = m_stLens.stParam;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecAddView(int* pSub, int nPlace, int nKind)
{
    // A place of 0 leaves the mount to the lens setting.
    if (pSub == nullptr || nKind < ZPP_FEC_VIEW_PANORAMA_360 || nKind > ZPP_FEC_VIEW_PTZ ||
        (nPlace != 0 && !ValidMount(nPlace))) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_bClosed || m_vecViews.size() >= ZPP_FEC_MAX_SUBPORTS) {
        return m_bClosed ? ZPP_ERR_PORT : ZPP_ERR_PARAM;
    }
    // The lowest free number from 1, as 0 stands for the main picture. With views 1 and 3 present
    // the new one is 2, so the number of a deleted view comes back into use.
    int nId = 1;
    while (FindView(nId)) {
        ++nId;
    }
    auto pView = std::make_shared<SView>();
    pView->nId = nId;
    pView->stSetting.nKind = nKind;
    pView->stSetting.nMount = nPlace;
    m_vecViews.push_back(pView);
    *pSub = nId;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecDelView(int nSub)
{
    std::shared_ptr<SView> pView;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        pView = FindView(nSub);
        if (!pView) {
            return ZPP_ERR_PARAM;
        }
        // Once off the list, the view is not picked up by a later Process; a run that copied the
        // list earlier still holds it, hence the wait before its output is closed.
        m_vecViews.erase(std::find(m_vecViews.begin(), m_vecViews.end(), pView));
    }
    WaitRun();
    if (pView->pVideo) {
        pView->pVideo->Close();
    }
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecSetWindow(int nSub, void* hWnd)
{
    std::shared_ptr<CVideoOut> pVideo;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto pView = FindView(nSub);
        if (!pView) {
            return ZPP_ERR_PARAM;
        }
        if (!pView->pVideo) {
            // The output is made with the first window and kept for later ones. It gets the shared
            // m_pNoCallbacks object instead of the port's callbacks.
            pView->pVideo = std::make_shared<CVideoOut>(m_nPort, m_pNoCallbacks);
        }
        pVideo = pView->pVideo;
    }
    // Called on a local reference after m_mtx is released, so setters and Process are not held up
    // by the window work.
    pVideo->SetPlayWindow(hWnd);
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecSetViewParam(int nSub, int nType, float fValue)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    auto pView = FindView(nSub);
    // Pan, tilt, zoom and field of view exist for PTZ views only; the other kinds have a fixed
    // direction.
    if (!pView || pView->stSetting.nKind != ZPP_FEC_VIEW_PTZ) {
        return ZPP_ERR_PARAM;
    }
    SViewSetting& st = pView->stSetting;
    switch (nType) {
    case ZPP_FEC_VP_PAN:
        if (!InRange(fValue, -180, 180)) return ZPP_ERR_PARAM;
        st.fPan = fValue;
        return ZPP_OK;
    case ZPP_FEC_VP_TILT:
        if (!InRange(fValue, -90, 90)) return ZPP_ERR_PARAM;
        st.fTilt = fValue;
        return ZPP_OK;
    case ZPP_FEC_VP_ZOOM:
        if (!InRange(fValue, 1, 8)) return ZPP_ERR_PARAM;
        // Zoom is not stored but turned into a field of view: zoom 2 gives 45 degrees. Zoom and
        // field of view thus set the same value, and the later call wins.
        st.fFov = 90.0f / fValue;
        return ZPP_OK;
    case ZPP_FEC_VP_FOV:
        if (!InRange(fValue, 10, 120)) return ZPP_ERR_PARAM;
        st.fFov = fValue;
        return ZPP_OK;
    default:
        return ZPP_ERR_PARAM;
    }
}

std::uint32_t CImageProcessor::FecGetViewParam(int nSub, int nType, float* pValue) const
{
    if (pValue == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    auto pView = FindView(nSub);
    if (!pView || pView->stSetting.nKind != ZPP_FEC_VIEW_PTZ) {
        return ZPP_ERR_PARAM;
    }
    const SViewSetting& st = pView->stSetting;
    switch (nType) {
    case ZPP_FEC_VP_PAN:
        *pValue = st.fPan;
        return ZPP_OK;
    case ZPP_FEC_VP_TILT:
        *pValue = st.fTilt;
        return ZPP_OK;
    case ZPP_FEC_VP_ZOOM:
        *pValue = 90.0f / st.fFov;
        return ZPP_OK;
    case ZPP_FEC_VP_FOV:
        *pValue = st.fFov;
        return ZPP_OK;
    default:
        return ZPP_ERR_PARAM;
    }
}

std::uint32_t CImageProcessor::FecSetEffect(int nSub, int nType, float fValue)
{
    // The strength is a factor on the lens angle; the lower limit keeps that angle above zero, 4.5
    // degrees for the narrowest lens of 90.
    if (nType != ZPP_FEC_EFFECT_STRENGTH || !InRange(fValue, 0.05f, 1.0f)) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (nSub == 0) {
        m_stMain.fStrength = fValue;
        return ZPP_OK;
    }
    auto pView = FindView(nSub);
    if (!pView) {
        return ZPP_ERR_PARAM;
    }
    pView->stSetting.fStrength = fValue;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::FecSetCallback(int nSub, void* pFn, void* pUser)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto pView = FindView(nSub);
        if (!pView) {
            return ZPP_ERR_PARAM;
        }
        pView->pFn = pFn;
        pView->pUser = pUser;
    }
    if (pFn == nullptr) {
        // After this the application may release pUser, unless it is clearing the callback from
        // inside that callback, where no wait takes place. Replacing one callback by another does
        // not wait, so the old one may still be running on return.
        WaitRun();  // the last call under way ends first
    }
    return ZPP_OK;
}

// ---- Enhancement ----------------------------------------------------------------

std::uint32_t CImageProcessor::VieSetModule(int nModule, bool bOn)
{
    const unsigned int kAll =
        ZPP_VIE_MODULE_DENOISE | ZPP_VIE_MODULE_SHARPEN | ZPP_VIE_MODULE_DEFOG | ZPP_VIE_MODULE_BRIGHTNESS;
    const auto nBits = static_cast<unsigned int>(nModule);
    // Several modules may be given at once as a bit mask; a single unknown bit refuses the whole
    // call and changes nothing.
    if (nModule <= 0 || (nBits & ~kAll) != 0) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.nModules = bOn ? (m_stMain.nModules | nBits) : (m_stMain.nModules & ~nBits);
    return ZPP_OK;
}

std::uint32_t CImageProcessor::VieGetModules(unsigned int* pModules) const
{
    if (pModules == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    *pModules = m_stMain.nModules;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::VieSetPara(const ZPP_VIE_PARA* pPara)
{
    if (pPara == nullptr) {
        return ZPP_ERR_PARAM;
    }
    const ZPP_VIE_PARA& v = *pPara;
    // After EnhanceGraph's scaling these ranges give denoise 0 to 10, sharpen 0 to 2, contrast 1
    // to 2, brightness -1 to 1 and gamma 0.1 to 10.
    auto in = [](int n, int nLow, int nHigh) { return n >= nLow && n <= nHigh; };
    if (!in(v.nDenoise, 0, 100) || !in(v.nSharpen, 0, 100) || !in(v.nDefog, 0, 100) || !in(v.nBrightness, -100, 100) ||
        !in(v.nGamma, 10, 1000)) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.stVie = v;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::VieGetPara(ZPP_VIE_PARA* pPara) const
{
    if (pPara == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    *pPara = m_stMain.stVie;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::VieSetRegion(int nModule, const ZPP_RECT* pRect)
{
    if (pRect == nullptr || nModule < 0 || nModule > 0xF) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    // One region serves all modules; nModule is only checked for range. The rectangle is stored as
    // given, and EnhanceGraph clips it to each picture.
    m_stMain.stRegion = *pRect;
    return ZPP_OK;
}

// ---- Upscaling ------------------------------------------------------------------

std::uint32_t CImageProcessor::SrSetConfig(int nType, const ZPP_SR_CONFIG* pConfig)
{
    // The kernel check matters beyond the error code: UpscaleGraph uses the number as a table
    // index.
    if (nType != 0 || pConfig == nullptr || pConfig->nFactor < 1 || pConfig->nFactor > 4 ||
        pConfig->nKernel < ZPP_SR_KERNEL_LANCZOS || pConfig->nKernel > ZPP_SR_KERNEL_BICUBIC) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.stSr = *pConfig;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::SrGetConfig(int nType, ZPP_SR_CONFIG* pConfig) const
{
    if (nType != 0 || pConfig == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    *pConfig = m_stMain.stSr;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::SrRotate(const int* pAngle)
{
    // The four angles UpscaleGraph knows; it would treat another one as no rotation.
    if (pAngle == nullptr || (*pAngle != 0 && *pAngle != 90 && *pAngle != 180 && *pAngle != 270)) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stMain.nRotation = *pAngle;
    return ZPP_OK;
}

std::uint32_t CImageProcessor::SrCapture(const PicturePtr& pic, int nType, const ZPP_SR_CAPTURE* pCapture) const
{
    if (nType != 0 || pCapture == nullptr || pCapture->pszPath == nullptr) {
        return ZPP_ERR_PARAM;
    }
    if (!pic || !pic->pFrame) {
        return ZPP_ERR_NO_PICTURE;
    }
    // Starts from the decoded picture, since filtering a processed one would apply the settings
    // twice.
    const PicturePtr& src = pic->pDecoded ? pic->pDecoded : pic;
    SMainSetting st;
    SLensSetting stLens;
    {
        // The settings are copied so that the filtering and the file writing below run without the
        // lock.
        std::lock_guard<std::mutex> lock(m_mtx);
        st = m_stMain;
        stLens = m_stLens;
    }
    // The picture as shown before upscaling, then the region, then the
    // upscaling (2 at least) and the rotation.
    SMainSetting stBefore = st;
    stBefore.stSr.nFactor = 1;
    stBefore.nRotation = 0;
    std::string strGraph = MainGraph(stBefore, stLens, src->pFrame->width, src->pFrame->height);
    const ZPP_RECT& r = pCapture->stRegion;
    // All zeros means the whole picture. Otherwise the region is in pixels of the picture after
    // fisheye and enhancement, before upscaling and rotation.
    if (r.nLeft != 0 || r.nTop != 0 || r.nRight != 0 || r.nBottom != 0) {
        if (r.nLeft < 0 || r.nTop < 0 || r.nRight <= r.nLeft || r.nBottom <= r.nTop) {
            return ZPP_ERR_PARAM;
        }
        strGraph = Chain(strGraph, "crop=" + Num(r.nRight - r.nLeft) + ":" + Num(r.nBottom - r.nTop) + ":" +
                                       Num(r.nLeft) + ":" + Num(r.nTop));
    }
    // With a factor of 1 set, a 100x50 region is still saved as 200x100, or as 100x200 when
    // rotated by 90 degrees.
    strGraph = Chain(strGraph, UpscaleGraph(std::max(2, st.stSr.nFactor), st.stSr.nKernel, st.nRotation));
    // A graph of its own for this one picture, so the capture needs no m_mtxRun and leaves the
    // main graph and its state alone.
    CFilterGraph graph(strGraph);
    mediahelp::FramePtr pOut(graph.Feed(src->pFrame));
    if (!pOut) {
        return ZPP_ERR_FILTER;  // a region outside the picture among others
    }
    std::vector<std::uint8_t> vecScratch;
    mediahelp::CSwsSlot sws;
    return SavePicture(pOut.get(), pCapture->pszPath, ImageKindForPath(pCapture->pszPath), vecScratch, sws.Slot());
}

// ---- Presentation ---------------------------------------------------------------

void CImageProcessor::RunView(SView& view, const PicturePtr& src, const SLensSetting& stLens,
                              const SViewSetting& stSetting, void* pFn, void* pUser)
{
    if (pFn == nullptr && !view.pVideo) {
        return;  // nobody looks at it
    }
    const int nW = src->pFrame->width, nH = src->pFrame->height;
    int nOutW = 0, nOutH = 0;
    // The shape text leaves out what commands can change. Turning a PTZ view therefore keeps the
    // text and the graph, while a new picture size, view kind or mount changes the text and
    // replaces it.
    const std::string strShape = FisheyeGraph(stLens, stSetting, nW, nH, true, &nOutW, &nOutH);
    if (!view.pGraph || strShape != view.strShape) {
        view.pGraph = std::make_unique<CFilterGraph>(FisheyeGraph(stLens, stSetting, nW, nH, false, &nOutW, &nOutH));
        view.strShape = strShape;
        // Records what the graph was built with, so that later pictures send only the differences.
        view.stSent = stSetting;
    } else {
        // Same shape: the running graph takes the new values.
        SViewSetting& s = view.stSent;
        // Applies to all kinds of view, as each of them unrolls the lens by this angle. The graph
        // also keeps the commands for a rebuild of its own.
        if (s.fStrength != stSetting.fStrength) {
            const std::string strFov = Num(stLens.stParam.fFov * stSetting.fStrength);
            view.pGraph->Command("v360", "ih_fov", strFov);
            view.pGraph->Command("v360", "iv_fov", strFov);
        }
        if (stSetting.nKind == ZPP_FEC_VIEW_PTZ) {
            // Going from pan 10 to 20 sends a single yaw of 20; unchanged values cost nothing.
            if (s.fPan != stSetting.fPan) view.pGraph->Command("v360", "yaw", Num(stSetting.fPan));
            if (s.fTilt != stSetting.fTilt) view.pGraph->Command("v360", "pitch", Num(stSetting.fTilt));
            if (s.fFov != stSetting.fFov) view.pGraph->Command("v360", "d_fov", Num(stSetting.fFov));
        }
        s = stSetting;
    }
    AVFrame* pOut = view.pGraph->Feed(src->pFrame);
    if (pOut == nullptr) {
        return;
    }
    // The frame now belongs to the new picture, so it is not freed here.
    PicturePtr pic = Wrap(src, pOut);
    if (pFn != nullptr && PackI420(pic->pFrame, view.vecPack, &view.pSws)) {
        ZPP_FRAME_INFO stInfo = VideoFrameInfo(*pic);
        // m_mtx is not held here, so the callback may call the setters. vecPack is filled again
        // for the view's next picture, so the callback must copy what it wants to keep.
        reinterpret_cast<ZPP_PICTURE_CB>(pFn)(m_nPort, view.vecPack.data(), static_cast<int>(view.vecPack.size()),
                                              &stInfo, pUser);
    }
    if (view.pVideo) {
        view.pVideo->Show(pic);
    }
}

PicturePtr CImageProcessor::Process(const PicturePtr& pic)
{
    if (!pic || !pic->pFrame) {
        return pic;
    }
    // A picture that was processed before can be offered again after a change of settings: work
    // restarts from its decoded original.
    const PicturePtr src = pic->pDecoded ? pic->pDecoded : pic;
    std::lock_guard<std::mutex> run(m_mtxRun);
    // Lets WaitRun recognise calls that come from a callback on this thread.
    m_idRun = std::this_thread::get_id();
    SMainSetting st;
    SLensSetting stLens;
    struct SWork {
        std::shared_ptr<SView> pView;
        SViewSetting stSetting;
        void* pFn;
        void* pUser;
    };
    std::vector<SWork> vecWork;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        st = m_stMain;
        stLens = m_stLens;
        for (const auto& pView : m_vecViews) {
            // The shared pointer keeps a view alive through this run even if it is deleted
            // meanwhile, and the copied settings stay the same until the run ends.
            vecWork.push_back(SWork{pView, pView->stSetting, pView->pFn, pView->pUser});
        }
    }
    for (SWork& work : vecWork) {
        // Views are fed the decoded picture, so enhancement, upscaling and rotation of the main
        // picture do not reach them.
        RunView(*work.pView, src, stLens, work.stSetting, work.pFn, work.pUser);
    }
    PicturePtr out = src;
    const std::string strGraph = MainGraph(st, stLens, src->pFrame->width, src->pFrame->height);
    // Nothing is asked for: the old graph is released and the decoded picture itself is returned,
    // without a copy.
    if (strGraph.empty()) {
        m_pMainGraph.reset();
    } else {
        // Any setting that alters the text replaces the graph. If the text stays the same but the
        // picture size or format changes, Feed rebuilds the graph itself.
        if (!m_pMainGraph || m_pMainGraph->Description() != strGraph) {
            m_pMainGraph = std::make_unique<CFilterGraph>(strGraph);
        }
        // A graph that cannot be built shows the decoded picture.
        if (AVFrame* pOut = m_pMainGraph->Feed(src->pFrame)) {
            out = Wrap(src, pOut);
        }
    }
    // Cleared while m_mtxRun is still held. Left in place, it would make a later WaitRun on this
    // thread skip its wait.
    m_idRun = std::thread::id();
    return out;
}

void CImageProcessor::Close()
{
    std::vector<std::shared_ptr<SView>> vecViews;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // From here on FecAddView refuses new views, so the list stays empty after the swap. A
        // second Close, such as the destructor's, finds no views left to close.
        m_bClosed = true;
        vecViews.swap(m_vecViews);
    }
    // A run that copied the list before the swap may still be showing pictures in these outputs,
    // so it must end before they are closed.
    WaitRun();
    for (const auto& pView : vecViews) {
        if (pView->pVideo) {
            pView->pVideo->Close();
        }
    }
}

}  // namespace zpp
