/*
 * Draws a port's newest picture into its windows, with crop, rotation, colour and overlays
 * applied. Setters and Show change m_st under m_mtx, raise a counter and wake the SDL thread; Draw
 * copies m_st there, and DrawView compares the counters with those it last drew to decide whether
 * a view needs work. A view is drawn either by an SDL renderer, at once, or by CSoftwareDraw,
 * started in Draw and presented in Finish. Finish then runs the draw callback and releases a Show
 * that waits for its picture. Calls that wait for the SDL thread are made without m_mtx, because
 * Draw and Finish take it there.
 */
#include "output/VideoOut.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "output/SdlHost.h"
#include "output/SoftwareDraw.h"
#include "platform/Window.h"

namespace zpp {

namespace {

// The longest Show waits for its picture to be drawn. When the time is up it goes on as if the
// picture had been, so a stuck window slows playing but does not stop it.
constexpr auto kShowAllWait = std::chrono::seconds(1);
constexpr auto kFirstDrawWait = std::chrono::seconds(3);

// Both formats have the same three-plane layout and differ in sample range, which DrawnPlanes
// reports separately in bFullRange.
bool IsPlanar420(const AVFrame* pFrame)
{
    return pFrame->format == AV_PIX_FMT_YUV420P || pFrame->format == AV_PIX_FMT_YUVJ420P;
}

// Brightness and contrast on the luma, saturation and hue on the chroma of
// a packed I420 picture, in place; 64 is neutral for each.
void AdjustColor(std::uint8_t* pData, int nWidth, int nHeight, const SColorParams& st)
{
    // One table lookup replaces the arithmetic per pixel. Contrast turns about black level 16, and
    // a brightness step moves luma by 2: with contrast 128 and neutral brightness, luma 100
    // becomes 84 * 2 + 16 = 184, while 16 stays 16.
    std::uint8_t arrLuma[256];
    const double dContrast = st.nContrast / 64.0;
    const int nOffset = (st.nBrightness - ZPP_COLOR_NEUTRAL) * 2;
    for (int i = 0; i < 256; ++i) {
        const double d = (i - 16) * dContrast + 16 + nOffset;
        arrLuma[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(d)), 0, 255));
    }
    const std::size_t nLuma = static_cast<std::size_t>(nWidth) * nHeight;
    for (std::size_t i = 0; i < nLuma; ++i) {
        pData[i] = arrLuma[pData[i]];
    }
    // Hue turns the (U, V) vector and saturation scales it: 64 leaves the angle at 0, 96 is a
    // quarter turn. The factors are fixed point with 10 fraction bits, so neutral settings give
    // nCos 1024 and nSin 0, and the shift by 10 returns the old value.
    const double dAngle = (st.nHue - ZPP_COLOR_NEUTRAL) / 64.0 * M_PI;
    const double dSat = st.nSaturation / 64.0;
    const int nCos = static_cast<int>(std::lround(std::cos(dAngle) * dSat * 1024));
    const int nSin = static_cast<int>(std::lround(std::sin(dAngle) * dSat * 1024));
    // Chroma sides round up, as in the packed layout of DrawnPlanes: a 5 x 3 picture has 3 x 2 = 6
    // samples in each chroma plane.
    const std::size_t nChroma = static_cast<std::size_t>((nWidth + 1) / 2) * ((nHeight + 1) / 2);
    std::uint8_t* pU = pData + nLuma;
    std::uint8_t* pV = pU + nChroma;
    for (std::size_t i = 0; i < nChroma; ++i) {
        const int u = pU[i] - 128;
        const int v = pV[i] - 128;
        pU[i] = static_cast<std::uint8_t>(std::clamp(((u * nCos - v * nSin) >> 10) + 128, 0, 255));
        pV[i] = static_cast<std::uint8_t>(std::clamp(((u * nSin + v * nCos) >> 10) + 128, 0, 255));
    }
}

// The part of the picture a view shows: its crop clipped to the picture,
// the whole picture when there is none or nothing of it is left.
SDL_Rect SourceRect(const SPicture& pic, bool bCrop, const ZPP_RECT& stCrop)
{
    const int nW = pic.pFrame->width;
    const int nH = pic.pFrame->height;
    SDL_Rect r{0, 0, nW, nH};
    if (bCrop) {
        // Each edge is clipped by itself: on a 1920 x 1080 picture a crop from 1800 to 2000 across
        // keeps 120 columns. A crop wholly outside, or an all-zero one, ends with no area and
        // leaves the whole picture in r.
        const int l = std::clamp(stCrop.nLeft, 0, nW);
        const int t = std::clamp(stCrop.nTop, 0, nH);
        const int rr = std::clamp(stCrop.nRight, 0, nW);
        const int b = std::clamp(stCrop.nBottom, 0, nH);
        if (rr > l && b > t) {
            r = SDL_Rect{l, t, rr - l, b - t};
        }
    }
    return r;
}

// Where the source lands in a window of nWinW x nWinH, given as the rectangle
// SDL rotates about its centre.
SDL_Rect DestRect(const SDL_Rect& src, const AVRational& sar, int nRotation, bool bStretch, int nWinW, int nWinH)
{
    // Worked in displayed proportions: the pixel aspect widens or narrows the source, and a
    // quarter turn swaps the sides before the fit. An unknown aspect (0 in either part) counts as
    // square pixels.
    double dW = src.w;
    if (sar.num > 0 && sar.den > 0) {
        dW = dW * sar.num / sar.den;
    }
    double dH = src.h;
    const bool bSide = nRotation == 90 || nRotation == 270;
    if (bSide) {
        std::swap(dW, dH);
    }
    double dBoxW = nWinW;
    double dBoxH = nWinH;
    if (!bStretch) {
        // The smaller scale fits both sides, leaving bars on the other. For 1920 x 1080 turned by
        // 90 in an 800 x 800 window, 1080 x 1920 scales to 450 x 800.
        const double dScale = std::min(nWinW / dW, nWinH / dH);
        dBoxW = dW * dScale;
        dBoxH = dH * dScale;
    }
    int nBoxW = std::max(1, static_cast<int>(std::lround(dBoxW)));
    int nBoxH = std::max(1, static_cast<int>(std::lround(dBoxH)));
    // Swapped back, because SDL is given the rectangle before the turn: the 450 x 800 box becomes
    // 800 x 450 at (0, 175), which covers 450 x 800 once rotated about its centre.
    if (bSide) {
        std::swap(nBoxW, nBoxH);
    }
    return SDL_Rect{(nWinW - nBoxW) / 2, (nWinH - nBoxH) / 2, nBoxW, nBoxH};
}

}  // namespace

CVideoOut::CVideoOut(int nPort, std::shared_ptr<const CCallbacks> pCallbacks)
    : m_nPort(nPort), m_pCallbacks(std::move(pCallbacks))
{
}

CVideoOut::~CVideoOut()
{
    // Close freed the SDL objects on the SDL thread.
    sws_freeContext(m_pSws);
}

// The raised counter is what makes DrawView draw again although the picture is the same. The first
// usable window also registers the port with the SDL thread, once; shared_from_this needs the
// object to be owned by a shared_ptr by then.
void CVideoOut::Changed()
{
    ++m_st.nSettings;
    if (!m_bRegistered && !m_bClosed && AnyWindow()) {
        m_bRegistered = true;
        CSdlHost::Instance().AddOutput(shared_from_this());
    }
    CSdlHost::Instance().Wake();
}

// Reads m_st and m_bVideo, so m_mtx must be held. A window counts only while SDL's video runs and
// the window type is native.
bool CVideoOut::AnyWindow() const
{
    return m_bVideo && m_st.bNative &&
           std::any_of(m_st.arrViews.begin(), m_st.arrViews.end(),
                       [](const SViewSetting& v) { return v.hWnd != nullptr; });
}

void CVideoOut::NeedVideo(void* hWnd)
{
    if (hWnd == nullptr) {
        return;
    }
    // Asked when a window is given, so a port without a window system is
    // headless from its first picture on.
    bool bVideo = false;
    // m_mtx is not held here: this waits for the SDL thread, which may itself be waiting for m_mtx
    // in Draw or Finish. Callers therefore run NeedVideo before they lock.
    CSdlHost::Instance().Call([&] {
        bVideo = CSdlHost::Instance().StartVideo();
        if (bVideo) {
            // How windows are drawn is learnt now, not while the first
            // pictures wait to be drawn.
            SoftwareDrawing();
        }
    });
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bVideo = m_bVideo || bVideo;
}

void CVideoOut::SetPlayWindow(void* hWnd)
{
    NeedVideo(hWnd);
    std::lock_guard<std::mutex> lock(m_mtx);
    // Arms the draw callback again after Quiet has switched it off.
    m_st.bCallbacks = true;
    m_st.arrViews[kMain].hWnd = hWnd;
    // A zoom that runs in the play window itself lives in that slot's crop, so a play window given
    // during the zoom takes over the current rectangle.
    if (m_bZoom && (m_hZoomWnd == nullptr || m_hZoomWnd == hWnd)) {
        m_st.arrViews[kMain].bCrop = true;
        m_st.arrViews[kMain].stCrop = m_stZoom;
    }
    Changed();
}

std::uint32_t CVideoOut::SetWindowType(unsigned int nType)
{
    if (nType != ZPP_WINDOW_NATIVE && nType != ZPP_WINDOW_APP) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    // With application windows AnyWindow is false, so Show reports the picture as not going to a
    // window, and Draw hands empty settings to the views, which lets their windows go.
    m_st.bNative = nType == ZPP_WINDOW_NATIVE;
    Changed();
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetStretch(int nStretch)
{
    if (nStretch != 0 && nStretch != 1) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_st.bStretch = nStretch == 1;
    Changed();
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetRotation(int nAngle)
{
    if (nAngle != 0 && nAngle != 90 && nAngle != 180 && nAngle != 270) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_st.nRotation = nAngle;
    Changed();
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetColor(const SColorParams& st)
{
    // The four values are checked before anything is stored, so a refused call leaves the old
    // colours whole.
    for (int n : {st.nBrightness, st.nContrast, st.nSaturation, st.nHue}) {
        if (n < ZPP_COLOR_MIN || n > ZPP_COLOR_MAX) {
            return ZPP_ERR_PARAM;
        }
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_st.stColor = st;
    Changed();
    return ZPP_OK;
}

SColorParams CVideoOut::Color() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_st.stColor;
}

std::uint32_t CVideoOut::SetRegion(int nRegion, const ZPP_RECT* pRect, void* hWnd, bool bEnable)
{
    // Regions index arrViews directly: slot 0 is the play window and the slot after the last
    // region is the zoom window, so neither can be reached from here.
    if (nRegion < 1 || nRegion > ZPP_MAX_DISPLAY_REGIONS || (bEnable && hWnd == nullptr)) {
        return ZPP_ERR_PARAM;
    }
    if (bEnable && pRect != nullptr && (pRect->nRight <= pRect->nLeft || pRect->nBottom <= pRect->nTop)) {
        return ZPP_ERR_PARAM;
    }
    NeedVideo(bEnable ? hWnd : nullptr);
    std::lock_guard<std::mutex> lock(m_mtx);
    SViewSetting& view = m_st.arrViews[nRegion];
    // Starting from empty settings makes disabling a region the same as clearing it, and keeps the
    // crop of an earlier call from surviving when pRect is null, which means the whole picture.
    view = SViewSetting{};
    if (bEnable) {
        view.hWnd = hWnd;
        view.bCrop = pRect != nullptr;
        if (pRect != nullptr) {
            view.stCrop = *pRect;
        }
    }
    Changed();
    return ZPP_OK;
}

void CVideoOut::NotifyZoom(const ZPP_RECT& stRect)
{
    PLAY_DIGITAL_ZOOM_CB pfn;
    void* pUser;
    {
        // The callback is copied under the lock and called outside it, so it may call this
        // object's setters without deadlock. It gets a copy of the rectangle, so that writing to
        // it does not reach the caller's.
        std::lock_guard<std::mutex> lock(m_mtx);
        pfn = m_pfnZoom;
        pUser = m_pZoomUser;
    }
    if (pfn != nullptr) {
        ZPP_RECT st = stRect;
        pfn(m_nPort, &st, pUser);
    }
}

std::uint32_t CVideoOut::EnterZoom(void* hWnd, PLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser)
{
    ZPP_RECT stWhole{};
    NeedVideo(hWnd);
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The newest picture gives the starting rectangle; before the first one it stays all zero,
        // and the callback is told that.
        if (m_st.pPicture && m_st.pPicture->pFrame) {
            stWhole = ZPP_RECT{0, 0, m_st.pPicture->pFrame->width, m_st.pPicture->pFrame->height};
        }
        m_bZoom = true;
        // Null here means that the zoom runs in the play window; SetZoom picks the slot to crop by
        // it.
        m_hZoomWnd = hWnd == m_st.arrViews[kMain].hWnd ? nullptr : hWnd;
        m_stZoom = stWhole;
        m_pfnZoom = pfnCallback;
        m_pZoomUser = pUser;
        // The whole picture to begin with: no crop yet.
        m_st.arrViews[kMain].bCrop = false;
        m_st.arrViews[kZoomSlot] = SViewSetting{m_hZoomWnd, false, {}};
        Changed();
    }
    NotifyZoom(stWhole);
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetZoom(const ZPP_RECT* pRect)
{
    if (pRect == nullptr || pRect->nRight <= pRect->nLeft || pRect->nBottom <= pRect->nTop) {
        return ZPP_ERR_PARAM;
    }
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (!m_bZoom) {
            return ZPP_ERR_ORDER;
        }
        // Kept besides the view's crop, for a play window that SetPlayWindow brings later.
        m_stZoom = *pRect;
        const int nSlot = m_hZoomWnd != nullptr ? kZoomSlot : kMain;
        m_st.arrViews[nSlot].bCrop = true;
        m_st.arrViews[nSlot].stCrop = *pRect;
        Changed();
    }
    NotifyZoom(*pRect);
    return ZPP_OK;
}

std::uint32_t CVideoOut::LeaveZoom()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bZoom) {
        return ZPP_ERR_ORDER;
    }
    m_bZoom = false;
    m_hZoomWnd = nullptr;
    m_pfnZoom = nullptr;
    m_pZoomUser = nullptr;
    // The play window shows the whole picture again, and the emptied zoom slot makes the next Draw
    // let go of its window.
    m_st.arrViews[kMain].bCrop = false;
    m_st.arrViews[kZoomSlot] = SViewSetting{};
    Changed();
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetAutoRefresh(bool bOn, int nIntervalMs)
{
    if (bOn && (nIntervalMs < ZPP_MIN_REFRESH_MS || nIntervalMs > ZPP_MAX_REFRESH_MS)) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_st.bAutoRefresh = bOn;
    m_st.nRefreshMs = bOn ? nIntervalMs : 0;
    Changed();
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetShowAll(bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // Nothing needs drawing again for this: Show reads the flag when the next picture comes.
    m_bShowAll = bOn;
    return ZPP_OK;
}

std::uint32_t CVideoOut::SetPrivateRender(int nKind, int nSubKind, bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const std::uint32_t uResult = m_st.stOverlay.SetRender(nKind, nSubKind, bOn);
    Changed();
    return uResult;
}

std::uint32_t CVideoOut::SetOverlayInfo(int nWhat, bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const std::uint32_t uResult = m_st.stOverlay.SetInfo(nWhat, bOn);
    Changed();
    return uResult;
}

bool CVideoOut::Show(const PicturePtr& pic, MetaEntryPtr pMeta)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // Stored even when there is no window, so that one given later shows this picture without
    // waiting for the next, and EnterZoom knows the size.
    m_st.pPicture = pic;
    m_st.pMeta = std::move(pMeta);
    const std::uint64_t nSeq = ++m_st.nSeq;
    if (m_bClosed || !m_bRegistered || !AnyWindow()) {
        return false;
    }
    CSdlHost::Instance().Wake();
    // On the SDL thread a wait would block the very drawing it waits for.
    if (CSdlHost::Instance().OnHostThread()) {
        return true;
    }
    // The wait gives up m_mtx, which Draw needs to copy the state. A later picture drawn satisfies
    // it too, as does Close.
    if (m_bShowAll) {
        m_cvDrawn.wait_for(lock, kShowAllWait, [&] { return m_bClosed || m_nDrawnSeq >= nSeq; });
    } else if (m_nDrawnSeq == 0) {
        // The first drawing takes the window over and makes its renderer,
        // which a loaded machine may take seconds for: the pictures wait
        // for it rather than play out unseen behind it.
        m_cvDrawn.wait_for(lock, kFirstDrawWait, [&] { return m_bClosed || m_nDrawnSeq >= nSeq; });
    }
    return true;
}

void CVideoOut::Quiet()
{
    bool bRegistered;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The flag falls before the empty call: a pass that copied the old state is finished by
        // the time the call returns, and later passes see false.
        m_st.bCallbacks = false;
        bRegistered = m_bRegistered;
    }
    if (bRegistered) {
        // A drawing under way ends first.
        CSdlHost::Instance().Call([] {});
    }
}

void CVideoOut::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bClosed) {
            return;
        }
        // Set first, so that Draw finds nothing to do and a waiting Show can leave. The views are
        // then released on the SDL thread, the one that uses them; a second Close returns above.
        m_bClosed = true;
        m_st.pPicture.reset();
        m_st.pMeta.reset();
    }
    m_cvDrawn.notify_all();
    CSdlHost::Instance().RemoveOutput(this);
    CSdlHost::Instance().Call([this] {
        for (auto& view : m_arrSdl) {
            ReleaseView(view);
        }
    });
}

void CVideoOut::ReleaseView(SViewSdl& view)
{
    // Its renderer draws on the window's surface: gone before the window.
    view.pSoft.reset();
    // The texture belongs to the renderer and the renderer to the window, so they are destroyed in
    // that order.
    if (view.pTexture != nullptr) {
        SDL_DestroyTexture(view.pTexture);
    }
    if (view.pRenderer != nullptr) {
        SDL_DestroyRenderer(view.pRenderer);
    }
    if (view.pWindow != nullptr) {
        // A window SDL took over stays the application's.
        SDL_DestroyWindow(view.pWindow);
    }
    // Clears hWnd, bFailed and the drawn counters as well, so callers that keep the window must
    // set hWnd again. The held picture goes here, after pSoft, which may have been reading it.
    view = SViewSdl{};
}

bool CVideoOut::DrawnPlanes(const SPicture& pic, const SColorParams& stColor, SI420Planes& stOut,
                            std::vector<std::uint8_t>& vecPack, SwsContext** ppSws)
{
    const AVFrame* pFrame = pic.pFrame;
    stOut.nWidth = pFrame->width;
    stOut.nHeight = pFrame->height;
    stOut.bFullRange = IsFullRange(pFrame);
    // The cheap path: the planes point straight into the frame without a copy, so the frame must
    // outlive the use of stOut.
    if (IsPlanar420(pFrame) && stColor.Neutral()) {
        for (int i = 0; i < 3; ++i) {
            stOut.arrData[i] = pFrame->data[i];
            stOut.arrStride[i] = pFrame->linesize[i];
        }
        return true;
    }
    if (!PackI420(pFrame, vecPack, ppSws)) {
        return false;
    }
    // Colours are changed in the packed copy, because the frame itself is shared with the other
    // views.
    if (!stColor.Neutral()) {
        AdjustColor(vecPack.data(), pFrame->width, pFrame->height, stColor);
    }
    // The packed planes follow one another without padding. For 5 x 3, luma takes 15 bytes, U
    // starts at 15 and V at 21, with strides 5, 3 and 3.
    const int nChromaW = (pFrame->width + 1) / 2;
    stOut.arrData[0] = vecPack.data();
    stOut.arrData[1] = stOut.arrData[0] + static_cast<std::size_t>(pFrame->width) * pFrame->height;
    stOut.arrData[2] = stOut.arrData[1] + static_cast<std::size_t>(nChromaW) * ((pFrame->height + 1) / 2);
    stOut.arrStride[0] = pFrame->width;
    stOut.arrStride[1] = nChromaW;
    stOut.arrStride[2] = nChromaW;
    return true;
}

bool CVideoOut::Upload(SViewSdl& view, const SPicture& pic, const SColorParams& stColor)
{
    const AVFrame* pFrame = pic.pFrame;
    // The texture is kept from picture to picture and made anew when the size changes. If that
    // fails, the null pointer makes the next call try again.
    if (view.pTexture == nullptr || view.nTexWidth != pFrame->width || view.nTexHeight != pFrame->height) {
        if (view.pTexture != nullptr) {
            SDL_DestroyTexture(view.pTexture);
        }
        view.pTexture = SDL_CreateTexture(view.pRenderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                          pFrame->width, pFrame->height);
        view.nTexWidth = pFrame->width;
        view.nTexHeight = pFrame->height;
        if (view.pTexture == nullptr) {
            return false;
        }
    }
    // SDL has taken the pixels when the update returns, so the renderer views can share one
    // m_vecPack and scaler. Software drawings read theirs after the call and so use buffers of
    // their own.
    SI420Planes stPlanes;
    return DrawnPlanes(pic, stColor, stPlanes, m_vecPack, &m_pSws) &&
           SDL_UpdateYUVTexture(view.pTexture, nullptr, stPlanes.arrData[0], stPlanes.arrStride[0], stPlanes.arrData[1],
                                stPlanes.arrStride[1], stPlanes.arrData[2], stPlanes.arrStride[2]) == 0;
}

// On false the view may hold a window without a renderer; DrawView releases it.
bool CVideoOut::TakeWindow(SViewSdl& view)
{
    view.pWindow = SDL_CreateWindowFrom(view.hWnd);
    if (view.pWindow == nullptr) {
        return false;
    }
    GuardNativeWindow(view.pWindow);
    if (SoftwareDrawing()) {
        auto pSoft = std::make_unique<CSoftwareDraw>();
        if (pSoft->Attach(view.pWindow)) {
            view.pSoft = std::move(pSoft);
            return true;
        }
        // No surface to draw on: a renderer, on a window SDL takes afresh
        // (one that gave out its surface takes no renderer).
        SDL_DestroyWindow(view.pWindow);
        view.pWindow = SDL_CreateWindowFrom(view.hWnd);
        if (view.pWindow == nullptr) {
            return false;
        }
        GuardNativeWindow(view.pWindow);
    }
    view.pRenderer = SDL_CreateRenderer(view.pWindow, -1, 0);
    return view.pRenderer != nullptr;
}

void CVideoOut::DrawSoftware(SViewSdl& view, const SViewSetting& stSetting, const SState& st)
{
    // A drawing still under way reads the pack buffer: it ends first.
    FinishSoftware(view);
    CSoftwareDraw& soft = *view.pSoft;
    const SPicture* pPic = st.pPicture.get();
    SI420Planes stPlanes;
    // Set before the picture is looked at, so that a drawing without a picture is also finished
    // and presented.
    view.bPending = true;
    view.bOverlay = false;
    if (pPic == nullptr || pPic->pFrame == nullptr ||
        !DrawnPlanes(*pPic, st.stColor, stPlanes, soft.PackBuffer(), soft.PackScaler())) {
        soft.Start(nullptr, SDL_Rect{}, SDL_Rect{}, 0);
        return;
    }
    const SDL_Rect src = SourceRect(*pPic, stSetting.bCrop, stSetting.stCrop);
    const SDL_Rect dst =
        DestRect(src, pPic->pFrame->sample_aspect_ratio, st.nRotation, st.bStretch, soft.Width(), soft.Height());
    // The frame is read until FinishSoftware.
    view.pHeld = st.pPicture;
    soft.Start(&stPlanes, src, dst, st.nRotation);
    // The overlay goes over the converted picture, which is ready only in FinishSoftware. By then
    // Draw's copy of the state is gone, so the view keeps what is needed.
    if (st.pMeta && st.stOverlay.Any()) {
        view.bOverlay = true;
        view.pMeta = st.pMeta;
        view.stOverlay = st.stOverlay;
        view.stGeometry = SOverlayGeometry{pPic->pFrame->width, pPic->pFrame->height, src, dst, st.nRotation};
    }
}

void CVideoOut::FinishSoftware(SViewSdl& view)
{
    if (!view.bPending || !view.pSoft) {
        return;
    }
    CSoftwareDraw& soft = *view.pSoft;
    // The overlay needs a finished picture and a renderer on the surface; without either the
    // drawing is presented as it is.
    if (soft.Finish() && view.bOverlay && soft.Renderer() != nullptr) {
        DrawOverlay(soft.Renderer(), view.pMeta->stMeta, view.stOverlay, view.stGeometry);
    }
    soft.Present();
    view.bPending = false;
    // Let go only now that the drawing no longer reads the frame.
    view.pHeld.reset();
    view.pMeta.reset();
}

bool CVideoOut::DrawView(SViewSdl& view, const SViewSetting& stSetting, const SState& st, bool bForce)
{
    // A view follows its setting: another window, or none, first frees what was made for the old
    // one.
    if (view.hWnd != stSetting.hWnd) {
        ReleaseView(view);
        view.hWnd = stSetting.hWnd;
    }
    // A refused window stays refused until the slot gets another handle, which spares a new
    // attempt at each pass.
    if (view.hWnd == nullptr || view.bFailed) {
        return false;
    }
    int nWinW = 0;
    int nWinH = 0;
    if (!NativeWindowSize(view.hWnd, nWinW, nWinH) || nWinW <= 0 || nWinH <= 0) {
        // Gone or not mapped yet: let go, and look again next time.
        ReleaseView(view);
        view.hWnd = stSetting.hWnd;
        return false;
    }
    if (view.pWindow != nullptr && (nWinW != view.nWinWidth || nWinH != view.nWinHeight)) {
        // SDL learns a foreign window's size only when it takes it over.
        ReleaseView(view);
        view.hWnd = stSetting.hWnd;
    }
    if (view.pWindow == nullptr) {
        if (!TakeWindow(view)) {
            ReleaseView(view);
            view.hWnd = stSetting.hWnd;
            // After ReleaseView, which would clear the mark.
            view.bFailed = true;
            return false;
        }
        view.nWinWidth = nWinW;
        view.nWinHeight = nWinH;
        // A window just taken has nothing of ours on it yet, so it is drawn even if picture and
        // settings are old.
        bForce = true;
    }
    const bool bNew = view.nDrawnSeq != st.nSeq || view.nDrawnSettings != st.nSettings;
    if (!bForce && !bNew) {
        return false;
    }
    if (view.pSoft) {
        DrawSoftware(view, stSetting, st);
    } else {
        DrawRenderer(view, stSetting, st);
    }
    view.nDrawnSeq = st.nSeq;
    view.nDrawnSettings = st.nSettings;
    return true;
}

void CVideoOut::DrawRenderer(SViewSdl& view, const SViewSetting& stSetting, const SState& st)
{
    const SPicture* pPic = st.pPicture.get();
    SDL_SetRenderDrawColor(view.pRenderer, 0, 0, 0, 255);
    // Black first: it fills the bars beside the picture, and the whole view when there is no
    // picture or its upload fails.
    SDL_RenderClear(view.pRenderer);
    if (pPic != nullptr && pPic->pFrame != nullptr && Upload(view, *pPic, st.stColor)) {
        // The renderer may draw at another scale than the window's pixels.
        int nOutW = view.nWinWidth;
        int nOutH = view.nWinHeight;
        SDL_GetRendererOutputSize(view.pRenderer, &nOutW, &nOutH);
        const SDL_Rect src = SourceRect(*pPic, stSetting.bCrop, stSetting.stCrop);
        const SDL_Rect dst = DestRect(src, pPic->pFrame->sample_aspect_ratio, st.nRotation, st.bStretch, nOutW, nOutH);
        // A null centre makes SDL turn about the middle of dst, as DestRect reckons.
        SDL_RenderCopyEx(view.pRenderer, view.pTexture, &src, &dst, st.nRotation, nullptr, SDL_FLIP_NONE);
        if (st.pMeta && st.stOverlay.Any()) {
            DrawOverlay(view.pRenderer, st.pMeta->stMeta, st.stOverlay,
                        SOverlayGeometry{pPic->pFrame->width, pPic->pFrame->height, src, dst, st.nRotation});
        }
    }
    SDL_RenderPresent(view.pRenderer);
}

CVideoOut::TimePoint CVideoOut::Draw(TimePoint tNow)
{
    SState st;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bClosed) {
            return tNow + std::chrono::hours(1);
        }
        // Drawing works on this copy without the lock, so setters and Show are not held up by it,
        // and the copied pointer keeps the picture alive.
        st = m_st;
    }
    // Auto-refresh draws the views again with nothing new to show. With an interval of 40 ms and
    // the last refresh 30 ms ago it is not due, and the return value asks for a call in 10 ms.
    const bool bRefresh = st.bAutoRefresh && tNow - m_tLastDraw >= std::chrono::milliseconds(st.nRefreshMs);
    bool bMainDrawn = false;
    for (int i = 0; i < kSlots; ++i) {
        SViewSetting stSetting = st.bNative ? st.arrViews[i] : SViewSetting{};
        const bool bDrawn = DrawView(m_arrSdl[i], stSetting, st, bRefresh);
        if (i == kMain) {
            bMainDrawn = bDrawn;
        }
    }
    // New pictures do not move this time, so the interval runs from refresh to refresh.
    if (bRefresh) {
        m_tLastDraw = tNow;
    }
    m_bPass = true;
    // The callback is tied to the play window: a pass that drew just a region or the zoom window
    // does not cause it.
    m_bPassCallback = bMainDrawn && st.pPicture && st.bCallbacks;
    m_nPassSeq = st.nSeq;
    // Without auto-refresh nothing is due by the clock; the hour is a far limit, and Wake calls
    // for a pass when something changes.
    return st.bAutoRefresh ? m_tLastDraw + std::chrono::milliseconds(st.nRefreshMs) : tNow + std::chrono::hours(1);
}

void CVideoOut::Finish()
{
    if (!m_bPass) {
        return;
    }
    m_bPass = false;
    // Software drawings are presented before the callback, so that what the application draws
    // lands on top of the picture.
    for (auto& view : m_arrSdl) {
        FinishSoftware(view);
    }
    if (m_bPassCallback) {
        void* hWnd = m_arrSdl[kMain].hWnd;
        void* pDrawable = NativeDrawable(hWnd);
        m_pCallbacks->Draw(m_nPort, pDrawable);
        ReleaseDrawable(hWnd, pDrawable);
    }
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The number Draw copied counts, not the current one: if picture 8 arrived while 7 was
        // drawn, a Show waiting for 8 goes on waiting. It is raised even when no view could be
        // drawn, so a lost window does not hold Show until its time runs out.
        m_nDrawnSeq = std::max(m_nDrawnSeq, m_nPassSeq);
    }
    m_cvDrawn.notify_all();
}

}  // namespace zpp
