#include "FrameFeeder.h"

#include "packparse/FrameHeader.h"

std::size_t CFrameFeeder::FrameLen(const unsigned char* p, std::size_t uAvail) const
{
    if (uAvail < packparse::kFrameHeaderSize) {
        return 0;
    }
    packparse::SFrameInfo stInfo;
    std::uint32_t uPayloadLen = 0;
    std::uint32_t uCheck = 0;
    if (!packparse::CFrameHeader::Decode(p, stInfo, uPayloadLen, uCheck)) {
        return 0;
    }
    const std::uint64_t uFrame = packparse::kFrameOverhead + static_cast<std::uint64_t>(uPayloadLen);
    return uFrame <= m_uParserCap ? static_cast<std::size_t>(uFrame) : 0;
}

void CFrameFeeder::Note(const unsigned char* p, std::uint64_t uStart)
{
    m_bAtBoundary = m_uLastEnd == m_uFed;
    if (m_bAtBoundary) {
        m_uHeldEnd = 0;
        return;
    }
    if (m_uLastEnd >= uStart) {
        // The last packet ended in these bytes: the parser keeps what follows
        // it, the beginning of the next frame when a valid header is there.
        const std::size_t uAt = static_cast<std::size_t>(m_uLastEnd - uStart);
        const std::size_t uFrame = FrameLen(p + uAt, static_cast<std::size_t>(m_uFed - m_uLastEnd));
        m_uHeldEnd = uFrame != 0 ? m_uLastEnd + uFrame : 0;
    }
    // Otherwise no packet came out: the parser goes on with the frame it held.
}
