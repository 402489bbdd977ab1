/*
 * Gives each qlog test its own working directory and helpers for the text files it needs. SetUp
 * creates and enters the directory and clears the configuration variable. TearDown has qlog read a
 * replacement configuration, goes back to the saved directory and then deletes the test's own.
 * Files are opened in binary mode, so line ends reach the tests as written.
 */
#include "LogTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "qlog/QLog.h"

namespace qlogtest {

void SetEnv(const char* pszName, const std::string& strValue)
{
    // The one place where the platforms differ for the tests.
#ifdef _WIN32
    _putenv_s(pszName, strValue.c_str());
#else
    setenv(pszName, strValue.c_str(), 1);
#endif
}

void WriteText(const std::filesystem::path& path, const std::string& strText)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << strText;
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> vecLines;
    std::ifstream in(path, std::ios::binary);
    std::string strLine;
    while (std::getline(in, strLine)) {
        // getline splits at '\n' only and binary mode keeps '\r', so "a\r\n" arrives as "a\r" and
        // is trimmed to "a".
        if (!strLine.empty() && strLine.back() == '\r') {
            strLine.pop_back();
        }
        vecLines.push_back(strLine);
    }
    return vecLines;
}

std::string ConfigPath(const std::filesystem::path& path)
{
    return path.u8string();
}

void CLogTest::SetUp()
{
    static int s_nTestsInProcess = 0;
    // The old count is compared: the first SetUp in the process sees 0 and gets true, the second
    // sees 1 and gets false.
    m_bFirstInProcess = s_nTestsInProcess++ == 0;
    std::random_device rd;
    const auto nNow = std::chrono::steady_clock::now().time_since_epoch().count();
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = std::filesystem::temp_directory_path() /
            ("qlog_" + std::string(pInfo->name()) + "_" + std::to_string(rd()) + "_" + std::to_string(nNow));
    // Parameterised names contain '/'.
    std::string strName = m_dir.filename().string();
    for (char& c : strName) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    m_dir.replace_filename(strName);
    std::filesystem::create_directories(m_dir);
    m_logPath = m_dir / "capture.log";
    m_oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    SetEnv("TOLM_PLAYCTRL_LOG_CONFIG", "");
}

void CLogTest::TearDown()
{
    // Let go of any log file in the directory before removing it.
    const std::filesystem::path release = m_dir / "release.conf";
    WriteText(release, "console = false\n");
    qlog::CTpConfig::ReadConfigFile(ConfigPath(release).c_str());
    // Must come before the removal, as Windows will not delete a process's current directory.
    std::filesystem::current_path(m_oldCwd);
    std::error_code ec;
    // With an error code, a failed removal neither throws nor fails the test.
    std::filesystem::remove_all(m_dir, ec);
}

std::string CLogTest::CaptureConfig(const std::string& strLevel) const
{
    return "level = " + strLevel + "\nconsole = false\npattern = %l|%v\nfile = " + ConfigPath(m_logPath) + "\n";
}

}  // namespace qlogtest
