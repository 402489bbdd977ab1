#ifndef TOLM_PLUGININSTANCE_PORT_BINDING_H
#define TOLM_PLUGININSTANCE_PORT_BINDING_H

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "OwnedMutex.h"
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
// the binding with one atomic add and lets go with one compare-exchange, on
// words the holder's owner places (SWords), so calls on different instances
// write no common line and a call reaches nothing else of the holder. A
// binding taken away (the handle freed, the stream reopened) is kept until
// every call that could have seen it has let go; the port goes back then, on
// the thread of the last of them. The same goes for the instance itself once
// its handle is gone (KeepWhileHeld): a forwarded call needs no reference of
// its own.
//
// The hold word counts the calls holding, says whether something taken away
// waits, and counts how many times the count has fallen to zero: one
// generation. What is taken away is marked with the generation current then,
// while the taker itself holds, so the generation cannot end before every
// call that might have seen it has let go. The call that ends it clears the
// flag in the same step and, if it was set, goes on holding into the next
// generation while it frees what waited: a call that lets go for good
// touches nothing of the holder afterwards, which may be gone by then.
class CPortHolder {
public:
    // What every call reads or writes.
    struct SWords {
        std::atomic<std::uint64_t> uHold{0};
        // The current binding's port.
        std::atomic<PLAY_PORT> hCurrentPort{nullptr};
        // How many bindings have been taken away.
        std::atomic<std::uint32_t> uTakenAway{0};
        // Reached only while holding, for what waits.
        CPortHolder* pHolder = nullptr;
    };

    // One call's hold: the port current when it began, or none.
    class CHeld {
    public:
        // Holds nothing.
        CHeld() = default;
        CHeld(CHeld&& other) noexcept
            : m_pWords(other.m_pWords), m_pSeen(other.m_pSeen), m_hPort(other.m_hPort), m_uTakenAway(other.m_uTakenAway)
        {
            other.m_pWords = nullptr;
        }
        CHeld(const CHeld&) = delete;
        CHeld& operator=(const CHeld&) = delete;
        CHeld& operator=(CHeld&&) = delete;
        ~CHeld()
        {
            if (m_pWords != nullptr) {
                LetGo(*m_pWords);
            }
        }
        PLAY_PORT GetPort() const { return m_hPort; }
        // Gives up the port when its binding has been taken away since it
        // was read: what the owner read in between may be of the next one.
        // The call then goes on as one that began after the taking away.
        void ForgetPortIfTakenAway()
        {
            if (m_hPort != nullptr && m_pSeen->uTakenAway.load(std::memory_order_seq_cst) != m_uTakenAway) {
                m_hPort = nullptr;
            }
        }

    private:
        friend class CPortHolder;
        // Counted in pWords when not null; the port read from pSeen.
        CHeld(SWords* pWords, const SWords& seen)
            : m_pWords(pWords),
              m_pSeen(&seen),
              m_uTakenAway(seen.uTakenAway.load(std::memory_order_seq_cst))  // before the port
        {
            m_hPort = seen.hCurrentPort.load(std::memory_order_seq_cst);
        }
        SWords* m_pWords = nullptr;
        const SWords* m_pSeen = nullptr;
        PLAY_PORT m_hPort = nullptr;
        std::uint32_t m_uTakenAway = 0;
    };

    // Counts its holds in words, which its owner keeps past the holder.
    explicit CPortHolder(SWords& words) : m_words(words) { m_words.pHolder = this; }
    // Frees the current binding without returning its port (see Abandon).
    ~CPortHolder();
    CPortHolder(const CPortHolder&) = delete;
    CPortHolder& operator=(const CPortHolder&) = delete;

    // A hold for the length of a call.
    CHeld Hold() { return Hold(m_words); }
    // The same through the words alone, for a caller that has them at hand.
    static CHeld Hold(SWords& words)
    {
        // Counted before the port is read: a taker that swaps it afterwards
        // sees this hold and waits it out. Sequentially consistent throughout,
        // so the count's changes and the swap fall in one order.
        words.uHold.fetch_add(1, std::memory_order_seq_cst);
        return CHeld(&words, words);
    }
    // The current port, counting nothing: for a call that a hold its thread
    // already has covers, whatever becomes current meanwhile.
    static CHeld Covered(const SWords& words) { return CHeld(nullptr, words); }
    // The current binding, for its owner, which serialises Install and TakeAway.
    const CPortBinding* Current() const { return m_pCurrent.load(std::memory_order_seq_cst); }
    // Makes pBinding current; there is none. The holder owns it from now on.
    void Install(CPortBinding* pBinding);
    // Takes the current binding away. Its port goes back when the last call
    // holding it lets go: at once when none does.
    void TakeAway();
    // Keeps spKeep until every call holding now has let go: at once when none
    // does. Once: for the reference the handle table let go of. spKeep may
    // own this holder and its words; then nothing of them is touched once
    // they have gone.
    void KeepWhileHeld(boost::shared_ptr<void> spKeep);

private:
    static constexpr std::uint64_t kCountMask = 0x7FFFFFFFu;
    static constexpr std::uint64_t kWaiting = 0x80000000u;
    static constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

    static void LetGo(SWords& words)
    {
        std::uint64_t uOld = words.uHold.load(std::memory_order_relaxed);
        std::uint64_t uNew = 0;
        do {
            if ((uOld & kCountMask) != 1) {
                uNew = uOld - 1;
            } else if ((uOld & kWaiting) != 0) {
                return LetGoWaited(words);
            } else {
                uNew = (uOld & ~(kCountMask | kWaiting)) + kGenerationOne;
            }
        } while (!words.uHold.compare_exchange_weak(uOld, uNew, std::memory_order_seq_cst, std::memory_order_relaxed));
    }
    // The last hold out while something waits: ends the generation holding
    // on, frees what waited, then lets go.
    static void LetGoWaited(SWords& words);
    // Takes out what was taken away before uGeneration began: the bindings
    // are freed here, what KeepWhileHeld kept is handed back, to go last.
    boost::shared_ptr<void> FreeTakenAway(std::uint32_t uGeneration);
    // Marks something taken away as waiting and gives the generation it
    // waits out; the caller holds and has m_mutexTakenAway.
    std::uint32_t MarkWaiting();

    SWords& m_words;
    std::atomic<CPortBinding*> m_pCurrent{nullptr};
    COwnedMutex m_mutexTakenAway;
    // Under m_mutexTakenAway: bindings taken away, newest first, and what
    // KeepWhileHeld keeps, with the generation it waits out.
    CPortBinding* m_pTakenAway = nullptr;
    boost::shared_ptr<void> m_spKept;
    std::uint32_t m_uKeptAt = 0;
};

#endif
