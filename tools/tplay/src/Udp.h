// UDP for the network commands (serve, record): udp:// addresses, one
// socket for receiving or sending datagrams, and the stop request from
// SIGINT/SIGTERM. The socket calls live in Udp_<platform>.cpp; the address
// parsing in Udp.cpp is the same everywhere.
#ifndef TPLAY_UDP_H
#define TPLAY_UDP_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tplay {

// Room for any UDP datagram over IPv4 (at most 65,507 bytes of payload).
constexpr std::size_t kMaxDatagram = 65536;

struct SUdpAddress {
    std::uint8_t byIp[4] = {0, 0, 0, 0};  // in the order written: 127.0.0.1 is {127, 0, 0, 1}
    std::uint16_t uPort = 0;
};

// "127.0.0.1:5000".
std::string AddressText(const SUdpAddress& stAddr);
bool SameAddress(const SUdpAddress& a, const SUdpAddress& b);
bool IsMulticast(const SUdpAddress& stAddr);

// Reads udp://HOST:PORT. HOST is an IPv4 address in dotted decimal or
// "localhost" (127.0.0.1): tplay resolves no names, so it never goes to the
// network to learn where to send. PORT is 1 to 65535. false with the reason
// in strWhy.
bool ParseUdpUrl(const std::string& strUrl, SUdpAddress& stAddr, std::string& strWhy);

class CUdpSocket {
public:
    CUdpSocket() = default;
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // A socket bound to the address for receiving; only that address is
    // listened on. A port already in use is refused, not shared.
    bool Listen(const SUdpAddress& stAddr, std::string& strWhy);
    // A socket that sends to the address. It is connected, so it takes
    // datagrams only from that address, on the local address the route to it
    // uses (loopback for 127.0.0.1).
    bool Connect(const SUdpAddress& stAddr, std::string& strWhy);

    // Waits up to nTimeoutMs for one datagram and copies it to pBuf (give
    // kMaxDatagram bytes of room: a datagram that does not fit is dropped).
    // Returns its length (0 is a valid, empty datagram), -1 when none came
    // in time or a signal interrupted the wait, -2 on failure (strWhy).
    long Receive(unsigned char* pBuf, std::size_t nCapacity, int nTimeoutMs, SUdpAddress& stFrom, std::string& strWhy);
    // Sends one datagram. A datagram refused because nobody listens at the
    // address yet counts as sent: UDP gives no delivery either way, and a
    // receiver may start later.
    bool Send(const unsigned char* pData, std::size_t nLen, std::string& strWhy);

private:
    bool Open(std::string& strWhy);

    // A descriptor here, a SOCKET on Windows: wide enough for either.
    std::intptr_t m_hSocket = -1;
};

// From now on SIGINT and SIGTERM set the stop request instead of ending the
// process; a second signal ends it as usual.
void CatchStopSignals();
bool StopRequested();

}  // namespace tplay

#endif
