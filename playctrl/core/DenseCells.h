#ifndef TOLM_CORE_DENSE_CELLS_H
#define TOLM_CORE_DENSE_CELLS_H

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// 64-byte cells handed out side by side in blocks, instead of wherever the
// heap puts each: what every call reads of one of many objects then lies in
// few pages, whatever else those objects hold. Blocks are kept while any cell
// is in use and all go when the last one is given back. Thread-safe; not for
// a hot path.
class CDenseCells {
public:
    static constexpr std::size_t kCellSize = 64;

    // A cell, aligned to its size; std::bad_alloc when there is no memory.
    static void* Allocate();
    // Gives back a cell that Allocate gave.
    static void Free(void* pCell) noexcept;

    struct CDelete {
        template <class T>
        void operator()(T* p) const noexcept
        {
            p->~T();
            Free(p);
        }
    };
    template <class T>
    using Ptr = std::unique_ptr<T, CDelete>;

    // A T made in a cell of its own.
    template <class T, class... TArgs>
    static Ptr<T> Make(TArgs&&... args)
    {
        static_assert(sizeof(T) <= kCellSize && alignof(T) <= kCellSize, "a cell holds it");
        void* pCell = Allocate();
        try {
            return Ptr<T>(new (pCell) T(std::forward<TArgs>(args)...));
        } catch (...) {
            Free(pCell);
            throw;
        }
    }
};

#endif
