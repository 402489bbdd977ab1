/* A UDP socket on 127.0.0.1 for live_udp: POSIX sockets, or Winsock on
 * Windows; htons and htonl come with it.
 *   udp_open(port, timeout_ms)   bound, each receive waiting timeout_ms at
 *                                most; -1 on failure
 *   udp_recv(sock, buf, size)    the datagram's length, <= 0 for none
 *   udp_close(sock) */
#ifndef EXAMPLES_UDP_SOCKET_H
#define EXAMPLES_UDP_SOCKET_H

#include <stddef.h>

#if defined(_WIN32)
#include <winsock2.h>
typedef SOCKET udp_socket;
/* Winsock has to be started before the first socket call. Each successful open keeps one
   WSAStartup reference, which udp_close gives back, so every open needs exactly one close. */
static udp_socket udp_open(unsigned short nPort, int nTimeoutMs)
{
    WSADATA stWsa;
    if (WSAStartup(MAKEWORD(2, 2), &stWsa) != 0) {
        return INVALID_SOCKET;
    }
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in stAddr = {0};
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(nPort);
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* Winsock reads SO_RCVTIMEO as a DWORD of milliseconds, not as the timeval used by the POSIX
       branch. Zero means wait without limit. */
    DWORD dwTimeout = (DWORD)nTimeoutMs;
    if (s == INVALID_SOCKET || bind(s, (struct sockaddr*)&stAddr, sizeof(stAddr)) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&dwTimeout, sizeof(dwTimeout)) != 0) {
        /* Undoes just what succeeded: the socket may not exist, but WSAStartup has already been
           counted here. */
        if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
        return INVALID_SOCKET;
    }
    return s;
}
static int udp_valid(udp_socket s)
{
    /* SOCKET is unsigned, so a test for a negative value would never catch a failed open. */
    return s != INVALID_SOCKET;
}
static long udp_recv(udp_socket s, unsigned char* pBuf, size_t nSize)
{
    /* A timeout comes back as -1, like any other error. A datagram longer than the buffer is also
       an error here, while the POSIX recv cuts it to nSize and returns that length. */
    return (long)recv(s, (char*)pBuf, (int)nSize, 0);
}
static void udp_close(udp_socket s)
{
    closesocket(s);
    WSACleanup();
}
#else
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
typedef int udp_socket;
static udp_socket udp_open(unsigned short nPort, int nTimeoutMs)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in stAddr = {0};
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(nPort);
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    /* Whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us. */
    struct timeval tv = {nTimeoutMs / 1000, (nTimeoutMs % 1000) * 1000};
    if (s < 0 || bind(s, (struct sockaddr*)&stAddr, sizeof(stAddr)) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    return s;
}
static int udp_valid(udp_socket s)
{
    return s >= 0;
}
static long udp_recv(udp_socket s, unsigned char* pBuf, size_t nSize)
{
    return (long)recv(s, pBuf, nSize, 0);
}
static void udp_close(udp_socket s)
{
    close(s);
}
#endif

#endif
