// Windows: the windows are Win32 top-level windows with a frame, sized so
// that their client area is what was asked (SDL squeezes the client area of
// a borderless pop-up it did not make to nothing when it is resized), owned
// by a thread of their own that pumps their messages, as an application's UI thread would: SDL, drawing on the
// plugin's thread, sends them messages and waits for the answer. Pixels are
// read back with BitBlt from the window's device context. Under Wine the
// windows are X windows of the display Wine was started on (cmake/windows/
// wine-run starts an Xvfb for the window tests); without one no window can be
// made and Ok() is false.
#include "XServer.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Env.h"

namespace tolmtest {

namespace {

constexpr const wchar_t* kClass = L"TolmTestWindow";

HWND Hwnd(unsigned long win)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(win));
}

// The thread that owns every window and runs what the test asks of them.
class CUiThread {
public:
    CUiThread()
    {
        m_th = std::thread([this] { Loop(); });
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait(lock, [&] { return m_dwThread != 0; });
    }
    void Run(const std::function<void()>& fn)
    {
        std::mutex mtxDone;
        std::condition_variable cvDone;
        bool bDone = false;
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_deqTasks.push_back([&] {
                fn();
                std::lock_guard<std::mutex> lockDone(mtxDone);
                bDone = true;
                cvDone.notify_all();
            });
        }
        PostThreadMessageW(m_dwThread, WM_APP, 0, 0);
        std::unique_lock<std::mutex> lockDone(mtxDone);
        cvDone.wait(lockDone, [&] { return bDone; });
    }

private:
    void Loop()
    {
        MSG msg;
        // Makes the thread's message queue before anyone posts to it.
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_dwThread = GetCurrentThreadId();
        }
        m_cv.notify_all();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == WM_APP) {
                std::deque<std::function<void()>> deq;
                {
                    std::lock_guard<std::mutex> lock(m_mtx);
                    deq.swap(m_deqTasks);
                }
                for (auto& fn : deq) {
                    fn();
                }
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_deqTasks;
    DWORD m_dwThread = 0;
    std::thread m_th;  // never joined: lives as long as the process
};

CUiThread& Ui()
{
    static CUiThread* s_pUi = new CUiThread;
    return *s_pUi;
}

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// The outer size of a window whose client area is w x h.
SIZE OuterSize(int w, int h)
{
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, kStyle, FALSE, WS_EX_TOPMOST);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

bool ClientSize(HWND hWnd, int& w, int& h)
{
    RECT r{};
    if (!GetClientRect(hWnd, &r)) {
        return false;
    }
    w = r.right - r.left;
    h = r.bottom - r.top;
    return true;
}

// Until the window system shows it at its size, a capture would read
// nothing or the old size.
void WaitSize(HWND hWnd, int w, int h)
{
    for (int i = 0; i < 1000 && hWnd != nullptr; ++i) {
        int nW = 0;
        int nH = 0;
        if (IsWindowVisible(hWnd) && ClientSize(hWnd, nW, nH) && nW == w && nH == h) {
            return;
        }
        Sleep(5);
    }
}

}  // namespace

CXServer& CXServer::Shared()
{
    static CXServer* s_pServer = new CXServer;
    return *s_pServer;
}

CXServer::CXServer()
{
    bool bOk = false;
    Ui().Run([&] {
        WNDCLASSW stClass{};
        stClass.lpfnWndProc = DefWindowProcW;
        stClass.hInstance = GetModuleHandleW(nullptr);
        stClass.hbrBackground = CreateSolidBrush(RGB(128, 128, 128));
        stClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        stClass.lpszClassName = kClass;
        RegisterClassW(&stClass);
        // A first window shows whether there is a window system at all.
        HWND hWnd = CreateWindowExW(0, kClass, L"probe", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        bOk = hWnd != nullptr;
        if (bOk) {
            DestroyWindow(hWnd);
        }
    });
    if (bOk) {
        // BitBlt reads back what was drawn through GDI only: pictures a
        // Direct3D or OpenGL renderer presents are not in the window's
        // device context (under Wine never), so the plugin's SDL draws
        // with its software renderer here.
        SetEnvVar("SDL_RENDER_DRIVER", "software");
        m_pDisplay = reinterpret_cast<void*>(1);
    } else {
        m_strError = "no window can be made (under Wine: no X display)";
    }
}

CXServer::~CXServer() = default;

unsigned long CXServer::NewWindow(int x, int y, int w, int h)
{
    HWND hWnd = nullptr;
    Ui().Run([&] {
        const SIZE stOuter = OuterSize(w, h);
        hWnd = CreateWindowExW(WS_EX_TOPMOST, kClass, L"tolm test", kStyle, x, y, stOuter.cx, stOuter.cy, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        if (hWnd != nullptr) {
            UpdateWindow(hWnd);
        }
    });
    WaitSize(hWnd, w, h);
    const auto win = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hWnd));
    m_vecWindows.push_back(win);
    return win;
}

void CXServer::DestroyWindows()
{
    Ui().Run([&] {
        for (unsigned long win : m_vecWindows) {
            DestroyWindow(Hwnd(win));
        }
    });
    m_vecWindows.clear();
}

void CXServer::Resize(unsigned long win, int w, int h)
{
    const SIZE stOuter = OuterSize(w, h);
    Ui().Run([&] {
        SetWindowPos(Hwnd(win), nullptr, 0, 0, stOuter.cx, stOuter.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
    WaitSize(Hwnd(win), w, h);
}

unsigned long CXServer::FindTitled(const std::string& strTitle)
{
    struct SFind {
        std::wstring strTitle;
        HWND hFound;
    } st{std::wstring(strTitle.begin(), strTitle.end()), nullptr};  // ASCII titles
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* p = reinterpret_cast<SFind*>(lParam);
            wchar_t arrTitle[512] = {};
            GetWindowTextW(hWnd, arrTitle, 512);
            if (std::wstring(arrTitle).rfind(p->strTitle, 0) == 0) {
                p->hFound = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&st));
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(st.hFound));
}

void CXServer::TypeKey(unsigned long win, char c)
{
    PostMessageW(Hwnd(win), WM_CHAR, static_cast<WPARAM>(c), 0);
}

unsigned long CXServer::WindowOf(void* pDrawable) const
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(WindowFromDC(static_cast<HDC>(pDrawable))));
}

SRgbImage CXServer::Capture(unsigned long win)
{
    SRgbImage img;
    HWND hWnd = Hwnd(win);
    int w = 0;
    int h = 0;
    if (!ClientSize(hWnd, w, h) || w <= 0 || h <= 0) {
        return img;
    }
    HDC hdcWin = GetDC(hWnd);
    HDC hdcMem = CreateCompatibleDC(hdcWin);
    BITMAPINFO stInfo{};
    stInfo.bmiHeader.biSize = sizeof(stInfo.bmiHeader);
    stInfo.bmiHeader.biWidth = w;
    stInfo.bmiHeader.biHeight = -h;  // rows from the top
    stInfo.bmiHeader.biPlanes = 1;
    stInfo.bmiHeader.biBitCount = 32;
    stInfo.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hdcWin, &stInfo, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hBitmap != nullptr) {
        HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
        if (BitBlt(hdcMem, 0, 0, w, h, hdcWin, 0, 0, SRCCOPY)) {
            GdiFlush();
            img.nWidth = w;
            img.nHeight = h;
            img.vecRgb.resize(static_cast<std::size_t>(w) * h * 3);
            const auto* pSrc = static_cast<const std::uint8_t*>(pBits);
            for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
                // BGRX to RGB.
                img.vecRgb[i * 3] = pSrc[i * 4 + 2];
                img.vecRgb[i * 3 + 1] = pSrc[i * 4 + 1];
                img.vecRgb[i * 3 + 2] = pSrc[i * 4];
            }
        }
        SelectObject(hdcMem, hOld);
        DeleteObject(hBitmap);
    }
    DeleteDC(hdcMem);
    ReleaseDC(hWnd, hdcWin);
    return img;
}

}  // namespace tolmtest
