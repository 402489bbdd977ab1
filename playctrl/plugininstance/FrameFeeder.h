#ifndef TOLM_PLUGININSTANCE_FRAME_FEEDER_H
#define TOLM_PLUGININSTANCE_FRAME_FEEDER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Gives stream input to the packet parser in whole frames where it can. The
// parser copies a frame cut by a chunk boundary into its own buffer, and the
// group cache then copies it again; here such a frame is assembled once, in
// the place the caller names (the group cache, past its end, where it will
// be kept), and given to the parser when whole, so that the parser hands it
// out where it lies. What cannot be followed (no valid frame header where a
// frame should begin, a frame larger than the parser takes, no room to
// assemble it) goes to the parser as it comes, as before, until a frame the
// parser hands out ends where the bytes given to it end.
//
// The parser's own rules decide every packet: the feeder only chooses where
// the chunks it is given are cut, and checks a frame header the way the
// parser does to learn where a frame ends.
class CFrameFeeder {
public:
    // A fresh parser taking frames of at most uParserCap bytes.
    void Reset(std::size_t uParserCap)
    {
        *this = CFrameFeeder();
        m_uParserCap = uParserCap;
    }

    // To be called for every packet the parser hands out.
    void OnPacket(std::uint64_t uStreamOffset, std::uint64_t uLen) { m_uLastEnd = uStreamOffset + uLen; }

    // Passes uLen bytes at pData on. feed(p, n) gives p[0, n) to the parser
    // and delivers what it hands out; room(n) is where a cut frame of n bytes
    // may be assembled until it is whole, or null.
    template <class TFeed, class TRoom>
    void Input(unsigned char* pData, std::size_t uLen, TFeed feed, TRoom room);

private:
    // Gives p[0, n) to the parser and notes what it now holds.
    template <class TFeed>
    void Feed(unsigned char* p, std::size_t n, TFeed& feed)
    {
        if (n == 0) {
            return;
        }
        const std::uint64_t uStart = m_uFed;
        m_uFed += n;
        feed(p, n);
        Note(p, uStart);
    }
    // After a feed that began at stream offset uStart with the bytes at p:
    // whether the parser holds none of them, else where the frame it holds
    // ends, when that can be read.
    void Note(const unsigned char* p, std::uint64_t uStart);
    // The length of the frame whose header is at p, with uAvail bytes there;
    // 0 when there is no valid header or the parser would not keep the frame.
    std::size_t FrameLen(const unsigned char* p, std::size_t uAvail) const;

    std::size_t m_uParserCap = 0;
    std::uint64_t m_uFed = 0;      // bytes given to the parser
    std::uint64_t m_uLastEnd = 0;  // where the last packet it handed out ends
    bool m_bAtBoundary = true;     // the parser holds nothing it was given
    std::uint64_t m_uHeldEnd = 0;  // else where the frame it holds ends; 0: not known
    // The cut frame being assembled.
    unsigned char* m_pCarry = nullptr;
    std::size_t m_uCarryHave = 0;
    std::size_t m_uCarryLen = 0;
};

template <class TFeed, class TRoom>
void CFrameFeeder::Input(unsigned char* pData, std::size_t uLen, TFeed feed, TRoom room)
{
    std::size_t uPos = 0;
    while (uPos < uLen) {
        if (m_pCarry != nullptr) {
            const std::size_t uTake = std::min(uLen - uPos, m_uCarryLen - m_uCarryHave);
            std::memcpy(m_pCarry + m_uCarryHave, pData + uPos, uTake);
            m_uCarryHave += uTake;
            uPos += uTake;
            if (m_uCarryHave < m_uCarryLen) {
                return;
            }
            unsigned char* const pFrame = m_pCarry;
            m_pCarry = nullptr;
            Feed(pFrame, m_uCarryLen, feed);
            continue;
        }
        if (!m_bAtBoundary) {
            // The parser completes the frame it holds from the first bytes;
            // given exactly those, it holds nothing after.
            const std::uint64_t uRest = m_uHeldEnd > m_uFed ? m_uHeldEnd - m_uFed : 0;
            if (uRest == 0 || uRest > uLen - uPos) {
                Feed(pData + uPos, uLen - uPos, feed);
                return;
            }
            Feed(pData + uPos, static_cast<std::size_t>(uRest), feed);
            uPos += static_cast<std::size_t>(uRest);
            continue;
        }
        // Whole frames up to the first that the chunk cuts.
        std::size_t uEnd = uPos;
        std::size_t uFrame = 0;
        while (uEnd < uLen) {
            uFrame = FrameLen(pData + uEnd, uLen - uEnd);
            if (uFrame == 0 || uFrame > uLen - uEnd) {
                break;
            }
            uEnd += uFrame;
        }
        Feed(pData + uPos, uEnd - uPos, feed);
        uPos = uEnd;
        if (uPos == uLen) {
            return;
        }
        unsigned char* const pCarry = (uFrame != 0 && m_bAtBoundary) ? room(uFrame) : nullptr;
        if (pCarry == nullptr) {
            Feed(pData + uPos, uLen - uPos, feed);
            return;
        }
        m_pCarry = pCarry;
        m_uCarryLen = uFrame;
        m_uCarryHave = 0;
    }
}

#endif
