/*
 * Turns decoded frames into what the outputs hand out: tightly packed I420 for pictures,
 * interleaved 16-bit samples for sound, and the information record that goes with a picture.
 * PackedI420 is the cheap way in: it returns the frame's own memory when the planes already lie
 * back to back, and otherwise falls back on PackI420, which copies the planes or converts them
 * through libswscale. Nothing is kept here between calls; the output vector and the cached
 * converter belong to the caller, so two threads must not share them.
 */
#include "decode/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
}

namespace zpp {

// av_frame_free accepts null, so a picture that only marks the end of the source needs no special
// case.
SPicture::~SPicture()
{
    av_frame_free(&pFrame);
}

// The YUVJ formats mean full range by themselves, even when color_range was left unspecified. An
// unspecified range with any other format counts as limited.
bool IsFullRange(const AVFrame* pFrame)
{
    return pFrame->color_range == AVCOL_RANGE_JPEG || pFrame->format == AV_PIX_FMT_YUVJ420P ||
           pFrame->format == AV_PIX_FMT_YUVJ422P || pFrame->format == AV_PIX_FMT_YUVJ444P;
}

std::int64_t FrameDurationUs(const AVFrame* pFrame)
{
    // The field was renamed in libavutil 57.30.
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return pFrame->duration;
#else
    return pFrame->pkt_duration;
#endif
}

void SetFrameDurationUs(AVFrame* pFrame, std::int64_t nDurUs)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    pFrame->duration = nDurUs;
#else
    pFrame->pkt_duration = nDurUs;
#endif
}

namespace {

// The source offset is signed because libavcodec allows a negative stride (rows stored bottom up);
// the destination has no padding, so its row length is nDstW itself.
void CopyPlane(std::uint8_t* pDst, int nDstW, const std::uint8_t* pSrc, int nStride, int nW, int nH)
{
    for (int y = 0; y < nH; ++y) {
        std::memcpy(pDst + static_cast<std::size_t>(y) * nDstW, pSrc + static_cast<std::ptrdiff_t>(y) * nStride,
                    static_cast<std::size_t>(nW));
    }
}

}  // namespace

bool PackI420(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut, SwsContext** ppSws)
{
    const int nW = pFrame->width;
    const int nH = pFrame->height;
    if (nW <= 0 || nH <= 0) {
        return false;
    }
    // Chroma rounds up, so an odd last column or row keeps its colour: 5x3 gives 3x2 chroma planes
    // and 15 + 2 * 6 = 27 bytes.
    const int nCw = (nW + 1) / 2;
    const int nCh = (nH + 1) / 2;
    const std::size_t nY = static_cast<std::size_t>(nW) * nH;
    const std::size_t nC = static_cast<std::size_t>(nCw) * nCh;
    vecOut.resize(nY + 2 * nC);
    std::uint8_t* pY = vecOut.data();
    std::uint8_t* pU = pY + nY;
    std::uint8_t* pV = pU + nC;
    if (pFrame->format == AV_PIX_FMT_YUV420P || pFrame->format == AV_PIX_FMT_YUVJ420P) {
        CopyPlane(pY, nW, pFrame->data[0], pFrame->linesize[0], nW, nH);
        CopyPlane(pU, nCw, pFrame->data[1], pFrame->linesize[1], nCw, nCh);
        CopyPlane(pV, nCw, pFrame->data[2], pFrame->linesize[2], nCw, nCh);
        return true;
    }
    *ppSws = sws_getCachedContext(*ppSws, nW, nH, static_cast<AVPixelFormat>(pFrame->format), nW, nH,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // sws_getCachedContext frees the old converter when size or format changed, so its result must
    // replace *ppSws even when it is null.
    if (*ppSws == nullptr) {
        return false;
    }
    // The samples keep their range: a full-range source stays full range,
    // as the frame information says.
    const int nRange = IsFullRange(pFrame) ? 1 : 0;
    const int* pCoeffs = sws_getCoefficients(SWS_CS_DEFAULT);
    // Set for each picture, since the cached converter is matched by size and format, not by
    // range. Equal coefficients and ranges on both sides leave the colours alone; 0, 1 << 16 and 1
    // << 16 are neutral brightness, contrast and saturation in 16.16 fixed point.
    sws_setColorspaceDetails(*ppSws, pCoeffs, nRange, pCoeffs, nRange, 0, 1 << 16, 1 << 16);
    std::uint8_t* arrDst[4] = {pY, pU, pV, nullptr};
    int arrStride[4] = {nW, nCw, nCw, 0};
    return sws_scale(*ppSws, pFrame->data, pFrame->linesize, 0, nH, arrDst, arrStride) == nH;
}

// The result is valid only while the frame keeps its buffer and vecOut is not touched; on failure
// it is null and nSize is 0.
const std::uint8_t* PackedI420(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut, SwsContext** ppSws,
                               std::size_t& nSize)
{
    const int nW = pFrame->width;
    const int nH = pFrame->height;
    nSize = 0;
    if (nW <= 0 || nH <= 0) {
        return nullptr;
    }
    const int nCw = (nW + 1) / 2;
    const std::size_t nY = static_cast<std::size_t>(nW) * nH;
    const std::size_t nC = static_cast<std::size_t>(nCw) * ((nH + 1) / 2);
    const AVBufferRef* pBuf = pFrame->buf[0];
    // Every plane must follow the last without a gap, and all must lie inside buf[0]. A 1920-wide
    // picture cropped from 1088 to 1080 rows fails here, as U starts eight rows too late, and is
    // copied.
    if ((pFrame->format == AV_PIX_FMT_YUV420P || pFrame->format == AV_PIX_FMT_YUVJ420P) && pBuf != nullptr &&
        pFrame->linesize[0] == nW && pFrame->linesize[1] == nCw && pFrame->linesize[2] == nCw &&
        pFrame->data[1] == pFrame->data[0] + nY && pFrame->data[2] == pFrame->data[1] + nC &&
        pFrame->data[0] >= pBuf->data && pFrame->data[2] + nC <= pBuf->data + pBuf->size) {
        // Counted from the planes, because the buffer may be longer than the picture.
        nSize = nY + 2 * nC;
        return pFrame->data[0];
    }
    if (!PackI420(pFrame, vecOut, ppSws)) {
        return nullptr;
    }
    nSize = vecOut.size();
    return vecOut.data();
}

ZPP_FRAME_INFO VideoFrameInfo(const SPicture& stPic)
{
    // Fields not set below stay zero; a picture without a frame reports size 0x0 and limited
    // range.
    ZPP_FRAME_INFO stInfo{};
    stInfo.nStructSize = sizeof(ZPP_FRAME_INFO);
    stInfo.nType = ZPP_FRAME_VIDEO;
    stInfo.nCodec = stPic.uCodec;
    stInfo.nWidth = stPic.pFrame ? stPic.pFrame->width : 0;
    stInfo.nHeight = stPic.pFrame ? stPic.pFrame->height : 0;
    // Holds for every source format, since packing converts to I420.
    stInfo.nPixelFormat = ZPP_PIXEL_I420;
    stInfo.nColorRange = (stPic.pFrame && IsFullRange(stPic.pFrame)) ? ZPP_RANGE_FULL : ZPP_RANGE_LIMITED;
    stInfo.nFrameRate = stPic.nFrameRate;
    stInfo.nFrameNum = stPic.nFrameNum;
    stInfo.bKeyFrame = stPic.bKey ? 1 : 0;
    stInfo.nTimestamp = stPic.nPtsUs;
    return stInfo;
}

namespace {

// Planar sound has one array per channel, packed sound a single one: in stereo, channel 1 of
// sample 3 is element 3 * 2 + 1 = 7. extended_data is used because data has too few pointers for
// many channels. pOut must have room for nb_samples * channels values.
template <typename T, typename F>
void Interleave(const AVFrame* pFrame, bool bPlanar, std::int16_t* pOut, F convert)
{
    const int nCh = pFrame->ch_layout.nb_channels;
    for (int i = 0; i < pFrame->nb_samples; ++i) {
        for (int c = 0; c < nCh; ++c) {
            const T* p = bPlanar ? reinterpret_cast<const T*>(pFrame->extended_data[c]) + i
                                 : reinterpret_cast<const T*>(pFrame->extended_data[0]) + i * nCh + c;
            *pOut++ = convert(*p);
        }
    }
}

// The scaling libswresample uses, so the samples equal ffmpeg's own.
std::int16_t FromFloat(float f)
{
    // 0.5 becomes 16384; 1.0 would become 32768, one more than fits, and is clamped to 32767.
    long v = std::lrint(static_cast<double>(f) * 32768.0);
    return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
}

}  // namespace

bool PackS16(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut)
{
    const int nCh = pFrame->ch_layout.nb_channels;
    if (nCh <= 0 || pFrame->nb_samples <= 0) {
        return false;
    }
    vecOut.resize(static_cast<std::size_t>(pFrame->nb_samples) * nCh * sizeof(std::int16_t));
    auto* pOut = reinterpret_cast<std::int16_t*>(vecOut.data());
    switch (pFrame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        Interleave<std::int16_t>(pFrame, pFrame->format == AV_SAMPLE_FMT_S16P, pOut, [](std::int16_t s) { return s; });
        return true;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        // Keeps the upper 16 bits, without rounding or dither.
        Interleave<std::int32_t>(pFrame, pFrame->format == AV_SAMPLE_FMT_S32P, pOut,
                                 [](std::int32_t s) { return static_cast<std::int16_t>(s >> 16); });
        return true;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        Interleave<float>(pFrame, pFrame->format == AV_SAMPLE_FMT_FLTP, pOut, FromFloat);
        return true;
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        // Unsigned 8-bit sound is centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        Interleave<std::uint8_t>(pFrame, pFrame->format == AV_SAMPLE_FMT_U8P, pOut,
                                 [](std::uint8_t s) { return static_cast<std::int16_t>((s - 128) << 8); });
        return true;
    default:
        // vecOut has been resized by now but holds no samples of this frame, so the caller must
        // heed the result.
        return false;
    }
}

}  // namespace zpp
