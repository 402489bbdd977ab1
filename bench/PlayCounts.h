// What the play plugin's benchmarks count through the library's callbacks,
// and the process CPU time they measure (POSIX getrusage: these benchmarks
// are built on Linux only).
#ifndef TOLM_BENCH_PLAY_COUNTS_H
#define TOLM_BENCH_PLAY_COUNTS_H

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tolmbench {

struct SCounts {
    std::mutex mtx;
    std::condition_variable cv;
    int nShown = 0;
    int nDraws = 0;
    int nEnds = 0;
    static void OnShown(int, void*, int, void*, void* pUser)
    {
        auto* p = static_cast<SCounts*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        ++p->nShown;
    }
    static void OnDraw(int, void* pDc, void* pUser)
    {
        auto* p = static_cast<SCounts*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        // Headless draws come with no device context: only window drawings count.
        if (pDc != nullptr) {
            ++p->nDraws;
        }
        p->cv.notify_all();
    }
    static void OnEnd(int, void* pUser)
    {
        auto* p = static_cast<SCounts*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        ++p->nEnds;
        p->cv.notify_all();
    }
    bool Wait(const std::function<bool()>& fn)
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, std::chrono::seconds(120), fn);
    }
};

inline double CpuSeconds()
{
    rusage st{};
    getrusage(RUSAGE_SELF, &st);
    return static_cast<double>(st.ru_utime.tv_sec + st.ru_stime.tv_sec) +
           static_cast<double>(st.ru_utime.tv_usec + st.ru_stime.tv_usec) / 1e6;
}

}  // namespace tolmbench

#endif
