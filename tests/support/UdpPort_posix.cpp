/*
 * Finds a port by letting the kernel pick one, and tells whether a port is taken by reading the
 * kernel's own list of IPv4 UDP sockets, so that looking never disturbs the receiver.
 */
#include "UdpPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tolmtest {

int FreeUdpPort()
{
    const int nFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    // The port stays 0, which asks the kernel to choose; getsockname then tells which one it
    // chose.
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(stAddr);
    int nPort = -1;
    if (nFd >= 0 && ::bind(nFd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0 &&
        ::getsockname(nFd, reinterpret_cast<sockaddr*>(&stAddr), &nLen) == 0) {
        nPort = ntohs(stAddr.sin_port);
    }
    // Closed before returning, so the receiving program can bind the port.
    if (nFd >= 0) {
        ::close(nFd);
    }
    return nPort;
}

bool UdpPortBound(int nPort)
{
    std::ifstream ifs("/proc/net/udp");
    std::string strLine;
    std::getline(ifs, strLine);  // the column names
    while (std::getline(ifs, strLine)) {
        std::istringstream iss(strLine);
        std::string strSlot, strLocal;
        iss >> strSlot >> strLocal;  // "0100007F:1F90": address and port in hex
        const std::size_t uColon = strLocal.find(':');
        // For "0100007F:1F90" the part behind the colon is 1F90, which is 8080.
        if (uColon != std::string::npos && std::stoi(strLocal.substr(uColon + 1), nullptr, 16) == nPort) {
            return true;
        }
    }
    return false;
}

bool CanTellBoundUdpPorts()
{
    return std::filesystem::exists("/proc/net/udp");
}

}  // namespace tolmtest
