// Building media heads byte by byte for the tests.
#ifndef TOLM_TEST_MEDIA_HEAD_BYTES_H
#define TOLM_TEST_MEDIA_HEAD_BYTES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tolmtest {

using Bytes = std::vector<unsigned char>;

inline void PutBe16(Bytes& v, std::size_t uOffset, std::uint16_t uValue)
{
    v.at(uOffset) = static_cast<unsigned char>(uValue >> 8);
    v.at(uOffset + 1) = static_cast<unsigned char>(uValue);
}

inline void PutLe16(Bytes& v, std::size_t uOffset, std::uint16_t uValue)
{
    v.at(uOffset) = static_cast<unsigned char>(uValue);
    v.at(uOffset + 1) = static_cast<unsigned char>(uValue >> 8);
}

inline std::uint16_t GetLe16(const unsigned char* p, std::size_t uOffset)
{
    return static_cast<std::uint16_t>(p[uOffset] | (p[uOffset + 1] << 8));
}

// A private media head of iTotal bytes: "QTLM", the decode id at 24, the
// three 16-bit fields in network (big-endian) or host (little-endian) form,
// and a recognisable pattern in every byte nobody interprets.
inline Bytes PrivateHead(std::size_t uTotal, const std::string& strDecodeId, std::uint16_t uSystemFormat,
                         std::uint16_t uEncodeType, std::uint16_t uStreamHeadLen, bool bNetworkForm)
{
    Bytes v(std::max<std::size_t>(uTotal, 40), 0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<unsigned char>(0xA0 + (i % 16));
    }
    std::memcpy(v.data(), "QTLM", 4);
    std::memset(v.data() + 24, 0, 10);
    std::memcpy(v.data() + 24, strDecodeId.data(), std::min<std::size_t>(strDecodeId.size(), 10));
    auto put = bNetworkForm ? PutBe16 : PutLe16;
    put(v, 8, uSystemFormat);
    put(v, 10, uEncodeType);
    put(v, 38, uStreamHeadLen);
    v.resize(uTotal);
    return v;
}

// A head of uTotal bytes starting with the four given bytes, the rest a pattern.
inline Bytes HeadWithFlag(std::size_t uTotal, const char* pszFlag4)
{
    Bytes v(uTotal, 0);
    for (std::size_t i = 0; i < uTotal; ++i) {
        v[i] = static_cast<unsigned char>(0x30 + (i % 40));
    }
    std::memcpy(v.data(), pszFlag4, 4);
    return v;
}

}  // namespace tolmtest

#endif
