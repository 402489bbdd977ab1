// CXServer: a private X server (Debian's Xvfb) for the window tests, started
// on a display number it picks itself (-displayfd), with DISPLAY pointing at
// it, and the test's own Xlib connection to make windows and read their
// pixels back. One per test process (Shared): the plugin's SDL stays
// connected to it for the life of the process, and the server ends by itself
// when the process has gone (-terminate). X11 only (XServer_posix.cpp).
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
