// CPlayWindow: the window tplay play shows a file in, or several files in a
// grid of child windows, one a file, and the keys pressed in it. The
// platform's own window (an X11 window, a Win32 window) so that its handle
// goes to TPLAY_Play as an application's would; one source file per
// platform (Window_<platform>.cpp).
#ifndef TPLAY_WINDOW_H
#define TPLAY_WINDOW_H

#include <string>
#include <vector>

#include "Platform.h"

namespace tplay {

enum class EKey { Nothing, Pause, Back, Forward, Faster, Slower, Quit };

// A key typed (in the terminal: CConsoleKeys's codes), as the window names
// it.
inline EKey TypedKey(int nKey)
{
    switch (nKey) {
    case ' ':
        return EKey::Pause;
    case CConsoleKeys::kLeft:
        return EKey::Back;
    case CConsoleKeys::kRight:
        return EKey::Forward;
    case '+':
    case '=':
        return EKey::Faster;
    case '-':
        return EKey::Slower;
    case 'q':
    case 'Q':
    case CConsoleKeys::kEscape:
        return EKey::Quit;
    default:
        return EKey::Nothing;
    }
}

class CPlayWindow {
public:
    CPlayWindow() = default;
    ~CPlayWindow();
    CPlayWindow(const CPlayWindow&) = delete;
    CPlayWindow& operator=(const CPlayWindow&) = delete;

    // False when there is no window system (no X server; Wine without a
    // display). nCells above 1:
    // that many child windows of nWidth x nHeight each, in rows of
    // GridColumns(nCells).
    bool Open(int nWidth, int nHeight, const std::string& strTitle, int nCells = 1);
    // The handle for TPLAY_Play: the window's, or cell nCell's in a grid.
    void* Handle() const { return m_pHandle; }
    void* Cell(int nCell) const;
    // The child windows the window system holds for the window.
    int CountChildren() const;
    // The next key pressed within nTimeoutMs (closing the window is Quit).
    EKey WaitKey(int nTimeoutMs);
    // Sizes the window (a grid: each cell) to a picture of nWidth x nHeight,
    // scaled down as little as the screen needs; gives the window's size.
    void Fit(int nWidth, int nHeight, int& nOutWidth, int& nOutHeight);

private:
    void* m_pDisplay = nullptr;
    void* m_pHandle = nullptr;
    unsigned long m_uDeleteAtom = 0;
    std::vector<void*> m_vecCells;
};

// A grid of nCells is as near square as it goes: ceil(sqrt(nCells)) columns.
inline int GridColumns(int nCells)
{
    int nColumns = 1;
    while (nColumns * nColumns < nCells) {
        ++nColumns;
    }
    return nColumns;
}

inline int GridRows(int nCells)
{
    const int nColumns = GridColumns(nCells);
    return (nCells + nColumns - 1) / nColumns;
}

}  // namespace tplay

#endif
