// Where a loaded module lies in memory, so that a test can tell which code
// made a call (the allocation failure loop fails only the library's own
// allocations). Only where the platform can list its modules; tests that
// need it test TOLM_TEST_HAS_MODULE_RANGE.
#ifndef TOLM_TEST_MODULE_RANGE_H
#define TOLM_TEST_MODULE_RANGE_H

#include <cstdint>
#include <string>

#if !defined(_WIN32)
#define TOLM_TEST_HAS_MODULE_RANGE 1
#else
#define TOLM_TEST_HAS_MODULE_RANGE 0
#endif

namespace tolmtest {

struct SModuleRange {
    std::uintptr_t uBegin = 0;
    std::uintptr_t uEnd = 0;  // one past the last byte
    bool Contains(const void* p) const
    {
        const auto u = reinterpret_cast<std::uintptr_t>(p);
        return u >= uBegin && u < uEnd;
    }
};

// The loaded segments of the first module whose path ends in strPathEnd; an
// empty range when none is loaded.
SModuleRange FindModuleRange(const std::string& strPathEnd);

}  // namespace tolmtest

#endif
