// tplay's few operating-system calls, one source file per platform.
#ifndef TPLAY_PLATFORM_H
#define TPLAY_PLATFORM_H

#include <string>

namespace tplay {

bool IsTerminal(int nFd);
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

}  // namespace tplay

#endif
