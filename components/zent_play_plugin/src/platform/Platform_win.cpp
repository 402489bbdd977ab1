#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <io.h>

#include <windows.h>

#include "krt/krt_win.h"

namespace zpp {

// File names reach the system as UTF-16: a UTF-8 path is never read in the
// ANSI code page, and one that is not UTF-8 opens nothing.
std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode)
{
    std::wstring strPath;
    std::wstring strMode;
    if (!KRT_Utf8ToSystemPath(pszPath, strPath) || !KRT_Utf8ToWide(pszMode, strMode)) {
        errno = EINVAL;
        return nullptr;
    }
    return ::_wfopen(strPath.c_str(), strMode.c_str());
}

// The Windows sound system writes nothing to the console.
void QuietSystemSoundLog() {}

void KeepModuleLoaded()
{
    // Pinned: FreeLibrary no longer unloads it, nor SDL2.dll and the rest
    // it loaded.
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepModuleLoaded), &hModule);
}

bool SeekFile(std::FILE* pFile, long long nOffset)
{
    return ::_fseeki64(pFile, nOffset, SEEK_SET) == 0;
}

bool TruncateFile(std::FILE* pFile, std::uint64_t nSize)
{
    return ::_chsize_s(::_fileno(pFile), static_cast<long long>(nSize)) == 0 &&
           SeekFile(pFile, static_cast<long long>(nSize));
}

}  // namespace zpp
