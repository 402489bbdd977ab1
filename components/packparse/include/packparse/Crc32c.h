// CRC-32C (Castagnoli): reflected polynomial 0x82F63B78, initial value and
// final XOR 0xFFFFFFFF; "123456789" gives 0xE3069283. It checks frame
// headers: with the processor's instruction where there is one (x86-64 with
// SSE 4.2), else eight bytes at a time through tables.
#ifndef PACKPARSE_CRC32C_H
#define PACKPARSE_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace packparse {

class CCrc32c {
public:
    // The CRC of uLen bytes at pData.
    static std::uint32_t Compute(const void* pData, std::size_t uLen) noexcept;
    // The same through the tables alone, whatever the processor.
    static std::uint32_t ComputePortable(const void* pData, std::size_t uLen) noexcept;
};

}  // namespace packparse

#endif
