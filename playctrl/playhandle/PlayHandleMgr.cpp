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
    COwnedGuard guard(m_mutexUpdate);
    // Only holders of m_mutexUpdate change the table, so probing needs no
    // other lock.
    while (m_table.Find(iCandidate) != nullptr) {
        iCandidate = static_cast<int>(static_cast<std::uint32_t>(iCandidate) + 1u);
        if (iCandidate < 1) {
            iCandidate = 1;
        }
    }
    KRT_ShardedWriteGuard write(m_rwTable);
    m_table.Insert(iCandidate, CHandleTable::SEntry{spPlugin, spPlugin->Hot()});
    return iCandidate;
}

boost::shared_ptr<CPlayPlugin> CPlayHandleMgr::FindHandle(int iPlayHandle)
{
    KRT_ShardedReadGuard guard(m_rwTable);
    const CHandleTable::SEntry* pFound = m_table.Find(iPlayHandle);
    return pFound != nullptr ? pFound->spPlugin : boost::shared_ptr<CPlayPlugin>();
}

CPlayHandleMgr::SCallHold CPlayHandleMgr::HoldHandle(int iPlayHandle)
{
    // Held inside the reader section, while the table's reference keeps the
    // instance alive; after it, the hold does.
    KRT_ShardedReadGuard guard(m_rwTable);
    const CHandleTable::SEntry* pFound = m_table.Find(iPlayHandle);
    if (pFound == nullptr) {
        return SCallHold();
    }
    // The slot's copy of the words' address: the instance itself is not read.
    return SCallHold{pFound->spPlugin.get(), pFound->pHot, CPlayPlugin::HoldForCall(*pFound->pHot)};
}

void CPlayHandleMgr::RemoveAndRelease(int iPlayHandle)
{
    TOLM_ASSERT_HELD(m_mutexUpdate);
    boost::shared_ptr<CPlayPlugin> spPlugin;
    {
        KRT_ShardedWriteGuard write(m_rwTable);
        spPlugin = m_table.Erase(iPlayHandle);
    }
    // Lookups go on meanwhile and find the handle gone. Forwarded calls that
    // found it before hold no reference: the table's waits for them to end,
    // and goes here, still under m_mutexUpdate, when none runs.
    if (spPlugin) {
        spPlugin->ReleasePlayHandle();
        CPlayPlugin& plugin = *spPlugin;
        plugin.KeepWhileHeld(std::move(spPlugin));
    }
}

void CPlayHandleMgr::FreeHandle(int iPlayHandle)
{
    COwnedGuard guard(m_mutexUpdate);
    RemoveAndRelease(iPlayHandle);
}

void CPlayHandleMgr::FreeAllHandles()
{
    COwnedGuard guard(m_mutexUpdate);
    std::vector<int> vecHandles;
    try {
        vecHandles = m_table.SortedHandles();
    } catch (const std::bad_alloc&) {
        // No memory for the list: every port still goes back, in handle
        // order, each handle found by a scan of its own.
        for (int iPlayHandle = m_table.SmallestAbove(-1); iPlayHandle >= 0;
             iPlayHandle = m_table.SmallestAbove(iPlayHandle)) {
            RemoveAndRelease(iPlayHandle);
        }
        return;
    }
    for (const int iPlayHandle : vecHandles) {
        RemoveAndRelease(iPlayHandle);
    }
}
