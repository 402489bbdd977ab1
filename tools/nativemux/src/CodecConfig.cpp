#include "CodecConfig.h"

#include <algorithm>

namespace nativemux {
namespace detail {
namespace {

constexpr unsigned char kStartCode4[4] = {0, 0, 0, 1};

// Offset of the next 00 00 01 at or after uFrom, or n.
std::size_t FindStartCode(const unsigned char* p, std::size_t n, std::size_t uFrom)
{
    for (std::size_t k = uFrom; k + 3 <= n; ++k) {
        if (p[k + 2] > 1) {
            k += 2;  // no start code can begin at k, k+1 or k+2 ends it
            continue;
        }
        if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
            return k;
        }
    }
    return n;
}

// Reads bits most significant first; reading past the end gives zeros and
// marks the reader bad.
class CBitReader {
public:
    CBitReader(const unsigned char* p, std::size_t n) : m_p(p), m_n(n) {}

    unsigned Read(unsigned uBits)
    {
        unsigned uValue = 0;
        for (unsigned i = 0; i < uBits; ++i) {
            unsigned uBit = 0;
            if (m_uPos / 8 < m_n) {
                uBit = (m_p[m_uPos / 8] >> (7 - m_uPos % 8)) & 1u;
            } else {
                m_bBad = true;
            }
            uValue = (uValue << 1) | uBit;
            ++m_uPos;
        }
        return uValue;
    }
    bool Bad() const { return m_bBad; }

private:
    const unsigned char* m_p;
    std::size_t m_n;
    std::size_t m_uPos = 0;
    bool m_bBad = false;
};

unsigned ReadAudioObjectType(CBitReader& br)
{
    unsigned uType = br.Read(5);
    if (uType == 31) {
        uType = 32 + br.Read(6);
    }
    return uType;
}

constexpr unsigned kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};

// A sampling frequency index, with an explicit rate mapped onto the table;
// false for a rate ADTS cannot state.
bool ReadFrequencyIndex(CBitReader& br, unsigned& uIndex, std::string& strWhy)
{
    uIndex = br.Read(4);
    if (uIndex == 15) {
        const unsigned uRate = br.Read(24);
        const unsigned* pEnd = kAacRates + 13;
        const unsigned* pHit = std::find(kAacRates, pEnd, uRate);
        if (pHit == pEnd) {
            strWhy = "AAC sampling rate " + std::to_string(uRate) + " Hz cannot be stated in ADTS";
            return false;
        }
        uIndex = static_cast<unsigned>(pHit - kAacRates);
    } else if (uIndex > 12) {
        strWhy = "AAC sampling frequency index " + std::to_string(uIndex) + " is reserved";
        return false;
    }
    return true;
}

bool ReadLeb128(const unsigned char* p, std::size_t n, std::uint64_t& uValue, std::size_t& uLen)
{
    uValue = 0;
    for (std::size_t i = 0; i < 8 && i < n; ++i) {
        uValue |= static_cast<std::uint64_t>(p[i] & 0x7F) << (7 * i);
        if ((p[i] & 0x80) == 0) {
            uLen = i + 1;
            return true;
        }
    }
    return false;
}

void AppendLeb128(Bytes& vec, std::uint64_t uValue)
{
    do {
        unsigned char b = static_cast<unsigned char>(uValue & 0x7F);
        uValue >>= 7;
        if (uValue != 0) {
            b |= 0x80;
        }
        vec.push_back(b);
    } while (uValue != 0);
}

struct SObu {
    unsigned uType = 0;
    const unsigned char* pStart = nullptr;  // the OBU header
    std::size_t uHeaderLen = 0;             // header bytes, extension included, size field excluded
    bool bHasSize = false;
    const unsigned char* pPayload = nullptr;
    std::size_t uPayloadLen = 0;
    std::size_t uTotal = 0;
};

// Low-overhead OBUs; false when they do not add up.
bool SplitObus(const unsigned char* p, std::size_t n, std::vector<SObu>& vecOut)
{
    std::size_t i = 0;
    while (i < n) {
        SObu stObu;
        stObu.pStart = p + i;
        const unsigned char uHeader = p[i];
        if ((uHeader & 0x80) != 0) {
            return false;  // forbidden bit
        }
        stObu.uType = (uHeader >> 3) & 0x0F;
        stObu.uHeaderLen = 1 + ((uHeader >> 2) & 1u);
        stObu.bHasSize = ((uHeader >> 1) & 1u) != 0;
        if (stObu.uHeaderLen > n - i) {
            return false;
        }
        std::size_t uSizeLen = 0;
        std::uint64_t uSize = n - i - stObu.uHeaderLen;  // no size field: up to the end
        if (stObu.bHasSize && !ReadLeb128(p + i + stObu.uHeaderLen, n - i - stObu.uHeaderLen, uSize, uSizeLen)) {
            return false;
        }
        const std::size_t uFixed = stObu.uHeaderLen + uSizeLen;
        if (uSize > n - i - uFixed) {
            return false;
        }
        stObu.pPayload = p + i + uFixed;
        stObu.uPayloadLen = static_cast<std::size_t>(uSize);
        stObu.uTotal = uFixed + stObu.uPayloadLen;
        vecOut.push_back(stObu);
        i += stObu.uTotal;
    }
    return true;
}

constexpr unsigned kObuSequenceHeader = 1;
constexpr unsigned kObuTemporalDelimiter = 2;

// The OBU with a size field: copied when it has one, else rebuilt with one,
// since an OBU without it cannot be followed by others.
void AppendObuWithSize(Bytes& vecOut, const SObu& stObu)
{
    if (stObu.bHasSize) {
        vecOut.insert(vecOut.end(), stObu.pStart, stObu.pStart + stObu.uTotal);
        return;
    }
    const std::size_t uHeaderAt = vecOut.size();
    vecOut.insert(vecOut.end(), stObu.pStart, stObu.pStart + stObu.uHeaderLen);
    vecOut[uHeaderAt] |= 0x02;
    AppendLeb128(vecOut, stObu.uPayloadLen);
    vecOut.insert(vecOut.end(), stObu.pPayload, stObu.pPayload + stObu.uPayloadLen);
}

}  // namespace

bool StartsWithStartCode(const unsigned char* p, std::size_t n)
{
    if (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        return true;
    }
    return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

std::vector<SNal> SplitAnnexB(const unsigned char* p, std::size_t n)
{
    std::vector<SNal> vecNals;
    std::size_t uCode = FindStartCode(p, n, 0);
    while (uCode < n) {
        const std::size_t uStart = uCode + 3;
        const std::size_t uNext = FindStartCode(p, n, uStart);
        std::size_t uEnd = uNext;
        while (uEnd > uStart && p[uEnd - 1] == 0) {
            --uEnd;
        }
        if (uEnd > uStart) {
            vecNals.push_back(SNal{p + uStart, uEnd - uStart});
        }
        uCode = uNext;
    }
    return vecNals;
}

bool CParameterSets::Update(const unsigned char* p, std::size_t n)
{
    std::vector<Bytes> vecFound[3];
    for (const SNal& stNal : SplitAnnexB(p, n)) {
        int iSlot = -1;
        if (m_eKind == EVideoKind::H264) {
            const unsigned uType = stNal.p[0] & 0x1F;
            iSlot = uType == 7 ? 1 : uType == 8 ? 2 : -1;
        } else if (stNal.n >= 2) {
            const unsigned uType = (stNal.p[0] >> 1) & 0x3F;
            iSlot = uType >= 32 && uType <= 34 ? static_cast<int>(uType - 32) : -1;
        }
        if (iSlot < 0) {
            continue;
        }
        Bytes vecNal(stNal.p, stNal.p + stNal.n);
        std::vector<Bytes>& vecSlot = vecFound[iSlot];
        if (std::find(vecSlot.begin(), vecSlot.end(), vecNal) == vecSlot.end()) {
            vecSlot.push_back(std::move(vecNal));
        }
    }
    bool bAny = false;
    for (int i = 0; i < 3; ++i) {
        if (!vecFound[i].empty()) {
            m_vecByType[i] = std::move(vecFound[i]);
            bAny = true;
        }
    }
    return bAny;
}

Bytes CParameterSets::AnnexB() const
{
    Bytes vecOut;
    for (const std::vector<Bytes>& vecSlot : m_vecByType) {
        for (const Bytes& vecNal : vecSlot) {
            vecOut.insert(vecOut.end(), kStartCode4, kStartCode4 + 4);
            vecOut.insert(vecOut.end(), vecNal.begin(), vecNal.end());
        }
    }
    return vecOut;
}

bool CParameterSets::Empty() const
{
    return std::all_of(std::begin(m_vecByType), std::end(m_vecByType),
                       [](const std::vector<Bytes>& v) { return v.empty(); });
}

bool HasRandomAccessNal(EVideoKind eKind, const unsigned char* p, std::size_t n)
{
    for (const SNal& stNal : SplitAnnexB(p, n)) {
        if (eKind == EVideoKind::H264 && (stNal.p[0] & 0x1F) == 5) {
            return true;
        }
        if (eKind == EVideoKind::H265) {
            const unsigned uType = (stNal.p[0] >> 1) & 0x3F;
            if (uType >= 16 && uType <= 23) {
                return true;
            }
        }
    }
    return false;
}

Bytes Mpeg4Headers(const unsigned char* p, std::size_t n)
{
    const std::size_t uFirst = FindStartCode(p, n, 0);
    bool bVol = false;
    std::size_t uCode = uFirst;
    while (uCode + 3 < n) {
        const unsigned char uId = p[uCode + 3];
        if (uId == 0xB3 || uId == 0xB6) {  // GOV, VOP: the picture data begins
            break;
        }
        if (uId >= 0x20 && uId <= 0x2F) {
            bVol = true;
        }
        uCode = FindStartCode(p, n, uCode + 3);
    }
    if (!bVol) {
        return Bytes();
    }
    return Bytes(p + uFirst, p + std::min(uCode, n));
}

Bytes Av1SequenceHeader(const unsigned char* p, std::size_t n)
{
    if (n >= 4 && (p[0] & 0x80) != 0) {
        // av1C: marker and version 1, profile and level, flags, delay; the
        // configuration OBUs follow.
        if ((p[0] & 0x7F) != 1) {
            return Bytes();
        }
        p += 4;
        n -= 4;
    }
    std::vector<SObu> vecObus;
    if (!SplitObus(p, n, vecObus)) {
        return Bytes();
    }
    for (const SObu& stObu : vecObus) {
        if (stObu.uType != kObuSequenceHeader) {
            continue;
        }
        Bytes vecOut;
        AppendObuWithSize(vecOut, stObu);
        return vecOut;
    }
    return Bytes();
}

bool Av1NormalizeTemporalUnit(const unsigned char* p, std::size_t n, Bytes& vecOut)
{
    std::vector<SObu> vecObus;
    if (!SplitObus(p, n, vecObus)) {
        return false;
    }
    vecOut.clear();
    vecOut.reserve(n + 8);
    if (vecObus.empty() || vecObus.front().uType != kObuTemporalDelimiter) {
        vecOut.push_back(static_cast<unsigned char>(kObuTemporalDelimiter << 3 | 0x02));  // with size field
        vecOut.push_back(0x00);
    }
    for (const SObu& stObu : vecObus) {
        AppendObuWithSize(vecOut, stObu);
    }
    return true;
}

bool ReadAudioSpecificConfig(const unsigned char* p, std::size_t n, SAdtsConfig& stOut, std::string& strWhy)
{
    CBitReader br(p, n);
    unsigned uObjectType = ReadAudioObjectType(br);
    unsigned uFrequencyIndex = 0;
    if (!ReadFrequencyIndex(br, uFrequencyIndex, strWhy)) {
        return false;
    }
    const unsigned uChannels = br.Read(4);
    if (uObjectType == 5 || uObjectType == 29) {
        // Explicit SBR/PS: ADTS states the core layer, and a decoder finds
        // the extension in the data itself.
        unsigned uExtensionIndex = 0;
        if (!ReadFrequencyIndex(br, uExtensionIndex, strWhy)) {
            return false;
        }
        uObjectType = ReadAudioObjectType(br);
    }
    if (br.Bad()) {
        strWhy = "AAC AudioSpecificConfig is truncated";
        return false;
    }
    if (uObjectType < 1 || uObjectType > 4) {
        strWhy = "AAC object type " + std::to_string(uObjectType) + " cannot be carried in ADTS";
        return false;
    }
    if (uChannels == 0 || uChannels > 7) {
        strWhy = "AAC channel configuration " + std::to_string(uChannels) + " cannot be carried in ADTS";
        return false;
    }
    stOut.uProfile = uObjectType - 1;
    stOut.uFrequencyIndex = uFrequencyIndex;
    stOut.uChannelConfig = uChannels;
    return true;
}

bool BuildAdtsHeader(const SAdtsConfig& stConfig, std::size_t uPayload, unsigned char* pOut)
{
    constexpr std::size_t kAdtsHeader = 7;
    if (uPayload > 0x1FFF - kAdtsHeader) {
        return false;
    }
    const unsigned uLen = static_cast<unsigned>(uPayload + kAdtsHeader);
    pOut[0] = 0xFF;
    pOut[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    pOut[2] = static_cast<unsigned char>((stConfig.uProfile << 6) | (stConfig.uFrequencyIndex << 2) |
                                         (stConfig.uChannelConfig >> 2));
    pOut[3] = static_cast<unsigned char>(((stConfig.uChannelConfig & 3) << 6) | (uLen >> 11));
    pOut[4] = static_cast<unsigned char>((uLen >> 3) & 0xFF);
    pOut[5] = static_cast<unsigned char>(((uLen & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: variable rate
    pOut[6] = 0xFC;                                                  // one raw data block
    return true;
}

bool StartsWithAdts(const unsigned char* p, std::size_t n)
{
    if (n < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) {
        return false;
    }
    const std::size_t uLen =
        (static_cast<std::size_t>(p[3] & 3) << 11) | (static_cast<std::size_t>(p[4]) << 3) | (p[5] >> 5);
    const std::size_t uHeader = (p[1] & 1) != 0 ? 7 : 9;
    return uLen > uHeader && uLen <= n;
}

}  // namespace detail
}  // namespace nativemux
