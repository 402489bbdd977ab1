/*
 * Maps port numbers to shared CPort objects behind one reader-writer lock, and keeps a last error
 * for each thread. Create hands out numbers only while the Init count is above zero. Find lends a
 * shared pointer, while Release and the last Fini take entries out under the lock and stop the
 * ports after it. The error functions need no table lock, because their record is thread-local.
 */
#include "port/PortTable.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "port/LastError.h"
#include "port/Port.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {

struct SThreadError {
    std::uintptr_t nPort = 0;
    std::uint32_t uCode = ZPP_OK;
};
thread_local SThreadError t_stError;

}  // namespace

void SetLastError(CPort* pPort, std::uintptr_t nPortValue, std::uint32_t uCode)
{
    t_stError.nPort = nPortValue;
    t_stError.uCode = uCode;
    if (pPort != nullptr && uCode != ZPP_OK) {
        pPort->SetLastFailure(uCode);
    }
}

std::uint32_t GetLastError(std::uintptr_t nPortValue, CPort* pPort)
{
    // A record for port 0 answers for whichever port is asked about, as does the initial ZPP_OK of
    // a thread that has recorded nothing. With a record for port 5, a question about port 6 falls
    // through to that port's own stored failure.
    if (t_stError.nPort == nPortValue || t_stError.nPort == 0) {
        return t_stError.uCode;
    }
    return pPort != nullptr ? pPort->LastFailure() : ZPP_ERR_PORT;
}

CPortTable& CPortTable::Instance()
{
    // Never destroyed: ports may still be released by a late Play_Fini
    // during process exit.
    static CPortTable* s_pTable = new CPortTable;
    return *s_pTable;
}

void CPortTable::Init()
{
    std::unique_lock<std::shared_mutex> lock(m_mtx);
    ++m_nInitCount;
}

bool CPortTable::Fini()
{
    std::vector<PortPtr> vecLeft;
    {
        std::unique_lock<std::shared_mutex> lock(m_mtx);
        if (m_nInitCount == 0) {
            return false;
        }
        // After three Inits the first two Finis only count down to 1; the third empties the table.
        if (--m_nInitCount > 0) {
            return false;
        }
        for (auto& entry : m_mapPorts) {
            vecLeft.push_back(entry.second);
        }
        m_mapPorts.clear();
    }
    for (auto& pPort : vecLeft) {
        pPort->Release();
    }
    return true;
}

bool CPortTable::Initialised() const
{
    std::shared_lock<std::shared_mutex> lock(m_mtx);
    return m_nInitCount > 0;
}

std::uintptr_t CPortTable::Create(std::uint32_t& uError)
{
    std::unique_lock<std::shared_mutex> lock(m_mtx);
    if (m_nInitCount == 0) {
        uError = ZPP_ERR_NOT_INIT;
        return 0;
    }
    if (m_mapPorts.size() >= ZPP_MAX_PORTS) {
        uError = ZPP_ERR_TOO_MANY_PORTS;
        return 0;
    }
    // Port values stay within a positive 32-bit number, the form callbacks
    // carry them in.
    if (m_nNext > 0x7FFFFFFF) {
        m_nNext = 1;
    }
    // After a restart at 1 with 1 and 2 still in use, the next port is 3.
    while (m_mapPorts.count(m_nNext) != 0) {
        ++m_nNext;
    }
    const std::uintptr_t nPort = m_nNext++;
    PortPtr pPort = std::make_shared<CPort>(static_cast<int>(nPort));
    m_mapPorts.emplace(nPort, std::move(pPort));
    uError = ZPP_OK;
    return nPort;
}

PortPtr CPortTable::Find(std::uintptr_t nPort) const
{
    std::shared_lock<std::shared_mutex> lock(m_mtx);
    auto it = m_mapPorts.find(nPort);
    return it == m_mapPorts.end() ? nullptr : it->second;
}

bool CPortTable::Release(std::uintptr_t nPort)
{
    PortPtr pPort;
    {
        std::unique_lock<std::shared_mutex> lock(m_mtx);
        auto it = m_mapPorts.find(nPort);
        if (it == m_mapPorts.end()) {
            return false;
        }
        // The moved pointer keeps the port alive past the erase, so it can be stopped outside the
        // lock.
        pPort = std::move(it->second);
        m_mapPorts.erase(it);
    }
    pPort->Release();
    return true;
}

}  // namespace zpp
