// libFuzzer target over ZENTANA_InputData / ZENTANA_GetOnePacketEx. Besides
// the sanitizers' findings it traps when a packet record breaks a promise of
// the interface, or when the chunking changes what a fully drained parser
// hands out, up to the end of the input.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "FuzzInput.h"
#include "PackParse.h"
#include "packparse/FrameHeader.h"

using namespace packparse;

namespace {

struct SSeen {
    std::uint64_t uOffset;
    std::int32_t iLength;
    std::int32_t iType;
    std::uint32_t uFlags;
    std::uint32_t uSkipped;
    std::uint32_t uLost;
    std::uint32_t uHash;
    bool operator==(const SSeen& o) const
    {
        return uOffset == o.uOffset && iLength == o.iLength && iType == o.iType && uFlags == o.uFlags &&
               uSkipped == o.uSkipped && uLost == o.uLost && uHash == o.uHash;
    }
};

void Require(bool bCondition)
{
    if (!bCondition) {
        __builtin_trap();
    }
}

// Checks one record and reads every byte it points to.
SSeen Check(const ZENTANA_PACKET& st, int nBufSize)
{
    Require(st.nLength >= static_cast<int>(kFrameOverhead) && st.nLength <= nBufSize);
    Require(st.pData != nullptr && st.pPayload == st.pData + kFrameHeaderSize);
    Require(st.nPayloadLen == st.nLength - static_cast<int>(kFrameOverhead));
    SFrameInfo stInfo;
    std::uint32_t uPayload = 0;
    std::uint32_t uCheck = 0;
    Require(CFrameHeader::Decode(st.pData, stInfo, uPayload, uCheck));
    Require(uPayload == static_cast<std::uint32_t>(st.nPayloadLen) && stInfo.uType == st.nType);
    const unsigned char* pTrailer = st.pData + st.nLength - kFrameTrailerSize;
    Require((pTrailer[0] | (pTrailer[1] << 8) | (pTrailer[2] << 16) | (std::uint32_t{pTrailer[3]} << 24)) == uCheck);
    std::uint32_t uHash = 2166136261u;
    for (int i = 0; i < st.nLength; ++i) {
        uHash = (uHash ^ st.pData[i]) * 16777619u;
    }
    return {st.nStreamOffset, st.nLength, st.nType, st.nFlags, st.nSkippedBytes, st.nLostPackets, uHash};
}

struct SRun {
    std::vector<SSeen> vecSeen;
    int iError = 0;
};

// Feeds the data in chunks (one chunk for uChunkSeed 0) and drains; with
// bUndrained, now and then stops draining early.
bool Run(const unsigned char* pHead, int nBufSize, const unsigned char* pData, std::size_t uLen, unsigned uChunkSeed,
         bool bUndrained, SRun& stRun)
{
    void* h = ZENTANA_CreateStreamEx(nBufSize, pHead);
    if (h == nullptr) {
        return false;
    }
    std::uint32_t uRand = uChunkSeed * 2654435761u + 1;
    const std::size_t uMax = 1 + std::size_t{uChunkSeed} * uChunkSeed;
    // One chunk buffer, poisoned between chunks: a read of an earlier chunk
    // after it was drained is caught.
    std::vector<unsigned char> vecChunk(std::max<std::size_t>(1, uChunkSeed == 0 ? uLen : std::min(uLen, uMax)));
    ASAN_POISON_MEMORY_REGION(vecChunk.data(), vecChunk.size());
    for (std::size_t uPos = 0; uPos < uLen || uPos == 0;) {
        uRand = uRand * 1103515245u + 12345u;
        std::size_t uSize = uChunkSeed == 0 ? uLen : 1 + (uRand >> 8) % uMax;
        uSize = std::min(uSize, uLen - uPos);
        ASAN_UNPOISON_MEMORY_REGION(vecChunk.data(), uSize);
        std::memcpy(vecChunk.data(), pData + uPos, uSize);
        Require(ZENTANA_InputData(h, vecChunk.data(), static_cast<unsigned>(uSize)) == 1);
        ZENTANA_PACKET stPacket{};
        int iResult = 1;
        std::size_t uTaken = 0;
        const std::size_t uStopAfter = bUndrained ? (uRand >> 4) % 4 : SIZE_MAX;
        while (uTaken < uStopAfter && (iResult = ZENTANA_GetOnePacketEx(h, &stPacket)) == 0) {
            stRun.vecSeen.push_back(Check(stPacket, nBufSize));
            ++uTaken;
        }
        if (uTaken < uStopAfter) {
            Require(iResult == 1);
        }
        std::memset(vecChunk.data(), 0xB7, uSize);
        ASAN_POISON_MEMORY_REGION(vecChunk.data(), vecChunk.size());
        uPos += uSize;
        if (uLen == 0) {
            break;
        }
    }
    ASAN_UNPOISON_MEMORY_REGION(vecChunk.data(), vecChunk.size());
    if (bUndrained) {
        // The last chunk is overwritten already: let the parser drop its rest.
        Require(ZENTANA_InputData(h, nullptr, 0) == 1);
    }
    // The end of the input lets out what pending candidates held back, and
    // leaves nothing behind.
    Require(ZENTANA_InputEnd(h) == 1);
    ZENTANA_PACKET stPacket{};
    int iResult;
    while ((iResult = ZENTANA_GetOnePacketEx(h, &stPacket)) == 0) {
        stRun.vecSeen.push_back(Check(stPacket, nBufSize));
    }
    Require(iResult == 1);
    Require(ZENTANA_InputEnd(h) == 1 && ZENTANA_GetOnePacketEx(h, &stPacket) == 1);
    stRun.iError = ZENTANA_GetLastErrorH(h);
    Require(stRun.iError >= ZENTANA_OK && stRun.iError <= ZENTANA_ERR_NOT_DRAINED);
    Require(ZENTANA_Destroy(h) == 0);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pInput, std::size_t uSize)
{
    if (uSize < kFuzzDataAt) {
        return 0;
    }
    const int nBufSize = FuzzBufferSize(pInput[0]);
    const unsigned uChunkSeed = pInput[1];
    const bool bUndrained = (pInput[2] & kFuzzUndrained) != 0;
    const unsigned char* pHead = pInput + kFuzzHeadAt;
    const unsigned char* pData = pInput + kFuzzDataAt;
    const std::size_t uLen = uSize - kFuzzDataAt;

    SRun stChunked;
    if (!Run(pHead, nBufSize, pData, uLen, uChunkSeed, bUndrained, stChunked)) {
        return 0;
    }
    if (!bUndrained && uChunkSeed != 0) {
        SRun stWhole;
        Require(Run(pHead, nBufSize, pData, uLen, 0, false, stWhole));
        Require(stWhole.vecSeen == stChunked.vecSeen && stWhole.iError == stChunked.iError);
    }
    return 0;
}
