// Wall-clock time of a port's pictures, and the synchronisation groups that
// play several ports in step by it.
//
// CTimeBase: what a port's timestamp 0 stands for, in microseconds since
// 1970-01-01 UTC, shared by the port (which sets it) and its player (which
// reads it for every picture it paces in a group).
//
// CSyncGroup: one clock in wall-clock time for all its member ports. The
// clock is a line through one point (steady time, wall time) at a speed, or
// held at one wall time while paused; a member's presentation thread turns a
// picture's wall time into the steady time it is due and waits for it on its
// own condition variable. Every change of the clock (pause, speed, seek,
// step, a sync position) wakes each member once: there is no polling.
//
// Lock order: the group's lock is a leaf. A player may take it while holding
// its own lock (to read the clock); the group never calls a player, a port or
// the port table while holding it: the members are copied out first.
#ifndef ZPP_SYNC_GROUP_H
#define ZPP_SYNC_GROUP_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/OwnedMutex.h"

namespace zpp {

class CPlayer;

class CTimeBase {
public:
    // Microseconds since 1970-01-01 UTC of timestamp 0; false when not known.
    bool Get(std::int64_t& nUs) const
    {
        nUs = m_nBaseUs.load(std::memory_order_acquire);
        return m_bKnown.load(std::memory_order_acquire);
    }
    void Set(std::int64_t nUs)
    {
        m_nBaseUs.store(nUs, std::memory_order_release);
        m_bKnown.store(true, std::memory_order_release);
    }
    void Clear()
    {
        m_bKnown.store(false, std::memory_order_release);
        m_nBaseUs.store(0, std::memory_order_release);
    }
    // The wall time of a timestamp (timestamp itself when no base is known:
    // ports without a base are kept in step by their timestamps).
    std::int64_t Wall(std::int64_t nPtsUs) const { return m_nBaseUs.load(std::memory_order_acquire) + nPtsUs; }

private:
    std::atomic<std::int64_t> m_nBaseUs{0};
    std::atomic<bool> m_bKnown{false};
};

class CSyncGroup {
public:
    using Clock = std::chrono::steady_clock;

    // The group of that number, made when it has no member yet.
    static std::shared_ptr<CSyncGroup> Get(int nGroup);

    int Number() const { return m_nGroup; }

    void Join(int nPort);
    void Leave(int nPort);
    // The player now playing for the port (null when it stopped).
    void SetPlayer(int nPort, const std::shared_ptr<CPlayer>& pPlayer);
    // Where the port's media begins in wall time, so a clock that starts
    // starts at the earliest member rather than at the first one to show.
    void SetStart(int nPort, std::int64_t nWallUs);
    // The member ports, for fanning a control out.
    std::vector<int> Ports() const;

    // When a picture of wall time nWallUs is due for member nPort. bHeld: the
    // clock is held before it (paused, or not started yet), so the member
    // waits for the next change, at the latest until the time returned.
    // A clock not started yet starts, at the earliest start known, once
    // every playing file member has its first picture ready (so members
    // that open slowly do not start behind), or kPreroll after the first
    // one had; bStartedNow then says the caller must WakeAll, without its
    // own lock, for the members held until then.
    Clock::time_point DueAt(int nPort, std::int64_t nWallUs, Clock::time_point tNow, bool& bHeld, bool& bStartedNow);
    static constexpr std::chrono::milliseconds kPreroll{3000};
    // The clock's wall time now (0 and false when it has not started).
    bool Now(std::int64_t& nWallUs) const;

    void SetPause(bool bPause);
    void SetSpeed(std::int64_t nNum, std::int64_t nDen);
    // To nWallUs, paused or running as it was: a seek or a sync position.
    void JumpTo(std::int64_t nWallUs);
    // Paused, and forward by one frame interval.
    void Step(std::int64_t nIntervalUs);
    // Wakes every member's presentation thread to look at the clock again;
    // bRelease ends the holds of members' own seeks.
    void WakeAll(bool bRelease) const;

private:
    explicit CSyncGroup(int nGroup) : m_nGroup(nGroup) {}
    std::int64_t WallAt(Clock::time_point t) const;  // m_mtx held
    void Rebase(Clock::time_point tNow);             // m_mtx held

    struct SMember {
        int nPort = 0;
        std::weak_ptr<CPlayer> pPlayer;
        bool bStartKnown = false;
        std::int64_t nStartUs = 0;
        bool bReady = false;  // asked for a first picture before the start
    };

    const int m_nGroup;
    mutable COwnedMutex m_mtx;
    std::vector<SMember> m_vecMembers;
    bool m_bStarted = false;
    bool m_bPrerolling = false;
    Clock::time_point m_tPrerollEnd{};
    bool m_bPaused = false;
    std::int64_t m_nNum = 1;
    std::int64_t m_nDen = 1;
    Clock::time_point m_tRef{};
    std::int64_t m_nRefWallUs = 0;
};

}  // namespace zpp

#endif
