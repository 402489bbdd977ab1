// Instances that outlive their handles while other threads free them, with
// the library's code and the real probe plugin in this process; run under
// ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "Probe.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

using namespace tolmtest;

namespace {

// All threads wait here until every one has arrived.
class CBarrier {
public:
    explicit CBarrier(int iCount) : m_iCount(iCount) {}
    void Wait()
    {
        const int iPhase = m_iPhase.load();
        if (m_iArrived.fetch_add(1) + 1 == m_iCount) {
            m_iArrived.store(0);
            m_iPhase.fetch_add(1);
        } else {
            while (m_iPhase.load() == iPhase) {
                std::this_thread::yield();
            }
        }
    }

private:
    const int m_iCount;
    std::atomic<int> m_iArrived{0};
    std::atomic<int> m_iPhase{0};
};

TEST(InProcessConcurrency, ReferencesTakenBeforeTheFreeOutliveTheirHandles)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    constexpr int kThreads = 8;
    std::vector<int> vecHandles;
    for (int i = 0; i < kThreads; ++i) {
        vecHandles.push_back(TPLAY_GetPlayHandle(i % 2 == 0 ? "zent" : "db33"));
        ASSERT_GE(vecHandles.back(), 0);
    }
    CBarrier barrier(kThreads * 2);
    std::atomic<int> iFailures{0};
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < kThreads; ++i) {
        // A user of the handle: takes its reference, then works on after the free.
        vecThreads.emplace_back([&, i] {
            boost::shared_ptr<CPlayPlugin> sp = GetPlayHandleMgr().FindHandle(vecHandles[i]);
            if (!sp || sp->GetLastError() != 0x5A5A0001u) {
                ++iFailures;
            }
            barrier.Wait();  // references taken
            barrier.Wait();  // handles freed
            if (sp->GetPort() != nullptr || sp->GetLastError() != TPLAY_ERR_PLUGIN ||
                sp->GetPlayHandle() != vecHandles[i]) {
                ++iFailures;
            }
        });
        // Its freer, running beside the freers of the other handles; freeing
        // again finds the handle gone.
        vecThreads.emplace_back([&, i] {
            barrier.Wait();
            const int iResult = TPLAY_FreePlayHandle(vecHandles[i]);
            const int iSecond = TPLAY_FreePlayHandle(vecHandles[i]);
            if (iResult != 0) {
                ++iFailures;
            }
            if (iSecond != -1 || TPLAY_GetLastError() != TPLAY_ERR_HANDLE) {
                ++iFailures;
            }
            barrier.Wait();
        });
    }
    for (auto& th : vecThreads) {
        th.join();
    }
    EXPECT_EQ(iFailures.load(), 0);
    EXPECT_EQ(probe.Count("Play_FreePlayHandle"), kThreads) << "each port is returned once";
    EXPECT_TRUE(probe.LivePorts().empty());
    EXPECT_TRUE(probe.Violations().empty());
    TPLAY_Fini();
}

}  // namespace
