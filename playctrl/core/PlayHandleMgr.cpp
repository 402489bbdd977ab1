#include "PlayHandleMgr.h"

#include <cstdint>
#include <new>
#include <vector>

#include "PlayPlugin.h"

CPlayHandleMgr::CPlayHandleMgr(PFN_RANDOM pfnRandom) : m_pfnRandom(pfnRandom) {}

int CPlayHandleMgr::AllocHandle(const boost::shared_ptr<CPlayPlugin>& spPlugin)
{
    if (!spPlugin) {
        return -1;
    }
    // Drawn before the lock; negation and increments wrap in 32 bits.
    int iCandidate = m_pfnRandom();
    if (iCandidate < 0) {
        iCandidate = static_cast<int>(0u - static_cast<std::uint32_t>(iCandidate));
        // The most negative number is its own negation; handles are never
        // negative, so it starts from 0.
        if (iCandidate < 0) {
            iCandidate = 0;
        }
    }
    KRT_Guard guard(m_mutexUpdate);
    // Only holders of m_mutexUpdate change the table, so probing needs no
    // other lock.
    while (m_table.Find(iCandidate) != nullptr) {
        iCandidate = static_cast<int>(static_cast<std::uint32_t>(iCandidate) + 1u);
        if (iCandidate < 1) {
            iCandidate = 1;
        }
    }
    KRT_ShardedWriteGuard write(m_rwTable);
    m_table.Insert(iCandidate, spPlugin);
    return iCandidate;
}

boost::shared_ptr<CPlayPlugin> CPlayHandleMgr::FindHandle(int iPlayHandle)
{
    KRT_ShardedReadGuard guard(m_rwTable);
    const boost::shared_ptr<CPlayPlugin>* pFound = m_table.Find(iPlayHandle);
    return pFound != nullptr ? *pFound : boost::shared_ptr<CPlayPlugin>();
}

void CPlayHandleMgr::RemoveAndRelease(int iPlayHandle)
{
    boost::shared_ptr<CPlayPlugin> spPlugin;
    {
        KRT_ShardedWriteGuard write(m_rwTable);
        spPlugin = m_table.Erase(iPlayHandle);
    }
    // Lookups go on meanwhile and find the handle gone. The last reference
    // may go with spPlugin here, still under m_mutexUpdate.
    if (spPlugin) {
        spPlugin->ReleasePlayHandle();
    }
}

void CPlayHandleMgr::FreeHandle(int iPlayHandle)
{
    KRT_Guard guard(m_mutexUpdate);
    RemoveAndRelease(iPlayHandle);
}

void CPlayHandleMgr::FreeAllHandles()
{
    KRT_Guard guard(m_mutexUpdate);
    std::vector<int> vecHandles;
    try {
        vecHandles = m_table.SortedHandles();
    } catch (const std::bad_alloc&) {
        // Out of memory at shut-down: every port still goes back, one handle
        // at a time in the same order, with nothing allocated to find them.
        for (int iPlayHandle = 0; m_table.SmallestHandle(iPlayHandle);) {
            RemoveAndRelease(iPlayHandle);
        }
        return;
    }
    for (const int iPlayHandle : vecHandles) {
        RemoveAndRelease(iPlayHandle);
    }
}
