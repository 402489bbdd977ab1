#include "Platform.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace tplay {

bool IsTerminal(int nFd)
{
    return isatty(nFd) == 1;
}

std::string ExecutableDir()
{
    // The link can name a long path: grow the buffer until it fits.
    std::vector<char> vecBuf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", vecBuf.data(), vecBuf.size());
        if (n < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(n) < vecBuf.size()) {
            std::string strPath(vecBuf.data(), static_cast<std::size_t>(n));
            return strPath.substr(0, strPath.find_last_of('/'));
        }
        vecBuf.resize(vecBuf.size() * 2);
    }
}

std::string LibraryFileOf(const void* pFunction)
{
    Dl_info stInfo{};
    if (dladdr(pFunction, &stInfo) == 0 || stInfo.dli_fname == nullptr) {
        return std::string();
    }
    char szReal[PATH_MAX];
    return realpath(stInfo.dli_fname, szReal) != nullptr ? std::string(szReal) : std::string(stInfo.dli_fname);
}

bool TryLoadLibrary(const std::string& strPath, std::string& strError)
{
    void* hLib = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr) {
        const char* pszError = dlerror();
        strError = pszError ? pszError : "unknown loader error";
        return false;
    }
    dlclose(hLib);
    return true;
}

void SetEnvDefault(const char* pszName, const std::string& strValue)
{
    setenv(pszName, strValue.c_str(), 0);
}

}  // namespace tplay
