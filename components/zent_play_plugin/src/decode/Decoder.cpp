#include "decode/Decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "decode/PackedFramePool.h"
#include "decode/Picture.h"
#include "mediahelp/LibAv.h"
#include "packparse/NativeFormat.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {

// The plugin's codec values are the native stream format's.
static_assert(ZPP_CODEC_NONE == packparse::kCodecNone);
static_assert(ZPP_CODEC_H264 == packparse::kCodecH264);
static_assert(ZPP_CODEC_H265 == packparse::kCodecH265);
static_assert(ZPP_CODEC_MPEG4 == packparse::kCodecMpeg4);
static_assert(ZPP_CODEC_MJPEG == packparse::kCodecMjpeg);
static_assert(ZPP_CODEC_AV1 == packparse::kCodecAv1);
static_assert(ZPP_CODEC_G711A == packparse::kCodecG711A);
static_assert(ZPP_CODEC_G711U == packparse::kCodecG711U);
static_assert(ZPP_CODEC_G726 == packparse::kCodecG726);
static_assert(ZPP_CODEC_AAC == packparse::kCodecAacAdts);

// A picture's duration when neither the stream nor the codec tells one:
// 25 frames a second, as libavformat assumes for raw streams.
constexpr std::int64_t kDefaultFrameUs = 40000;
// A time this far behind the previous picture's is a new start, not a stale
// repeat.
constexpr std::int64_t kMaxStaleUs = 1000000;
// Suspect packets remembered until their picture comes out: more than any
// decoder holds back.
constexpr std::size_t kMaxSuspect = 64;

}  // namespace

int AvCodecForNative(std::uint16_t uCodec)
{
    return mediahelp::AvCodecForNative(uCodec);
}

std::uint16_t NativeForAvCodec(int nAvCodec)
{
    const std::uint16_t uCodec = mediahelp::NativeForAvCodec(static_cast<AVCodecID>(nAvCodec));
    return uCodec == packparse::kCodecNone ? ZPP_CODEC_OTHER : uCodec;
}

bool HaveDecoder(std::uint16_t uCodec)
{
    int nId = AvCodecForNative(uCodec);
    return nId != AV_CODEC_ID_NONE && avcodec_find_decoder(static_cast<AVCodecID>(nId)) != nullptr;
}

CDecoder::CDecoder() : m_nLastPts(AV_NOPTS_VALUE) {}

CDecoder::~CDecoder()
{
    Close();
}

void CDecoder::Close()
{
    avcodec_free_context(&m_pCtx);
    m_pPool.reset();
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrame);
    m_uCodec = 0;
    m_pPar = nullptr;
}

std::uint32_t CDecoder::Open(std::uint16_t uCodec, const AVCodecParameters* pPar, const SDecodeSetup& stSetup)
{
    Close();
    AVCodecID enId = pPar ? pPar->codec_id : static_cast<AVCodecID>(AvCodecForNative(uCodec));
    const AVCodec* pCodec = avcodec_find_decoder(enId);
    if (pCodec == nullptr) {
        return ZPP_ERR_CODEC;
    }
    m_pCtx = avcodec_alloc_context3(pCodec);
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    if (m_pCtx == nullptr || m_pPacket == nullptr || m_pFrame == nullptr) {
        Close();
        return ZPP_ERR_ALLOC;
    }
    if (pPar != nullptr) {
        if (avcodec_parameters_to_context(m_pCtx, pPar) < 0) {
            Close();
            return ZPP_ERR_CODEC;
        }
    } else if (pCodec->type == AVMEDIA_TYPE_AUDIO && m_pCtx->sample_rate == 0) {
        // The native audio codecs without a header are 8 kHz mono.
        if (enId != AV_CODEC_ID_AAC) {
            m_pCtx->sample_rate = 8000;
            av_channel_layout_default(&m_pCtx->ch_layout, 1);
        }
        if (enId == AV_CODEC_ID_ADPCM_G726) {
            m_pCtx->bits_per_coded_sample = 4;
            m_pCtx->bit_rate = 32000;
        }
    }
    // Timestamps travel in microseconds in both directions.
    m_pCtx->pkt_timebase = AVRational{1, 1000000};
    if (pCodec->type == AVMEDIA_TYPE_VIDEO) {
        m_pCtx->thread_count = stSetup.nThreads;
        m_pCtx->thread_type =
            (stSetup.bLowDelay && stSetup.nThreads == 0) ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
        m_pCtx->skip_frame =
            stSetup.bKeyOnly ? AVDISCARD_NONKEY : (stSetup.bSkipBFrames ? AVDISCARD_BIDIR : AVDISCARD_DEFAULT);
        m_nSkipFrame = m_pCtx->skip_frame;
        m_pCtx->error_concealment = stSetup.bConceal ? (FF_EC_GUESS_MVS | FF_EC_DEBLOCK) : 0;
        // Pictures decoded straight into the callbacks' packed form where
        // the size allows.
        m_pPool.reset(new (std::nothrow) CPackedFramePool());
        if (m_pPool) {
            m_pPool->Attach(m_pCtx);
        }
    }
    if (avcodec_open2(m_pCtx, pCodec, nullptr) < 0) {
        Close();
        return ZPP_ERR_CODEC;
    }
    m_uCodec = uCodec;
    m_pPar = pPar;
    m_bCatchUp = false;
    m_bSkipCorrupt = stSetup.bSkipCorrupt;
    m_bCountNoPicture = !stSetup.bSkipBFrames;
    m_nIn = m_nOut = 0;
    return ZPP_OK;
}

bool CDecoder::Serves(std::uint16_t uCodec, const AVCodecParameters* pPar) const
{
    return m_pCtx != nullptr && m_uCodec == uCodec && m_pPar == pPar;
}

void CDecoder::Time(AVFrame* pFrame)
{
    if (m_pCtx->codec_type != AVMEDIA_TYPE_VIDEO) {
        if (pFrame->pts == AV_NOPTS_VALUE) {
            pFrame->pts = pFrame->best_effort_timestamp;
        }
        return;
    }
    std::int64_t nDur = FrameDurationUs(pFrame);
    if (nDur <= 0 && m_pCtx->framerate.num > 0 && m_pCtx->framerate.den > 0) {
        // The codec's own frame rate (H.264/H.265 timing information).
        nDur = av_rescale(1000000, m_pCtx->framerate.den, m_pCtx->framerate.num);
        SetFrameDurationUs(pFrame, nDur);
    }
    std::int64_t nPts = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : pFrame->best_effort_timestamp;
    // A picture without a time, or with the time of the one before (sources
    // that stamp only some frames, or none), follows the previous picture by
    // one frame; a step back of a second or more is the stream starting again.
    const bool bStale = nPts == AV_NOPTS_VALUE ||
                        (m_nLastPts != AV_NOPTS_VALUE && nPts <= m_nLastPts && m_nLastPts - nPts < kMaxStaleUs);
    if (bStale) {
        nPts = m_nLastPts != AV_NOPTS_VALUE ? m_nLastPts + (nDur > 0 ? nDur : kDefaultFrameUs) : 0;
    }
    pFrame->pts = nPts;
    m_nLastPts = nPts;
}

void CDecoder::Settle(bool bAll)
{
    std::uint64_t nHeld = 0;
    if (!bAll) {
        // What the decoder may hold back: its reordering delay and, with
        // frame threads, one picture per further thread.
        nHeld = static_cast<std::uint64_t>(std::max(m_pCtx->has_b_frames, 0));
        if ((m_pCtx->active_thread_type & FF_THREAD_FRAME) != 0 && m_pCtx->thread_count > 1) {
            nHeld += static_cast<std::uint64_t>(m_pCtx->thread_count - 1);
        }
    }
    if (m_nIn > m_nOut + nHeld) {
        if (m_bCountNoPicture && !m_bCatchUp) {
            m_nNoPicture += m_nIn - m_nOut - nHeld;
        }
        m_nOut = m_nIn - nHeld;
    }
}

void CDecoder::Receive(const FrameSink& sink)
{
    while (avcodec_receive_frame(m_pCtx, m_pFrame) == 0) {
        ++m_nOut;
        bool bDamaged = (m_pFrame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || m_pFrame->decode_error_flags != 0;
        auto it = std::find(m_vecSuspectPts.begin(), m_vecSuspectPts.end(), m_pFrame->pts);
        if (it != m_vecSuspectPts.end() && m_pFrame->pts != AV_NOPTS_VALUE) {
            m_vecSuspectPts.erase(it);
            bDamaged = true;
        }
        m_nDamaged += bDamaged ? 1 : 0;
        if (m_bSkipCorrupt && bDamaged) {
            ++m_nSkipped;
        } else {
            Time(m_pFrame);
            sink(m_pFrame);
        }
        av_frame_unref(m_pFrame);
    }
}

bool CDecoder::Decode(const std::uint8_t* pData, int nSize, std::int64_t nPtsUs, std::int64_t nDurUs, bool bKey,
                      const FrameSink& sink, bool bSuspect)
{
    if (m_pCtx == nullptr || nSize <= 0) {
        return false;
    }
    if (bSuspect && nPtsUs != AV_NOPTS_VALUE) {
        if (m_vecSuspectPts.size() >= kMaxSuspect) {
            m_vecSuspectPts.erase(m_vecSuspectPts.begin());
        }
        m_vecSuspectPts.push_back(nPtsUs);
    }
    av_packet_unref(m_pPacket);
    if (av_new_packet(m_pPacket, nSize) < 0) {
        return false;
    }
    std::memcpy(m_pPacket->data, pData, static_cast<std::size_t>(nSize));
    m_pPacket->pts = nPtsUs;
    m_pPacket->dts = AV_NOPTS_VALUE;
    m_pPacket->duration = nDurUs;
    if (bKey) {
        m_pPacket->flags |= AV_PKT_FLAG_KEY;
    }
    int nRet = avcodec_send_packet(m_pCtx, m_pPacket);
    if (nRet == AVERROR(EAGAIN)) {
        // The decoder's output is full: take it, then hand the packet again.
        Receive(sink);
        nRet = avcodec_send_packet(m_pCtx, m_pPacket);
    }
    Receive(sink);
    if (nRet == 0) {
        ++m_nIn;
        Settle(false);
    }
    return nRet == 0;
}

void CDecoder::SetCatchUp(bool bCatchUp)
{
    if (m_pCtx == nullptr || m_pCtx->codec_type != AVMEDIA_TYPE_VIDEO || bCatchUp == m_bCatchUp) {
        return;
    }
    m_bCatchUp = bCatchUp;
    m_pCtx->skip_frame =
        static_cast<AVDiscard>(bCatchUp ? std::max<int>(m_nSkipFrame, AVDISCARD_NONREF) : m_nSkipFrame);
    if (!bCatchUp) {
        // Packets left out on the way may still be in the decoder's delay:
        // they gave no picture by design.
        m_nOut = std::max(m_nOut, m_nIn);
    }
}

void CDecoder::Drain(const FrameSink& sink)
{
    if (m_pCtx == nullptr) {
        return;
    }
    avcodec_send_packet(m_pCtx, nullptr);
    Receive(sink);
    Settle(true);
    m_nIn = m_nOut = 0;
    // A drained decoder takes no more packets until it is flushed.
    avcodec_flush_buffers(m_pCtx);
}

void CDecoder::Flush()
{
    SetCatchUp(false);
    m_nLastPts = AV_NOPTS_VALUE;
    m_vecSuspectPts.clear();
    m_nIn = m_nOut = 0;
    if (m_pCtx != nullptr) {
        avcodec_flush_buffers(m_pCtx);
    }
}

}  // namespace zpp
