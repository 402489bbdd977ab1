#include "packparse/Crc32c.h"

#include <array>

namespace packparse {

namespace {

// Slicing by 8: table k gives the CRC of a byte followed by k zero bytes, so
// eight bytes are folded in at once instead of one after the other.
using CTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CTables MakeTables()
{
    CTables aTables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t uCrc = i;
        for (int k = 0; k < 8; ++k) {
            uCrc = (uCrc & 1u) ? (uCrc >> 1) ^ 0x82F63B78u : uCrc >> 1;
        }
        aTables[0][i] = uCrc;
    }
    for (std::size_t t = 1; t < 8; ++t) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t uPrev = aTables[t - 1][i];
            aTables[t][i] = aTables[0][uPrev & 0xFFu] ^ (uPrev >> 8);
        }
    }
    return aTables;
}

constexpr CTables kTables = MakeTables();

std::uint32_t Load32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::uint32_t CCrc32c::Compute(const void* pData, std::size_t uLen) noexcept
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    std::uint32_t uCrc = 0xFFFFFFFFu;
    for (; uLen >= 8; uLen -= 8, p += 8) {
        const std::uint32_t uLow = uCrc ^ Load32(p);
        uCrc = kTables[7][uLow & 0xFFu] ^ kTables[6][(uLow >> 8) & 0xFFu] ^ kTables[5][(uLow >> 16) & 0xFFu] ^
               kTables[4][uLow >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    }
    if (uLen >= 4) {
        const std::uint32_t uLow = uCrc ^ Load32(p);
        uCrc = kTables[3][uLow & 0xFFu] ^ kTables[2][(uLow >> 8) & 0xFFu] ^ kTables[1][(uLow >> 16) & 0xFFu] ^
               kTables[0][uLow >> 24];
        uLen -= 4;
        p += 4;
    }
    for (; uLen > 0; --uLen, ++p) {
        uCrc = kTables[0][(uCrc ^ *p) & 0xFFu] ^ (uCrc >> 8);
    }
    return uCrc ^ 0xFFFFFFFFu;
}

}  // namespace packparse
