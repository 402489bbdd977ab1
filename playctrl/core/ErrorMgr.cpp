#include "ErrorMgr.h"

#include "Platform.h"

namespace {

std::atomic<std::uint64_t> g_uNextGeneration{1};

}  // namespace

CErrorMgr::CErrorMgr() : m_uGeneration(g_uNextGeneration.fetch_add(1)) {}

void CErrorMgr::Remember(SEntry* pEntry) const
{
    t_stRemembered.m_uGeneration = m_uGeneration.load(std::memory_order_relaxed);
    t_stRemembered.m_pEntry = pEntry;
}

CErrorMgr::SEntry* CErrorMgr::FindOrAddEntry()
{
    const std::uint32_t uTid = platform::GetCurrentThreadId();
    KRT_Guard guard(m_mutex);
    SEntry* pEntry = &m_mapLastError[uTid];
    const std::uint64_t uGeneration = m_uGeneration.load(std::memory_order_relaxed);
    if (pEntry->m_uPresentIn != uGeneration) {
        pEntry->m_uPresentIn = uGeneration;
        ++m_uPresent;
    }
    Remember(pEntry);
    return pEntry;
}

std::uint32_t CErrorMgr::GetLastError()
{
    SEntry* pEntry = CachedEntry();
    if (pEntry == nullptr) {
        KRT_Guard guard(m_mutex);
        const auto it = m_mapLastError.find(platform::GetCurrentThreadId());
        // An entry Clear made absent holds 0 and stays absent until a store.
        if (it == m_mapLastError.end() || it->second.m_uPresentIn != m_uGeneration.load(std::memory_order_relaxed)) {
            return 0;
        }
        pEntry = &it->second;
        Remember(pEntry);
    }
    return pEntry->m_uCode.exchange(0, std::memory_order_relaxed);
}

void CErrorMgr::Clear()
{
    KRT_Guard guard(m_mutex);
    // A new generation first: a thread that has not yet read it may still
    // store into its entry, which is why the entries are kept.
    m_uGeneration.store(g_uNextGeneration.fetch_add(1), std::memory_order_release);
    for (auto& entry : m_mapLastError) {
        entry.second.m_uCode.store(0, std::memory_order_relaxed);
    }
    m_uPresent = 0;
}

std::size_t CErrorMgr::GetEntryCount()
{
    KRT_Guard guard(m_mutex);
    return m_uPresent;
}
