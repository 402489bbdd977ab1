/*
 * Connects the printf-style calls to the process-wide logger. Text is built by AppendFormatV, and
 * both the level check and the write go through CLogger::Get, which yields null once the logger is
 * destroyed.
 */
#include "qlog/QLog.h"

#include <cstdarg>

#include "LogFormat.h"
#include "Logger.h"

// No exception leaves these calls: callers log on their failure paths, where
// a throw would turn a reported failure into a crash.

namespace qlog {

std::string MakeStringFormat(const char* pszPrefix, const char* pszCodeText, const char* pszFormat, ...)
{
    try {
        std::string strText = pszPrefix != nullptr ? pszPrefix : "";
        if (pszCodeText != nullptr && *pszCodeText != '\0') {
            strText += pszCodeText;
            strText += ' ';
        }
        va_list args;
        va_start(args, pszFormat);
        // The result is ignored: if formatting fails, the prefix and code text are still returned.
        AppendFormatV(strText, pszFormat, args);
        va_end(args);
        return strText;
    } catch (...) {
        return std::string();
    }
}

void QLogFormatLog(int nLevel, const char* pszCategory, const char* pszFormat, ...)
{
    try {
        CLogger* pLogger = CLogger::Get();
        // Checked before any formatting, so a disabled line costs no string work; the first check
        // also loads the configuration.
        if (pLogger == nullptr || !pLogger->IsEnabled(nLevel)) {
            return;
        }
        std::string strMessage = pszCategory != nullptr ? pszCategory : "";
        va_list args;
        va_start(args, pszFormat);
        AppendFormatV(strMessage, pszFormat, args);
        va_end(args);
        pLogger->Write(nLevel, strMessage);
    } catch (...) {
    }
}

bool IsLevelEnabled(int nLevel)
{
    try {
        CLogger* pLogger = CLogger::Get();
        return pLogger != nullptr && pLogger->IsEnabled(nLevel);
    } catch (...) {
        // A failure reads as disabled, so callers skip building text.
        return false;
    }
}

}  // namespace qlog
