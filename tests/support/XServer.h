// CXServer: the window system of the window tests, to make the platform's
// own windows and read their pixels back; a window's number is its handle
// (an X11 Window id, an HWND). On X11 a private X server (Debian's Xvfb),
// started on a display number it picks itself (-displayfd), with DISPLAY
// pointing at it, and the test's own Xlib connection; one per test process
// (Shared): the plugin's SDL stays connected to it for the life of the
// process, and the server ends by itself when the process has gone
// (-terminate). On Windows, Win32 windows of a thread of the test's own
// (XServer_<platform>.cpp).
//
//   tolmtest::CXServer& x = tolmtest::CXServer::Shared();
//   if (!x.Ok()) GTEST_SKIP() << x.Error();
//   unsigned long win = x.NewWindow(0, 0, 320, 240);
//   auto img = x.Capture(win);   // RGB of every pixel
//   x.DestroyWindows();          // at the end of the test
#ifndef TOLM_TEST_X_SERVER_H
#define TOLM_TEST_X_SERVER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tolmtest {

struct SRgbImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint8_t> vecRgb;  // 3 bytes a pixel, rows from the top
    // The mean colour of a rectangle.
    void Mean(int x, int y, int w, int h, double arrOut[3]) const;
};

class CXServer {
public:
    static CXServer& Shared();
    CXServer();
    ~CXServer();
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;

    bool Ok() const { return m_pDisplay != nullptr; }
    const std::string& Error() const { return m_strError; }

    // A mapped top-level window at (x, y) of w x h with a grey background;
    // returns once it is on the screen.
    unsigned long NewWindow(int x, int y, int w, int h);
    void Resize(unsigned long win, int w, int h);
    SRgbImage Capture(unsigned long win);
    // The window a draw callback's drawable is of: the X11 Window itself,
    // the window of an HDC.
    unsigned long WindowOf(void* pDrawable) const;
    // Another program's top-level window whose title starts with strTitle,
    // 0 when there is none; a key (a character) typed into it.
    unsigned long FindTitled(const std::string& strTitle);
    void TypeKey(unsigned long win, char c);
    // Every window NewWindow made.
    void DestroyWindows();

private:
    std::vector<unsigned long> m_vecWindows;
    void* m_pDisplay = nullptr;
    int m_nPid = -1;
    std::string m_strError;
};

}  // namespace tolmtest

#endif
