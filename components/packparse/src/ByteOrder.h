// Little- and big-endian loads and stores on byte arrays, so the format reads
// the same on every host and never needs an aligned or type-punned access.
#ifndef PACKPARSE_BYTE_ORDER_H
#define PACKPARSE_BYTE_ORDER_H

#include <cstdint>

namespace packparse {

inline std::uint16_t LoadLe16(const unsigned char* p)
{
    // Both bytes are promoted to int before the shift, so the high byte keeps its bits: 34 12
    // loads as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const unsigned char* p)
{
    // Each byte is widened to 32 unsigned bits first; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t LoadLe64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(LoadLe32(p)) | (static_cast<std::uint64_t>(LoadLe32(p + 4)) << 32);
}

inline void StoreLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void StoreLe32(unsigned char* p, std::uint32_t v)
{
    // The shifts run 0, 8, 16, 24, so 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

inline void StoreLe64(unsigned char* p, std::uint64_t v)
{
    StoreLe32(p, static_cast<std::uint32_t>(v));
    StoreLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void StoreBe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void StoreBe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78.
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
}

}  // namespace packparse

#endif
