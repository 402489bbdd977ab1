#ifndef TOLM_CORE_ERROR_MGR_H
#define TOLM_CORE_ERROR_MGR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "corebase/Noncopyable.h"
#include "krt/krt.h"

// The last error code of every thread that has called into the library.
// Entries live until Clear, which the last TPLAY_Fini calls.
//
// A thread reaches its entry without the lock, so Clear frees nothing: a
// call that TPLAY_Fini overtakes (which the header forbids, but a client may
// do) would otherwise write freed memory. Clear resets every code to 0 and
// makes every entry absent. A thread that stores again takes its own entry
// back; a thread new to the map takes an absent one over before a new one is
// made, so the map holds no more entries than the most threads that stored
// between two Clears. (A store that Clear overtook may then land in another thread's
// entry: a wrong code under a use the header forbids, never freed memory.)
class CErrorMgr : public Base::CNoncopyable {
public:
    CErrorMgr();

    // Stores uCode as the calling thread's last error. Every exported call
    // does: after a thread's first call, inline and without the lock.
    void SetLastError(std::uint32_t uCode)
    {
        SEntry* pEntry = CachedEntry();
        if (pEntry == nullptr) {
            pEntry = FindOrAddEntry();
        }
        pEntry->m_uCode.store(uCode, std::memory_order_relaxed);
    }
    // The calling thread's last error, 0 when none; reading resets it to 0.
    std::uint32_t GetLastError();
    // Forgets every thread's entry.
    void Clear();
    // The entries present: those stored since the last Clear.
    std::size_t GetEntryCount();

    // One thread's code. Only its own thread reads and writes it, on every
    // call: a line of its own, so threads do not write each other's lines.
    struct alignas(64) SEntry {
        std::atomic<std::uint32_t> m_uCode{0};
        // Under the lock: the generation it was last made present in.
        std::uint64_t m_uPresentIn = 0;
    };

private:
    // Zero until the thread's first call (thread storage starts zeroed);
    // generation 0 is never a manager's.
    struct SRemembered {
        std::uint64_t m_uGeneration;
        SEntry* m_pEntry;
    };
    static inline thread_local SRemembered t_stRemembered KRT_TLS_HOT;

    // The calling thread's entry as it remembers it, when it is this
    // manager's and present since the last Clear; null otherwise.
    SEntry* CachedEntry() const
    {
        return t_stRemembered.m_uGeneration == m_uGeneration.load(std::memory_order_acquire) ? t_stRemembered.m_pEntry
                                                                                             : nullptr;
    }
    void Remember(SEntry* pEntry) const;
    // The calling thread's entry, made when it has none; remembered.
    SEntry* FindOrAddEntry();
    using CEntryMap = std::map<std::uint32_t, SEntry>;
    // An entry for uTid, which has none: an absent one taken over, or a new one.
    CEntryMap::iterator AddEntry(std::uint32_t uTid);

    // Nodes are never erased (see above): their addresses stay valid.
    CEntryMap m_mapLastError;
    std::size_t m_uPresent = 0;
    // The thread ids whose entries Clear made absent and no thread has
    // taken over yet (some may have been taken back by their own thread
    // since). Room for every entry is kept, so Clear allocates nothing.
    std::vector<std::uint32_t> m_vecAbsent;
    KRT_Mutex m_mutex;
    // Names this manager's map until the next Clear, never reused, so a
    // thread's remembered entry is only used while it is this manager's and
    // present. Every exported call stores a code: after a thread's first
    // call it does so without the lock.
    std::atomic<std::uint64_t> m_uGeneration;
};

#endif
