#include "demux/NativeDemuxer.h"

#include <cstring>
#include <new>

#include "packparse/NativeHead.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {
// Big enough that a parser call moves a good share of a 1080p group, small
// enough to stay in cache.
constexpr std::size_t kChunkSize = 256 * 1024;
}  // namespace

bool CNativeDemuxer::IsFramedHead(const std::uint8_t* pHead, std::size_t nLen)
{
    return pHead != nullptr && nLen >= ZENTANA_HEAD_SIZE && packparse::CNativeHead::IsFramed(pHead);
}

CNativeDemuxer::CNativeDemuxer(std::unique_ptr<IByteSource> pSource, const std::uint8_t* pHead, std::size_t nFrameLimit,
                               std::shared_ptr<const CStreamKey> pKey, bool bIndex)
    : m_pSource(std::move(pSource)), m_nFrameLimit(nFrameLimit)
{
    if (pKey) {
        m_pGate = std::make_unique<CDecryptGate>(std::move(pKey), !bIndex);
    }
    if (IsFramedHead(pHead, ZENTANA_HEAD_SIZE)) {
        std::memcpy(m_arrHead.data(), pHead, m_arrHead.size());
    } else {
        m_arrHead = packparse::CNativeHead::Build(packparse::SHeadInfo{});
    }
    try {
        m_vecChunk.resize(kChunkSize);
    } catch (const std::bad_alloc&) {
        return;
    }
    Restart();
}

CNativeDemuxer::~CNativeDemuxer()
{
    if (m_hParser != nullptr) {
        ZENTANA_Destroy(m_hParser);
    }
}

bool CNativeDemuxer::Restart()
{
    if (m_hParser != nullptr) {
        ZENTANA_Destroy(m_hParser);
    }
    m_hParser = ZENTANA_CreateStreamEx(static_cast<int>(m_nFrameLimit), m_arrHead.data());
    m_bDraining = false;
    m_bEnded = false;
    m_bSequenceKnown = false;
    return m_hParser != nullptr;
}

int CNativeDemuxer::Read(SMediaPacket& stPacket)
{
    if (m_hParser == nullptr || !m_pSource) {
        return 0;
    }
    if (m_bHeld) {
        m_bHeld = false;
        if (Take(stPacket, m_bHeldLoss)) {
            return 1;
        }
    }
    for (;;) {
        if (m_bDraining) {
            if (ZENTANA_GetOnePacketEx(m_hParser, &m_stRecord) == 0) {
                const ZENTANA_PACKET& rec = m_stRecord;
                // The parser flags a packet behind skipped bytes. When the
                // sequence numbers run on, those bytes held no frame (a
                // damaged header, foreign data): nothing a picture could
                // reference is missing.
                const bool bRunsOn = m_bSequenceKnown && rec.nSequence == m_uNextSequence;
                const bool bLoss = (rec.nFlags & ZENTANA_PACKET_LOSS) != 0 && !bRunsOn;
                m_bSequenceKnown = true;
                m_uNextSequence = rec.nSequence + 1;
                if (!Take(stPacket, bLoss)) {
                    continue;  // nothing for the decoder or the data callbacks
                }
                return 1;
            }
            m_bDraining = false;
            if (m_bEnded) {
                // Everything before the end is out; a live stream fed again
                // goes on at the next Read.
                m_bEnded = false;
                return 0;
            }
        }
        std::size_t nRead = m_pSource->Read(m_vecChunk.data(), m_vecChunk.size());
        if (nRead == 0) {
            // The end of the file, or of the stream as the application
            // marked it: a frame header still waiting for the bytes its
            // length claims is no frame, and the frames it held back follow.
            ZENTANA_InputEnd(m_hParser);
            m_bDraining = true;
            m_bEnded = true;
            continue;
        }
        ZENTANA_InputData(m_hParser, m_vecChunk.data(), static_cast<unsigned int>(nRead));
        m_bDraining = true;
    }
}

bool CNativeDemuxer::Take(SMediaPacket& stPacket, bool bLoss)
{
    const ZENTANA_PACKET& rec = m_stRecord;
    switch (rec.nType) {
    case ZENTANA_TYPE_HEADER:
        stPacket.enKind = EPacketKind::Config;
        break;
    case ZENTANA_TYPE_AUDIO:
        stPacket.enKind = EPacketKind::Audio;
        break;
    case ZENTANA_TYPE_VIDEO:
        stPacket.enKind = EPacketKind::Video;
        break;
    case ZENTANA_TYPE_METADATA:
    case ZENTANA_TYPE_PLAIN:
        // Metadata, and private data in either type; padding and other
        // codecs carry nothing for anybody.
        if (rec.nCodec != kCodecPrivate && (rec.nType != ZENTANA_TYPE_METADATA || rec.nCodec != kCodecJson)) {
            return false;
        }
        stPacket.enKind = EPacketKind::Data;
        break;
    default:
        return false;
    }
    stPacket.pData = rec.pPayload;
    stPacket.nSize = rec.nPayloadLen;
    if ((rec.byFrameFlags & ZENTANA_PACKET_ENCRYPTED) != 0) {
        if (!m_pGate) {
            return false;
        }
        switch (m_pGate->Open(rec, stPacket.pData, stPacket.nSize)) {
        case CDecryptGate::EVerdict::Drop:
            return false;
        case CDecryptGate::EVerdict::HeaderFirst:
            // The header the key frame needs, then the key frame itself.
            stPacket.enKind = EPacketKind::Config;
            stPacket.uCodec = m_pGate->HeaderCodec();
            stPacket.bKey = false;
            m_bHeld = true;
            m_bHeldLoss = bLoss;
            bLoss = false;
            break;
        case CDecryptGate::EVerdict::Pass:
            break;
        }
    }
    stPacket.nPtsUs = static_cast<std::int64_t>(rec.nTimestamp);
    stPacket.nDurUs = rec.nDuration;
    stPacket.nPos = m_nBase + static_cast<std::int64_t>(rec.nStreamOffset);
    if (!m_bHeld) {
        stPacket.uCodec = rec.nCodec;
        stPacket.bKey = rec.bKeyFrame != 0;
    }
    stPacket.bLoss = bLoss;
    stPacket.nLost = m_bHeld ? 0 : rec.nLostPackets;
    stPacket.bDiscontinuity = (rec.byFrameFlags & ZENTANA_PACKET_DISCONTINUITY) != 0;
    stPacket.pPar = nullptr;
    return true;
}

bool CNativeDemuxer::SeekTo(std::int64_t nPos, std::int64_t /*nPtsUs*/)
{
    if (nPos < 0 || !m_pSource->Seek(nPos)) {
        return false;
    }
    m_nBase = nPos;
    m_bHeld = false;
    if (m_pGate) {
        m_pGate->Restart();
    }
    return Restart();
}

int CNativeDemuxer::SystemFormat() const
{
    return ZPP_SYSTEM_NATIVE;
}

}  // namespace zpp
