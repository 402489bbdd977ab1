// Live streams through the exports and the probe plugin: binding by the
// media head, the head the plugin gets, deferred settings, input while
// playing or not, RTP removal, and a trans-format callback joining late.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "RecordFile.h"
#include "TestSupport.h"
#include "tolm_play_plugin.h"
#include "packparse/NativeHead.h"
#include "packparse/RtpWrapper.h"
#include "packparse/StreamWriter.h"

using namespace tolmtest;

namespace {

// Drives the exported play calls against a probe plugin that records what reaches it, and checks
// both ends: the calls the plugin saw and the deliveries the trans-format callback got. The
// fixture initialises and shuts down the library around each test. A test then takes a handle,
// opens a stream with a built media head and feeds it bytes or frames. Callback deliveries land in
// one global list, so tests clear it before the step they measure. Settings, parsing and the
// callback are placed before or after the opening on purpose, since that order decides what is
// delivered.
const char* const kOpenFn = "CTolmPlayctrl::OpenStream";

// What the trans-format callback was given, call by call.
struct STransCall {
    int iPlayHandle;
    unsigned int uType;
    Bytes vecData;
    void* pUser;
};
std::vector<STransCall> g_vecTrans;
void OnTrans(int iPlayHandle, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
{
    // The bytes are copied, so a test can compare them after the input call that delivered them
    // has returned.
    g_vecTrans.push_back({iPlayHandle, uType, Bytes(pData, pData + uLen), pUser});
}

// The defaults are the pair that qualifies for packet parsing;
// PacketParsingOnlyForAQualifyingNativeHead changes one of them at a time and parsing stops. The
// result is 40 bytes long.
Bytes NativeHead(std::uint16_t uVersion = 0x0102, unsigned char byPacking = 0x81)
{
    packparse::SHeadInfo stInfo;
    stInfo.uVersion = uVersion;
    stInfo.uPacking = byPacking;
    const auto head = packparse::CNativeHead::Build(stInfo);
    return Bytes(head.begin(), head.end());
}

// One frame of the native format with a payload of uPayloadLen bytes.
Bytes Frame(packparse::CStreamWriter& writer, std::uint8_t uType, std::uint8_t uFlags, std::size_t uPayloadLen)
{
    packparse::SFrameInfo stInfo;
    stInfo.uType = uType;
    stInfo.uFlags = uFlags;
    // The codec follows the type: a plain frame carries none, and the other types, header and
    // audio included, are marked H264.
    stInfo.uCodec = uType == packparse::kTypePlain ? packparse::kCodecNone : packparse::kCodecH264;
    Bytes vecPayload(uPayloadLen);
    for (std::size_t i = 0; i < uPayloadLen; ++i) {
        // The pattern depends on the type, so equal-sized payloads of two types differ. The cast
        // wraps modulo 256: for type t byte 0 is t, and byte 37 is 259 + t, which is kept as 3 +
        // t.
        vecPayload[i] = static_cast<unsigned char>(i * 7 + uType);
    }
    Bytes vecFrame;
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. The written frame is
    // 36 bytes longer than its payload, which the late-callback test relies on for its round
    // sizes.
    EXPECT_TRUE(writer.Append(stInfo, vecPayload.data(), vecPayload.size(), vecFrame));
    return vecFrame;
}

// The members are built in the order of their declaration and destroyed in reverse: the log
// capture and the probe exist before the library is loaded and outlive it.
class Stream : public ::testing::Test {
protected:
    // Probe and library get the same variant, so the plugin that is watched is the one the library
    // loads.
    explicit Stream(const char* pszVariant = "probe") : m_probe(pszVariant), m_lib(pszVariant) {}
    void SetUp() override
    {
        // The list is global and outlives the fixture, so what an earlier test left in it has to
        // go first.
        g_vecTrans.clear();
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    }
    void TearDown() override
    {
        // The shut-down comes before the look at the violations, so whatever it does to handles
        // still open is judged too.
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    // A decode id takes a port from the plugin at once; nullptr leaves the handle unbound until a
    // media head names the plugin.
    int NewHandle(const char* pszDecodeId) { return TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(pszDecodeId); }
    // The head is taken by value because the export wants a pointer to writable bytes. An empty
    // head becomes a real nullptr with length 0, since data() of an empty vector need not be null.
    int Open(int iHandle, Bytes vecHead, std::uint64_t uBufSize = 1 << 20)
    {
        return TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, vecHead.empty() ? nullptr : vecHead.data(),
                                                 static_cast<int>(vecHead.size()), uBufSize);
    }
    // Works on a copy, so the caller's bytes stay as they were for a comparison with what arrived.
    int Input(int iHandle, Bytes vecData)
    {
        return TPLAY_FN(m_lib, TPLAY_InputStreamData)(iHandle, vecData.data(), vecData.size());
    }
    // Called before the opening by the tests that want packets. A failing ASSERT leaves just this
    // helper, and the test goes on after it.
    void EnableParsing(int iHandle)
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 0, 0, 0, 0, 0, 1), 0);
    }
    // On a stream already open this delivers the media head before it returns, so tests that count
    // stream data clear g_vecTrans afterwards.
    void SetTrans(int iHandle, void* pUser = nullptr)
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(iHandle, &OnTrans, pUser), 0);
    }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }
    // The head of the newest opening. At least one Play_OpenStream must have been recorded, as
    // back() on an empty list is undefined; callers assert a successful opening first.
    Bytes OpenedHead() { return m_probe.Calls("Play_OpenStream").back().vecBlob; }

    CLogCapture m_log;
    CProbe m_probe;
    CPlayctrlLib m_lib;
};

TEST_F(Stream, BoundHandleGetsTheHeadUnchanged)
{
    const int iHandle = NewHandle("zent");
    const Bytes vecHead = HeadWithFlag(52, "ABCD");  // not even a known head: nothing is analysed
    ASSERT_EQ(Open(iHandle, vecHead, 777), 0);
    const auto calls = m_probe.Calls("Play_OpenStream");
    ASSERT_EQ(calls.size(), 1u);
    // The recorded arguments are the port, the head pointer, the length and the buffer size,
    // numbered from 0.
    EXPECT_EQ(calls[0].U64(0), m_probe.LivePorts().at(0));
    EXPECT_EQ(calls[0].vecBlob, vecHead);
    EXPECT_EQ(calls[0].UInt(2), 52u);
    EXPECT_EQ(calls[0].U64(3), 777u);
    // The id in this line comes from analysing the head, so it is empty here although the handle
    // was taken with one.
    EXPECT_TRUE(
        m_log.Contains("TolmPlayCtrlInfo", kOpenFn, "[iPlayHandle=" + std::to_string(iHandle) + "] DecodeId[]"));
}

TEST_F(Stream, UnboundHandleIsBoundByItsPrivateHead)
{
    const int iHandle = NewHandle(nullptr);
    // Network form, as a stream brings it; 0xC300 and 0xC001 become 4 and 0x0100.
    const Bytes vecHead = PrivateHead(60, "dahua", 0xC300, 0xC001, 20, true);
    // The head is 60 bytes long: 40 of its own and the 20 given as stream head length. The first
    // opening passes on just the 40, with the fields turned into host form.
    ASSERT_EQ(Open(iHandle, vecHead), 0);
    // The port is requested during the opening, as the handle had none when it was taken.
    EXPECT_EQ(m_probe.Count("Play_GetPlayHandle"), 1);
    const Bytes vecGiven = OpenedHead();
    ASSERT_EQ(vecGiven.size(), 40u);
    EXPECT_EQ(std::string(vecGiven.begin(), vecGiven.begin() + 4), "IMTZ");
    EXPECT_EQ(GetLe16(vecGiven.data(), 8), 4);
    EXPECT_EQ(GetLe16(vecGiven.data(), 10), 0x0100);
    EXPECT_EQ(GetLe16(vecGiven.data(), 38), 20) << "the stream head length in host form";
    // Reads up to the first zero byte: the id fills bytes 24 to 28 and byte 29 ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vecGiven.data()) + 24), "dahua");
    // Samples around the rewritten fields: the conversion must touch those fields and not their
    // neighbours.
    for (std::size_t i : {4u, 5u, 6u, 7u, 12u, 23u, 34u, 37u}) {
        EXPECT_EQ(vecGiven[i], vecHead[i]) << "byte " << i << " is kept";
    }
    EXPECT_TRUE(
        m_log.Contains("TolmPlayCtrlInfo", kOpenFn, "[iPlayHandle=" + std::to_string(iHandle) + "] DecodeId[dahua]"));

    // A second opening finds the port and hands its head over unchanged.
    ASSERT_EQ(Open(iHandle, vecHead), 0);
    // Still one request, so the port of the first opening is used again. With a port the head is
    // not analysed, hence all 60 bytes arrive as they came.
    EXPECT_EQ(m_probe.Count("Play_GetPlayHandle"), 1);
    EXPECT_EQ(OpenedHead(), vecHead);
}

TEST_F(Stream, HeadsThatCannotBeBound)
{
    const int iHandle = NewHandle(nullptr);
    // This head is well formed but names an id without a plugin, so the error differs from that of
    // the unknown head below. The handle stays unbound after a refusal, which is why the following
    // openings are analysed again.
    EXPECT_EQ(Open(iHandle, PrivateHead(40, "abc", 0xC000, 0xC000, 0, true)), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PLUGIN) << "no plugin for the decode id";
    EXPECT_EQ(Open(iHandle, HeadWithFlag(40, "ABCD")), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_MEDIA_HEAD);
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", kOpenFn,
                               "0x0e48273b [iPlayHandle=" + std::to_string(iHandle) + "] AnalyzeStreamHead fail!"));
    EXPECT_EQ(Open(iHandle, Bytes()), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    // Both the handle and the head are bad here; the handle error shows that the handle is looked
    // up first.
    EXPECT_EQ(Open(0x7FFF0000, Bytes()), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    EXPECT_EQ(m_probe.Count("Play_OpenStream"), 0);

    // With a port the null head goes to the plugin.
    const int iBound = NewHandle("db33");
    EXPECT_EQ(Open(iBound, Bytes()), 0);
    ASSERT_EQ(m_probe.Count("Play_OpenStream"), 1);
    // Argument 1 is the head pointer. Null with length 0 is passed through once a port exists,
    // whereas the unbound handle above had nothing to analyse.
    EXPECT_EQ(m_probe.Calls("Play_OpenStream")[0].U64(1), 0u);
}

// The length is kept in 16 bits and read as a signed value: -1 once passed
// a 40-byte head as 65,535 bytes long.
TEST_F(Stream, HeadLengthsOutsideTheFieldAndMissingHeadsAreRefused)
{
    // Called directly, because the Open helper takes the length from the vector and could not pass
    // a wrong one.
    auto open = TPLAY_FN(m_lib, TPLAY_OpenStream);
    Bytes vecHead = NativeHead();
    // One handle with a port and one without: the length is checked before the two go separate
    // ways.
    for (const int iHandle : {NewHandle("zent"), NewHandle(nullptr)}) {
        // Cut to 16 bits, 0x10028 would become 40, just the length of the head passed, and 0x10000
        // and INT_MIN would become 0. So the check has to look at the full int.
        for (const int iLen : {-1, -40, 0x10000, 0x10028, INT_MIN}) {
            EXPECT_EQ(open(iHandle, vecHead.data(), iLen, 0), -1) << iLen;
            EXPECT_EQ(LastError(), TPLAY_ERR_PARAM) << iLen;
        }
        // A missing head with a length is refused even with a port; only the pair of null and 0 is
        // passed on.
        EXPECT_EQ(open(iHandle, nullptr, 40, 0), -1);
        EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    }
    EXPECT_EQ(m_probe.Count("Play_OpenStream"), 0);

    // The largest length the field holds passes with a head that long.
    const int iBound = NewHandle("zent");
    // 65,535 bytes really exist behind the pointer, so the plugin's copy of the blob can be
    // compared in full.
    Bytes vecLong(0xFFFF, 0x5C);
    ASSERT_EQ(open(iBound, vecLong.data(), 0xFFFF, 0), 0);
    EXPECT_EQ(OpenedHead(), vecLong);
}

// A transform head renames the instance after its port was given: the port
// still goes back to the plugin that gave it, and its callbacks stop.
TEST_F(Stream, PortIsReturnedWhateverTheDecodeIdBecame)
{
    // The freed handle comes first, so that the port still live after the loop is the one left to
    // the shut-down.
    for (const bool bFree : {true, false}) {
        const int iHandle = NewHandle("zent");
        const std::uint64_t uPort = m_probe.LivePorts().back();
        // Gives the plugin a callback to fire, so the check after the release has something that
        // could still be called.
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(
                      iHandle, [](int, void*, void*) {}, nullptr),
                  0);
        Bytes vecHead = PrivateHead(40, "abc", 0xC000, 0xC000, 0, true);
        // The new id is one no plugin answers to, as HeadsThatCannotBeBound shows. A release that
        // looked the plugin up by the present id would find none and leave the port behind.
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_InputTransformData)(iHandle, 1, vecHead.data(), vecHead.size()), 0);
        if (bFree) {
            ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
            EXPECT_FALSE(m_probe.IsLive(uPort));
            // The probe refuses to fire on a port it no longer counts as live, so the draw
            // callback cannot be reached through it.
            EXPECT_EQ(m_probe.Fire(uPort, "Play_SetDrawCallback", 1), PROBE_FIRE_BAD_PORT);
        }
    }
    // The second handle is released by the shut-down (checked in TearDown).
}

TEST_F(Stream, DeferredSettingsReachThePluginBeforeTheStreamOpens)
{
    const int iHandle = NewHandle("zent");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetStreamOpenMode)(iHandle, 3), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDisplayBuf)(iHandle, 7), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetWindowType)(iHandle, 1, 2, 4), 0);
    EXPECT_EQ(LastError(), 0u) << "SetWindowType leaves 0";
    // Three Play_Init calls come from TPLAY_Init and the port request from NewHandle. None of the
    // three settings has reached the plugin yet, though each call returned 0.
    EXPECT_EQ(m_probe.CallNames(),
              (std::vector<std::string>{"Play_Init", "Play_Init", "Play_Init", "Play_GetPlayHandle"}));

    ASSERT_EQ(Open(iHandle, NativeHead()), 0);
    const std::vector<std::string> vecNames = m_probe.CallNames();
    // Skips the four calls checked above. The order is fixed by the opening and not by the caller,
    // who set the mode, then the buffer, then the window type.
    EXPECT_EQ(std::vector<std::string>(vecNames.begin() + 4, vecNames.end()),
              (std::vector<std::string>{"Play_SetWindowType", "Play_SetStreamOpenMode", "Play_SetDisplayBuf",
                                        "Play_OpenStream"}));
    // The port comes first, then the three values in the order they were given.
    EXPECT_EQ(m_probe.Calls("Play_SetWindowType")[0].vecArgs,
              (std::vector<std::uint64_t>{m_probe.LivePorts()[0], 1, 2, 4}));
    EXPECT_EQ(m_probe.Calls("Play_SetStreamOpenMode")[0].UInt(1), 3u);
    EXPECT_EQ(m_probe.Calls("Play_SetDisplayBuf")[0].UInt(1), 7u);

    // Once open, a setting goes straight through.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetStreamOpenMode)(iHandle, 5), 0);
    EXPECT_EQ(m_probe.Calls("Play_SetStreamOpenMode").back().UInt(1), 5u);
}

TEST_F(Stream, WindowTypeZeroIsNotSentAndTypeOneMustSucceed)
{
    const int iHandle = NewHandle("zent");
    ASSERT_EQ(Open(iHandle, NativeHead()), 0);
    EXPECT_EQ(m_probe.Count("Play_SetWindowType"), 0);
    // Nothing was set on this handle, so the line also shows the defaults: 0, 0 and 3.
    EXPECT_TRUE(m_log.Contains("ZentPluginInfo", "CPlayPlugin::OpenStream",
                               "[m_enWndType=0,m_uDecodeType=0,m_uDisplayEngin=3] SetWindowType succ or m_enWndType is "
                               "WINDOW_QML, SetWindowType is not called."));

    const int iOther = NewHandle("zent");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetWindowType)(iOther, 1, 0, 3), 0);
    // A plugin result other than 0 is a failure; the cause is taken from the plugin's last error,
    // set next.
    m_probe.SetReturn("Play_SetWindowType", 6);
    m_probe.SetLastError(0x5A5A0006);
    EXPECT_EQ(Open(iOther, NativeHead()), -1);
    EXPECT_EQ(LastError(), 0x5A5A0006u);
    // The code appears twice, once in hexadecimal and once in decimal: 0x5a5a0006 is 1515847686.
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", "CPlayPlugin::OpenStream",
                               "0x5a5a0006 [m_enWndType=1,m_uDecodeType=0,m_uDisplayEngin=3,err=1515847686] "
                               "SetWindowType Error"));
    // The failed window type ends the opening before the head is handed over, so the count stays
    // at the one from iHandle.
    EXPECT_EQ(m_probe.Count("Play_OpenStream"), 1) << "only the first stream opened";
}

TEST_F(Stream, PacketParsingOnlyForAQualifyingNativeHead)
{
    packparse::CStreamWriter writer;
    // A header packet followed by a key frame in one buffer: cut into packets it makes two
    // deliveries, handed on as it comes it makes one.
    Bytes vecData = Frame(writer, packparse::kTypeHeader, 0, 30);
    const Bytes vecKey = Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 500);
    vecData.insert(vecData.end(), vecKey.begin(), vecKey.end());

    // The remaining heads differ from the qualifying one in a single point each: the first four
    // bytes here, the length below.
    Bytes vecQtlm = NativeHead();
    std::memcpy(vecQtlm.data(), "QTLM", 4);
    Bytes vecLonger = NativeHead();
    vecLonger.push_back(0);
    const struct {
        const char* pszName;
        Bytes vecHead;
        std::size_t uDeliveries;  // of the data: one per packet when parsed
    } cases[] = {
        {"qualifying", NativeHead(), 2},
        {"version 0x0101", NativeHead(0x0101), 1},
        {"byte 24 not 0x81", NativeHead(0x0102, 0x80), 1},
        {"41 bytes", vecLonger, 1},
        {"QTLM", vecQtlm, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const int iHandle = NewHandle("zent");
        // Parsing is asked for in each case, so the head alone decides whether it takes place.
        EnableParsing(iHandle);
        ASSERT_EQ(Open(iHandle, c.vecHead), 0);
        SetTrans(iHandle);
        // A callback set on an open stream first gets the media head.
        ASSERT_EQ(g_vecTrans.size(), 1u);
        EXPECT_EQ(g_vecTrans[0].uType, 1u);
        EXPECT_EQ(g_vecTrans[0].vecData, c.vecHead);
        g_vecTrans.clear();
        // While catching up, parsed packets wait for a header packet; an
        // unparsed stream is handed on as it comes.
        ASSERT_EQ(Input(iHandle, vecData), 0);
        EXPECT_EQ(g_vecTrans.size(), c.uDeliveries);
        TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle);
        // Leaves the list empty for the next case, whose first check expects the media head and
        // nothing else.
        g_vecTrans.clear();
    }
}

TEST_F(Stream, InputReachesThePluginOnlyWhilePlaying)
{
    const int iHandle = NewHandle("zent");
    ASSERT_EQ(Open(iHandle, NativeHead()), 0);
    const Bytes vecChunk = HeadWithFlag(100, "data");
    // Input to an open stream that is not playing succeeds and simply does not go to the plugin.
    // It is no error for the caller.
    EXPECT_EQ(Input(iHandle, vecChunk), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(m_probe.Count("Play_InputStreamData"), 0);

    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr), 0);
    EXPECT_EQ(Input(iHandle, vecChunk), 0);
    ASSERT_EQ(m_probe.Count("Play_InputStreamData"), 1);
    EXPECT_EQ(m_probe.Calls("Play_InputStreamData")[0].vecBlob, vecChunk);
    EXPECT_EQ(m_probe.Calls("Play_InputStreamData")[0].U64(2), 100u);

    // From here the probe fails each input; the caller gets -1 whatever the plugin returned,
    // together with the plugin's own error code.
    m_probe.SetReturn("Play_InputStreamData", 3);
    m_probe.SetLastError(0x5A5A0003);
    EXPECT_EQ(Input(iHandle, vecChunk), -1);
    EXPECT_EQ(LastError(), 0x5A5A0003u);

    // A null buffer with a size reads nothing.
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_InputStreamData)(iHandle, nullptr, 10), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    // One accepted and one failed input. The null buffer was turned away before the plugin was
    // asked.
    EXPECT_EQ(m_probe.Count("Play_InputStreamData"), 2);
    // An unknown handle is logged.
    EXPECT_EQ(Input(0x7FFF0000, vecChunk), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlDebug", "CTolmPlayctrl::InputStreamData",
                               "CTolmPlayctrl::InputStreamData fail, iPlayHandle:2147418112, nBufSize:100."));
}

// A block the plugin kept nothing of comes again: it goes no further than
// the plugin. After any other failure the block goes on to the callback and
// the record file as if the plugin had taken it.
TEST_F(Stream, ABlockThePluginKeptNothingOfGoesNoFurther)
{
    const struct {
        const char* pszName;
        std::uint32_t uCode;
        bool bPassedOn;
    } cases[] = {
        {"not kept", PLAY_ERR_BLOCK_NOT_KEPT, false},
        {"other failure", 0x5A5A0003, true},
    };
    const Bytes vecChunk = HeadWithFlag(100, "data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const int iHandle = NewHandle("zent");
        ASSERT_EQ(Open(iHandle, NativeHead()), 0);
        // Parsing is off here, so each block that goes on makes exactly one delivery.
        SetTrans(iHandle);
        CTempDir dir;
        const std::filesystem::path pathRecord = dir / "refused.rec";
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, ToUtf8(pathRecord).c_str()), 0);
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr), 0);
        // Drops the media head that SetTrans brought, leaving the blocks to be counted.
        g_vecTrans.clear();
        m_probe.SetReturn("Play_InputStreamData", 5);
        m_probe.SetLastError(c.uCode);
        EXPECT_EQ(Input(iHandle, vecChunk), -1);
        EXPECT_EQ(LastError(), c.uCode);
        // The same block is offered a second time and now accepted, as a caller would repeat it. A
        // block passed on despite the first failure is therefore seen twice.
        m_probe.SetReturn("Play_InputStreamData", 0);
        EXPECT_EQ(Input(iHandle, vecChunk), 0);
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iHandle), 0);
        // The expected file sizes follow from this: 40 + 100 + 40 = 180 bytes when the block was
        // not kept, 40 + 200 + 40 = 280 after the other failure.
        const std::size_t uTimes = c.bPassedOn ? 2 : 1;
        EXPECT_EQ(g_vecTrans.size(), uTimes);
        // The media head, the block as often as it went on, the trailing head.
        EXPECT_EQ(ReadAll(pathRecord).size(), 40 + uTimes * vecChunk.size() + 40);
        TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle);
    }
}

TEST_F(Stream, InputBeforeInitIsLogged)
{
    // Ends what SetUp began, to reach the state without a library. The Init at the end of the test
    // restores it, so that TearDown has something to shut down.
    TPLAY_FN(m_lib, TPLAY_Fini)();
    Bytes vecChunk(8);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_InputStreamData)(5, vecChunk.data(), 8), -1);
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlDebug", "TPLAY_InputStreamData",
                               "ZENTANA_InputData fail, iPlayHandle:5, nBufSize:8"));
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
}

TEST_F(Stream, RtpHeadersAreRemovedForRtpStreams)
{
    const int iHandle = NewHandle(nullptr);
    // The handle starts unbound on purpose: a bound one would not analyse the head, and the head
    // is what marks the stream as RTP.
    ASSERT_EQ(Open(iHandle, PrivateHead(40, "zent", 0xC300, 0xC000, 0, true)), 0);
    // Without playing no input would reach the plugin, and the dropped chunks further down could
    // not be told from ignored ones.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr), 0);
    const Bytes vecPayload = HeadWithFlag(64, "load");

    packparse::SRtpOptions stPlain;
    packparse::SRtpOptions stExtension;
    stExtension.bExtension = true;
    stExtension.vecExtension = {1, 2, 3};
    packparse::SRtpOptions stPadding;
    stPadding.uPadding = 5;
    packparse::SRtpOptions stCsrc;
    stCsrc.vecCsrc = {7, 8};
    const struct {
        const char* pszName;
        packparse::SRtpOptions stOptions;
        // The first RTP byte expected from the wrapper: 0x80 for version 2, plus 0x10 for an
        // extension, 0x20 for padding, and the number of CSRCs in the low four bits, so two of
        // them give 0x82.
        unsigned char byFirst;
    } cases[] = {
        {"plain", stPlain, 0x80},
        {"extension", stExtension, 0x90},
        {"padding", stPadding, 0xA0},
        {"csrc", stCsrc, 0x82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Forgets the calls so far, so the count and index 0 below belong to this case.
        m_probe.Reset();
        const Bytes vecPacket = packparse::CRtpWrapper(c.stOptions).Wrap(vecPayload.data(), vecPayload.size(), 90000);
        // Checks the packet itself first; otherwise a wrapper that ignored the option would turn
        // the case into a second plain one.
        ASSERT_EQ(vecPacket[0], c.byFirst);
        EXPECT_EQ(Input(iHandle, vecPacket), 0);
        ASSERT_EQ(m_probe.Count("Play_InputStreamData"), 1);
        EXPECT_EQ(m_probe.Calls("Play_InputStreamData")[0].vecBlob, vecPayload);
    }

    // Chunks without a payload, or whose headers reach past their end, are dropped.
    Bytes vecShort(12, 0x80);
    Bytes vecCsrcPast(20, 0);
    vecCsrcPast[0] = 0x82;  // two CSRCs: 8 bytes, leaving nothing
    // The extension header would end at byte 16, but the chunk stops at 14.
    Bytes vecExtensionPast(14, 0);
    vecExtensionPast[0] = 0x90;  // the extension header is cut
    Bytes vecExtensionLong(24, 0);
    vecExtensionLong[0] = 0x90;
    // Byte 15 is the low byte of the extension length, counted in 4-byte words. The extension
    // would end at 12 + 4 + 36 = 52.
    vecExtensionLong[15] = 9;  // 36 bytes of extension in a 24-byte chunk
    Bytes vecAllPadding(20, 0);
    vecAllPadding[0] = 0xA0;
    // The last byte gives the padding length. 8 bytes are all that follows the 12-byte header, so
    // no payload remains.
    vecAllPadding[19] = 8;
    m_probe.Reset();
    for (const Bytes* pChunk : {&vecShort, &vecCsrcPast, &vecExtensionPast, &vecExtensionLong, &vecAllPadding}) {
        // A dropped chunk still returns 0: the caller is not told of an error.
        EXPECT_EQ(Input(iHandle, *pChunk), 0);
    }
    EXPECT_EQ(m_probe.Count("Play_InputStreamData"), 0);
}

TEST_F(Stream, LateCallbackGetsTheHeaderPacketThenTheGroupInChunks)
{
    const int iHandle = NewHandle("zent");
    EnableParsing(iHandle);
    ASSERT_EQ(Open(iHandle, NativeHead()), 0);
    packparse::CStreamWriter writer;
    const Bytes vecHeader = Frame(writer, packparse::kTypeHeader, 0, 40);
    // Fed before the newer key frame, so it must be missing from what the late callback gets.
    const Bytes vecOldKey = Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 1000);
    // The 36 bytes taken off are what the frame adds to its payload, so the frame itself is
    // 200,000 bytes long and the next one 50,000.
    const Bytes vecKey = Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 200000 - 36);
    const Bytes vecP = Frame(writer, packparse::kTypeVideo, 0, 50000 - 36);
    const Bytes vecLive = Frame(writer, packparse::kTypeVideo, 0, 300);
    for (const Bytes* pFrame : {&vecHeader, &vecOldKey, &vecKey}) {
        ASSERT_EQ(Input(iHandle, *pFrame), 0);
    }
    int iUser = 0;
    SetTrans(iHandle, &iUser);
    // Setting the callback brings the media head alone. The header packet and the cached group
    // wait for the next packet.
    ASSERT_EQ(g_vecTrans.size(), 1u);
    g_vecTrans.clear();

    // The next packet completes a 250,000-byte group: the key frame restarted it.
    ASSERT_EQ(Input(iHandle, vecP), 0);
    Bytes vecCache = vecKey;
    vecCache.insert(vecCache.end(), vecP.begin(), vecP.end());
    ASSERT_EQ(vecCache.size(), 250000u);
    // The header packet and three chunks. The packet that set this off is the end of the cached
    // group and is not delivered a second time.
    ASSERT_EQ(g_vecTrans.size(), 4u);
    EXPECT_EQ(g_vecTrans[0].uType, 2u);
    EXPECT_EQ(g_vecTrans[0].vecData, vecHeader);
    // Chunks of at most 102,400 bytes: 250,000 - 2 * 102,400 leaves 45,200 for the last. The cuts
    // ignore frame borders, so the second chunk begins inside the key frame.
    const std::size_t auChunks[] = {102400, 102400, 45200};
    std::size_t uOffset = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_vecTrans[1 + i].uType, 2u);
        EXPECT_EQ(g_vecTrans[1 + i].vecData.size(), auChunks[i]);
        EXPECT_EQ(g_vecTrans[1 + i].vecData,
                  Bytes(vecCache.begin() + static_cast<std::ptrdiff_t>(uOffset),
                        vecCache.begin() + static_cast<std::ptrdiff_t>(uOffset + auChunks[i])));
        uOffset += auChunks[i];
    }
    for (const STransCall& call : g_vecTrans) {
        EXPECT_EQ(call.iPlayHandle, iHandle);
        EXPECT_EQ(call.pUser, &iUser);
    }
    // From then on packets go straight through.
    g_vecTrans.clear();
    ASSERT_EQ(Input(iHandle, vecLive), 0);
    ASSERT_EQ(g_vecTrans.size(), 1u);
    EXPECT_EQ(g_vecTrans[0].vecData, vecLive);
}

// How a stream is cut into chunks changes nothing the trans-format callback
// gets: not the packets, not the header and cache a late callback catches up
// with. Frames cut anywhere (inside a header, a payload or a trailer), a
// damaged frame, bytes between frames, a frame too large for the parser and
// a group too large for the cache, each against the stream fed whole.
TEST_F(Stream, ChunkingChangesNothingDelivered)
{
    packparse::CStreamWriter writer;
    const auto append = [](Bytes& vecTo, const Bytes& vecFrom) {
        vecTo.insert(vecTo.end(), vecFrom.begin(), vecFrom.end());
    };
    // Before the callback is set, and after.
    Bytes vecSmallBefore;
    append(vecSmallBefore, Frame(writer, packparse::kTypeHeader, 0, 40));
    append(vecSmallBefore, Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 1000));
    append(vecSmallBefore, Frame(writer, packparse::kTypeVideo, 0, 300));
    Bytes vecDamaged = Frame(writer, packparse::kTypeVideo, 0, 200);
    // An XOR with a value other than 0 is certain to change the byte, whatever it was.
    vecDamaged.back() ^= 0x5A;  // the trailer no longer repeats the check
    append(vecSmallBefore, vecDamaged);
    append(vecSmallBefore, Bytes(45, 0xB7));  // bytes that are not a frame
    append(vecSmallBefore, Frame(writer, packparse::kTypeAudio, 0, 64));
    // A frame without payload: its header is followed directly by its trailer.
    append(vecSmallBefore, Frame(writer, packparse::kTypeVideo, 0, 0));
    Bytes vecSmallAfter;
    append(vecSmallAfter, Frame(writer, packparse::kTypePlain, 0, 20));
    append(vecSmallAfter, Frame(writer, packparse::kTypeVideo, 0, 500));
    // A header packet and a key frame also arrive once the callback is in place, so their handling
    // is compared both while caching and while delivering.
    append(vecSmallAfter, Frame(writer, packparse::kTypeHeader, 0, 40));
    append(vecSmallAfter, Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 700));
    append(vecSmallAfter, Frame(writer, packparse::kTypeVideo, 0, 90));

    Bytes vecLargeBefore;
    append(vecLargeBefore, Frame(writer, packparse::kTypeHeader, 0, 40));
    append(vecLargeBefore, Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 200000));
    for (int i = 0; i < 5; ++i) {
        // The payload grows by 977 bytes each time, from 50,000 to 53,908, so frame borders do not
        // fall into step with the chunk size.
        append(vecLargeBefore, Frame(writer, packparse::kTypeVideo, 0, 50000 + 977 * i));
    }
    append(vecLargeBefore, Frame(writer, packparse::kTypeVideo, 0, 1100000));  // larger than the parser takes
    Bytes vecLargeAfter;
    append(vecLargeAfter, Frame(writer, packparse::kTypeVideo, 0, 30000));
    append(vecLargeAfter, Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 150000));
    for (int i = 0; i < 3; ++i) {
        // Payloads of the group: 150,000 + 2 * 900,000 = 1,950,000 bytes after the second,
        // 2,850,000 with the third.
        append(vecLargeAfter, Frame(writer, packparse::kTypeVideo, 0, 900000));  // the third does not fit the cache
    }
    append(vecLargeAfter, Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 120000));
    append(vecLargeAfter, Frame(writer, packparse::kTypeVideo, 0, 40000));

    // What the callback gets when the two parts are fed in chunks of uChunk
    // bytes (0: each part whole), the callback set between them.
    const auto deliveries = [&](const Bytes& vecBefore, const Bytes& vecAfter, std::size_t uChunk) {
        g_vecTrans.clear();
        const int iHandle = NewHandle("zent");
        EnableParsing(iHandle);
        EXPECT_EQ(Open(iHandle, NativeHead()), 0);
        const auto feed = [&](const Bytes& vecPart) {
            // With 0 the step is the whole part and the loop runs once. An empty part does not
            // enter the loop, so a step of 0 cannot make it endless.
            const std::size_t uStep = uChunk == 0 ? vecPart.size() : uChunk;
            for (std::size_t uAt = 0; uAt < vecPart.size(); uAt += uStep) {
                // The last chunk is cut to what is left, so no read goes past the part.
                const std::size_t uLen = std::min(uStep, vecPart.size() - uAt);
                // ASSERT is possible here because this inner lambda returns nothing; the outer one
                // returns the list and has to use EXPECT. The bytes are fed in place, without the
                // copy Input makes for each chunk.
                ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_InputStreamData)(iHandle, const_cast<unsigned char*>(&vecPart[uAt]),
                                                                 uLen),
                          0);
            }
        };
        feed(vecBefore);
        SetTrans(iHandle);
        feed(vecAfter);
        // Freed before the list is taken, so a delivery made by the release would count as well.
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
        std::vector<STransCall> vecGot;
        // The swap takes the deliveries and leaves the global list empty.
        vecGot.swap(g_vecTrans);
        return vecGot;
    };
    // Compares type and bytes. The handle is left out, since each run has its own.
    const auto same = [](const std::vector<STransCall>& vecGot, const std::vector<STransCall>& vecWant) {
        // The sizes come first, as the loop below indexes both lists by one counter.
        if (vecGot.size() != vecWant.size()) {
            return ::testing::AssertionFailure() << vecGot.size() << " calls, not " << vecWant.size();
        }
        for (std::size_t i = 0; i < vecGot.size(); ++i) {
            if (vecGot[i].uType != vecWant[i].uType || vecGot[i].vecData != vecWant[i].vecData) {
                return ::testing::AssertionFailure() << "call " << i << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    };

    const std::vector<STransCall> vecSmallWhole = deliveries(vecSmallBefore, vecSmallAfter, 0);
    // Without a lower bound two empty lists would be equal, and the comparisons would hold with
    // nothing delivered.
    ASSERT_GE(vecSmallWhole.size(), 6u) << "the header and the cache, then the packets after";
    // Chunks of one byte cut the stream at each possible place; the larger sizes put the cuts at
    // changing offsets within the frames.
    for (const std::size_t uChunk : {1u, 7u, 31u, 32u, 33u, 100u, 1031u}) {
        EXPECT_TRUE(same(deliveries(vecSmallBefore, vecSmallAfter, uChunk), vecSmallWhole)) << uChunk << "-byte chunks";
    }
    const std::vector<STransCall> vecLargeWhole = deliveries(vecLargeBefore, vecLargeAfter, 0);
    ASSERT_GE(vecLargeWhole.size(), 8u);
    // Even the largest chunk, 1,048,576 bytes, is smaller than the frame of 1,100,000 payload
    // bytes, so that frame arrives in pieces in each of these runs.
    for (const std::size_t uChunk : {4096u, 65536u, 100003u, 1u << 20}) {
        EXPECT_TRUE(same(deliveries(vecLargeBefore, vecLargeAfter, uChunk), vecLargeWhole)) << uChunk << "-byte chunks";
    }
}

// A plugin without Play_SetWindowType cannot take window type 1.
class StreamMinimalPlugin : public Stream {
protected:
    // Just the plugin variant changes; set-up, shut-down and the violation check stay those of
    // Stream.
    StreamMinimalPlugin() : Stream("minimal") {}
};

TEST_F(StreamMinimalPlugin, WindowTypeOneWithoutTheEntryPointIsAPluginFailure)
{
    const int iHandle = NewHandle("zent");
    // Accepted although the plugin cannot do it: the setting is merely stored until the opening,
    // which is where the missing entry point is noticed.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetWindowType)(iHandle, 1, 0, 3), 0);
    EXPECT_EQ(Open(iHandle, NativeHead()), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PLUGIN);
}

// What the trans-format callback does once, from inside its first delivery
// of stream data, with its own handle.
std::function<void(int)> g_fnInside;
void OnTransCallingBack(int iPlayHandle, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
{
    // Recorded before the inner call is made, so the outer delivery stands ahead of those the
    // inner call causes.
    OnTrans(iPlayHandle, uType, pData, uLen, pUser);
    if (uType != TPLAY_TRANS_MEDIA_HEAD && g_fnInside) {
        // Moved to a local and cleared before the call, because the call may cause deliveries that
        // enter this function again; they must find nothing to run. The explicit nullptr is
        // needed, as a moved-from std::function has an unspecified state.
        const std::function<void(int)> fn = std::move(g_fnInside);
        g_fnInside = nullptr;
        fn(iPlayHandle);
    }
}

TEST_F(Stream, CallsFromInsideTheTransFormatCallbackReturn)
{
    // Undisturbed, the three frames make three deliveries: the first sets off the inner call and
    // two follow it. The cases state how the inner call changes that number.
    packparse::CStreamWriter writer;
    const Bytes vecHeader = Frame(writer, packparse::kTypeHeader, 0, 40);
    const Bytes vecKey = Frame(writer, packparse::kTypeVideo, packparse::kFlagKeyFrame, 500);
    const Bytes vecP = Frame(writer, packparse::kTypeVideo, 0, 300);
    CTempDir dir;
    const std::string strRecord = ToUtf8(dir / "inside.rec");
    int iOther = 0;
    struct SCase {
        const char* pszName;
        std::function<int(int)> call;  // made inside; its result
        int iResult;
        // Compared only where iResult is not 0; cases that succeed leave it at 0.
        std::uint32_t uCode;          // last error inside after a failure
        std::size_t uDeliveredAfter;  // deliveries after the first one
    };
    const SCase aCases[] = {
        {"unregisters itself",
         [&](int h) { return TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(h, nullptr, nullptr); }, 0, 0, 0},
        {"sets another callback",
         [&](int h) { return TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(h, &OnTrans, &iOther); }, 0, 0,
         1 + 3},  // the media head at once, then the header packet, the key frame and the P frame
        {"feeds its own stream", [&](int h) { return Input(h, vecKey); }, -1, TPLAY_ERR_PARAM, 2},
        {"gives transform data",
         [&](int h) {
             // The export takes writable bytes, and vecKey is fed again by the other cases, so a
             // copy is handed over.
             Bytes vecData = vecKey;
             return TPLAY_FN(m_lib, TPLAY_InputTransformData)(h, 2, vecData.data(), vecData.size());
         },
         -1, TPLAY_ERR_PARAM, 2},
        {"records",
         [&](int h) {
             const int iSaved = TPLAY_FN(m_lib, TPLAY_SaveFile)(h, strRecord.c_str());
             // A failed SaveFile is returned as it is; the file is closed only after it was
             // opened, so a 0 stands for both calls.
             return iSaved != 0 ? iSaved : TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(h);
         },
         0, 0, 2},
        {"re-opens its stream", [&](int h) { return Open(h, NativeHead()); }, 0, 0, 1 + 2},
        {"changes frame analysis",
         [&](int h) { return TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(h, 0, 0, 0, 0, 0, 1); }, 0, 0, 2},
        {"frees its handle", [&](int h) { return TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(h); }, 0, 0, 0},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const int iHandle = NewHandle("zent");
        EnableParsing(iHandle);
        ASSERT_EQ(Open(iHandle, NativeHead()), 0);
        // Registered with a null user pointer, while the second callback gets &iOther; that is how
        // the deliveries of the two are told apart below.
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(iHandle, &OnTransCallingBack, nullptr), 0);
        // No case expects 99, so an inner call that never ran cannot pass for one that returned.
        int iInside = 99;
        std::uint32_t uInsideCode = 0;
        g_fnInside = [&](int h) {
            iInside = c.call(h);
            // Read at once and inside the callback, because later calls on the handle set the last
            // error anew.
            uInsideCode = LastError();
        };
        // The media head came when the callback was set; with it gone, entry 0 is the header
        // packet.
        g_vecTrans.clear();
        // The results are not checked, since after the case that frees its handle the remaining
        // frames have no stream to go to.
        for (const Bytes* pFrame : {&vecHeader, &vecKey, &vecP}) {
            (void)Input(iHandle, *pFrame);
        }
        EXPECT_FALSE(g_fnInside) << "the callback ran";
        EXPECT_EQ(iInside, c.iResult);
        if (c.iResult != 0) {
            EXPECT_EQ(uInsideCode, c.uCode);
        }
        ASSERT_GE(g_vecTrans.size(), 1u);
        EXPECT_EQ(g_vecTrans[0].vecData, vecHeader);
        // The first delivery is taken off: a callback that unregistered itself leaves a list of
        // one, so 1 - 1 = 0.
        EXPECT_EQ(g_vecTrans.size() - 1, c.uDeliveredAfter);
        if (std::string(c.pszName) == "sets another callback") {
            // Starts at 1, because entry 0 was still delivered to the callback that made the
            // change.
            for (std::size_t i = 1; i < g_vecTrans.size(); ++i) {
                EXPECT_EQ(g_vecTrans[i].pUser, &iOther);
            }
        }
        (void)TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle);
    }
    // Holds for the handle freed from inside its own callback too: its port must have gone back to
    // the plugin like the others.
    EXPECT_TRUE(m_probe.LivePorts().empty());
}

}  // namespace
