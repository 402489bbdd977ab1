/*
 * Implements the platform calls on Win32 by converting between the UTF-8 strings its callers use
 * and the UTF-16 strings the wide Windows functions take. A text that cannot be converted makes
 * the call fall back or fail: the arguments come from argv, a file open returns null, an
 * environment variable stays as it is. Key reading polls the console and depends on a check of
 * standard input made once in the constructor.
 */
#include "Platform.h"

#include <windows.h>

#include <conio.h>
#include <shellapi.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>

#include "krt/krt.h"
#include "krt/krt_win.h"

namespace tplay {

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    int nWide = 0;
    wchar_t** ppszWide = ::CommandLineToArgvW(::GetCommandLineW(), &nWide);
    std::vector<std::string> vecArgs;
    for (int i = 0; ppszWide != nullptr && i < nWide; ++i) {
        std::string strArg;
        if (!KRT_WideToUtf8(ppszWide[i], strArg)) {
            vecArgs.clear();
            break;
        }
        vecArgs.push_back(strArg);
    }
    if (ppszWide != nullptr) {
        ::LocalFree(ppszWide);
    }
    // A failed split or conversion leaves the list empty, and so lands here too with a count that
    // differs from argc.
    if (vecArgs.size() != static_cast<std::size_t>(argc)) {
        return std::vector<std::string>(argv, argv + argc);  // as the runtime split them
    }
    return vecArgs;
}

std::FILE* OpenFile(const std::string& strPath, const char* pszMode)
{
    std::wstring strWide;
    std::wstring strMode;
    if (!KRT_Utf8ToWide(strPath.c_str(), strWide) || !KRT_Utf8ToWide(pszMode, strMode)) {
        // Set by hand, since no C library call has run that would give the caller a reason for the
        // null.
        errno = EINVAL;
        return nullptr;
    }
    return ::_wfopen(strWide.c_str(), strMode.c_str());
}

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
    // Cuts at the last slash of either kind and drops it: C:\a\b.exe gives C:\a.
    return strPath.substr(0, strPath.find_last_of("\\/"));
}

std::string LibraryFileOf(const void* pFunction)
{
    HMODULE hModule = nullptr;
    // The address flag makes the second argument a pointer into the module, not a name; the
    // unchanged count means no FreeLibrary is owed for hModule.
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
        // Read first, because the calls below can overwrite the error code.
        const DWORD dwError = static_cast<DWORD>(KRT_GetLastError());
        wchar_t* pszText = nullptr;
        // Windows allocates the text, so pszText must go to LocalFree; ignoring inserts leaves
        // placeholders such as %1 in place, as there are no arguments for them.
        const DWORD nLen = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                                FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, dwError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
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

// ---- Keys on standard input -------------------------------------------------------

struct CConsoleKeys::SState {
    bool bConsole = false;
};

// The console hands single keys over without echo by itself.
CConsoleKeys::CConsoleKeys() : m_p(new SState)
{
    m_p->bConsole = ::_isatty(0) != 0;
}

CConsoleKeys::~CConsoleKeys() = default;

int CConsoleKeys::ReadKey(int nTimeoutMs)
{
    if (!m_p->bConsole) {
        return -1;
    }
    const DWORD uUntil = ::GetTickCount() + static_cast<DWORD>(nTimeoutMs);
    while (::_kbhit() == 0) {
        // The signed difference stays right when the tick count wraps to 0: with uUntil at 0x10
        // and the count at 0xFFFFFFF8 it is -24, so the wait goes on.
        if (static_cast<LONG>(::GetTickCount() - uUntil) >= 0) {
            return -1;
        }
        ::Sleep(10);
    }
    const int c = ::_getch();
    if (c == 0 || c == 0xE0) {
        // An arrow key: a prefix, then its scan code.
        const int nScan = ::_getch();
        return nScan == 0x4B ? kLeft : nScan == 0x4D ? kRight : -1;
    }
    return c;
}

}  // namespace tplay
