#include "packparse/Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#define PACKPARSE_CRC32C_SSE42 1
#endif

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

#ifdef PACKPARSE_CRC32C_SSE42
// The processor's CRC-32C instruction: every frame header is checked, and
// the tables cost several times as long for a header's 28 bytes.
__attribute__((target("sse4.2"))) std::uint32_t ComputeSse42(const unsigned char* p, std::size_t uLen) noexcept
{
    std::uint64_t uCrc64 = 0xFFFFFFFFu;
    for (; uLen >= 8; uLen -= 8, p += 8) {
        std::uint64_t uWord = 0;
        std::memcpy(&uWord, p, sizeof(uWord));
        uCrc64 = _mm_crc32_u64(uCrc64, uWord);
    }
    std::uint32_t uCrc = static_cast<std::uint32_t>(uCrc64);
    for (; uLen > 0; --uLen, ++p) {
        uCrc = _mm_crc32_u8(uCrc, *p);
    }
    return uCrc ^ 0xFFFFFFFFu;
}

bool HasSse42() noexcept
{
    // Asked once; the library may be loaded before libgcc has asked itself.
    static const bool s_bHas = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
    return s_bHas;
}
#endif

}  // namespace

std::uint32_t CCrc32c::Compute(const void* pData, std::size_t uLen) noexcept
{
#ifdef PACKPARSE_CRC32C_SSE42
    if (HasSse42()) {
        return ComputeSse42(static_cast<const unsigned char*>(pData), uLen);
    }
#endif
    return ComputePortable(pData, uLen);
}

std::uint32_t CCrc32c::ComputePortable(const void* pData, std::size_t uLen) noexcept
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
