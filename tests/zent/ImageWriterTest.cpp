// Snapshot images: JPEGs are decoded back with TurboJPEG, BMPs are parsed
// byte by byte, and files are written to a real temporary directory.
#include "output/ImageWriter.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileSizeLimit.h"
#include "Process.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using zpp::EImageKind;
using zpp::SI420View;

// A picture owned by the test, rows padded by nPad bytes of 0xEE so that a
// reader looking past the width shows up in the output.
struct STestPic {
    // These must be set before the constructor's body runs, because the plane sizes are computed
    // from them.
    int nW = 0, nH = 0, nPad = 0;
    // True when samples use all of 0 to 255. False means TV range: luma 16 to 235, chroma 16 to
    // 240.
    bool bFull = false;
    std::vector<std::uint8_t> vecY, vecU, vecV;

    // The fills write only the picture's own columns, so the padding keeps its 0xEE. For 33 x 17
    // with a padding of 7, a luma row is 40 bytes and the plane 680; a chroma row is 17 + 7 = 24
    // bytes and each plane 24 * 9 = 216.
    STestPic(int nWidth, int nHeight, int nPadding, bool bFullRange)
        : nW(nWidth), nH(nHeight), nPad(nPadding), bFull(bFullRange)
    {
        vecY.assign(static_cast<std::size_t>(StrideY()) * nH, 0xEE);
        vecU.assign(static_cast<std::size_t>(StrideC()) * Ch(), 0xEE);
        vecV.assign(static_cast<std::size_t>(StrideC()) * Ch(), 0xEE);
    }
    // Chroma sides round up, so an odd last column or row still has a sample: 33 gives 17, 17
    // gives 9 and 1 gives 1.
    int Cw() const { return (nW + 1) / 2; }
    int Ch() const { return (nH + 1) / 2; }
    int StrideY() const { return nW + nPad; }
    int StrideC() const { return Cw() + nPad; }
    // Coordinates are not checked. Y takes picture coordinates, while U and V take chroma ones,
    // below Cw() and Ch().
    std::uint8_t& Y(int x, int y) { return vecY[static_cast<std::size_t>(y) * StrideY() + x]; }
    std::uint8_t& U(int x, int y) { return vecU[static_cast<std::size_t>(y) * StrideC() + x]; }
    std::uint8_t& V(int x, int y) { return vecV[static_cast<std::size_t>(y) * StrideC() + x]; }

    // The function's result is cut to eight bits, so it has to stay within 0 to 255 to arrive
    // unchanged.
    void FillLuma(const std::function<int(int, int)>& fn)
    {
        for (int y = 0; y < nH; ++y)
            for (int x = 0; x < nW; ++x) Y(x, y) = static_cast<std::uint8_t>(fn(x, y));
    }
    // Both functions are called with chroma coordinates, which advance once for every two pixels.
    void FillChroma(const std::function<int(int, int)>& fnU, const std::function<int(int, int)>& fnV)
    {
        for (int y = 0; y < Ch(); ++y)
            for (int x = 0; x < Cw(); ++x) {
                U(x, y) = static_cast<std::uint8_t>(fnU(x, y));
                V(x, y) = static_cast<std::uint8_t>(fnV(x, y));
            }
    }
    // The view only borrows the planes. The picture must outlive it, and a later fill shows
    // through a view already taken.
    SI420View View() const
    {
        SI420View st;
        st.pY = vecY.data();
        st.pU = vecU.data();
        st.pV = vecV.data();
        st.nStrideY = StrideY();
        st.nStrideU = StrideC();
        st.nStrideV = StrideC();
        st.nWidth = nW;
        st.nHeight = nH;
        st.bFullRange = bFull;
        return st;
    }
};

// Luma: a diagonal gradient over the picture's range; chroma: eight vertical
// colour bars with a vertical ramp in V.
STestPic MakeGradientBars(int nW, int nH, int nPad, bool bFull)
{
    STestPic pic(nW, nH, nPad, bFull);
    const int nLo = bFull ? 0 : 16;
    const int nHiY = bFull ? 255 : 235;
    const int nHiC = bFull ? 255 : 240;
    // The largest x + y is nW + nH - 2, so the bottom-right pixel lands exactly on the top of the
    // range. The lower bound of 1 keeps a 1 x 1 picture from dividing by zero.
    const int nSpan = std::max(1, nW + nH - 2);
    // For 33 x 17 in TV range the span is 48: pixel (0, 0) gets 16, (24, 0) gets 16 + 219 * 24 /
    // 48 = 125, and (32, 16) gets 235.
    pic.FillLuma([&](int x, int y) { return nLo + (nHiY - nLo) * (x + y) / nSpan; });
    const int nCw = pic.Cw();
    // The ramp has one step fewer than there are chroma rows, so the last row reaches nHiC. With a
    // single chroma row the divisor stays 1 and that row gets nLo.
    const int nCh = std::max(1, pic.Ch() - 1);
    static const int s_arrBarU[8] = {128, 40, 200, 90, 160, 60, 220, 128};
    // Since x is below nCw, the index stays within 0 to 7. With 17 chroma columns, x = 2 gives 16
    // / 17 = bar 0, x = 3 gives 24 / 17 = bar 1, and x = 16 gives 128 / 17 = bar 7.
    pic.FillChroma([&](int x, int) { return std::clamp(s_arrBarU[x * 8 / nCw], nLo, nHiC); },
                   [&](int, int y) { return nLo + (nHiC - nLo) * y / nCh; });
    return pic;
}

// Every pixel has the same colour, so a single expected value serves the whole picture. The fixed
// padding of 3 keeps the stride different from the width.
STestPic MakeFlat(int nW, int nH, int nY, int nU, int nV, bool bFull)
{
    STestPic pic(nW, nH, 3, bFull);
    pic.FillLuma([=](int, int) { return nY; });
    pic.FillChroma([=](int, int) { return nU; }, [=](int, int) { return nV; });
    return pic;
}

// Stretches TV luma to full range, as the encoder is expected to: 16 becomes 0, 235 becomes 255,
// and 125 becomes 109 * 255 / 219, rounded to 127. Values outside 16 to 235 are clamped.
int ExpandLuma(int y)
{
    return std::clamp(static_cast<int>(std::lround((y - 16) * 255.0 / 219.0)), 0, 255);
}
// Chroma is stretched about its neutral value 128. The clamp matters even for legal input: 240
// gives 112 * 255 / 224 + 128 = 255.5, which rounds to 256 and would not fit in a byte.
int ExpandChroma(int c)
{
    return std::clamp(static_cast<int>(std::lround((c - 128) * 255.0 / 224.0 + 128)), 0, 255);
}

// A decoded JPEG as separate planes in the order Y, U, V. Rows have no padding, so arrW is both
// the width and the stride of a plane.
struct SDecodedYuv {
    int nW = 0, nH = 0, nSubsamp = -1;
    std::vector<std::uint8_t> arrPlane[3];
    int arrW[3] = {}, arrH[3] = {};
};

// Lets a unique_ptr release the TurboJPEG handle on every return path, the early failures
// included.
struct STjDestroy {
    void operator()(void* h) const { tjDestroy(h); }
};

::testing::AssertionResult DecodeJpegYuv(const std::vector<std::uint8_t>& vecJpeg, SDecodedYuv& out)
{
    std::unique_ptr<void, STjDestroy> h(tjInitDecompress());
    int nColorspace = -1;
    // A handle that could not be created ends the condition before it is used. On success the call
    // fills in the size and subsampling that the rest of the function depends on.
    if (!h || tjDecompressHeader3(h.get(), vecJpeg.data(), vecJpeg.size(), &out.nW, &out.nH, &out.nSubsamp,
                                  &nColorspace) != 0) {
        return ::testing::AssertionFailure() << "not a JPEG: " << tjGetErrorStr2(h.get());
    }
    // The callers compare the chroma planes with half-size ones, which only fits 4:2:0, so any
    // other layout is reported here.
    if (out.nSubsamp != TJSAMP_420) {
        return ::testing::AssertionFailure() << "subsampling " << out.nSubsamp << ", not 4:2:0";
    }
    unsigned char* arrDst[3];
    int arrStrides[3];
    for (int i = 0; i < 3; ++i) {
        // TurboJPEG's own plane sizes are used because they can exceed the picture: 33 x 17 gives
        // a luma plane of 34 x 18 and chroma planes of 17 x 9. Buffers sized from the picture
        // would be too small.
        out.arrW[i] = tjPlaneWidth(i, out.nW, out.nSubsamp);
        out.arrH[i] = tjPlaneHeight(i, out.nH, out.nSubsamp);
        out.arrPlane[i].assign(static_cast<std::size_t>(out.arrW[i]) * out.arrH[i], 0);
        arrDst[i] = out.arrPlane[i].data();
        arrStrides[i] = out.arrW[i];
    }
    // The planes come out as stored, with no conversion to RGB, so the comparison is not blurred
    // by a second colour step.
    if (tjDecompressToYUVPlanes(h.get(), vecJpeg.data(), vecJpeg.size(), arrDst, out.nW, arrStrides, out.nH, 0) != 0) {
        return ::testing::AssertionFailure() << "decode failed: " << tjGetErrorStr2(h.get());
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DecodeJpegRgb(const std::vector<std::uint8_t>& vecJpeg, int nW, int nH,
                                         std::vector<std::uint8_t>& vecRgb)
{
    std::unique_ptr<void, STjDestroy> h(tjInitDecompress());
    vecRgb.assign(static_cast<std::size_t>(nW) * nH * 3, 0);
    // The pitch of 0 tells TurboJPEG that rows are packed at nW * 3 bytes, which matches the
    // buffer sized above.
    if (!h || tjDecompress2(h.get(), vecJpeg.data(), vecJpeg.size(), vecRgb.data(), nW, 0, nH, TJPF_RGB, 0) != 0) {
        return ::testing::AssertionFailure() << "decode failed: " << tjGetErrorStr2(h.get());
    }
    return ::testing::AssertionSuccess();
}

// Mean squared error between nW x nH samples of a decoded plane (rows of
// nStride bytes) and the expected samples.
double PlaneMse(const std::vector<std::uint8_t>& vecDecoded, int nStride, int nW, int nH,
                const std::function<int(int, int)>& fnWant)
{
    double dSum = 0.0;
    for (int y = 0; y < nH; ++y)
        for (int x = 0; x < nW; ++x) {
            // Rows advance by nStride but only nW columns are compared. For a picture 33 wide
            // decoded into rows of 34, the extra last column is skipped.
            const double d = vecDecoded[static_cast<std::size_t>(y) * nStride + x] - fnWant(x, y);
            dSum += d * d;
        }
    return dSum / (static_cast<double>(nW) * nH);
}

// Decibels for 8-bit samples, higher meaning closer. A perfect match would divide by zero, so it
// is given 99. The limits used below, 38 and 32, stand for mean squared errors of about 10.3 and
// 41.
double Psnr(double dMse)
{
    return dMse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / dMse);
}

// Put together byte by byte, so the result does not depend on the host's byte order, nor on
// alignment: header fields sit at offsets such as 2 and 10. The caller must make sure that o + 3
// is inside the data.
std::uint32_t Le32(const std::vector<std::uint8_t>& v, std::size_t o)
{
    return static_cast<std::uint32_t>(v[o]) | static_cast<std::uint32_t>(v[o + 1]) << 8 |
           static_cast<std::uint32_t>(v[o + 2]) << 16 | static_cast<std::uint32_t>(v[o + 3]) << 24;
}
std::uint32_t Le16(const std::vector<std::uint8_t>& v, std::size_t o)
{
    return static_cast<std::uint32_t>(v[o]) | static_cast<std::uint32_t>(v[o + 1]) << 8;
}

// Rows are rounded up to a multiple of four bytes. A width of 33 needs 99 bytes and takes 102 / 4
// * 4 = 100; a width of 4 needs 12 and takes 12.
std::size_t BmpRowBytes(int nW)
{
    return (static_cast<std::size_t>(nW) * 3 + 3) / 4 * 4;
}

// Checks every header field; the pixels start at byte 54.
::testing::AssertionResult CheckBmpHeaders(const std::vector<std::uint8_t>& v, int nW, int nH)
{
    const std::size_t nImage = BmpRowBytes(nW) * nH;
    // The size comes first because the reads below are not bounds-checked. For 33 x 17 it is 54 +
    // 100 * 17 = 1754.
    if (v.size() != 54 + nImage) return ::testing::AssertionFailure() << "size " << v.size();
    // Wrong fields are gathered instead of returning at the first, so one failure names them all.
    std::ostringstream os;
    if (v[0] != 'B' || v[1] != 'M') os << " magic";
    if (Le32(v, 2) != v.size()) os << " bfSize=" << Le32(v, 2);
    if (Le32(v, 6) != 0) os << " reserved";
    if (Le32(v, 10) != 54) os << " bfOffBits=" << Le32(v, 10);
    if (Le32(v, 14) != 40) os << " biSize=" << Le32(v, 14);
    // Width and height are signed in a BMP header, hence the cast. A negative height would mean
    // that rows are stored top-down.
    if (static_cast<std::int32_t>(Le32(v, 18)) != nW) os << " biWidth";
    if (static_cast<std::int32_t>(Le32(v, 22)) != nH) os << " biHeight (positive means bottom-up)";
    if (Le16(v, 26) != 1) os << " biPlanes";
    if (Le16(v, 28) != 24) os << " biBitCount=" << Le16(v, 28);
    if (Le32(v, 30) != 0) os << " biCompression";
    if (Le32(v, 34) != nImage) os << " biSizeImage=" << Le32(v, 34);
    const std::string str = os.str();
    return str.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "bad fields:" << str;
}

// BGR of picture pixel (x, y), y counted from the top.
const std::uint8_t* BmpPixel(const std::vector<std::uint8_t>& v, int nW, int nH, int x, int y)
{
    // The top row is stored last. In a 33 x 17 picture, pixel (2, 0) is at 54 + 100 * 16 + 2 * 3 =
    // 1660.
    return v.data() + 54 + BmpRowBytes(nW) * static_cast<std::size_t>(nH - 1 - y) + static_cast<std::size_t>(x) * 3;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so a test that
// expects no content has to check the file in another way.
std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream is(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

// ---- JPEG ------------------------------------------------------------------

struct SJpegCase {
    int nW, nH, nPad;
    bool bFull;
};

class JpegRoundTrip : public ::testing::TestWithParam<SJpegCase> {};

TEST_P(JpegRoundTrip, DecodesBackToThePictureInFullRange)
{
    const SJpegCase& c = GetParam();
    // Not const, because the comparisons below read the samples through accessors that return
    // writable references.
    STestPic pic = MakeGradientBars(c.nW, c.nH, c.nPad, c.bFull);
    std::vector<std::uint8_t> vecJpeg;
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), 90, vecJpeg), ZPP_OK);

    SDecodedYuv dec;
    ASSERT_TRUE(DecodeJpegYuv(vecJpeg, dec));
    EXPECT_EQ(dec.nW, c.nW);
    EXPECT_EQ(dec.nH, c.nH);
    // The chroma sizes are asserted because the comparison walks the decoded planes by the
    // picture's own sizes.
    ASSERT_EQ(dec.arrW[1], pic.Cw());
    ASSERT_EQ(dec.arrH[1], pic.Ch());
    // JPEG samples are full range: TV-range input comes back stretched.
    auto fnLuma = [&](int x, int y) { return c.bFull ? pic.Y(x, y) : ExpandLuma(pic.Y(x, y)); };
    auto fnU = [&](int x, int y) { return c.bFull ? pic.U(x, y) : ExpandChroma(pic.U(x, y)); };
    auto fnV = [&](int x, int y) { return c.bFull ? pic.V(x, y) : ExpandChroma(pic.V(x, y)); };
    // TurboJPEG's luma plane has even sides: the compared part is the picture.
    EXPECT_GT(Psnr(PlaneMse(dec.arrPlane[0], dec.arrW[0], c.nW, c.nH, fnLuma)), 38.0);
    EXPECT_GT(Psnr(PlaneMse(dec.arrPlane[1], dec.arrW[1], pic.Cw(), pic.Ch(), fnU)), 32.0);
    EXPECT_GT(Psnr(PlaneMse(dec.arrPlane[2], dec.arrW[2], pic.Cw(), pic.Ch(), fnV)), 32.0);
}

// The cases mix odd and even sides, both ranges, and rows with and without padding. They run from
// a single pixel up to a width of exactly kMaxImageSide, the largest that is accepted.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegRoundTrip,
                         ::testing::Values(SJpegCase{64, 48, 0, true}, SJpegCase{64, 48, 0, false},
                                           SJpegCase{33, 17, 7, false}, SJpegCase{33, 17, 0, true},
                                           SJpegCase{1, 1, 0, false}, SJpegCase{2, 3, 5, true},
                                           SJpegCase{zpp::kMaxImageSide, 2, 0, false}),
                         [](const ::testing::TestParamInfo<SJpegCase>& paramInfo) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite. The third case becomes 33x17Pad7Tv.
                             const SJpegCase& c = paramInfo.param;
                             return std::to_string(c.nW) + "x" + std::to_string(c.nH) + "Pad" + std::to_string(c.nPad) +
                                    (c.bFull ? "Full" : "Tv");
                         });

TEST(ImageWriterJpeg, QualityTradesSizeForFidelity)
{
    STestPic pic(96, 64, 0, true);
    // Fine texture, which low qualities smear.
    pic.FillLuma([](int x, int y) { return ((x * 37 + y * 91) ^ (x * y)) & 0xFF; });
    // Over 48 x 32 chroma samples, U climbs from 64 to 111 and V falls from 200 to 169. Both are
    // smooth, which leaves the fine detail to luma.
    pic.FillChroma([](int x, int) { return 64 + x; }, [](int, int y) { return 200 - y; });

    std::vector<std::uint8_t> vecLow, vecHigh;
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), 5, vecLow), ZPP_OK);
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), 100, vecHigh), ZPP_OK);
    // The low-quality file must be less than half the size of the other.
    EXPECT_LT(vecLow.size() * 2, vecHigh.size());
    SDecodedYuv decLow, decHigh;
    ASSERT_TRUE(DecodeJpegYuv(vecLow, decLow));
    ASSERT_TRUE(DecodeJpegYuv(vecHigh, decHigh));
    auto fnLuma = [&](int x, int y) { return pic.Y(x, y); };
    // Both sides are even, so 96 serves as stride and width alike. A gap of 10 dB means that the
    // low quality has more than ten times the mean squared error.
    EXPECT_GT(Psnr(PlaneMse(decHigh.arrPlane[0], 96, 96, 64, fnLuma)),
              Psnr(PlaneMse(decLow.arrPlane[0], 96, 96, 64, fnLuma)) + 10);
}

struct SRangeCase {
    const char* pszName;
    bool bFull;
    int nBlackIn, nWhiteIn;    // luma of the left and right halves
    int nBlackOut, nWhiteOut;  // RGB they should come back as
};

class JpegRange : public ::testing::TestWithParam<SRangeCase> {};

TEST_P(JpegRange, KeepsBlackAndWhite)
{
    const SRangeCase& c = GetParam();
    STestPic pic(32, 16, 0, c.bFull);
    // The edge at x = 16 falls on a boundary of the 16 x 16 units that 4:2:0 JPEG is coded in, so
    // no block mixes black and white and the halves stay flat.
    pic.FillLuma([&](int x, int) { return x < 16 ? c.nBlackIn : c.nWhiteIn; });
    // Neutral chroma makes red, green and blue all equal to the luma, so one expected value serves
    // the three channels.
    pic.FillChroma([](int, int) { return 128; }, [](int, int) { return 128; });
    std::vector<std::uint8_t> vecJpeg, vecRgb;
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), ZPP_DEFAULT_JPEG_QUALITY, vecJpeg), ZPP_OK);
    ASSERT_TRUE(DecodeJpegRgb(vecJpeg, 32, 16, vecRgb));
    // Columns 4 and 27 lie well inside the left and right halves. In row 8 the right sample starts
    // at byte (8 * 32 + 27) * 3 = 849.
    for (int y : {2, 8, 13}) {
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(vecRgb[(static_cast<std::size_t>(y) * 32 + 4) * 3 + ch], c.nBlackOut, 3) << "y " << y;
            EXPECT_NEAR(vecRgb[(static_cast<std::size_t>(y) * 32 + 27) * 3 + ch], c.nWhiteOut, 3) << "y " << y;
        }
    }
}

// The first two cases hold the same samples and differ only in the range flag: 16 and 235 are
// stretched to 0 and 255 when marked as TV range and kept when marked as full.
INSTANTIATE_TEST_SUITE_P(Ranges, JpegRange,
                         ::testing::Values(SRangeCase{"TvLevels", false, 16, 235, 0, 255},
                                           SRangeCase{"TvLevelsMarkedFull", true, 16, 235, 16, 235},
                                           SRangeCase{"FullLevels", true, 0, 255, 0, 255}),
                         [](const ::testing::TestParamInfo<SRangeCase>& paramInfo) {
                             return std::string(paramInfo.param.pszName);
                         });

// ---- BMP -------------------------------------------------------------------

struct SColourCase {
    const char* pszName;
    int nY, nU, nV;
    bool bFull;
    // The expected colour, in the byte order of a BMP pixel: blue, green, red.
    int nB, nG, nR;
};

class BmpColour : public ::testing::TestWithParam<SColourCase> {};

TEST_P(BmpColour, PurePlanesGiveTheBt601Colour)
{
    const SColourCase& c = GetParam();
    // 33 wide: 99 bytes of pixels padded to 100; 4 wide: no padding.
    for (auto [nW, nH] : {std::pair{33, 17}, std::pair{4, 2}}) {
        SCOPED_TRACE(std::to_string(nW) + "x" + std::to_string(nH));
        STestPic pic = MakeFlat(nW, nH, c.nY, c.nU, c.nV, c.bFull);
        std::vector<std::uint8_t> vecBmp;
        ASSERT_EQ(zpp::EncodeBmp(pic.View(), vecBmp), ZPP_OK);
        ASSERT_TRUE(CheckBmpHeaders(vecBmp, nW, nH));
        int nBad = 0;
        for (int y = 0; y < nH; ++y) {
            for (int x = 0; x < nW; ++x) {
                const std::uint8_t* p = BmpPixel(vecBmp, nW, nH, x, y);
                // The tolerance of 3 takes up the rounding of the whole-number inputs. TV red
                // works out as 1.164 * (81 - 16) + 1.596 * (240 - 128), about 254.4, where 255 is
                // expected.
                if (std::abs(p[0] - c.nB) > 3 || std::abs(p[1] - c.nG) > 3 || std::abs(p[2] - c.nR) > 3) {
                    // Only the first wrong pixel is described. The rest are counted, so a wrong
                    // conversion does not produce a failure for every pixel.
                    if (nBad++ == 0) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " BGR " << int(p[0]) << "," << int(p[1]) << ","
                                      << int(p[2]);
                    }
                }
            }
            // From the end of the pixels to the end of the stored row. At 33 wide this is the
            // single byte 99; at 4 wide the loop does not run.
            for (std::size_t i = static_cast<std::size_t>(nW) * 3; i < BmpRowBytes(nW); ++i) {
                EXPECT_EQ(BmpPixel(vecBmp, nW, nH, 0, y)[i], 0) << "row padding, row " << y;
            }
        }
        EXPECT_EQ(nBad, 0);
    }
}

// Full-range red expects 254 rather than 255 because 76 + 1.402 * (255 - 128) comes to about 254.
INSTANTIATE_TEST_SUITE_P(Colours, BmpColour,
                         ::testing::Values(SColourCase{"TvRed", 81, 90, 240, false, 0, 0, 255},
                                           SColourCase{"TvGreen", 145, 54, 34, false, 0, 255, 0},
                                           SColourCase{"TvBlue", 41, 240, 110, false, 255, 0, 0},
                                           SColourCase{"TvWhite", 235, 128, 128, false, 255, 255, 255},
                                           SColourCase{"TvBlack", 16, 128, 128, false, 0, 0, 0},
                                           SColourCase{"FullRed", 76, 85, 255, true, 0, 0, 254},
                                           SColourCase{"FullGrey", 100, 128, 128, true, 100, 100, 100},
                                           SColourCase{"FullBlack", 0, 128, 128, true, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<SColourCase>& paramInfo) {
                             return std::string(paramInfo.param.pszName);
                         });

TEST(ImageWriterBmp, RowsAreStoredBottomUpAndLeftToRight)
{
    // White in the top-left corner only; every other pixel black.
    const int nW = 9, nH = 17;
    STestPic pic(nW, nH, 5, false);
    // The white block covers less than half of each side, so turning the picture upside down or
    // mirroring it moves all the white to places where black is expected.
    pic.FillLuma([](int x, int y) { return x < 4 && y < 8 ? 235 : 16; });
    pic.FillChroma([](int, int) { return 128; }, [](int, int) { return 128; });
    std::vector<std::uint8_t> vecBmp;
    ASSERT_EQ(zpp::EncodeBmp(pic.View(), vecBmp), ZPP_OK);
    ASSERT_TRUE(CheckBmpHeaders(vecBmp, nW, nH));
    // The first stored row is the picture's bottom row.
    EXPECT_LE(vecBmp[54], 2);
    // Rows are 28 bytes here, so the last one starts at 54 + 28 * 16 = 502. It is the picture's
    // top row and begins with white.
    EXPECT_GE(vecBmp[54 + BmpRowBytes(nW) * (nH - 1)], 253);
    for (int y = 0; y < nH; ++y) {
        for (int x = 0; x < nW; ++x) {
            const int nWant = x < 4 && y < 8 ? 255 : 0;
            const std::uint8_t* p = BmpPixel(vecBmp, nW, nH, x, y);
            for (int ch = 0; ch < 3; ++ch) {
                ASSERT_NEAR(p[ch], nWant, 2) << "pixel " << x << "," << y;
            }
        }
    }
}

// ---- Refused arguments -----------------------------------------------------

struct SBadCase {
    const char* pszName;
    // Changes a view that was valid until then. It does nothing in the cases where only the
    // quality is wrong.
    std::function<void(SI420View&)> fnSpoil;
    int nQuality;
    bool bJpegOnly;  // BMP has no quality
};

class BadArguments : public ::testing::TestWithParam<SBadCase> {};

TEST_P(BadArguments, AreRefusedWithoutOutput)
{
    const SBadCase& c = GetParam();
    // At 33 x 17 a valid luma stride is at least 33 and a valid chroma stride at least 17, so the
    // cases with 32 and 16 are each one byte short.
    const STestPic pic = MakeGradientBars(33, 17, 0, false);
    SI420View stView = pic.View();
    c.fnSpoil(stView);

    // Filled beforehand, so that finding it empty shows the encoder cleared it rather than left it
    // alone.
    std::vector<std::uint8_t> vecOut(10, 0xAB);
    EXPECT_EQ(zpp::EncodeJpeg(stView, c.nQuality, vecOut), ZPP_ERR_PARAM);
    EXPECT_TRUE(vecOut.empty());
    tolmtest::CTempDir dir;
    const fs::path pathJpeg = dir / "x.jpg";
    EXPECT_EQ(zpp::SaveImage(stView, EImageKind::Jpeg, c.nQuality, pathJpeg.u8string().c_str()), ZPP_ERR_PARAM);
    // A refused picture must not leave even an empty file behind, so the arguments have to be
    // checked before the file is created.
    EXPECT_FALSE(fs::exists(pathJpeg));
    if (!c.bJpegOnly) {
        // Filled again, since the JPEG call has emptied it.
        vecOut.assign(10, 0xAB);
        EXPECT_EQ(zpp::EncodeBmp(stView, vecOut), ZPP_ERR_PARAM);
        EXPECT_TRUE(vecOut.empty());
        const fs::path pathBmp = dir / "x.bmp";
        EXPECT_EQ(zpp::SaveImage(stView, EImageKind::Bmp, c.nQuality, pathBmp.u8string().c_str()), ZPP_ERR_PARAM);
        EXPECT_FALSE(fs::exists(pathBmp));
    }
}

// Oversized pictures keep strides that would cover them: only the size is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(SBadCase{"ZeroWidth", [](SI420View& s) { s.nWidth = 0; }, 90, false},
                      SBadCase{"ZeroHeight", [](SI420View& s) { s.nHeight = 0; }, 90, false},
                      SBadCase{"NegativeWidth", [](SI420View& s) { s.nWidth = -33; }, 90, false},
                      SBadCase{"TooWide",
                               [](SI420View& s) {
                                   s.nWidth = zpp::kMaxImageSide + 1;
                                   s.nStrideY = s.nStrideU = s.nStrideV = 1 << 20;
                               },
                               90, false},
                      SBadCase{"TooHigh", [](SI420View& s) { s.nHeight = zpp::kMaxImageSide + 1; }, 90, false},
                      SBadCase{"NullY", [](SI420View& s) { s.pY = nullptr; }, 90, false},
                      SBadCase{"NullU", [](SI420View& s) { s.pU = nullptr; }, 90, false},
                      SBadCase{"NullV", [](SI420View& s) { s.pV = nullptr; }, 90, false},
                      SBadCase{"StrideYBelowWidth", [](SI420View& s) { s.nStrideY = 32; }, 90, false},
                      SBadCase{"StrideUBelowChromaWidth", [](SI420View& s) { s.nStrideU = 16; }, 90, false},
                      SBadCase{"NegativeStrideV", [](SI420View& s) { s.nStrideV = -17; }, 90, false},
                      SBadCase{"QualityZero", [](SI420View&) {}, 0, true},
                      SBadCase{"QualityAbove100", [](SI420View&) {}, 101, true}),
    [](const ::testing::TestParamInfo<SBadCase>& paramInfo) { return std::string(paramInfo.param.pszName); });

TEST(ImageWriterPacked, ViewCoversThePackedLayout)
{
    // 33 * 17 = 561 luma bytes and two chroma planes of 17 * 9 = 153 make 867. Rounding the chroma
    // sides down would give too few.
    EXPECT_EQ(zpp::PackedI420Size(33, 17), 33u * 17 + 2u * 17 * 9);
    EXPECT_EQ(zpp::PackedI420Size(64, 48), 64u * 48 * 3 / 2);
    // A zero or negative side gives a size of 0, not a negative product turned into a huge
    // unsigned one.
    EXPECT_EQ(zpp::PackedI420Size(0, 10), 0u);
    EXPECT_EQ(zpp::PackedI420Size(10, -1), 0u);

    // A packed buffer of exactly its size (ASan sees any read past it).
    std::vector<std::uint8_t> vecPacked(zpp::PackedI420Size(33, 17), 128);
    const SI420View st = zpp::PackedI420View(vecPacked.data(), 33, 17, true);
    EXPECT_EQ(st.pY, vecPacked.data());
    // U starts at byte 561 and V at 561 + 153 = 714, which leaves V exactly its 153 bytes up to
    // the end at 867.
    EXPECT_EQ(st.pU, vecPacked.data() + 33 * 17);
    EXPECT_EQ(st.pV, vecPacked.data() + 33 * 17 + 17 * 9);
    EXPECT_EQ(st.nStrideY, 33);
    EXPECT_EQ(st.nStrideU, 17);
    EXPECT_EQ(st.nStrideV, 17);
    EXPECT_TRUE(st.bFullRange);
    std::vector<std::uint8_t> vecOut;
    EXPECT_EQ(zpp::EncodeJpeg(st, 90, vecOut), ZPP_OK);
    EXPECT_EQ(zpp::EncodeBmp(st, vecOut), ZPP_OK);

    // A view can be made from a null buffer or a zero width. It is the encoder that refuses it.
    EXPECT_EQ(zpp::EncodeBmp(zpp::PackedI420View(nullptr, 33, 17), vecOut), ZPP_ERR_PARAM);
    EXPECT_EQ(zpp::EncodeJpeg(zpp::PackedI420View(vecPacked.data(), 0, 17), 90, vecOut), ZPP_ERR_PARAM);
}

// ---- Files -----------------------------------------------------------------

TEST(ImageWriterFiles, KindFollowsTheExtension)
{
    // Only a final .bmp, in any letter case, selects BMP. The dot is required, so "bmp" and
    // "snapbmp" count as JPEG, and so do a missing extension, an empty path and a null one.
    const std::pair<const char*, EImageKind> arrCases[] = {
        {"snap.bmp", EImageKind::Bmp},  {"C:\\snap.BMP", EImageKind::Bmp},  {".bMp", EImageKind::Bmp},
        {"snap.jpg", EImageKind::Jpeg}, {"snap.jpeg", EImageKind::Jpeg},    {"snap", EImageKind::Jpeg},
        {"bmp", EImageKind::Jpeg},      {"snap.bmp.jpg", EImageKind::Jpeg}, {"snapbmp", EImageKind::Jpeg},
        {"", EImageKind::Jpeg},         {nullptr, EImageKind::Jpeg},
    };
    for (const auto& [psz, enWant] : arrCases) {
        EXPECT_EQ(zpp::ImageKindForPath(psz), enWant) << (psz != nullptr ? psz : "(null)");
    }
}

TEST(ImageWriterFiles, SaveImageWritesWhatTheEncoderMakes)
{
    tolmtest::CTempDir dir;
    const STestPic pic = MakeGradientBars(33, 17, 4, false);
    std::vector<std::uint8_t> vecJpeg, vecBmp;
    // The quality must be the 75 passed to SaveImage below, because the files are compared byte
    // for byte.
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), 75, vecJpeg), ZPP_OK);
    ASSERT_EQ(zpp::EncodeBmp(pic.View(), vecBmp), ZPP_OK);

    // The non-ASCII name travels as UTF-8.
    for (const char* pszName : {"snap.JPG", "snap.Bmp", "\xE5\xBF\xAB\xE7\x85\xA7.bmp"}) {
        const fs::path path = dir / fs::u8path(pszName);
        // Kept in a variable, so that the pointers handed to the two calls below stay valid.
        const std::string strPath = path.u8string();
        const EImageKind enKind = zpp::ImageKindForPath(strPath.c_str());
        ASSERT_EQ(zpp::SaveImage(pic.View(), enKind, 75, strPath.c_str()), ZPP_OK) << pszName;
        EXPECT_TRUE(ReadFile(path) == (enKind == EImageKind::Bmp ? vecBmp : vecJpeg)) << pszName;
    }
}

TEST(ImageWriterFiles, WriteTruncatesAnOlderFile)
{
    tolmtest::CTempDir dir;
    const fs::path path = dir / "f.bin";
    // The older file is the longest of the three. Without truncation, writing 3 bytes over these
    // 1000 would leave 997 old ones behind.
    ASSERT_EQ(zpp::WriteWholeFile(path.u8string().c_str(), std::vector<std::uint8_t>(1000, 7)), ZPP_OK);
    const std::vector<std::uint8_t> vecShort = {1, 2, 3};
    ASSERT_EQ(zpp::WriteWholeFile(path.u8string().c_str(), vecShort), ZPP_OK);
    EXPECT_EQ(ReadFile(path), vecShort);
    // Empty data is a valid request and leaves a file of zero bytes. Its size is asked directly,
    // because reading a missing file would look the same.
    ASSERT_EQ(zpp::WriteWholeFile(path.u8string().c_str(), {}), ZPP_OK);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(ImageWriterFiles, FailedWritesAreReported)
{
    tolmtest::CTempDir dir;
    const std::vector<std::uint8_t> vecData(4096, 0x55);
    // Both strings are held in variables because the table below stores only pointers to their
    // characters.
    const std::string strDir = dir.Path().u8string();
    const std::string strMissing = (dir / "no" / "such" / "dir" / "x.jpg").u8string();
    // A path that names a directory, or whose parent directories do not exist, is a write failure.
    // An empty or null path is a parameter error.
    const std::pair<const char*, std::uint32_t> arrCases[] = {
        {strDir.c_str(), ZPP_ERR_FILE_WRITE},
        {strMissing.c_str(), ZPP_ERR_FILE_WRITE},
        {"", ZPP_ERR_PARAM},
        {nullptr, ZPP_ERR_PARAM},
    };
    const STestPic pic = MakeFlat(8, 8, 16, 128, 128, false);
    for (const auto& [pszPath, uWant] : arrCases) {
        SCOPED_TRACE(pszPath != nullptr ? pszPath : "(null)");
        EXPECT_EQ(zpp::WriteWholeFile(pszPath, vecData), uWant);
        // The picture and the quality are valid, so the error can only come from the path. It must
        // be the same code that WriteWholeFile gives.
        EXPECT_EQ(zpp::SaveImage(pic.View(), EImageKind::Jpeg, 90, pszPath), uWant);
        EXPECT_EQ(zpp::SaveImage(pic.View(), EImageKind::Bmp, 90, pszPath), uWant);
    }
}

#if TOLM_TEST_HAS_FILE_SIZE_LIMIT
TEST(ImageWriterFiles, DiskFullIsAWriteFailure)
{
    tolmtest::CTempDir dir;
    const fs::path path = dir / "full.bmp";
    // Each row is 192 bytes, so the file would be 54 + 192 * 64 = 12342 bytes, far above the limit
    // set below.
    const STestPic pic = MakeFlat(64, 64, 16, 128, 128, false);  // a BMP of 12 KiB
    std::uint32_t uRet = 0;
    {
        // The buffered bytes reach the file only at the close, which must fail.
        tolmtest::CFileSizeLimit limit(100);
        // The limit lasts only for this inner block, so the result is carried out in uRet and
        // checked once the limit object is gone.
        uRet = zpp::SaveImage(pic.View(), EImageKind::Bmp, 90, path.u8string().c_str());
    }
    EXPECT_EQ(uRet, ZPP_ERR_FILE_WRITE);
}
#endif

// ---- Concurrency -----------------------------------------------------------

TEST(ImageWriterThreads, ConcurrentEncodesMatchASingleOne)
{
    const STestPic pic = MakeGradientBars(65, 33, 3, false);
    std::vector<std::uint8_t> vecJpeg, vecBmp;
    // Encoded before any thread starts, these results are the reference that the threads only
    // read.
    ASSERT_EQ(zpp::EncodeJpeg(pic.View(), 85, vecJpeg), ZPP_OK);
    ASSERT_EQ(zpp::EncodeBmp(pic.View(), vecBmp), ZPP_OK);

    constexpr int kThreads = 4;
    // One counter per thread, sized in advance. Threads write to different elements and the vector
    // never grows, so no lock is needed.
    std::vector<int> vecMismatch(kThreads, 0);
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes while threads
        // run. The rest is captured by reference and stays alive until the joins below.
        vecThreads.emplace_back([&, t] {
            // Each thread has its own output vectors and reuses them in all eight rounds, so an
            // encoder that kept earlier bytes would show up as a mismatch.
            std::vector<std::uint8_t> vecJ, vecB;
            for (int i = 0; i < 8; ++i) {
                if (zpp::EncodeJpeg(pic.View(), 85, vecJ) != ZPP_OK || vecJ != vecJpeg) ++vecMismatch[t];
                if (zpp::EncodeBmp(pic.View(), vecB) != ZPP_OK || vecB != vecBmp) ++vecMismatch[t];
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (std::thread& th : vecThreads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(vecMismatch[t], 0) << "thread " << t;
}

// ---- Other readers -----------------------------------------------------------

TEST(ImageWriterInterop, FfmpegReadsBothKinds)
{
    // A tool counts as present when it can be run with -version and exits with 0.
    const auto have = [](const char* pszTool) {
        return tolmtest::RunProcess({pszTool, "-version"}, nullptr, nullptr) == 0;
    };
    if (!have("ffprobe") || !have("ffmpeg")) {
        GTEST_SKIP() << "ffprobe/ffmpeg not on the PATH";
    }
    tolmtest::CTempDir dir;
    const int nW = 33, nH = 17;
    const STestPic pic = MakeGradientBars(nW, nH, 0, false);
    const fs::path pathJpeg = dir / "snap.jpg";
    const fs::path pathBmp = dir / "snap.bmp";
    ASSERT_EQ(zpp::SaveImage(pic.View(), EImageKind::Jpeg, 90, pathJpeg.u8string().c_str()), ZPP_OK);
    ASSERT_EQ(zpp::SaveImage(pic.View(), EImageKind::Bmp, 90, pathBmp.u8string().c_str()), ZPP_OK);

    for (const auto& [path, strWant] :
         {std::pair{pathJpeg, std::string("mjpeg,33,17")}, std::pair{pathBmp, std::string("bmp,33,17")}}) {
        // Asks for the codec name, width and height of the first video stream as one
        // comma-separated line without a section name, such as bmp,33,17.
        const std::vector<std::string> vecProbe = {"ffprobe",
                                                   "-v",
                                                   "error",
                                                   "-select_streams",
                                                   "v:0",
                                                   "-show_entries",
                                                   "stream=codec_name,width,height",
                                                   "-of",
                                                   "csv=p=0",
                                                   path.u8string()};
        std::string strOut;
        ASSERT_EQ(tolmtest::RunProcess(vecProbe, &strOut, nullptr), 0) << path;
        std::string strGot;
        // Reading a single word drops the line ending. This works because the expected line has no
        // spaces.
        std::istringstream(strOut) >> strGot;
        EXPECT_EQ(strGot, strWant) << path;
    }

    // ffmpeg's reading of the BMP's pixels: top-down RGB, same colours.
    const fs::path pathRgb = dir / "snap.rgb";
    // Raw video has neither a header nor row padding, so the file holds exactly 33 * 17 * 3 = 1683
    // bytes. The -y option keeps ffmpeg from asking before it overwrites a file.
    ASSERT_EQ(tolmtest::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", pathBmp.u8string(), "-f", "rawvideo",
                                    "-pix_fmt", "rgb24", pathRgb.u8string()},
                                   nullptr, nullptr),
              0);
    const std::vector<std::uint8_t> vecRgb = ReadFile(pathRgb);
    const std::vector<std::uint8_t> vecBmp = ReadFile(pathBmp);
    ASSERT_EQ(vecRgb.size(), static_cast<std::size_t>(nW) * nH * 3);
    int nBad = 0;
    for (int y = 0; y < nH; ++y)
        for (int x = 0; x < nW; ++x) {
            const std::uint8_t* pBgr = BmpPixel(vecBmp, nW, nH, x, y);
            const std::uint8_t* pRgb = &vecRgb[(static_cast<std::size_t>(y) * nW + x) * 3];
            // The BMP holds blue first and ffmpeg's output red first, so channels 0 and 2 are
            // compared crosswise. Both come from the same stored pixels, so no tolerance is
            // allowed.
            if (pRgb[0] != pBgr[2] || pRgb[1] != pBgr[1] || pRgb[2] != pBgr[0]) ++nBad;
        }
    EXPECT_EQ(nBad, 0);
}

}  // namespace
