#include "platform/Platform.h"

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace zpp {

std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode)
{
    return std::fopen(pszPath, pszMode);
}

namespace {
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietSystemSoundLog()
{
    // SDL loads ALSA itself at run time; the same library, loaded here and
    // kept, takes the handler. Without ALSA there is nothing to quiet.
    using FnSetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    void* pAlsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (pAlsa != nullptr) {
        if (auto fn = reinterpret_cast<FnSetHandler>(dlsym(pAlsa, "snd_lib_error_set_handler"))) {
            fn(&DropAlsaMessage);
        }
    }
}

// Linked with -z nodelete: dlclose leaves it in place.
void KeepModuleLoaded() {}

bool SeekFile(std::FILE* pFile, long long nOffset)
{
    return fseeko(pFile, static_cast<off_t>(nOffset), SEEK_SET) == 0;
}

bool TruncateFile(std::FILE* pFile, std::uint64_t nSize)
{
    return ftruncate(fileno(pFile), static_cast<off_t>(nSize)) == 0 && SeekFile(pFile, static_cast<long long>(nSize));
}

}  // namespace zpp
