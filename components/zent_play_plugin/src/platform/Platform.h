// The plugin's only operating-system calls, one source file per platform.
#ifndef ZPP_PLATFORM_H
#define ZPP_PLATFORM_H

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "zent_play_plugin.h"

namespace zpp {

// Opens a file by its UTF-8 path with a C library mode ("rb", "wb"). A failed
// open leaves errno set (both platforms' C libraries set it; a path that is
// not UTF-8 gives EINVAL).
std::FILE* OpenFileUtf8(const char* pszPath, const char* pszMode);

// Why a read open failed, from the errno it left: the two reasons a user can
// act on have codes of their own.
inline std::uint32_t OpenFailure(int nErrno)
{
    switch (nErrno) {
    case ENOENT:
    case ENOTDIR:
        return ZPP_ERR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ZPP_ERR_FILE_ACCESS;
    default:
        return ZPP_ERR_FILE_OPEN;
    }
}

// Keeps the system sound library's own complaints (ALSA writes a page of
// them to stderr when there is no sound card) off the application's
// terminal; the failure itself still reaches the caller as a code. Call
// before the sound output starts.
void QuietSystemSoundLog();

// Keeps the plugin's module, and the libraries it brought, loaded to the end
// of the process: called when the SDL thread starts, which never ends and
// whose window procedures stay in the application's windows. (On Linux the
// link does it: -z nodelete.)
void KeepModuleLoaded();

// Moves the read position to an absolute offset; true on success.
bool SeekFile(std::FILE* pFile, long long nOffset);

// Cuts an unbuffered file opened for writing to nSize bytes; true on success.
bool TruncateFile(std::FILE* pFile, std::uint64_t nSize);

}  // namespace zpp

#endif
