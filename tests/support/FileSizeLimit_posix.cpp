/*
 * Saves the process's file size limit and SIGXFSZ disposition, replaces both while the object
 * lives, then puts them back.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

namespace tolmtest {

struct CFileSizeLimit::SSaved {
    struct rlimit stLimit {};
    struct sigaction stAction {};
};

CFileSizeLimit::CFileSizeLimit(std::uint64_t uBytes) : m_pSaved(new SSaved)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_pSaved->stLimit) != 0) {
        throw std::runtime_error("getrlimit(RLIMIT_FSIZE) failed");
    }
    struct sigaction stIgnore {};
    stIgnore.sa_handler = SIG_IGN;
    sigemptyset(&stIgnore.sa_mask);
    // Ignored before the limit drops, because the signal's default action ends the process.
    if (::sigaction(SIGXFSZ, &stIgnore, &m_pSaved->stAction) != 0) {
        throw std::runtime_error("cannot ignore SIGXFSZ");
    }
    struct rlimit stNew = m_pSaved->stLimit;
    // The soft limit cannot exceed the hard one; lowering it needs no privilege.
    stNew.rlim_cur = static_cast<rlim_t>(uBytes);
    // The hard limit stays as it was, so the destructor can raise the soft one again. With a hard
    // limit of 1000, a request for 5000 becomes 1000.
    if (stNew.rlim_max != RLIM_INFINITY && stNew.rlim_cur > stNew.rlim_max) {
        stNew.rlim_cur = stNew.rlim_max;
    }
    // The destructor does not run when a constructor throws, so the signal is restored here.
    if (::setrlimit(RLIMIT_FSIZE, &stNew) != 0) {
        ::sigaction(SIGXFSZ, &m_pSaved->stAction, nullptr);
        throw std::runtime_error("setrlimit(RLIMIT_FSIZE, " + std::to_string(uBytes) + ") failed");
    }
}

CFileSizeLimit::~CFileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_pSaved->stLimit);
    ::sigaction(SIGXFSZ, &m_pSaved->stAction, nullptr);
}

}  // namespace tolmtest
