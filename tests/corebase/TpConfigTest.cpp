/*
 * Checks how a configuration is found, parsed and applied, as seen through ReadConfigFile's
 * result, the enabled levels and the lines that land in log files. Tests write a small
 * configuration into the scratch directory, read it by path, environment variable or current
 * directory, log a line and look where it went. The results expected are 0 for a file read without
 * complaint, 1 when no file is named or found, and -1 when a named file cannot be read or some of
 * its lines are ignored. A later read replaces the settings of the one before.
 */
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "qlog/QLog.h"

namespace {

namespace fs = std::filesystem;
using qlogtest::CLogTest;
using qlogtest::ConfigPath;
using qlogtest::ReadLines;
using qlogtest::SetEnv;
using qlogtest::WriteText;

const char* const kEnvVar = "TOLM_PLAYCTRL_LOG_CONFIG";
// The tests put this file in m_dir and expect the lookup to find it, so m_dir has to be the
// current directory while they run.
const char* const kCwdConfig = "tolm_playctrl_log.conf";

// Function and line are fixed, so the expected text differs only in the message.
void LogWarn(const char* pszMessage)
{
    qlog::QLogFormatLog(qlog::QLOG_WARN, "TolmPlayCtrlWarn", " [%s line=%d] %s", "F", 7, pszMessage);
}

class TpConfig : public CLogTest {
protected:
    // A configuration at level info that captures into its own log file.
    fs::path WriteCapture(const std::string& strName)
    {
        // The name ties the two files together: "env" gives env.conf, which logs to env.log. The
        // log that holds a line therefore tells which configuration was used.
        const fs::path config = m_dir / (strName + ".conf");
        WriteText(config, "level = info\nconsole = false\npattern = %l|%v\nfile = " +
                              ConfigPath(m_dir / (strName + ".log")) + "\n");
        return config;
    }
    // Also called for logs that nothing was written to, where the tests expect an empty list.
    std::vector<std::string> Lines(const std::string& strName) { return ReadLines(m_dir / (strName + ".log")); }

    // The defaults are recognised by their level, warn. WriteCapture uses info, so its
    // configurations are not mistaken for them; one written with level warn would be.
    static bool DefaultsApply()
    {
        return qlog::IsLevelEnabled(qlog::QLOG_WARN) && !qlog::IsLevelEnabled(qlog::QLOG_INFO);
    }
};

TEST_F(TpConfig, WithoutAFileTheDefaultsApply)
{
    // Captured before the console sink exists: on Windows it keeps the
    // handle standard error had when it was made.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(), 1);
    EXPECT_TRUE(DefaultsApply());
    LogWarn("to the console");
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    // The match covers all of the captured output, so the line must be the only one. Its end may
    // be either \n or \r\n.
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[\d+\] \[warning\] )"
                          R"(TolmPlayCtrlWarn \[F line=7\] to the console\r?\n)");
    EXPECT_TRUE(std::regex_match(strErr, line)) << strErr;
}

// Where the lookup finds its file: the environment variable, then the
// current directory, then nothing.
struct SLookupCase {
    const char* pszName;
    const char* pszEnv;  // "capture": the env configuration; "missing": a path to no file; "": cleared
    bool bCwdFile;
    // 0: a file was read; 1: there was none to read; -1: the variable names a file that cannot be
    // read.
    int nResult;
    const char* pszUsed;  // "env", "cwd" or "" (defaults)
};

void PrintTo(const SLookupCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class TpConfigLookup : public TpConfig, public ::testing::WithParamInterface<SLookupCase> {
protected:
    // Has to run before the first log call or read of the test. The env configuration is written
    // in every case, but only the variable leads to it, so an unused env.conf must stay without
    // effect.
    void Arrange()
    {
        const SLookupCase& c = GetParam();
        const fs::path env = WriteCapture("env");
        // An empty pszEnv takes neither branch and needs the variable to be unset already.
        if (std::string(c.pszEnv) == "capture") {
            SetEnv(kEnvVar, ConfigPath(env));
        } else if (std::string(c.pszEnv) == "missing") {
            SetEnv(kEnvVar, ConfigPath(m_dir / "no_such.conf"));
        }
        if (c.bCwdFile) {
            // Only the configuration is renamed. The path inside it still says cwd.log, which is
            // where CheckUsed looks.
            fs::rename(WriteCapture("cwd"), m_dir / kCwdConfig);
        }
    }
    // Checks all destinations, not just the expected one, so a line that lands in two places
    // fails. When pszUsed is empty both logs must be empty and the defaults in force.
    void CheckUsed()
    {
        const std::string strUsed = GetParam().pszUsed;
        const std::vector<std::string> vecLine{"warning|TolmPlayCtrlWarn [F line=7] looked up"};
        EXPECT_EQ(Lines("env"), strUsed == "env" ? vecLine : std::vector<std::string>{});
        EXPECT_EQ(Lines("cwd"), strUsed == "cwd" ? vecLine : std::vector<std::string>{});
        EXPECT_EQ(DefaultsApply(), strUsed.empty());
    }
};

TEST_P(TpConfigLookup, ReadConfigFileFindsTheFile)
{
    Arrange();
    // A null path starts the lookup instead of naming a file.
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(nullptr), GetParam().nResult);
    LogWarn("looked up");
    CheckUsed();
}

// Lines logged before anyone calls ReadConfigFile already follow the file.
TEST_P(TpConfigLookup, TheFirstLineFindsTheFile)
{
    if (!IsFirstInProcess()) {
        GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    }
    Arrange();
    // No read comes before this call, so the line itself has to trigger the lookup. A result code
    // is not available here; CheckUsed alone decides.
    LogWarn("looked up");
    CheckUsed();
}

// In EnvVarToNoFileGivesDefaults a usable file waits in the current directory, yet the result is
// -1 with defaults: a variable that names a missing file ends the lookup rather than passing it
// on.
INSTANTIATE_TEST_SUITE_P(Cases, TpConfigLookup,
                         ::testing::Values(SLookupCase{"EnvVar", "capture", false, 0, "env"},
                                           SLookupCase{"EnvVarBeforeCurrentDirectory", "capture", true, 0, "env"},
                                           SLookupCase{"CurrentDirectory", "", true, 0, "cwd"},
                                           SLookupCase{"EnvVarToNoFileGivesDefaults", "missing", true, -1, ""},
                                           SLookupCase{"NoFileGivesDefaults", "", false, 1, ""}),
                         [](const ::testing::TestParamInfo<SLookupCase>& paramInfo) {
                             // GoogleTest builds the test names from this, so pszName must be
                             // unique and hold only letters, digits or underscores.
                             return std::string(paramInfo.param.pszName);
                         });

TEST_F(TpConfig, AnExplicitPathComesBeforeTheEnvVar)
{
    // Both configurations exist and are valid, so only precedence decides which log gets the line.
    SetEnv(kEnvVar, ConfigPath(WriteCapture("env")));
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(WriteCapture("explicit")).c_str()), 0);
    LogWarn("explicit");
    EXPECT_EQ(Lines("explicit"), std::vector<std::string>{"warning|TolmPlayCtrlWarn [F line=7] explicit"});
    EXPECT_EQ(Lines("env"), std::vector<std::string>{});
}

TEST_F(TpConfig, AConfigurationThatCannotBeReadGivesDefaults)
{
    // First something else, so that the defaults are seen to replace it.
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(WriteCapture("before")).c_str()), 0);
    // A directory exists but has no text to read, so finding the path is not enough for success.
    const fs::path directory = m_dir / "a_directory.conf";
    fs::create_directory(directory);
    for (const fs::path& path : {m_dir / "no_such.conf", directory}) {
        EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(path).c_str()), -1) << path;
        EXPECT_TRUE(DefaultsApply()) << path;
    }
    // Nothing about the failed reads may end up in the log of the configuration they replaced.
    EXPECT_EQ(Lines("before"), std::vector<std::string>{});
}

TEST_F(TpConfig, ARereadAppliesTheChangedFile)
{
    const fs::path config = m_dir / "changing.conf";
    SetEnv(kEnvVar, ConfigPath(config));
    // At level warn the first info line is dropped, which is why only the warning is expected in
    // a.log.
    WriteText(config, "level = warn\nconsole = false\npattern = %l|%v\nfile = " + ConfigPath(m_dir / "a.log") + "\n");
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(), 0);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " first info");
    qlog::QLogFormatLog(qlog::QLOG_WARN, "Cat", " first warn");

    // Level, pattern and file all change under the same path. The one line "<debug> Cat second
    // debug" in b.log proves all three: it passes the new level, has the new layout and is in the
    // new file.
    WriteText(config,
              "level = debug\nconsole = false\npattern = <%l> %v\nfile = " + ConfigPath(m_dir / "b.log") + "\n");
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(), 0);
    qlog::QLogFormatLog(qlog::QLOG_DEBUG, "Cat", " second debug");

    EXPECT_EQ(Lines("a"), std::vector<std::string>{"warning|Cat first warn"});
    EXPECT_EQ(Lines("b"), std::vector<std::string>{"<debug> Cat second debug"});
}

TEST_F(TpConfig, FaultyLinesAreReportedAndTheRestApplies)
{
    const fs::path config = m_dir / "faulty.conf";
    const std::string strSource = ConfigPath(config);
    WriteText(config,
              "console = false\n"
              "lvel = debug\n"
              "level = loud\n"
              "just some words\n"
              "= 3\n"
              "max_size = -5\n"
              "pattern = %l|%v\n"
              "file = " +
                  ConfigPath(m_logPath) +
                  "\n"
                  "level = info\n");
    // Here -1 does not mean that nothing was applied: the valid lines take effect all the same.
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(strSource.c_str()), -1);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " applied");
    EXPECT_EQ(ReadLines(m_logPath),
              (std::vector<std::string>{"warning|qlog: " + strSource + " line 2: unknown key 'lvel', ignored",
                                        "warning|qlog: " + strSource + " line 3: bad value 'loud' for level, ignored",
                                        "warning|qlog: " + strSource + " line 4: not a 'key = value' line, ignored",
                                        "warning|qlog: " + strSource + " line 5: not a 'key = value' line, ignored",
                                        "warning|qlog: " + strSource + " line 6: bad value '-5' for max_size, ignored",
                                        "info|Cat applied"}));
}

class TpConfigBadValue : public TpConfig, public ::testing::WithParamInterface<const char*> {};

TEST_P(TpConfigBadValue, IsIgnoredWithMinusOne)
{
    const fs::path config = m_dir / "bad.conf";
    // The bad line comes first and good settings follow, so "level = 0" is reported and "level =
    // info" then still counts. It also gives the report a log file to land in.
    WriteText(config, std::string(GetParam()) + "\n" + CaptureConfig("info"));
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), -1);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " still applied");
    const std::vector<std::string> vecLines = ReadLines(m_logPath);
    // One report and one message.
    ASSERT_EQ(vecLines.size(), 1u + 1u);
    EXPECT_EQ(vecLines[0].rfind("warning|qlog: ", 0), 0u) << vecLines[0];
    EXPECT_EQ(vecLines[1], "info|Cat still applied");
}

// Levels 0 and 7 lie just outside 1 to 6. "10k" starts with a number but does not end as one, and
// the long row of digits is too big for a 64-bit integer. A max_size of 0 is refused, while
// LayoutIsForgiving shows that a max_files of 0 is accepted.
INSTANTIATE_TEST_SUITE_P(Values, TpConfigBadValue,
                         ::testing::Values("level = 0", "level = 7", "level = verbose", "level =", "max_size = 0",
                                           "max_size = 10k", "max_size = 99999999999999999999999", "max_files = -1",
                                           "max_files = 200001", "max_files = ", "console = yes", "console = 1",
                                           "pattern =", "colour = red"));

TEST_F(TpConfig, LayoutIsForgiving)
{
    const fs::path config = m_dir / "layout.conf";
    // Starts with a UTF-8 byte order mark, ends lines with \r\n, mixes case and spacing, and
    // leaves the last line without an end. The # inside the pattern must not start a comment, or
    // the result would lack "#Cat read".
    WriteText(config,
              "\xEF\xBB\xBF# a comment line\r\n"
              "\r\n"
              "   # an indented comment\r\n"
              "  LEVEL\t=   Debug  \r\n"
              "Console = FALSE\r\n"
              "PATTERN = %l#%v\r\n"
              "File=" +
                  ConfigPath(m_logPath) +
                  "\r\n"
                  "max_files = 0\r\n"
                  "max_size = 1048576");
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    qlog::QLogFormatLog(qlog::QLOG_DEBUG, "Cat", " read");
    EXPECT_EQ(ReadLines(m_logPath), std::vector<std::string>{"debug#Cat read"});
}

TEST_F(TpConfig, AnEmptyFileIsReadCleanly)
{
    const fs::path config = m_dir / "empty.conf";
    WriteText(config, "");
    // The result is 0, not 1: a file was found, it just sets nothing.
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    EXPECT_TRUE(DefaultsApply());
}

TEST_F(TpConfig, SmallMaxSizeRotatesTheFile)
{
    const fs::path config = m_dir / "rotate.conf";
    const fs::path log = m_dir / "app.log";
    // A line is 93 characters, 94 bytes with \n, so ten fit into 1000 bytes (940) and an eleventh
    // does not (1034). The 100 lines below fill far more than the files that are kept.
    WriteText(config, "level = info\nconsole = false\npattern = %v\nmax_size = 1000\nmax_files = 2\nfile = " +
                          ConfigPath(log) + "\n");
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    const int nCount = 100;
    for (int i = 0; i < nCount; ++i) {
        qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " line %03d %s", i, std::string(80, '.').c_str());
    }

    const fs::path rotated1 = m_dir / "app.1.log";
    const fs::path rotated2 = m_dir / "app.2.log";
    ASSERT_TRUE(fs::exists(rotated1));
    ASSERT_TRUE(fs::exists(rotated2));
    // max_files counts the rotated files only; app.log comes on top, which makes three in all.
    EXPECT_FALSE(fs::exists(m_dir / "app.3.log"));
    // Oldest to newest, the kept lines are whole and follow each other up to the last one.
    std::vector<std::string> vecKept;
    // A higher number means an older file, so this order gives the lines as they were logged.
    for (const fs::path& path : {rotated2, rotated1, log}) {
        EXPECT_LE(fs::file_size(path), 1000u) << path;
        for (const std::string& strLine : ReadLines(path)) {
            vecKept.push_back(strLine);
        }
    }
    // Two full rotated files alone hold ten lines each.
    ASSERT_GE(vecKept.size(), 20u);
    // Counted back from the end, so a gap or a lost last line shifts the numbers and fails: with
    // 30 lines kept, the first must be number 070.
    const int nFirst = nCount - static_cast<int>(vecKept.size());
    for (std::size_t i = 0; i < vecKept.size(); ++i) {
        char szExpected[32];
        std::snprintf(szExpected, sizeof szExpected, "Cat line %03d ", nFirst + static_cast<int>(i));
        EXPECT_EQ(vecKept[i], szExpected + std::string(80, '.'));
    }
}

TEST_F(TpConfig, ALogFileThatCannotBeOpenedFallsBackToTheConsole)
{
    // A regular file where a directory would have to be.
    WriteText(m_dir / "not_a_dir", "x");
    const fs::path config = m_dir / "unopenable.conf";
    WriteText(config, "level = info\nconsole = true\npattern = %l|%v\nfile = " +
                          ConfigPath(m_dir / "not_a_dir" / "app.log") + "\n");
    ::testing::internal::CaptureStderr();
    // The configuration itself was read without complaint, so a log file that cannot be opened
    // does not change the result.
    EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " still logged");
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    // A position of 0 means the output starts with the report. The \n in the next search makes the
    // message start a line of its own.
    EXPECT_EQ(strErr.rfind("warning|qlog: log file not used: ", 0), 0u) << strErr;
    EXPECT_NE(strErr.find("\ninfo|Cat still logged"), std::string::npos) << strErr;
}

TEST_F(TpConfig, MissingDirectoriesOfTheLogFileAreCreated)
{
    // Changed before CaptureConfig is called, so that the configuration names the nested path.
    m_logPath = m_dir / "new" / "dir" / "app.log";
    const fs::path config = m_dir / "nested.conf";
    WriteText(config, CaptureConfig("info"));
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " nested");
    EXPECT_EQ(ReadLines(m_logPath), std::vector<std::string>{"info|Cat nested"});
}

TEST_F(TpConfig, ARelativeLogFileIsInTheCurrentDirectory)
{
    const fs::path config = m_dir / "relative.conf";
    WriteText(config, "level = info\nconsole = false\npattern = %v\nfile = relative.log\n");
    ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(ConfigPath(config).c_str()), 0);
    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " here");
    // Found only if the relative name was resolved against m_dir, the current directory.
    EXPECT_EQ(ReadLines(m_dir / "relative.log"), std::vector<std::string>{"Cat here"});
}

}  // namespace
