#include "output/SdlHost.h"

#include <SDL.h>

#include "output/VideoOut.h"
#include "platform/Platform.h"
#include "platform/Window.h"

namespace zpp {

namespace {

// Without pictures to draw, events are still taken off SDL's queue this often.
constexpr auto kIdleWait = std::chrono::milliseconds(100);

}  // namespace

CSdlHost& CSdlHost::Instance()
{
    // Never destroyed, and its thread never ends: SDL's video belongs to the
    // thread that started it, and shutting SDL down would unload libraries
    // (GL drivers) that keep memory they allocated. So SDL stays up from the
    // first window or sound to the end of the process.
    static CSdlHost* s_pHost = new CSdlHost;
    return *s_pHost;
}

void CSdlHost::EnsureThread()
{
    // m_mtx held.
    if (!m_th.joinable()) {
        KeepModuleLoaded();
        m_th = std::thread([this] { Loop(); });
        m_idThread = m_th.get_id();
    }
}

bool CSdlHost::OnHostThread() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_th.joinable() && std::this_thread::get_id() == m_idThread;
}

void CSdlHost::Call(const std::function<void()>& fn)
{
    if (OnHostThread()) {
        fn();
        return;
    }
    std::mutex mtxDone;
    std::condition_variable cvDone;
    bool bDone = false;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        EnsureThread();
        m_deqTasks.push_back([&] {
            fn();
            std::lock_guard<std::mutex> lockDone(mtxDone);
            bDone = true;
            cvDone.notify_all();
        });
    }
    m_cv.notify_all();
    std::unique_lock<std::mutex> lockDone(mtxDone);
    cvDone.wait(lockDone, [&] { return bDone; });
}

bool CSdlHost::StartVideo()
{
    if (!m_bVideo) {
        // The window handles the application gives are the platform's own,
        // so only that driver serves; another (Wayland, KMS) would take
        // them for something else.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, NativeVideoDriver());
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A window's surface is the platform's own framebuffer (shared
        // memory on X11), not a texture of an OpenGL renderer: it serves
        // where there is no GPU.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    return m_bVideo;
}

bool CSdlHost::StartAudio()
{
    if (!m_bAudio) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        QuietSystemSoundLog();
        m_bAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return m_bAudio;
}

void CSdlHost::AddOutput(const std::shared_ptr<CVideoOut>& pOut)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        EnsureThread();
        m_vecOutputs.push_back(pOut);
        m_bWake = true;
    }
    m_cv.notify_all();
}

void CSdlHost::RemoveOutput(const CVideoOut* pOut)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (auto it = m_vecOutputs.begin(); it != m_vecOutputs.end();) {
        auto p = it->lock();
        it = (!p || p.get() == pOut) ? m_vecOutputs.erase(it) : it + 1;
    }
}

void CSdlHost::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bWake = true;
    }
    m_cv.notify_all();
}

void CSdlHost::Loop()
{
    std::vector<std::shared_ptr<CVideoOut>> vecOutputs;
    auto tNext = std::chrono::steady_clock::now();
    for (;;) {
        std::deque<std::function<void()>> deqTasks;
        {
            std::unique_lock<std::mutex> lock(m_mtx);
            m_cv.wait_until(lock, tNext, [&] { return m_bWake || !m_deqTasks.empty(); });
            m_bWake = false;
            deqTasks.swap(m_deqTasks);
            vecOutputs.clear();
            for (auto& pWeak : m_vecOutputs) {
                if (auto p = pWeak.lock()) {
                    vecOutputs.push_back(std::move(p));
                }
            }
        }
        for (auto& fnTask : deqTasks) {
            fnTask();
        }
        const auto tNow = std::chrono::steady_clock::now();
        // Without video there is nothing to look at until a task comes.
        tNext = tNow + (m_bVideo ? kIdleWait : std::chrono::hours(24));
        for (auto& pOut : vecOutputs) {
            auto tDue = pOut->Draw(tNow);
            if (tDue < tNext) {
                tNext = tDue;
            }
        }
        for (auto& pOut : vecOutputs) {
            pOut->Finish();
        }
        vecOutputs.clear();
        if (m_bVideo) {
            // Windows SDL took over still post events; nobody here reads them.
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
    }
}

void CSdlHost::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_vecOutputs.clear();
}

}  // namespace zpp
