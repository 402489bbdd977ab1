// tplay's few operating-system calls, one source file per platform.
#ifndef TPLAY_PLATFORM_H
#define TPLAY_PLATFORM_H

#include <string>

namespace tplay {

bool IsTerminal(int nFd);
// The directory of the running executable; empty when it cannot be had.
std::string ExecutableDir();
// Sets an environment variable unless it is set already.
void SetEnvDefault(const char* pszName, const std::string& strValue);

}  // namespace tplay

#endif
