// krt on Windows: the text conversions the wide-character system calls need.
// Only the Windows build has this header's functions; portable code keeps to
// krt.h, which takes and gives UTF-8 paths on every platform.
#ifndef KRT_KRT_WIN_H
#define KRT_KRT_WIN_H

#include <string>

// UTF-8 to UTF-16. False (and the output left empty) for a null pointer or for
// text that is not valid UTF-8: a name that cannot be converted exactly must
// not be opened under a guessed one.
bool KRT_Utf8ToWide(const char* pszUtf8, std::wstring& strWide);

// A UTF-8 path as the wide-character file calls take it: UTF-16, and an
// absolute path too long for the classic limit (MAX_PATH) in its
// extended-length form (\\?\C:\..., \\?\UNC\server\...), which has none.
// False as KRT_Utf8ToWide.
bool KRT_Utf8ToSystemPath(const char* pszUtf8, std::wstring& strPath);

// UTF-16 to UTF-8; false for unpaired surrogates.
bool KRT_WideToUtf8(const std::wstring& strWide, std::string& strUtf8);

// The full path of a loaded module (null: the process's executable) as UTF-8,
// however long: the buffer grows until the name fits. False when the module
// is unknown or the name cannot be converted.
bool KRT_GetModulePathUtf8(void* hModule, std::string& strPath);

#endif
