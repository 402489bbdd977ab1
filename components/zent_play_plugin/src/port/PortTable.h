// CPortTable: the plugin's ports. A port value is a number, not a pointer:
// a made-up value is recognised and refused instead of being followed, and a
// released one is not given out again until the values up to 0x7FFFFFFF have
// been (they then start over at 1, passing those still in use).
#ifndef ZPP_PORT_TABLE_H
#define ZPP_PORT_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

namespace zpp {

class CPort;
using PortPtr = std::shared_ptr<CPort>;

class CPortTable {
public:
    static CPortTable& Instance();

    // Play_Init and Play_Fini come once per decode id the library serves
    // with this plugin; the last Fini releases every port left and says so.
    void Init();
    bool Fini();
    bool Initialised() const;

    // 0 when the table is full or not initialised (uError says which).
    std::uintptr_t Create(std::uint32_t& uError);
    PortPtr Find(std::uintptr_t nPort) const;
    // Takes the port out and stops it; false for an unknown port.
    bool Release(std::uintptr_t nPort);

private:
    // Guards the three below; taken alone, and a port is released after it
    // is let go.
    mutable std::shared_mutex m_mtx;
    std::map<std::uintptr_t, PortPtr> m_mapPorts;
    std::uintptr_t m_nNext = 1;
    int m_nInitCount = 0;
};

}  // namespace zpp

#endif
