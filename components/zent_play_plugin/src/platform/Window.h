// The platform's side of drawing into an application's window: which SDL2
// video driver serves the platform's window handles, and what SDL does not
// tell about a window it did not create. Called on the display thread only.
#ifndef ZPP_WINDOW_H
#define ZPP_WINDOW_H

struct SDL_Window;

namespace zpp {

// The SDL video driver for the platform's own window handles ("x11",
// "windows").
const char* NativeVideoDriver();

// Called for each window SDL took over: keeps a window the application
// destroyed while it was drawn into from ending the process.
void GuardNativeWindow(SDL_Window* pWindow);

// The drawable size of the application's window in pixels; false when the
// window is gone.
bool NativeWindowSize(void* hWnd, int& nWidth, int& nHeight);

// What the draw callback gets for the window: the X11 Window id, an HDC.
// ReleaseDrawable gives back what NativeDrawable took.
void* NativeDrawable(void* hWnd);
void ReleaseDrawable(void* hWnd, void* pDrawable);

}  // namespace zpp

#endif
