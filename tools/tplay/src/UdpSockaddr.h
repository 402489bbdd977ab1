// sockaddr_in to and from SUdpAddress, written once for every platform's
// socket layer. No socket header is named here: Udp_<platform>.cpp gives the
// structure and the family, as its own headers spell them.
#ifndef TPLAY_UDP_SOCKADDR_H
#define TPLAY_UDP_SOCKADDR_H

#include <cstdint>
#include <cstring>

#include "Udp.h"

namespace tplay {

// Receive buffer asked for: a key frame arrives as a burst of datagrams,
// held here while the stream is fed to the library. The system may grant
// less, which is not an error.
constexpr int kUdpReceiveBuffer = 8 * 1024 * 1024;
constexpr int kUdpSendBuffer = 1024 * 1024;
// Tries of a send the system has no room for at the moment.
constexpr int kUdpSendTries = 100;

// The port and the address in network order, as sockaddr_in holds them.
template <class TSockaddrIn>
TSockaddrIn ToSockaddrIn(const SUdpAddress& stAddr, decltype(TSockaddrIn::sin_family) uFamily)
{
    TSockaddrIn sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sin_family = uFamily;
    const std::uint8_t byPort[2] = {static_cast<std::uint8_t>(stAddr.uPort >> 8),
                                    static_cast<std::uint8_t>(stAddr.uPort & 0xFF)};
    static_assert(sizeof(sa.sin_port) == 2 && sizeof(sa.sin_addr) == 4, "an IPv4 socket address");
    std::memcpy(&sa.sin_port, byPort, 2);
    std::memcpy(&sa.sin_addr, stAddr.byIp, 4);  // already in network order
    return sa;
}

template <class TSockaddrIn>
SUdpAddress FromSockaddrIn(const TSockaddrIn& sa)
{
    SUdpAddress stAddr;
    std::uint8_t byPort[2];
    std::memcpy(byPort, &sa.sin_port, 2);
    stAddr.uPort = static_cast<std::uint16_t>((byPort[0] << 8) | byPort[1]);
    std::memcpy(stAddr.byIp, &sa.sin_addr, 4);
    return stAddr;
}

}  // namespace tplay

#endif
