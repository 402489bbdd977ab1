#include "Platform.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "krt/krt.h"

namespace platform {

std::uint32_t GetCurrentThreadId()
{
    // One system call per thread: the id is asked on every exported call.
    thread_local const std::uint32_t s_uTid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return s_uTid;
}

namespace {

// The part of a path before its last '/', or the whole path without one.
std::string DirectoryOf(const std::string& strPath)
{
    const std::string::size_type pos = strPath.rfind('/');
    return pos == std::string::npos ? strPath : strPath.substr(0, pos);
}

}  // namespace

bool GetExecutableDir(std::string& strDir)
{
    // readlink does not say how long the target is: grow until it fits.
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            strDir = DirectoryOf(std::string(buf.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (buf.size() >= (1u << 20)) {
            return false;
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {

// The loader may have found this library through a relative name; resolve it
// while the library loads, before start-up changes the current directory.
std::string ResolveOwnModulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ResolveOwnModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    char* pszReal = ::realpath(info.dli_fname, nullptr);
    if (pszReal == nullptr) {
        return std::string();
    }
    std::string strPath(pszReal);
    ::free(pszReal);
    return strPath;
}

const std::string g_strOwnModulePath = ResolveOwnModulePath();

}  // namespace

bool GetOwnModuleDir(std::string& strDir)
{
    if (g_strOwnModulePath.empty()) {
        return false;
    }
    strDir = DirectoryOf(g_strOwnModulePath) + '/';
    return true;
}

bool SetCurrentDir(const std::string& strDir)
{
    return ::chdir(strDir.c_str()) == 0;
}

void* LoadLibraryByPath(const std::string& strPath)
{
    return KRT_LoadDso(strPath.c_str());
}

std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode, int& iError)
{
    // File names are bytes here; UTF-8 passes through unchanged.
    std::FILE* pFile = std::fopen(pszPath, pszMode);
    iError = pFile != nullptr ? 0 : errno;
    return pFile;
}

int LastCError()
{
    return errno;
}

}  // namespace platform
