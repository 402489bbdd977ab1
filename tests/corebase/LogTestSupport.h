// Helpers for the qlog tests: a scratch directory per test, configuration and
// log files, and the environment variable the configuration lookup reads.
#ifndef TESTS_COREBASE_LOGTESTSUPPORT_H
#define TESTS_COREBASE_LOGTESTSUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qlogtest {

// Sets (or, with an empty value, effectively clears) an environment variable.
void SetEnv(const char* pszName, const std::string& strValue);

void WriteText(const std::filesystem::path& path, const std::string& strText);

// The lines of a text file without their line ends; none when it is absent.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// A path as the configuration file wants it: UTF-8 text.
std::string ConfigPath(const std::filesystem::path& path);

// Each test starts in its own empty directory as the current directory, with
// the configuration environment variable cleared. Tests run one per process
// (gtest_discover_tests); the cases about the first log line rely on that.
class CLogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A configuration writing "<level name>|<message>" lines to m_logPath only.
    std::string CaptureConfig(const std::string& strLevel) const;

    // Whether no earlier test of this process has used qlog: only then can a
    // test see what the first log line does.
    bool IsFirstInProcess() const { return m_bFirstInProcess; }

    std::filesystem::path m_dir;
    std::filesystem::path m_logPath;

private:
    std::filesystem::path m_oldCwd;
    bool m_bFirstInProcess = false;
};

}  // namespace qlogtest

#endif
