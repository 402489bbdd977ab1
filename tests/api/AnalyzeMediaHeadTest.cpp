// TPLAY_AnalyzeMediaHead through the real library: host form, no call gate.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "TestSupport.h"

using namespace tolmtest;

namespace {

const char* const kFn = "TPLAY_AnalyzeMediaHead";
// The spelling must stay exactly as the library logs it, because the test looks this text up in
// the captured log.
const char* const kNoStreamHead =
    "iMediaHeadLen is small than pstMediaAnalyzeInfo->stSysMediaHead.nStreamHeadLen + sizeof(TPLAY_MEDIA_HEAD)";

class AnalyzeMediaHead : public ::testing::Test {
protected:
    // The result's pStreamHead can point into v, so the buffer has to outlive any check that
    // follows it. A temporary will do where null is expected.
    int Analyze(const Bytes& v)
    {
        // An int the call left alone would read 0x5C5C5C5C, so the zero and null expectations
        // below prove that the field was written.
        std::memset(&m_stInfo, 0x5C, sizeof(m_stInfo));  // cleared by the call
        return m_pfnAnalyze(v.data(), static_cast<int>(v.size()), &m_stInfo);
    }
    const unsigned char* Sys() const { return reinterpret_cast<const unsigned char*>(&m_stInfo.stSysMediaHead); }

    // Members are built in this order and destroyed in reverse: the log capture is there before
    // the library loads and outlasts it, and m_pfnAnalyze can be looked up only once m_lib exists.
    CLogCapture m_log;
    CPlayctrlLib m_lib{"none"};
    decltype(&TPLAY_AnalyzeMediaHead) m_pfnAnalyze = TPLAY_FN(m_lib, TPLAY_AnalyzeMediaHead);
    TPLAY_MEDIA_ANALYZE_INFO m_stInfo{};
};

TEST_F(AnalyzeMediaHead, PrivateHeadWithAStreamHeadThatFits)
{
    const Bytes v = PrivateHead(80, "db33", 0xC300, 0xC002, 40, false);
    ASSERT_EQ(Analyze(v), 0);
    EXPECT_EQ(std::memcmp(Sys(), v.data(), 40), 0) << "copied as it stands";
    EXPECT_EQ(m_stInfo.iSysMediaHeadLen, 40);
    // The stream head is not copied: the pointer leads into the caller's buffer, just past the
    // 40-byte system head.
    EXPECT_EQ(m_stInfo.pStreamHead, v.data() + 40);
    EXPECT_EQ(m_stInfo.iStreamHeadLen, 40);
}

TEST_F(AnalyzeMediaHead, PrivateHeadWithoutUsableStreamHead)
{
    const Bytes vecEmpty = PrivateHead(40, "zent", 0xC000, 0xC000, 0, false);
    Bytes vecTooLong = PrivateHead(80, "zent", 0xC000, 0xC000, 0, false);
    // Bytes 38 and 39 hold the stream head length, low byte first: 0x2800 is 10,240, and 40 +
    // 10,240 exceeds the 80 bytes given. Read the other way round it would be 0x0028, or 40, which
    // would fit and hide a byte order mistake.
    vecTooLong[38] = 0x00;
    vecTooLong[39] = 0x28;  // 10,240 in host form
    for (const Bytes* pHead : {&vecEmpty, static_cast<const Bytes*>(&vecTooLong)}) {
        ASSERT_EQ(Analyze(*pHead), 0);
        EXPECT_EQ(m_stInfo.iSysMediaHeadLen, 40);
        EXPECT_EQ(m_stInfo.pStreamHead, nullptr);
        EXPECT_EQ(m_stInfo.iStreamHeadLen, 0);
    }
    EXPECT_EQ(m_log.Find("TolmPlayCtrlInfo", kFn, kNoStreamHead).size(), 2u);
}

TEST_F(AnalyzeMediaHead, DahuaHeadGetsOnlyTheFieldsItNeeds)
{
    ASSERT_EQ(Analyze(HeadWithFlag(40, "\x04\x04\x04\x04")), 0);
    // Starting from zeros and comparing all 40 bytes also proves that nothing beyond the three
    // fields set here is filled in.
    Bytes vecExpected(40, 0);
    std::memcpy(vecExpected.data(), "QTLM", 4);
    PutLe16(vecExpected, 8, 0xC200);
    std::memcpy(vecExpected.data() + 24, "dahua", 5);
    EXPECT_EQ(Bytes(Sys(), Sys() + 40), vecExpected);
    EXPECT_EQ(m_stInfo.iSysMediaHeadLen, 40);
    EXPECT_EQ(m_stInfo.pStreamHead, nullptr);
    EXPECT_EQ(m_stInfo.iStreamHeadLen, 0);
}

TEST_F(AnalyzeMediaHead, NativeHeadIsAFortyByteStreamHead)
{
    // The input is 60 bytes long, yet the length reported below is 40, so it does not follow the
    // input size.
    const Bytes v = HeadWithFlag(60, "4MTZ");
    ASSERT_EQ(Analyze(v), 0);
    EXPECT_EQ(Bytes(Sys(), Sys() + 40), Bytes(40, 0));
    EXPECT_EQ(m_stInfo.iSysMediaHeadLen, 0);
    EXPECT_EQ(m_stInfo.pStreamHead, v.data());
    EXPECT_EQ(m_stInfo.iStreamHeadLen, 40);
}

TEST_F(AnalyzeMediaHead, RefusedHeads)
{
    // The first head is one byte short of 40. The second is long enough but has a zero in its
    // flag, and still gets the length message. The third shows that the flag is logged back to
    // front.
    const struct {
        Bytes vecHead;
        const char* pszLine;
    } cases[] = {
        {HeadWithFlag(39, "IMTZ"), "Media head len:39 too small!"},
        {HeadWithFlag(100, "I\0TZ"), "Media head len:100 too small!"},
        {HeadWithFlag(40, "MP4 "), "Unknow media head flag: 4PM!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Analyze(c.vecHead), -1) << c.pszLine;
        EXPECT_EQ(m_log.Find("TolmPlayCtrlInfo", kFn, c.pszLine).size(), 1u) << c.pszLine;
    }
}

TEST_F(AnalyzeMediaHead, WorksAroundTheLifecycleAndStoresOnlyParam)
{
    const Bytes v = HeadWithFlag(40, "IMTZ");
    EXPECT_EQ(Analyze(v), 0) << "before TPLAY_Init";
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
    auto LastError = TPLAY_FN(m_lib, TPLAY_GetLastError);
    // This read discards whatever TPLAY_Init left behind. The test counts on a read clearing the
    // stored code, so the 0 expected below speaks for Analyze alone.
    LastError();
    EXPECT_EQ(Analyze(v), 0);
    EXPECT_EQ(LastError(), 0u) << "success stores nothing";
    EXPECT_EQ(m_pfnAnalyze(nullptr, 40, &m_stInfo), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    EXPECT_EQ(m_pfnAnalyze(v.data(), 40, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    TPLAY_FN(m_lib, TPLAY_Fini)();
    EXPECT_EQ(Analyze(v), 0) << "after TPLAY_Fini";
}

}  // namespace
