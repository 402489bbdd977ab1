#ifndef TOLM_CORE_HANDLE_TABLE_H
#define TOLM_CORE_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

class CPlayPlugin;

// Play handle to instance reference, found in constant time: open addressing
// with linear probing, each slot holding its handle and its reference side by
// side, so a lookup touches one slot's memory in the common case. Handles are
// never negative; -1 marks a free slot. Not thread-safe: the owner locks.
class CHandleTable {
public:
    CHandleTable();

    // The handle's reference, null when the handle is not in the table.
    const boost::shared_ptr<CPlayPlugin>* Find(int iPlayHandle) const;
    // Adds a handle that is not in the table yet.
    void Insert(int iPlayHandle, const boost::shared_ptr<CPlayPlugin>& spPlugin);
    // Removes the handle and hands back its reference; empty when it was absent.
    boost::shared_ptr<CPlayPlugin> Erase(int iPlayHandle);
    // Every handle in the table, in ascending order.
    std::vector<int> SortedHandles() const;
    // The smallest handle in the table, found without allocating; false when
    // the table is empty.
    bool SmallestHandle(int& iPlayHandle) const;
    std::size_t Size() const { return m_uCount; }

private:
    static constexpr int kFree = -1;
    // Two slots to a 64-byte line, none across a line boundary.
    struct alignas(32) SSlot {
        int m_iHandle = kFree;
        boost::shared_ptr<CPlayPlugin> m_spPlugin;
    };

    std::size_t Home(int iPlayHandle) const;
    void Grow();

    std::vector<SSlot> m_vecSlots;
    std::size_t m_uMask;
    std::size_t m_uCount = 0;
};

#endif
