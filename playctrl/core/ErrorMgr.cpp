#include "ErrorMgr.h"

#include "Platform.h"

namespace {

std::atomic<std::uint64_t> g_uNextGeneration{1};

struct SRememberedEntry {
    std::uint64_t m_uGeneration = 0;
    CErrorMgr::SEntry* m_pEntry = nullptr;
};
thread_local SRememberedEntry t_stRemembered;

}  // namespace

CErrorMgr::CErrorMgr() : m_uGeneration(g_uNextGeneration.fetch_add(1)) {}

CErrorMgr::SEntry* CErrorMgr::CachedEntry() const
{
    return t_stRemembered.m_uGeneration == m_uGeneration.load(std::memory_order_acquire) ? t_stRemembered.m_pEntry
                                                                                         : nullptr;
}

void CErrorMgr::Remember(SEntry* pEntry) const
{
    t_stRemembered.m_uGeneration = m_uGeneration.load(std::memory_order_relaxed);
    t_stRemembered.m_pEntry = pEntry;
}

void CErrorMgr::SetLastError(std::uint32_t uCode)
{
    SEntry* pEntry = CachedEntry();
    if (pEntry == nullptr) {
        const std::uint32_t uTid = platform::GetCurrentThreadId();
        KRT_Guard guard(m_mutex);
        pEntry = &m_mapLastError[uTid];
        Remember(pEntry);
    }
    pEntry->m_uCode.store(uCode, std::memory_order_relaxed);
}

std::uint32_t CErrorMgr::GetLastError()
{
    SEntry* pEntry = CachedEntry();
    if (pEntry == nullptr) {
        KRT_Guard guard(m_mutex);
        const auto it = m_mapLastError.find(platform::GetCurrentThreadId());
        if (it == m_mapLastError.end()) {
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
    m_mapLastError.clear();
    m_uGeneration.store(g_uNextGeneration.fetch_add(1), std::memory_order_release);
}

std::size_t CErrorMgr::GetEntryCount()
{
    KRT_Guard guard(m_mutex);
    return m_mapLastError.size();
}
