// What a benchmark's consumer does with the bytes it is handed: reads every
// one of them, so no side can skip its copy.
#ifndef TOLM_BENCH_BYTE_SUM_H
#define TOLM_BENCH_BYTE_SUM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolmbench {

inline std::uint64_t Sum(const unsigned char* p, std::size_t n)
{
    std::uint64_t uSum = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t u;
        std::memcpy(&u, p + i, 8);
        uSum += u;
    }
    for (; i < n; ++i) {
        uSum += p[i];
    }
    return uSum;
}

}  // namespace tolmbench

#endif
