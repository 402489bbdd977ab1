#include "output/ImageWriter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <turbojpeg.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "mediahelp/LibAv.h"
#include "platform/Platform.h"

namespace zpp {

namespace {

int ChromaSide(int nSide)
{
    return (nSide + 1) / 2;
}

bool IsValidView(const SI420View& stPic)
{
    if (stPic.nWidth <= 0 || stPic.nHeight <= 0 || stPic.nWidth > kMaxImageSide || stPic.nHeight > kMaxImageSide) {
        return false;
    }
    if (stPic.pY == nullptr || stPic.pU == nullptr || stPic.pV == nullptr) {
        return false;
    }
    const int nCw = ChromaSide(stPic.nWidth);
    return stPic.nStrideY >= stPic.nWidth && stPic.nStrideU >= nCw && stPic.nStrideV >= nCw;
}

std::size_t AlignUp(std::size_t n, std::size_t nAlign)
{
    return (n + nAlign - 1) / nAlign * nAlign;
}

// One plane held by this module, in whatever layout the next step wants.
struct SPlane {
    std::vector<std::uint8_t> vecData;
    int nStride = 0;
};

// Copies nH rows of nW samples into rows of stDst.nStride bytes, mapping
// every sample through the table when there is one, then repeats the last
// column up to nOutW and the last row up to nOutH.
void CopyPlane(SPlane& stDst, const std::uint8_t* pSrc, int nSrcStride, int nW, int nH, int nOutW, int nOutH,
               const std::array<std::uint8_t, 256>* pMap)
{
    const std::size_t nDstStride = static_cast<std::size_t>(stDst.nStride);
    for (int y = 0; y < nH; ++y) {
        const std::uint8_t* pIn = pSrc + static_cast<std::ptrdiff_t>(y) * nSrcStride;
        std::uint8_t* pOut = stDst.vecData.data() + static_cast<std::size_t>(y) * nDstStride;
        if (pMap == nullptr) {
            std::memcpy(pOut, pIn, static_cast<std::size_t>(nW));
        } else {
            for (int x = 0; x < nW; ++x) {
                pOut[x] = (*pMap)[pIn[x]];
            }
        }
        std::memset(pOut + nW, pOut[nW - 1], static_cast<std::size_t>(nOutW - nW));
    }
    for (int y = nH; y < nOutH; ++y) {
        std::memcpy(stDst.vecData.data() + static_cast<std::size_t>(y) * nDstStride,
                    stDst.vecData.data() + static_cast<std::size_t>(nH - 1) * nDstStride,
                    static_cast<std::size_t>(nOutW));
    }
}

// TV range puts black..white at 16..235 in luma and the chroma extremes at
// 16..240 around 128; the maps stretch those spans over 0..255.
std::array<std::uint8_t, 256> MakeRangeMap(double dFixedIn, double dFixedOut, double dScale)
{
    std::array<std::uint8_t, 256> arr{};
    for (int i = 0; i < 256; ++i) {
        const double d = (i - dFixedIn) * dScale + dFixedOut;
        arr[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(d <= 0.0 ? 0 : (d >= 255.0 ? 255 : std::lround(d)));
    }
    return arr;
}

const std::array<std::uint8_t, 256>& LumaToFull()
{
    static const std::array<std::uint8_t, 256> s_arr = MakeRangeMap(16.0, 0.0, 255.0 / 219.0);
    return s_arr;
}

const std::array<std::uint8_t, 256>& ChromaToFull()
{
    static const std::array<std::uint8_t, 256> s_arr = MakeRangeMap(128.0, 128.0, 255.0 / 224.0);
    return s_arr;
}

struct STjDestroy {
    void operator()(void* hTj) const { tjDestroy(hTj); }
};

struct STjFree {
    void operator()(unsigned char* p) const { tjFree(p); }
};

void PutLe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

std::uint32_t EncodeJpegChecked(const SI420View& stPic, int nQuality, std::vector<std::uint8_t>& vecOut)
{
    const int nW = stPic.nWidth;
    const int nH = stPic.nHeight;
    const int nCw = ChromaSide(nW);
    const int nCh = ChromaSide(nH);

    // TurboJPEG reads the luma plane with both sides rounded up to even (two
    // luma samples per chroma sample), so an odd picture's luma is copied with
    // its last column and row repeated; TV-range planes are copied anyway, to
    // stretch them to full range.
    const bool bExpand = !stPic.bFullRange;
    const bool bPadLuma = (nW % 2) != 0 || (nH % 2) != 0;
    const std::uint8_t* arrSrc[3] = {stPic.pY, stPic.pU, stPic.pV};
    const unsigned char* arrPlanes[3] = {stPic.pY, stPic.pU, stPic.pV};
    int arrStrides[3] = {stPic.nStrideY, stPic.nStrideU, stPic.nStrideV};
    SPlane arrCopy[3];
    for (int i = 0; i < 3; ++i) {
        if (!bExpand && (i != 0 || !bPadLuma)) {
            continue;
        }
        const int nPw = i == 0 ? nW : nCw;
        const int nPh = i == 0 ? nH : nCh;
        const int nOutW = i == 0 ? 2 * nCw : nCw;
        const int nOutH = i == 0 ? 2 * nCh : nCh;
        arrCopy[i].nStride = nOutW;
        arrCopy[i].vecData.resize(static_cast<std::size_t>(nOutW) * nOutH);
        const std::array<std::uint8_t, 256>* pMap = !bExpand ? nullptr : (i == 0 ? &LumaToFull() : &ChromaToFull());
        CopyPlane(arrCopy[i], arrSrc[i], arrStrides[i], nPw, nPh, nOutW, nOutH, pMap);
        arrPlanes[i] = arrCopy[i].vecData.data();
        arrStrides[i] = arrCopy[i].nStride;
    }

    // A compressor per call: handles are not to be shared between threads,
    // and creating one costs little next to the encoding.
    std::unique_ptr<void, STjDestroy> hTj(tjInitCompress());
    if (!hTj) {
        return ZPP_ERR_ALLOC;
    }
    unsigned char* pJpeg = nullptr;
    unsigned long nJpegSize = 0;
    const int nRet =
        tjCompressFromYUVPlanes(hTj.get(), arrPlanes, nW, arrStrides, nH, TJSAMP_420, &pJpeg, &nJpegSize, nQuality, 0);
    // TurboJPEG may have allocated the buffer even when it failed.
    const std::unique_ptr<unsigned char, STjFree> guard(pJpeg);
    if (nRet != 0 || pJpeg == nullptr || nJpegSize == 0) {
        return ZPP_ERR_ENCODE;
    }
    vecOut.assign(pJpeg, pJpeg + nJpegSize);
    return ZPP_OK;
}

std::uint32_t EncodeBmpChecked(const SI420View& stPic, std::vector<std::uint8_t>& vecOut)
{
    const int nW = stPic.nWidth;
    const int nH = stPic.nHeight;
    const int nCw = ChromaSide(nW);
    const int nCh = ChromaSide(nH);

    // libswscale's vector code may read and write past the end of a row, and
    // the caller's buffer (a packed picture of exactly its size) has no room
    // for that: the conversion works on copies with generous padding.
    constexpr std::size_t kPad = 64;
    const std::uint8_t* arrSrc[3] = {stPic.pY, stPic.pU, stPic.pV};
    const int arrSrcStride[3] = {stPic.nStrideY, stPic.nStrideU, stPic.nStrideV};
    SPlane arrIn[3];
    for (int i = 0; i < 3; ++i) {
        const int nPw = i == 0 ? nW : nCw;
        const int nPh = i == 0 ? nH : nCh;
        arrIn[i].nStride = static_cast<int>(AlignUp(static_cast<std::size_t>(nPw), kPad) + kPad);
        arrIn[i].vecData.assign(static_cast<std::size_t>(arrIn[i].nStride) * (nPh + 1), 0);
        CopyPlane(arrIn[i], arrSrc[i], arrSrcStride[i], nPw, nPh, nPw, nPh, nullptr);
    }
    SPlane stRgb;
    stRgb.nStride = static_cast<int>(AlignUp(static_cast<std::size_t>(nW) * 3, kPad) + kPad);
    stRgb.vecData.assign(static_cast<std::size_t>(stRgb.nStride) * (nH + 1), 0);

    mediahelp::SwsPtr pSws(sws_getContext(nW, nH, AV_PIX_FMT_YUV420P, nW, nH, AV_PIX_FMT_BGR24,
                                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                          nullptr));
    if (!pSws) {
        return ZPP_ERR_ENCODE;
    }
    // The plain pixel format is given its range here: the yuvj formats are
    // deprecated and would only be turned into this by libswscale anyway.
    const int* pCoeffs = sws_getCoefficients(SWS_CS_ITU601);
    if (sws_setColorspaceDetails(pSws.get(), pCoeffs, stPic.bFullRange ? 1 : 0, pCoeffs, 1, 0, 1 << 16, 1 << 16) < 0) {
        return ZPP_ERR_ENCODE;
    }
    const std::uint8_t* const arrInPlanes[3] = {arrIn[0].vecData.data(), arrIn[1].vecData.data(),
                                                arrIn[2].vecData.data()};
    const int arrInStrides[3] = {arrIn[0].nStride, arrIn[1].nStride, arrIn[2].nStride};
    std::uint8_t* const arrOutPlanes[1] = {stRgb.vecData.data()};
    const int arrOutStrides[1] = {stRgb.nStride};
    if (sws_scale(pSws.get(), arrInPlanes, arrInStrides, 0, nH, arrOutPlanes, arrOutStrides) != nH) {
        return ZPP_ERR_ENCODE;
    }

    constexpr std::uint32_t kFileHeader = 14;
    constexpr std::uint32_t kInfoHeader = 40;
    const std::size_t nRowBytes = AlignUp(static_cast<std::size_t>(nW) * 3, 4);
    // At most 49152 * 16384 bytes of pixels: the sizes fit the 32-bit fields.
    const auto nImage = static_cast<std::uint32_t>(nRowBytes * static_cast<std::size_t>(nH));
    const std::uint32_t nOffset = kFileHeader + kInfoHeader;
    vecOut.assign(static_cast<std::size_t>(nOffset) + nImage, 0);
    std::uint8_t* p = vecOut.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLe32(p + 2, nOffset + nImage);
    PutLe32(p + 10, nOffset);
    std::uint8_t* pInfo = p + kFileHeader;
    PutLe32(pInfo + 0, kInfoHeader);
    PutLe32(pInfo + 4, static_cast<std::uint32_t>(nW));
    PutLe32(pInfo + 8, static_cast<std::uint32_t>(nH));  // positive: bottom-up
    PutLe16(pInfo + 12, 1);                              // planes
    PutLe16(pInfo + 14, 24);                             // bits per pixel
    PutLe32(pInfo + 16, 0);                              // BI_RGB
    PutLe32(pInfo + 20, nImage);
    // Resolution, palette sizes: 0, already.
    std::uint8_t* pPixels = p + nOffset;
    for (int y = 0; y < nH; ++y) {
        std::memcpy(pPixels + static_cast<std::size_t>(nH - 1 - y) * nRowBytes,
                    stRgb.vecData.data() + static_cast<std::size_t>(y) * stRgb.nStride,
                    static_cast<std::size_t>(nW) * 3);
    }
    return ZPP_OK;
}

}  // namespace

std::size_t PackedI420Size(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return 0;
    }
    const std::size_t nW = static_cast<std::size_t>(nWidth);
    const std::size_t nH = static_cast<std::size_t>(nHeight);
    return nW * nH + 2 * ((nW + 1) / 2) * ((nH + 1) / 2);
}

SI420View PackedI420View(const std::uint8_t* pData, int nWidth, int nHeight, bool bFullRange)
{
    SI420View stView;
    stView.nWidth = nWidth;
    stView.nHeight = nHeight;
    stView.bFullRange = bFullRange;
    if (pData == nullptr || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxImageSide || nHeight > kMaxImageSide) {
        return stView;
    }
    const int nCw = ChromaSide(nWidth);
    const std::size_t nY = static_cast<std::size_t>(nWidth) * nHeight;
    const std::size_t nC = static_cast<std::size_t>(nCw) * ChromaSide(nHeight);
    stView.pY = pData;
    stView.pU = pData + nY;
    stView.pV = pData + nY + nC;
    stView.nStrideY = nWidth;
    stView.nStrideU = nCw;
    stView.nStrideV = nCw;
    return stView;
}

namespace {

// Runs an encoder: no exception leaves it, and a failure leaves no output.
template <typename F>
std::uint32_t Guarded(std::vector<std::uint8_t>& vecOut, F&& fnEncode)
{
    std::uint32_t uRet = ZPP_ERR_ENCODE;
    try {
        uRet = fnEncode();
    } catch (const std::bad_alloc&) {
        uRet = ZPP_ERR_ALLOC;
    } catch (...) {
        uRet = ZPP_ERR_ENCODE;
    }
    if (uRet != ZPP_OK) {
        vecOut.clear();
    }
    return uRet;
}

}  // namespace

std::uint32_t EncodeJpeg(const SI420View& stPic, int nQuality, std::vector<std::uint8_t>& vecOut)
{
    vecOut.clear();
    if (!IsValidView(stPic) || nQuality < 1 || nQuality > 100) {
        return ZPP_ERR_PARAM;
    }
    return Guarded(vecOut, [&] { return EncodeJpegChecked(stPic, nQuality, vecOut); });
}

std::uint32_t EncodeBmp(const SI420View& stPic, std::vector<std::uint8_t>& vecOut)
{
    vecOut.clear();
    if (!IsValidView(stPic)) {
        return ZPP_ERR_PARAM;
    }
    return Guarded(vecOut, [&] { return EncodeBmpChecked(stPic, vecOut); });
}

std::uint32_t WriteWholeFile(const char* pszPath, const std::vector<std::uint8_t>& vecData)
{
    if (pszPath == nullptr || *pszPath == '\0') {
        return ZPP_ERR_PARAM;
    }
    std::FILE* pFile = OpenFileUtf8(pszPath, "wb");
    if (pFile == nullptr) {
        return ZPP_ERR_FILE_WRITE;
    }
    bool bOk = vecData.empty() || std::fwrite(vecData.data(), 1, vecData.size(), pFile) == vecData.size();
    // The close flushes the last buffered bytes: a full disk often shows only here.
    if (std::fclose(pFile) != 0) {
        bOk = false;
    }
    return bOk ? ZPP_OK : ZPP_ERR_FILE_WRITE;
}

EImageKind ImageKindForPath(const char* pszPath)
{
    if (pszPath == nullptr) {
        return EImageKind::Jpeg;
    }
    const std::size_t nLen = std::strlen(pszPath);
    if (nLen < 4) {
        return EImageKind::Jpeg;
    }
    static const char s_szExt[] = ".bmp";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = pszPath[nLen - 4 + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');  // ASCII only: no locale in file names
        }
        if (c != s_szExt[i]) {
            return EImageKind::Jpeg;
        }
    }
    return EImageKind::Bmp;
}

std::uint32_t SaveImage(const SI420View& stPic, EImageKind enKind, int nQuality, const char* pszPath)
{
    if (pszPath == nullptr || *pszPath == '\0') {
        return ZPP_ERR_PARAM;
    }
    std::vector<std::uint8_t> vecImage;
    std::uint32_t uRet = ZPP_ERR_PARAM;
    switch (enKind) {
    case EImageKind::Jpeg:
        uRet = EncodeJpeg(stPic, nQuality, vecImage);
        break;
    case EImageKind::Bmp:
        uRet = EncodeBmp(stPic, vecImage);
        break;
    }
    if (uRet != ZPP_OK) {
        return uRet;
    }
    return WriteWholeFile(pszPath, vecImage);
}

}  // namespace zpp
