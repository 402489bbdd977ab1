// The UDP socket and the stop signals on POSIX systems.
#include "Udp.h"
#include "UdpSockaddr.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tplay {

namespace {

// The handler and the code it interrupts share this flag, and volatile sig_atomic_t is a type the
// standard lets a handler write.
volatile std::sig_atomic_t g_bStop = 0;

void OnStopSignal(int)
{
    g_bStop = 1;
}

sockaddr_in ToSockaddr(const SUdpAddress& stAddr)
{
    return ToSockaddrIn<sockaddr_in>(stAddr, static_cast<decltype(sockaddr_in::sin_family)>(AF_INET));
}

// bListen: the error of a bind, else of a connect or a send.
std::string ErrorText(int nError, bool bListen = false)
{
    switch (nError) {
    case EADDRINUSE:
        return "the port is in use by another program";
    case EADDRNOTAVAIL:
        return "not an address of this machine";
    case EACCES:
        return bListen ? "permission denied (ports below 1024 need privileges)"
                       : "permission denied (a broadcast address is not sent to)";
    case ENETUNREACH:
        return "no route to that network";
    default:
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
        return std::strerror(nError);
    }
}

}  // namespace

CUdpSocket::~CUdpSocket()
{
    if (m_hSocket >= 0) {
        ::close(static_cast<int>(m_hSocket));
    }
}

// Leaves a fresh, unbound socket in m_hSocket and closes the one from an earlier Listen or
// Connect, so one object can be opened again.
bool CUdpSocket::Open(std::string& strWhy)
{
    if (m_hSocket >= 0) {
        ::close(static_cast<int>(m_hSocket));
        // Cleared before socket() is tried: if that failed, the destructor would close the old
        // number a second time, and by then it may belong to another file.
        m_hSocket = -1;
    }
    const int nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nFd < 0) {
        strWhy = "cannot create a UDP socket: " + ErrorText(errno);
        return false;
    }
    m_hSocket = nFd;
    return true;
}

// After a failed bind the socket stays in m_hSocket, unbound, until the next Open or the
// destructor closes it.
bool CUdpSocket::Listen(const SUdpAddress& stAddr, std::string& strWhy)
{
    if (!Open(strWhy)) {
        return false;
    }
    const int nFd = static_cast<int>(m_hSocket);
    const int nRcvBuf = kUdpReceiveBuffer;
    (void)::setsockopt(nFd, SOL_SOCKET, SO_RCVBUF, &nRcvBuf, sizeof(nRcvBuf));
    // SO_REUSEADDR stays off: a port another program uses is reported.
    const sockaddr_in sa = ToSockaddr(stAddr);
    if (::bind(nFd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        strWhy = "cannot listen: " + ErrorText(errno, true);
        return false;
    }
    return true;
}

// Connecting a UDP socket sends nothing: it fixes the peer and lets the system pick the local
// address, so true does not mean that somebody listens there.
bool CUdpSocket::Connect(const SUdpAddress& stAddr, std::string& strWhy)
{
    if (!Open(strWhy)) {
        return false;
    }
    const int nFd = static_cast<int>(m_hSocket);
    const int nSndBuf = kUdpSendBuffer;
    (void)::setsockopt(nFd, SOL_SOCKET, SO_SNDBUF, &nSndBuf, sizeof(nSndBuf));
    const sockaddr_in sa = ToSockaddr(stAddr);
    if (::connect(nFd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        strWhy = "cannot send there: " + ErrorText(errno);
        return false;
    }
    return true;
}

long CUdpSocket::Receive(unsigned char* pBuf, std::size_t nCapacity, int nTimeoutMs, SUdpAddress& stFrom,
                         std::string& strWhy)
{
    if (m_hSocket < 0) {
        strWhy = "the socket is not open";
        return -2;
    }
    pollfd stPoll;
    stPoll.fd = static_cast<int>(m_hSocket);
    stPoll.events = POLLIN;
    stPoll.revents = 0;
    // A negative timeout would make poll wait without end, so it counts as 0: one look, no wait.
    const int nReady = ::poll(&stPoll, 1, nTimeoutMs < 0 ? 0 : nTimeoutMs);
    if (nReady == 0 || (nReady < 0 && errno == EINTR)) {
        return -1;
    }
    if (nReady < 0) {
        strWhy = "cannot wait for data: " + ErrorText(errno);
        return -2;
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    iovec stIov;
    stIov.iov_base = pBuf;
    stIov.iov_len = nCapacity;
    msghdr stMsg;
    std::memset(&stMsg, 0, sizeof(stMsg));
    stMsg.msg_name = &sa;
    stMsg.msg_namelen = sizeof(sa);
    stMsg.msg_iov = &stIov;
    stMsg.msg_iovlen = 1;
    // recvmsg, because its msg_flags tell when a datagram was cut. MSG_DONTWAIT, because poll also
    // reports a socket that has only an error pending; revents is not looked at, and such an error
    // comes out here as errno.
    const ssize_t nGot = ::recvmsg(stPoll.fd, &stMsg, MSG_DONTWAIT);
    if (nGot < 0) {
        // A datagram that went away, an interruption, or the refusal of an
        // earlier datagram this socket sent: nothing to read now.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) {
            return -1;
        }
        strWhy = "cannot receive: " + ErrorText(errno);
        return -2;
    }
    // With room for 1000 bytes, a datagram of 1400 arrives as its first 1000 with MSG_TRUNC set.
    // It is reported as none: stFrom stays as it was, though pBuf has been written.
    if ((stMsg.msg_flags & MSG_TRUNC) != 0 || stMsg.msg_namelen < sizeof(sockaddr_in) || sa.sin_family != AF_INET) {
        return -1;
    }
    stFrom = FromSockaddrIn(sa);
    return static_cast<long>(nGot);
}

bool CUdpSocket::Send(const unsigned char* pData, std::size_t nLen, std::string& strWhy)
{
    if (m_hSocket < 0) {
        strWhy = "the socket is not open";
        return false;
    }
    for (int nTry = 0;; ++nTry) {
        if (::send(static_cast<int>(m_hSocket), pData, nLen, 0) >= 0) {
            return true;
        }
        const int nError = errno;
        // The refusal is the answer to an earlier datagram; the one in hand is not tried again.
        if (nError == ECONNREFUSED) {
            return true;
        }
        // The send queue is full for a moment: wait for room briefly.
        if ((nError == EINTR || nError == EAGAIN || nError == EWOULDBLOCK || nError == ENOBUFS) &&
            nTry < kUdpSendTries) {
            // Each round waits 10 ms at most and nTry ends at 100, so a queue that stays full
            // holds the caller for about a second before the error is reported.
            pollfd stPoll;
            stPoll.fd = static_cast<int>(m_hSocket);
            stPoll.events = POLLOUT;
            stPoll.revents = 0;
            (void)::poll(&stPoll, 1, 10);
            continue;
        }
        strWhy = "cannot send: " + ErrorText(nError);
        return false;
    }
}

void CatchStopSignals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait in progress returns, and the command sees the
    // request at once. SA_RESETHAND: a second signal ends the process.
    sa.sa_flags = SA_RESETHAND;
    (void)::sigaction(SIGINT, &sa, nullptr);
    (void)::sigaction(SIGTERM, &sa, nullptr);
}

// Nothing in this file clears the flag, so a request, once made, is seen by later calls too.
bool StopRequested()
{
    return g_bStop != 0;
}

}  // namespace tplay
