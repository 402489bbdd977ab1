#include "Platform.h"

#include <climits>
#include <cstdlib>
#include <vector>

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

void SetEnvDefault(const char* pszName, const std::string& strValue)
{
    setenv(pszName, strValue.c_str(), 0);
}

}  // namespace tplay
