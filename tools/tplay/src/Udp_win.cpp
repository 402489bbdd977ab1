// The UDP socket and the stop request on Windows (Winsock 2, console control
// events).
#include "Udp.h"
#include "UdpSockaddr.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <csignal>
#include <cstring>

namespace tplay {

namespace {

// A LONG because the Interlocked functions work on one: the console handler runs in a thread of
// its own, not on top of the main code as a POSIX signal handler does.
volatile LONG g_bStop = 0;

// Winsock is started once for the process and left running until it ends.
bool StartWinsock(std::string& strWhy)
{
    // A local static is initialised once even when two threads arrive together, and the result is
    // kept: after a failure later calls report the same error without another try. WSAStartup
    // returns its error code directly, not through WSAGetLastError.
    static const int s_nResult = [] {
        WSADATA stData;
        return ::WSAStartup(MAKEWORD(2, 2), &stData);
    }();
    if (s_nResult != 0) {
        strWhy = "cannot start Winsock: error " + std::to_string(s_nResult);
        return false;
    }
    return true;
}

sockaddr_in ToSockaddr(const SUdpAddress& stAddr)
{
    return ToSockaddrIn<sockaddr_in>(stAddr, static_cast<decltype(sockaddr_in::sin_family)>(AF_INET));
}

std::string ErrorText(int nError, bool bListen = false)
{
    switch (nError) {
    case WSAEADDRINUSE:
        return "the port is in use by another program";
    case WSAEADDRNOTAVAIL:
        return "not an address of this machine";
    case WSAEACCES:
        // Unlike the POSIX text, this one does not speak of ports below 1024, which need no
        // privileges on Windows.
        return bListen ? "permission denied" : "permission denied (a broadcast address is not sent to)";
    case WSAENETUNREACH:
        return "no route to that network";
    default:
        return "Winsock error " + std::to_string(nError);
    }
}

SOCKET ToSocket(std::intptr_t h)
{
    return static_cast<SOCKET>(h);
}

}  // namespace

CUdpSocket::~CUdpSocket()
{
    // INVALID_SOCKET has all bits set, which is -1 as a signed number, so "not open" looks the
    // same here as with a POSIX descriptor.
    if (m_hSocket >= 0) {
        ::closesocket(ToSocket(m_hSocket));
    }
}

// Winsock has to run before any socket call. When it cannot start, an earlier socket is left as it
// is; past that point the earlier one is closed and replaced.
bool CUdpSocket::Open(std::string& strWhy)
{
    if (!StartWinsock(strWhy)) {
        return false;
    }
    if (m_hSocket >= 0) {
        ::closesocket(ToSocket(m_hSocket));
        m_hSocket = -1;
    }
    // Not inherited by child processes.
    const SOCKET hSocket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Tested before it is stored, so m_hSocket keeps its -1 when no socket could be made.
    if (hSocket == INVALID_SOCKET) {
        strWhy = "cannot create a UDP socket: " + ErrorText(::WSAGetLastError());
        return false;
    }
    // A datagram refused by the peer would otherwise fail the next receive.
    BOOL bReport = FALSE;
    // WSAIoctl insists on a place for this count when no OVERLAPPED is given, even with no output
    // buffer.
    DWORD dwReturned = 0;
    (void)::WSAIoctl(hSocket, SIO_UDP_CONNRESET, &bReport, sizeof(bReport), nullptr, 0, &dwReturned, nullptr, nullptr);
    m_hSocket = static_cast<std::intptr_t>(hSocket);
    return true;
}

bool CUdpSocket::Listen(const SUdpAddress& stAddr, std::string& strWhy)
{
    if (!Open(strWhy)) {
        return false;
    }
    const SOCKET hSocket = ToSocket(m_hSocket);
    const int nRcvBuf = kUdpReceiveBuffer;
    (void)::setsockopt(hSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&nRcvBuf), sizeof(nRcvBuf));
    // A port another program uses is reported, never shared.
    const BOOL bExclusive = TRUE;
    (void)::setsockopt(hSocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&bExclusive),
                       sizeof(bExclusive));
    // The bind comes after the options: SO_EXCLUSIVEADDRUSE has an effect only when it is set
    // first. A failed bind leaves the socket open in m_hSocket until the next Open or the
    // destructor.
    const sockaddr_in sa = ToSockaddr(stAddr);
    if (::bind(hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        strWhy = "cannot listen: " + ErrorText(::WSAGetLastError(), true);
        return false;
    }
    return true;
}

// As on POSIX, this sends nothing; it sets the peer, which lets Send call send without an address.
bool CUdpSocket::Connect(const SUdpAddress& stAddr, std::string& strWhy)
{
    if (!Open(strWhy)) {
        return false;
    }
    const SOCKET hSocket = ToSocket(m_hSocket);
    const int nSndBuf = kUdpSendBuffer;
    (void)::setsockopt(hSocket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&nSndBuf), sizeof(nSndBuf));
    const sockaddr_in sa = ToSockaddr(stAddr);
    if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        strWhy = "cannot send there: " + ErrorText(::WSAGetLastError());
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
    WSAPOLLFD stPoll;
    stPoll.fd = ToSocket(m_hSocket);
    stPoll.events = POLLRDNORM;
    stPoll.revents = 0;
    // Waits in short steps so a stop request is seen soon, as a signal
    // interrupts the wait on POSIX.
    int nLeft = nTimeoutMs < 0 ? 0 : nTimeoutMs;
    int nReady = 0;
    for (;;) {
        // A timeout of 250 ms is waited as 100, 100 and 50. A timeout of 0, or a negative one,
        // gives a single step of 0, so the socket is still looked at once.
        const int nStep = nLeft < 100 ? nLeft : 100;
        nReady = ::WSAPoll(&stPoll, 1, nStep);
        // The stop request is tested after the poll, so a datagram that is already there is still
        // delivered once a stop was asked for; without one, the caller gets -1 after one step at
        // most.
        if (nReady != 0 || StopRequested()) {
            break;
        }
        nLeft -= nStep;
        if (nLeft <= 0) {
            break;
        }
    }
    if (nReady == 0) {
        return -1;
    }
    if (nReady < 0) {
        strWhy = "cannot wait for data: " + ErrorText(::WSAGetLastError());
        return -2;
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    int nAddrLen = sizeof(sa);
    // recvfrom takes an int for the length; a larger capacity is cut to the highest int instead of
    // turning negative in the cast.
    const int nCap = nCapacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nCapacity);
    const int nGot = ::recvfrom(ToSocket(m_hSocket), reinterpret_cast<char*>(pBuf), nCap, 0,
                                reinterpret_cast<sockaddr*>(&sa), &nAddrLen);
    // Winsock reports a cut datagram as the error WSAEMSGSIZE, where POSIX sets a flag on a
    // successful call, so no test for a cut one follows further down.
    if (nGot == SOCKET_ERROR) {
        const int nError = ::WSAGetLastError();
        // A datagram too large for the buffer is dropped; a refusal of an
        // earlier datagram leaves nothing to read.
        if (nError == WSAEMSGSIZE || nError == WSAEWOULDBLOCK || nError == WSAECONNRESET || nError == WSAEINTR) {
            return -1;
        }
        strWhy = "cannot receive: " + ErrorText(nError);
        return -2;
    }
    if (nAddrLen < static_cast<int>(sizeof(sockaddr_in)) || sa.sin_family != AF_INET) {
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
    const int nSend = nLen > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nLen);
    for (int nTry = 0;; ++nTry) {
        if (::send(ToSocket(m_hSocket), reinterpret_cast<const char*>(pData), nSend, 0) != SOCKET_ERROR) {
            return true;
        }
        const int nError = ::WSAGetLastError();
        // Either code tells of an earlier datagram that found no listener; it counts as sent so
        // that sending goes on until a receiver starts.
        if (nError == WSAECONNREFUSED || nError == WSAECONNRESET) {
            return true;
        }
        // With 10 ms of sleep a round, 100 rounds come to about a second before the error is
        // reported.
        if ((nError == WSAEINTR || nError == WSAEWOULDBLOCK || nError == WSAENOBUFS) && nTry < kUdpSendTries) {
            ::Sleep(10);
            continue;
        }
        strWhy = "cannot send: " + ErrorText(nError);
        return false;
    }
}

namespace {

BOOL WINAPI OnConsoleEvent(DWORD dwEvent)
{
    if (dwEvent == CTRL_C_EVENT || dwEvent == CTRL_BREAK_EVENT || dwEvent == CTRL_CLOSE_EVENT) {
        // A second request ends the process as usual.
        if (::InterlockedExchange(&g_bStop, 1) != 0) {
            return FALSE;
        }
        // TRUE ends the handling here. The exchange gives back the old value: the first Ctrl+C
        // finds 0 and stops at this line; the second finds 1 and gets FALSE, which passes it on to
        // the system's default handler, and that ends the process.
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CatchStopSignals()
{
    (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested()
{
    // Comparing with 0 and storing 0 leaves the value unchanged either way: this is an atomic
    // read.
    return ::InterlockedCompareExchange(&g_bStop, 0, 0) != 0;
}

}  // namespace tplay
