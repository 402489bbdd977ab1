/*
 * Keeps an Xlib connection and one top-level window, with child windows as cells when several
 * pictures are shown, and turns key presses into EKey values. Open has to succeed first: it stores
 * the connection, the window and the cells that the other methods work on, and without a
 * connection these return a neutral result. Window ids travel as void* and are cast back before
 * each Xlib call. Events are read in WaitKey alone, so closing the window takes effect when that
 * is called.
 */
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

// The pointer is an X window id in disguise, a number on the server; it must not be dereferenced.
Window Win(void* p)
{
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(p));
}

// A key in the terminal's codes: the arrows, else the character it types
// with the modifiers applied ('+' is shift and '=', Escape is 27).
int TypedOf(KeySym sym, const char* pszText, int nText)
{
    // The arrows type no character, so they are told by their KeySym before the text is looked at.
    // Anything that types no character or more than one gives -1. The cast keeps a byte such as
    // 0xE9 at 233 instead of a negative number.
    if (sym == XK_Left) {
        return CConsoleKeys::kLeft;
    }
    if (sym == XK_Right) {
        return CConsoleKeys::kRight;
    }
    return nText == 1 ? static_cast<unsigned char>(pszText[0]) : -1;
}

}  // namespace

// Destroying the window takes its cells with it, so they need no calls of their own. The
// connection goes last, since the destroy request travels over it.
CPlayWindow::~CPlayWindow()
{
    if (m_pDisplay != nullptr) {
        if (m_pHandle != nullptr) {
            XDestroyWindow(Dpy(m_pDisplay), Win(m_pHandle));
        }
        XCloseDisplay(Dpy(m_pDisplay));
    }
}

bool CPlayWindow::Open(int nWidth, int nHeight, const std::string& strTitle, int nCells)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        return false;
    }
    m_pDisplay = pDisplay;
    const int nScreen = DefaultScreen(pDisplay);
    // Five cells of 320 x 240 give 3 columns and 2 rows, a window of 960 x 480; cell 4 then sits
    // at column 1, row 1, that is at (320, 240).
    const int nColumns = nCells > 1 ? GridColumns(nCells) : 1;
    const int nRows = nCells > 1 ? GridRows(nCells) : 1;
    Window win = XCreateSimpleWindow(pDisplay, RootWindow(pDisplay, nScreen), 0, 0,
                                     static_cast<unsigned>(nWidth * nColumns), static_cast<unsigned>(nHeight * nRows),
                                     0, BlackPixel(pDisplay, nScreen), BlackPixel(pDisplay, nScreen));
    XStoreName(pDisplay, win, strTitle.c_str());
    XSelectInput(pDisplay, win, KeyPressMask | StructureNotifyMask);
    // Asks the window manager for a message when the user closes the window; otherwise it would
    // cut the connection, and Xlib would end the process.
    Atom atomDelete = XInternAtom(pDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(pDisplay, win, &atomDelete, 1);
    m_uDeleteAtom = atomDelete;
    for (int i = 0; nCells > 1 && i < nCells; ++i) {
        Window cell = XCreateSimpleWindow(pDisplay, win, (i % nColumns) * nWidth, (i / nColumns) * nHeight,
                                          static_cast<unsigned>(nWidth), static_cast<unsigned>(nHeight), 0,
                                          BlackPixel(pDisplay, nScreen), BlackPixel(pDisplay, nScreen));
        // Keys typed over a cell come here too, whoever else draws in it.
        XSelectInput(pDisplay, cell, KeyPressMask);
        m_vecCells.push_back(reinterpret_cast<void*>(static_cast<std::uintptr_t>(cell)));
    }
    XMapSubwindows(pDisplay, win);
    XMapWindow(pDisplay, win);
    // Xlib holds requests back in a buffer, and nothing here waits for an event, which would send
    // them.
    XFlush(pDisplay);
    m_pHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
    return true;
}

// Null for a number out of range, and for every number when Open was given one cell, as m_vecCells
// is then empty.
void* CPlayWindow::Cell(int nCell) const
{
    return nCell >= 0 && nCell < static_cast<int>(m_vecCells.size()) ? m_vecCells[static_cast<std::size_t>(nCell)]
                                                                     : nullptr;
}

// Asks the X server instead of counting m_vecCells, so direct children that others made in the
// window count too.
int CPlayWindow::CountChildren() const
{
    Display* pDisplay = Dpy(m_pDisplay);
    if (pDisplay == nullptr || m_pHandle == nullptr) {
        return 0;
    }
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned nChildren = 0;
    if (XQueryTree(pDisplay, Win(m_pHandle), &root, &parent, &pChildren, &nChildren) == 0) {
        return 0;
    }
    if (pChildren != nullptr) {
        XFree(pChildren);
    }
    return static_cast<int>(nChildren);
}

EKey CPlayWindow::WaitKey(int nTimeoutMs)
{
    Display* pDisplay = Dpy(m_pDisplay);
    if (pDisplay == nullptr) {
        return EKey::Nothing;
    }
    // Events Xlib has already read no longer make the connection readable; polling with some still
    // queued could wait the whole timeout for nothing.
    if (XPending(pDisplay) == 0) {
        pollfd stPoll{ConnectionNumber(pDisplay), POLLIN, 0};
        ::poll(&stPoll, 1, nTimeoutMs);
    }
    while (XPending(pDisplay) > 0) {
        XEvent ev;
        XNextEvent(pDisplay, &ev);
        if (ev.type == KeyPress) {
            char arrText[8] = {};
            KeySym sym = NoSymbol;
            const int nText = XLookupString(&ev.xkey, arrText, sizeof(arrText), &sym, nullptr);
            const EKey key = TypedKey(TypedOf(sym, arrText, nText));
            if (key != EKey::Nothing) {
                // Later events stay queued for the next call, so keys typed quickly are not lost.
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
    const int nCells = static_cast<int>(m_vecCells.size());
    const int nColumns = nCells > 1 ? GridColumns(nCells) : 1;
    const int nRows = nCells > 1 ? GridRows(nCells) : 1;
    const int nScreen = DefaultScreen(pDisplay);
    const double dRoomW = static_cast<double>(DisplayWidth(pDisplay, nScreen)) / nColumns;
    const double dRoomH = static_cast<double>(DisplayHeight(pDisplay, nScreen)) / nRows;
    // On a 1920 x 1080 screen, four cells have 960 x 540 each; a picture of 1920 x 1080 gets
    // min(1, 0.5, 0.5) = 0.5. The 1.0 keeps small pictures from being enlarged.
    const double dScale = std::min({1.0, dRoomW / nWidth, dRoomH / nHeight});
    // At least 1, because X refuses a window with a side of 0.
    const int nCellWidth = std::max(1, static_cast<int>(nWidth * dScale));
    const int nCellHeight = std::max(1, static_cast<int>(nHeight * dScale));
    // Built from the rounded cell size, so the cells fill the window exactly.
    nOutWidth = nCellWidth * nColumns;
    nOutHeight = nCellHeight * nRows;
    for (int i = 0; i < nCells; ++i) {
        XMoveResizeWindow(pDisplay, Win(m_vecCells[static_cast<std::size_t>(i)]), (i % nColumns) * nCellWidth,
                          (i / nColumns) * nCellHeight, static_cast<unsigned>(nCellWidth),
                          static_cast<unsigned>(nCellHeight));
    }
    XResizeWindow(pDisplay, Win(m_pHandle), static_cast<unsigned>(nOutWidth), static_cast<unsigned>(nOutHeight));
    XFlush(pDisplay);
}

}  // namespace tplay
