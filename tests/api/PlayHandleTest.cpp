// Play handles through the exports, bound to the probe plugin.
#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace tolmtest;

namespace {

// Asks for and frees play handles and compares each step with the ports the probe plugin gave out
// and got back. A handle without a decode id has no port, a handle with a known id gets a port of
// its own, and the last shut-down returns the ports still out before the plugins are finalised.
// The base fixture takes the name of a plugin variant, and two derived fixtures use it to run the
// same calls against plugins that give no port.
const char* const kFn = "CTolmPlayctrl::GetPlayHandle";

class PlayHandles : public ::testing::Test {
protected:
    // Probe and library must be given the same variant. The default argument makes this the
    // default constructor that the plain tests need.
    explicit PlayHandles(const char* pszVariant = "probe") : m_probe(pszVariant), m_lib(pszVariant) {}
    void SetUp() override { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }
    void TearDown() override
    {
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    CLogCapture m_log;
    CProbe m_probe;
    CPlayctrlLib m_lib;
    decltype(&TPLAY_GetPlayHandle) GetHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle);
    decltype(&TPLAY_FreePlayHandle) FreeHandle = TPLAY_FN(m_lib, TPLAY_FreePlayHandle);
    decltype(&TPLAY_GetLastError) LastError = TPLAY_FN(m_lib, TPLAY_GetLastError);
};

TEST_F(PlayHandles, HandleWithoutDecodeIdIsUnbound)
{
    // The cast gives both elements one type; a bare nullptr beside a string literal would not let
    // the loop's list type be deduced.
    for (const char* pszId : {static_cast<const char*>(nullptr), ""}) {
        const int iHandle = GetHandle(pszId);
        EXPECT_GE(iHandle, 0);
        EXPECT_EQ(LastError(), TPLAY_OK);
        EXPECT_EQ(FreeHandle(iHandle), 0);
    }
    EXPECT_EQ(m_probe.Count("Play_GetPlayHandle"), 0) << "no port is asked for";
    EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), 0);
}

TEST_F(PlayHandles, HandleForADecodeIdGetsItsOwnPort)
{
    const int iFirst = GetHandle("zent");
    const int iSecond = GetHandle("zent");
    ASSERT_GE(iFirst, 0);
    ASSERT_GE(iSecond, 0);
    EXPECT_NE(iFirst, iSecond);
    EXPECT_EQ(LastError(), TPLAY_OK);
    const std::vector<std::uint64_t> vecPorts = m_probe.LivePorts();
    ASSERT_EQ(vecPorts.size(), 2u);

    EXPECT_EQ(FreeHandle(iFirst), 0);
    const auto calls = m_probe.Calls("Play_FreePlayHandle");
    ASSERT_EQ(calls.size(), 1u);
    // The first port in the live list belongs to the first handle, so freeing that handle leaves
    // the second port alone.
    EXPECT_EQ(calls[0].U64(0), vecPorts[0]);
    EXPECT_EQ(m_probe.LivePorts(), std::vector<std::uint64_t>{vecPorts[1]});
}

TEST_F(PlayHandles, DecodeIdsAreMatchedExactly)
{
    // One id differs in case, one by a trailing space and one altogether: matching neither folds
    // case nor trims.
    for (const char* pszId : {"ZENT", "zent ", "h264"}) {
        EXPECT_EQ(GetHandle(pszId), -1) << pszId;
        EXPECT_EQ(LastError(), TPLAY_ERR_DECODE_TYPE);
        EXPECT_EQ(
            m_log.Find("TolmPlayCtrlWarn", kFn, std::string("0x0e482723 No support decode type:") + pszId + "!").size(),
            1u)
            << pszId;
    }
    EXPECT_EQ(m_probe.Count("Play_GetPlayHandle"), 0);
}

TEST_F(PlayHandles, FreeingAnUnknownHandleFails)
{
    const int iHandle = GetHandle("dahua");
    ASSERT_EQ(FreeHandle(iHandle), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    // A handle already freed and a number that is no handle are refused alike.
    for (int iBad : {iHandle, -1}) {
        EXPECT_EQ(FreeHandle(iBad), -1);
        EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    }
    // The one call comes from the valid free; the refused ones did not reach the plugin.
    EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), 1);
}

TEST_F(PlayHandles, LastFiniReturnsEveryPortOnceInHandleOrder)
{
    std::map<int, std::uint64_t> mapPortOf;
    // The ids are interleaved on purpose. With rising handles, freeing plugin by plugin would give
    // the order 1, 4, 2, 5, 3, 6 instead of 1 to 6.
    for (const char* pszId : {"zent", "dahua", "db33", "zent", "dahua", "db33"}) {
        const int iHandle = GetHandle(pszId);
        ASSERT_GE(iHandle, 0);
        // Has to be read right after GetHandle, while the newest recorded call is still the one
        // made for this handle.
        mapPortOf[iHandle] = m_probe.Calls("Play_GetPlayHandle").back().nResult;
    }
    GetHandle(nullptr);  // an unbound instance has no port to return
    TPLAY_FN(m_lib, TPLAY_Fini)();

    std::vector<std::uint64_t> vecFreed;
    for (const SProbeCall& call : m_probe.Calls("Play_FreePlayHandle")) {
        vecFreed.push_back(call.U64(0));
    }
    std::vector<std::uint64_t> vecExpected;
    for (const auto& entry : mapPortOf) {  // ascending handle order
        vecExpected.push_back(entry.second);
    }
    EXPECT_EQ(vecFreed, vecExpected);
    EXPECT_TRUE(m_probe.LivePorts().empty());
    // Every port was returned before the plugins were finalised.
    const std::vector<std::string> vecNames = m_probe.CallNames();
    const auto itLastFree = std::find(vecNames.rbegin(), vecNames.rend(), "Play_FreePlayHandle");
    const auto itFirstFini = std::find(vecNames.begin(), vecNames.end(), "Play_Fini");
    // Without this check a run with no free at all would pass the comparison below with distance
    // 0.
    ASSERT_NE(itLastFree, vecNames.rend());
    // base() of a reverse iterator points one past its element. With the last free at index 20 the
    // left side is 21, so a first Play_Fini at index 21 or later passes.
    EXPECT_LE(std::distance(vecNames.begin(), itLastFree.base()), std::distance(vecNames.begin(), itFirstFini));

    // The handles are gone with the teardown.
    const int iOld = mapPortOf.begin()->first;
    EXPECT_EQ(FreeHandle(iOld), -1);
    // Starts the library again, both to show that the old handle does not come back and to give
    // TearDown a start-up to end.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    EXPECT_EQ(FreeHandle(iOld), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
}

class PlayHandlesNoPort : public PlayHandles {
protected:
    PlayHandlesNoPort() : PlayHandles("noport") {}
};

TEST_F(PlayHandlesNoPort, HandleIsGivenEvenWhenThePluginRefusesAPort)
{
    const int iHandle = GetHandle("zent");
    ASSERT_GE(iHandle, 0);
    // The handle is valid, so the last error is the sign that it has no port.
    EXPECT_EQ(LastError(), TPLAY_ERR_PLUGIN) << "left as the failed port request set it";
    EXPECT_EQ(m_log
                  .Find("TolmPlayCtrlInfo", "CPlayPlugin::CPlayPlugin",
                        "InitPlayHandle failed in CPlayPlugin::CPlayPlugin()")
                  .size(),
              1u);
    EXPECT_EQ(FreeHandle(iHandle), 0);
    EXPECT_EQ(m_probe.Count("Play_FreePlayHandle"), 0) << "there is no port to return";
}

class PlayHandlesInitFiniOnly : public PlayHandles {
protected:
    PlayHandlesInitFiniOnly() : PlayHandles("initfini") {}
};

TEST_F(PlayHandlesInitFiniOnly, PluginWithoutPortEntryPointGivesHandlesWithoutPort)
{
    const int iHandle = GetHandle("db33");
    ASSERT_GE(iHandle, 0);
    // A missing entry point leaves the same error as a refused port.
    EXPECT_EQ(LastError(), TPLAY_ERR_PLUGIN);
    EXPECT_EQ(FreeHandle(iHandle), 0);
}

}  // namespace
