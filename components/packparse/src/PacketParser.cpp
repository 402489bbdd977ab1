#include "PacketParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ByteOrder.h"
#include "packparse/NativeHead.h"

namespace packparse {

CPacketParser* CPacketParser::Create(int nBufSize, const unsigned char* pHead) noexcept
{
    if (pHead == nullptr || nBufSize < ZENTANA_MIN_BUFFER_SIZE || !CNativeHead::IsFramed(pHead)) {
        return nullptr;
    }
    unsigned char* pBuf = new (std::nothrow) unsigned char[static_cast<std::size_t>(nBufSize)];
    if (pBuf == nullptr) {
        return nullptr;
    }
    CPacketParser* pParser = new (std::nothrow) CPacketParser(pBuf, static_cast<std::size_t>(nBufSize));
    if (pParser == nullptr) {
        delete[] pBuf;
    }
    return pParser;
}

CPacketParser::CPacketParser(unsigned char* pBuf, std::size_t uCap) noexcept : m_pBuf(pBuf), m_uCap(uCap) {}

CPacketParser::~CPacketParser()
{
    delete[] m_pBuf;
}

void CPacketParser::Input(const unsigned char* pData, std::size_t uLen) noexcept
{
    if (InputLeft() > 0) {
        // The caller came back without draining: its earlier chunk may
        // already hold new data, so its rest is dropped unread, and what the
        // buffer holds no longer continues into the new chunk.
        const std::size_t uDropped = Available();
        m_uStreamPos += uDropped;
        m_uSkipped += uDropped;
        m_uBufPos = m_uBufLen = 0;
        m_uPassLeft = 0;
        m_bHeaderKnown = false;
        m_bAtBoundary = false;
        m_bLoss = true;
        m_iLastError = ZENTANA_ERR_NOT_DRAINED;
    }
    m_pIn = pData;
    m_uInLen = uLen;
    m_uInPos = 0;
    if (uLen > 0) {
        m_bEnded = false;
    }
}

int CPacketParser::Next(ZENTANA_PACKET& stPacket) noexcept
{
    for (;;) {
        if (m_uPassLeft > 0) {
            const std::size_t uLen = static_cast<std::size_t>(std::min<std::uint64_t>(m_uPassLeft, Available()));
            Pass(uLen);
            m_uPassLeft -= uLen;
            if (m_uPassLeft > 0) {
                if (m_bEnded) {
                    m_uPassLeft = 0;  // a cut head: what comes later is not its rest
                    continue;
                }
                return NeedMore();
            }
            continue;
        }
        if (!m_bHeaderKnown) {
            const int iRead = ReadHeader();
            if (iRead > 0) {
                if (GiveUpAtEnd()) {
                    continue;
                }
                return NeedMore();
            }
            if (iRead < 0) {
                continue;
            }
        }

        const std::uint64_t uFrameLen = kFrameOverhead + static_cast<std::uint64_t>(m_uPayloadLen);
        if (uFrameLen > m_uCap) {
            // Its trailer could only be checked by keeping it whole, so it is
            // no frame: passing over its length unchecked would hide every
            // frame behind a damaged or forged length.
            m_iLastError = ZENTANA_ERR_TOO_LARGE;
            m_bAtBoundary = false;  // the loss keeps this cause
            Resync();
            continue;
        }
        const std::size_t uLen = static_cast<std::size_t>(uFrameLen);
        if (Available() < uLen) {
            if (GiveUpAtEnd()) {
                continue;
            }
            return NeedMore();
        }
        // A trailer out of place means the packet was cut short (or its
        // length damaged): the frame that follows may begin inside it.
        // Read where it lies when it is in one piece: a copy made byte by
        // byte and read back as a word stalls the read on every packet.
        unsigned char aTrailer[kFrameTrailerSize];
        const unsigned char* pTrailer = At(uLen - kFrameTrailerSize, kFrameTrailerSize);
        if (pTrailer == nullptr) {
            CopyOut(uLen - kFrameTrailerSize, kFrameTrailerSize, aTrailer);
            pTrailer = aTrailer;
        }
        if (LoadLe32(pTrailer) != m_uCheck) {
            Resync();
            continue;
        }
        const unsigned char* pFrame = Contiguous(uLen);
        if (pFrame == nullptr) {
            Gather(uLen);
            pFrame = m_pBuf + m_uBufPos;
        }
        Fill(stPacket, pFrame, uLen);
        Consume(uLen);
        m_bHeaderKnown = false;
        m_bAtBoundary = true;
        return 0;
    }
}

bool CPacketParser::GiveUpAtEnd() noexcept
{
    if (!m_bEnded) {
        return false;
    }
    if (Available() == 0) {
        // Whatever comes next starts afresh, a head included.
        m_bHeaderKnown = false;
        m_bAtBoundary = true;
        return false;
    }
    Resync();
    return true;
}

int CPacketParser::ReadHeader() noexcept
{
    const std::size_t uAvail = Available();
    if (uAvail == 0) {
        return 1;
    }
    const std::size_t uLen = std::min(uAvail, kFrameHeaderSize);
    unsigned char aCopy[kFrameHeaderSize];
    const unsigned char* p = Contiguous(uLen);
    if (p == nullptr) {
        CopyOut(0, uLen, aCopy);
        p = aCopy;
    }
    const std::size_t uFlagLen = std::min<std::size_t>(uLen, 4);
    if (std::memcmp(p, kStartCode, uFlagLen) == 0) {
        if (uLen < kFrameHeaderSize) {
            return 1;
        }
        if (CFrameHeader::Decode(p, m_stHeader, m_uPayloadLen, m_uCheck)) {
            m_bHeaderKnown = true;
            return 0;
        }
        Resync();
        return -1;
    }
    if (m_bAtBoundary) {
        // A record file begins with a head and ends with one, and files may
        // be joined: a head between packets is passed over quietly, and the
        // stream behind it numbers its packets afresh.
        bool bHead = false;
        for (const char* pFlag : {kHeadFlag, kHeadFlagH4, kHeadFlagM4, kSystemHeadFlag}) {
            bHead = bHead || std::memcmp(p, pFlag, uFlagLen) == 0;
        }
        if (bHead) {
            if (uFlagLen < 4) {
                return 1;
            }
            m_uPassLeft = kHeadSize;
            m_bSequenceKnown = false;
            return -1;
        }
    }
    Resync();
    return -1;
}

void CPacketParser::Resync() noexcept
{
    // A loss is reported once, by its cause: bytes scanned over behind an
    // oversized packet or a dropped chunk belong to that loss.
    if (m_bAtBoundary) {
        m_iLastError = ZENTANA_ERR_RESYNC;
    }
    m_bHeaderKnown = false;
    m_bAtBoundary = false;
    m_bLoss = true;
    Pass(1);
    while (Buffered() > 0) {
        const unsigned char* pFrom = m_pBuf + m_uBufPos;
        const std::size_t uPiece = FirstPiece();
        const void* pHit = std::memchr(pFrom, kStartCode[0], uPiece);
        if (pHit != nullptr) {
            Pass(static_cast<std::size_t>(static_cast<const unsigned char*>(pHit) - pFrom));
            return;
        }
        Pass(uPiece);
    }
    if (InputLeft() > 0) {
        const unsigned char* pFrom = m_pIn + m_uInPos;
        const void* pHit = std::memchr(pFrom, kStartCode[0], InputLeft());
        Pass(pHit != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(pHit) - pFrom) : InputLeft());
    }
}

int CPacketParser::NeedMore() noexcept
{
    Retain();
    return 1;
}

const unsigned char* CPacketParser::At(std::size_t uOff, std::size_t uLen) const noexcept
{
    const std::size_t uBuffered = Buffered();
    if (uOff + uLen <= uBuffered) {
        const std::size_t uFirst = FirstPiece();
        if (uOff + uLen <= uFirst) {
            return m_pBuf + m_uBufPos + uOff;
        }
        return uOff >= uFirst ? m_pBuf + (uOff - uFirst) : nullptr;
    }
    if (uOff >= uBuffered && uOff - uBuffered + uLen <= InputLeft()) {
        return m_pIn + m_uInPos + (uOff - uBuffered);
    }
    return nullptr;
}

void CPacketParser::CopyOut(std::size_t uOff, std::size_t uLen, unsigned char* pDst) const noexcept
{
    const std::size_t uFirst = FirstPiece();
    const unsigned char* const apFrom[3] = {m_pBuf + m_uBufPos, m_pBuf, m_pIn + m_uInPos};
    const std::size_t auLen[3] = {uFirst, Buffered() - uFirst, InputLeft()};
    for (std::size_t i = 0; i < 3 && uLen > 0; ++i) {
        if (uOff >= auLen[i]) {
            uOff -= auLen[i];
            continue;
        }
        const std::size_t uPart = std::min(uLen, auLen[i] - uOff);
        std::memcpy(pDst, apFrom[i] + uOff, uPart);
        pDst += uPart;
        uLen -= uPart;
        uOff = 0;
    }
}

void CPacketParser::Gather(std::size_t uLen) noexcept
{
    const std::size_t uNeed = uLen > Buffered() ? uLen - Buffered() : 0;
    if (m_uBufPos + m_uBufLen > m_uCap) {
        Straighten();
    }
    if (m_uCap - (m_uBufPos + m_uBufLen) < uNeed) {
        // What is buffered is the packet's beginning, moved once.
        std::memmove(m_pBuf, m_pBuf + m_uBufPos, m_uBufLen);
        m_uBufPos = 0;
    }
    if (uNeed > 0) {
        std::memcpy(m_pBuf + m_uBufPos + m_uBufLen, m_pIn + m_uInPos, uNeed);
        m_uBufLen += uNeed;
        m_uInPos += uNeed;
    }
}

void CPacketParser::Straighten() noexcept
{
    // The packet at the read position crosses the ring's end at most once
    // per turn of the ring, so moving what is buffered costs no more than
    // the bytes that went through it. Two moves where the free space allows,
    // else a rotation of the whole ring.
    const std::size_t uFirst = FirstPiece();         // at the ring's end
    const std::size_t uSecond = m_uBufLen - uFirst;  // at its start
    const std::size_t uFree = m_uCap - m_uBufLen;
    if (uFree >= uFirst) {
        std::memmove(m_pBuf + uFirst, m_pBuf, uSecond);
        std::memcpy(m_pBuf, m_pBuf + m_uBufPos, uFirst);
        m_uBufPos = 0;
    } else if (uFree >= uSecond) {
        std::memmove(m_pBuf + m_uBufPos - uSecond, m_pBuf + m_uBufPos, uFirst);
        std::memcpy(m_pBuf + m_uCap - uSecond, m_pBuf, uSecond);
        m_uBufPos -= uSecond;
    } else {
        std::rotate(m_pBuf, m_pBuf + m_uBufPos, m_pBuf + m_uCap);
        m_uBufPos = 0;
    }
}

void CPacketParser::Retain() noexcept
{
    const std::size_t uLeft = InputLeft();
    if (uLeft > 0) {
        // What is left is at most one unfinished packet that fits the buffer
        // (a larger one is no packet), so this always fits.
        std::size_t uTail = m_uBufPos + m_uBufLen;
        if (uTail >= m_uCap) {
            uTail -= m_uCap;
        }
        const std::size_t uFirst = std::min(uLeft, m_uCap - uTail);
        std::memcpy(m_pBuf + uTail, m_pIn + m_uInPos, uFirst);
        std::memcpy(m_pBuf, m_pIn + m_uInPos + uFirst, uLeft - uFirst);
        m_uBufLen += uLeft;
    }
    m_pIn = nullptr;
    m_uInLen = m_uInPos = 0;
}

void CPacketParser::Consume(std::size_t uLen) noexcept
{
    const std::size_t uFromBuf = std::min(uLen, Buffered());
    m_uBufLen -= uFromBuf;
    m_uBufPos += uFromBuf;
    if (m_uBufLen == 0 || m_uBufPos >= m_uCap) {
        m_uBufPos = m_uBufLen == 0 ? 0 : m_uBufPos - m_uCap;
    }
    m_uInPos += uLen - uFromBuf;
    m_uStreamPos += uLen;
}

void CPacketParser::Pass(std::size_t uLen) noexcept
{
    Consume(uLen);
    m_uSkipped += uLen;
}

void CPacketParser::Fill(ZENTANA_PACKET& stPacket, const unsigned char* pFrame, std::size_t uFrameLen) noexcept
{
    const SFrameInfo& st = m_stHeader;
    std::uint32_t uLost = 0;
    if (m_bSequenceKnown && st.uSequence != m_uNextSequence) {
        const std::uint32_t uGap = st.uSequence - m_uNextSequence;
        uLost = uGap < 0x80000000u ? uGap : 0;  // a step back is a restart, not a loss count
        m_bLoss = true;
    }
    m_bSequenceKnown = true;
    m_uNextSequence = st.uSequence + 1;

    // Every other field is set below; the packet has no padding.
    std::memset(stPacket.nReserved1, 0, sizeof(stPacket.nReserved1));
    std::memset(stPacket.nReserved2, 0, sizeof(stPacket.nReserved2));
    stPacket.nTimestamp = st.uTimestamp;
    stPacket.nStreamOffset = m_uStreamPos;
    stPacket.pPayload = pFrame + kFrameHeaderSize;
    stPacket.nPayloadLen = static_cast<std::int32_t>(m_uPayloadLen);
    stPacket.nSequence = st.uSequence;
    stPacket.nLostPackets = uLost;
    stPacket.nSkippedBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_uSkipped, 0xFFFFFFFFu));
    stPacket.nCodec = st.uCodec;
    stPacket.byFrameFlags = st.uFlags;
    stPacket.bKeyFrame = (st.uType == kTypeVideo && (st.uFlags & kFlagKeyFrame) != 0) ? 1 : 0;
    stPacket.nDuration = st.uDuration;
    stPacket.nType = st.uType;
    stPacket.nLength = static_cast<std::int32_t>(uFrameLen);
    stPacket.pData = pFrame;
    stPacket.nFlags = st.uFlags | (m_bLoss ? ZENTANA_PACKET_LOSS : 0u);

    m_uSkipped = 0;
    m_bLoss = false;
}

}  // namespace packparse
