// krt on POSIX systems: dynamic libraries through dlopen and record files
// through open/write/read/close. Errors are errno values.
#include "krt/krt.h"

#include "krt_internal.h"

#include <cerrno>
#include <climits>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// dlopen and dlsym report failures only as text (dlerror); the last error of a
// failed library call is this fixed number.
constexpr int kDsoError = ENOENT;

// Largest count passed to one read or write: keeps the byte count within
// ssize_t (and int, for KRT_ReadFile) on 32-bit systems as well.
constexpr unsigned int kMaxChunk = 1u << 30;

// A handle is a file descriptor. Anything outside [0, INT_MAX] is invalid;
// checking before the narrowing keeps a corrupt 64-bit handle from landing on
// an unrelated descriptor.
bool ToDescriptor(KRT_FILE hFile, int* pFd)
{
    if (hFile < 0 || hFile > static_cast<KRT_FILE>(INT_MAX)) {
        krt_detail::SetLastError(EBADF);
        return false;
    }
    *pFd = static_cast<int>(hFile);
    return true;
}

}  // namespace

// ---- dynamic libraries ----------------------------------------------------

void* KRT_LoadDso(const char* pszPath)
{
    // dlopen(NULL) would return the main program: never pass it on.
    if (pszPath == nullptr || pszPath[0] == '\0') {
        krt_detail::SetLastError(EINVAL);
        return nullptr;
    }
    void* hDso = dlopen(pszPath, RTLD_NOW | RTLD_LOCAL);
    if (hDso == nullptr) {
        (void)dlerror();  // consume the message so it does not linger
        krt_detail::SetLastError(kDsoError);
    }
    return hDso;
}

void* KRT_GetDsoSym(void* hDso, const char* pszSymbol)
{
    if (hDso == nullptr || pszSymbol == nullptr || pszSymbol[0] == '\0') {
        krt_detail::SetLastError(EINVAL);
        return nullptr;
    }
    // A missing name and a symbol whose value is null are both useless to
    // the caller and both a failure, so dlerror is never asked to tell them
    // apart: asking formats the loader's message, which a plugin that exports
    // few of the names would pay for every absent one. The message left
    // behind is replaced by the next failure and read by nobody.
    void* pSymbol = dlsym(hDso, pszSymbol);
    if (pSymbol == nullptr) {
        krt_detail::SetLastError(kDsoError);
    }
    return pSymbol;
}

int KRT_UnloadDSo(void* hDso)
{
    if (hDso == nullptr) {
        krt_detail::SetLastError(EINVAL);
        return -1;
    }
    if (dlclose(hDso) != 0) {
        (void)dlerror();
        krt_detail::SetLastError(EINVAL);
        return -1;
    }
    return 0;
}

// ---- files ----------------------------------------------------------------

KRT_FILE KRT_OpenFile(const char* pszPath, int nFlags, int nMode)
{
    const int kKnownFlags = KRT_FILE_READ | KRT_FILE_WRITE | KRT_FILE_CREATE | KRT_FILE_APPEND | KRT_FILE_TRUNCATE;
    const bool bRead = (nFlags & KRT_FILE_READ) != 0;
    const bool bWrite = (nFlags & KRT_FILE_WRITE) != 0;
    if (pszPath == nullptr || (nFlags & ~kKnownFlags) != 0 || (!bRead && !bWrite) ||
        ((nFlags & KRT_FILE_TRUNCATE) != 0 && !bWrite)) {
        // No path, unknown bits, no access mode, or truncation without write
        // access (unspecified behaviour for open(2)).
        krt_detail::SetLastError(EINVAL);
        return KRT_INVALID_FILE;
    }

    int nOpenFlags = O_CLOEXEC;
    nOpenFlags |= (bRead && bWrite) ? O_RDWR : (bWrite ? O_WRONLY : O_RDONLY);
    if ((nFlags & KRT_FILE_CREATE) != 0) {
        nOpenFlags |= O_CREAT;
    }
    if ((nFlags & KRT_FILE_APPEND) != 0) {
        nOpenFlags |= O_APPEND;
    }
    if ((nFlags & KRT_FILE_TRUNCATE) != 0) {
        nOpenFlags |= O_TRUNC;
    }
#ifdef O_LARGEFILE
    nOpenFlags |= O_LARGEFILE;  // record files may pass 2 GiB on 32-bit systems
#endif
    // The umask applies to the mode as usual.
    const mode_t mode = (nMode == 0) ? static_cast<mode_t>(0666) : static_cast<mode_t>(nMode & 07777);

    int fd;
    do {
        fd = open(pszPath, nOpenFlags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        krt_detail::SetLastError(errno);
        return KRT_INVALID_FILE;
    }
    return static_cast<KRT_FILE>(fd);
}

int KRT_WriteFile(KRT_FILE hFile, const void* pData, unsigned int nLen, unsigned int* pnWritten)
{
    if (pnWritten != nullptr) {
        *pnWritten = 0;
    }
    int fd;
    if (!ToDescriptor(hFile, &fd)) {
        return -1;
    }
    if (pData == nullptr && nLen != 0) {
        krt_detail::SetLastError(EINVAL);
        return -1;
    }

    const char* pBytes = static_cast<const char*>(pData);
    unsigned int nDone = 0;
    int nResult = 0;
    while (nDone < nLen) {
        const unsigned int nLeft = nLen - nDone;
        const ssize_t nWrote = write(fd, pBytes + nDone, nLeft < kMaxChunk ? nLeft : kMaxChunk);
        if (nWrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            // E.g. ENOSPC (disk full) or EFBIG (file size limit) after a
            // partial write: report what was written.
            krt_detail::SetLastError(errno);
            nResult = -1;
            break;
        }
        if (nWrote == 0) {
            // No progress and no error: stop rather than spin.
            krt_detail::SetLastError(ENOSPC);
            nResult = -1;
            break;
        }
        nDone += static_cast<unsigned int>(nWrote);
    }
    if (pnWritten != nullptr) {
        *pnWritten = nDone;
    }
    return nResult;
}

int KRT_ReadFile(KRT_FILE hFile, void* pData, unsigned int nLen)
{
    int fd;
    if (!ToDescriptor(hFile, &fd)) {
        return -1;
    }
    if (nLen == 0) {
        return 0;
    }
    if (pData == nullptr) {
        krt_detail::SetLastError(EINVAL);
        return -1;
    }
    const unsigned int nAsk = nLen < kMaxChunk ? nLen : kMaxChunk;
    ssize_t nRead;
    do {
        nRead = read(fd, pData, nAsk);
    } while (nRead < 0 && errno == EINTR);
    if (nRead < 0) {
        krt_detail::SetLastError(errno);
        return -1;
    }
    return static_cast<int>(nRead);
}

int KRT_CloseFile(KRT_FILE hFile)
{
    int fd;
    if (!ToDescriptor(hFile, &fd)) {
        return -1;
    }
    if (close(fd) != 0) {
        // After EINTR the descriptor is released anyway (Linux, and POSIX
        // leaves it unspecified); retrying could close a descriptor another
        // thread has just opened, so EINTR counts as closed.
        if (errno == EINTR) {
            return 0;
        }
        krt_detail::SetLastError(errno);
        return -1;
    }
    return 0;
}
