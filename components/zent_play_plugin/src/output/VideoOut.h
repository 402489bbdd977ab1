// CVideoOut: one port's pictures drawn into windows. The presentation thread
// hands over each picture it presents (Show) and goes on at once; the SDL
// thread (CSdlHost) draws the newest picture into every view of the port:
// the play window, the display regions' windows and a digital zoom window.
// A slow window therefore never holds decoding back; the pictures it could
// not keep up with are passed over, unless every picture is asked for.
#ifndef ZPP_VIDEO_OUT_H
#define ZPP_VIDEO_OUT_H

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decode/Picture.h"
#include "output/Callbacks.h"
#include "output/MetaEntry.h"
#include "output/OverlayDraw.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zpp {

class CSoftwareDraw;
struct SI420Planes;

struct SColorParams {
    int nBrightness = ZPP_COLOR_NEUTRAL;
    int nContrast = ZPP_COLOR_NEUTRAL;
    int nSaturation = ZPP_COLOR_NEUTRAL;
    int nHue = ZPP_COLOR_NEUTRAL;
    bool Neutral() const
    {
        return nBrightness == ZPP_COLOR_NEUTRAL && nContrast == ZPP_COLOR_NEUTRAL && nSaturation == ZPP_COLOR_NEUTRAL &&
               nHue == ZPP_COLOR_NEUTRAL;
    }
};

class CVideoOut : public std::enable_shared_from_this<CVideoOut> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    CVideoOut(int nPort, std::shared_ptr<const CCallbacks> pCallbacks);
    ~CVideoOut();
    CVideoOut(const CVideoOut&) = delete;
    CVideoOut& operator=(const CVideoOut&) = delete;

    // Settings, from application threads. Each is ZPP_OK or ZPP_ERR_*.
    void SetPlayWindow(void* hWnd);
    std::uint32_t SetWindowType(unsigned int nType);
    std::uint32_t SetStretch(int nStretch);
    std::uint32_t SetRotation(int nAngle);
    std::uint32_t SetColor(const SColorParams& stColor);
    SColorParams Color() const;
    std::uint32_t SetRegion(int nRegion, const ZPP_RECT* pRect, void* hWnd, bool bEnable);
    std::uint32_t EnterZoom(void* hWnd, PLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser);
    std::uint32_t SetZoom(const ZPP_RECT* pRect);
    std::uint32_t LeaveZoom();
    std::uint32_t SetAutoRefresh(bool bOn, int nIntervalMs);
    std::uint32_t SetShowAll(bool bOn);
    // Analytics overlays over the pictures in the windows.
    std::uint32_t SetPrivateRender(int nKind, int nSubKind, bool bOn);
    std::uint32_t SetOverlayInfo(int nWhat, bool bOn);

    // Presentation thread: true when the picture goes to a window (the draw
    // callback then comes from the drawing); false when there is nothing
    // to draw into (headless).
    // pMeta: the metadata in force for the picture (drawn when asked for).
    bool Show(const PicturePtr& pic, MetaEntryPtr pMeta = nullptr);
    // Playing stopped: no draw callback comes after it returns (the windows
    // keep their picture and follow settings).
    void Quiet();
    // Frees the windows' SDL objects; nothing is drawn and no callback comes
    // after it returns. The port calls it when it is released.
    void Close();

    // SDL thread: draws what changed; returns when it wants to be called
    // again at the latest. Windows drawn without a renderer are done by
    // Finish, which follows every Draw (the SDL thread starts every port's
    // drawing first, so their pictures are converted at once), and so is
    // the draw callback.
    TimePoint Draw(TimePoint tNow);
    void Finish();

private:
    // View slots: the play window, the display regions, a zoom window.
    static constexpr int kMain = 0;
    static constexpr int kZoomSlot = ZPP_MAX_DISPLAY_REGIONS + 1;
    static constexpr int kSlots = ZPP_MAX_DISPLAY_REGIONS + 2;

    struct SViewSetting {
        void* hWnd = nullptr;
        bool bCrop = false;
        ZPP_RECT stCrop{};
    };
    // SDL thread only.
    struct SViewSdl {
        void* hWnd = nullptr;
        bool bFailed = false;  // SDL could not take the window: not tried again
        SDL_Window* pWindow = nullptr;
        SDL_Renderer* pRenderer = nullptr;
        SDL_Texture* pTexture = nullptr;
        std::unique_ptr<CSoftwareDraw> pSoft;  // drawn without a renderer
        // A drawing pSoft started: the picture it reads and what goes over it.
        bool bPending = false;
        bool bOverlay = false;
        PicturePtr pHeld;
        MetaEntryPtr pMeta;
        SOverlaySettings stOverlay;
        SOverlayGeometry stGeometry;
        int nTexWidth = 0;
        int nTexHeight = 0;
        int nWinWidth = 0;
        int nWinHeight = 0;
        std::uint64_t nDrawnSeq = 0;
        std::uint64_t nDrawnSettings = 0;
    };
    struct SState {
        std::array<SViewSetting, kSlots> arrViews;
        bool bNative = true;
        bool bStretch = false;
        int nRotation = 0;
        SColorParams stColor;
        PicturePtr pPicture;
        MetaEntryPtr pMeta;
        SOverlaySettings stOverlay;
        std::uint64_t nSeq = 0;
        std::uint64_t nSettings = 0;  // raised by every change that needs drawing again
        bool bAutoRefresh = false;
        int nRefreshMs = 0;
        bool bCallbacks = false;  // playing: the draw callback follows each drawing
    };

    void NeedVideo(void* hWnd);
    void Changed();  // m_mtx held: settings changed
    void NotifyZoom(const ZPP_RECT& stRect);
    bool AnyWindow() const;
    bool DrawnPlanes(const SPicture& pic, const SColorParams& stColor, SI420Planes& stOut,
                     std::vector<std::uint8_t>& vecPack, SwsContext** ppSws);
    bool Upload(SViewSdl& view, const SPicture& pic, const SColorParams& stColor);
    bool TakeWindow(SViewSdl& view);
    void DrawSoftware(SViewSdl& view, const SViewSetting& stSetting, const SState& st);
    void FinishSoftware(SViewSdl& view);
    void DrawRenderer(SViewSdl& view, const SViewSetting& stSetting, const SState& st);
    bool DrawView(SViewSdl& view, const SViewSetting& stSetting, const SState& st, bool bForce);
    void ReleaseView(SViewSdl& view);

    const int m_nPort;
    std::shared_ptr<const CCallbacks> m_pCallbacks;

    mutable std::mutex m_mtx;
    std::condition_variable m_cvDrawn;
    SState m_st;
    bool m_bClosed = false;
    bool m_bRegistered = false;
    bool m_bVideo = false;  // SDL's video runs: there is a window system
    bool m_bShowAll = false;
    std::uint64_t m_nDrawnSeq = 0;  // newest picture drawn, for show-all and the first picture
    bool m_bZoom = false;
    void* m_hZoomWnd = nullptr;
    ZPP_RECT m_stZoom{};
    PLAY_DIGITAL_ZOOM_CB m_pfnZoom = nullptr;
    void* m_pZoomUser = nullptr;

    // SDL thread only.
    std::array<SViewSdl, kSlots> m_arrSdl;
    TimePoint m_tLastDraw{};
    bool m_bPass = false;          // Draw ran; Finish is due
    bool m_bPassCallback = false;  // and the draw callback with it
    std::uint64_t m_nPassSeq = 0;
    std::vector<std::uint8_t> m_vecPack;
    SwsContext* m_pSws = nullptr;
};

}  // namespace zpp

#endif
