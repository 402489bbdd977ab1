// Windows: tplay opens no window yet; play, of one file or several, stays
// headless there.
#include "Window.h"

namespace tplay {

CPlayWindow::~CPlayWindow() = default;

bool CPlayWindow::Open(int, int, const std::string&, int)
{
    return false;
}

void* CPlayWindow::Cell(int) const
{
    return nullptr;
}

int CPlayWindow::CountChildren() const
{
    return 0;
}

EKey CPlayWindow::WaitKey(int)
{
    return EKey::Nothing;
}

void CPlayWindow::Fit(int nWidth, int nHeight, int& nOutWidth, int& nOutHeight)
{
    nOutWidth = nWidth;
    nOutHeight = nHeight;
}

}  // namespace tplay
