/*
 * Formats in two vsnprintf passes, one to count and one to write.
 */
#include "LogFormat.h"

#include <cstdio>

namespace qlog {

bool AppendFormatV(std::string& strOut, const char* pszFormat, va_list args) noexcept
{
    if (pszFormat == nullptr) {
        return true;
    }
    // A va_list cannot be reused after vsnprintf has consumed it, so measuring works on a copy and
    // args stays fresh for the writing pass.
    va_list argsMeasure;
    va_copy(argsMeasure, args);
    const int nLen = std::vsnprintf(nullptr, 0, pszFormat, argsMeasure);
    va_end(argsMeasure);
    if (nLen < 0) {
        return false;
    }
    const std::size_t nOldSize = strOut.size();
    try {
        strOut.resize(nOldSize + static_cast<std::size_t>(nLen));
    } catch (...) {
        return false;
    }
    // The terminator lands on the string's own terminating slot, which may
    // hold '\0'.
    std::vsnprintf(&strOut[nOldSize], static_cast<std::size_t>(nLen) + 1, pszFormat, args);
    return true;
}

}  // namespace qlog
