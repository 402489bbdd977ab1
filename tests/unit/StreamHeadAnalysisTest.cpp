// The controller's analysis of a stream's media head (network form).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ErrorMgr.h"
#include "LogCapture.h"
#include "MediaHeadBytes.h"
#include "Singletons.h"
#include "TolmPlayctrl.h"

using namespace tolmtest;

namespace {

// Feeds hand-built media heads to the controller's analysis and checks the record it fills, the
// decode id, the stream head pointer and the lines it logs. The fixture owns one controller, one
// log capture and one result record, which the helper zeroes before each analysis. Tests build the
// input bytes, analyse them and then read the shared record, either by field or as raw bytes, so a
// check is about the latest analysis only.
const char* const kFn = "CTolmPlayctrl::AnalyzeStreamHead";

class StreamHeadAnalysis : public ::testing::Test {
protected:
    // A negative iLen stands for the whole buffer. A smaller length can be passed to present a
    // cut-off head without building another one.
    int Analyze(const Bytes& vecHead, int iLen = -1)
    {
        std::memset(&m_stInfo, 0, sizeof(m_stInfo));
        return m_ctl.AnalyzeStreamHead(vecHead.data(), iLen < 0 ? static_cast<int>(vecHead.size()) : iLen, &m_stInfo);
    }
    const unsigned char* RecordBytes() const
    {
        return reinterpret_cast<const unsigned char*>(&m_stInfo.stSysMediaHead);
    }

    CLogCapture m_log;
    CTolmPlayctrl m_ctl;
    STREAM_ANALYZE_INFO m_stInfo{};
};

TEST_F(StreamHeadAnalysis, PrivateHeadIsConvertedToHostForm)
{
    // The 80 bytes are the 40-byte head followed by the 40 bytes of stream head that it announces.
    const Bytes v = PrivateHead(80, "dahua", 0xC400, 0xC005, 40, true);
    ASSERT_EQ(Analyze(v), 0);
    const TPLAY_MEDIA_HEAD& h = m_stInfo.stSysMediaHead;
    EXPECT_EQ(h.nSystemFormat, 0xC400);
    EXPECT_EQ(h.nEncodeType, 0xC005);
    EXPECT_EQ(h.nStreamHeadLen, 40);
    EXPECT_STREQ(m_stInfo.szDecodeId, "dahua");
    // The pointer leads into the caller's bytes and is no copy, so the input must outlive any use
    // of it.
    EXPECT_EQ(m_stInfo.pStreamHead, v.data() + 40);
    // Everything else, the version and byte 34 included, is carried as it stands.
    for (std::size_t i : {4u, 5u, 6u, 7u, 12u, 23u, 34u, 35u, 37u}) {
        EXPECT_EQ(RecordBytes()[i], v[i]) << "byte " << i;
    }
}

TEST_F(StreamHeadAnalysis, DecodeIdComesFromThePrivateHead)
{
    const struct {
        std::string strInHead;
        const char* pszExpected;
    } cases[] = {
        {"", "zent"},                  // empty means the plugin family's own streams
        {"abc", "abc"},                // unknown ids are analysed without complaint
        {"abcdefghij", "abcdefghij"},  // ten characters fill the field without a terminator
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Analyze(PrivateHead(40, c.strInHead, 0xC000, 0xC000, 0, true)), 0) << c.strInHead;
        // The comparison needs a terminator, so the result must hold one more byte than the
        // ten-character field in the head.
        EXPECT_STREQ(m_stInfo.szDecodeId, c.pszExpected);
    }
}

TEST_F(StreamHeadAnalysis, StreamHeadLengthIsReadBigEndianAndMustFit)
{
    // 40 bytes with no stream head: complete.
    ASSERT_EQ(Analyze(PrivateHead(40, "zent", 0xC000, 0xC000, 0, true)), 0);
    EXPECT_EQ(m_stInfo.stSysMediaHead.nStreamHeadLen, 0);

    // 0x00 0x28 is 40 in network form.
    Bytes v = PrivateHead(80, "zent", 0xC000, 0xC000, 0, true);
    // Bytes 38 and 39 hold the length, high byte first: 0 * 256 + 0x28 is 40, and 40 + 40 fills
    // the 80 bytes exactly.
    v[38] = 0x00;
    v[39] = 0x28;
    ASSERT_EQ(Analyze(v), 0);
    EXPECT_EQ(m_stInfo.stSysMediaHead.nStreamHeadLen, 40);

    // A stream head reaching past the bytes given is refused, never read.
    EXPECT_EQ(Analyze(v, 79), -1);
    // With 79 bytes, only 39 remain after the head, one fewer than the 40 announced.
    EXPECT_EQ(m_log.Find("TolmPlayCtrlInfo", kFn, "Media head len:79 too small!").size(), 1u);
}

TEST_F(StreamHeadAnalysis, DahuaHeadGetsABuiltSystemMediaHead)
{
    const Bytes v = HeadWithFlag(64, "\x04\x04\x04\x04");
    ASSERT_EQ(Analyze(v), 0);
    const TPLAY_MEDIA_HEAD& h = m_stInfo.stSysMediaHead;
    EXPECT_EQ(std::memcmp(h.chFlag, "QTLM", 4), 0);
    EXPECT_EQ(h.nVersion, 0x0101);
    EXPECT_EQ(h.nSystemFormat, 0xC200);
    EXPECT_EQ(h.nEncodeType, 0xC000);
    // The field is ten bytes and need not end in a zero, so it is copied with its length before
    // being compared as text.
    EXPECT_STREQ(std::string(h.chDecodeId, 10).c_str(), "dahua");
    EXPECT_EQ(h.nStreamHeadLen, 0);
    EXPECT_STREQ(m_stInfo.szDecodeId, "dahua");
    // A built head announces no stream head, so the length is 0 and the pointer null.
    EXPECT_EQ(m_stInfo.pStreamHead, nullptr);
    EXPECT_EQ(RecordBytes()[6], v[6]) << "the stream's own bytes stay elsewhere";
    EXPECT_EQ(RecordBytes()[34], v[34]);
}

TEST_F(StreamHeadAnalysis, NativeHeadsOfEveryFlagAreTheirOwnStreamHead)
{
    // The flags read backwards: ZTMI, ZTH4, ZTM4.
    for (const char* pszFlag : {"IMTZ", "4HTZ", "4MTZ"}) {
        const Bytes v = HeadWithFlag(60, pszFlag);
        ASSERT_EQ(Analyze(v), 0) << pszFlag;
        EXPECT_STREQ(m_stInfo.szDecodeId, "zent");
        EXPECT_EQ(m_stInfo.pStreamHead, v.data());
        EXPECT_EQ(m_stInfo.stSysMediaHead.nStreamHeadLen, 60);
        EXPECT_EQ(m_stInfo.stSysMediaHead.nSystemFormat, 0xC200);
        EXPECT_EQ(std::memcmp(RecordBytes(), v.data(), 8), 0) << "the native head's own bytes";
        // Together with the check above this leaves out bytes 8, 9, 38 and 39. The last two hold
        // the stream head length, which the analysis sets to 60 itself.
        EXPECT_EQ(std::memcmp(RecordBytes() + 10, v.data() + 10, 28), 0);
    }
}

TEST_F(StreamHeadAnalysis, RefusedHeadsLogWhy)
{
    const struct {
        Bytes vecHead;
        const char* pszLine;
    } cases[] = {
        {PrivateHead(39, "zent", 0, 0, 0, true), "Media head len:39 too small!"},
        {HeadWithFlag(100, "Q\0LM"), "Media head len:100 too small!"},
        {HeadWithFlag(40, "ABCD"), "Unknow media head flag:DCBA!"},
        {HeadWithFlag(40, "ZTMI"), "Unknow media head flag:IMTZ!"},  // the flag must read backwards
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Analyze(c.vecHead), -1) << c.pszLine;
        // The log is not cleared between cases. Expecting exactly one hit works because each case
        // has its own text.
        EXPECT_EQ(m_log.Find("TolmPlayCtrlInfo", kFn, c.pszLine).size(), 1u) << c.pszLine;
    }
    // A short head is still copied as far as it goes.
    Bytes v = PrivateHead(39, "zent", 0, 0, 0, true);
    // The record is zeroed first, so the matching 39 bytes can only come from this refused call.
    Analyze(v);
    EXPECT_EQ(std::memcmp(RecordBytes(), v.data(), 39), 0);
}

TEST_F(StreamHeadAnalysis, NullArgumentsStoreParam)
{
    const Bytes v = PrivateHead(40, "zent", 0, 0, 0, true);
    // Called directly, since the helper cannot pass a null pointer.
    EXPECT_EQ(m_ctl.AnalyzeStreamHead(nullptr, 40, &m_stInfo), -1);
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_PARAM);
    EXPECT_EQ(m_ctl.AnalyzeStreamHead(v.data(), 40, nullptr), -1);
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_PARAM);
}

}  // namespace
