// CLogCapture: makes the library log everything into a file of the test and
// reads it back. It writes a logging configuration into a temporary directory
// and points TOLM_PLAYCTRL_LOG_CONFIG at it; the library reads that when it
// first logs and at every start-up, so create the capture before TPLAY_Init.
// The destructor restores the variable and removes the files.
//
//   tolmtest::CLogCapture log;
//   ... TPLAY_Init ...
//   EXPECT_TRUE(log.Contains("TolmPlayCtrlInfo", "CPluginMgr::LoadPlugin",
//                            "Plugin Load Success, pszProcName:zent!"));
#ifndef TOLM_TEST_LOG_CAPTURE_H
#define TOLM_TEST_LOG_CAPTURE_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

namespace tolmtest {

extern const char* const kLogConfigVar;  // TOLM_PLAYCTRL_LOG_CONFIG

struct SLogLine {
    std::string strLevel;    // the logger's level name: "trace", "debug", "info", "warning", ...
    std::string strMessage;  // "TolmPlayCtrlInfo [CPluginMgr::LoadPlugin line=123] Plugin Load Success, ..."
};

// Whether strMessage is "<category> [<function> line=<digits>] <text>" with
// exactly these parts; the line number is not compared.
bool MatchesLine(const std::string& strMessage, const std::string& strCategory, const std::string& strFunction,
                 const std::string& strText);

class CLogCapture {
public:
    explicit CLogCapture(const std::string& strLevel = "trace");
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    const std::filesystem::path& LogFile() const { return m_pathLog; }
    const std::filesystem::path& ConfigFile() const { return m_pathConfig; }

    // Every line written so far, in order.
    std::vector<SLogLine> Lines() const;
    // Lines whose message matches (see MatchesLine).
    std::vector<SLogLine> Find(const std::string& strCategory, const std::string& strFunction,
                               const std::string& strText) const;
    bool Contains(const std::string& strCategory, const std::string& strFunction, const std::string& strText) const
    {
        return !Find(strCategory, strFunction, strText).empty();
    }

private:
    CTempDir m_dir;
    std::filesystem::path m_pathConfig;
    std::filesystem::path m_pathLog;
    std::optional<std::string> m_optPrevious;
};

}  // namespace tolmtest

#endif
