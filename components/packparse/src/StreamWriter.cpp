/*
 * Serialises frames as header, payload and a trailing check value, numbering them in sequence.
 * Append grows a vector and lets Write fill the new space. Both refuse payloads above kMaxPayload.
 */
#include "packparse/StreamWriter.h"

#include <cstring>

#include "ByteOrder.h"

namespace packparse {

std::size_t CStreamWriter::Write(const SFrameInfo& stInfo, const void* pPayload, std::size_t uPayloadLen,
                                 unsigned char* pDst, std::size_t uCap) noexcept
{
    // Checked before the number is taken, so a refused frame leaves no gap in the sequence.
    if (uPayloadLen > kMaxPayload || uCap < FrameSize(uPayloadLen)) {
        return 0;
    }
    SFrameInfo stNumbered = stInfo;
    stNumbered.uSequence = m_uNextSequence++;
    const std::uint32_t uCheck = CFrameHeader::Encode(stNumbered, static_cast<std::uint32_t>(uPayloadLen), pDst);
    if (uPayloadLen > 0) {
        std::memcpy(pDst + kFrameHeaderSize, pPayload, uPayloadLen);
    }
    StoreLe32(pDst + kFrameHeaderSize + uPayloadLen, uCheck);
    return FrameSize(uPayloadLen);
}

bool CStreamWriter::Append(const SFrameInfo& stInfo, const void* pPayload, std::size_t uPayloadLen,
                           std::vector<unsigned char>& vecOut)
{
    if (uPayloadLen > kMaxPayload) {
        return false;
    }
    // The resize may move the vector's storage, so pPayload must not point into vecOut.
    const std::size_t uOld = vecOut.size();
    vecOut.resize(uOld + FrameSize(uPayloadLen));
    return Write(stInfo, pPayload, uPayloadLen, vecOut.data() + uOld, FrameSize(uPayloadLen)) > 0;
}

}  // namespace packparse
