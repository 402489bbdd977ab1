// The platform interfaces on Windows. Paths are UTF-8 inside the library and
// UTF-16 towards the system, through the wide-character calls, so no path is
// cut at MAX_PATH and none is read in the ANSI code page.
#include "Platform.h"

#include <windows.h>

#include <cerrno>

#include "krt/krt.h"
#include "krt/krt_win.h"

namespace platform {

std::uint32_t GetCurrentThreadId()
{
    return static_cast<std::uint32_t>(::GetCurrentThreadId());
}

namespace {

// The part of a path before its last backslash, or the whole path without one.
std::string DirectoryOf(const std::string& strPath)
{
    const std::string::size_type pos = strPath.rfind('\\');
    return pos == std::string::npos ? strPath : strPath.substr(0, pos);
}

}  // namespace

bool GetExecutableDir(std::string& strDir)
{
    std::string strPath;
    if (!KRT_GetModulePathUtf8(nullptr, strPath)) {
        return false;
    }
    strDir = DirectoryOf(strPath);
    return true;
}

bool GetOwnModuleDir(std::string& strDir)
{
    // The library finds itself by its file name; a copy renamed to anything
    // else finds no module and so takes the executable's path (a null module
    // handle), and its plugins are then looked for beside the executable.
    HMODULE hModule = ::GetModuleHandleW(L"tolm_playctrl.dll");
    std::string strPath;
    if (!KRT_GetModulePathUtf8(hModule, strPath)) {
        return false;
    }
    const std::string::size_type pos = strPath.rfind('\\');
    strDir = pos == std::string::npos ? strPath : strPath.substr(0, pos + 1);
    return true;
}

bool SetCurrentDir(const std::string& strDir)
{
    std::wstring strWide;
    return KRT_Utf8ToWide(strDir.c_str(), strWide) && ::SetCurrentDirectoryW(strWide.c_str()) != 0;
}

void* LoadLibraryByPath(const std::string& strPath)
{
    return KRT_LoadDso(strPath.c_str());
}

std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode, int& iError)
{
    std::wstring strPath;
    std::wstring strMode;
    if (!KRT_Utf8ToSystemPath(pszPath, strPath) || !KRT_Utf8ToWide(pszMode, strMode)) {
        // Not UTF-8: no file has that name.
        iError = EINVAL;
        return nullptr;
    }
    std::FILE* pFile = ::_wfopen(strPath.c_str(), strMode.c_str());
    iError = pFile != nullptr ? 0 : errno;
    return pFile;
}

int LastCError()
{
    return errno;
}

}  // namespace platform
