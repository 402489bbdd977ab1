#ifndef TOLM_PLUGININSTANCE_PORT_BINDING_H
#define TOLM_PLUGININSTANCE_PORT_BINDING_H

#include <atomic>
#include <cstdint>
#include <string>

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
// the thread of the last of them.
//
// The hold word counts the calls holding and, above them, how many times that
// count has fallen to zero. A binding taken away is marked with the count's
// generation at that time, while the taker itself holds; the count cannot
// reach zero again before every call that might have seen the binding has let
// go, so the next fall to zero frees it.
class CPortHolder {
public:
    // One call's hold: the port current when it began, or none.
    class CHeld {
    public:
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
        CPortHolder* m_pOwner;
        PLAY_PORT m_hPort;
    };

    CPortHolder() = default;
    // Frees the current binding without returning its port (see Abandon).
    ~CPortHolder();
    CPortHolder(const CPortHolder&) = delete;
    CPortHolder& operator=(const CPortHolder&) = delete;

    CHeld Hold();
    // The current binding, for its owner, which serialises Install and TakeAway.
    const CPortBinding* Current() const { return m_pCurrent.load(std::memory_order_seq_cst); }
    // Makes pBinding current; there is none. The holder owns it from now on.
    void Install(CPortBinding* pBinding);
    // Takes the current binding away. Its port goes back when the last call
    // holding it lets go: at once when none does.
    void TakeAway();

private:
    static constexpr std::uint64_t kCountMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;

    void LetGo();
    // Frees the bindings taken away before uGeneration began.
    void FreeTakenAway(std::uint32_t uGeneration);

    char m_acLineBefore[64];  // keeps the hold word off its neighbours' lines
    std::atomic<std::uint64_t> m_uHold{0};
    std::atomic<CPortBinding*> m_pCurrent{nullptr};
    // The current binding's port, read by holders on the hold word's line.
    std::atomic<PLAY_PORT> m_hCurrentPort{nullptr};
    std::atomic<bool> m_bTakenAway{false};
    char m_acLineAfter[64];
    KRT_Mutex m_mutexTakenAway;
    CPortBinding* m_pTakenAway = nullptr;  // newest first, under m_mutexTakenAway
};

#endif
