// The parts of the harness whose logic is its own: log line matching and
// parsing, temporary directories, programs run (under Wine, the host's).
#include <gtest/gtest.h>

#include <fstream>

#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using tolmtest::MatchesLine;

namespace {

struct SMatchCase {
    const char* pszMessage;
    bool bMatches;
};

// Each refused row differs from the expected line in one part, so a failing row points at the part
// the matcher overlooks. The line number may be any run of digits, 123 or 7, but neither empty nor
// 12x; a message with more text (zent!!) or less (zen) is refused too.
TEST(MatchesLineTest, ComparesEveryPartButTheLineNumber)
{
    const SMatchCase aCases[] = {
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=123] Plugin Load Success, pszProcName:zent!", true},
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=7] Plugin Load Success, pszProcName:zent!", true},
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=] Plugin Load Success, pszProcName:zent!", false},
        {"TolmPlayCtrlWarn [CPluginMgr::LoadPlugin line=123] Plugin Load Success, pszProcName:zent!", false},
        {"TolmPlayCtrlInfo [CPluginMgr::UnLoadPlugin line=123] Plugin Load Success, pszProcName:zent!", false},
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=123] Plugin Load Success, pszProcName:zent!!", false},
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=123] Plugin Load Success, pszProcName:zen", false},
        {"TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=12x] Plugin Load Success, pszProcName:zent!", false},
    };
    for (const SMatchCase& c : aCases) {
        // The row's message goes into the failure text, as all rows share this one line.
        EXPECT_EQ(c.bMatches, MatchesLine(c.pszMessage, "TolmPlayCtrlInfo", "CPluginMgr::LoadPlugin",
                                          "Plugin Load Success, pszProcName:zent!"))
            << c.pszMessage;
    }
}

TEST(LogCaptureTest, PointsTheLibraryAtItsConfigurationAndRestoresTheVariable)
{
    // A value set beforehand tells restoring the variable apart from merely unsetting it.
    tolmtest::SetEnvVar(tolmtest::kLogConfigVar, "before");
    {
        tolmtest::CLogCapture log;
        EXPECT_EQ(tolmtest::ToUtf8(log.ConfigFile()), tolmtest::GetEnvVar(tolmtest::kLogConfigVar));
        // Lines split at the first bar only: messages may hold bars of their own.
        std::ofstream(log.LogFile()) << "info|TolmPlayCtrlInfo [F line=1] a|b\nwarning|x\n";
        // The stream above was a temporary, closed at the end of its statement, so both lines are
        // in the file by now.
        const std::vector<tolmtest::SLogLine> vecLines = log.Lines();
        // Fatal, because the lines below index the vector.
        ASSERT_EQ(2u, vecLines.size());
        EXPECT_EQ("info", vecLines[0].strLevel);
        EXPECT_EQ("TolmPlayCtrlInfo [F line=1] a|b", vecLines[0].strMessage);
        EXPECT_TRUE(log.Contains("TolmPlayCtrlInfo", "F", "a|b"));
    }
    // The capture has gone out of scope here, and its destructor has run.
    EXPECT_EQ(std::optional<std::string>("before"), tolmtest::GetEnvVar(tolmtest::kLogConfigVar));
    // The environment belongs to the whole process; left set, the value would reach the tests that
    // run later.
    tolmtest::UnsetEnvVar(tolmtest::kLogConfigVar);
}

TEST(TempDirTest, IsUniqueAndRemovedWithItsContent)
{
    // Kept outside the block, so the path can still be checked once the directories are gone.
    fs::path pathFirst;
    {
        tolmtest::CTempDir first;
        tolmtest::CTempDir second;
        EXPECT_NE(first.Path(), second.Path());
        pathFirst = first.Path();
        // A file two levels down shows that removal goes through the whole tree and not just an
        // empty directory.
        fs::create_directories(first / "a" / "b");
        std::ofstream(first / "a" / "b" / "f") << "x";
    }
    EXPECT_FALSE(fs::exists(pathFirst));
}

// A program's output, exit status and messages come back, and a path it is
// given names the test's file, also by a name beyond ASCII. ffmpeg is the
// program the tests run; under Wine it is the host's.
TEST(RunProcessTest, OutputStatusMessagesAndPathsComeBack)
{
    if (tolmtest::RunProcess({"ffprobe", "-version"}, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CTempDir dir;
    // The Cyrillic name goes through the argument list, so a wrong conversion of the text would
    // leave the file under another name or not made at all.
    const fs::path pathImage = dir / fs::u8path(u8"кадр.png");
    std::string strOut, strErr;
    ASSERT_EQ(tolmtest::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=16x8",
                                    "-frames:v", "1", pathImage.u8string()},
                                   &strOut, &strErr),
              0)
        << strErr;
    // Looked up by the test's own path: ffmpeg's zero status alone would not show where the file
    // went.
    EXPECT_TRUE(fs::exists(pathImage));
    ASSERT_EQ(tolmtest::RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                                    pathImage.u8string()},
                                   &strOut, &strErr),
              0)
        << strErr;
    // The output's line end may be \n or \r\n. For "16,8\r\n" the last other character is at 3, so
    // four characters stay; for line ends alone npos + 1 is 0 and the text is empty.
    EXPECT_EQ(strOut.substr(0, strOut.find_last_not_of("\r\n") + 1), "16,8");

    const fs::path pathMissing = dir / "missing.png";
    const int nStatus = tolmtest::RunProcess({"ffprobe", "-v", "error", pathMissing.u8string()}, &strOut, &strErr);
    // Above zero means that the program ran and reported a failure; -1 would mean that it never
    // started.
    EXPECT_GT(nStatus, 0);
    EXPECT_NE(strErr.find("missing.png"), std::string::npos) << strErr;
}

TEST(RunProcessTest, AProgramThatIsNowhereCannotStart)
{
    std::string strErr;
    // No output is asked for, but the messages are: they are where the reason for the failed start
    // comes back.
    EXPECT_EQ(tolmtest::RunProcess({"tolm-no-such-program"}, nullptr, &strErr), -1);
    EXPECT_NE(strErr.find("tolm-no-such-program"), std::string::npos) << strErr;
}

}  // namespace
