// Lookups racing the creation and release of handles, with the library's code
// and the real probe plugin in this process; run under ThreadSanitizer.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "Probe.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

using namespace tolmtest;

namespace {

// Handles are freed one after another while other threads look them up and
// call on handles that stay; a third kind of thread keeps creating and
// freeing handles of its own, so the table changes shape throughout. Once a
// free has returned, no lookup may find that instance again, and the calls on
// the handles that stay reach their ports every time.
TEST(HandleRaces, NoLookupAfterAReturnedFreeFindsTheInstance)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    constexpr int kVictims = 48;
    constexpr int kStayers = 4;
    std::vector<int> vecVictims;
    std::vector<boost::weak_ptr<CPlayPlugin>> vecVictimInstances;
    for (int i = 0; i < kVictims; ++i) {
        vecVictims.push_back(TPLAY_GetPlayHandle("zent"));
        ASSERT_GE(vecVictims.back(), 0);
        vecVictimInstances.push_back(GetPlayHandleMgr().FindHandle(vecVictims.back()));
    }
    std::vector<int> vecStayers;
    for (int i = 0; i < kStayers; ++i) {
        vecStayers.push_back(TPLAY_GetPlayHandle("db33"));
        ASSERT_GE(vecStayers.back(), 0);
    }
    const std::uint32_t uVolume = TPLAY_GetVolume(vecStayers[0]);
    ASSERT_NE(uVolume, 0xFFFFFFFFu);

    std::atomic<int> iFreed{0};  // victims [0, iFreed) have been freed
    std::atomic<bool> bDone{false};
    std::atomic<int> iFailures{0};
    std::atomic<int> iChurned{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t) {
        vecThreads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            do {
                const int iSeen = iFreed.load(std::memory_order_acquire);
                if (iSeen > 0) {
                    const int j = static_cast<int>(rng() % static_cast<unsigned>(iSeen));
                    const boost::shared_ptr<CPlayPlugin> spOld = vecVictimInstances[j].lock();
                    const boost::shared_ptr<CPlayPlugin> spFound = GetPlayHandleMgr().FindHandle(vecVictims[j]);
                    if (spOld && spFound == spOld) {
                        ++iFailures;
                    }
                }
                if (TPLAY_GetVolume(vecStayers[rng() % kStayers]) != uVolume) {
                    ++iFailures;
                }
            } while (!bDone.load());
        });
    }
    vecThreads.emplace_back([&] {
        do {
            const int iHandle = TPLAY_GetPlayHandle("dahua");
            if (iHandle < 0 || TPLAY_FreePlayHandle(iHandle) != 0) {
                ++iFailures;
            }
            ++iChurned;
        } while (!bDone.load());
    });
    for (int i = 0; i < kVictims; ++i) {
        if (TPLAY_FreePlayHandle(vecVictims[i]) != 0) {
            ++iFailures;
        }
        iFreed.store(i + 1, std::memory_order_release);
        std::this_thread::yield();
    }
    bDone.store(true);
    for (auto& th : vecThreads) {
        th.join();
    }
    EXPECT_EQ(iFailures.load(), 0);
    EXPECT_EQ(probe.Count("Play_FreePlayHandle"), kVictims + iChurned.load()) << "each port is returned once";
    EXPECT_EQ(probe.LivePorts().size(), static_cast<std::size_t>(kStayers));
    EXPECT_TRUE(probe.Violations().empty());
    TPLAY_Fini();
    EXPECT_TRUE(probe.LivePorts().empty());
}

// Two threads free each handle at the same moment: its port goes back once,
// and at least one of them reports success.
TEST(HandleRaces, TwoFreersOfOneHandleReturnItsPortOnce)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    constexpr int kHandles = 32;
    std::vector<int> vecHandles;
    for (int i = 0; i < kHandles; ++i) {
        vecHandles.push_back(TPLAY_GetPlayHandle("zent"));
        ASSERT_GE(vecHandles.back(), 0);
    }
    std::vector<std::atomic<int>> vecSucceeded(kHandles);
    std::atomic<int> iGo{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 2; ++t) {
        vecThreads.emplace_back([&] {
            ++iGo;
            while (iGo.load() < 2) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kHandles; ++i) {
                if (TPLAY_FreePlayHandle(vecHandles[i]) == 0) {
                    ++vecSucceeded[i];
                }
            }
        });
    }
    for (auto& th : vecThreads) {
        th.join();
    }
    for (int i = 0; i < kHandles; ++i) {
        EXPECT_GE(vecSucceeded[i].load(), 1) << "handle " << vecHandles[i];
    }
    EXPECT_EQ(probe.Count("Play_FreePlayHandle"), kHandles);
    EXPECT_TRUE(probe.LivePorts().empty());
    EXPECT_TRUE(probe.Violations().empty());
    TPLAY_Fini();
}

}  // namespace
