// The code Play_GetLastError answers: kept for the calling thread together
// with the port it concerns, and for each port, so that the library's
// question right after a failure gets that failure's code.
#ifndef ZPP_LAST_ERROR_H
#define ZPP_LAST_ERROR_H

#include <cstdint>

namespace zpp {

class CPort;

// Records the outcome of a call on pPort (null for calls without a port).
void SetLastError(CPort* pPort, std::uintptr_t nPortValue, std::uint32_t uCode);
// The code for a port value: the calling thread's last outcome when it
// concerned that port or no port, else the port's own last failure.
std::uint32_t GetLastError(std::uintptr_t nPortValue, CPort* pPort);

}  // namespace zpp

#endif
