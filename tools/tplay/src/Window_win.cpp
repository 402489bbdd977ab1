// Windows: tplay opens no window yet; play stays headless there.
#include "Window.h"

namespace tplay {

CPlayWindow::~CPlayWindow() = default;

bool CPlayWindow::Open(int, int, const std::string&)
{
    return false;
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
