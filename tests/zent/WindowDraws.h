// What the window tests share: the drawings a port's draw callback reports
// (and the zoom rectangles of the application-drawn type), the window
// handle TPLAY_Play takes for a test window, and a file played into one,
// paused on a drawn picture.
#ifndef TOLM_TEST_WINDOW_DRAWS_H
#define TOLM_TEST_WINDOW_DRAWS_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PlayctrlLib.h"
#include "Stage.h"
#include "XServer.h"
#include "tolm_playctrl.h"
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

// A handle playing the file into win, paused on a drawn picture. One
// decoding thread: these cases run under ThreadSanitizer too.
inline int PlayPausedInWindow(CPlayctrlLib& lib, const std::filesystem::path& path, unsigned long win, SDraws& draws)
{
    const int h = TPLAY_FN(lib, TPLAY_GetPlayHandle)("zent");
    EXPECT_EQ(0, TPLAY_FN(lib, TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    TPLAY_FN(lib, TPLAY_PlaySetDecodeThreadNum)(h, 1);
    TPLAY_FN(lib, TPLAY_SetDrawCallback)(h, &SDraws::OnDraw, &draws);
    EXPECT_EQ(0, TPLAY_FN(lib, TPLAY_Play)(h, WindowHandle(win)));
    EXPECT_TRUE(draws.After(0)) << "nothing was drawn";
    EXPECT_EQ(0, TPLAY_FN(lib, TPLAY_Pause)(h, 1));
    // Pictures presented before the pause may still be drawn: wait until
    // that is over, so each change after it is drawn exactly once.
    for (int n = -1; n != draws.Count();) {
        n = draws.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return h;
}

// Runs a change and waits until it has been drawn.
inline void ExpectDrawnAgain(SDraws& draws, const std::function<void()>& fnChange)
{
    const int n = draws.Count();
    fnChange();
    ASSERT_TRUE(draws.After(n)) << "not drawn again";
}

}  // namespace tolmtest

#endif
