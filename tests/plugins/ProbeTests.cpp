// Self-test of the probe plugin: what each staged variant exports, and that
// the probe records, answers and calls back as the library tests rely on.
// The plugin is driven here through its entry points directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tolm_play_plugin.h"
#include "TestSupport.h"

using tolmtest::CProbe;
using tolmtest::FnToU64;
using tolmtest::SProbeCall;
using tolmtest::ToU64;

namespace {

// Loads staged variants of the plugin through CProbe, calls their entry points by exported name,
// and compares what came back with what the plugin recorded. PROBE_FN does the lookup, and tests
// that need an initialised plugin start from SStarted, which runs Play_Init and then clears the
// record so call indexes begin at the test's own first call. Settings and record live in the
// loaded image, not in the CProbe object, so tests on the same variant can meet each other's
// ports. The names here follow the order of the entry point list, which the recording test relies
// on to match slots.
const std::vector<std::string> kAllEntryPoints = {
#define PROBE_TEST_NAME(slot, name, ret, params, args) "Play_" #name,
    PLAY_PLUGIN_ENTRY_POINTS(PROBE_TEST_NAME)
#undef PROBE_TEST_NAME
};

// Builds both the function pointer type and the export name from one token, so a call cannot pair
// an entry point with another one's signature.
#define PROBE_FN(probe, name) ((probe).Lib().Fn<PFN_Play_##name>("Play_" #name))

// A probe with Play_Init done, as the library leaves it after start-up.
struct SStarted {
    CProbe probe{"probe"};
    SStarted()
    {
        char szIdent[PLAY_PLUGIN_IDENT_LEN];
        PROBE_FN(probe, Init)(szIdent);
        // Drops the Play_Init call from the record, so index 0 is the first call a test makes. The
        // count of successful initialisations has to survive this, or later calls would be
        // reported as made before Play_Init.
        probe.Reset();
    }
    PLAY_PORT NewPort() const { return PROBE_FN(probe, GetPlayHandle)(); }
};

// ---- Exports -------------------------------------------------------------

struct SExportCase {
    const char* pszVariant;
    // When not empty this is the complete list for the variant, and names missing from it must not
    // be exported.
    std::set<std::string> setOnly;  // empty: all entry points
    std::set<std::string> setOmitted;
};

TEST(ProbeExportsTest, EachVariantExportsItsEntryPointsAndAllControls)
{
    // Smallest export set tried here: start, stop, obtain a port, release it and read the last
    // error.
    const std::set<std::string> setMinimal = {"Play_Init", "Play_Fini", "Play_GetPlayHandle", "Play_FreePlayHandle",
                                              "Play_GetLastError"};
    const SExportCase aCases[] = {
        {"probe", {}, {}},           {"nofini", {}, {"Play_Fini"}}, {"initfini", {"Play_Init", "Play_Fini"}, {}},
        {"minimal", setMinimal, {}}, {"wrongid", {}, {}},           {"failinit", {}, {}},
        {"noport", {}, {}},
    };
    for (const SExportCase& c : aCases) {
        SCOPED_TRACE(c.pszVariant);
        const CProbe probe(c.pszVariant);  // resolves every Probe_ control or throws
        EXPECT_EQ(c.pszVariant, probe.Variant());
        for (const std::string& strName : kAllEntryPoints) {
            // An empty setOnly admits every name, then setOmitted takes names away. For "nofini",
            // Play_Fini passes the first half and fails the second, giving false; for "initfini",
            // Play_Pause already fails the first half.
            const bool bExpected =
                (c.setOnly.empty() || c.setOnly.count(strName) != 0) && c.setOmitted.count(strName) == 0;
            EXPECT_EQ(bExpected, probe.Exports(strName.c_str())) << strName;
        }
        // Names outside the list, and the plugin's own internals, stay hidden.
        EXPECT_FALSE(probe.Exports("Play_SetSyncGroup"));
        // Mangled form of probe::CProbeState::Instance(). It has to follow any rename of that
        // method, since a stale name is never exported and the check would pass without testing
        // anything.
        EXPECT_FALSE(probe.Exports("_ZN5probe11CProbeState8InstanceEv"));
    }
}

TEST(ProbeExportsTest, TheNoneStageHasNoPlugin)
{
    // Checks the file on disk instead of constructing a CProbe. The second expectation shows that
    // the path helpers do find a plugin where one is staged, so the first cannot pass merely
    // through a wrong path.
    EXPECT_FALSE(std::filesystem::exists(tolmtest::PluginPath(tolmtest::StageDir("none"))));
    EXPECT_TRUE(std::filesystem::exists(tolmtest::PluginPath(tolmtest::StageDir("probe"))));
}

// ---- Identification --------------------------------------------------------

struct SIdentCase {
    const char* pszVariant;
    bool bSetIdent;
    const char* pszIdent;  // set when bSetIdent; null: write nothing
    // Exact bytes expected in the buffer, including the terminator when it fits. The rows give an
    // explicit length because a string built from a plain literal would stop at the zero:
    // "decodeid_zent" is 13 characters, 14 with its terminator. The 22-character identification is
    // cut to 15 bytes and gets no terminator.
    std::string strWritten;
    int iResult;
};

TEST(ProbeInitTest, WritesItsIdentificationWithinFifteenBytes)
{
    const SIdentCase aCases[] = {
        {"probe", false, nullptr, std::string("decodeid_zent\0", 14), 0},
        {"initfini", false, nullptr, std::string("decodeid_zent\0", 14), 0},
        {"wrongid", false, nullptr, std::string("decodeid_abcd\0", 14), 0},
        {"failinit", false, nullptr, std::string("decodeid_zent\0", 14), 1},
        {"probe", true, "decodeid_zent_and_more", "decodeid_zent_a", 0},
        {"probe", true, "0123456789abcd", std::string("0123456789abcd\0", 15), 0},
        {"probe", true, nullptr, "", 0},
    };
    for (const SIdentCase& c : aCases) {
        SCOPED_TRACE(std::string(c.pszVariant) + " " + (c.pszIdent ? c.pszIdent : "(null)"));
        const CProbe probe(c.pszVariant);
        if (c.bSetIdent) {
            probe.SetIdent(c.pszIdent);
        }
        unsigned char aBuf[32];
        // Fills a buffer larger than the plugin may write with a value that no expected text
        // contains, so each byte written past the expected length shows up.
        std::memset(aBuf, 0xCC, sizeof aBuf);
        EXPECT_EQ(c.iResult, PROBE_FN(probe, Init)(reinterpret_cast<char*>(aBuf)));
        EXPECT_EQ(c.strWritten, std::string(reinterpret_cast<char*>(aBuf), c.strWritten.size()));
        // Starts right after the expected bytes. For the null identification strWritten is empty,
        // so all 32 bytes must still be 0xCC.
        for (std::size_t i = c.strWritten.size(); i < sizeof aBuf; ++i) {
            ASSERT_EQ(0xCC, aBuf[i]) << "byte " << i << " touched";
        }
        // The recorded blob must hold what was written, terminator included, not the longer text
        // that was set.
        EXPECT_EQ(c.strWritten, probe.Calls("Play_Init").back().BlobText());
        // The identification is kept in the loaded image, and several rows use "probe", so a
        // leftover setting could reach a later row.
        probe.RestoreDefaults();
    }
}

TEST(ProbeInitTest, QueuedStepsServeTheNextCallsInOrder)
{
    const CProbe probe("probe");
    probe.QueueInit(0, "decodeid_db33");
    // Gives a result but no identification, so this step writes the variant's current one. That is
    // why the second call returns 7 and still yields "decodeid_zent".
    probe.QueueInit(7);
    const auto init = PROBE_FN(probe, Init);
    char aBuf[PLAY_PLUGIN_IDENT_LEN];
    EXPECT_EQ(0, init(aBuf));
    EXPECT_STREQ("decodeid_db33", aBuf);
    EXPECT_EQ(7, init(aBuf));
    EXPECT_STREQ("decodeid_zent", aBuf);
    // Both queued steps are used up by now, so the call falls back to the default result of 0.
    EXPECT_EQ(0, init(aBuf));
}

// ---- Recording -------------------------------------------------------------

template <typename Ret, typename... Args>
std::size_t CallWithZeros(Ret (*pfn)(Args...))
{
    // Value-initialises each parameter from the deduced signature: numbers become 0, pointers null
    // and structs zeroed. New entry points are therefore covered without a hand-written call.
    pfn(Args{}...);
    return sizeof...(Args);
}

TEST(ProbeRecordTest, EveryEntryPointRecordsItsNameSlotArgumentsAndThread)
{
    const CProbe probe("probe");
    probe.Reset();
    std::vector<std::size_t> vecArgCounts;
// Expands to one call per entry point in list order and keeps each parameter count, so
// vecArgCounts[i] belongs to the i-th recorded call.
#define PROBE_TEST_CALL(slot, name, ret, params, args) vecArgCounts.push_back(CallWithZeros(PROBE_FN(probe, name)));
    PLAY_PLUGIN_ENTRY_POINTS(PROBE_TEST_CALL)
#undef PROBE_TEST_CALL
    const std::vector<SProbeCall> vecCalls = probe.Calls();
    ASSERT_EQ(kAllEntryPoints.size(), vecCalls.size());
    for (std::size_t i = 0; i < vecCalls.size(); ++i) {
        EXPECT_EQ(kAllEntryPoints[i], vecCalls[i].strName);
        // Holds only while the slots run from 0 without gaps in list order; the probe indexes its
        // per-slot arrays by these numbers.
        EXPECT_EQ(static_cast<int>(i), vecCalls[i].nSlot);
        EXPECT_EQ(vecArgCounts[i], vecCalls[i].vecArgs.size()) << kAllEntryPoints[i];
        EXPECT_EQ(probe.ThreadTag(), vecCalls[i].nThreadTag);
    }
}

TEST(ProbeRecordTest, ArgumentsArriveExactly)
{
    const SStarted started;
    const CProbe& probe = started.probe;
    // This call is recorded too and takes index 0, so the calls below occupy indexes 1 to 10,
    // eleven in total.
    const PLAY_PORT port = started.NewPort();

    const TPLAY_BASE_TIME stTime = {2024, 2, 29, 23, 59, 58, 999};
    PROBE_FN(probe, SetGlobalBaseTime)(port, stTime);
    TPLAY_PRERECORD_INFO stInfo{};
    stInfo.bEnable = 1;
    stInfo.nPreRecordSeconds = -3;
    // Leaves the path without a terminator, so the record matches only if the struct is copied by
    // size and not as a string.
    std::memset(stInfo.szSavePath, 'p', sizeof stInfo.szSavePath);
    PROBE_FN(probe, SetPreRecordInfo)(port, stInfo);
    PROBE_FN(probe, SetFilePlayPos)(port, 0.1f);
    PROBE_FN(probe, Pause)(port, 0xFE);
    PROBE_FN(probe, SetVolume)(port, -5);
    // The low 32 bits are just 1, so a narrowing to 32 bits anywhere on the way would turn this
    // into 1 and be noticed.
    PROBE_FN(probe, SetFileCurrentFrame)(port, 0xFFFFFFFF00000001ull);
    // Begins with a zero byte, so data handled as text would come out empty.
    unsigned char aData[] = {0x00, 0x01, 0xFF, 0x7F, 0x80};
    PROBE_FN(probe, InputStreamData)(port, aData, sizeof aData);
    PROBE_FN(probe, OpenStream)(port, aData, 3, 4096);
    PROBE_FN(probe, OpenFile)(port, "dir/video.mp4");
    // Joined at once, so Stop is certain to be the last call recorded and its thread tag is the
    // only one that differs.
    std::thread([&] { PROBE_FN(probe, Stop)(port); }).join();

    const std::vector<SProbeCall> vecCalls = probe.Calls();
    ASSERT_EQ(11u, vecCalls.size());
    EXPECT_EQ(ToU64(port), vecCalls[1].U64(0));
    EXPECT_EQ(0u, vecCalls[1].U64(1));  // the record travels as bytes
    EXPECT_EQ(0, std::memcmp(&stTime, vecCalls[1].vecBlob.data(), sizeof stTime));
    EXPECT_EQ(sizeof stTime, vecCalls[1].vecBlob.size());
    ASSERT_EQ(sizeof stInfo, vecCalls[2].vecBlob.size());
    EXPECT_EQ(0, std::memcmp(&stInfo, vecCalls[2].vecBlob.data(), sizeof stInfo));
    EXPECT_EQ(0.1f, vecCalls[3].Float(1));
    EXPECT_EQ(0xFEu, vecCalls[4].U64(1));
    // Negative integers are sign-extended to 64 bits in the record, so -5 reads as
    // 0xFFFFFFFFFFFFFFFB.
    EXPECT_EQ(static_cast<uint64_t>(-5), vecCalls[5].U64(1));
    EXPECT_EQ(0xFFFFFFFF00000001ull, vecCalls[6].U64(1));
    EXPECT_EQ(std::vector<uint8_t>(aData, aData + sizeof aData), vecCalls[7].vecBlob);
    // Only the three bytes announced by the length argument are captured, although the array holds
    // five.
    EXPECT_EQ(std::vector<uint8_t>(aData, aData + 3), vecCalls[8].vecBlob);
    EXPECT_EQ(4096u, vecCalls[8].U64(3));
    EXPECT_EQ("dir/video.mp4", vecCalls[9].BlobText());
    EXPECT_EQ(probe.ThreadTag(), vecCalls[9].nThreadTag);
    EXPECT_NE(probe.ThreadTag(), vecCalls[10].nThreadTag);
    EXPECT_TRUE(probe.Violations().empty());
}

// ---- Results ---------------------------------------------------------------

struct SResultCase {
    const char* pszEntry;
    uint64_t (*pfnCall)(const CProbe&, PLAY_PORT);
    uint64_t nDefault;
    int64_t nForced;
    // The forced value as the caller sees it after the entry point's return type and the cast to
    // 64 bits. Pause turns -1 into all 64 bits set, while GetVolume's 0xFFFFFFFF stays 0xFFFFFFFF.
    uint64_t nForcedSeen;
};

TEST(ProbeResultTest, EntryPointsAnswerTheirDefaultOrTheForcedResult)
{
    const SResultCase aCases[] = {
        {"Play_Pause",
         [](const CProbe& p, PLAY_PORT port) { return static_cast<uint64_t>(PROBE_FN(p, Pause)(port, 1)); }, 0, -1,
         static_cast<uint64_t>(-1)},
        {"Play_GetFileTime", [](const CProbe& p, PLAY_PORT port) { return PROBE_FN(p, GetFileTime)(port); }, 1, 0, 0},
        {"Play_GetVolume",
         [](const CProbe& p, PLAY_PORT port) { return static_cast<uint64_t>(PROBE_FN(p, GetVolume)(port)); }, 50,
         0xFFFFFFFF, 0xFFFFFFFF},
        {"Play_GetSoundStatus",
         [](const CProbe& p, PLAY_PORT port) { return static_cast<uint64_t>(PROBE_FN(p, GetSoundStatus)(port)); }, 1, 0,
         0},
        {"Play_GetLastError",
         [](const CProbe& p, PLAY_PORT port) { return static_cast<uint64_t>(PROBE_FN(p, GetLastError)(port)); },
         0x5A5A0001, 0x0BADC0DE, 0x0BADC0DE},
        {"Play_SetRunTimeInfoCallBackEx",
         [](const CProbe& p, PLAY_PORT port) {
             // Forced to 0x100 in this row, whose low byte is zero, so a result cut to one byte
             // would read as 0.
             return static_cast<uint64_t>(PROBE_FN(p, SetRunTimeInfoCallBackEx)(port, 0, nullptr, nullptr));
         },
         1, 0x100, 0x100},
        {"Play_GetPluginAbility",
         [](const CProbe& p, PLAY_PORT) { return static_cast<uint64_t>(PROBE_FN(p, GetPluginAbility)(nullptr)); }, 0, 5,
         5},
    };
    const SStarted started;
    const CProbe& probe = started.probe;
    const PLAY_PORT port = started.NewPort();
    for (const SResultCase& c : aCases) {
        SCOPED_TRACE(c.pszEntry);
        EXPECT_EQ(c.nDefault, c.pfnCall(probe, port));
        probe.SetReturn(c.pszEntry, c.nForced);
        EXPECT_EQ(c.nForcedSeen, c.pfnCall(probe, port));
        // The record must carry the result actually returned, not the default that forcing
        // replaced.
        EXPECT_EQ(c.nForcedSeen, probe.Calls(c.pszEntry).back().nResult);
        probe.ClearReturn(c.pszEntry);
        EXPECT_EQ(c.nDefault, c.pfnCall(probe, port));
    }

    const auto getPos = PROBE_FN(probe, GetFilePlayPos);
    EXPECT_EQ(0.5f, getPos(port));
    probe.SetReturnFloat("Play_GetFilePlayPos", -1.0f);
    EXPECT_EQ(-1.0f, getPos(port));
    EXPECT_EQ(-1.0f, probe.Calls("Play_GetFilePlayPos").back().FloatResult());
    // Port results cannot be forced this way, since ports are issued and tracked by the probe. The
    // next line covers a name that is no entry point at all.
    EXPECT_THROW(probe.SetReturn("Play_GetPlayHandle", 1), std::invalid_argument);
    EXPECT_THROW(probe.SetReturn("Play_SetSyncGroup", 1), std::invalid_argument);
}

TEST(ProbeResultTest, PortsAreDistinctAndNullOnRequest)
{
    const CProbe noport("noport");
    const auto getNoport = PROBE_FN(noport, GetPlayHandle);
    EXPECT_EQ(nullptr, getNoport());
    noport.SetNullPort(false);
    EXPECT_NE(nullptr, getNoport());

    const SStarted started;
    const PLAY_PORT first = started.NewPort();
    const PLAY_PORT second = started.NewPort();
    EXPECT_NE(nullptr, first);
    EXPECT_NE(first, second);
    const std::vector<uint64_t> vecLive = started.probe.LivePorts();
    ASSERT_LE(2u, vecLive.size());
    // Live ports are listed in the order they were issued, and ports other tests never freed may
    // come first. Only the last two entries are compared, which the size check above makes
    // possible.
    EXPECT_EQ((std::vector<uint64_t>{ToU64(first), ToU64(second)}),
              std::vector<uint64_t>(vecLive.end() - 2, vecLive.end()));
    EXPECT_EQ(ToU64(second), started.probe.Calls("Play_GetPlayHandle").back().nResult);
}

TEST(ProbeResultTest, AbilityBlockHoldsTheSetContent)
{
    const SStarted started;
    const auto getAbility = PROBE_FN(started.probe, GetPluginAbility);
    // Eight guard bytes follow the block to reveal a write past PLAY_PLUGIN_ABILITY_LEN.
    std::vector<uint8_t> vecBlock(PLAY_PLUGIN_ABILITY_LEN + 8, 0xCC);
    getAbility(vecBlock.data());
    std::vector<uint8_t> vecExpected(PLAY_PLUGIN_ABILITY_LEN, 0);
    std::memcpy(vecExpected.data(), "probe", 5);
    vecExpected.resize(vecBlock.size(), 0xCC);
    EXPECT_EQ(vecExpected, vecBlock);

    // Content longer than the block must be cut to its length, leaving the first guard byte at
    // 0xCC.
    started.probe.SetAbility(std::vector<uint8_t>(PLAY_PLUGIN_ABILITY_LEN + 100, 0x5A));
    getAbility(vecBlock.data());
    EXPECT_EQ(std::vector<uint8_t>(PLAY_PLUGIN_ABILITY_LEN, 0x5A),
              std::vector<uint8_t>(vecBlock.begin(), vecBlock.begin() + PLAY_PLUGIN_ABILITY_LEN));
    EXPECT_EQ(0xCC, vecBlock[PLAY_PLUGIN_ABILITY_LEN]);
}

// ---- Callbacks -------------------------------------------------------------

struct SSeen {
    int iPort = 0;
    std::vector<uint64_t> vecArgs;
    void* pUser = nullptr;
};
// The callbacks are plain functions without captures, so they report through this global. The test
// clears it before each Fire and reads it after Fire returns.
SSeen g_seen;

void OnDraw(int iPort, void* hDc, void* pUser)
{
    g_seen = {iPort, {ToU64(hDc)}, pUser};
}
void OnFileEnd(int iPort, void* pUser)
{
    g_seen = {iPort, {}, pUser};
}
void OnDecode(int iPort, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    // The cast sign-extends nSize, so the -2 fired by the test compares equal to the same cast in
    // the expected list.
    g_seen = {iPort, {ToU64(pBuf), static_cast<uint64_t>(nSize), ToU64(pInfo)}, pUser};
}
void OnSnapshot(int iPort, const char* pszPath, int nError, void* pValue, void* pUser)
{
    g_seen = {iPort, {ToU64(pszPath), static_cast<uint64_t>(nError), ToU64(pValue)}, pUser};
}
void OnPassThrough(int iPort, void* p1, void* p2, void* p3, void* pUser)
{
    g_seen = {iPort, {ToU64(p1), ToU64(p2), ToU64(p3)}, pUser};
}

struct SFireCase {
    const char* pszEntry;
    // With bClear set, the same entry point is called with a null callback, which must remove the
    // registration even though the user pointer is still passed.
    void (*pfnRegister)(const CProbe&, PLAY_PORT, void* pUser, bool bClear);
    std::vector<uint64_t> vecFired;
    std::vector<uint64_t> vecSeen;
};

TEST(ProbeCallbackTest, FiresWithThePortValueFirstAndTheUserPointerLast)
{
    // Static storage lets the lambdas below use the path without capturing it; a capturing lambda
    // would not convert to the function pointer in SFireCase.
    static const char kPath[] = "snap.jpg";
    const SFireCase aCases[] = {
        {"Play_SetDrawCallback",
         [](const CProbe& p, PLAY_PORT port, void* pUser, bool bClear) {
             PROBE_FN(p, SetDrawCallback)(port, bClear ? nullptr : OnDraw, pUser);
         },
         {0xD0},
         {0xD0}},
        {"Play_SetFileEndCallback",
         [](const CProbe& p, PLAY_PORT port, void* pUser, bool bClear) {
             PROBE_FN(p, SetFileEndCallback)(port, bClear ? nullptr : OnFileEnd, pUser);
         },
         {},
         {}},
        {"Play_SetDecodeDataCallBackEx",
         [](const CProbe& p, PLAY_PORT port, void* pUser, bool bClear) {
             PROBE_FN(p, SetDecodeDataCallBackEx)(port, bClear ? nullptr : OnDecode, pUser);
         },
         {0xB0F, static_cast<uint64_t>(-2), 0x1F0},
         {0xB0F, static_cast<uint64_t>(-2), 0x1F0}},
        {"Play_StartSnapShot",
         [](const CProbe& p, PLAY_PORT port, void* pUser, bool bClear) {
             PROBE_FN(p, StartSnapShot)(port, kPath, bClear ? nullptr : OnSnapshot, pUser);
         },
         {ToU64(kPath), 3, 0x7},
         {ToU64(kPath), 3, 0x7}},
        {"Play_SetDisplayCallBack",
         [](const CProbe& p, PLAY_PORT port, void* pUser, bool bClear) {
             PROBE_FN(p, SetDisplayCallBack)(port, bClear ? nullptr : reinterpret_cast<void*>(OnPassThrough), pUser);
         },
         {1, 2, 3},
         {1, 2, 3}},
    };
    const SStarted started;
    const CProbe& probe = started.probe;
    const PLAY_PORT port = started.NewPort();
    int iUser = 0;
    for (const SFireCase& c : aCases) {
        SCOPED_TRACE(c.pszEntry);
        c.pfnRegister(probe, port, &iUser, false);
        std::vector<uint64_t> vecFired = c.vecFired;
        // Fire takes three arguments whatever the callback kind, so short lists are padded with
        // zeros. The file end callback receives none of them and its vecSeen stays empty.
        vecFired.resize(3, 0);
        // Without this, a callback that never ran could pass on values left by the previous row.
        g_seen = {};
        ASSERT_EQ(PROBE_FIRE_DELIVERED, probe.Fire(ToU64(port), c.pszEntry, vecFired[0], vecFired[1], vecFired[2]));
        // Callbacks take the port as an int while entry points use a pointer-sized handle, so the
        // comparison is with the handle's int form.
        EXPECT_EQ(CProbe::PortValue(ToU64(port)), g_seen.iPort);
        EXPECT_EQ(c.vecSeen, g_seen.vecArgs);
        EXPECT_EQ(&iUser, g_seen.pUser);

        c.pfnRegister(probe, port, &iUser, true);
        EXPECT_FALSE(probe.Registration(ToU64(port), c.pszEntry));
        EXPECT_EQ(PROBE_FIRE_NOT_REGISTERED, probe.Fire(ToU64(port), c.pszEntry));
    }
    // Play_Pause has no callback kind, which is reported apart from a callback slot where nothing
    // is registered.
    EXPECT_EQ(PROBE_FIRE_BAD_SLOT, probe.Fire(ToU64(port), "Play_Pause"));
    EXPECT_TRUE(probe.Violations().empty());
}

TEST(ProbeCallbackTest, RegistrationsFollowTheResultAndEndWithThePort)
{
    const SStarted started;
    const CProbe& probe = started.probe;
    const PLAY_PORT port = started.NewPort();
    int iUser = 0;
    // A nonzero result from the setter means it failed, so the callback passed with it must not be
    // kept.
    probe.SetReturn("Play_SetDrawCallback", 9);
    EXPECT_EQ(9, PROBE_FN(probe, SetDrawCallback)(port, OnDraw, &iUser));
    EXPECT_FALSE(probe.Registration(ToU64(port), "Play_SetDrawCallback"));
    probe.ClearReturn("Play_SetDrawCallback");
    PROBE_FN(probe, SetDrawCallback)(port, OnDraw, &iUser);
    const auto reg = probe.Registration(ToU64(port), "Play_SetDrawCallback");
    ASSERT_TRUE(reg);
    EXPECT_EQ(FnToU64(OnDraw), reg->nFn);
    EXPECT_EQ(ToU64(&iUser), reg->nUser);

    PROBE_FN(probe, FreePlayHandle)(port);
    EXPECT_EQ(PROBE_PORT_FREED, probe.PortState(ToU64(port)));
    // The freed port is still remembered, and its state is checked before any registration, so the
    // answer is a bad port and not a missing callback.
    EXPECT_EQ(PROBE_FIRE_BAD_PORT, probe.Fire(ToU64(port), "Play_SetDrawCallback"));
}

// Atomic because two firing threads increment it while the test thread reads it.
std::atomic<int> g_iFired{0};
void CountDraw(int, void*, void*)
{
    g_iFired.fetch_add(1);
}

TEST(ProbeCallbackTest, NoCallbackArrivesOnceFreePlayHandleReturns)
{
    const SStarted started;
    const CProbe& probe = started.probe;
    const PLAY_PORT port = started.NewPort();
    PROBE_FN(probe, SetDrawCallback)(port, CountDraw, nullptr);
    // A count of 0 sets no limit, so firing goes on until the port is freed. Two threads make it
    // likely that a callback is under way at that moment.
    probe.StartFiring(ToU64(port), "Play_SetDrawCallback", 0);
    probe.StartFiring(ToU64(port), "Play_SetDrawCallback", 0);
    // Waits for proof that firing has begun; freeing the port earlier could leave nothing to race
    // with.
    while (g_iFired.load() == 0) {
        std::this_thread::yield();
    }
    PROBE_FN(probe, FreePlayHandle)(port);
    // Taken straight after the free. A callback arriving later would raise the counter above this
    // value by the time both threads are joined.
    const int iAtFree = g_iFired.load();
    const uint64_t nDelivered = probe.JoinFiring();  // the threads end by themselves once the port is freed
    EXPECT_EQ(iAtFree, g_iFired.load());
    EXPECT_EQ(static_cast<uint64_t>(iAtFree), nDelivered);
}

PFN_Play_FreePlayHandle g_pfnFree = nullptr;
void FreeFromInside(int, void*, void* pPort)
{
    // The port travels as the user pointer, because the int the callback receives first is not a
    // usable handle.
    g_pfnFree(pPort);
}

TEST(ProbeCallbackTest, FreePlayHandleFromInsideItsOwnCallbackReturns)
{
    const SStarted started;
    const CProbe& probe = started.probe;
    const PLAY_PORT port = started.NewPort();
    g_pfnFree = PROBE_FN(probe, FreePlayHandle);
    PROBE_FN(probe, SetDrawCallback)(port, FreeFromInside, port);
    // Freeing a port waits for callbacks in flight, and here the caller is itself one of them. If
    // the free waited for that one too, this call would hang instead of failing.
    EXPECT_EQ(PROBE_FIRE_DELIVERED, probe.Fire(ToU64(port), "Play_SetDrawCallback"));
    EXPECT_EQ(PROBE_PORT_FREED, probe.PortState(ToU64(port)));
}

// ---- Contract checks -------------------------------------------------------

TEST(ProbeContractTest, ReportsEachMisuseOfAPort)
{
    // Its Play_Init fails, so nothing has initialised this image yet.
    const CProbe probe("failinit");
    probe.Reset();
    char szIdent[PLAY_PLUGIN_IDENT_LEN];
    PROBE_FN(probe, Init)(szIdent);
    // Breaks two rules at once, a null port and no successful Play_Init, yet only the missing
    // initialisation is expected in the list.
    PROBE_FN(probe, Pause)(nullptr, 1);
    probe.SetInitResult(0);
    PROBE_FN(probe, Init)(szIdent);
    const PLAY_PORT port = PROBE_FN(probe, GetPlayHandle)();
    // Still one entry: neither the failed Play_Init nor the calls after the successful one add a
    // violation.
    EXPECT_EQ(1u, probe.Violations().size());
    PROBE_FN(probe, FEC_Enable)(nullptr);  // a null port is allowed
    PROBE_FN(probe, FreePlayHandle)(port);
    PROBE_FN(probe, FreePlayHandle)(port);
    PROBE_FN(probe, Play)(port, nullptr);
    PROBE_FN(probe, SetDrawCallback)(port, OnDraw, nullptr);
    PROBE_FN(probe, Stop)(reinterpret_cast<PLAY_PORT>(static_cast<uintptr_t>(0x1234)));
    PROBE_FN(probe, Fini)();
    // The first Play_Fini matches the single successful Play_Init, so only this second one is
    // reported.
    PROBE_FN(probe, Fini)();

    // Formats the handle as lowercase hex without padding, as the violation texts do.
    const std::string strPort = "0x" + [&] {
        char szBuf[32];
        std::snprintf(szBuf, sizeof szBuf, "%llx", static_cast<unsigned long long>(ToU64(port)));
        return std::string(szBuf);
    }();
    const std::vector<std::string> vecExpected = {
        "Play_Pause: called while no Play_Init has succeeded",
        "Play_FreePlayHandle: port " + strPort + " freed twice",
        "Play_Play: called with freed port " + strPort,
        "Play_SetDrawCallback: callback registered with freed port " + strPort,
        "Play_Stop: unknown port 0x1234",
        "Play_Fini: called while no Play_Init has succeeded",
    };
    // Compares whole vectors, so order counts and an extra violation fails the test as surely as a
    // missing one.
    EXPECT_EQ(vecExpected, probe.Violations());
    probe.Reset();
    EXPECT_TRUE(probe.Violations().empty());
    EXPECT_EQ(0, probe.CallCount());
}

}  // namespace
