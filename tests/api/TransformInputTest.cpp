// Transform input through the exports: a stream passed to the trans-format
// callback without being played. The head comes back in host form, the data
// as given or packet by packet, and the play plugin is never asked anything.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "NativeStream.h"
#include "TestSupport.h"
#include "packparse/FrameHeader.h"

using namespace tolmtest;

namespace {

using TDelivery = std::pair<unsigned int, Bytes>;  // data type, bytes

struct STransLog {
    int iPlayHandle = -1;
    std::vector<TDelivery> vecCalls;
};
void OnTrans(int iPlayHandle, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
{
    auto* pLog = static_cast<STransLog*>(pUser);
    EXPECT_EQ(iPlayHandle, pLog->iPlayHandle);
    pLog->vecCalls.emplace_back(uType, Bytes(pData, pData + uLen));
}

// A short stream of two groups, with padding in between.
CNativeStream TwoGroups()
{
    CNativeStream st;
    st.Header();
    st.KeyFrame(2100);
    st.PFrame(520);
    st.Plain(40);
    st.PFrame(610);
    st.KeyFrame(1900);
    st.PFrame(300);
    return st;
}

// A dahua stream's first bytes. Its decode id field is zero, as the head
// built from it names "dahua" there.
Bytes DahuaHead()
{
    Bytes vec = HeadWithFlag(48, "\x04\x04\x04\x04");
    std::memset(vec.data() + 24, 0, 10);
    return vec;
}

// What a dahua stream's head becomes: its own first 40 bytes made a system
// media head, in host form.
Bytes DahuaBuiltHead()
{
    Bytes vec = DahuaHead();
    vec.resize(40);
    std::memcpy(vec.data(), "QTLM", 4);
    PutLe16(vec, 4, 0x0101);
    PutLe16(vec, 8, 0xC200);
    PutLe16(vec, 10, 0xC000);
    std::memcpy(vec.data() + 24, "dahua", 5);
    PutLe16(vec, 38, 0);
    return vec;
}

class TransformInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
        m_probe.Reset();
        m_iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        ASSERT_GE(m_iHandle, 0);
        m_trans.iPlayHandle = m_iHandle;
        SetTrans();
        ASSERT_TRUE(m_trans.vecCalls.empty()) << "nothing to hand over yet";
    }
    void TearDown() override
    {
        EXPECT_EQ(m_probe.CallNames(), std::vector<std::string>{}) << "the plugin plays no part";
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    int Input(int nDataType, Bytes vecData)
    {
        return TPLAY_FN(m_lib, TPLAY_InputTransformData)(m_iHandle, nDataType, vecData.data(), vecData.size());
    }
    void InputChunks(const Bytes& vecData, std::size_t uChunk)
    {
        for (const Bytes& vecChunk : Chunks(vecData, uChunk)) {
            ASSERT_EQ(Input(2, vecChunk), 0);
        }
    }
    void FrameAnalyze(int nHeaderBufSize, int nHeaderDataType, bool bEnable)
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(m_iHandle, 0, nHeaderBufSize, 0, nHeaderDataType, 0,
                                                              bEnable ? 1 : 0),
                  0);
    }
    void SetTrans() { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(m_iHandle, &OnTrans, &m_trans), 0); }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }

    CLogCapture m_log;
    CProbe m_probe;
    CPlayctrlLib m_lib{"probe"};
    int m_iHandle = -1;
    STransLog m_trans;
};

// One route: a media head, whether frame analysis is on, and what the
// callback gets for the head and for the data after it.
struct SRoute {
    const char* pszName;
    Bytes (*pfnHead)();
    bool bFrameAnalyze;
    int nHeaderDataType;  // 0 keeps the default
    Bytes (*pfnExpectedHead)();
    bool bPacketByPacket;
    unsigned int uHeaderType;  // the header packet's data type when packet by packet
};

void PrintTo(const SRoute& stRoute, std::ostream* pOut)
{
    *pOut << stRoute.pszName;
}

Bytes PrivateNetworkHead()
{
    return PrivateHead(60, "zent", 0xC100, 0xC001, 20, true);
}
Bytes PrivateHostHead()
{
    return PrivateHead(60, "zent", 0xC100, 0xC001, 20, false);
}
Bytes NativeHead()
{
    return TwoGroups().Head();
}

const SRoute kRoutes[] = {
    // A private media head comes back whole in host form; it sets up no parsing.
    {"PrivateHead", &PrivateNetworkHead, true, 0, &PrivateHostHead, false, 0},
    // A native head is handed back as given and, with frame analysis, parsed.
    {"NativeHeadParsed", &NativeHead, true, 0, &NativeHead, true, 2},
    {"NativeHeadParsedWithHeaderType", &NativeHead, true, 7, &NativeHead, true, 7},
    {"NativeHeadUnparsed", &NativeHead, false, 0, &NativeHead, false, 0},
    // A dahua stream's head is replaced by the one built for it.
    {"DahuaHead", &DahuaHead, true, 0, &DahuaBuiltHead, false, 0},
};

class TransformInputRoutes : public TransformInput, public ::testing::WithParamInterface<SRoute> {};

TEST_P(TransformInputRoutes, HeadThenDataReachTheCallback)
{
    const SRoute& stRoute = GetParam();
    FrameAnalyze(0, stRoute.nHeaderDataType, stRoute.bFrameAnalyze);
    ASSERT_EQ(Input(1, stRoute.pfnHead()), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    ASSERT_EQ(m_trans.vecCalls, (std::vector<TDelivery>{{1, stRoute.pfnExpectedHead()}}));

    const CNativeStream st = TwoGroups();
    const std::size_t uChunk = 777;  // cuts packets anywhere
    InputChunks(st.All(), uChunk);
    std::vector<TDelivery> vecExpected = {{1, stRoute.pfnExpectedHead()}};
    if (stRoute.bPacketByPacket) {
        vecExpected.emplace_back(stRoute.uHeaderType, st.Frame(0));
        for (std::size_t i = 1; i < st.Count(); ++i) {
            vecExpected.emplace_back(2, st.Frame(i));
        }
    } else {
        for (const Bytes& vecChunk : Chunks(st.All(), uChunk)) {
            vecExpected.emplace_back(2, vecChunk);
        }
    }
    EXPECT_EQ(m_trans.vecCalls, vecExpected);
}

INSTANTIATE_TEST_SUITE_P(Heads, TransformInputRoutes, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& paramInfo) {
                             return std::string(paramInfo.param.pszName);
                         });

TEST_F(TransformInput, DataBeforeAnyHeadIsDeliveredAtOnce)
{
    const Bytes vecData = TwoGroups().Range(0, 3);
    for (int nDataType : {2, 0, 3, 9}) {  // anything but 1 is stream data
        m_trans.vecCalls.clear();
        ASSERT_EQ(Input(nDataType, vecData), 0) << nDataType;
        EXPECT_EQ(m_trans.vecCalls, (std::vector<TDelivery>{{2, vecData}})) << nDataType;
    }
}

TEST_F(TransformInput, InputThatCannotBeTakenIsRefused)
{
    struct SCase {
        const char* pszName;
        int nDataType;
        Bytes vecData;
        bool bNull;
        std::uint32_t uError;
    };
    const Bytes vecNative = NativeHead();
    const SCase aCases[] = {
        {"unknown flag", 1, HeadWithFlag(40, "ABCD"), false, TPLAY_ERR_MEDIA_HEAD},
        {"native head too short", 1, Bytes(vecNative.begin(), vecNative.begin() + 39), false, TPLAY_ERR_MEDIA_HEAD},
        {"null head", 1, Bytes(40), true, TPLAY_ERR_PARAM},
        {"null data", 2, Bytes(40), true, TPLAY_ERR_PARAM},
    };
    for (SCase stCase : aCases) {
        SCOPED_TRACE(stCase.pszName);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_InputTransformData)(m_iHandle, stCase.nDataType,
                                                            stCase.bNull ? nullptr : stCase.vecData.data(),
                                                            stCase.vecData.size()),
                  -1);
        EXPECT_EQ(LastError(), stCase.uError);
    }
    EXPECT_TRUE(m_trans.vecCalls.empty());
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlInfo", "CTolmPlayctrl::AnalyzeStreamHead", "Unknow media head flag:DCBA!"));
}

TEST_F(TransformInput, HeaderPacketTooLargeForItsBufferIsLoggedAndDelivered)
{
    FrameAnalyze(64, 0, true);
    CNativeStream st;
    const std::size_t uSmall = st.Header(20);  // 56 bytes: fits
    const std::size_t uKey = st.KeyFrame(1000);
    const std::size_t uLarge = st.Header(200);
    const std::size_t uP = st.PFrame(300);
    const std::size_t uNext = st.PFrame(310);
    ASSERT_LE(st.Frame(uSmall).size(), 64u);
    ASSERT_GT(st.Frame(uLarge).size(), 64u);

    ASSERT_EQ(Input(1, st.Head()), 0);
    ASSERT_EQ(Input(2, st.Range(0, uNext)), 0);
    EXPECT_EQ(
        m_trans.vecCalls,
        (std::vector<TDelivery>{
            {1, st.Head()}, {2, st.Frame(uSmall)}, {2, st.Frame(uKey)}, {2, st.Frame(uLarge)}, {2, st.Frame(uP)}}));
    EXPECT_EQ(m_log.Find("TolmPlayCtrlDebug", "CPlayPlugin::InputTransformData", "no buffer").size(), 1u);

    // A callback that joins now starts from the header that fitted, and the
    // large header has emptied the cache all the same.
    m_trans.vecCalls.clear();
    SetTrans();
    ASSERT_EQ(Input(2, st.Frame(uNext)), 0);
    EXPECT_EQ(m_trans.vecCalls,
              (std::vector<TDelivery>{{1, st.Head()}, {2, st.Frame(uSmall)}, {2, st.Join({uP, uNext})}}));
}

}  // namespace

namespace {

// A damaged frame header: its check is valid, but the length it claims is
// not what follows. The library's own cutting of the input follows a valid
// header to where it says its frame ends (here the parser takes the frame,
// and the group cache has room for it); the intact frames behind come
// through all the same, once the claimed length has gone by.
struct SFalseLength {
    const char* pszName;
    std::uint32_t uClaimed;  // payload bytes the header claims
    int nParserBufSize;      // 0: the default
    int nCacheBufSize;
};
void PrintTo(const SFalseLength& st, std::ostream* pOut)
{
    *pOut << st.pszName;
}

class FalseFrameLength : public TransformInput, public ::testing::WithParamInterface<SFalseLength> {};

TEST_P(FalseFrameLength, FramesBehindAreNotHidden)
{
    const SFalseLength& c = GetParam();
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(m_iHandle, c.nParserBufSize, 0, c.nCacheBufSize, 0, 0, 1), 0);
    CNativeStream st;
    st.Header();
    st.KeyFrame(3000);
    for (int i = 0; i < 5; ++i) {
        st.PFrame(3000);
    }
    const std::size_t uFirstBehind = st.Count();
    for (std::size_t uBehind = 0; uBehind < c.uClaimed + (std::size_t{2} << 20);) {
        uBehind += st.Frame(st.PFrame(60000)).size();
    }
    packparse::SFrameInfo stInfo;
    stInfo.uType = packparse::kTypeVideo;
    Bytes vecFalse(packparse::kFrameHeaderSize);
    packparse::CFrameHeader::Encode(stInfo, c.uClaimed, vecFalse.data());
    ASSERT_EQ(Input(1, st.Head()), 0);
    InputChunks(Concat({st.Range(0, uFirstBehind), vecFalse, st.Range(uFirstBehind)}), 4096);
    std::vector<Bytes> vecGot;
    for (const auto& call : m_trans.vecCalls) {
        if (call.first == TPLAY_TRANS_STREAM_DATA) {
            vecGot.push_back(call.second);
        }
    }
    // Every frame once, in order (the header packet's type is 2 as well).
    std::vector<Bytes> vecWanted;
    for (std::size_t u = 0; u < st.Count(); ++u) {
        vecWanted.push_back(st.Frame(u));
    }
    EXPECT_EQ(vecGot.size(), vecWanted.size());
    EXPECT_TRUE(vecGot == vecWanted);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FalseFrameLength,
    ::testing::Values(SFalseLength{"FrameOfTheParsersDefaultSize", (1u << 20) - 36, 0, 0},
                      SFalseLength{"OneMiBWithinLargerBuffers", 1u << 20, 32 << 20, 64 << 20},
                      SFalseLength{"SeventeenMiBWithinLargerBuffers", 17u << 20, 32 << 20, 64 << 20},
                      SFalseLength{"OneMiB", 1u << 20, 0, 0}, SFalseLength{"SeventeenMiB", 17u << 20, 0, 0}),
    [](const ::testing::TestParamInfo<SFalseLength>& paramInfo) { return std::string(paramInfo.param.pszName); });

}  // namespace
