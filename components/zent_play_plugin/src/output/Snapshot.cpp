/*
 * Turns a decoded picture into a BMP or JPEG image, in memory or in a file. The encoders read I420
 * planes through a view, which either points into the frame or into a converted copy. Saving
 * encodes to memory first, so a failed encode never reaches the file write.
 */
#include "output/Snapshot.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "decode/Picture.h"
#include "output/JpegQuality.h"

namespace zpp {

namespace {

bool ViewOf(const AVFrame* pFrame, std::vector<std::uint8_t>& vecScratch, SwsContext** ppSws, SI420View& stView)
{
    const bool bFull = IsFullRange(pFrame);
    // Already 8-bit 4:2:0: the view borrows the frame's own planes, so the frame must outlive it.
    if (pFrame->format == AV_PIX_FMT_YUV420P || pFrame->format == AV_PIX_FMT_YUVJ420P) {
        stView.pY = pFrame->data[0];
        stView.pU = pFrame->data[1];
        stView.pV = pFrame->data[2];
        stView.nStrideY = pFrame->linesize[0];
        stView.nStrideU = pFrame->linesize[1];
        stView.nStrideV = pFrame->linesize[2];
        stView.nWidth = pFrame->width;
        stView.nHeight = pFrame->height;
        stView.bFullRange = bFull;
        return true;
    }
    if (!PackI420(pFrame, vecScratch, ppSws)) {
        return false;
    }
    // Here the view points into vecScratch, which must not be resized or reused until the encoder
    // is done.
    stView = PackedI420View(vecScratch.data(), pFrame->width, pFrame->height, bFull);
    return true;
}

}  // namespace

std::uint32_t EncodePicture(const AVFrame* pFrame, EImageKind enKind, std::vector<std::uint8_t>& vecOut,
                            std::vector<std::uint8_t>& vecScratch, SwsContext** ppSws)
{
    SI420View stView;
    // A null frame and a failed conversion give the same error.
    if (pFrame == nullptr || !ViewOf(pFrame, vecScratch, ppSws, stView)) {
        return ZPP_ERR_ENCODE;
    }
    return enKind == EImageKind::Bmp ? EncodeBmp(stView, vecOut) : EncodeJpeg(stView, GetJpegQuality(), vecOut);
}

std::uint32_t SavePicture(const AVFrame* pFrame, const char* pszPath, EImageKind enKind,
                          std::vector<std::uint8_t>& vecScratch, SwsContext** ppSws)
{
    std::vector<std::uint8_t> vecImage;
    std::uint32_t uError = EncodePicture(pFrame, enKind, vecImage, vecScratch, ppSws);
    return uError != ZPP_OK ? uError : WriteWholeFile(pszPath, vecImage);
}

}  // namespace zpp
