/*
 * Takes the write bits away, then finds out by a real open whether that was enough, and sets the
 * immutable flag only when the open still succeeds. What was changed is kept in the object for the
 * destructor to undo.
 */
#include "ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

namespace tolmtest {

namespace {

bool CanOpenForWriting(const std::filesystem::path& path)
{
    // No O_CREAT: a missing file fails here too and is not made by the probe.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool SetImmutable(const std::filesystem::path& path, bool bOn)
{
#if defined(FS_IOC_SETFLAGS) && defined(FS_IMMUTABLE_FL)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int iFlags = 0;
    bool bOk = ::ioctl(fd, FS_IOC_GETFLAGS, &iFlags) == 0;
    if (bOk) {
        // Starts from the flags just read, so the file's other flags keep their values.
        iFlags = bOn ? (iFlags | FS_IMMUTABLE_FL) : (iFlags & ~FS_IMMUTABLE_FL);
        bOk = ::ioctl(fd, FS_IOC_SETFLAGS, &iFlags) == 0;
    }
    ::close(fd);
    return bOk;
#else
    (void)path;
    (void)bOn;
    return false;
#endif
}

}  // namespace

CReadOnlyFile::CReadOnlyFile(const std::filesystem::path& pathFile) : m_path(pathFile)
{
    ::chmod(m_path.c_str(), 0444);
    if (CanOpenForWriting(m_path)) {
        m_bImmutable = SetImmutable(m_path, true);
    }
    // Asked again, since setting the flag can be refused too.
    m_bReadOnly = !CanOpenForWriting(m_path);
}

CReadOnlyFile::~CReadOnlyFile()
{
    // The flag must go first: chmod fails on an immutable file.
    if (m_bImmutable) {
        SetImmutable(m_path, false);
    }
    ::chmod(m_path.c_str(), 0644);
}

}  // namespace tolmtest
