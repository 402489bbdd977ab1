// Callbacks the library stands in for: the plugin calls the library's
// function with its port, the application is called with its play handle and
// its own user pointer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "TestSupport.h"

using namespace tolmtest;

namespace {

// One callback as the application received it. Arguments are widened to 64 bits and kept in call
// order, so callbacks with different signatures can be compared through a single type.
struct SAppCall {
    std::string strKind;
    int iPlayHandle;
    std::vector<std::uint64_t> vecValues;
    void* pUser;
};
// The callbacks are plain functions without captures, so they record into a global. No lock guards
// it: the tests read it straight after Fire and count on the callback having finished by then.
std::vector<SAppCall> g_vecCalls;

void OnDraw(int h, void* v, void* u)
{
    g_vecCalls.push_back({"draw", h, {ToU64(v)}, u});
}
void OnIvs(int h, void* a, void* b, void* c, void* u)
{
    g_vecCalls.push_back({"ivs", h, {ToU64(a), ToU64(b), ToU64(c)}, u});
}
void OnFileEnd(int h, void* u)
{
    g_vecCalls.push_back({"fileend", h, {}, u});
}
void OnEncChange(int h, void* u)
{
    g_vecCalls.push_back({"enc", h, {}, u});
}
void OnDecode(int h, void* b, int n, void* f, void* u)
{
    // The cast is required, since a braced list refuses the narrowing conversion from int to an
    // unsigned type.
    g_vecCalls.push_back({"decode", h, {ToU64(b), static_cast<std::uint64_t>(n), ToU64(f)}, u});
}
void OnDecodeEx(int h, void* b, int n, void* f, void* u)
{
    g_vecCalls.push_back({"decodeex", h, {ToU64(b), static_cast<std::uint64_t>(n), ToU64(f)}, u});
}
void OnPreRecord(int h, void* v, void* u)
{
    g_vecCalls.push_back({"prerecord", h, {ToU64(v)}, u});
}
void OnSnapshot(int h, const char* p, int e, void* v, void* u)
{
    // The path goes into strKind because vecValues holds numbers only. It is copied during the
    // call, so the plugin's string need not live any longer.
    g_vecCalls.push_back({std::string("snapshot:") + p, h, {static_cast<std::uint64_t>(e), ToU64(v)}, u});
}
void OnZoom(int h, void* v, void* u)
{
    g_vecCalls.push_back({"zoom", h, {ToU64(v)}, u});
}

// Each test starts with an initialised library and one handle already bound to a port of the probe
// plugin. Tests fire callbacks on m_uPort and expect to see m_iHandle on the application's side.
class Callbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global list outlives the fixture, so calls from an earlier test would otherwise be
        // counted here.
        g_vecCalls.clear();
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
        m_iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)("zent");
        ASSERT_GE(m_iHandle, 0);
        // Index 0 is right because the handle just made is the only one, and naming a plugin gives
        // it a port at once.
        m_uPort = m_probe.LivePorts().at(0);
    }
    void TearDown() override
    {
        // Shutting down comes first, so that violations committed during the release are caught as
        // well.
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    // Destruction runs in reverse, so the library goes before the probe that watches its plugin,
    // and the log capture goes last.
    CLogCapture m_log;
    CProbe m_probe{"probe"};
    CPlayctrlLib m_lib{"probe"};
    int m_iHandle = -1;
    std::uint64_t m_uPort = 0;
    // Only the addresses of these two matter: they tell one registration's user pointer from
    // another's.
    int m_iUser1 = 0;
    int m_iUser2 = 0;
};

TEST_F(Callbacks, EveryTrampolineCallsTheApplicationWithItsHandleAndUserPointer)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(m_iHandle, &OnDraw, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetIVSDrawCallback)(m_iHandle, &OnIvs, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFileEndCallback)(m_iHandle, &OnFileEnd, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetEncTypeChangeCallBack)(m_iHandle, &OnEncChange, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack)(m_iHandle, &OnDecode, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPlay_SetPreRecordCallBack)(m_iHandle, &OnPreRecord, &m_iUser1), 0);
    // The snapshot callback is registered with the rest but left out of the table: its first
    // argument is read as a string, so a made-up number such as 0xD1 would crash. It is fired with
    // a real path in the next test.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_StartSnapShot)(m_iHandle, "/shots", &OnSnapshot, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_EnterDigitalZoom)(m_iHandle, nullptr, &OnZoom, &m_iUser1), 0);

    const struct {
        const char* pszEntry;
        std::vector<std::uint64_t> vecFire;
        SAppCall stExpected;
    } cases[] = {
        {"Play_SetDrawCallback", {0xD1}, {"draw", m_iHandle, {0xD1}, &m_iUser1}},
        {"Play_SetIVSDrawCallback", {1, 2, 3}, {"ivs", m_iHandle, {1, 2, 3}, &m_iUser1}},
        {"Play_SetFileEndCallback", {}, {"fileend", m_iHandle, {}, &m_iUser1}},
        {"Play_SetEncTypeChangeCallBack", {}, {"enc", m_iHandle, {}, &m_iUser1}},
        {"Play_SetDecodeDataCallBack", {0xB0, 640, 0xF0}, {"decode", m_iHandle, {0xB0, 640, 0xF0}, &m_iUser1}},
        {"Play_SetPreRecordCallBack", {0xEE}, {"prerecord", m_iHandle, {0xEE}, &m_iUser1}},
        {"Play_EnterDigitalZoom", {0x20}, {"zoom", m_iHandle, {0x20}, &m_iUser1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszEntry);
        // The plugin is handed the library's function and the instance, not the application's.
        const auto reg = m_probe.Registration(m_uPort, c.pszEntry);
        ASSERT_TRUE(reg);
        EXPECT_NE(reg->nUser, ToU64(&m_iUser1));
        // Emptied for each entry, so the size of 1 below shows that firing it reached one
        // application callback and no other.
        g_vecCalls.clear();
        std::vector<std::uint64_t> vecFire = c.vecFire;
        // Fire is given three values whatever the callback takes. {0xD1} becomes {0xD1, 0, 0},
        // while OnDraw still records just 0xD1; an empty list becomes three zeros and nothing is
        // recorded.
        vecFire.resize(3, 0);
        ASSERT_EQ(m_probe.Fire(m_uPort, c.pszEntry, vecFire[0], vecFire[1], vecFire[2]), PROBE_FIRE_DELIVERED);
        ASSERT_EQ(g_vecCalls.size(), 1u);
        EXPECT_EQ(g_vecCalls[0].strKind, c.stExpected.strKind);
        EXPECT_EQ(g_vecCalls[0].iPlayHandle, m_iHandle) << "the play handle, not the port";
        EXPECT_EQ(g_vecCalls[0].vecValues, c.stExpected.vecValues);
        EXPECT_EQ(g_vecCalls[0].pUser, &m_iUser1);
    }
}

TEST_F(Callbacks, SnapshotsAreLoggedAndDelivered)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_StartSnapShot)(m_iHandle, "/shots", &OnSnapshot, &m_iUser2), 0);
    const char* pszPath = "/shots/1.jpg";
    // The path travels as a 64-bit number and is turned back into a pointer on the way to
    // OnSnapshot; 7 and 0x77 arrive as its last two arguments before the user pointer.
    ASSERT_EQ(m_probe.Fire(m_uPort, "Play_StartSnapShot", ToU64(pszPath), 7, 0x77), PROBE_FIRE_DELIVERED);
    ASSERT_EQ(g_vecCalls.size(), 1u);
    EXPECT_EQ(g_vecCalls[0].strKind, "snapshot:/shots/1.jpg");
    EXPECT_EQ(g_vecCalls[0].iPlayHandle, m_iHandle);
    EXPECT_EQ(g_vecCalls[0].vecValues, (std::vector<std::uint64_t>{7, 0x77}));
    EXPECT_EQ(g_vecCalls[0].pUser, &m_iUser2);
    // The log line carries the port's value under the label iPlayHandle, whereas the application
    // is given its real play handle.
    const std::string strPort = std::to_string(CProbe::PortValue(m_uPort));
    EXPECT_TRUE(
        m_log.Contains("ZentPluginInfo", "CPlayPlugin::SnapshotCallback",
                       "[iPlayHandle=" + strPort + ",pSavePath=/shots/1.jpg] CPlayPlugin::SnapshotCallback called."));
    // While a snapshot runs, releasing the handle stops it before the port goes.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(m_iHandle), 0);
    const std::vector<std::string> vecNames = m_probe.CallNames();
    // The size is unsigned, so with fewer than two calls the index size() - 2 would wrap around.
    // The assertion ends the test before that.
    ASSERT_GE(vecNames.size(), 2u);
    EXPECT_EQ(vecNames[vecNames.size() - 2], "Play_StopSnapShot");
    EXPECT_EQ(vecNames.back(), "Play_FreePlayHandle");
}

TEST_F(Callbacks, ClearingTheDrawCallbackPassesNothingToCall)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(m_iHandle, &OnDraw, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(m_iHandle, nullptr, &m_iUser1), 0);
    const auto calls = m_probe.Calls("Play_SetDrawCallback");
    ASSERT_EQ(calls.size(), 2u);
    // Both the function and the user value reach the plugin as 0, although the application passed
    // &m_iUser1 along with its null callback.
    EXPECT_EQ(calls[1].U64(1), 0u);
    EXPECT_EQ(calls[1].U64(2), 0u);
    EXPECT_FALSE(m_probe.Registration(m_uPort, "Play_SetDrawCallback"));
}

TEST_F(Callbacks, DecodeDataAndItsExShareOneUserPointer)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack)(m_iHandle, &OnDecode, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBackEx)(m_iHandle, &OnDecodeEx, &m_iUser2), 0);
    ASSERT_EQ(m_probe.Fire(m_uPort, "Play_SetDecodeDataCallBack", 1, 2, 3), PROBE_FIRE_DELIVERED);
    ASSERT_EQ(m_probe.Fire(m_uPort, "Play_SetDecodeDataCallBackEx", 4, 5, 6), PROBE_FIRE_DELIVERED);
    ASSERT_EQ(g_vecCalls.size(), 2u);
    // The plain callback was registered with m_iUser1, but the Ex setter ran later and replaced
    // the shared pointer, so both callbacks now get m_iUser2.
    EXPECT_EQ(g_vecCalls[0].pUser, &m_iUser2);
    EXPECT_EQ(g_vecCalls[1].strKind, "decodeex");
    EXPECT_EQ(g_vecCalls[1].pUser, &m_iUser2);
}

TEST_F(Callbacks, SettersWithoutPortOnlyStoreAndStreamOpeningRegisters)
{
    // Without a plugin name the handle has no port yet. The setters still succeed, and the count
    // of 0 below shows that the plugin was not told.
    const int iUnbound = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(iUnbound, &OnDraw, &m_iUser1), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetIVSDrawCallback)(iUnbound, &OnIvs, &m_iUser1), 0);
    EXPECT_EQ(m_probe.Count("Play_SetDrawCallback"), 0);
    Bytes vecHead = HeadWithFlag(40, "IMTZ");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iUnbound, vecHead.data(), 40, 1 << 20), 0);
    // The fixture's handle already holds a port, so the newly opened one is taken from the end of
    // the list.
    const std::uint64_t uPort = m_probe.LivePorts().back();
    EXPECT_TRUE(m_probe.Registration(uPort, "Play_SetDrawCallback")) << "registered again by the opening";
    EXPECT_FALSE(m_probe.Registration(uPort, "Play_SetIVSDrawCallback")) << "only by its own setter";
    ASSERT_EQ(m_probe.Fire(uPort, "Play_SetDrawCallback", 9), PROBE_FIRE_DELIVERED);
    ASSERT_EQ(g_vecCalls.size(), 1u);
    EXPECT_EQ(g_vecCalls[0].iPlayHandle, iUnbound);
}

TEST_F(Callbacks, FileEndCallbackMustBeAFunction)
{
    // Reset drops the calls made by SetUp, so the count of 0 shows that the null function is
    // refused before the plugin is reached. The draw setter, by contrast, accepts null as a way to
    // clear.
    m_probe.Reset();
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetFileEndCallback)(m_iHandle, nullptr, nullptr), -1);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetLastError)(), TPLAY_ERR_PARAM);
    EXPECT_EQ(m_probe.CallCount(), 0);
}

TEST_F(Callbacks, ARegistrationThePluginRefusesGivesItsCode)
{
    // The plugin's return of 8 only marks the failure: the application gets -1, and
    // TPLAY_GetLastError hands on the plugin's own last error, 0x5A5A0008.
    m_probe.SetReturn("Play_SetEncTypeChangeCallBack", 8);
    m_probe.SetLastError(0x5A5A0008);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetEncTypeChangeCallBack)(m_iHandle, &OnEncChange, nullptr), -1);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetLastError)(), 0x5A5A0008u);
}

}  // namespace
