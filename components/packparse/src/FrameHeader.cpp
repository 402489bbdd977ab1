#include "packparse/FrameHeader.h"

#include <cstring>

#include "ByteOrder.h"
#include "packparse/Crc32c.h"

namespace packparse {

std::uint32_t CFrameHeader::Encode(const SFrameInfo& stInfo, std::uint32_t uPayloadLen, unsigned char* pOut) noexcept
{
    std::memcpy(pOut, kStartCode, sizeof(kStartCode));
    pOut[kFrameOffType] = stInfo.uType;
    pOut[kFrameOffFlags] = stInfo.uFlags;
    StoreLe16(pOut + kFrameOffCodec, stInfo.uCodec);
    StoreLe32(pOut + kFrameOffPayloadLen, uPayloadLen);
    StoreLe32(pOut + kFrameOffSequence, stInfo.uSequence);
    StoreLe64(pOut + kFrameOffTimestamp, stInfo.uTimestamp);
    StoreLe32(pOut + kFrameOffDuration, stInfo.uDuration);
    const std::uint32_t uCheck = CCrc32c::Compute(pOut, kFrameOffCheck);
    StoreLe32(pOut + kFrameOffCheck, uCheck);
    return uCheck;
}

bool CFrameHeader::Decode(const unsigned char* pIn, SFrameInfo& stInfo, std::uint32_t& uPayloadLen,
                          std::uint32_t& uCheck) noexcept
{
    if (!IsStartCode(pIn)) {
        return false;
    }
    const std::uint32_t uStored = LoadLe32(pIn + kFrameOffCheck);
    if (CCrc32c::Compute(pIn, kFrameOffCheck) != uStored) {
        return false;
    }
    const std::uint32_t uLen = LoadLe32(pIn + kFrameOffPayloadLen);
    if (uLen > kMaxPayload) {
        return false;
    }
    stInfo.uType = pIn[kFrameOffType];
    stInfo.uFlags = pIn[kFrameOffFlags];
    stInfo.uCodec = LoadLe16(pIn + kFrameOffCodec);
    stInfo.uSequence = LoadLe32(pIn + kFrameOffSequence);
    stInfo.uTimestamp = LoadLe64(pIn + kFrameOffTimestamp);
    stInfo.uDuration = LoadLe32(pIn + kFrameOffDuration);
    uPayloadLen = uLen;
    uCheck = uStored;
    return true;
}

bool CFrameHeader::IsStartCode(const unsigned char* p) noexcept
{
    return std::memcmp(p, kStartCode, sizeof(kStartCode)) == 0;
}

}  // namespace packparse
