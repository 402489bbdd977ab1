// CSoftwareDraw: one view's drawing when the machine has no GPU to draw
// with. A software OpenGL (Mesa's llvmpipe) would convert and scale every
// picture in generic shader code on all cores; here libswscale's SIMD code
// converts the I420 picture straight into the window's own surface (SDL's
// framebuffer: shared memory with the X server, a DIB on Windows) at the
// window's size, and SDL shows it. Called on the SDL thread only, like all
// drawing; the conversions run on a few threads of the plugin's own.
#ifndef ZPP_SOFTWARE_DRAW_H
#define ZPP_SOFTWARE_DRAW_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "mediahelp/LibAv.h"

namespace zpp {

// Whether windows are drawn by CSoftwareDraw rather than an SDL renderer,
// decided once, on the SDL thread after its video started. ZPP_DRAW_PATH
// set to "software" or "gpu" forces one way; otherwise the renderer SDL
// picks for a window decides: none accelerated, SDL's software renderer or
// an OpenGL one whose GL_RENDERER names a software rasteriser means
// software.
bool SoftwareDrawing();

// A picture's planes as drawn: I420, rows of any stride.
struct SI420Planes {
    const std::uint8_t* arrData[3] = {};
    int arrStride[3] = {};
    int nWidth = 0;
    int nHeight = 0;
    bool bFullRange = false;
};

// A view's drawing comes in two steps, so that the SDL thread drawing every
// port's windows has the pictures of all of them converted at once, on a
// few threads of the plugin's: Start (SDL thread) clears around the picture
// and hands its conversion to those threads; Finish (SDL thread) waits for
// it, then what goes over the picture may be drawn (Renderer) and the
// surface shown (Present).
class CSoftwareDraw {
public:
    CSoftwareDraw() = default;
    ~CSoftwareDraw();  // waits for a conversion under way
    CSoftwareDraw(const CSoftwareDraw&) = delete;
    CSoftwareDraw& operator=(const CSoftwareDraw&) = delete;

    // Takes the window's surface; false when SDL gives none or one of a
    // pixel format libswscale does not write (the window is then left to a
    // renderer).
    bool Attach(SDL_Window* pWindow);
    int Width() const;
    int Height() const;
    // Where the picture's planes are packed when they are not drawn from
    // the decoded frame itself; they stay untouched until Finish.
    std::vector<std::uint8_t>& PackBuffer() { return m_vecPack; }
    SwsContext** PackScaler() { return m_packSws.Slot(); }
    // Starts drawing the src part of the picture into dst (window pixels,
    // before rotation: the rectangle turned clockwise about its centre, as
    // SDL's renderers take it), black around it; all black without a
    // picture (null). The planes' memory must last until Finish.
    void Start(const SI420Planes* pPicture, const SDL_Rect& stSrc, const SDL_Rect& stDst, int nRotation);
    // Waits for the picture; false (the window then black) when it could
    // not be drawn.
    bool Finish();
    // A renderer drawing onto the surface, for what goes over the picture.
    SDL_Renderer* Renderer();
    // Puts the surface on the screen.
    bool Present();

private:
    bool Scale(const SI420Planes& stPic, const SDL_Rect& stSrc, int nOutW, int nOutH, std::uint8_t* pDest,
               int nOutPitch);
    // On a conversion thread.
    void Convert();

    SDL_Window* m_pWindow = nullptr;
    SDL_Surface* m_pSurface = nullptr;  // the window's: SDL frees it
    SDL_Renderer* m_pRenderer = nullptr;
    int m_nFormat = -1;  // the surface's as libswscale names it
    mediahelp::CSwsSlot m_sws;
    mediahelp::CSwsSlot m_packSws;
    std::vector<std::uint8_t> m_vecPack;
    std::vector<std::uint8_t> m_vecTurn;  // the scaled picture before it is turned

    // The conversion handed over by Start.
    struct SJob {
        SI420Planes stPicture;
        SDL_Rect stSrc{};
        SDL_Rect stDst{};
        SDL_Rect stShown{};
        int nRotation = 0;
        bool bDone = false;
        bool bDrawn = false;
    };
    SJob m_stJob;
    bool m_bStarted = false;
    bool m_bLocked = false;
    std::mutex m_mtx;
    std::condition_variable m_cv;
};

}  // namespace zpp

#endif
