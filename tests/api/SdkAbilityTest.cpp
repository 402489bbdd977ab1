// The capability query through the exports and the probe plugin.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace tolmtest;

namespace {

// Fills an ability record through the library's exported query and compares it with the answers
// the probe plugin was set up to give. Query reuses the fixture's one heap record, so Id reads
// whatever the latest successful query left there. Each test calls TPLAY_Init and TPLAY_Fini
// itself, since one of them also queries outside that span.
class SdkAbility : public ::testing::Test {
protected:
    int Query() { return TPLAY_FN(m_lib, TPLAY_GetSdkAbility)(m_pAbility.get()); }
    std::string Id(int i) const { return m_pAbility->stPluginAbility[i].szDecodeId; }

    // Members are destroyed in reverse order, so the log capture and the probe outlast the
    // library.
    CLogCapture m_log;
    CProbe m_probe;
    CPlayctrlLib m_lib{"probe"};
    std::unique_ptr<TPLAY_SDK_ABILITY> m_pAbility{new TPLAY_SDK_ABILITY};
};

TEST_F(SdkAbility, EveryPluginAnswersInDecodeIdOrder)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    m_probe.SetAbility({'c', 'a', 'n', ' ', 'p', 'l', 'a', 'y'});
    for (int iRound = 0; iRound < 2; ++iRound) {
        // The 0xEE fill proves that the zeros checked below were written by this query, in the
        // second round too.
        std::memset(m_pAbility.get(), 0xEE, sizeof(TPLAY_SDK_ABILITY));
        ASSERT_EQ(Query(), 0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetLastError)(), TPLAY_OK);
        EXPECT_EQ(m_pAbility->nMaxNum, 128u);
        EXPECT_EQ(m_pAbility->nNum, 3u);
        EXPECT_EQ(Id(0), "dahua");
        EXPECT_EQ(Id(1), "db33");
        EXPECT_EQ(Id(2), "zent");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::memcmp(m_pAbility->stPluginAbility[i].byAbility, "can play", 8), 0);
        }
        // Everything past the entries is zero.
        const auto* pRest = reinterpret_cast<const unsigned char*>(&m_pAbility->stPluginAbility[3]);
        const auto* pEnd = reinterpret_cast<const unsigned char*>(m_pAbility.get() + 1);
        EXPECT_TRUE(std::all_of(pRest, pEnd, [](unsigned char c) { return c == 0; }));
        EXPECT_TRUE(m_probe.LivePorts().empty()) << "each temporary port is returned";
    }
    // Two rounds over three decode ids give 2 * 3 = 6 calls.
    EXPECT_EQ(m_probe.Count("Play_GetPluginAbility"), 6);
    EXPECT_EQ(m_probe.Count("Play_GetPlayHandle"), m_probe.Count("Play_FreePlayHandle"));
    TPLAY_FN(m_lib, TPLAY_Fini)();
}

TEST_F(SdkAbility, PluginThatFailsLeavesNoEntry)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    m_probe.SetLastError(0x5A5A0033);
    // Queued results are used up in decode id order: 0 for dahua, then 1 for db33, with nothing
    // queued for zent.
    m_probe.QueueReturn("Play_GetPluginAbility", 0);  // dahua
    m_probe.QueueReturn("Play_GetPluginAbility", 1);  // db33 fails
    ASSERT_EQ(Query(), 0);
    EXPECT_EQ(m_pAbility->nNum, 3u) << "the decode ids found, not the entries filled";
    EXPECT_EQ(Id(0), "dahua");
    // Entries are packed: zent moves up into the slot db33 would have had, leaving index 2 empty
    // although nNum is 3.
    EXPECT_EQ(Id(1), "zent");
    EXPECT_EQ(Id(2), "");
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", "CTolmPlayctrl::GetSdkAbility",
                               "0x5a5a0033 Get plugin ability fail, decode type:db33!"));
    EXPECT_TRUE(m_probe.LivePorts().empty());
    TPLAY_FN(m_lib, TPLAY_Fini)();
}

TEST_F(SdkAbility, NullRecordAndUninitialisedLibrary)
{
    // Without initialisation the error code is itself the return value, whereas a null record
    // gives -1 and leaves its code to TPLAY_GetLastError.
    EXPECT_EQ(static_cast<std::uint32_t>(Query()), TPLAY_ERR_NOT_INIT);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetSdkAbility)(nullptr), -1);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetLastError)(), TPLAY_ERR_PARAM);
    TPLAY_FN(m_lib, TPLAY_Fini)();
    EXPECT_EQ(static_cast<std::uint32_t>(Query()), TPLAY_ERR_NOT_INIT);
    EXPECT_EQ(m_probe.Count("Play_GetPluginAbility"), 0);
}

}  // namespace
