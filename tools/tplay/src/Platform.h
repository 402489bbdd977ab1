// tplay's few operating-system calls, one source file per platform.
#ifndef TPLAY_PLATFORM_H
#define TPLAY_PLATFORM_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tplay {

bool IsTerminal(int nFd);
// The program's arguments as UTF-8, argv[0] first (Windows hands a program
// its arguments in the ANSI code page, which cannot hold every file name).
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// std::fopen of a UTF-8 path.
std::FILE* OpenFile(const std::string& strPath, const char* pszMode);
// The directory of the running executable; empty when it cannot be had.
std::string ExecutableDir();
// The file of the loaded library that holds the given function; empty when
// it cannot be had.
std::string LibraryFileOf(const void* pFunction);
// Loads a dynamic library the way the play control library loads a plugin
// and unloads it again; false with the loader's own message.
bool TryLoadLibrary(const std::string& strPath, std::string& strError);

// Sets an environment variable unless it is set already.
void SetEnvDefault(const char* pszName, const std::string& strValue);

// Keys typed in the terminal while a file plays. A terminal on standard
// input, in the foreground, is switched to single keys without echo for as
// long as this lives (and back, on Ctrl-C too); anything else on standard
// input (a pipe a script fills, say) is left alone and gives no keys.
class CConsoleKeys {
public:
    static constexpr int kLeft = 0x100;
    static constexpr int kRight = 0x101;
    static constexpr int kEscape = 27;

    CConsoleKeys();
    ~CConsoleKeys();
    CConsoleKeys(const CConsoleKeys&) = delete;
    CConsoleKeys& operator=(const CConsoleKeys&) = delete;

    // The next key within nTimeoutMs: its character, kLeft, kRight or
    // kEscape; -1 for none.
    int ReadKey(int nTimeoutMs);

private:
    struct SState;
    std::unique_ptr<SState> m_p;
};

}  // namespace tplay

#endif
