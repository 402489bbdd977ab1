#include "ReadOnlyFile.h"

#include <windows.h>

namespace tolmtest {

namespace {

bool CanOpenForWriting(const std::filesystem::path& path)
{
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(hFile);
    return true;
}

void SetReadOnly(const std::filesystem::path& path, bool bOn)
{
    const DWORD dwAttributes = ::GetFileAttributesW(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    ::SetFileAttributesW(path.c_str(), bOn ? (dwAttributes | FILE_ATTRIBUTE_READONLY)
                                           : (dwAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)));
}

}  // namespace

// The read-only attribute, and a handle of our own that lets others read but
// not write: the handle holds where the attribute does not (Wine running as
// root maps the attribute to permission bits, which root passes).
CReadOnlyFile::CReadOnlyFile(const std::filesystem::path& pathFile) : m_path(pathFile)
{
    SetReadOnly(m_path, true);
    m_hDenyWrite = ::CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    m_bReadOnly = !CanOpenForWriting(m_path);
}

CReadOnlyFile::~CReadOnlyFile()
{
    if (m_hDenyWrite != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hDenyWrite);
    }
    SetReadOnly(m_path, false);
}

}  // namespace tolmtest
