// The platform interfaces the library calls directly. One implementation file
// per platform (Platform_posix.cpp, Platform_win.cpp) is chosen by the build.
#ifndef TOLM_EXTERNAL_PLATFORM_H
#define TOLM_EXTERNAL_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// The operating system's identifier of the calling thread.
std::uint32_t GetCurrentThreadId();

// Directory of the process's executable, without a trailing separator.
// False when the platform cannot give the path whole: a shortened path would
// name a different directory, so callers then leave things as they are.
bool GetExecutableDir(std::string& strDir);

// Directory of this library's own file, with its trailing separator. False
// when it cannot be had whole.
bool GetOwnModuleDir(std::string& strDir);

// Makes strDir the process's current directory; false on failure.
bool SetCurrentDir(const std::string& strDir);

// Loads a dynamic library by path (the platform's narrow-character loader).
// Null when it cannot be loaded.
void* LoadLibraryByPath(const std::string& strPath);

// Opens a file by its UTF-8 path with a C library mode ("rb"). Null when it
// cannot be opened; iError then receives the C library's error number.
std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode, int& iError);

// The C library's error number of the calling thread.
int LastCError();

}  // namespace platform

#endif
