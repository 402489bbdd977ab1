#include "mediahelp/LibAv.h"

#include "packparse/NativeFormat.h"

namespace mediahelp {

namespace {

struct SCodec {
    std::uint16_t uNative;
    AVCodecID eAv;
    bool bVideo;
};
constexpr SCodec kCodecs[] = {
    {packparse::kCodecH264, AV_CODEC_ID_H264, true},
    {packparse::kCodecH265, AV_CODEC_ID_HEVC, true},
    {packparse::kCodecMpeg4, AV_CODEC_ID_MPEG4, true},
    {packparse::kCodecMjpeg, AV_CODEC_ID_MJPEG, true},
    {packparse::kCodecAv1, AV_CODEC_ID_AV1, true},
    {packparse::kCodecG711A, AV_CODEC_ID_PCM_ALAW, false},
    {packparse::kCodecG711U, AV_CODEC_ID_PCM_MULAW, false},
    {packparse::kCodecG726, AV_CODEC_ID_ADPCM_G726, false},
    {packparse::kCodecAacAdts, AV_CODEC_ID_AAC, false},
};

// nVideo: 1 video only, 0 audio only, -1 either.
AVCodecID AvFor(std::uint16_t uCodec, int nVideo)
{
    for (const SCodec& c : kCodecs) {
        if (c.uNative == uCodec && (nVideo < 0 || c.bVideo == (nVideo == 1))) {
            return c.eAv;
        }
    }
    return AV_CODEC_ID_NONE;
}

std::uint16_t NativeFor(AVCodecID eId, int nVideo)
{
    for (const SCodec& c : kCodecs) {
        if (c.eAv == eId && (nVideo < 0 || c.bVideo == (nVideo == 1))) {
            return c.uNative;
        }
    }
    return packparse::kCodecNone;
}

}  // namespace

AVCodecID AvCodecForNative(std::uint16_t uCodec) { return AvFor(uCodec, -1); }
AVCodecID AvVideoCodecForNative(std::uint16_t uCodec) { return AvFor(uCodec, 1); }
AVCodecID AvAudioCodecForNative(std::uint16_t uCodec) { return AvFor(uCodec, 0); }

std::uint16_t NativeForAvCodec(AVCodecID eId) { return NativeFor(eId, -1); }
std::uint16_t NativeVideoForAvCodec(AVCodecID eId) { return NativeFor(eId, 1); }
std::uint16_t NativeAudioForAvCodec(AVCodecID eId) { return NativeFor(eId, 0); }

std::string AvErrorText(int nError)
{
    char szText[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nError, szText, sizeof(szText));
    return szText;
}

}  // namespace mediahelp
