/*
 * Checks the text that reaches the log file and standard error for single log calls. A test first
 * applies a configuration, mostly through Capture, then logs and compares the whole file, so an
 * extra or missing line fails too. The level table runs one body per spelling of the level and
 * holds IsLevelEnabled and the written lines to the same number.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "qlog/QLog.h"

namespace {

using qlogtest::CLogTest;
using qlogtest::ReadLines;
using qlogtest::WriteText;

class QLogOutput : public CLogTest {
protected:
    void Capture(const std::string& strLevel)
    {
        const std::filesystem::path config = m_dir / "capture.conf";
        WriteText(config, CaptureConfig(strLevel));
        ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(qlogtest::ConfigPath(config).c_str()), 0);
    }
};

TEST_F(QLogOutput, WarnLineHasCategoryFunctionLineCodeTextAndMessage)
{
    Capture("warn");
    // Joins code and text with a space, giving "0x0e482723 No support decode type:ZENT!"; the log
    // call then puts category, function and line in front.
    const std::string strText = qlog::MakeStringFormat("", "0x0e482723", "No support decode type:%s!", "ZENT");
    qlog::QLogFormatLog(qlog::QLOG_WARN, "TolmPlayCtrlWarn", " [%s line=%d] %s", "CTolmPlayctrl::GetPlayHandle", 88,
                        strText.c_str());
    EXPECT_EQ(ReadLines(m_logPath),
              std::vector<std::string>{"warning|TolmPlayCtrlWarn [CTolmPlayctrl::GetPlayHandle line=88] "
                                       "0x0e482723 No support decode type:ZENT!"});
}

TEST_F(QLogOutput, MessageLevelsMapAndClamp)
{
    Capture("trace");
    // Goes past both ends of the range 1 to 6: -1 and 0 come out as trace, 7 and 8 as critical.
    for (int nLevel = -1; nLevel <= 8; ++nLevel) {
        qlog::QLogFormatLog(nLevel, "Cat", " %d", nLevel);
    }
    EXPECT_EQ(ReadLines(m_logPath),
              (std::vector<std::string>{"trace|Cat -1", "trace|Cat 0", "trace|Cat 1", "debug|Cat 2", "info|Cat 3",
                                        "warning|Cat 4", "error|Cat 5", "critical|Cat 6", "critical|Cat 7",
                                        "critical|Cat 8"}));
}

struct SFilterCase {
    const char* pszLevel;
    int nLowestWritten;  // 7: nothing written
};

// GoogleTest finds this by argument-dependent lookup and shows the level in place of the struct's
// bytes.
void PrintTo(const SFilterCase& c, std::ostream* pOut)
{
    *pOut << "level = " << c.pszLevel;
}

class QLogLevelFilter : public QLogOutput, public ::testing::WithParamInterface<SFilterCase> {};

TEST_P(QLogLevelFilter, WritesOnlyLinesAtOrAboveTheLevel)
{
    Capture(GetParam().pszLevel);
    std::vector<std::string> vecExpected;
    for (int nLevel = qlog::QLOG_TRACE; nLevel <= qlog::QLOG_CRITICAL; ++nLevel) {
        // For "warn" the number is 4, so levels 1 to 3 are refused and 4 to 6 leave three lines.
        const bool bWritten = nLevel >= GetParam().nLowestWritten;
        EXPECT_EQ(qlog::IsLevelEnabled(nLevel), bWritten) << "level " << nLevel;
        qlog::QLogFormatLog(nLevel, "Cat", " line at %d", nLevel);
        if (bWritten) {
            vecExpected.push_back("Cat line at " + std::to_string(nLevel));
        }
    }
    std::vector<std::string> vecMessages;
    for (const std::string& strLine : ReadLines(m_logPath)) {
        // Cuts off the level name, which MessageLevelsMapAndClamp covers: "info|Cat line at 3"
        // becomes "Cat line at 3".
        vecMessages.push_back(strLine.substr(strLine.find('|') + 1));
    }
    EXPECT_EQ(vecMessages, vecExpected);
}

// Besides lower-case names the table holds an upper-case one and plain digits, and "off" is paired
// with 7, one above the highest level.
INSTANTIATE_TEST_SUITE_P(Levels, QLogLevelFilter,
                         ::testing::Values(SFilterCase{"trace", 1}, SFilterCase{"debug", 2}, SFilterCase{"info", 3},
                                           SFilterCase{"warn", 4}, SFilterCase{"warning", 4}, SFilterCase{"error", 5},
                                           SFilterCase{"critical", 6}, SFilterCase{"off", 7}, SFilterCase{"INFO", 3},
                                           SFilterCase{"2", 2}, SFilterCase{"5", 5}));

TEST_F(QLogOutput, MessageTextIsWrittenVerbatim)
{
    Capture("info");
    // The text goes in as an argument, so printf-style formatting leaves its percent signs alone,
    // and its braces must survive the logger too.
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " %s", "{} {0} {:>10} %d 100%");
    EXPECT_EQ(ReadLines(m_logPath), std::vector<std::string>{"info|Cat {} {0} {:>10} %d 100%"});
}

TEST_F(QLogOutput, LongLinesAreWrittenWhole)
{
    Capture("info");
    std::string strLong(9000, 'm');
    // A different last character shows that the true end of the text arrived.
    strLong.back() = 'E';
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " [%s line=%d] %s", "F", 1, strLong.c_str());
    EXPECT_EQ(ReadLines(m_logPath), std::vector<std::string>{"info|Cat [F line=1] " + strLong});
}

TEST_F(QLogOutput, NullCategoryAndFormatAreEmpty)
{
    Capture("info");
    qlog::QLogFormatLog(qlog::QLOG_INFO, nullptr, " x");
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", nullptr);
    EXPECT_EQ(ReadLines(m_logPath), (std::vector<std::string>{"info| x", "info|Cat"}));
}

TEST_F(QLogOutput, ConsoleWritesToStandardErrorWithTheFile)
{
    const std::filesystem::path config = m_dir / "console.conf";
    WriteText(config, "console = true\npattern = %l|%v\nfile = " + qlogtest::ConfigPath(m_logPath) + "\n");
    // Captured before the console sink exists: on Windows it keeps the
    // handle standard error had when it was made.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(qlogtest::ConfigPath(config).c_str()), 0);
    qlog::QLogFormatLog(qlog::QLOG_ERROR, "Cat", " both");
    // Ends the capture, so it has to follow the log call.
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(qlogtest::ReadLines(m_logPath), std::vector<std::string>{"error|Cat both"});
    EXPECT_NE(strErr.find("error|Cat both"), std::string::npos) << strErr;
}

TEST_F(QLogOutput, NoConsoleMeansNothingOnStandardError)
{
    Capture("info");
    ::testing::internal::CaptureStderr();
    // The capture starts after the configuration is read, so only this call's output counts.
    qlog::QLogFormatLog(qlog::QLOG_ERROR, "Cat", " file only");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadLines(m_logPath), std::vector<std::string>{"error|Cat file only"});
}

}  // namespace
