/*
 * Starts an Xvfb process, learns its display number through a pipe and opens an Xlib connection to
 * it; the rest works over that connection. Windows are made, resized and captured by sending a
 * request and then syncing or polling, because Xlib buffers requests and the server carries them
 * out later. The window methods need a constructor that succeeded, since they use the display
 * pointer unchecked.
 */
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Env.h"

extern char** environ;

namespace tolmtest {

namespace {

Display* Dpy(void* p)
{
    return static_cast<Display*>(p);
}

// Waits until the window's geometry is what was asked, so that a capture
// right after sees the new size.
void WaitSize(Display* pDisplay, Window win, int w, int h)
{
    // Gives up silently after five seconds, so a caller learns of a timeout only from what it
    // captures next.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < tEnd) {
        XWindowAttributes stAttr{};
        XSync(pDisplay, False);
        // Size alone is not enough: XGetImage fails on a window that is not viewable.
        if (XGetWindowAttributes(pDisplay, win, &stAttr) != 0 && stAttr.width == w && stAttr.height == h &&
            stAttr.map_state == IsViewable) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

CXServer& CXServer::Shared()
{
    // Never destroyed: its connection keeps the server up to the process's end.
    static CXServer* s_pServer = new CXServer;
    return *s_pServer;
}

CXServer::CXServer()
{
    int arrFds[2];
    if (::pipe(arrFds) != 0) {
        m_strError = "pipe failed";
        return;
    }
    // The server writes the display number it chose to this descriptor.
    const std::string strFd = std::to_string(arrFds[1]);
    // The descriptor number means the same in the child because the write end is made without
    // close-on-exec and so is inherited.
    std::vector<std::string> vecArgs = {"Xvfb",         "-displayfd", strFd, "-screen",   "0",
                                        "1280x1024x24", "-nolisten",  "tcp", "-terminate"};
    std::vector<char*> vecArgv;
    for (auto& s : vecArgs) {
        // These pointers reach into the strings of vecArgs, which must stay unchanged until the
        // spawn.
        vecArgv.push_back(s.data());
    }
    vecArgv.push_back(nullptr);
    ::fcntl(arrFds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = -1;
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, 2, "/dev/null", O_WRONLY, 0);
    const int nErr = posix_spawnp(&pid, "Xvfb", &stActions, nullptr, vecArgv.data(), environ);
    posix_spawn_file_actions_destroy(&stActions);
    ::close(arrFds[1]);
    if (nErr != 0) {
        ::close(arrFds[0]);
        m_strError = "Xvfb cannot be started (is the xvfb package installed?)";
        return;
    }
    // Recorded before the display is known, so that the destructor also ends a server that started
    // but could not be used.
    m_nPid = pid;
    std::string strNumber;
    pollfd stPoll{arrFds[0], POLLIN, 0};
    // Ten seconds are allowed for each byte, not for the whole number. If the server dies early,
    // read reports end of file, because our copy of the write end is already closed. From "99" and
    // a newline, strNumber becomes "99" and the display ":99".
    while (::poll(&stPoll, 1, 10000) > 0) {
        char c;
        if (::read(arrFds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        strNumber += c;
    }
    ::close(arrFds[0]);
    if (strNumber.empty()) {
        m_strError = "Xvfb told no display number";
        return;
    }
    const std::string strDisplay = ":" + strNumber;
    SetEnvVar("DISPLAY", strDisplay);
    // No session bus here: without an address libdbus would start one of its
    // own (dbus-launch) when SDL's video looks for input methods.
    SetEnvVar("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolm-test-bus");
    m_pDisplay = XOpenDisplay(strDisplay.c_str());
    if (m_pDisplay == nullptr) {
        m_strError = "cannot connect to Xvfb at " + strDisplay;
    }
}

CXServer::~CXServer()
{
    // The connection closes before the server is stopped: Xlib ends the whole process when it
    // finds its connection broken.
    if (m_pDisplay != nullptr) {
        XCloseDisplay(Dpy(m_pDisplay));
    }
    if (m_nPid > 0) {
        ::kill(m_nPid, SIGTERM);
        int nStatus = 0;
        ::waitpid(m_nPid, &nStatus, 0);
    }
}

unsigned long CXServer::NewWindow(int x, int y, int w, int h)
{
    Display* pDisplay = Dpy(m_pDisplay);
    const int nScreen = DefaultScreen(pDisplay);
    XSetWindowAttributes stAttr{};
    // All three bytes are equal, so Capture reads untouched background as 128, 128, 128.
    stAttr.background_pixel = 0x808080;
    stAttr.override_redirect = True;  // no window manager: placed where asked
    Window win =
        XCreateWindow(pDisplay, RootWindow(pDisplay, nScreen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &stAttr);
    XMapRaised(pDisplay, win);
    WaitSize(pDisplay, win, w, h);
    m_vecWindows.push_back(win);
    return win;
}

void CXServer::DestroyWindows()
{
    for (unsigned long win : m_vecWindows) {
        XDestroyWindow(Dpy(m_pDisplay), win);
    }
    m_vecWindows.clear();
    XSync(Dpy(m_pDisplay), False);
}

void CXServer::Resize(unsigned long win, int w, int h)
{
    XResizeWindow(Dpy(m_pDisplay), win, static_cast<unsigned>(w), static_cast<unsigned>(h));
    WaitSize(Dpy(m_pDisplay), win, w, h);
}

// Looks only at direct children of the root, from the bottom of the stacking order up, and the
// first match wins. An empty strTitle matches the first window that has a name.
unsigned long CXServer::FindTitled(const std::string& strTitle)
{
    Display* pDisplay = Dpy(m_pDisplay);
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned nChildren = 0;
    unsigned long winFound = 0;
    XSync(pDisplay, False);
    if (XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &nChildren) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < nChildren && winFound == 0; ++i) {
        char* pszName = nullptr;
        if (XFetchName(pDisplay, pChildren[i], &pszName) != 0 && pszName != nullptr) {
            // Searching backwards from position 0 can match only at the start: "tplay" finds
            // "tplay - clip" but not "my tplay".
            if (std::string(pszName).rfind(strTitle, 0) == 0) {
                winFound = pChildren[i];
            }
            XFree(pszName);
        }
    }
    if (pChildren != nullptr) {
        XFree(pChildren);
    }
    return winFound;
}

void CXServer::TypeKey(unsigned long win, char c)
{
    Display* pDisplay = Dpy(m_pDisplay);
    // A letter or digit is its own keysym name, so a one-character string is enough for the
    // lookup. The modifier state stays 0, so no Shift is reported.
    const char arrName[2] = {c, 0};
    XKeyEvent ev{};
    ev.type = KeyPress;
    ev.display = pDisplay;
    ev.window = win;
    ev.root = DefaultRootWindow(pDisplay);
    ev.same_screen = True;
    ev.keycode = XKeysymToKeycode(pDisplay, XStringToKeysym(arrName));
    XSendEvent(pDisplay, win, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    XSync(pDisplay, False);
}

// The pointer carries the window id itself as a number and must not be dereferenced.
unsigned long CXServer::WindowOf(void* pDrawable) const
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pDrawable));
}

// The window must lie wholly on the screen, or XGetImage is refused. When the attributes or the
// image cannot be had, the result is an empty 0 x 0 picture.
SRgbImage CXServer::Capture(unsigned long win)
{
    Display* pDisplay = Dpy(m_pDisplay);
    SRgbImage img;
    XWindowAttributes stAttr{};
    // This settles only requests of this connection; what another connection, such as SDL's, has
    // yet to send is not waited for.
    XSync(pDisplay, False);
    if (XGetWindowAttributes(pDisplay, win, &stAttr) == 0) {
        return img;
    }
    XImage* pImage = XGetImage(pDisplay, win, 0, 0, static_cast<unsigned>(stAttr.width),
                               static_cast<unsigned>(stAttr.height), AllPlanes, ZPixmap);
    if (pImage == nullptr) {
        return img;
    }
    img.nWidth = stAttr.width;
    img.nHeight = stAttr.height;
    img.vecRgb.resize(static_cast<std::size_t>(img.nWidth) * img.nHeight * 3);
    for (int j = 0; j < img.nHeight; ++j) {
        for (int i = 0; i < img.nWidth; ++i) {
            // A pixel of 0x336699 is stored as the bytes 0x33, 0x66, 0x99.
            const unsigned long p = XGetPixel(pImage, i, j);
            std::uint8_t* pOut = &img.vecRgb[(static_cast<std::size_t>(j) * img.nWidth + i) * 3];
            // The 24-bit TrueColor visual the server was started with.
            pOut[0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
            pOut[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
            pOut[2] = static_cast<std::uint8_t>(p & 0xFF);
        }
    }
    // Frees the pixel data along with the image structure.
    XDestroyImage(pImage);
    return img;
}

}  // namespace tolmtest
