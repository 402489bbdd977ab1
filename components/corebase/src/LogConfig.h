// The logging configuration: where it is looked for, how its text reads, and
// the settings it yields.
#ifndef COREBASE_LOGCONFIG_H
#define COREBASE_LOGCONFIG_H

#include <cstddef>
#include <string>
#include <vector>

#include "qlog/QLog.h"

namespace qlog {

// Level that writes nothing; the message levels are QLOG_TRACE..QLOG_CRITICAL.
enum { QLOG_OFF = 7 };

class CLogConfig {
public:
    CLogConfig() = default;

    // Finds and reads the configuration into this object, starting from the
    // defaults. pszPath null: the environment variable if set and not empty,
    // else the file in the current directory if it exists. Returns 0 when a
    // file was read without fault, 1 when there was no file to read, -1 when
    // the file could not be read (defaults kept) or held faulty lines (those
    // lines ignored). Every fault is described in m_vecProblems.
    int Load(const char* pszPath);

    int m_nLevel = QLOG_WARN;
    std::string m_strFile;
    std::size_t m_nMaxSize = 10485760;
    std::size_t m_nMaxFiles = 5;
    bool m_bConsole = true;
    std::string m_strPattern = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%l] %v";
    std::vector<std::string> m_vecProblems;

private:
    // Applies the text of a configuration file; strSource names it in the
    // problem descriptions. Returns false when any line was ignored.
    bool Parse(const std::string& strText, const std::string& strSource);
    bool ApplyValue(const std::string& strKey, const std::string& strValue);
};

}  // namespace qlog

#endif
