// Decoded pictures in the packed I420 form of the picture callbacks: the
// plugin's decoder on real clips ffmpeg made, each picture packed as the
// callbacks get it and compared with ffmpeg's own decode. Sizes whose rows
// and planes need no padding are decoded straight into that form (no copy);
// the others are repacked; both give ffmpeg's bytes, with one thread and with
// frame threads, also after flushes at every point of the stream, as seeks
// make them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "TempDir.h"
#include "VideoFixture.h"
#include "decode/Decoder.h"
#include "decode/Picture.h"

namespace {

using tolmtest::EVideoCodec;

struct SPacket {
    std::vector<std::uint8_t> vecData;
    std::int64_t nPtsUs = 0;
    std::int64_t nDurUs = 0;
    bool bKey = false;
};

struct SClip {
    std::vector<SPacket> vecPackets;
    AVCodecParameters* pPar = nullptr;
    SClip() = default;
    SClip(const SClip&) = delete;
    SClip& operator=(const SClip&) = delete;
    ~SClip() { avcodec_parameters_free(&pPar); }
};

// Every video packet of the file, in file order, times in microseconds.
bool ReadClip(const std::filesystem::path& path, SClip& clip)
{
    AVFormatContext* pFmt = nullptr;
    if (avformat_open_input(&pFmt, path.string().c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    const int nStream = avformat_find_stream_info(pFmt, nullptr) >= 0
                            ? av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                            : -1;
    AVPacket* pPkt = av_packet_alloc();
    if (nStream >= 0 && pPkt != nullptr) {
        const AVStream* pStream = pFmt->streams[nStream];
        clip.pPar = avcodec_parameters_alloc();
        avcodec_parameters_copy(clip.pPar, pStream->codecpar);
        const AVRational us{1, 1000000};
        while (av_read_frame(pFmt, pPkt) >= 0) {
            if (pPkt->stream_index == nStream) {
                SPacket pkt;
                pkt.vecData.assign(pPkt->data, pPkt->data + pPkt->size);
                pkt.nPtsUs =
                    pPkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pPkt->pts, pStream->time_base, us);
                pkt.nDurUs = av_rescale_q(pPkt->duration, pStream->time_base, us);
                pkt.bKey = (pPkt->flags & AV_PKT_FLAG_KEY) != 0;
                clip.vecPackets.push_back(std::move(pkt));
            }
            av_packet_unref(pPkt);
        }
    }
    av_packet_free(&pPkt);
    avformat_close_input(&pFmt);
    return clip.pPar != nullptr && !clip.vecPackets.empty();
}

// The packed form of each picture the decoder gives, as the callbacks get
// it, and whether it was the picture's own memory.
struct SPacked {
    std::vector<std::string> vecMd5;
    std::size_t nInPlace = 0;
    std::size_t nCopied = 0;
};

class CPacker {
public:
    ~CPacker() { sws_freeContext(m_pSws); }
    void operator()(AVFrame* pFrame, SPacked& out)
    {
        std::size_t nSize = 0;
        const std::uint8_t* p = zpp::PackedI420(pFrame, m_vecPack, &m_pSws, nSize);
        ASSERT_NE(nullptr, p);
        out.vecMd5.push_back(tolmtest::Md5Hex(p, nSize));
        (p == pFrame->data[0] ? out.nInPlace : out.nCopied) += 1;
    }

private:
    std::vector<std::uint8_t> m_vecPack;
    SwsContext* m_pSws = nullptr;
};

// Decodes packets [0, nCount) and, when bDrain, what the decoder holds back.
void DecodePackets(zpp::CDecoder& dec, const SClip& clip, std::size_t nCount, bool bDrain, CPacker& packer,
                   SPacked& out)
{
    const zpp::CDecoder::FrameSink sink = [&](AVFrame* pFrame) { packer(pFrame, out); };
    for (std::size_t i = 0; i < nCount && i < clip.vecPackets.size(); ++i) {
        const SPacket& pkt = clip.vecPackets[i];
        dec.Decode(pkt.vecData.data(), static_cast<int>(pkt.vecData.size()), pkt.nPtsUs, pkt.nDurUs, pkt.bKey, sink);
    }
    if (bDrain) {
        dec.Drain(sink);
    }
}

struct SPackCase {
    const char* pszName;
    EVideoCodec eCodec;
    const char* pszFile;
    int nWidth;
    int nHeight;
    bool bInPlace;  // decoded straight into the packed form
};

const SPackCase kPackCases[] = {
    // Rows of whole stride alignments, heights of whole aligned rows.
    {"H264_640x480", EVideoCodec::H264, "clip.mp4", 640, 480, true},
    {"H265_640x480", EVideoCodec::H265, "clip.mp4", 640, 480, true},
    {"Mjpeg_640x480", EVideoCodec::Mjpeg, "clip.avi", 640, 480, true},
    {"Mpeg4_640x480", EVideoCodec::Mpeg4, "clip.avi", 640, 480, true},
    // Padded rows or planes: repacked.
    {"H264_160x120", EVideoCodec::H264, "clip.mp4", 160, 120, false},
    {"H264_320x240", EVideoCodec::H264, "clip.mp4", 320, 240, false},
    {"H264_640x360", EVideoCodec::H264, "clip.mp4", 640, 360, false},  // coded 368 rows, cropped
    {"H264_650x486", EVideoCodec::H264, "clip.mp4", 650, 486, false},
    {"Mjpeg_161x121", EVideoCodec::Mjpeg, "clip.avi", 161, 121, false},  // odd: chroma rounds up
};

class PackedPictureTest : public ::testing::TestWithParam<SPackCase> {
protected:
    void SetUp() override
    {
        if (!tolmtest::HaveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        const SPackCase& c = GetParam();
        if (c.eCodec == EVideoCodec::H265 && !tolmtest::HaveEncoder("libx265")) {
            GTEST_SKIP() << "no H.265 encoder";
        }
        tolmtest::SVideoSpec spec;
        spec.strName = c.pszFile;
        spec.eVideo = c.eCodec;
        spec.nWidth = c.nWidth;
        spec.nHeight = c.nHeight;
        spec.nFrames = 30;
        spec.nGop = 12;
        spec.nBFrames = c.eCodec == EVideoCodec::Mjpeg ? 0 : 2;
        const auto path = tolmtest::MakeVideo(m_dir.Path(), spec);
        // Motion JPEG is full range and stays so.
        m_vecExpected = tolmtest::FfmpegFrameMd5(path, c.eCodec == EVideoCodec::Mjpeg ? "yuvj420p" : "yuv420p");
        ASSERT_EQ(30u, m_vecExpected.size());
        ASSERT_TRUE(ReadClip(path, m_clip));
        ASSERT_EQ(c.nWidth, m_clip.pPar->width);
        ASSERT_EQ(c.nHeight, m_clip.pPar->height);
    }

    void Open(zpp::CDecoder& dec, int nThreads)
    {
        zpp::SDecodeSetup setup;
        setup.nThreads = nThreads;
        ASSERT_EQ(ZPP_OK, dec.Open(ZPP_CODEC_OTHER, m_clip.pPar, setup));
    }

    tolmtest::CTempDir m_dir;
    SClip m_clip;
    std::vector<std::string> m_vecExpected;
};

void PrintTo(const SPackCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

std::string PackCaseName(const ::testing::TestParamInfo<SPackCase>& info)
{
    return info.param.pszName;
}

// Every picture is ffmpeg's, handed over from the decoder's own memory
// exactly where the size allows it.
TEST_P(PackedPictureTest, EveryPictureIsFfmpegsInThePackedForm)
{
    for (int nThreads : {1, 4}) {
        SCOPED_TRACE(nThreads);
        zpp::CDecoder dec;
        Open(dec, nThreads);
        CPacker packer;
        SPacked out;
        DecodePackets(dec, m_clip, m_clip.vecPackets.size(), true, packer, out);
        EXPECT_EQ(m_vecExpected, out.vecMd5);
        if (GetParam().bInPlace) {
            EXPECT_EQ(0u, out.nCopied);
        } else {
            EXPECT_EQ(0u, out.nInPlace);
        }
    }
}

// Flushes after every packet count, with frame threads holding pictures:
// each returns at once, the decoder's memory comes back for reuse, and a
// whole decode afterwards is still ffmpeg's.
TEST_P(PackedPictureTest, FlushesAtEveryPointWithFrameThreads)
{
    zpp::CDecoder dec;
    Open(dec, 4);
    CPacker packer;
    for (std::size_t n = 1; n <= m_clip.vecPackets.size(); ++n) {
        SPacked part;
        DecodePackets(dec, m_clip, n, false, packer, part);
        dec.Flush();
    }
    SPacked out;
    DecodePackets(dec, m_clip, m_clip.vecPackets.size(), true, packer, out);
    EXPECT_EQ(m_vecExpected, out.vecMd5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackedPictureTest, ::testing::ValuesIn(kPackCases), PackCaseName);

}  // namespace
