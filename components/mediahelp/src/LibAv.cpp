/*
 * Maps the stream's codec values to libavcodec ids and back, and turns codec values and libav
 * error codes into text. Both directions and the names come from scans of one constant table, so a
 * codec is added in one place. The public lookups differ only in the video/audio filter they hand
 * to the two internal scans.
 */
#include "mediahelp/LibAv.h"

#include <cstdio>

#include "packparse/NativeFormat.h"

namespace mediahelp {

namespace {

struct SCodec {
    std::uint16_t uNative;
    AVCodecID eAv;
    bool bVideo;
    const char* pszName;
};
// The scans stop at the first match, so a row repeating an earlier value or id is never reached
// from that side.
constexpr SCodec kCodecs[] = {
    {packparse::kCodecH264, AV_CODEC_ID_H264, true, "H.264"},
    {packparse::kCodecH265, AV_CODEC_ID_HEVC, true, "H.265"},
    {packparse::kCodecMpeg4, AV_CODEC_ID_MPEG4, true, "MPEG-4 Visual"},
    {packparse::kCodecMjpeg, AV_CODEC_ID_MJPEG, true, "Motion JPEG"},
    {packparse::kCodecAv1, AV_CODEC_ID_AV1, true, "AV1"},
    {packparse::kCodecG711A, AV_CODEC_ID_PCM_ALAW, false, "G.711 A-law"},
    {packparse::kCodecG711U, AV_CODEC_ID_PCM_MULAW, false, "G.711 mu-law"},
    {packparse::kCodecG726, AV_CODEC_ID_ADPCM_G726, false, "G.726"},
    {packparse::kCodecAacAdts, AV_CODEC_ID_AAC, false, "AAC"},
};

// nVideo: 1 video only, 0 audio only, -1 either.
AVCodecID AvFor(std::uint16_t uCodec, int nVideo)
{
    for (const SCodec& c : kCodecs) {
        // With nVideo 1, kCodecG711A finds its row but bVideo is false, so the scan runs on and
        // ends in AV_CODEC_ID_NONE.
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

AVCodecID AvCodecForNative(std::uint16_t uCodec)
{
    return AvFor(uCodec, -1);
}
AVCodecID AvVideoCodecForNative(std::uint16_t uCodec)
{
    return AvFor(uCodec, 1);
}
AVCodecID AvAudioCodecForNative(std::uint16_t uCodec)
{
    return AvFor(uCodec, 0);
}

std::uint16_t NativeForAvCodec(AVCodecID eId)
{
    return NativeFor(eId, -1);
}
std::uint16_t NativeVideoForAvCodec(AVCodecID eId)
{
    return NativeFor(eId, 1);
}
std::uint16_t NativeAudioForAvCodec(AVCodecID eId)
{
    return NativeFor(eId, 0);
}

const char* NativeCodecName(std::uint16_t uCodec)
{
    if (uCodec == packparse::kCodecNone) {
        return "none";
    }
    for (const SCodec& c : kCodecs) {
        if (c.uNative == uCodec) {
            return c.pszName;
        }
    }
    return "other";
}

std::string NativeCodecText(std::uint16_t uCodec)
{
    const std::string strName = NativeCodecName(uCodec);
    // "other" doubles as the marker for an unknown value; a table row of that name would be
    // printed as a number.
    if (strName != "other") {
        return strName;
    }
    char szText[32];
    std::snprintf(szText, sizeof(szText), "codec 0x%04x", uCodec);
    return szText;
}

std::string AvErrorText(int nError)
{
    char szText[AV_ERROR_MAX_STRING_SIZE] = {};
    // The result can be ignored: av_strerror writes a generic text even when it returns a failure.
    av_strerror(nError, szText, sizeof(szText));
    return szText;
}

}  // namespace mediahelp
