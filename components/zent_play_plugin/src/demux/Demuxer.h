// What the demuxers hand the decoding side: one packet at a time, its data
// valid until the next Read.
#ifndef ZPP_DEMUXER_H
#define ZPP_DEMUXER_H

#include <cstddef>
#include <cstdint>
#include <limits>

struct AVCodecParameters;

namespace zpp {

constexpr std::int64_t kNoPts = std::numeric_limits<std::int64_t>::min();

// Data: native metadata and private packets (uCodec tells which), for the
// overlays and the additional-data callback; nothing is decoded from them.
enum class EPacketKind { Video, Audio, Config, Data };
constexpr std::uint16_t kCodecJson = 0x2001;     // native metadata: JSON text
constexpr std::uint16_t kCodecPrivate = 0x3001;  // native private data

struct SMediaPacket {
    EPacketKind enKind = EPacketKind::Video;
    const std::uint8_t* pData = nullptr;
    int nSize = 0;
    std::int64_t nPtsUs = kNoPts;
    std::int64_t nDurUs = 0;
    std::int64_t nPos = -1;    // byte position in the source, when known
    std::uint16_t uCodec = 0;  // ZPP_CODEC_* value
    bool bKey = false;
    bool bLoss = false;                       // something was lost before this packet
    std::uint32_t nLost = 0;                  // native streams: frames lost before it (missing sequence numbers)
    bool bDiscontinuity = false;              // timestamps do not continue
    const AVCodecParameters* pPar = nullptr;  // probed sources: the stream's parameters
};

// Bytes a demuxer reads: the source buffer of a stream or a file.
class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Bytes read, 0 at the end (or when the port stops).
    virtual std::size_t Read(std::uint8_t* pDst, std::size_t nMax) = 0;
    // Absolute repositioning; sources that cannot answer false.
    virtual bool Seek(std::int64_t nOffset)
    {
        (void)nOffset;
        return false;
    }
};

class IDemuxer {
public:
    virtual ~IDemuxer() = default;
    // 1: a packet; 0: the end of the source.
    virtual int Read(SMediaPacket& stPacket) = 0;
    // Repositions so that the next packet read starts at nPos (a packet
    // position from Read or from the index), with nPtsUs its timestamp for
    // sources that seek by time. False when the source cannot seek.
    virtual bool SeekTo(std::int64_t nPos, std::int64_t nPtsUs)
    {
        (void)nPos;
        (void)nPtsUs;
        return false;
    }
    // ZPP_SYSTEM_* of what is being read.
    virtual int SystemFormat() const = 0;
};

}  // namespace zpp

#endif
