#ifndef TOLM_CORE_ERROR_MGR_H
#define TOLM_CORE_ERROR_MGR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "corebase/Noncopyable.h"
#include "krt/krt.h"

// The last error code of every thread that has called into the library.
// Entries live until Clear, which the last TPLAY_Fini calls.
class CErrorMgr : public Base::CNoncopyable {
public:
    CErrorMgr();

    // Stores uCode as the calling thread's last error.
    void SetLastError(std::uint32_t uCode);
    // The calling thread's last error, 0 when none; reading resets it to 0.
    std::uint32_t GetLastError();
    // Forgets every thread's entry.
    void Clear();
    std::size_t GetEntryCount();

    // One thread's code. Only its own thread reads and writes it, on every
    // call: a line of its own, so threads do not write each other's lines.
    struct alignas(64) SEntry {
        std::atomic<std::uint32_t> m_uCode{0};
    };

private:
    // The calling thread's entry as it remembers it, when that memory is
    // still this manager's map as it stands; null otherwise.
    SEntry* CachedEntry() const;
    void Remember(SEntry* pEntry) const;

    std::map<std::uint32_t, SEntry> m_mapLastError;
    KRT_Mutex m_mutex;
    // Names this manager's map until the next Clear, never reused, so a
    // thread's remembered entry is only used while it is valid. Every
    // exported call stores a code: after a thread's first call it does so
    // without the lock.
    std::atomic<std::uint64_t> m_uGeneration;
};

#endif
