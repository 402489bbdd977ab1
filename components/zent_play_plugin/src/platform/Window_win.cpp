// Windows: the window handle is an HWND.
#include "platform/Window.h"

#include <windows.h>

namespace zpp {

const char* NativeVideoDriver()
{
    return "windows";
}

// Nothing to install: Win32 calls on a destroyed window return failure instead of ending the
// process.
void GuardNativeWindow(SDL_Window*) {}

bool NativeWindowSize(void* hWnd, int& nWidth, int& nHeight)
{
    RECT stRect{};
    // A minimized window passes both checks and reports 0 by 0; on failure the outputs stay
    // untouched.
    if (!IsWindow(static_cast<HWND>(hWnd)) || !GetClientRect(static_cast<HWND>(hWnd), &stRect)) {
        return false;
    }
    nWidth = stRect.right - stRect.left;
    nHeight = stRect.bottom - stRect.top;
    return true;
}

void* NativeDrawable(void* hWnd)
{
    // Null on failure; otherwise the same thread must release it.
    return GetDC(static_cast<HWND>(hWnd));
}

void ReleaseDrawable(void* hWnd, void* pDrawable)
{
    ReleaseDC(static_cast<HWND>(hWnd), static_cast<HDC>(pDrawable));
}

}  // namespace zpp
