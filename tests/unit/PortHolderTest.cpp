// An instance's port holder: a port taken away goes back only once no call
// that could have seen it still holds, even while the instance is bound
// again and calls come and go. In the probe's stage, so that the registry
// serves the decode id the bindings name; run under ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "PortBinding.h"
#include "Probe.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

using namespace tolmtest;

namespace {

// Ports are indexes into this table; returning one marks it.
constexpr int kPorts = 4096;
std::atomic<int> g_aiReturned[kPorts];

int ReturnPort(PLAY_PORT port)
{
    g_aiReturned[reinterpret_cast<std::uintptr_t>(port)].fetch_add(1);
    return 0;
}

PLAY_PORT Port(int i)
{
    return reinterpret_cast<PLAY_PORT>(static_cast<std::uintptr_t>(i));
}
int Returned(int i)
{
    return g_aiReturned[i].load();
}

class PortHolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TPLAY_Init(), 0);
        for (auto& iReturned : g_aiReturned) {
            iReturned.store(0);
        }
    }
    void TearDown() override { TPLAY_Fini(); }
    static CPortBinding* Binding(int i) { return new CPortBinding("zent", &ReturnPort, Port(i)); }

    CProbe m_probe{"probe"};
};

TEST_F(PortHolder, APortGoesBackWhenTheLastCallThatCouldSeeItLetsGo)
{
    {
        CPortHolder::SWords words;
        CPortHolder holder(words);
        holder.Install(Binding(1));
        holder.TakeAway();
        EXPECT_EQ(Returned(1), 1) << "nothing held it";

        holder.Install(Binding(2));
        {
            const CPortHolder::CHeld outer = holder.Hold();
            EXPECT_EQ(outer.GetPort(), Port(2));
            holder.TakeAway();
            EXPECT_EQ(Returned(2), 0) << "a call still holds it";
            // Bound again and taken away again while the first call runs; a
            // call that begins in between sees the new port and keeps it.
            holder.Install(Binding(3));
            {
                const CPortHolder::CHeld inner = holder.Hold();
                EXPECT_EQ(inner.GetPort(), Port(3));
                holder.TakeAway();
                const CPortHolder::CHeld late = holder.Hold();
                EXPECT_EQ(late.GetPort(), nullptr);
            }
            EXPECT_EQ(Returned(2) + Returned(3), 0) << "the first call still holds";
        }
        EXPECT_EQ(Returned(2), 1);
        EXPECT_EQ(Returned(3), 1);

        // A call that began after the count last fell to zero holds a port
        // taken away later.
        holder.Install(Binding(4));
        {
            const CPortHolder::CHeld held = holder.Hold();
            holder.TakeAway();
            EXPECT_EQ(Returned(4), 0);
        }
        EXPECT_EQ(Returned(4), 1);

        holder.Install(Binding(5));
    }
    EXPECT_EQ(Returned(5), 0) << "a port still bound at destruction is abandoned, not returned";
}

// A call reads its plugin's entry table after its port. A hold tells whether
// its binding was taken away in between, as when the instance is bound to
// another plugin meanwhile: that call gives the port up rather than hand it
// to the new plugin's entry, while a call that began after the binding
// keeps the new port.
TEST_F(PortHolder, AHoldGivesUpAPortTakenAwaySinceItWasRead)
{
    CPortHolder::SWords words;
    CPortHolder holder(words);
    holder.Install(Binding(1));
    CPortHolder::CHeld before = holder.Hold();
    holder.TakeAway();
    holder.Install(Binding(2));
    CPortHolder::CHeld after = holder.Hold();
    before.ForgetPortIfTakenAway();
    after.ForgetPortIfTakenAway();
    EXPECT_EQ(before.GetPort(), nullptr);
    EXPECT_EQ(after.GetPort(), Port(2));
    EXPECT_EQ(Returned(1), 0) << "the first call still holds";
}

// Callers hold and let go without pause while one thread binds and takes
// away port after port: no caller ever holds a port that has gone back, and
// every port goes back exactly once.
TEST_F(PortHolder, NoCallHoldsAPortThatHasGoneBack)
{
    constexpr int kCallers = 6;
    constexpr int kBindings = 2000;
    std::atomic<int> iTakenAway{0};
    std::atomic<int> iStale{0};
    {
        CPortHolder::SWords words;
        CPortHolder holder(words);
        std::vector<std::thread> vecCallers;
        for (int t = 0; t < kCallers; ++t) {
            vecCallers.emplace_back([&] {
                while (iTakenAway.load() < kBindings) {
                    const CPortHolder::CHeld held = holder.Hold();
                    const PLAY_PORT port = held.GetPort();
                    if (port != nullptr) {
                        const int i = static_cast<int>(reinterpret_cast<std::uintptr_t>(port));
                        std::this_thread::yield();
                        if (Returned(i) != 0) {
                            ++iStale;
                        }
                    }
                }
            });
        }
        for (int i = 1; i <= kBindings; ++i) {
            holder.Install(Binding(i));
            std::this_thread::yield();
            holder.TakeAway();
            iTakenAway.store(i);
        }
        for (auto& th : vecCallers) {
            th.join();
        }
    }
    EXPECT_EQ(iStale.load(), 0);
    for (int i = 1; i <= kBindings; ++i) {
        ASSERT_EQ(Returned(i), 1) << "port " << i;
    }
}

// A forwarded call holds no reference to the instance, only its port: a
// free on another thread while it runs leaves both to the call's end.
TEST_F(PortHolder, AForwardedCallKeepsAFreedInstanceAndItsPortToItsEnd)
{
    const int iHandle = TPLAY_GetPlayHandle("zent");
    ASSERT_GE(iHandle, 0);
    const boost::weak_ptr<CPlayPlugin> wpInstance = GetPlayHandleMgr().FindHandle(iHandle);
    {
        const CPlayHandleMgr::SCallHold hold = GetPlayHandleMgr().HoldHandle(iHandle);
        ASSERT_NE(hold.pPlugin, nullptr);
        ASSERT_NE(hold.held.GetPort(), nullptr);
        std::thread([&] { EXPECT_EQ(TPLAY_FreePlayHandle(iHandle), 0); }).join();
        EXPECT_EQ(GetPlayHandleMgr().HoldHandle(iHandle).pPlugin, nullptr) << "the handle is gone";
        EXPECT_FALSE(wpInstance.expired()) << "the call's instance lives on";
        EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), 0) << "the call's port stays";
        EXPECT_TRUE(m_probe.IsLive(reinterpret_cast<std::uintptr_t>(hold.held.GetPort())));
    }
    EXPECT_TRUE(wpInstance.expired());
    EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), 1);
    EXPECT_TRUE(m_probe.LivePorts().empty());
    EXPECT_TRUE(m_probe.Violations().empty());
}

// Calls hold and let go without pause while their handle is freed, round
// after round: the last call out of each instance frees it and returns its
// port, once, and touches neither afterwards (in the debug build a late
// access to the instance's words, back in their pool, is reported).
TEST_F(PortHolder, TheLastCallOutOfAFreedInstanceFreesItOnce)
{
    constexpr int kCallers = 4;
    constexpr int kRounds = 400;
    std::atomic<int> iHandle{-1};
    std::atomic<long> lHolds{0};
    std::atomic<bool> bStop{false};
    std::vector<std::thread> vecCallers;
    for (int t = 0; t < kCallers; ++t) {
        vecCallers.emplace_back([&] {
            while (!bStop.load()) {
                const CPlayHandleMgr::SCallHold hold = GetPlayHandleMgr().HoldHandle(iHandle.load());
                if (hold.pPlugin != nullptr) {
                    ++lHolds;
                    std::this_thread::yield();  // often still holding as the free ends
                }
            }
        });
    }
    std::vector<boost::weak_ptr<CPlayPlugin>> vecInstances;
    for (int i = 0; i < kRounds; ++i) {
        const int iNew = TPLAY_GetPlayHandle("zent");
        ASSERT_GE(iNew, 0);
        vecInstances.push_back(GetPlayHandleMgr().FindHandle(iNew));
        const long lBefore = lHolds.load();
        iHandle.store(iNew);
        while (lHolds.load() < lBefore + kCallers) {
            std::this_thread::yield();
        }
        ASSERT_EQ(TPLAY_FreePlayHandle(iNew), 0);
    }
    bStop.store(true);
    for (auto& th : vecCallers) {
        th.join();
    }
    for (const auto& wpInstance : vecInstances) {
        EXPECT_TRUE(wpInstance.expired());
    }
    EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), kRounds);
    EXPECT_TRUE(m_probe.LivePorts().empty());
    EXPECT_TRUE(m_probe.Violations().empty());
}

}  // namespace
