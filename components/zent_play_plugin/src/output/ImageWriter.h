// Still images of decoded pictures: JPEG and BMP encoding, for snapshots and
// the ConvertTo*File controls. Every function is safe to call from several
// threads at once (several ports snapshot together): nothing is shared.
#ifndef ZPP_IMAGE_WRITER_H
#define ZPP_IMAGE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zent_play_plugin.h"

namespace zpp {

// Larger pictures are refused: no decoder here produces them, and the limit
// keeps every size computation far from overflow.
constexpr int kMaxImageSide = 16384;

// A view of one 8-bit 4:2:0 picture; planes may have padded rows.
// Chroma planes are (nWidth+1)/2 x (nHeight+1)/2 samples; strides are bytes
// and must be at least the plane's width (no bottom-up views).
struct SI420View {
    const std::uint8_t* pY = nullptr;
    const std::uint8_t* pU = nullptr;
    const std::uint8_t* pV = nullptr;
    int nStrideY = 0, nStrideU = 0, nStrideV = 0;
    int nWidth = 0, nHeight = 0;
    bool bFullRange = false;  // JPEG-range samples (yuvj420p) rather than TV range
};

// Bytes of a tightly packed I420 picture: w*h + 2*((w+1)/2)*((h+1)/2);
// 0 for a width or height <= 0.
std::size_t PackedI420Size(int nWidth, int nHeight);

// View over a packed I420 buffer (Y, then U, then V, no padding) of
// PackedI420Size(nWidth, nHeight) bytes. A null buffer or a bad size gives a
// view without planes, which the encoders refuse.
SI420View PackedI420View(const std::uint8_t* pData, int nWidth, int nHeight, bool bFullRange = false);

// Baseline 4:2:0 JPEG of the picture at quality 1..100. JPEG stores
// full-range samples, so TV-range input is expanded first; otherwise black
// would come out grey and the picture would lose contrast.
// ZPP_OK, ZPP_ERR_PARAM, ZPP_ERR_ALLOC or ZPP_ERR_ENCODE; vecOut is empty
// after a failure.
std::uint32_t EncodeJpeg(const SI420View& stPic, int nQuality, std::vector<std::uint8_t>& vecOut);

// Windows BMP: file header + 40-byte info header, 24-bit BGR, bottom-up rows
// padded to 4 bytes, BT.601 colours of the picture's range.
// Same results as EncodeJpeg.
std::uint32_t EncodeBmp(const SI420View& stPic, std::vector<std::uint8_t>& vecOut);

// Writes the bytes to a file, created or truncated. ZPP_ERR_PARAM for a null
// path, ZPP_ERR_FILE_WRITE when the file cannot be created or not all of it
// reaches the file (a short write, a failing close). A failed write may leave
// a partial file behind.
std::uint32_t WriteWholeFile(const char* pszPath, const std::vector<std::uint8_t>& vecData);

enum class EImageKind { Jpeg, Bmp };

// The kind a snapshot path asks for: ".bmp" (any case) is BMP, anything else
// (a null path included) JPEG.
EImageKind ImageKindForPath(const char* pszPath);

// Encodes the picture as the kind and writes it to the path. nQuality is the
// JPEG quality (1..100) and is not looked at for BMP.
std::uint32_t SaveImage(const SI420View& stPic, EImageKind enKind, int nQuality, const char* pszPath);

}  // namespace zpp

#endif
