// Loopback UDP ports for tests that start a receiving program and must not
// send before it listens. Sockets and the system's table of bound ports are
// operating system calls, so each platform has its own source file
// (UdpPort_<platform>.cpp).
#ifndef TOLM_TEST_UDP_PORT_H
#define TOLM_TEST_UDP_PORT_H

namespace tolmtest {

// A UDP port of the loopback address that nothing uses now; -1 when none
// can be had.
int FreeUdpPort();
// True once some socket is bound to the UDP port. Read from the system's
// table, not by binding the port: a probe holding it for an instant could
// make the receiver's own bind fail.
bool UdpPortBound(int nPort);
// False where the system's table of bound ports cannot be read.
bool CanTellBoundUdpPorts();

}  // namespace tolmtest

#endif
