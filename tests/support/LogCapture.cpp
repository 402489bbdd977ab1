/*
 * Points the logging variable at a generated configuration, then reads the resulting log back from
 * disk. The pattern written by the constructor and the split in Lines depend on each other: both
 * use the first bar between level and message. Find reads the whole file again on each call, so it
 * sees what has reached the file by then.
 */
#include "LogCapture.h"

#include <fstream>
#include <stdexcept>

#include "Env.h"
#include "Stage.h"

namespace tolmtest {

const char* const kLogConfigVar = "TOLM_PLAYCTRL_LOG_CONFIG";

bool MatchesLine(const std::string& strMessage, const std::string& strCategory, const std::string& strFunction,
                 const std::string& strText)
{
    const std::string strHead = strCategory + " [" + strFunction + " line=";
    if (strMessage.compare(0, strHead.size(), strHead) != 0) {
        return false;
    }
    std::size_t nPos = strHead.size();
    const std::size_t nDigits = nPos;
    while (nPos < strMessage.size() && strMessage[nPos] >= '0' && strMessage[nPos] <= '9') {
        ++nPos;
    }
    // At least one digit is required: "line=123]" passes, "line=]" does not.
    if (nPos == nDigits) {
        return false;
    }
    // Compares through to the end of the message, so text that is merely a prefix does not match.
    return strMessage.compare(nPos, std::string::npos, "] " + strText) == 0;
}

CLogCapture::CLogCapture(const std::string& strLevel)
    : m_pathConfig(m_dir / "log.conf"), m_pathLog(m_dir / "playctrl.log"), m_optPrevious(GetEnvVar(kLogConfigVar))
{
    std::ofstream config(m_pathConfig);
    config << "level = " << strLevel << "\n"
           << "file = " << ToUtf8(m_pathLog) << "\n"
           << "console = false\n"
           << "pattern = %l|%v\n";
    // Closed before the test, so that an error in flushing the buffer is caught too, while the
    // variable is still untouched.
    config.close();
    if (!config) {
        throw std::runtime_error("cannot write " + ToUtf8(m_pathConfig));
    }
    SetEnvVar(kLogConfigVar, ToUtf8(m_pathConfig));
}

CLogCapture::~CLogCapture()
{
    // Runs before m_dir is destroyed, so the variable stops naming the configuration before its
    // directory goes.
    if (m_optPrevious) {
        SetEnvVar(kLogConfigVar, *m_optPrevious);
    } else {
        UnsetEnvVar(kLogConfigVar);
    }
}

std::vector<SLogLine> CLogCapture::Lines() const
{
    std::vector<SLogLine> vecLines;
    // A log file that does not exist yet yields no lines rather than an error.
    std::ifstream log(m_pathLog);
    std::string strLine;
    while (std::getline(log, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') {
            strLine.pop_back();
        }
        // Only the first bar splits: "info|a|b" gives level "info" and message "a|b". A line
        // without one, such as the second line of a message with a line break, keeps an empty
        // level.
        const std::size_t nBar = strLine.find('|');
        if (nBar == std::string::npos) {
            vecLines.push_back(SLogLine{"", strLine});
        } else {
            vecLines.push_back(SLogLine{strLine.substr(0, nBar), strLine.substr(nBar + 1)});
        }
    }
    return vecLines;
}

std::vector<SLogLine> CLogCapture::Find(const std::string& strCategory, const std::string& strFunction,
                                        const std::string& strText) const
{
    std::vector<SLogLine> vecFound;
    for (SLogLine& line : Lines()) {
        if (MatchesLine(line.strMessage, strCategory, strFunction, strText)) {
            vecFound.push_back(std::move(line));
        }
    }
    return vecFound;
}

}  // namespace tolmtest
