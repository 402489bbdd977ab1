// What the window tests share: the drawings a port's draw callback reports
// (and the zoom rectangles of the application-drawn type), and the window
// handle TPLAY_Play takes for a test window.
#ifndef TOLM_TEST_WINDOW_DRAWS_H
#define TOLM_TEST_WINDOW_DRAWS_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "XServer.h"
#include "zent_play_plugin.h"

namespace tolmtest {

struct SDraws {
    std::mutex mtx;
    std::condition_variable cv;
    int n = 0;
    unsigned long winLast = 0;  // the window of the last drawable handed over
    std::vector<ZPP_RECT> vecZooms;
    static void OnDraw(int, void* pDc, void* pUser)
    {
        auto* p = static_cast<SDraws*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        ++p->n;
        p->winLast = CXServer::Shared().WindowOf(pDc);
        p->cv.notify_all();
    }
    static void OnZoom(int, void* pRect, void* pUser)
    {
        auto* p = static_cast<SDraws*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecZooms.push_back(*static_cast<ZPP_RECT*>(pRect));
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return n;
    }
    // Waits for a drawing after the nth.
    bool After(int nSeen)
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return n > nSeen; });
    }
};

inline void* WindowHandle(unsigned long win)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
}

}  // namespace tolmtest

#endif
