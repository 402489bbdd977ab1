/*
 * Stores, removes and enumerates entries in a power-of-two slot array probed linearly with
 * wrap-around. Lookups stop at the first free slot, so insertion keeps at least half the slots
 * free and removal leaves no gap inside a probe run. Growing rehashes the entries, because home
 * slots depend on the mask.
 */
#include "HandleTable.h"

#include <algorithm>
#include <utility>

namespace {

// Must be a power of two: size minus one serves as the index mask, and doubling preserves that.
constexpr std::size_t kInitialSlots = 64;

}  // namespace

CHandleTable::CHandleTable() : m_vecSlots(kInitialSlots), m_uMask(kInitialSlots - 1) {}

void CHandleTable::Insert(int iPlayHandle, const SEntry& stEntry)
{
    // At most half full, so probe runs stay short.
    if (2 * (m_uCount + 1) > m_vecSlots.size()) {
        Grow();
    }
    std::size_t i = Home(iPlayHandle);
    while (m_vecSlots[i].m_iHandle != kFree) {
        i = (i + 1) & m_uMask;
    }
    m_vecSlots[i].m_iHandle = iPlayHandle;
    m_vecSlots[i].m_stEntry = stEntry;
    ++m_uCount;
}

boost::shared_ptr<CPlayPlugin> CHandleTable::Erase(int iPlayHandle)
{
    // Without this, -1 would match a free slot and count as an entry.
    if (iPlayHandle < 0) {
        return boost::shared_ptr<CPlayPlugin>();
    }
    std::size_t i = Home(iPlayHandle);
    while (m_vecSlots[i].m_iHandle != iPlayHandle) {
        if (m_vecSlots[i].m_iHandle == kFree) {
            return boost::shared_ptr<CPlayPlugin>();
        }
        i = (i + 1) & m_uMask;
    }
    boost::shared_ptr<CPlayPlugin> spPlugin = std::move(m_vecSlots[i].m_stEntry.spPlugin);
    --m_uCount;
    // Closes the gap by moving back every later slot of the run whose home
    // does not lie between the gap and itself, so no lookup stops early.
    for (std::size_t j = (i + 1) & m_uMask; m_vecSlots[j].m_iHandle != kFree; j = (j + 1) & m_uMask) {
        const std::size_t uHome = Home(m_vecSlots[j].m_iHandle);
        // The range wraps when i > j: with gap 62 and j = 1, home 63 stays but home 60 moves.
        const bool bStays = i <= j ? (i < uHome && uHome <= j) : (i < uHome || uHome <= j);
        if (!bStays) {
            m_vecSlots[i].m_iHandle = m_vecSlots[j].m_iHandle;
            m_vecSlots[i].m_stEntry = std::move(m_vecSlots[j].m_stEntry);
            i = j;
        }
    }
    // Here i is the last gap; the reset also clears the pHot left by the move.
    m_vecSlots[i].m_iHandle = kFree;
    m_vecSlots[i].m_stEntry = SEntry();
    return spPlugin;
}

std::vector<int> CHandleTable::SortedHandles() const
{
    std::vector<int> vecHandles;
    vecHandles.reserve(m_uCount);
    for (const SSlot& stSlot : m_vecSlots) {
        if (stSlot.m_iHandle != kFree) {
            vecHandles.push_back(stSlot.m_iHandle);
        }
    }
    std::sort(vecHandles.begin(), vecHandles.end());
    return vecHandles;
}

// Starting at -1 and passing each result back visits the handles in ascending order, at one full
// scan per step.
int CHandleTable::SmallestAbove(int iAfter) const
{
    int iSmallest = kFree;
    for (const SSlot& stSlot : m_vecSlots) {
        if (stSlot.m_iHandle > iAfter && (iSmallest == kFree || stSlot.m_iHandle < iSmallest)) {
            iSmallest = stSlot.m_iHandle;
        }
    }
    return iSmallest;
}

void CHandleTable::Grow()
{
    // Allocated before anything changes, so a failed allocation leaves the table intact; after the
    // swap, vecOld holds the old slots.
    std::vector<SSlot> vecOld(m_vecSlots.size() * 2);
    vecOld.swap(m_vecSlots);
    m_uMask = m_vecSlots.size() - 1;
    m_uCount = 0;
    for (SSlot& stSlot : vecOld) {
        if (stSlot.m_iHandle != kFree) {
            std::size_t i = Home(stSlot.m_iHandle);
            while (m_vecSlots[i].m_iHandle != kFree) {
                i = (i + 1) & m_uMask;
            }
            m_vecSlots[i].m_iHandle = stSlot.m_iHandle;
            m_vecSlots[i].m_stEntry = std::move(stSlot.m_stEntry);
            ++m_uCount;
        }
    }
}
