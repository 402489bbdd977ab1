// The plugin's only operating-system calls, one source file per platform.
#ifndef ZPP_PLATFORM_H
#define ZPP_PLATFORM_H

#include <cstdio>

namespace zpp {

// Opens a file by its UTF-8 path with a C library mode ("rb", "wb").
std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode);

// Moves the read position to an absolute offset; true on success.
bool SeekFile(std::FILE* pFile, long long nOffset);

}  // namespace zpp

#endif
