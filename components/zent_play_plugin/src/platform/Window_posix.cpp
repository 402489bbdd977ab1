// X11: the window handle is the Window id. Sizes are read on a connection of
// our own, opened on first use and kept.
#include "platform/Window.h"

#include <cstdint>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace zpp {

namespace {

Display* g_pDisplay = nullptr;
Display* g_pSdlDisplay = nullptr;
XErrorHandler g_pfnPrevious = nullptr;

// Requests on a window the application has just destroyed fail with
// BadWindow or BadDrawable; Xlib's default handler would end the process.
// Those are let pass (the next size check ends drawing there); anything
// else, and every error of the application's own connections, goes to the
// handler that was in place.
int OnXError(Display* pDisplay, XErrorEvent* pEvent)
{
    const bool bOurs = pDisplay == g_pDisplay || pDisplay == g_pSdlDisplay;
    if (bOurs &&
        (pEvent->error_code == BadWindow || pEvent->error_code == BadDrawable || pEvent->error_code == BadMatch)) {
        return 0;
    }
    return g_pfnPrevious != nullptr ? g_pfnPrevious(pDisplay, pEvent) : 0;
}

void InstallGuard()
{
    if (g_pfnPrevious == nullptr) {
        // After SDL's own handler, which it put in place when its video started.
        g_pfnPrevious = XSetErrorHandler(&OnXError);
    }
}

Window ToWindow(void* hWnd)
{
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(hWnd));
}

}  // namespace

const char* NativeVideoDriver()
{
    return "x11";
}

void GuardNativeWindow(SDL_Window* pWindow)
{
    SDL_SysWMinfo stInfo;
    SDL_VERSION(&stInfo.version);
    if (SDL_GetWindowWMInfo(pWindow, &stInfo) == SDL_TRUE && stInfo.subsystem == SDL_SYSWM_X11) {
        g_pSdlDisplay = stInfo.info.x11.display;
    }
    InstallGuard();
}

bool NativeWindowSize(void* hWnd, int& nWidth, int& nHeight)
{
    if (g_pDisplay == nullptr) {
        g_pDisplay = XOpenDisplay(nullptr);
        if (g_pDisplay == nullptr) {
            return false;
        }
        InstallGuard();
    }
    XWindowAttributes stAttr{};
    if (XGetWindowAttributes(g_pDisplay, ToWindow(hWnd), &stAttr) == 0) {
        return false;
    }
    nWidth = stAttr.width;
    nHeight = stAttr.height;
    return true;
}

void* NativeDrawable(void* hWnd)
{
    return hWnd;
}

void ReleaseDrawable(void*, void*) {}

}  // namespace zpp
