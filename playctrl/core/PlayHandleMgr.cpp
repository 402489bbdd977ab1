#include "PlayHandleMgr.h"

#include <cstdint>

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
    KRT_WriteGuard guard(m_mutex);
    while (m_mapHandles.find(iCandidate) != m_mapHandles.end()) {
        iCandidate = static_cast<int>(static_cast<std::uint32_t>(iCandidate) + 1u);
        if (iCandidate < 1) {
            iCandidate = 1;
        }
    }
    m_mapHandles.emplace(iCandidate, spPlugin);
    return iCandidate;
}

boost::shared_ptr<CPlayPlugin> CPlayHandleMgr::FindHandle(int iPlayHandle)
{
    KRT_ReadGuard guard(m_mutex);
    const auto it = m_mapHandles.find(iPlayHandle);
    return it != m_mapHandles.end() ? it->second : boost::shared_ptr<CPlayPlugin>();
}

void CPlayHandleMgr::FreeHandle(int iPlayHandle)
{
    KRT_WriteGuard guard(m_mutex);
    const auto it = m_mapHandles.find(iPlayHandle);
    if (it == m_mapHandles.end()) {
        return;
    }
    boost::shared_ptr<CPlayPlugin> spPlugin = it->second;
    if (spPlugin) {
        spPlugin->ReleasePlayHandle();
    }
    m_mapHandles.erase(it);
}

void CPlayHandleMgr::FreeAllHandles()
{
    KRT_WriteGuard guard(m_mutex);
    while (!m_mapHandles.empty()) {
        const auto it = m_mapHandles.begin();
        boost::shared_ptr<CPlayPlugin> spPlugin = it->second;
        if (spPlugin) {
            spPlugin->ReleasePlayHandle();
        }
        m_mapHandles.erase(it);
    }
}
