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
    auto it = m_mapLastError.find(uTid);
    if (it == m_mapLastError.end()) {
        it = AddEntry(uTid);
    }
    SEntry* pEntry = &it->second;
    const std::uint64_t uGeneration = m_uGeneration.load(std::memory_order_relaxed);
    if (pEntry->m_uPresentIn != uGeneration) {
        pEntry->m_uPresentIn = uGeneration;
        ++m_uPresent;
    }
    Remember(pEntry);
    return pEntry;
}

CErrorMgr::CEntryMap::iterator CErrorMgr::AddEntry(std::uint32_t uTid)
{
    const std::uint64_t uGeneration = m_uGeneration.load(std::memory_order_relaxed);
    while (!m_vecAbsent.empty()) {
        const auto it = m_mapLastError.find(m_vecAbsent.back());
        m_vecAbsent.pop_back();
        if (it == m_mapLastError.end() || it->second.m_uPresentIn == uGeneration) {
            continue;  // taken over already, or back with its own thread
        }
        // The node, and so the entry's address, stays: only its key changes.
        auto node = m_mapLastError.extract(it);
        node.key() = uTid;
        node.mapped().m_uCode.store(0, std::memory_order_relaxed);
        return m_mapLastError.insert(std::move(node)).position;
    }
    if (m_vecAbsent.capacity() < m_mapLastError.size() + 1) {
        m_vecAbsent.reserve(2 * (m_mapLastError.size() + 1));
    }
    return m_mapLastError.try_emplace(uTid).first;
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
    m_vecAbsent.clear();
    for (auto& entry : m_mapLastError) {
        entry.second.m_uCode.store(0, std::memory_order_relaxed);
        m_vecAbsent.push_back(entry.first);
    }
    m_uPresent = 0;
}

std::size_t CErrorMgr::GetEntryCount()
{
    KRT_Guard guard(m_mutex);
    return m_uPresent;
}
