// The controller's analysis of a file's media head, on real files.
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ErrorMgr.h"
#include "LogCapture.h"
#include "MediaHeadBytes.h"
#include "ReadOnlyFile.h"
#include "Singletons.h"
#include "Stage.h"
#include "TempDir.h"
#include "TolmPlayctrl.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

const char* const kFn = "CTolmPlayctrl::AnalyzeFileHead";

class FileHeadAnalysis : public ::testing::Test {
protected:
    fs::path Write(const std::string& strName, const Bytes& vecContent)
    {
        // The name is read as UTF-8 whatever the system's code page is, which the non-ASCII name
        // in PathIsUtf8 depends on.
        const fs::path path = m_dir / fs::u8path(strName);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path goes to the analysis.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(vecContent.data()), static_cast<std::streamsize>(vecContent.size()));
        return path;
    }
    int Analyze(const fs::path& path)
    {
        // Cleared before each run, because the cases in one test share the record and a value left
        // from the case before could satisfy a check.
        std::memset(&m_stInfo, 0, sizeof(m_stInfo));
        return m_ctl.AnalyzeFileHead(ToUtf8(path).c_str(), &m_stInfo);
    }

    // Declared first, so the log is being captured before the controller is built and until after
    // it is destroyed.
    CLogCapture m_log;
    CTempDir m_dir;
    CTolmPlayctrl m_ctl;
    STREAM_ANALYZE_INFO m_stInfo{};
};

TEST_F(FileHeadAnalysis, HeadsAreReadInHostForm)
{
    const struct {
        const char* pszName;
        Bytes vecContent;
        const char* pszDecodeId;
        std::uint16_t uStreamHeadLen;
    } cases[] = {
        // A private head's stream head length is cut to the 40 bytes read.
        {"private300", PrivateHead(40, "dahua", 0xC000, 0xC000, 300, false), "dahua", 40},
        {"private20", PrivateHead(64, "db33", 0xC000, 0xC000, 20, false), "db33", 20},
        // No "zent" in place of an empty decode id in a file.
        {"privateEmptyId", PrivateHead(40, "", 0xC000, 0xC000, 0, false), "", 0},
        {"dahua",
         [] {
             Bytes v = HeadWithFlag(48, "\x04\x04\x04\x04");
             // Bytes 38 and 39 hold the stream head length, low byte first. 300 is more than the
             // 40 expected, so this head is cut like the private one above.
             PutLe16(v, 38, 300);
             return v;
         }(),
         "dahua", 40},
        // Anything else is taken for a native stream head.
        {"native", HeadWithFlag(40, "IMTZ"), "zent", 40},
        {"text",
         [] {
             // Bytes 38 and 39 of this text are a space and an "s", which read as a length give
             // 0x7320 or 29472, yet 40 is expected.
             const std::string s = "This is a plain text file, not a video stream at all.";
             return Bytes(s.begin(), s.end());
         }(),
         "zent", 40},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Analyze(Write(c.pszName, c.vecContent)), 0) << c.pszName;
        EXPECT_STREQ(m_stInfo.szDecodeId, c.pszDecodeId) << c.pszName;
        EXPECT_EQ(m_stInfo.stSysMediaHead.nStreamHeadLen, c.uStreamHeadLen) << c.pszName;
        EXPECT_EQ(m_stInfo.pStreamHead, nullptr);
        // The bytes other than the stream head length are the file's own.
        EXPECT_EQ(std::memcmp(&m_stInfo.stSysMediaHead, c.vecContent.data(), 38), 0) << c.pszName;
    }
}

TEST_F(FileHeadAnalysis, FileOfExactlyFortyBytesIsEnoughAndThirtyNineIsNot)
{
    EXPECT_EQ(Analyze(Write("forty", HeadWithFlag(40, "IMTZ"))), 0);

    // One byte short: the file opens but the head cannot be filled, so the log line speaks of
    // reading, not opening, and carries system error 0.
    const fs::path path39 = Write("thirtynine", HeadWithFlag(39, "IMTZ"));
    EXPECT_EQ(Analyze(path39), -1);
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_FILE);
    EXPECT_EQ(m_log
                  .Find("TolmPlayCtrlWarn", kFn,
                        "0x0e482717 Read file:" + ToUtf8(path39) + " end media head failed, error code:0!")
                  .size(),
              1u);
}

TEST_F(FileHeadAnalysis, MissingFilesAreRefused)
{
    const fs::path pathMissing = m_dir / "missing.bin";
    EXPECT_EQ(Analyze(pathMissing), -1);
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_FILE);
    // Error code 2 is the system's "no such file", so the message must carry the real reason and
    // not a fixed number.
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", kFn,
                               "0x0e482717 Open file:" + ToUtf8(pathMissing) + " failed, error code:2!"));
}

// The head is only read: a file the process may not write is analysed alike.
TEST_F(FileHeadAnalysis, ReadOnlyFilesAreAnalysed)
{
    const Bytes vecHead = PrivateHead(40, "dahua", 0xC000, 0xC000, 20, false);
    const fs::path pathReadOnly = Write("readonly.bin", vecHead);
    CReadOnlyFile readOnly(pathReadOnly);
    // A process with enough rights can write the file in spite of its mode, and then the test
    // would prove nothing.
    if (!readOnly.IsReadOnly()) {
        GTEST_SKIP() << "this file system lets the test process write any file";
    }
    ASSERT_EQ(Analyze(pathReadOnly), 0);
    EXPECT_STREQ(m_stInfo.szDecodeId, "dahua");
    EXPECT_EQ(m_stInfo.stSysMediaHead.nStreamHeadLen, 20);
    // All 40 bytes can be compared here, since a length of 20 is within the head read and stays as
    // it is in the file.
    EXPECT_EQ(std::memcmp(&m_stInfo.stSysMediaHead, vecHead.data(), 40), 0);
    // A first attempt to open the file for writing that failed and was logged would show up here.
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(FileHeadAnalysis, PathIsUtf8)
{
    const fs::path path = Write(u8"видео_录像_é.bin", PrivateHead(40, "dahua", 0xC000, 0xC000, 0, false));
    ASSERT_EQ(Analyze(path), 0);
    EXPECT_STREQ(m_stInfo.szDecodeId, "dahua");
}

TEST_F(FileHeadAnalysis, NullArgumentsStoreParam)
{
    EXPECT_EQ(m_ctl.AnalyzeFileHead(nullptr, &m_stInfo), -1);
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_PARAM);
    EXPECT_EQ(m_ctl.AnalyzeFileHead("x", nullptr), -1);
    // The read two lines up reset the stored code to 0, so this value can only come from the
    // second call.
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_PARAM);
}

}  // namespace
