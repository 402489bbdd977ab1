// CNativeDemuxer: the native stream format, cut into packets by the packet
// parser library. Serves live streams (over the source buffer) and record
// files (over the file, with seeking).
#ifndef ZPP_NATIVE_DEMUXER_H
#define ZPP_NATIVE_DEMUXER_H

#include <array>
#include <memory>
#include <vector>

#include "PackParse.h"
#include "demux/Demuxer.h"
#include "demux/StreamKey.h"

namespace zpp {

class CNativeDemuxer : public IDemuxer {
public:
    // pHead: a framed native head (40 bytes) or null, for which a plain head
    // is used. The source stays the caller's. pKey: the port's key for
    // encrypted packets (none: they are passed over); bIndex: an indexing
    // reader (see CDecryptGate).
    CNativeDemuxer(std::unique_ptr<IByteSource> pSource, const std::uint8_t* pHead, std::size_t nFrameLimit,
                   std::shared_ptr<const CStreamKey> pKey = nullptr, bool bIndex = false);
    ~CNativeDemuxer() override;
    bool Ok() const { return m_hParser != nullptr && !m_vecChunk.empty(); }

    int Read(SMediaPacket& stPacket) override;
    bool SeekTo(std::int64_t nPos, std::int64_t nPtsUs) override;
    int SystemFormat() const override;

    // True when the 40 bytes are a native head that declares framed packing.
    static bool IsFramedHead(const std::uint8_t* pHead, std::size_t nLen);

private:
    bool Restart();
    // Fills stPacket from the packet record; false when it is not handed on.
    bool Take(SMediaPacket& stPacket, bool bLoss);

    std::unique_ptr<IByteSource> m_pSource;
    std::array<unsigned char, ZENTANA_HEAD_SIZE> m_arrHead{};
    std::size_t m_nFrameLimit;
    void* m_hParser = nullptr;
    std::vector<std::uint8_t> m_vecChunk;
    bool m_bDraining = false;
    bool m_bEnded = false;  // the source ended: what the parser holds is being drained
    bool m_bSequenceKnown = false;
    std::uint32_t m_uNextSequence = 0;  // of the frame after the last one handed out
    std::int64_t m_nBase = 0;           // source offset of the parser's first byte
    ZENTANA_PACKET m_stRecord{};
    std::unique_ptr<CDecryptGate> m_pGate;  // null: no key was given
    bool m_bHeld = false;                   // m_stRecord is offered again at the next Read
    bool m_bHeldLoss = false;
};

}  // namespace zpp

#endif
