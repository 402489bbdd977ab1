// Reads a fuzz input as a program: bytes, small numbers and byte runs, with
// zeros once the input is used up, so every input is a complete program.
#ifndef TOLM_TEST_FUZZ_BYTES_H
#define TOLM_TEST_FUZZ_BYTES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolmfuzz {

using Bytes = std::vector<std::uint8_t>;

class CFuzzBytes {
public:
    CFuzzBytes(const std::uint8_t* pData, std::size_t uSize) : m_pData(pData), m_uSize(uSize) {}

    bool Empty() const { return m_uAt >= m_uSize; }
    std::uint8_t Byte() { return m_uAt < m_uSize ? m_pData[m_uAt++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | (static_cast<std::uint32_t>(U16()) << 16)); }
    bool Bit() { return (Byte() & 1) != 0; }
    // One of the n values 0..n-1.
    std::size_t Pick(std::size_t n) { return n == 0 ? 0 : Byte() % n; }
    // The next uLen bytes, fewer when the input ends first.
    std::vector<std::uint8_t> Take(std::size_t uLen)
    {
        const std::size_t uHave = std::min(uLen, m_uSize - std::min(m_uAt, m_uSize));
        std::vector<std::uint8_t> vec(m_pData + m_uAt, m_pData + m_uAt + uHave);
        m_uAt += uHave;
        return vec;
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_uSize;
    std::size_t m_uAt = 0;
};

}  // namespace tolmfuzz

#endif
