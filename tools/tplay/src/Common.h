// What the commands share: the library started and stopped around a
// command, error lines, time arguments, the terminal test.
#ifndef TPLAY_COMMON_H
#define TPLAY_COMMON_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform.h"

namespace tplay {

// A path from UTF-8 text and back: the command line, the library and FFmpeg
// all speak UTF-8, whatever the platform's own file names are made of.
inline std::filesystem::path Utf8Path(const std::string& str)
{
    return std::filesystem::u8path(str);
}
inline std::string Utf8Text(const std::filesystem::path& path)
{
    return path.u8string();
}

// TPLAY_Init in the constructor, TPLAY_Fini in the destructor. Ok() false
// means the library did not start (the error line is printed already).
class CLibrary {
public:
    CLibrary();
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    bool Ok() const { return m_bOk; }

private:
    bool m_bOk = false;
};

// One line on standard error: "tplay: FILE: WHAT: NAME (text)", the code
// named in words; without a code "tplay: FILE: WHAT".
void PrintError(const std::string& strFile, const std::string& strWhat, std::uint32_t uCode);
void PrintError(const std::string& strFile, const std::string& strWhat);

// The calling thread's last error of the library, read once (it resets).
std::uint32_t LastError();

// "90", "1.5", "1:30", "01:02:03.250" (seconds, minutes:seconds,
// hours:minutes:seconds) as milliseconds; false for anything else.
bool ParseTime(const std::string& strText, std::uint64_t& nMs);
std::string FormatTime(std::uint64_t nMs);

// The path made absolute: the library changes the current directory when
// it starts, so relative paths are resolved before that.
std::string AbsolutePath(const std::string& strPath);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& strPath, std::string& strData);

}  // namespace tplay

#endif
