#include "Platform.h"

#include <windows.h>

#include <io.h>

#include <cstdlib>

#include "krt/krt.h"
#include "krt/krt_win.h"

namespace tplay {

bool IsTerminal(int nFd)
{
    return ::_isatty(nFd) != 0;
}

std::string ExecutableDir()
{
    std::string strPath;
    if (!KRT_GetModulePathUtf8(nullptr, strPath)) {
        return std::string();
    }
    return strPath.substr(0, strPath.find_last_of("\\/"));
}

std::string LibraryFileOf(const void* pFunction)
{
    HMODULE hModule = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(pFunction), &hModule)) {
        return std::string();
    }
    std::string strPath;
    return KRT_GetModulePathUtf8(hModule, strPath) ? strPath : std::string();
}

bool TryLoadLibrary(const std::string& strPath, std::string& strError)
{
    void* hLib = KRT_LoadDso(strPath.c_str());
    if (hLib == nullptr) {
        const DWORD dwError = static_cast<DWORD>(KRT_GetLastError());
        wchar_t* pszText = nullptr;
        const DWORD nLen = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            dwError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
        std::string strText;
        if (nLen > 0 && KRT_WideToUtf8(std::wstring(pszText, nLen), strText)) {
            while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r' || strText.back() == ' ')) {
                strText.pop_back();
            }
        }
        if (pszText != nullptr) {
            ::LocalFree(pszText);
        }
        strError = "Windows error " + std::to_string(dwError) + (strText.empty() ? "" : ": " + strText);
        return false;
    }
    KRT_UnloadDSo(hLib);
    return true;
}

void SetEnvDefault(const char* pszName, const std::string& strValue)
{
    std::wstring strName;
    std::wstring strWide;
    if (!KRT_Utf8ToWide(pszName, strName) || !KRT_Utf8ToWide(strValue.c_str(), strWide)) {
        return;
    }
    if (::_wgetenv(strName.c_str()) == nullptr) {
        (void)::_wputenv_s(strName.c_str(), strWide.c_str());
    }
}

}  // namespace tplay
