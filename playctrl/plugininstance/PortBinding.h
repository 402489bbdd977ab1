#ifndef TOLM_PLUGININSTANCE_PORT_BINDING_H
#define TOLM_PLUGININSTANCE_PORT_BINDING_H

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "PlayPluginFuncs.h"
#include "krt/krt.h"

// A port together with the decode id and the release entry point of the
// plugin that gave it. The port goes back to that plugin when the binding is
// destroyed, which its instance's CPortHolder does only after the last call
// holding it has let go: no call reaches the plugin with a port it has
// already taken back, and a later change of the instance's decode id cannot
// keep a port from being returned.
class CPortBinding {
public:
    CPortBinding(const std::string& strDecodeId, PFN_Play_FreePlayHandle pfnFree, PLAY_PORT hPort)
        : m_strDecodeId(strDecodeId), m_pfnFree(pfnFree), m_hPort(hPort)
    {
    }
    // Returns the port, while the registry still serves the decode id (a
    // plugin already unloaded is not called).
    ~CPortBinding();
    CPortBinding(const CPortBinding&) = delete;
    CPortBinding& operator=(const CPortBinding&) = delete;

    PLAY_PORT GetPort() const { return m_hPort; }
    // The port is not to be returned by this binding after all (its owner
    // goes without releasing it, as at library unload).
    void Abandon() { m_bAbandoned.store(true); }
    // Whether the port can be returned: the registry serves the decode id and
    // the plugin has the entry point.
    bool CanRelease() const;

private:
    friend class CPortHolder;

    const std::string m_strDecodeId;
    const PFN_Play_FreePlayHandle m_pfnFree;
    const PLAY_PORT m_hPort;
    std::atomic<bool> m_bAbandoned{false};
    // Once taken away from its instance: the hold generation it waits out,
    // and the next binding waiting.
    std::uint32_t m_uTakenAt = 0;
    CPortBinding* m_pNextTakenAway = nullptr;
};

// The instance's current binding and the calls that hold it. A call holds
// the binding with one atomic add and lets go with one compare-exchange, on a
// line of its own, so calls on different instances write no common line. A
// binding taken away (the handle freed, the stream reopened) is kept until
// every call that could have seen it has let go; the port goes back then, on
// the thread of the last of them. The same goes for the instance itself once
// its handle is gone (KeepWhileHeld): a forwarded call needs no reference of
// its own.
//
// The hold word counts the calls holding and, above them, how many times that
// count has fallen to zero. What is taken away is marked with the count's
// generation at that time, while the taker itself holds; the count cannot
// reach zero again before every call that might have seen it has let go, so
// the next fall to zero frees it.
class CPortHolder {
public:
    // One call's hold: the port current when it began, or none.
    class CHeld {
    public:
        // Holds nothing.
        CHeld() = default;
        CHeld(CHeld&& other) noexcept : m_pOwner(other.m_pOwner), m_hPort(other.m_hPort)
        {
            other.m_pOwner = nullptr;
        }
        CHeld(const CHeld&) = delete;
        CHeld& operator=(const CHeld&) = delete;
        CHeld& operator=(CHeld&&) = delete;
        ~CHeld()
        {
            if (m_pOwner != nullptr) {
                m_pOwner->LetGo();
            }
        }
        PLAY_PORT GetPort() const { return m_hPort; }

    private:
        friend class CPortHolder;
        CHeld(CPortHolder* pOwner, PLAY_PORT hPort) : m_pOwner(pOwner), m_hPort(hPort) {}
        CPortHolder* m_pOwner = nullptr;
        PLAY_PORT m_hPort = nullptr;
    };

    // While it lives, the calling thread's Hold on this holder reads the
    // current port and counts nothing: a forwarded call's own hold already
    // covers the operation it runs, whatever becomes current meanwhile.
    class CLend {
    public:
        explicit CLend(const CPortHolder& holder) : m_pPrevious(t_pLent) { t_pLent = &holder; }
        ~CLend() { t_pLent = m_pPrevious; }
        CLend(const CLend&) = delete;
        CLend& operator=(const CLend&) = delete;

    private:
        const CPortHolder* m_pPrevious;
    };

    CPortHolder() = default;
    // Frees the current binding without returning its port (see Abandon).
    ~CPortHolder();
    CPortHolder(const CPortHolder&) = delete;
    CPortHolder& operator=(const CPortHolder&) = delete;

    // A hold for the length of a call, counted unless lent to this thread.
    CHeld Hold()
    {
        if (t_pLent == this) {
            return CHeld(nullptr, m_hCurrentPort.load(std::memory_order_seq_cst));
        }
        return HoldCounted();
    }
    CHeld HoldCounted()
    {
        // Counted before the port is read: a taker that swaps it afterwards
        // sees this hold and waits it out. Sequentially consistent throughout,
        // so the count's changes and the swap fall in one order.
        m_uHold.fetch_add(1, std::memory_order_seq_cst);
        return CHeld(this, m_hCurrentPort.load(std::memory_order_seq_cst));
    }
    // The current binding, for its owner, which serialises Install and TakeAway.
    const CPortBinding* Current() const { return m_pCurrent.load(std::memory_order_seq_cst); }
    // Makes pBinding current; there is none. The holder owns it from now on.
    void Install(CPortBinding* pBinding);
    // Takes the current binding away. Its port goes back when the last call
    // holding it lets go: at once when none does.
    void TakeAway();
    // Keeps spKeep until every call holding now has let go: at once when none
    // does. Once: for the reference the handle table let go of. spKeep may
    // own this holder; then nothing of it is touched once it has gone.
    void KeepWhileHeld(boost::shared_ptr<void> spKeep);

private:
    static constexpr std::uint64_t kCountMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

    void LetGo()
    {
        std::uint64_t uOld = m_uHold.load(std::memory_order_relaxed);
        std::uint64_t uNew = 0;
        do {
            // The last hold out starts the next generation.
            uNew = (uOld & kCountMask) == 1 ? (uOld & ~kCountMask) + kGenerationOne : uOld - 1;
        } while (!m_uHold.compare_exchange_weak(uOld, uNew, std::memory_order_seq_cst, std::memory_order_relaxed));
        if ((uOld & kCountMask) == 1 && m_bWaiting.load(std::memory_order_seq_cst)) {
            FreeTakenAway(static_cast<std::uint32_t>(uNew >> 32));
        }
    }
    // Frees what was taken away before uGeneration began.
    void FreeTakenAway(std::uint32_t uGeneration);
    std::uint32_t Generation() const { return static_cast<std::uint32_t>(m_uHold.load(std::memory_order_seq_cst) >> 32); }

    static inline thread_local const CPortHolder* t_pLent KRT_TLS_HOT = nullptr;

    // The words every call reads or writes come first: an owner that starts
    // the holder on a line of its own, or with a word of its own read on
    // every call, keeps them on that line. The padding keeps the rest off.
    std::atomic<std::uint64_t> m_uHold{0};
    std::atomic<CPortBinding*> m_pCurrent{nullptr};
    // The current binding's port, read by holders on the hold word's line.
    std::atomic<PLAY_PORT> m_hCurrentPort{nullptr};
    std::atomic<bool> m_bWaiting{false};  // something taken away waits
    char m_acLineAfter[64];
    KRT_Mutex m_mutexTakenAway;
    // Under m_mutexTakenAway: bindings taken away, newest first, and what
    // KeepWhileHeld keeps, with the generation it waits out.
    CPortBinding* m_pTakenAway = nullptr;
    boost::shared_ptr<void> m_spKept;
    std::uint32_t m_uKeptAt = 0;
};

#endif
