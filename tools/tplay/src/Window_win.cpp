// Windows: a top-level window (a grid: with a child window a cell), owned by
// a thread of its own that pumps its messages. The plugin's SDL sends the
// window messages from its drawing thread and waits for their answer, while
// tplay's main thread may itself be waiting on the plugin: so the window's
// thread is never one that waits. Keys reach WaitKey through a queue.
#include "Window.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "krt/krt_win.h"

namespace tplay {

namespace {

constexpr const wchar_t* kFrameClass = L"TplayWindow";
constexpr const wchar_t* kCellClass = L"TplayCell";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// What the window's thread shares with the rest: the keys pressed, in order.
struct SShared {
    std::mutex mtx;
    std::condition_variable cv;
    std::deque<EKey> deqKeys;
    HWND hWnd = nullptr;
    std::vector<HWND> vecCells;
    bool bReady = false;
    DWORD dwThread = 0;
    std::thread th;

    void Push(EKey enKey)
    {
        {
            std::lock_guard<std::mutex> lock(mtx);
            deqKeys.push_back(enKey);
        }
        cv.notify_all();
    }
};

// A key of the window in the terminal's codes: characters, and the arrows.
int TypedOf(UINT uMsg, WPARAM wParam)
{
    if (uMsg == WM_CHAR) {
        return static_cast<int>(wParam);
    }
    return wParam == VK_LEFT ? CConsoleKeys::kLeft : wParam == VK_RIGHT ? CConsoleKeys::kRight : -1;
}

SShared* SharedOf(HWND hWnd)
{
    HWND hTop = GetAncestor(hWnd, GA_ROOT);
    return reinterpret_cast<SShared*>(GetWindowLongPtrW(hTop != nullptr ? hTop : hWnd, GWLP_USERDATA));
}

// Keys typed over a cell come here too (the cell passes them on), whoever
// else draws in it.
LRESULT OnKey(HWND hWnd, UINT uMsg, WPARAM wParam)
{
    SShared* p = SharedOf(hWnd);
    if (p != nullptr) {
        const EKey enKey = TypedKey(TypedOf(uMsg, wParam));
        if (enKey != EKey::Nothing) {
            p->Push(enKey);
        }
    }
    return 0;
}

LRESULT CALLBACK FrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CHAR:
    case WM_KEYDOWN:
        // Other key downs become characters (TranslateMessage).
        if (TypedOf(uMsg, wParam) >= 0) {
            return OnKey(hWnd, uMsg, wParam);
        }
        break;
    case WM_CLOSE:
        // Closing is Quit; the window goes when tplay is done with it.
        if (SShared* p = SharedOf(hWnd)) {
            p->Push(EKey::Quit);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CellProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if ((uMsg == WM_CHAR || uMsg == WM_KEYDOWN) && TypedOf(uMsg, wParam) >= 0) {
        return OnKey(hWnd, uMsg, wParam);
    }
    if (uMsg == WM_LBUTTONDOWN) {
        // Keys go to the window that has the focus.
        SetFocus(hWnd);
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void RegisterClasses()
{
    WNDCLASSW stClass{};
    stClass.hInstance = GetModuleHandleW(nullptr);
    stClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    stClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    stClass.lpfnWndProc = FrameProc;
    stClass.lpszClassName = kFrameClass;
    RegisterClassW(&stClass);
    stClass.lpfnWndProc = CellProc;
    stClass.lpszClassName = kCellClass;
    RegisterClassW(&stClass);
}

// The outer size of the window whose client area is w x h.
SIZE OuterSize(int w, int h)
{
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SShared* Get(void* p)
{
    return static_cast<SShared*>(p);
}

}  // namespace

CPlayWindow::~CPlayWindow()
{
    SShared* p = Get(m_pDisplay);
    if (p == nullptr) {
        return;
    }
    if (p->hWnd != nullptr) {
        // The window's own thread leaves its loop and destroys it.
        PostThreadMessageW(p->dwThread, WM_QUIT, 0, 0);
    }
    if (p->th.joinable()) {
        p->th.join();
    }
    delete p;
}

bool CPlayWindow::Open(int nWidth, int nHeight, const std::string& strTitle, int nCells)
{
    std::wstring strWideTitle;
    if (!KRT_Utf8ToWide(strTitle.c_str(), strWideTitle)) {
        strWideTitle = L"tplay";
    }
    auto* p = new SShared;
    m_pDisplay = p;
    const int nColumns = nCells > 1 ? GridColumns(nCells) : 1;
    const int nRows = nCells > 1 ? GridRows(nCells) : 1;
    p->th = std::thread([p, nWidth, nHeight, nCells, nColumns, nRows, strWideTitle] {
        RegisterClasses();
        const SIZE stOuter = OuterSize(nWidth * nColumns, nHeight * nRows);
        HWND hWnd = CreateWindowExW(0, kFrameClass, strWideTitle.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                    stOuter.cx, stOuter.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (hWnd != nullptr) {
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
            for (int i = 0; nCells > 1 && i < nCells; ++i) {
                HWND hCell = CreateWindowExW(0, kCellClass, L"", WS_CHILD | WS_VISIBLE, (i % nColumns) * nWidth,
                                             (i / nColumns) * nHeight, nWidth, nHeight, hWnd, nullptr,
                                             GetModuleHandleW(nullptr), nullptr);
                p->vecCells.push_back(hCell);
            }
            ShowWindow(hWnd, SW_SHOW);
            UpdateWindow(hWnd);
        }
        {
            std::lock_guard<std::mutex> lock(p->mtx);
            p->hWnd = hWnd;
            p->dwThread = GetCurrentThreadId();
            p->bReady = true;
        }
        p->cv.notify_all();
        if (hWnd == nullptr) {
            return;
        }
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(hWnd);
    });
    std::unique_lock<std::mutex> lock(p->mtx);
    p->cv.wait(lock, [&] { return p->bReady; });
    if (p->hWnd == nullptr) {
        // No window system (Wine without a display).
        return false;
    }
    m_pHandle = p->hWnd;
    for (HWND hCell : p->vecCells) {
        m_vecCells.push_back(hCell);
    }
    return true;
}

void* CPlayWindow::Cell(int nCell) const
{
    return nCell >= 0 && nCell < static_cast<int>(m_vecCells.size()) ? m_vecCells[static_cast<std::size_t>(nCell)]
                                                                     : nullptr;
}

int CPlayWindow::CountChildren() const
{
    if (m_pHandle == nullptr) {
        return 0;
    }
    // Direct children only, as on X11 (EnumChildWindows goes deeper).
    struct SCount {
        HWND hParent;
        int n;
    } st{static_cast<HWND>(m_pHandle), 0};
    EnumChildWindows(
        st.hParent,
        [](HWND hChild, LPARAM lParam) -> BOOL {
            auto* p = reinterpret_cast<SCount*>(lParam);
            if (GetAncestor(hChild, GA_PARENT) == p->hParent) {
                ++p->n;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&st));
    return st.n;
}

EKey CPlayWindow::WaitKey(int nTimeoutMs)
{
    SShared* p = Get(m_pDisplay);
    if (p == nullptr || m_pHandle == nullptr) {
        return EKey::Nothing;
    }
    std::unique_lock<std::mutex> lock(p->mtx);
    if (!p->cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return !p->deqKeys.empty(); })) {
        return EKey::Nothing;
    }
    const EKey enKey = p->deqKeys.front();
    p->deqKeys.pop_front();
    return enKey;
}

void CPlayWindow::Fit(int nWidth, int nHeight, int& nOutWidth, int& nOutHeight)
{
    nOutWidth = nWidth;
    nOutHeight = nHeight;
    if (m_pHandle == nullptr || nWidth <= 0 || nHeight <= 0) {
        return;
    }
    const int nCells = static_cast<int>(m_vecCells.size());
    const int nColumns = nCells > 1 ? GridColumns(nCells) : 1;
    const int nRows = nCells > 1 ? GridRows(nCells) : 1;
    // The room the desktop leaves beside the task bar.
    RECT stWork{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &stWork, 0);
    const double dRoomW = static_cast<double>(stWork.right - stWork.left) / nColumns;
    const double dRoomH = static_cast<double>(stWork.bottom - stWork.top) / nRows;
    const double dScale = std::min({1.0, dRoomW / nWidth, dRoomH / nHeight});
    const int nCellWidth = std::max(1, static_cast<int>(nWidth * dScale));
    const int nCellHeight = std::max(1, static_cast<int>(nHeight * dScale));
    nOutWidth = nCellWidth * nColumns;
    nOutHeight = nCellHeight * nRows;
    // From this thread: the window's thread answers what these send it.
    for (int i = 0; i < nCells; ++i) {
        SetWindowPos(static_cast<HWND>(m_vecCells[static_cast<std::size_t>(i)]), nullptr, (i % nColumns) * nCellWidth,
                     (i / nColumns) * nCellHeight, nCellWidth, nCellHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const SIZE stOuter = OuterSize(nOutWidth, nOutHeight);
    SetWindowPos(static_cast<HWND>(m_pHandle), nullptr, 0, 0, stOuter.cx, stOuter.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tplay
