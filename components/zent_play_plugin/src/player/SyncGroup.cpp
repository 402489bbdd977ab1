/*
 * Keeps a shared playback clock as one reference point, a steady time paired with a wall time, and
 * a speed fraction. DueAt turns members' picture times into due times and also starts the clock;
 * pause, speed, jump and step move the reference point under m_mtx, then call WakeAll after
 * releasing it. WallAt and Rebase expect the caller to hold m_mtx. A member must have joined
 * before its player or start is set, since those calls ignore ports they do not find.
 */
#include "player/SyncGroup.h"

#include <algorithm>
#include <map>

#include "player/Player.h"

namespace zpp {

// The map holds weak pointers, so a group lives as long as something outside holds it; an expired
// entry is filled with a new group under the same number. The constructor is private, hence
// reset(new ...) instead of make_shared.
std::shared_ptr<CSyncGroup> CSyncGroup::Get(int nGroup)
{
    static std::mutex s_mtx;
    static std::map<int, std::weak_ptr<CSyncGroup>> s_mapGroups;
    std::lock_guard<std::mutex> lock(s_mtx);
    std::weak_ptr<CSyncGroup>& pWeak = s_mapGroups[nGroup];
    std::shared_ptr<CSyncGroup> pGroup = pWeak.lock();
    if (!pGroup) {
        pGroup.reset(new CSyncGroup(nGroup));
        pWeak = pGroup;
    }
    return pGroup;
}

void CSyncGroup::Join(int nPort)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    for (const SMember& m : m_vecMembers) {
        if (m.nPort == nPort) {
            return;
        }
    }
    SMember stMember;
    stMember.nPort = nPort;
    m_vecMembers.push_back(stMember);
}

void CSyncGroup::Leave(int nPort)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_vecMembers.erase(std::remove_if(m_vecMembers.begin(), m_vecMembers.end(),
                                      [&](const SMember& m) { return m.nPort == nPort; }),
                       m_vecMembers.end());
}

void CSyncGroup::SetPlayer(int nPort, const std::shared_ptr<CPlayer>& pPlayer)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    for (SMember& m : m_vecMembers) {
        if (m.nPort == nPort) {
            m.pPlayer = pPlayer;
        }
    }
}

void CSyncGroup::SetStart(int nPort, std::int64_t nWallUs)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    for (SMember& m : m_vecMembers) {
        if (m.nPort == nPort) {
            m.bStartKnown = true;
            m.nStartUs = nWallUs;
        }
    }
}

std::vector<int> CSyncGroup::Ports() const
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    std::vector<int> vecPorts;
    for (const SMember& m : m_vecMembers) {
        vecPorts.push_back(m.nPort);
    }
    return vecPorts;
}

std::int64_t CSyncGroup::WallAt(Clock::time_point t) const
{
    ZPP_ASSERT_HELD(m_mtx);
    if (m_bPaused || t <= m_tRef) {
        return m_nRefWallUs;
    }
    const std::int64_t nElapsed = std::chrono::duration_cast<std::chrono::microseconds>(t - m_tRef).count();
    // Elapsed steady time is scaled by the speed: at 1/4, 1000000 us elapsed add 250000 us to the
    // reference.
    return m_nRefWallUs + nElapsed * m_nNum / m_nDen;
}

// Must run before the speed or pause state changes: the time passed so far is counted under the
// old state, and the new one applies from tNow on. While paused WallAt stays put, so the time
// spent paused adds nothing.
void CSyncGroup::Rebase(Clock::time_point tNow)
{
    ZPP_ASSERT_HELD(m_mtx);
    m_nRefWallUs = WallAt(tNow);
    m_tRef = tNow;
}

CSyncGroup::Clock::time_point CSyncGroup::DueAt(int nPort, std::int64_t nWallUs, Clock::time_point tNow, bool& bHeld,
                                                bool& bStartedNow)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    bHeld = false;
    bStartedNow = false;
    if (!m_bStarted) {
        if (!m_bPrerolling) {
            m_bPrerolling = true;
            m_tPrerollEnd = tNow + kPreroll;
        }
        // Only file members (their start known) are waited for: a live
        // channel with nothing yet does not hold the others back.
        bool bAllReady = true;
        std::int64_t nStart = nWallUs;
        for (SMember& m : m_vecMembers) {
            if (m.nPort == nPort) {
                m.bReady = true;
            }
            if (m.bStartKnown) {
                nStart = std::min(nStart, m.nStartUs);
                // A member whose player is gone, or was never set, counts as ready, so it cannot
                // hold the start back.
                bAllReady = bAllReady && (m.bReady || m.pPlayer.expired());
            }
        }
        if (!bAllReady && tNow < m_tPrerollEnd) {
            bHeld = true;
            return m_tPrerollEnd;
        }
        m_bStarted = true;
        m_bPrerolling = false;
        bStartedNow = true;
        m_tRef = tNow;
        m_nRefWallUs = nStart;
    }
    const std::int64_t nClock = WallAt(tNow);
    if (nWallUs <= nClock) {
        return tNow;
    }
    if (m_bPaused) {
        bHeld = true;
        return Clock::time_point::max();
    }
    // The inverse of WallAt: a picture 500000 us past the reference at 4/1 is due 125000 us after
    // m_tRef.
    return m_tRef + std::chrono::microseconds((nWallUs - m_nRefWallUs) * m_nDen / m_nNum);
}

bool CSyncGroup::Now(std::int64_t& nWallUs) const
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    nWallUs = m_bStarted ? WallAt(Clock::now()) : 0;
    return m_bStarted;
}

void CSyncGroup::SetPause(bool bPause)
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        Rebase(Clock::now());
        m_bPaused = bPause;
    }
    WakeAll(!bPause);
}

void CSyncGroup::SetSpeed(std::int64_t nNum, std::int64_t nDen)
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        Rebase(Clock::now());
        m_nNum = nNum;
        m_nDen = nDen;
    }
    WakeAll(false);
}

void CSyncGroup::JumpTo(std::int64_t nWallUs)
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        m_bStarted = true;
        m_tRef = Clock::now();
        m_nRefWallUs = nWallUs;
    }
    WakeAll(true);
}

void CSyncGroup::Step(std::int64_t nIntervalUs)
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        Rebase(Clock::now());
        m_bPaused = true;
        // Before the start there is no wall time to advance; DueAt or JumpTo will set the
        // reference.
        if (m_bStarted) {
            m_nRefWallUs += nIntervalUs;
        }
    }
    WakeAll(false);
}

void CSyncGroup::WakeAll(bool bRelease) const
{
    // Shared pointers keep the players alive through the calls below, even if a port drops its own
    // meanwhile.
    std::vector<std::shared_ptr<CPlayer>> vecPlayers;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        for (const SMember& m : m_vecMembers) {
            if (auto pPlayer = m.pPlayer.lock()) {
                vecPlayers.push_back(std::move(pPlayer));
            }
        }
    }
    for (const auto& pPlayer : vecPlayers) {
        pPlayer->WakeForGroup(bRelease);
    }
}

}  // namespace zpp
