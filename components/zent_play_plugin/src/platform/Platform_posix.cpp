#include "platform/Platform.h"

#include <sys/types.h>

namespace zpp {

std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode)
{
    return std::fopen(pszPath, pszMode);
}

bool SeekFile(std::FILE* pFile, long long nOffset)
{
    return fseeko(pFile, static_cast<off_t>(nOffset), SEEK_SET) == 0;
}

}  // namespace zpp
