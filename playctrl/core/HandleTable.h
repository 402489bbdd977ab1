#ifndef TOLM_CORE_HANDLE_TABLE_H
#define TOLM_CORE_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

class CPlayPlugin;
struct SPlayPluginHot;

// Play handle to instance reference, found in constant time: open addressing
// with linear probing, each slot holding its handle, its reference and the
// instance's hot words side by side, so a lookup touches one slot's memory in
// the common case and a call need not reach the instance to find its words. Handles are
// never negative; -1 marks a free slot. Not thread-safe: the owner locks.
class CHandleTable {
public:
    struct SEntry {
        boost::shared_ptr<CPlayPlugin> spPlugin;
        SPlayPluginHot* pHot = nullptr;
    };

    CHandleTable();

    // The handle's entry, null when the handle is not in the table.
    // Inline: every exported call asks.
    const SEntry* Find(int iPlayHandle) const
    {
        if (iPlayHandle < 0) {
            return nullptr;
        }
        for (std::size_t i = Home(iPlayHandle);; i = (i + 1) & m_uMask) {
            const SSlot& stSlot = m_vecSlots[i];
            if (stSlot.m_iHandle == iPlayHandle) {
                return &stSlot.m_stEntry;
            }
            if (stSlot.m_iHandle == kFree) {
                return nullptr;
            }
        }
    }
    // Adds a handle that is not in the table yet.
    void Insert(int iPlayHandle, const SEntry& stEntry);
    // Removes the handle and hands back its reference; empty when it was absent.
    boost::shared_ptr<CPlayPlugin> Erase(int iPlayHandle);
    // Every handle in the table, in ascending order.
    std::vector<int> SortedHandles() const;
    // The smallest handle above iAfter, -1 when there is none; allocates
    // nothing, for a shut-down that has no memory left for SortedHandles.
    int SmallestAbove(int iAfter) const;
    std::size_t Size() const { return m_uCount; }

private:
    static constexpr int kFree = -1;
    // Two slots to a 64-byte line, none across a line boundary.
    struct alignas(32) SSlot {
        int m_iHandle = kFree;
        SEntry m_stEntry;
    };

    std::size_t Home(int iPlayHandle) const
    {
        // Handles come from a random start and then in runs of neighbours; the
        // multiplication spreads the runs over the table.
        const std::uint32_t uMixed = static_cast<std::uint32_t>(iPlayHandle) * 0x9E3779B1u;
        return static_cast<std::size_t>(uMixed ^ (uMixed >> 16)) & m_uMask;
    }
    void Grow();

    std::vector<SSlot> m_vecSlots;
    std::size_t m_uMask;
    std::size_t m_uCount = 0;
};

#endif
