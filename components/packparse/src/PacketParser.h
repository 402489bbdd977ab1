// CPacketParser: the state of one ZENTANA stream handle.
//
// The parser reads one logical byte stream: the bytes it keeps in its own
// buffer (the unfinished packet of an earlier chunk) followed by the unread
// part of the chunk at hand. A packet that lies wholly inside the chunk is
// handed out where it lies; one cut by a chunk boundary is completed in the
// buffer. Before it reports that no packet is left, it copies the chunk's
// unread rest (at most one unfinished packet, never more than the buffer
// holds) into the buffer, so that it never refers to a chunk the caller may
// reuse.
//
// The buffer is a ring: bytes kept stay where they were written until a
// packet handed out from it has to be in one piece. A candidate waiting for
// a length near the buffer size therefore costs no copying of what it holds
// each time a few bytes arrive; the ring is straightened only for a packet
// that crosses its end, which a packet at the read position can do at most
// once per turn of the ring.
//
// A candidate frame is judged only once its trailer can be read: one larger
// than the buffer never can, and one still waiting when the input ends never
// will. Neither is a frame: the scan resumes one byte after its start, so
// the frames it claimed to cover come out. The read position only moves
// forward, so every byte begins at most one candidate.
#ifndef PACKPARSE_PACKET_PARSER_H
#define PACKPARSE_PACKET_PARSER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "PackParse.h"
#include "packparse/FrameHeader.h"

namespace packparse {

class CPacketParser {
public:
    // Null for a head the parser does not take, a buffer size below
    // ZENTANA_MIN_BUFFER_SIZE, or when memory runs out.
    static CPacketParser* Create(int nBufSize, const unsigned char* pHead) noexcept;
    ~CPacketParser();
    CPacketParser(const CPacketParser&) = delete;
    CPacketParser& operator=(const CPacketParser&) = delete;

    // Makes pData the chunk at hand. The unread rest of an undrained earlier
    // chunk is dropped without being read.
    void Input(const unsigned char* pData, std::size_t uLen) noexcept;
    // 0 with the next packet in stPacket; 1 when no complete packet is left.
    int Next(ZENTANA_PACKET& stPacket) noexcept;
    // No byte follows those given so far: Next judges what is pending with
    // what is there and hands out every frame left. The next Input goes on
    // as more of the stream.
    void End() noexcept { m_bEnded = true; }

    int LastError() const noexcept { return m_iLastError; }
    void SetLastError(int iError) noexcept { m_iLastError = iError; }

private:
    CPacketParser(unsigned char* pBuf, std::size_t uCap) noexcept;

    std::size_t Buffered() const noexcept { return m_uBufLen; }
    // The buffered bytes from the read position up to the ring's end; the
    // rest of them lies at the ring's start.
    std::size_t FirstPiece() const noexcept { return std::min(m_uBufLen, m_uCap - m_uBufPos); }
    std::size_t InputLeft() const noexcept { return m_uInLen - m_uInPos; }
    std::size_t Available() const noexcept { return Buffered() + InputLeft(); }

    // The first uLen bytes of the stream as one piece, or null when they are
    // split between the buffer and the chunk.
    const unsigned char* Contiguous(std::size_t uLen) const noexcept { return At(0, uLen); }
    // Bytes uOff to uOff + uLen of the stream (relative to the read
    // position) where they lie in one piece, or null when they are split
    // between the buffer and the chunk (or not all there).
    const unsigned char* At(std::size_t uOff, std::size_t uLen) const noexcept;
    // Copies uLen bytes from stream offset uOff (relative to the read
    // position) to pDst; the bytes must be available.
    void CopyOut(std::size_t uOff, std::size_t uLen, unsigned char* pDst) const noexcept;
    // Moves bytes of the chunk into the buffer until the first uLen bytes of
    // the stream lie there in one piece (uLen <= buffer size), straightening
    // the ring where they would cross its end.
    void Gather(std::size_t uLen) noexcept;
    // Puts the buffered bytes in one piece when they cross the ring's end.
    void Straighten() noexcept;
    // Copies the chunk's unread rest behind the buffered bytes.
    void Retain() noexcept;

    void Consume(std::size_t uLen) noexcept;
    // Consumes bytes that are not a packet.
    void Pass(std::size_t uLen) noexcept;
    // Gives up the frame boundary: drops one byte and everything up to the
    // next byte that could begin a start code.
    void Resync() noexcept;
    // Returns 1 after keeping what is left for the next chunk.
    int NeedMore() noexcept;
    // Where Next would wait for bytes that are not there: after the end of
    // the input, true after giving the candidate at the read position up
    // (the scan goes on one byte after it); else false.
    bool GiveUpAtEnd() noexcept;
    // Tries a frame header or a head at the read position: 0 when a header
    // is now known, 1 when more data is needed, -1 when it went on
    // (skipped a head or resynchronised).
    int ReadHeader() noexcept;
    void Fill(ZENTANA_PACKET& stPacket, const unsigned char* pFrame, std::size_t uFrameLen) noexcept;

    unsigned char* m_pBuf;
    std::size_t m_uCap;
    // Buffered bytes: m_uBufLen of them from m_pBuf[m_uBufPos], going on at
    // m_pBuf[0] past the end of the ring.
    std::size_t m_uBufPos = 0;
    std::size_t m_uBufLen = 0;

    const unsigned char* m_pIn = nullptr;  // the chunk at hand
    std::size_t m_uInLen = 0;
    std::size_t m_uInPos = 0;

    std::uint64_t m_uStreamPos = 0;  // stream offset of the read position

    // Bytes still to pass over: the rest of a head.
    std::uint64_t m_uPassLeft = 0;

    // The caller said no more bytes follow (until its next chunk).
    bool m_bEnded = false;

    // The read position is just behind a packet or a head (or at the start),
    // where a head may stand instead of a frame.
    bool m_bAtBoundary = true;

    // A frame header already checked at the read position, kept while the
    // rest of its packet arrives.
    bool m_bHeaderKnown = false;
    SFrameInfo m_stHeader;
    std::uint32_t m_uPayloadLen = 0;
    std::uint32_t m_uCheck = 0;

    // Since the last packet handed out.
    std::uint64_t m_uSkipped = 0;
    bool m_bLoss = false;

    bool m_bSequenceKnown = false;
    std::uint32_t m_uNextSequence = 0;

    int m_iLastError = ZENTANA_OK;
};

}  // namespace packparse

#endif
