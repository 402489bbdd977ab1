// CRC-32C (Castagnoli): reflected polynomial 0x82F63B78, initial value and
// final XOR 0xFFFFFFFF; "123456789" gives 0xE3069283. It checks frame
// headers, which are short, so a byte-wise table is enough.
#ifndef PACKPARSE_CRC32C_H
#define PACKPARSE_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace packparse {

class CCrc32c {
public:
    // The CRC of uLen bytes at pData.
    static std::uint32_t Compute(const void* pData, std::size_t uLen) noexcept;
};

}  // namespace packparse

#endif
