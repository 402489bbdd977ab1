// The native stream format's codec values in libavcodec's terms and by
// name, libav's error text, and owners that free libav objects however a
// scope is left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace mediahelp {

// ---- Codecs (packparse::kCodec* values) -------------------------------------

// AV_CODEC_ID_NONE for a value that names no video or audio codec.
AVCodecID AvCodecForNative(std::uint16_t uCodec);
// As AvCodecForNative, but only for a video (audio) codec: a video packet
// that names an audio codec has none.
AVCodecID AvVideoCodecForNative(std::uint16_t uCodec);
AVCodecID AvAudioCodecForNative(std::uint16_t uCodec);

// packparse::kCodecNone for a codec the format has no value for.
std::uint16_t NativeForAvCodec(AVCodecID eId);
std::uint16_t NativeVideoForAvCodec(AVCodecID eId);
std::uint16_t NativeAudioForAvCodec(AVCodecID eId);

// The codec's name ("H.264", "G.711 A-law"): "none" for kCodecNone, "other"
// for a value that names no video or audio codec.
const char* NativeCodecName(std::uint16_t uCodec);
// The name, "codec 0x...." for a value that names no codec.
std::string NativeCodecText(std::uint16_t uCodec);

// ---- Errors ------------------------------------------------------------------

// av_strerror's description of a libav error code (one made up from the
// number where libav has none).
std::string AvErrorText(int nError);

// ---- Owners -------------------------------------------------------------------

struct SAvFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(AVBSFContext* p) const { av_bsf_free(&p); }
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// A demuxer's context, opened by avformat_open_input.
struct SAvCloseInput {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// A muxer's context, with the file it writes to if one was opened.
struct SAvCloseOutput {
    void operator()(AVFormatContext* p) const
    {
        if (p->pb != nullptr) {
            avio_closep(&p->pb);
        }
        avformat_free_context(p);
    }
};

using FramePtr = std::unique_ptr<AVFrame, SAvFree>;
using PacketPtr = std::unique_ptr<AVPacket, SAvFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, SAvFree>;
using BsfPtr = std::unique_ptr<AVBSFContext, SAvFree>;
using DictPtr = std::unique_ptr<AVDictionary, SAvFree>;
using SwsPtr = std::unique_ptr<SwsContext, SAvFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, SAvCloseInput>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, SAvCloseOutput>;

// A scaler that functions keeping one across calls (sws_getCachedContext)
// fill in through Slot(); freed when the scope is left, an exception
// included.
class CSwsSlot {
public:
    CSwsSlot() = default;
    CSwsSlot(const CSwsSlot&) = delete;
    CSwsSlot& operator=(const CSwsSlot&) = delete;
    ~CSwsSlot() { sws_freeContext(m_pSws); }

    SwsContext** Slot() { return &m_pSws; }

private:
    SwsContext* m_pSws = nullptr;
};

}  // namespace mediahelp
