#include "DenseCells.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A cell given back is poisoned, so that a late access to it is reported
// rather than read from whatever uses the cell next.
#define TOLM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TOLM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TOLM_POISON(p, n) ((void)(p), (void)(n))
#define TOLM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// 64 KiB: a block's first cell links it to the next block, the rest serve.
constexpr std::size_t kCellsPerBlock = 1024;
constexpr std::size_t kBlockSize = kCellsPerBlock * CDenseCells::kCellSize;

struct SLink {
    SLink* pNext;
};

// Constant-initialised and trivially destroyed, so cells can be given back
// however late in the process an owner goes; hence a spin lock, which is
// held for a few list steps, or a block's allocation, at instance creation
// and destruction only.
struct SPool {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    SLink* pFreeCells = nullptr;
    SLink* pBlocks = nullptr;
    std::size_t uInUse = 0;
};
SPool g_pool;
static_assert(std::is_trivially_destructible<SPool>::value, "the pool outlives every owner");

class CPoolGuard {
public:
    CPoolGuard()
    {
        while (g_pool.busy.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    ~CPoolGuard() { g_pool.busy.clear(std::memory_order_release); }
    CPoolGuard(const CPoolGuard&) = delete;
    CPoolGuard& operator=(const CPoolGuard&) = delete;
};

void PushFree(SLink* pCell)
{
    pCell->pNext = g_pool.pFreeCells;
    g_pool.pFreeCells = pCell;
    TOLM_POISON(pCell, CDenseCells::kCellSize);
}

}  // namespace

void* CDenseCells::Allocate()
{
    const CPoolGuard guard;
    if (g_pool.pFreeCells == nullptr) {
        auto* pBlock = static_cast<unsigned char*>(::operator new (kBlockSize, std::align_val_t{kCellSize}));
        auto* pHead = reinterpret_cast<SLink*>(pBlock);
        pHead->pNext = g_pool.pBlocks;
        g_pool.pBlocks = pHead;
        // Pushed from the end, so cells are handed out in address order.
        for (std::size_t i = kCellsPerBlock - 1; i >= 1; --i) {
            PushFree(reinterpret_cast<SLink*>(pBlock + i * kCellSize));
        }
    }
    SLink* pCell = g_pool.pFreeCells;
    TOLM_UNPOISON(pCell, kCellSize);
    g_pool.pFreeCells = pCell->pNext;
    ++g_pool.uInUse;
    return pCell;
}

void CDenseCells::Free(void* pCell) noexcept
{
    if (pCell == nullptr) {
        return;
    }
    const CPoolGuard guard;
    PushFree(static_cast<SLink*>(pCell));
    if (--g_pool.uInUse != 0) {
        return;
    }
    g_pool.pFreeCells = nullptr;
    while (g_pool.pBlocks != nullptr) {
        SLink* pBlock = g_pool.pBlocks;
        g_pool.pBlocks = pBlock->pNext;
        TOLM_UNPOISON(pBlock, kBlockSize);
        ::operator delete (pBlock, std::align_val_t{kCellSize});
    }
}
