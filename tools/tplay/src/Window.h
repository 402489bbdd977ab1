// CPlayWindow: the window tplay play shows a file in, and the keys pressed in
// it. The platform's own window (an X11 window on Linux) so that its handle
// goes to TPLAY_Play as an application's would; one source file per
// platform (Window_<platform>.cpp).
#ifndef TPLAY_WINDOW_H
#define TPLAY_WINDOW_H

#include <string>

namespace tplay {

enum class EKey { Nothing, Pause, Back, Forward, Faster, Slower, Quit };

class CPlayWindow {
public:
    CPlayWindow() = default;
    ~CPlayWindow();
    CPlayWindow(const CPlayWindow&) = delete;
    CPlayWindow& operator=(const CPlayWindow&) = delete;

    // False when there is no window system (no X server).
    bool Open(int nWidth, int nHeight, const std::string& strTitle);
    // The handle for TPLAY_Play.
    void* Handle() const { return m_pHandle; }
    // The next key pressed within nTimeoutMs (closing the window is Quit).
    EKey WaitKey(int nTimeoutMs);
    // Sizes the window to a picture of nWidth x nHeight, scaled down as
    // little as the screen needs; gives the size it took.
    void Fit(int nWidth, int nHeight, int& nOutWidth, int& nOutHeight);

private:
    void* m_pDisplay = nullptr;
    void* m_pHandle = nullptr;
    unsigned long m_uDeleteAtom = 0;
};

}  // namespace tplay

#endif
