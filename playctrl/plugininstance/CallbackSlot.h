#ifndef TOLM_PLUGININSTANCE_CALLBACK_SLOT_H
#define TOLM_PLUGININSTANCE_CALLBACK_SLOT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// An application callback: N functions sharing one user pointer, set by
// application threads while plugin threads read them. A reader always gets a
// function together with the user pointer it was set with, never one half
// of an older setting: the pair is published under a sequence count (odd
// while a writer is in the middle), and a reader that saw it change reads
// again. Reads take no lock and never wait for a callback to return.
template <class TFn, std::size_t N = 1>
class CCallbackSlot {
public:
    struct SEntry {
        TFn pfn;
        void* pUser;
    };

    CCallbackSlot()
    {
        for (std::atomic<TFn>& fn : m_pfn) {
            fn.store(nullptr, std::memory_order_relaxed);
        }
    }
    CCallbackSlot(const CCallbackSlot&) = delete;
    CCallbackSlot& operator=(const CCallbackSlot&) = delete;

    // Function uIndex and the shared user pointer, as one unit.
    void Set(TFn pfn, void* pUser, std::size_t uIndex = 0)
    {
        const std::uint32_t uSeq = BeginWrite();
        m_pfn[uIndex].store(pfn, std::memory_order_release);
        m_pUser.store(pUser, std::memory_order_release);
        m_uSeq.store(uSeq + 2, std::memory_order_release);
    }
    // Every function dropped; the user pointer stays with nothing to call.
    void ClearFunctions()
    {
        const std::uint32_t uSeq = BeginWrite();
        for (std::atomic<TFn>& fn : m_pfn) {
            fn.store(nullptr, std::memory_order_release);
        }
        m_uSeq.store(uSeq + 2, std::memory_order_release);
    }
    SEntry Get(std::size_t uIndex = 0) const
    {
        for (;;) {
            const std::uint32_t uBefore = m_uSeq.load(std::memory_order_acquire);
            if ((uBefore & 1) == 0) {
                // Acquire loads: the second count is not read before them.
                const SEntry stEntry{m_pfn[uIndex].load(std::memory_order_acquire),
                                     m_pUser.load(std::memory_order_acquire)};
                if (m_uSeq.load(std::memory_order_relaxed) == uBefore) {
                    return stEntry;
                }
            }
            std::this_thread::yield();
        }
    }

private:
    // Makes the count odd, waiting for another writer to finish first. The
    // writer's stores are release stores, so none is seen before the odd count.
    std::uint32_t BeginWrite()
    {
        std::uint32_t uSeq = m_uSeq.load(std::memory_order_relaxed);
        for (;;) {
            if ((uSeq & 1) == 0 &&
                m_uSeq.compare_exchange_weak(uSeq, uSeq + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return uSeq;
            }
            std::this_thread::yield();
            uSeq = m_uSeq.load(std::memory_order_relaxed);
        }
    }

    std::atomic<std::uint32_t> m_uSeq{0};
    std::atomic<TFn> m_pfn[N];
    std::atomic<void*> m_pUser{nullptr};
};

#endif
