// krt on Windows: dynamic libraries through LoadLibraryExW and record files
// through CreateFileW/WriteFile/ReadFile/CloseHandle. Paths arrive as UTF-8
// and go to the system as UTF-16; errors are GetLastError values.
#include "krt/krt.h"
#include "krt/krt_win.h"

#include "krt_internal.h"

#include <windows.h>

#include <vector>

namespace {

// Largest count passed to one ReadFile or WriteFile (their counts are DWORD;
// KRT_ReadFile returns an int).
constexpr unsigned int kMaxChunk = 1u << 30;

// Windows paths are case-insensitive and take both separators, but only a
// drive letter or a UNC prefix makes a path absolute.
bool IsAbsolute(const std::wstring& strPath)
{
    if (strPath.size() >= 3 && strPath[1] == L':' && (strPath[2] == L'\\' || strPath[2] == L'/')) {
        return true;
    }
    return strPath.size() >= 2 && (strPath[0] == L'\\' || strPath[0] == L'/') &&
           (strPath[1] == L'\\' || strPath[1] == L'/');
}

HANDLE ToHandle(KRT_FILE hFile)
{
    return reinterpret_cast<HANDLE>(hFile);
}

}  // namespace

// ---- text -----------------------------------------------------------------

bool KRT_Utf8ToWide(const char* pszUtf8, std::wstring& strWide)
{
    strWide.clear();
    if (pszUtf8 == nullptr) {
        return false;
    }
    if (pszUtf8[0] == '\0') {
        return true;
    }
    const int nWide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszUtf8, -1, nullptr, 0);
    if (nWide <= 0) {
        return false;
    }
    std::wstring strOut(static_cast<std::size_t>(nWide), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszUtf8, -1, &strOut[0], nWide) != nWide) {
        return false;
    }
    strOut.resize(static_cast<std::size_t>(nWide) - 1);  // the terminator
    strWide.swap(strOut);
    return true;
}

bool KRT_Utf8ToSystemPath(const char* pszUtf8, std::wstring& strPath)
{
    if (!KRT_Utf8ToWide(pszUtf8, strPath)) {
        return false;
    }
    // Short paths, relative ones and those already in a device form stay
    // as they are; the rest lose the limit. MAX_PATH less the 12 characters
    // a directory name must leave for a file name inside it.
    if (strPath.size() < MAX_PATH - 12 || !IsAbsolute(strPath) || strPath.compare(0, 4, L"\\\\?\\") == 0 ||
        strPath.compare(0, 4, L"\\\\.\\") == 0) {
        return true;
    }
    // The extended form takes the path as it is: separators become
    // backslashes and "." and ".." are resolved first.
    const DWORD nNeed = ::GetFullPathNameW(strPath.c_str(), 0, nullptr, nullptr);
    if (nNeed == 0) {
        return true;  // left as it was: the call that uses it reports the error
    }
    std::wstring strFull(nNeed, L'\0');
    const DWORD nLen = ::GetFullPathNameW(strPath.c_str(), nNeed, &strFull[0], nullptr);
    if (nLen == 0 || nLen >= nNeed) {
        return true;
    }
    strFull.resize(nLen);
    if (strFull.compare(0, 2, L"\\\\") == 0) {
        strPath = L"\\\\?\\UNC\\" + strFull.substr(2);
    } else {
        strPath = L"\\\\?\\" + strFull;
    }
    return true;
}

bool KRT_WideToUtf8(const std::wstring& strWide, std::string& strUtf8)
{
    strUtf8.clear();
    if (strWide.empty()) {
        return true;
    }
    const int nLen = static_cast<int>(strWide.size());
    const int nBytes =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, strWide.data(), nLen, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0) {
        return false;
    }
    std::string strOut(static_cast<std::size_t>(nBytes), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, strWide.data(), nLen, &strOut[0], nBytes, nullptr,
                              nullptr) != nBytes) {
        return false;
    }
    strUtf8.swap(strOut);
    return true;
}

bool KRT_GetModulePathUtf8(void* hModule, std::string& strPath)
{
    strPath.clear();
    // GetModuleFileNameW cuts a name that does not fit and says so only by
    // filling the buffer: grow until it no longer does. Long-path names reach
    // 32,767 characters.
    std::vector<wchar_t> buf(260);
    for (;;) {
        const DWORD nLen =
            ::GetModuleFileNameW(static_cast<HMODULE>(hModule), buf.data(), static_cast<DWORD>(buf.size()));
        if (nLen == 0) {
            return false;
        }
        if (nLen < buf.size()) {
            return KRT_WideToUtf8(std::wstring(buf.data(), nLen), strPath);
        }
        if (buf.size() > 32768) {
            return false;
        }
        buf.resize(buf.size() * 2);
    }
}

// ---- dynamic libraries ----------------------------------------------------

void* KRT_LoadDso(const char* pszPath)
{
    std::wstring strPath;
    if (pszPath == nullptr || pszPath[0] == '\0' || !KRT_Utf8ToSystemPath(pszPath, strPath)) {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A library given by its full path finds the libraries it depends on
    // beside itself first (a plugin ships its decoders in its own folder);
    // the flag is defined for absolute paths only.
    const DWORD dwFlags = IsAbsolute(strPath) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No "cannot find a DLL" dialog box: a failed load is reported, not shown.
    const UINT uOldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE hModule = ::LoadLibraryExW(strPath.c_str(), nullptr, dwFlags);
    const DWORD dwError = ::GetLastError();
    ::SetErrorMode(uOldMode);
    if (hModule == nullptr) {
        krt_detail::SetLastError(static_cast<int>(dwError != 0 ? dwError : ERROR_MOD_NOT_FOUND));
    }
    return reinterpret_cast<void*>(hModule);
}

void* KRT_GetDsoSym(void* hDso, const char* pszSymbol)
{
    if (hDso == nullptr || pszSymbol == nullptr || pszSymbol[0] == '\0') {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FARPROC pSymbol = ::GetProcAddress(static_cast<HMODULE>(hDso), pszSymbol);
    if (pSymbol == nullptr) {
        krt_detail::SetLastError(static_cast<int>(::GetLastError()));
        return nullptr;
    }
    return reinterpret_cast<void*>(pSymbol);
}

int KRT_UnloadDSo(void* hDso)
{
    if (hDso == nullptr) {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!::FreeLibrary(static_cast<HMODULE>(hDso))) {
        krt_detail::SetLastError(static_cast<int>(::GetLastError()));
        return -1;
    }
    return 0;
}

// ---- files ----------------------------------------------------------------

KRT_FILE KRT_OpenFile(const char* pszPath, int nFlags, int nMode)
{
    const int kKnownFlags = KRT_FILE_READ | KRT_FILE_WRITE | KRT_FILE_CREATE | KRT_FILE_APPEND | KRT_FILE_TRUNCATE;
    const bool bRead = (nFlags & KRT_FILE_READ) != 0;
    const bool bWrite = (nFlags & KRT_FILE_WRITE) != 0;
    std::wstring strPath;
    if (pszPath == nullptr || (nFlags & ~kKnownFlags) != 0 || (!bRead && !bWrite) ||
        ((nFlags & KRT_FILE_TRUNCATE) != 0 && !bWrite) || !KRT_Utf8ToSystemPath(pszPath, strPath)) {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return KRT_INVALID_FILE;
    }

    DWORD dwAccess = 0;
    if (bRead) {
        dwAccess |= GENERIC_READ;
    }
    if (bWrite) {
        // Appending: every write goes to the end, as O_APPEND does.
        dwAccess |= (nFlags & KRT_FILE_APPEND) != 0 ? (FILE_APPEND_DATA | SYNCHRONIZE) : GENERIC_WRITE;
    }
    const bool bCreate = (nFlags & KRT_FILE_CREATE) != 0;
    const bool bTruncate = (nFlags & KRT_FILE_TRUNCATE) != 0;
    const DWORD dwDisposition =
        bCreate ? (bTruncate ? CREATE_ALWAYS : OPEN_ALWAYS) : (bTruncate ? TRUNCATE_EXISTING : OPEN_EXISTING);
    // A created file without any write permission bit is read-only, as the
    // mode would make it on POSIX; 0 is the default (writable).
    const DWORD dwAttributes = (nMode != 0 && (nMode & 0222) == 0) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    // Others may read, write, rename or delete the file while it is open, as
    // on POSIX. The handle is not inherited (no security attributes).
    HANDLE hFile = ::CreateFileW(strPath.c_str(), dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, dwDisposition, dwAttributes, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        krt_detail::SetLastError(static_cast<int>(::GetLastError()));
        return KRT_INVALID_FILE;
    }
    return reinterpret_cast<KRT_FILE>(hFile);
}

int KRT_WriteFile(KRT_FILE hFile, const void* pData, unsigned int nLen, unsigned int* pnWritten)
{
    if (pnWritten != nullptr) {
        *pnWritten = 0;
    }
    if (hFile == KRT_INVALID_FILE || hFile == 0) {
        krt_detail::SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (pData == nullptr && nLen != 0) {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const char* pBytes = static_cast<const char*>(pData);
    unsigned int nDone = 0;
    int nResult = 0;
    while (nDone < nLen) {
        const unsigned int nLeft = nLen - nDone;
        DWORD dwWrote = 0;
        if (!::WriteFile(ToHandle(hFile), pBytes + nDone, nLeft < kMaxChunk ? nLeft : kMaxChunk, &dwWrote, nullptr)) {
            // E.g. ERROR_DISK_FULL after a partial write: report what was written.
            krt_detail::SetLastError(static_cast<int>(::GetLastError()));
            nDone += dwWrote;
            nResult = -1;
            break;
        }
        if (dwWrote == 0) {
            krt_detail::SetLastError(ERROR_DISK_FULL);  // no progress and no error
            nResult = -1;
            break;
        }
        nDone += dwWrote;
    }
    if (pnWritten != nullptr) {
        *pnWritten = nDone;
    }
    return nResult;
}

int KRT_ReadFile(KRT_FILE hFile, void* pData, unsigned int nLen)
{
    if (hFile == KRT_INVALID_FILE || hFile == 0) {
        krt_detail::SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (nLen == 0) {
        return 0;
    }
    if (pData == nullptr) {
        krt_detail::SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DWORD dwRead = 0;
    if (!::ReadFile(ToHandle(hFile), pData, nLen < kMaxChunk ? nLen : kMaxChunk, &dwRead, nullptr)) {
        const DWORD dwError = ::GetLastError();
        if (dwError == ERROR_HANDLE_EOF || dwError == ERROR_BROKEN_PIPE) {
            return 0;
        }
        krt_detail::SetLastError(static_cast<int>(dwError));
        return -1;
    }
    return static_cast<int>(dwRead);
}

int KRT_CloseFile(KRT_FILE hFile)
{
    if (hFile == KRT_INVALID_FILE || hFile == 0) {
        krt_detail::SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!::CloseHandle(ToHandle(hFile))) {
        krt_detail::SetLastError(static_cast<int>(::GetLastError()));
        return -1;
    }
    return 0;
}
