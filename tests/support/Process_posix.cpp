/*
 * Starts a child with posix_spawnp, collects what it writes through one pipe per wanted stream,
 * and turns its wait status into a single number. The order matters: the pipes exist before the
 * spawn, the parent drops its write ends right after it, reads until both streams have ended, and
 * only then waits for the child. CFd owns the descriptors, so early returns close them too.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tolmtest {
namespace {

// Closes the descriptor it holds when it goes.
class CFd {
public:
    CFd() = default;
    ~CFd() { Close(); }
    // Not copyable: two holders would close the same number twice, and the second close could hit
    // a descriptor opened in between.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    // Writing through this does not close the descriptor held before, so it is meant for an empty
    // holder.
    int& Ref() { return m_nFd; }
    int Get() const { return m_nFd; }
    void Close()
    {
        if (m_nFd >= 0) {
            ::close(m_nFd);
            m_nFd = -1;
        }
    }

private:
    int m_nFd = -1;
};

// A pipe whose ends are closed on exec, so that a child started at the same
// time by another thread never holds them open.
bool MakePipe(CFd& read, CFd& write)
{
    int arrFds[2];
    if (::pipe2(arrFds, O_CLOEXEC) != 0) {
        return false;
    }
    read.Ref() = arrFds[0];
    write.Ref() = arrFds[1];
    return true;
}

// The error number is passed in because posix_spawnp returns it, while the other calls here leave
// it in errno.
void SetError(std::string* pStderr, const std::string& strWhat, int nErr)
{
    if (pStderr != nullptr) {
        *pStderr = strWhat + ": " + std::strerror(nErr);
    }
}

}  // namespace

int RunProcess(const std::vector<std::string>& vecArgv, std::string* pStdout, std::string* pStderr)
{
    if (pStdout != nullptr) {
        pStdout->clear();
    }
    if (pStderr != nullptr) {
        pStderr->clear();
    }
    if (vecArgv.empty()) {
        SetError(pStderr, "no program given", EINVAL);
        return -1;
    }
    // The pointers borrow the strings of vecArgv, which outlive the spawn; the null at the end
    // marks the end of the argument list.
    std::vector<char*> vecArgs;
    for (const std::string& strArg : vecArgv) {
        vecArgs.push_back(const_cast<char*>(strArg.c_str()));
    }
    vecArgs.push_back(nullptr);

    CFd outRead, outWrite, errRead, errWrite;
    if ((pStdout != nullptr && !MakePipe(outRead, outWrite)) || (pStderr != nullptr && !MakePipe(errRead, errWrite))) {
        SetError(pStderr, "pipe", errno);
        return -1;
    }

    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, 0, "/dev/null", O_RDONLY, 0);
    if (pStdout != nullptr) {
        // The copy made on descriptor 1 does not inherit close-on-exec, so it survives into the
        // program while the pipe's own descriptors close.
        posix_spawn_file_actions_adddup2(&stActions, outWrite.Get(), 1);
    } else {
        posix_spawn_file_actions_addopen(&stActions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (pStderr != nullptr) {
        posix_spawn_file_actions_adddup2(&stActions, errWrite.Get(), 2);
    } else {
        posix_spawn_file_actions_addopen(&stActions, 2, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with no signal blocked and default handlers, whatever
    // the test process set up.
    posix_spawnattr_t stAttr;
    posix_spawnattr_init(&stAttr);
    sigset_t stEmpty, stDefault;
    sigemptyset(&stEmpty);
    sigemptyset(&stDefault);
    // Ignored signals stay ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise pass that on to the child.
    sigaddset(&stDefault, SIGPIPE);
    sigaddset(&stDefault, SIGINT);
    sigaddset(&stDefault, SIGTERM);
    posix_spawnattr_setsigmask(&stAttr, &stEmpty);
    posix_spawnattr_setsigdefault(&stAttr, &stDefault);
    // Without these flags the mask and the default set stored above would have no effect.
    posix_spawnattr_setflags(&stAttr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t nPid = -1;
    const int nSpawn = ::posix_spawnp(&nPid, vecArgs[0], &stActions, &stAttr, vecArgs.data(), environ);
    posix_spawnattr_destroy(&stAttr);
    posix_spawn_file_actions_destroy(&stActions);
    // A pipe reports its end only when no write end is left open. If the parent kept its own, the
    // loop below would never finish.
    outWrite.Close();
    errWrite.Close();
    if (nSpawn != 0) {
        SetError(pStderr, "cannot start " + vecArgv[0], nSpawn);
        return -1;
    }

    // Both pipes are read as data comes, so a child filling one while the
    // other is waited on cannot block.
    struct SStream {
        CFd* pFd;
        std::string* pOut;
    };
    SStream arrStreams[2] = {{&outRead, pStdout}, {&errRead, pStderr}};
    char arrBuf[16384];
    for (;;) {
        pollfd arrPoll[2];
        nfds_t uCount = 0;
        SStream* arrActive[2];
        for (SStream& st : arrStreams) {
            // A discarded stream has no descriptor and is skipped here, so its null pOut is never
            // used.
            if (st.pFd->Get() >= 0) {
                arrPoll[uCount] = pollfd{st.pFd->Get(), POLLIN, 0};
                // Keeps arrActive in step with arrPoll: when just stderr is open, entry 0 of both
                // stands for the second stream.
                arrActive[uCount++] = &st;
            }
        }
        if (uCount == 0) {
            break;
        }
        if (::poll(arrPoll, uCount, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;  // the child is still waited for below
        }
        for (nfds_t i = 0; i < uCount; ++i) {
            // Tests for any event, not just POLLIN: a hang-up without data must also reach the
            // read, which then returns 0 and closes the stream.
            if (arrPoll[i].revents == 0) {
                continue;
            }
            const ssize_t nRead = ::read(arrPoll[i].fd, arrBuf, sizeof(arrBuf));
            if (nRead > 0) {
                arrActive[i]->pOut->append(arrBuf, static_cast<std::size_t>(nRead));
            } else if (nRead == 0 || errno != EINTR) {
                arrActive[i]->pFd->Close();
            }
        }
    }
    // These are still open if poll failed. Closing them before the wait keeps a child that goes on
    // writing from blocking on a full pipe.
    outRead.Close();
    errRead.Close();

    int nStatus = 0;
    while (::waitpid(nPid, &nStatus, 0) < 0) {
        if (errno != EINTR) {
            SetError(pStderr, "waitpid", errno);
            return -1;
        }
    }
    if (WIFEXITED(nStatus)) {
        return WEXITSTATUS(nStatus);
    }
    if (WIFSIGNALED(nStatus)) {
        // For example, a child ended by SIGKILL, signal 9, gives 137; a program that exits with
        // 137 itself looks the same to the caller.
        return 128 + WTERMSIG(nStatus);
    }
    return -1;
}

}  // namespace tolmtest
