#include "output/SoftwareDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zpp {

namespace {

// Area averaging: a picture is mostly shrunk into its window (1080p into a
// wall of views), and there each window pixel is the mean of the picture
// pixels it covers, without the aliasing of SWS_FAST_BILINEAR (one tap pair
// a pixel: fine detail shimmers) and at less cost than SWS_BILINEAR (whose
// filter widens with the shrink: 0.8 against 0.5 ms a 1080p picture into
// 480x270, 2.2 against 1.8 ms into 1280x720, one x86-64 core). Enlarging,
// it interpolates as bilinear does.
constexpr int kScaleFlags = SWS_AREA;
constexpr int kMaxConvertThreads = 4;

constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER
using GetStringFn = const unsigned char*(SDLCALL*)(unsigned int);

// Mesa's software rasterisers (llvmpipe, softpipe, swrast: "Software
// Rasterizer") and Windows' own GL without a driver ("GDI Generic").
bool SoftwareGl(const char* pszRenderer)
{
    std::string str(pszRenderer);
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char c) { return static_cast<char>(SDL_tolower(c)); });
    for (const char* psz : {"llvmpipe", "softpipe", "software", "swrast", "gdi generic"}) {
        if (str.find(psz) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Asks SDL for an accelerated renderer on a hidden window of its own: the
// one the play windows would get.
bool GpuRendererFound()
{
    SDL_Window* pWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (pWindow == nullptr) {
        // Nothing learnt: keep to the renderers, as without this choice.
        return true;
    }
    bool bGpu = false;
    if (SDL_Renderer* pRenderer = SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo stInfo{};
        if (SDL_GetRendererInfo(pRenderer, &stInfo) == 0 && (stInfo.flags & SDL_RENDERER_ACCELERATED) != 0 &&
            std::strcmp(stInfo.name, "software") != 0) {
            bGpu = true;
            if (std::strncmp(stInfo.name, "opengl", 6) == 0) {
                // The renderer left its context current on this thread.
                auto pfnGetString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
                const unsigned char* pszName = pfnGetString != nullptr ? pfnGetString(kGlRenderer) : nullptr;
                bGpu = pszName == nullptr || !SoftwareGl(reinterpret_cast<const char*>(pszName));
            }
        }
        SDL_DestroyRenderer(pRenderer);
    }
    SDL_DestroyWindow(pWindow);
    return bGpu;
}

bool ChooseSoftware()
{
    const char* pszPath = SDL_getenv("ZPP_DRAW_PATH");
    if (pszPath != nullptr && SDL_strcasecmp(pszPath, "software") == 0) {
        return true;
    }
    if (pszPath != nullptr && SDL_strcasecmp(pszPath, "gpu") == 0) {
        return false;
    }
    return !GpuRendererFound();
}

// SDL's packed formats are native-endian words, as libswscale's *32 names.
AVPixelFormat SwsFormat(Uint32 uFormat)
{
    switch (uFormat) {
    case SDL_PIXELFORMAT_RGB888:
        return AV_PIX_FMT_0RGB32;
    case SDL_PIXELFORMAT_ARGB8888:
        return AV_PIX_FMT_RGB32;
    case SDL_PIXELFORMAT_BGR888:
        return AV_PIX_FMT_0BGR32;
    case SDL_PIXELFORMAT_ABGR8888:
        return AV_PIX_FMT_BGR32;
    case SDL_PIXELFORMAT_RGB24:
        return AV_PIX_FMT_RGB24;
    case SDL_PIXELFORMAT_BGR24:
        return AV_PIX_FMT_BGR24;
    case SDL_PIXELFORMAT_RGB565:
        return AV_PIX_FMT_RGB565;
    case SDL_PIXELFORMAT_RGB555:
        return AV_PIX_FMT_RGB555;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// An nW x nH image of N-byte pixels turned clockwise by nRotation degrees.
template <int N>
void TurnPixels(const std::uint8_t* pIn, int nW, int nH, int nRotation, std::uint8_t* pOut, int nOutPitch)
{
    struct SPixel {
        std::uint8_t arr[N];
    };
    for (int y = 0; y < nH; ++y) {
        const auto* pRow = reinterpret_cast<const SPixel*>(pIn + static_cast<std::size_t>(y) * nW * N);
        for (int x = 0; x < nW; ++x) {
            int nX = x;
            int nY = y;
            if (nRotation == 90) {
                nX = nH - 1 - y;
                nY = x;
            } else if (nRotation == 180) {
                nX = nW - 1 - x;
                nY = nH - 1 - y;
            } else if (nRotation == 270) {
                nX = y;
                nY = nW - 1 - x;
            }
            std::memcpy(pOut + static_cast<std::size_t>(nY) * nOutPitch + static_cast<std::size_t>(nX) * N, &pRow[x],
                        N);
        }
    }
}

void Turn(int nBytes, const std::uint8_t* pIn, int nW, int nH, int nRotation, std::uint8_t* pOut, int nOutPitch)
{
    switch (nBytes) {
    case 4:
        TurnPixels<4>(pIn, nW, nH, nRotation, pOut, nOutPitch);
        break;
    case 3:
        TurnPixels<3>(pIn, nW, nH, nRotation, pOut, nOutPitch);
        break;
    case 2:
        TurnPixels<2>(pIn, nW, nH, nRotation, pOut, nOutPitch);
        break;
    default:
        break;
    }
}

// The threads converting the pictures of the windows drawn without a GPU:
// as many as the machine has cores, up to four (the SDL thread that hands
// them work waits meanwhile). Started with the first conversion; like the
// SDL thread they last as long as the process.
class CConvertPool {
public:
    static CConvertPool& Instance()
    {
        static CConvertPool* s_pPool = new CConvertPool;
        return *s_pPool;
    }
    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (m_nThreads == 0) {
                m_nThreads = std::clamp(SDL_GetCPUCount(), 1, kMaxConvertThreads);
                for (int i = 0; i < m_nThreads; ++i) {
                    std::thread([this] { Run(); }).detach();
                }
            }
            m_deqJobs.push_back(std::move(fn));
        }
        m_cv.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mtx);
                m_cv.wait(lock, [&] { return !m_deqJobs.empty(); });
                fn = std::move(m_deqJobs.front());
                m_deqJobs.pop_front();
            }
            fn();
        }
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_deqJobs;
    int m_nThreads = 0;
};

}  // namespace

bool SoftwareDrawing()
{
    static const bool s_bSoftware = ChooseSoftware();
    return s_bSoftware;
}

CSoftwareDraw::~CSoftwareDraw()
{
    if (m_bStarted) {
        Finish();
    }
    if (m_pRenderer != nullptr) {
        SDL_DestroyRenderer(m_pRenderer);
    }
}

bool CSoftwareDraw::Attach(SDL_Window* pWindow)
{
    m_pWindow = pWindow;
    m_pSurface = SDL_GetWindowSurface(pWindow);
    if (m_pSurface == nullptr) {
        return false;
    }
    m_nFormat = SwsFormat(m_pSurface->format->format);
    return m_nFormat != AV_PIX_FMT_NONE;
}

int CSoftwareDraw::Width() const
{
    return m_pSurface->w;
}

int CSoftwareDraw::Height() const
{
    return m_pSurface->h;
}

bool CSoftwareDraw::Scale(const SI420Planes& stPic, const SDL_Rect& stSrc, int nOutW, int nOutH, std::uint8_t* pOut,
                          int nOutPitch)
{
    // Chroma comes in 2x2 blocks: the part shown starts on one.
    const int nX = stSrc.x & ~1;
    const int nY = stSrc.y & ~1;
    const int nW = std::min(stSrc.w + stSrc.x - nX, stPic.nWidth - nX);
    const int nH = std::min(stSrc.h + stSrc.y - nY, stPic.nHeight - nY);
    if (nW <= 0 || nH <= 0) {
        return false;
    }
    SwsContext** ppSws = m_sws.Slot();
    *ppSws = sws_getCachedContext(*ppSws, nW, nH, AV_PIX_FMT_YUV420P, nOutW, nOutH,
                                  static_cast<AVPixelFormat>(m_nFormat), kScaleFlags, nullptr, nullptr, nullptr);
    if (*ppSws == nullptr) {
        return false;
    }
    // BT.601, as SDL's renderers show YUV; the picture's own range.
    const int* pCoeffs = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(*ppSws, pCoeffs, stPic.bFullRange ? 1 : 0, pCoeffs, 1, 0, 1 << 16, 1 << 16);
    const std::uint8_t* arrIn[4] = {
        stPic.arrData[0] + static_cast<std::ptrdiff_t>(nY) * stPic.arrStride[0] + nX,
        stPic.arrData[1] + static_cast<std::ptrdiff_t>(nY / 2) * stPic.arrStride[1] + nX / 2,
        stPic.arrData[2] + static_cast<std::ptrdiff_t>(nY / 2) * stPic.arrStride[2] + nX / 2,
        nullptr,
    };
    const int arrInStride[4] = {stPic.arrStride[0], stPic.arrStride[1], stPic.arrStride[2], 0};
    std::uint8_t* arrOut[4] = {pOut, nullptr, nullptr, nullptr};
    const int arrOutStride[4] = {nOutPitch, 0, 0, 0};
    return sws_scale(*ppSws, arrIn, arrInStride, 0, nH, arrOut, arrOutStride) == nOutH;
}

void CSoftwareDraw::Start(const SI420Planes* pPicture, const SDL_Rect& stSrc, const SDL_Rect& stDst, int nRotation)
{
    if (m_bStarted) {
        Finish();
    }
    const SDL_Rect stWhole{0, 0, m_pSurface->w, m_pSurface->h};
    // The picture as it stands in the window once turned.
    const bool bSide = nRotation == 90 || nRotation == 270;
    const int nShownW = bSide ? stDst.h : stDst.w;
    const int nShownH = bSide ? stDst.w : stDst.h;
    const SDL_Rect stShown{std::clamp(static_cast<int>(std::lround(stDst.x + stDst.w / 2.0 - nShownW / 2.0)), 0,
                                      std::max(0, stWhole.w - nShownW)),
                           std::clamp(static_cast<int>(std::lround(stDst.y + stDst.h / 2.0 - nShownH / 2.0)), 0,
                                      std::max(0, stWhole.h - nShownH)),
                           nShownW, nShownH};
    SDL_Rect stInside{};
    const Uint32 uBlack = SDL_MapRGB(m_pSurface->format, 0, 0, 0);
    if (pPicture == nullptr || stDst.w <= 0 || stDst.h <= 0 || !SDL_IntersectRect(&stShown, &stWhole, &stInside) ||
        !SDL_RectEquals(&stInside, &stShown)) {
        SDL_FillRect(m_pSurface, nullptr, uBlack);
        return;
    }
    // Only the bars: the picture covers the rest.
    const SDL_Rect arrBars[4] = {
        {0, 0, stWhole.w, stShown.y},
        {0, stShown.y + stShown.h, stWhole.w, stWhole.h - stShown.y - stShown.h},
        {0, stShown.y, stShown.x, stShown.h},
        {stShown.x + stShown.w, stShown.y, stWhole.w - stShown.x - stShown.w, stShown.h},
    };
    for (const SDL_Rect& r : arrBars) {
        if (r.w > 0 && r.h > 0) {
            SDL_FillRect(m_pSurface, &r, uBlack);
        }
    }
    if (SDL_MUSTLOCK(m_pSurface) && SDL_LockSurface(m_pSurface) != 0) {
        SDL_FillRect(m_pSurface, nullptr, uBlack);
        return;
    }
    m_bLocked = SDL_MUSTLOCK(m_pSurface);
    m_stJob = SJob{*pPicture, stSrc, stDst, stShown, nRotation};
    m_bStarted = true;
    CConvertPool::Instance().Post([this] { Convert(); });
}

void CSoftwareDraw::Convert()
{
    const int nBytes = m_pSurface->format->BytesPerPixel;
    const SJob& job = m_stJob;
    std::uint8_t* pAt = static_cast<std::uint8_t*>(m_pSurface->pixels) +
                        static_cast<std::ptrdiff_t>(job.stShown.y) * m_pSurface->pitch +
                        static_cast<std::ptrdiff_t>(job.stShown.x) * nBytes;
    bool bDrawn;
    if (job.nRotation == 0) {
        bDrawn = Scale(job.stPicture, job.stSrc, job.stDst.w, job.stDst.h, pAt, m_pSurface->pitch);
    } else {
        m_vecTurn.resize(static_cast<std::size_t>(job.stDst.w) * job.stDst.h * nBytes);
        bDrawn = Scale(job.stPicture, job.stSrc, job.stDst.w, job.stDst.h, m_vecTurn.data(), job.stDst.w * nBytes);
        if (bDrawn) {
            Turn(nBytes, m_vecTurn.data(), job.stDst.w, job.stDst.h, job.nRotation, pAt, m_pSurface->pitch);
        }
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stJob.bDrawn = bDrawn;
    m_stJob.bDone = true;
    m_cv.notify_all();
}

bool CSoftwareDraw::Finish()
{
    if (!m_bStarted) {
        return false;
    }
    bool bDrawn;
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait(lock, [&] { return m_stJob.bDone; });
        bDrawn = m_stJob.bDrawn;
    }
    m_bStarted = false;
    if (m_bLocked) {
        SDL_UnlockSurface(m_pSurface);
        m_bLocked = false;
    }
    if (!bDrawn) {
        SDL_FillRect(m_pSurface, nullptr, SDL_MapRGB(m_pSurface->format, 0, 0, 0));
    }
    return bDrawn;
}

SDL_Renderer* CSoftwareDraw::Renderer()
{
    if (m_pRenderer == nullptr) {
        m_pRenderer = SDL_CreateSoftwareRenderer(m_pSurface);
    }
    return m_pRenderer;
}

bool CSoftwareDraw::Present()
{
    if (m_pRenderer != nullptr) {
        // Whatever the renderer still holds back goes onto the surface first.
        SDL_RenderFlush(m_pRenderer);
    }
    return SDL_UpdateWindowSurface(m_pWindow) == 0;
}

}  // namespace zpp
