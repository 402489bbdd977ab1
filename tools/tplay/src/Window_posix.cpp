#include "Window.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace tplay {

namespace {

Display* Dpy(void* p)
{
    return static_cast<Display*>(p);
}

Window Win(void* p)
{
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(p));
}

EKey KeyOf(KeySym sym)
{
    switch (sym) {
    case XK_space:
        return EKey::Pause;
    case XK_Left:
        return EKey::Back;
    case XK_Right:
        return EKey::Forward;
    case XK_plus:
    case XK_equal:
    case XK_KP_Add:
        return EKey::Faster;
    case XK_minus:
    case XK_KP_Subtract:
        return EKey::Slower;
    case XK_q:
    case XK_Q:
    case XK_Escape:
        return EKey::Quit;
    default:
        return EKey::Nothing;
    }
}

}  // namespace

CPlayWindow::~CPlayWindow()
{
    if (m_pDisplay != nullptr) {
        if (m_pHandle != nullptr) {
            XDestroyWindow(Dpy(m_pDisplay), Win(m_pHandle));
        }
        XCloseDisplay(Dpy(m_pDisplay));
    }
}

bool CPlayWindow::Open(int nWidth, int nHeight, const std::string& strTitle)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        return false;
    }
    m_pDisplay = pDisplay;
    const int nScreen = DefaultScreen(pDisplay);
    Window win = XCreateSimpleWindow(pDisplay, RootWindow(pDisplay, nScreen), 0, 0, static_cast<unsigned>(nWidth),
                                     static_cast<unsigned>(nHeight), 0, BlackPixel(pDisplay, nScreen),
                                     BlackPixel(pDisplay, nScreen));
    XStoreName(pDisplay, win, strTitle.c_str());
    XSelectInput(pDisplay, win, KeyPressMask | StructureNotifyMask);
    Atom atomDelete = XInternAtom(pDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(pDisplay, win, &atomDelete, 1);
    m_uDeleteAtom = atomDelete;
    XMapWindow(pDisplay, win);
    XFlush(pDisplay);
    m_pHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
    return true;
}

EKey CPlayWindow::WaitKey(int nTimeoutMs)
{
    Display* pDisplay = Dpy(m_pDisplay);
    if (pDisplay == nullptr) {
        return EKey::Nothing;
    }
    if (XPending(pDisplay) == 0) {
        pollfd stPoll{ConnectionNumber(pDisplay), POLLIN, 0};
        ::poll(&stPoll, 1, nTimeoutMs);
    }
    while (XPending(pDisplay) > 0) {
        XEvent ev;
        XNextEvent(pDisplay, &ev);
        if (ev.type == KeyPress) {
            // The symbol with the modifiers applied ('+' is shift and '=').
            char arrText[8] = {};
            KeySym sym = NoSymbol;
            XLookupString(&ev.xkey, arrText, sizeof(arrText), &sym, nullptr);
            const EKey key = KeyOf(sym);
            if (key != EKey::Nothing) {
                return key;
            }
        } else if (ev.type == ClientMessage && static_cast<unsigned long>(ev.xclient.data.l[0]) == m_uDeleteAtom) {
            return EKey::Quit;
        }
    }
    return EKey::Nothing;
}

void CPlayWindow::Fit(int nWidth, int nHeight, int& nOutWidth, int& nOutHeight)
{
    nOutWidth = nWidth;
    nOutHeight = nHeight;
    Display* pDisplay = Dpy(m_pDisplay);
    if (pDisplay == nullptr || nWidth <= 0 || nHeight <= 0) {
        return;
    }
    const int nScreen = DefaultScreen(pDisplay);
    const double dRoomW = DisplayWidth(pDisplay, nScreen);
    const double dRoomH = DisplayHeight(pDisplay, nScreen);
    const double dScale = std::min({1.0, dRoomW / nWidth, dRoomH / nHeight});
    nOutWidth = std::max(1, static_cast<int>(nWidth * dScale));
    nOutHeight = std::max(1, static_cast<int>(nHeight * dScale));
    XResizeWindow(pDisplay, Win(m_pHandle), static_cast<unsigned>(nOutWidth), static_cast<unsigned>(nOutHeight));
    XFlush(pDisplay);
}

}  // namespace tplay
