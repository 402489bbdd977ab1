// CSdlHost: the one thread that makes every SDL2 call of the plugin except
// the sound device's own callback. SDL's video and its renderers belong to
// the thread that started them and SDL's start-up keeps unguarded counts, so
// the ports' windows are all drawn here, one after the other, and the sound
// device is opened here too. The thread starts with the first window or
// sound and lives to the end of the process (the last Play_Fini only drops
// the outputs).
#ifndef ZPP_SDL_HOST_H
#define ZPP_SDL_HOST_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zpp {

class CVideoOut;

class CSdlHost {
public:
    static CSdlHost& Instance();

    // Runs fn on the SDL thread and waits for it (at once when called there).
    void Call(const std::function<void()>& fn);
    // True on the SDL thread (a draw callback calling back).
    bool OnHostThread() const;

    // On the SDL thread: starts SDL's video with the platform's driver, or
    // its audio; false when that cannot be had here (no X server, no
    // sound device). A failed start is tried again at the next call.
    bool StartVideo();
    bool StartAudio();

    // Outputs drawn by the SDL thread whenever Wake is called, and at least
    // every interval ms while one asks to be refreshed.
    void AddOutput(const std::shared_ptr<CVideoOut>& pOut);
    void RemoveOutput(const CVideoOut* pOut);
    void Wake();

    // The last Play_Fini: every output is gone (SDL stays up).
    void Shutdown();

private:
    CSdlHost() = default;
    void EnsureThread();
    void Loop();

    mutable std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_deqTasks;
    std::vector<std::weak_ptr<CVideoOut>> m_vecOutputs;
    bool m_bWake = false;
    std::thread m_th;
    std::thread::id m_idThread;

    // SDL thread only.
    bool m_bVideo = false;
    bool m_bAudio = false;
};

}  // namespace zpp

#endif
