/*
 * Asks Winsock for an unused loopback port, and looks ports up in the IPv4 UDP table of the IP
 * helper library, which needs no socket and so no Winsock startup.
 */
#include "UdpPort.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <vector>

namespace tolmtest {

int FreeUdpPort()
{
    // Each successful startup needs its own WSACleanup, so the code below has a single way out.
    WSADATA stData;
    if (::WSAStartup(MAKEWORD(2, 2), &stData) != 0) {
        return -1;
    }
    int nPort = -1;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in stAddr{};
    // Port 0 lets the system choose.
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nLen = sizeof(stAddr);
    if (s != INVALID_SOCKET && ::bind(s, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&stAddr), &nLen) == 0) {
        nPort = ntohs(stAddr.sin_port);
    }
    if (s != INVALID_SOCKET) {
        ::closesocket(s);
    }
    ::WSACleanup();
    return nPort;
}

bool UdpPortBound(int nPort)
{
    std::vector<unsigned char> vecTable(16384);
    // When the buffer is too small the call puts the needed size into nSize. The table can grow
    // before the next call, so a few rounds are allowed.
    for (int nTry = 0; nTry < 4; ++nTry) {
        DWORD nSize = static_cast<DWORD>(vecTable.size());
        const DWORD nResult = ::GetExtendedUdpTable(vecTable.data(), &nSize, FALSE, AF_INET, UDP_TABLE_BASIC, 0);
        if (nResult == ERROR_INSUFFICIENT_BUFFER) {
            vecTable.resize(nSize);
            continue;
        }
        if (nResult != NO_ERROR) {
            return false;
        }
        const auto* pTable = reinterpret_cast<const MIB_UDPTABLE*>(vecTable.data());
        for (DWORD i = 0; i < pTable->dwNumEntries; ++i) {
            // The port is in network byte order in the low 16 bits: 8080 (0x1F90) reads as 0x901F
            // until ntohs turns it.
            if (ntohs(static_cast<u_short>(pTable->table[i].dwLocalPort)) == nPort) {
                return true;
            }
        }
        return false;
    }
    return false;
}

bool CanTellBoundUdpPorts()
{
    return true;
}

}  // namespace tolmtest
