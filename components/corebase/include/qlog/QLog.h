// qlog: the logging layer. Callers build a line's text with MakeStringFormat and
// write it with QLogFormatLog; spdlog only writes. The configuration (level,
// output file, rotation, console) is read from a file, see CTpConfig; the
// first call that needs the logger reads it as ReadConfigFile(nullptr) would.
// No qlog call lets an exception escape.
#ifndef QLOG_QLOG_H
#define QLOG_QLOG_H

#include <string>

#if defined(__GNUC__)
#define QLOG_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QLOG_PRINTF(fmtIndex, firstArg)
#endif

namespace qlog {

// Levels: 1 trace, 2 debug, 3 info, 4 warn, 5 error, 6 critical.
enum { QLOG_TRACE = 1, QLOG_DEBUG = 2, QLOG_INFO = 3, QLOG_WARN = 4, QLOG_ERROR = 5, QLOG_CRITICAL = 6 };

// The text of a line: pszPrefix, then pszCodeText followed by one space when
// the code text is not empty, then the printf-style message, at any length.
// Null prefix or code text count as empty.
std::string MakeStringFormat(const char* pszPrefix, const char* pszCodeText, const char* pszFormat, ...)
    QLOG_PRINTF(3, 4);

// Writes one line at nLevel under pszCategory. The written message is the
// category followed by the printf-style text, so formats begin with a space
// (" [%s line=%d] %s"). Levels below 1 write as trace, above 6 as critical.
// Safe from any thread; each line is flushed when written.
void QLogFormatLog(int nLevel, const char* pszCategory, const char* pszFormat, ...) QLOG_PRINTF(3, 4);

// Whether a line at nLevel would be written; callers skip building text otherwise.
bool IsLevelEnabled(int nLevel);

class CTpConfig {
public:
    // Reads the configuration and applies it to the logger, replacing its
    // outputs. With a null path the file is looked for as docs/logging.md
    // describes (the environment variable TOLM_PLAYCTRL_LOG_CONFIG if set and
    // not empty, otherwise tolm_playctrl_log.conf in the current directory).
    // Returns 0 when a file was read without fault, 1 when there was no file
    // (the defaults apply), -1 when the file could not be read (the defaults
    // apply) or held lines that were ignored (the other lines apply).
    static int ReadConfigFile(const char* pszPath = nullptr);
};

}  // namespace qlog

#endif
