/*
 * Reads a container through libavformat, from a file path or from a byte source behind a custom
 * AVIOContext, and hands out the packets of one video and one audio stream with times in
 * microseconds. Both ways of opening end in FindStreams, which chooses the streams and allocates
 * the packet that Read reuses. Read keeps the last time of each stream to fill in missing ones,
 * and SeekTo clears these. The container format found at opening also decides whether SeekTo goes
 * by byte position or by time.
 */
#include "demux/AvDemuxer.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "decode/Decoder.h"
#include "demux/ProbeAnswer.h"
#include "demux/UtcTime.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// Compares libavformat's whole demuxer name, so a list such as "matroska,webm" must stand here
// exactly as the library spells it.
int SystemForFormat(const char* pszName)
{
    struct SMap {
        const char* pszName;
        int nSystem;
    };
    static const SMap kMap[] = {
        {"mpeg", ZPP_SYSTEM_PS},
        {"mpegts", ZPP_SYSTEM_TS},
        {"h264", ZPP_SYSTEM_H264},
        {"hevc", ZPP_SYSTEM_H265},
        {"mov,mp4,m4a,3gp,3g2,mj2", ZPP_SYSTEM_MP4},
        {"matroska,webm", ZPP_SYSTEM_MKV},
    };
    for (const auto& m : kMap) {
        if (std::strcmp(m.pszName, pszName) == 0) {
            return m.nSystem;
        }
    }
    return ZPP_SYSTEM_OTHER;
}

// av_rescale_q rounds to nearest and does not overflow on the way: 3600 ticks of 1/90000 s give
// 40000. Callers sort out AV_NOPTS_VALUE first, which is no time to convert.
std::int64_t ToMicros(std::int64_t nValue, AVRational tb)
{
    return av_rescale_q(nValue, tb, AVRational{1, 1000000});
}

}  // namespace

CAvDemuxer::~CAvDemuxer()
{
    av_packet_free(&m_pPacket);
    avformat_close_input(&m_pFmt);
    // Only OpenStream sets m_pIo, and avformat_close_input leaves a custom one alone. It goes
    // after the format context that reads through it. The buffer is taken from m_pIo, since
    // libavformat may have replaced the one first given.
    if (m_pIo != nullptr) {
        av_freep(&m_pIo->buffer);
        avio_context_free(&m_pIo);
    }
}

std::uint32_t CAvDemuxer::FindStreams(const CProbeAnswer* pAnswer)
{
    // A stream whose parameters stay partly unknown (a stray audio stream in
    // a program stream) can still play what was found.
    if (pAnswer == nullptr || !pAnswer->Apply(m_pFmt)) {
        avformat_find_stream_info(m_pFmt, nullptr);
    }
    // A negative index means there is no such stream; either kind alone is enough to open.
    m_nVideo = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_nAudio = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_nVideo < 0 && m_nAudio < 0) {
        return ZPP_ERR_FILE_FORMAT;
    }
    m_nSystem = SystemForFormat(m_pFmt->iformat->name);
    m_pPacket = av_packet_alloc();
    return m_pPacket ? ZPP_OK : ZPP_ERR_ALLOC;
}

std::uint32_t CAvDemuxer::OpenFile(const std::string& strPath, const CProbeAnswer* pAnswer)
{
    int nRet = -1;
    if (pAnswer != nullptr) {
        // On failure avformat_open_input frees the context and nulls m_pFmt, so the second attempt
        // below starts afresh. An access failure keeps pAnswer and so is not tried again.
        nRet = avformat_open_input(&m_pFmt, strPath.c_str(), pAnswer->Format(), nullptr);
        if (nRet < 0 && nRet != AVERROR(ENOENT) && nRet != AVERROR(EACCES) && nRet != AVERROR(EISDIR)) {
            // Another file under that name since the probe: probe it afresh.
            pAnswer = nullptr;
        }
    }
    if (pAnswer == nullptr) {
        nRet = avformat_open_input(&m_pFmt, strPath.c_str(), nullptr, nullptr);
    }
    if (nRet < 0) {
        // The file itself opened before: anything but an access failure means
        // libavformat found nothing it reads in it.
        const bool bAccess = nRet == AVERROR(ENOENT) || nRet == AVERROR(EACCES) || nRet == AVERROR(EISDIR);
        return bAccess ? ZPP_ERR_FILE_OPEN : ZPP_ERR_FILE_FORMAT;
    }
    return FindStreams(pAnswer);
}

std::shared_ptr<const CProbeAnswer> CAvDemuxer::ProbeAnswer() const
{
    if (m_pFmt == nullptr) {
        return nullptr;
    }
    return std::make_shared<const CProbeAnswer>(m_pFmt);
}

int CAvDemuxer::ReadSource(void* pOpaque, std::uint8_t* pBuf, int nSize)
{
    auto* pSource = static_cast<IByteSource*>(pOpaque);
    std::size_t nRead = pSource->Read(pBuf, static_cast<std::size_t>(nSize));
    // The callback has to report the end as AVERROR_EOF, not as 0 bytes; a source that returns 0
    // therefore ends the stream.
    return nRead == 0 ? AVERROR_EOF : static_cast<int>(nRead);
}

std::uint32_t CAvDemuxer::OpenStream(std::unique_ptr<IByteSource> pSource, std::size_t nProbeSize)
{
    // Kept as a member because m_pIo holds only a bare pointer to it.
    m_pSource = std::move(pSource);
    auto* pBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (pBuffer == nullptr) {
        return ZPP_ERR_ALLOC;
    }
    m_pIo = avio_alloc_context(pBuffer, kIoBufferSize, 0, m_pSource.get(), &CAvDemuxer::ReadSource, nullptr, nullptr);
    if (m_pIo == nullptr) {
        // Until the context exists the buffer is still ours; afterwards the destructor frees it
        // through m_pIo.
        av_free(pBuffer);
        return ZPP_ERR_ALLOC;
    }
    const AVInputFormat* pFormat = nullptr;
    // The bytes read for probing are put back into m_pIo, so avformat_open_input below starts at
    // the first one.
    if (av_probe_input_buffer2(m_pIo, &pFormat, "", nullptr, 0, static_cast<unsigned>(nProbeSize)) < 0 ||
        pFormat == nullptr) {
        return ZPP_ERR_FILE_FORMAT;
    }
    // A live stream is taken only in the forms that carry their own framing.
    static const char* const kAllowed[] = {"mpeg", "mpegts", "h264", "hevc"};
    bool bAllowed = false;
    for (const char* pszName : kAllowed) {
        bAllowed = bAllowed || std::strcmp(pFormat->name, pszName) == 0;
    }
    if (!bAllowed) {
        return ZPP_ERR_FILE_FORMAT;
    }
    m_pFmt = avformat_alloc_context();
    if (m_pFmt == nullptr) {
        return ZPP_ERR_ALLOC;
    }
    m_pFmt->pb = m_pIo;
    m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_pFmt->probesize = static_cast<std::int64_t>(nProbeSize);
    // Counted in microseconds: two seconds of stream at most are analysed, which bounds the delay
    // before a live picture.
    m_pFmt->max_analyze_duration = 2 * AV_TIME_BASE;
    if (avformat_open_input(&m_pFmt, nullptr, pFormat, nullptr) < 0) {
        return ZPP_ERR_FILE_FORMAT;  // avformat_open_input freed the context
    }
    return FindStreams();
}

// Gives 1 with a packet, or 0 at the end and on a read error alike. pData points into m_pPacket
// and is valid only until the next Read; pPar belongs to the open container.
int CAvDemuxer::Read(SMediaPacket& stPacket)
{
    if (m_pFmt == nullptr || m_pPacket == nullptr) {
        return 0;
    }
    for (;;) {
        av_packet_unref(m_pPacket);
        if (av_read_frame(m_pFmt, m_pPacket) < 0) {
            return 0;
        }
        const int nIndex = m_pPacket->stream_index;
        // Packets of other streams are dropped; a stream that was not found has a negative index,
        // which no packet matches.
        if (nIndex != m_nVideo && nIndex != m_nAudio) {
            continue;
        }
        const AVStream* pStream = m_pFmt->streams[nIndex];
        const int nSlot = nIndex == m_nVideo ? 0 : 1;
        stPacket.enKind = nIndex == m_nVideo ? EPacketKind::Video : EPacketKind::Audio;
        stPacket.pData = m_pPacket->data;
        stPacket.nSize = m_pPacket->size;
        std::int64_t nTs = m_pPacket->pts != AV_NOPTS_VALUE ? m_pPacket->pts : m_pPacket->dts;
        stPacket.nDurUs = m_pPacket->duration > 0 ? ToMicros(m_pPacket->duration, pStream->time_base) : 0;
        if (nTs != AV_NOPTS_VALUE) {
            stPacket.nPtsUs = ToMicros(nTs, pStream->time_base);
        } else if (m_nLastPts[nSlot] != kNoPts) {
            // Without a time of its own, a packet follows the last one of its stream: 80000 plus a
            // duration of 40000 gives 120000. With no known duration it repeats the last time.
            stPacket.nPtsUs = m_nLastPts[nSlot] + stPacket.nDurUs;
        } else {
            stPacket.nPtsUs = kNoPts;
        }
        // Stored after the fallback too, so a run of packets without times keeps counting on.
        m_nLastPts[nSlot] = stPacket.nPtsUs;
        stPacket.nPos = m_pPacket->pos;
        stPacket.pPar = pStream->codecpar;
        stPacket.uCodec = NativeForAvCodec(pStream->codecpar->codec_id);
        stPacket.bKey = (m_pPacket->flags & AV_PKT_FLAG_KEY) != 0;
        stPacket.bLoss = (m_pPacket->flags & AV_PKT_FLAG_CORRUPT) != 0;
        stPacket.bDiscontinuity = false;
        return 1;
    }
}

// Tries the byte position first where that is exact, then the time, then the position as a last
// resort for the other containers. kNoPts or a negative nPos rules out the respective way.
bool CAvDemuxer::SeekTo(std::int64_t nPos, std::int64_t nPtsUs)
{
    if (m_pFmt == nullptr) {
        return false;
    }
    bool bDone = false;
    // Program and transport streams and raw elementary streams seek by time
    // through their decode timestamps, which with B-frames lie before the
    // presentation times the index keeps, and raw streams carry no times at
    // all: the key frame's own packet position is exact.
    const bool bByPos = m_nSystem == ZPP_SYSTEM_PS || m_nSystem == ZPP_SYSTEM_TS || m_nSystem == ZPP_SYSTEM_H264 ||
                        m_nSystem == ZPP_SYSTEM_H265;
    if (bByPos && nPos >= 0) {
        bDone = av_seek_frame(m_pFmt, -1, nPos, AVSEEK_FLAG_BYTE) >= 0;
    }
    if (!bDone && nPtsUs != kNoPts && m_nVideo >= 0) {
        const AVStream* pStream = m_pFmt->streams[m_nVideo];
        std::int64_t nTs = av_rescale_q(nPtsUs, AVRational{1, 1000000}, pStream->time_base);
        // Backward, so that reading resumes at or before the target and the pictures up to it can
        // be decoded.
        bDone = av_seek_frame(m_pFmt, m_nVideo, nTs, AVSEEK_FLAG_BACKWARD) >= 0;
    }
    if (!bDone && nPos >= 0) {
        bDone = av_seek_frame(m_pFmt, -1, nPos, AVSEEK_FLAG_BYTE) >= 0;
    }
    // Cleared even when the seek failed; otherwise a packet without a time would continue from the
    // old place.
    m_nLastPts[0] = m_nLastPts[1] = kNoPts;
    return bDone;
}

std::int64_t CAvDemuxer::DurationUs() const
{
    if (m_pFmt == nullptr || m_pFmt->duration == AV_NOPTS_VALUE) {
        return 0;
    }
    // Already microseconds, as AV_TIME_BASE is one million.
    return m_pFmt->duration;
}

int CAvDemuxer::FrameRate() const
{
    if (m_pFmt == nullptr || m_nVideo < 0) {
        return 0;
    }
    // The average rate comes first, with r_frame_rate as the substitute when it is unknown. The
    // result is frames per 100 s: 25/1 gives 2500, 30000/1001 gives 2997, and 0 means unknown.
    AVRational r = m_pFmt->streams[m_nVideo]->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0) {
        r = m_pFmt->streams[m_nVideo]->r_frame_rate;
    }
    return (r.num > 0 && r.den > 0) ? static_cast<int>(av_rescale(100, r.num, r.den)) : 0;
}

bool CAvDemuxer::CreationTimeUs(std::int64_t& nUs) const
{
    if (m_pFmt == nullptr) {
        return false;
    }
    const AVDictionaryEntry* pEntry = av_dict_get(m_pFmt->metadata, "creation_time", nullptr, 0);
    // The entry is null when the container has no such tag; nUs is then left as it was.
    return pEntry != nullptr && ParseUtcTime(pEntry->value, nUs);
}

}  // namespace zpp
