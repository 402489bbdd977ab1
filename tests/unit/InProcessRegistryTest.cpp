// The registry and the plugin instances with the library's code linked into
// this executable, which the build places in the probe's stage: the
// library's own directory is then this executable's, and the real probe
// plugin is loaded from beside it.
#include <list>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "PluginMgr.h"
#include "Probe.h"
#include "Singletons.h"
#include "TolmPlayctrl.h"
#include "tolm_playctrl.h"

using namespace tolmtest;

namespace {

std::list<std::string> DecodeIds()
{
    std::list<std::string> lst;
    GetPluginMgr().GetDecodeIdList(lst);
    return lst;
}

TEST(InProcessRegistry, SupportedDecodeIdsAreListedInByteOrder)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    // The plugins are initialised in the order zent, dahua, db33, so this order shows that the
    // list is sorted and does not follow loading.
    EXPECT_EQ(DecodeIds(), (std::list<std::string>{"dahua", "db33", "zent"}));
    for (const char* pszId : {"zent", "dahua", "db33"}) {
        EXPECT_EQ(GetPluginMgr().IsSupported(pszId), 1) << pszId;
    }
    // Decode ids are compared with case: the upper-case spelling is a different, unknown id.
    EXPECT_EQ(GetPluginMgr().IsSupported("ZENT"), 0);

    TPLAY_Fini();
    EXPECT_TRUE(DecodeIds().empty());
    for (const char* pszId : {"zent", "dahua", "db33"}) {
        EXPECT_EQ(GetPluginMgr().IsSupported(pszId), 0) << pszId;
    }
}

TEST(InProcessRegistry, IdentificationDecidesForTheZentFamilyOnly)
{
    // The three queued texts go to zent, dahua and db33 in turn. zent is dropped for reporting
    // decodeid_abcd, while dahua stays with a text that names no decode id and db33 stays with one
    // that names zent.
    CProbe probe("probe");
    // Play_Init runs for zent, dahua, db33 in that order.
    probe.QueueInit(0, "decodeid_abcd");
    probe.QueueInit(0, "something else");
    probe.QueueInit(0, "decodeid_zent_and_more");
    ASSERT_EQ(TPLAY_Init(), 0);
    EXPECT_EQ(DecodeIds(), (std::list<std::string>{"dahua", "db33"}));
    TPLAY_Fini();
}

TEST(InProcessRegistry, FailingPlayInitLeavesTheDecodeIdUnsupported)
{
    CProbe probe("probe");
    probe.QueueInit(0);
    // The second queued result goes to dahua, so only that id drops out. TPLAY_Init still returns
    // 0, and db33, which comes after the failure, is still loaded.
    probe.QueueInit(7);
    ASSERT_EQ(TPLAY_Init(), 0);
    EXPECT_EQ(DecodeIds(), (std::list<std::string>{"db33", "zent"}));
    TPLAY_Fini();
    EXPECT_EQ(probe.Count("Play_Fini"), 2) << "no Play_Fini for the plugin whose Play_Init failed";
}

TEST(InProcessInstances, InstanceOutlivesItsHandle)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    const int iHandle = TPLAY_GetPlayHandle("zent");
    ASSERT_GE(iHandle, 0);
    // This reference keeps the instance alive after the table has dropped its own, which is what
    // the rest of the test looks at.
    boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iHandle);
    ASSERT_TRUE(spPlugin);
    const std::uint64_t uPort = ToU64(spPlugin->GetPort());
    ASSERT_TRUE(probe.IsLive(uPort));
    EXPECT_EQ(spPlugin->GetLastError(), 0x5A5A0001u) << "the plugin is asked while the port lives";

    ASSERT_EQ(TPLAY_FreePlayHandle(iHandle), 0);
    EXPECT_FALSE(GetPlayHandleMgr().FindHandle(iHandle));
    EXPECT_EQ(spPlugin->GetPlayHandle(), iHandle) << "the reference still reaches the instance";
    EXPECT_EQ(spPlugin->GetPort(), nullptr);
    EXPECT_EQ(spPlugin->GetLastError(), TPLAY_ERR_PLUGIN);
    // The plugin is still loaded, so the instance can obtain a port again even though its handle
    // is gone from the table.
    EXPECT_EQ(spPlugin->InitPlayHandle(), 0) << "an owner may bind it again";
    // The second port belongs to no handle, so no TPLAY_FreePlayHandle call would return it; it is
    // given back here by hand.
    spPlugin->FreePlayHandle();
    spPlugin.reset();

    // One return came from TPLAY_FreePlayHandle and one from the instance's own FreePlayHandle.
    // Dropping the last reference must not add a third.
    EXPECT_EQ(probe.Count("Play_FreePlayHandle"), 2);
    EXPECT_TRUE(probe.LivePorts().empty());
    EXPECT_TRUE(probe.Violations().empty());
    TPLAY_Fini();
}

TEST(InProcessInstances, ReleasedInstancesNoLongerCallAnUnloadedPlugin)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    const int iHandle = TPLAY_GetPlayHandle("dahua");
    boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iHandle);
    ASSERT_TRUE(spPlugin);
    // The library shuts down while the test still holds the instance, so every call below runs
    // with the plugin gone.
    TPLAY_Fini();
    // The table copy still holds the entry addresses; the registry says no.
    EXPECT_EQ(spPlugin->GetLastError(), TPLAY_ERR_PLUGIN);
    EXPECT_EQ(spPlugin->InitPlayHandle(), -1);
    spPlugin->FreePlayHandle();
    EXPECT_TRUE(probe.Violations().empty());
}

TEST(InProcessInstances, StopOnAPluginThatIsGoneStillStops)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    const int iHandle = TPLAY_GetPlayHandle("zent");
    boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iHandle);
    ASSERT_TRUE(spPlugin);
    const unsigned char byHead[40] = {'I', 'M', 'T', 'Z'};
    // Gives the instance a head copy, so that the check after the failed stop can see it being
    // freed.
    ASSERT_EQ(spPlugin->SetPriMediaHead(byHead, 40), 0);
    ASSERT_EQ(TPLAY_Play(iHandle, nullptr), 0);

    // The registry drops the decode id's table first when a plugin goes.
    GetPluginMgr().RemoveFuncTable("zent");
    // The stop reports the missing plugin, yet it must still finish the instance's own part: free
    // the head and leave the playing state.
    EXPECT_EQ(TPLAY_Stop(iHandle), -1);
    EXPECT_EQ(TPLAY_GetLastError(), TPLAY_ERR_PLUGIN);
    EXPECT_EQ(spPlugin->GetPriMediaHead(), nullptr) << "the head copy is freed all the same";
    EXPECT_EQ(probe.Count("Play_Stop"), 0);
    // Not playing any more: releasing the handle does not try to stop again.
    EXPECT_EQ(TPLAY_FreePlayHandle(iHandle), 0);
    EXPECT_EQ(probe.Count("Play_Stop"), 0);
    spPlugin.reset();
    TPLAY_Fini();
}

int g_iLateDraws = 0;
void OnLateDraw(int, void*, void*)
{
    ++g_iLateDraws;
}

TEST(InProcessInstances, ReleasedInstanceStopsLateCallsFromReachingTheApplication)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    const int iHandle = TPLAY_GetPlayHandle("zent");
    ASSERT_EQ(TPLAY_SetDrawCallback(iHandle, &OnLateDraw, nullptr), 0);
    // Holding the instance keeps pInstance valid for the call made after the handle has been
    // freed; without this reference that call could reach a destroyed object.
    boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iHandle);
    const std::uint64_t uPort = ToU64(spPlugin->GetPort());
    // The registration holds what the plugin was really given: a function of the library and the
    // instance as its user value, not OnLateDraw itself. Calling it directly plays the plugin's
    // part.
    const auto reg = probe.Registration(uPort, "Play_SetDrawCallback");
    ASSERT_TRUE(reg);
    const auto pfnTrampoline = reinterpret_cast<PLAY_DRAW_CB>(static_cast<std::uintptr_t>(reg->nFn));
    void* const pInstance = reinterpret_cast<void*>(static_cast<std::uintptr_t>(reg->nUser));
    pfnTrampoline(CProbe::PortValue(uPort), nullptr, pInstance);
    EXPECT_EQ(g_iLateDraws, 1);

    // A call the plugin makes late, as a plugin thread would while the handle
    // goes, finds no application function any more.
    ASSERT_EQ(TPLAY_FreePlayHandle(iHandle), 0);
    pfnTrampoline(CProbe::PortValue(uPort), nullptr, pInstance);
    EXPECT_EQ(g_iLateDraws, 1);
    spPlugin.reset();
    TPLAY_Fini();
}

TEST(InProcessRegistry, CapabilityEntriesKeepAtMost31CharactersOfADecodeId)
{
    CProbe probe("probe");
    ASSERT_EQ(TPLAY_Init(), 0);
    PLAY_PLUGIN_FUNCS stTable;
    ASSERT_EQ(GetPluginMgr().GetFuncTable("zent", stTable), 1);
    const std::string strLong(40, 'x');
    // The made-up id borrows zent's function table, so the capability query meets a fourth entry
    // with functions that can be called.
    GetPluginMgr().SetFuncTable(strLong, stTable);
    std::unique_ptr<TPLAY_SDK_ABILITY> pAbility(new TPLAY_SDK_ABILITY);
    ASSERT_EQ(TPLAY_GetSdkAbility(pAbility.get()), 0);
    EXPECT_EQ(pAbility->nNum, 4u);
    // In byte order: dahua, db33, the long one, zent.
    EXPECT_EQ(std::string(pAbility->stPluginAbility[2].szDecodeId), std::string(31, 'x'));
    // The 40 characters are cut to 31, at indexes 0 to 30, which leaves index 31 for the
    // terminator.
    EXPECT_EQ(pAbility->stPluginAbility[2].szDecodeId[31], '\0');
    // The extra id is taken out before TPLAY_Fini, so the registry shuts down with just the
    // entries TPLAY_Init made.
    GetPluginMgr().RemoveFuncTable(strLong);
    EXPECT_TRUE(probe.LivePorts().empty());
    TPLAY_Fini();
}

}  // namespace
