// CAvDemuxer: streams and files that libavformat reads. Over the source
// buffer of a live stream it takes only MPEG program and transport streams
// and raw H.264/H.265 (found by probing the pushed bytes); over a file,
// every container libavformat opens.
#ifndef ZPP_AV_DEMUXER_H
#define ZPP_AV_DEMUXER_H

#include <cstdint>
#include <memory>
#include <string>

#include "demux/Demuxer.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace zpp {

class CProbeAnswer;

class CAvDemuxer : public IDemuxer {
public:
    CAvDemuxer() = default;
    ~CAvDemuxer() override;
    CAvDemuxer(const CAvDemuxer&) = delete;
    CAvDemuxer& operator=(const CAvDemuxer&) = delete;

    // ZPP_OK, ZPP_ERR_FILE_OPEN or ZPP_ERR_FILE_FORMAT (nothing playable).
    // With the answer of an earlier probe of the file, the file is neither
    // probed nor analysed again where the answer can stand in for it.
    std::uint32_t OpenFile(const std::string& strPath, const CProbeAnswer* pAnswer = nullptr);
    // What probing and analysing this file found, for later opens of it.
    std::shared_ptr<const CProbeAnswer> ProbeAnswer() const;
    // Probes at most nProbeSize bytes of the source; ZPP_OK or ZPP_ERR_FILE_FORMAT.
    std::uint32_t OpenStream(std::unique_ptr<IByteSource> pSource, std::size_t nProbeSize);

    int Read(SMediaPacket& stPacket) override;
    bool SeekTo(std::int64_t nPos, std::int64_t nPtsUs) override;
    int SystemFormat() const override { return m_nSystem; }

    bool HasVideo() const { return m_nVideo >= 0; }
    std::int64_t DurationUs() const;
    // Frames per 100 s of the video stream, 0 when not known.
    int FrameRate() const;
    // The container's creation_time (MP4, MKV), microseconds since 1970 UTC.
    bool CreationTimeUs(std::int64_t& nUs) const;

private:
    std::uint32_t FindStreams(const CProbeAnswer* pAnswer = nullptr);
    static int ReadSource(void* pOpaque, std::uint8_t* pBuf, int nSize);

    AVFormatContext* m_pFmt = nullptr;
    AVIOContext* m_pIo = nullptr;
    AVPacket* m_pPacket = nullptr;
    std::unique_ptr<IByteSource> m_pSource;
    int m_nVideo = -1;
    int m_nAudio = -1;
    int m_nSystem = 0;
    std::int64_t m_nLastPts[2] = {kNoPts, kNoPts};
};

}  // namespace zpp

#endif
