// printf-style formatting into a std::string, shared by the qlog calls.
#ifndef COREBASE_LOGFORMAT_H
#define COREBASE_LOGFORMAT_H

#include <cstdarg>
#include <string>

namespace qlog {

// Appends the text of pszFormat with args to strOut, measured first so that
// no message is ever cut. A null format appends nothing. Returns false (and
// leaves strOut as it was) when the format is invalid or memory runs out.
// args is consumed as by vsnprintf.
bool AppendFormatV(std::string& strOut, const char* pszFormat, va_list args) noexcept;

}  // namespace qlog

#endif
