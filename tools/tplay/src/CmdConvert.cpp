// tplay convert IN OUT: any file libavformat reads into a native stream file,
// or a native stream file into MP4 or Matroska. Either way the coded data is
// copied as it is, never decoded and encoded again.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <random>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include "Commands.h"
#include "Common.h"
#include "Media.h"
#include "MetadataFile.h"
#include "PackParse.h"
#include "Key.h"
#include "mediahelp/LibAv.h"
#include "nativemux/NativeMux.h"
#include "packparse/FrameCipher.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"

namespace tplay {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr AVRational kMicroseconds{1, 1000000};
// Large enough for any frame the play plugin itself takes (16 MiB).
constexpr int kParserBuffer = 32 * 1024 * 1024;
constexpr std::size_t kReadChunk = 1024 * 1024;

struct SConvertOptions {
    std::string strIn;
    std::string strOut;
    std::string strMetadata;  // JSON lines of metadata packets to put in (native output)
};

using mediahelp::AvErrorText;

std::string Lower(std::string str)
{
    std::transform(str.begin(), str.end(), str.begin(), [](unsigned char c) { return std::tolower(c); });
    return str;
}

// What an output name asks for: a libavformat muxer, "native" for a native
// stream, or empty for a kind convert cannot write.
std::string ContainerOf(const std::string& strOut)
{
    static const struct {
        const char* pszExt;
        const char* pszMuxer;
    } kKinds[] = {{".native", "native"}, {".mp4", "mp4"},     {".m4v", "mp4"},
                  {".mov", "mov"},       {".mkv", "matroska"}, {".ts", "mpegts"}};
    const std::string strExt = Lower(Utf8Text(Utf8Path(strOut).extension()));
    for (const auto& stKind : kKinds) {
        if (strExt == stKind.pszExt) {
            return stKind.pszMuxer;
        }
    }
    return std::string();
}

const char* ContainerText(const std::string& strContainer)
{
    return strContainer == "matroska" ? "Matroska"
           : strContainer == "mov"    ? "QuickTime"
           : strContainer == "mpegts" ? "MPEG-TS"
                                      : "MP4";
}

bool SameFile(const std::string& strA, const std::string& strB)
{
    std::error_code ec;
    if (fs::equivalent(Utf8Path(strA), Utf8Path(strB), ec) && !ec) {
        return true;  // also a hard link or another spelling of the path
    }
    return fs::weakly_canonical(Utf8Path(strA), ec) == fs::weakly_canonical(Utf8Path(strB), ec);
}

// ---- Reading a native file -------------------------------------------------

// The head the parser is created with and where the frames start. A record
// file may begin with a head of another kind (a private media head) followed
// at once by a frame; the parser then gets a plain native head.
struct SNativeStart {
    bool bNative = false;
    unsigned char arrHead[packparse::kHeadSize] = {};
    packparse::SHeadInfo stHead;  // what the file's own head says, when it is native
};

bool ReadStart(const std::string& strPath, SNativeStart& st)
{
    std::FILE* pFile = OpenFile(strPath, "rb");
    if (pFile == nullptr) {
        return false;
    }
    unsigned char arrStart[packparse::kHeadSize + 4] = {};
    const std::size_t nRead = std::fread(arrStart, 1, sizeof(arrStart), pFile);
    std::fclose(pFile);
    if (nRead < packparse::kHeadSize) {
        return true;  // too short to be native
    }
    if (packparse::CNativeHead::IsFramed(arrStart)) {
        st.bNative = true;
        std::memcpy(st.arrHead, arrStart, packparse::kHeadSize);
        packparse::CNativeHead::Read(arrStart, st.stHead);
    } else if (nRead == sizeof(arrStart) &&
               std::memcmp(arrStart + packparse::kHeadSize, packparse::kStartCode, 4) == 0) {
        st.bNative = true;
        const auto arrBuilt = packparse::CNativeHead::Build(packparse::SHeadInfo{});
        std::memcpy(st.arrHead, arrBuilt.data(), arrBuilt.size());
    }
    return true;
}

struct SReadStats {
    std::uint64_t nLosses = 0;        // packets behind damage or a gap
    std::uint64_t nSkippedBytes = 0;  // bytes that were no frame
};

// Hands every packet of the native file to fn, in file order; fn returns
// false to stop with an error of its own. False with strError when the file
// cannot be read.
bool ForEachPacket(const std::string& strPath, const SNativeStart& stStart,
                   const std::function<bool(const ZENTANA_PACKET&)>& fn, SReadStats& stStats,
                   std::string& strError)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pFile(OpenFile(strPath, "rb"), &std::fclose);
    if (!pFile || std::fseek(pFile.get(), static_cast<long>(packparse::kHeadSize), SEEK_SET) != 0) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
        strError = "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    std::unique_ptr<void, int (*)(void*)> hStream(ZENTANA_CreateStreamEx(kParserBuffer, stStart.arrHead),
                                                  &ZENTANA_Destroy);
    if (!hStream) {
        strError = "the packet parser does not take its head";
        return false;
    }
    Bytes vecChunk(kReadChunk);
    bool bGoOn = true;
    bool bEnd = false;
    while (bGoOn && !bEnd) {
        const std::size_t nRead = std::fread(vecChunk.data(), 1, vecChunk.size(), pFile.get());
        if (nRead == 0) {
            if (std::ferror(pFile.get())) {
                // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
                strError = "cannot be read: " + std::string(std::strerror(errno));
                return false;
            }
            // The end of the file: a header still waiting for its claimed
            // length is no frame, and the frames it held back follow.
            ZENTANA_InputEnd(hStream.get());
            bEnd = true;
        } else {
            ZENTANA_InputData(hStream.get(), vecChunk.data(), static_cast<unsigned>(nRead));
        }
        // Drained to the end even after a stop, so the parser lets go of the chunk.
        ZENTANA_PACKET stPacket{};
        while (ZENTANA_GetOnePacketEx(hStream.get(), &stPacket) == 0) {
            if (!bGoOn) {
                continue;
            }
            if (stPacket.nFlags & ZENTANA_PACKET_LOSS) {
                ++stStats.nLosses;
            }
            stStats.nSkippedBytes += stPacket.nSkippedBytes;
            if (stPacket.nFlags & ZENTANA_PACKET_ENCRYPTED) {
                // Written out as it is, it would pass for the clear stream.
                strError = "is encrypted; convert writes encrypted native files but does not decrypt them";
                bGoOn = false;
                continue;
            }
            bGoOn = fn(stPacket);
        }
    }
    return bGoOn;
}

// ---- Native codecs in libavformat's terms ------------------------------------

using mediahelp::AvAudioCodecForNative;
using mediahelp::AvVideoCodecForNative;

std::string CodecText(std::uint16_t uCodec)
{
    const std::string strName = CodecName(uCodec);
    if (strName != "other") {
        return strName;
    }
    char szText[32];
    std::snprintf(szText, sizeof(szText), "codec 0x%04x", uCodec);
    return szText;
}

// ---- ADTS ---------------------------------------------------------------------

struct SAdts {
    int nSampleRate = 0;
    int nChannels = 0;
    std::size_t nLength = 0;  // the whole frame, header included
};

bool ParseAdts(const unsigned char* p, std::size_t n, SAdts& st)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    if (n < 7 || p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) {
        return false;
    }
    const int nRateIndex = (p[2] >> 2) & 0x0F;
    if (nRateIndex >= static_cast<int>(sizeof(kRates) / sizeof(kRates[0]))) {
        return false;
    }
    st.nSampleRate = kRates[nRateIndex];
    st.nChannels = ((p[2] & 0x01) << 2) | (p[3] >> 6);
    st.nLength = (static_cast<std::size_t>(p[3] & 0x03) << 11) | (static_cast<std::size_t>(p[4]) << 3) | (p[5] >> 5);
    return st.nLength >= 7 && st.nLength <= n;
}

// ---- What a first pass over the native file finds -------------------------------

struct SScan {
    std::uint16_t uVideoCodec = 0;
    std::uint16_t uAudioCodec = 0;
    Bytes vecConfig;    // the header packet in front of the first key frame
    Bytes vecFirstKey;  // the first key frame
    Bytes vecPending;   // the latest video header packet, while no key frame has come
    std::vector<std::int64_t> vecVideoPts;  // every video frame taken, in decoding order
    std::uint64_t nKeyFrames = 0;
    std::uint64_t nAudioFrames = 0;
    std::uint64_t nSkippedFrames = 0;  // in front of the first key frame
    SAdts stAdts;                      // the first AAC frame's
    Bytes vecFirstAac;
    std::int64_t nEarliest = INT64_MAX;
    std::int64_t nLatestEnd = INT64_MIN;
};

void Extend(SScan& st, const ZENTANA_PACKET& stPacket)
{
    const auto nTs = static_cast<std::int64_t>(stPacket.nTimestamp);
    st.nEarliest = std::min(st.nEarliest, nTs);
    st.nLatestEnd = std::max(st.nLatestEnd, nTs + static_cast<std::int64_t>(stPacket.nDuration));
}

bool ScanPacket(SScan& st, const ZENTANA_PACKET& stPacket, std::string& strError)
{
    const unsigned char* p = stPacket.pPayload;
    const auto n = static_cast<std::size_t>(stPacket.nPayloadLen);
    switch (stPacket.nType) {
    case ZENTANA_TYPE_HEADER:
        if (AvVideoCodecForNative(stPacket.nCodec) != AV_CODEC_ID_NONE && st.vecVideoPts.empty()) {
            st.vecPending.assign(p, p + n);
        }
        return true;
    case ZENTANA_TYPE_VIDEO:
        if (st.uVideoCodec == 0) {
            if (AvVideoCodecForNative(stPacket.nCodec) == AV_CODEC_ID_NONE) {
                strError = "its video is " + CodecText(stPacket.nCodec) + ", which MP4 and Matroska do not take here";
                return false;
            }
            if (!stPacket.bKeyFrame) {
                ++st.nSkippedFrames;  // nothing to decode it from
                return true;
            }
            st.uVideoCodec = stPacket.nCodec;
            st.vecConfig = st.vecPending;
            st.vecFirstKey.assign(p, p + n);
        } else if (stPacket.nCodec != st.uVideoCodec) {
            strError = "its video changes from " + CodecText(st.uVideoCodec) + " to " + CodecText(stPacket.nCodec) +
                       " at frame " + std::to_string(st.vecVideoPts.size()) + "; one track holds one codec";
            return false;
        }
        st.vecVideoPts.push_back(static_cast<std::int64_t>(stPacket.nTimestamp));
        st.nKeyFrames += stPacket.bKeyFrame ? 1 : 0;
        Extend(st, stPacket);
        return true;
    case ZENTANA_TYPE_AUDIO:
        if (st.uAudioCodec == 0) {
            if (AvAudioCodecForNative(stPacket.nCodec) == AV_CODEC_ID_NONE) {
                strError = "its audio is " + CodecText(stPacket.nCodec) + ", which cannot be converted";
                return false;
            }
            st.uAudioCodec = stPacket.nCodec;
        } else if (stPacket.nCodec != st.uAudioCodec) {
            strError = "its audio changes from " + CodecText(st.uAudioCodec) + " to " + CodecText(stPacket.nCodec) +
                       "; one track holds one codec";
            return false;
        }
        if (st.uAudioCodec == packparse::kCodecAacAdts && st.vecFirstAac.empty()) {
            if (!ParseAdts(p, n, st.stAdts)) {
                strError = "its first AAC frame has no valid ADTS header";
                return false;
            }
            st.vecFirstAac.assign(p, p + st.stAdts.nLength);
        }
        ++st.nAudioFrames;
        Extend(st, stPacket);
        return true;
    default:
        return true;  // plain packets and metadata have no place in the output
    }
}

// Decoding times for frames that come in decoding order with presentation
// times only: the presentation times sorted, moved back by the largest
// reordering, so that no frame is decoded after it is shown.
std::vector<std::int64_t> DecodingTimes(const std::vector<std::int64_t>& vecPts)
{
    std::vector<std::int64_t> vecDts(vecPts);
    std::sort(vecDts.begin(), vecDts.end());
    std::int64_t nDelay = 0;
    for (std::size_t i = 0; i < vecPts.size(); ++i) {
        nDelay = std::max(nDelay, vecDts[i] - vecPts[i]);
    }
    for (std::int64_t& nDts : vecDts) {
        nDts -= nDelay;
    }
    return vecDts;
}

// ---- libav objects --------------------------------------------------------------

using mediahelp::PacketPtr;

bool SetExtradata(AVCodecParameters* pPar, const Bytes& vec)
{
    if (vec.empty()) {
        return true;
    }
    pPar->extradata = static_cast<std::uint8_t*>(av_mallocz(vec.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (pPar->extradata == nullptr) {
        return false;
    }
    std::memcpy(pPar->extradata, vec.data(), vec.size());
    pPar->extradata_size = static_cast<int>(vec.size());
    return true;
}

bool FillPacket(AVPacket* pPacket, const unsigned char* p, std::size_t n)
{
    if (av_new_packet(pPacket, static_cast<int>(n)) < 0) {
        return false;
    }
    std::memcpy(pPacket->data, p, n);
    return true;
}

// Matroska takes G.711 and G.726 the way Windows files carry them (A_MS/ACM),
// which libavformat counts as unofficial; ffmpeg's own copies write it so.
bool Holds(const AVOutputFormat* pFormat, AVCodecID eCodec)
{
    const int nHolds = avformat_query_codec(pFormat, eCodec, FF_COMPLIANCE_UNOFFICIAL);
    if (nHolds >= 0) {
        return nHolds == 1;
    }
    // The MPEG-TS muxer cannot be asked; these it carries with stream types of their own.
    static const AVCodecID kTsCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC,
                                          AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3};
    return std::strcmp(pFormat->name, "mpegts") == 0 &&
           std::find(std::begin(kTsCodecs), std::end(kTsCodecs), eCodec) != std::end(kTsCodecs);
}

struct SPicture {
    int nWidth = 0;
    int nHeight = 0;
    AVRational stAspect{0, 1};
};

// The picture size as a decoder finds it in the first key frame: the head's
// figures are hints only, and the muxers write the size into the file.
bool ProbePicture(AVCodecID eCodec, const Bytes& vecConfig, const Bytes& vecKey, SPicture& st)
{
    const AVCodec* pCodec = avcodec_find_decoder(eCodec);
    if (pCodec == nullptr) {
        return false;
    }
    mediahelp::CodecContextPtr pCtx(avcodec_alloc_context3(pCodec));
    if (!pCtx) {
        return false;
    }
    pCtx->thread_count = 1;
    if (!vecConfig.empty()) {
        pCtx->extradata = static_cast<std::uint8_t*>(av_mallocz(vecConfig.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (pCtx->extradata == nullptr) {
            return false;
        }
        std::memcpy(pCtx->extradata, vecConfig.data(), vecConfig.size());
        pCtx->extradata_size = static_cast<int>(vecConfig.size());
    }
    if (avcodec_open2(pCtx.get(), pCodec, nullptr) < 0) {
        return false;
    }
    PacketPtr pPacket(av_packet_alloc());
    mediahelp::FramePtr pFrame(av_frame_alloc());
    if (!pPacket || !pFrame || !FillPacket(pPacket.get(), vecKey.data(), vecKey.size())) {
        return false;
    }
    pPacket->flags |= AV_PKT_FLAG_KEY;
    avcodec_send_packet(pCtx.get(), pPacket.get());
    avcodec_send_packet(pCtx.get(), nullptr);  // the key frame alone, at once
    if (avcodec_receive_frame(pCtx.get(), pFrame.get()) < 0 || pFrame->width <= 0 || pFrame->height <= 0) {
        return false;
    }
    st.nWidth = pFrame->width;
    st.nHeight = pFrame->height;
    st.stAspect = pFrame->sample_aspect_ratio;
    return true;
}

// ---- Native → MP4 / Matroska ------------------------------------------------------

struct SWritten {
    std::uint64_t nVideoFrames = 0;
    std::uint64_t nKeyFrames = 0;
    std::uint64_t nAudioFrames = 0;
    std::int64_t nDurationUs = 0;
    std::string strVideo;  // e.g. "H.264 640x360"
    std::string strAudio;  // e.g. "AAC", or what was left out
};

// An output written through a libavformat muxer; removed again when
// writing it fails.
class COutputFile {
public:
    explicit COutputFile(const SConvertOptions& opt) : m_opt(opt) {}
    virtual ~COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // False with strError; the output is removed then.
    bool Run(const std::string& strContainer, SWritten& stOut, std::string& strError)
    {
        const bool bOk = Write(strContainer, stOut, strError);
        m_pOutput.reset();
        if (!bOk && m_bCreated) {
            std::error_code ec;
            fs::remove(Utf8Path(m_opt.strOut), ec);
        }
        return bOk;
    }

protected:
    virtual bool Write(const std::string& strContainer, SWritten& stOut, std::string& strError) = 0;

    bool Allocate(const std::string& strContainer, std::string& strError)
    {
        AVFormatContext* pRaw = nullptr;
        const int nErr = avformat_alloc_output_context2(&pRaw, nullptr, strContainer.c_str(), m_opt.strOut.c_str());
        if (nErr < 0 || pRaw == nullptr) {
            strError = "cannot set up the " + strContainer + " muxer: " + AvErrorText(nErr);
            return false;
        }
        m_pOutput.reset(pRaw);
        return true;
    }

    // The file created and its header written, once the streams are set up.
    bool Begin(const std::string& strContainer, std::string& strError)
    {
        int nErr = avio_open(&m_pOutput->pb, m_opt.strOut.c_str(), AVIO_FLAG_WRITE);
        if (nErr < 0) {
            strError = "cannot be created: " + AvErrorText(nErr);
            return false;
        }
        m_bCreated = true;
        nErr = avformat_write_header(m_pOutput.get(), nullptr);
        if (nErr < 0) {
            strError = "the " + strContainer + " muxer refuses the streams: " + AvErrorText(nErr);
            return false;
        }
        return true;
    }

    bool Finish(std::string& strError)
    {
        int nErr = av_write_trailer(m_pOutput.get());
        if (nErr < 0) {
            strError = "cannot be finished: " + AvErrorText(nErr);
            return false;
        }
        nErr = avio_closep(&m_pOutput->pb);
        if (nErr < 0) {
            strError = "cannot be written: " + AvErrorText(nErr);
            return false;
        }
        return true;
    }

    bool WritePacket(AVPacket* pPacket, std::string& strError)
    {
        const int nErr = av_interleaved_write_frame(m_pOutput.get(), pPacket);
        if (nErr < 0) {
            strError = "cannot be written: " + AvErrorText(nErr);
            return false;
        }
        return true;
    }

    const SConvertOptions& m_opt;
    mediahelp::OutputFormatPtr m_pOutput;

private:
    bool m_bCreated = false;
};

class CContainerWriter final : public COutputFile {
public:
    CContainerWriter(const SConvertOptions& opt, const SNativeStart& stStart, const SScan& stScan)
        : COutputFile(opt), m_stStart(stStart), m_stScan(stScan)
    {
    }

private:
    bool Write(const std::string& strContainer, SWritten& stOut, std::string& strError)
    {
        if (!Allocate(strContainer, strError)) {
            return false;
        }
        // MPEG-TS has no stream header: a decoder joining it needs the
        // configuration in front of every key frame.
        m_bConfigInBand = strContainer == "mpegts";
        if (m_stScan.uVideoCodec != 0 && !AddVideo(stOut, strError)) {
            return false;
        }
        if (m_stScan.uAudioCodec != 0 && !AddAudio(stOut, strError)) {
            return false;
        }
        if (m_pVideo == nullptr && m_pAudio == nullptr) {
            strError = "nothing left to write";
            return false;
        }
        if (!Begin(strContainer, strError)) {
            return false;
        }
        m_vecDts = DecodingTimes(m_stScan.vecVideoPts);
        m_nOrigin = m_stScan.nEarliest == INT64_MAX ? 0 : m_stScan.nEarliest;

        SReadStats stStats;
        std::string strReadError;
        const bool bRead = ForEachPacket(
            m_opt.strIn, m_stStart, [&](const ZENTANA_PACKET& stPacket) { return Packet(stPacket, strError); },
            stStats, strReadError);
        if (!bRead) {
            if (strError.empty()) {
                strError = strReadError;
            }
            return false;
        }
        if (m_pBsf && !DrainAac(nullptr, strError)) {
            return false;
        }
        if (!Finish(strError)) {
            return false;
        }
        stOut.nVideoFrames = m_nVideoIndex;
        stOut.nKeyFrames = m_stScan.nKeyFrames;
        stOut.nAudioFrames = m_nAudioWritten;
        stOut.nDurationUs = m_stScan.nLatestEnd > m_stScan.nEarliest ? m_stScan.nLatestEnd - m_stScan.nEarliest : 0;
        return true;
    }

    bool AddVideo(SWritten& stOut, std::string& strError)
    {
        const AVCodecID eCodec = AvVideoCodecForNative(m_stScan.uVideoCodec);
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        if (!Holds(pFormat, eCodec)) {
            strError = std::string(pFormat->name) + " cannot hold " + CodecText(m_stScan.uVideoCodec) + " video";
            return false;
        }
        SPicture stPicture;
        if (!ProbePicture(eCodec, m_stScan.vecConfig, m_stScan.vecFirstKey, stPicture)) {
            // No decoder here: the head's figures are what there is.
            stPicture.nWidth = m_stStart.stHead.uWidth;
            stPicture.nHeight = m_stStart.stHead.uHeight;
        }
        if (stPicture.nWidth <= 0 || stPicture.nHeight <= 0) {
            strError = "the picture size cannot be found: its first key frame does not decode and the head states none";
            return false;
        }
        m_pVideo = avformat_new_stream(m_pOutput.get(), nullptr);
        if (m_pVideo == nullptr) {
            strError = "out of memory";
            return false;
        }
        AVCodecParameters* pPar = m_pVideo->codecpar;
        pPar->codec_type = AVMEDIA_TYPE_VIDEO;
        pPar->codec_id = eCodec;
        pPar->width = stPicture.nWidth;
        pPar->height = stPicture.nHeight;
        pPar->sample_aspect_ratio = stPicture.stAspect;
        m_pVideo->sample_aspect_ratio = stPicture.stAspect;
        // H.264 and H.265 configurations in Annex B form are turned into
        // avcC/hvcC by the muxers, which then also length-prefix the frames.
        if (!SetExtradata(pPar, m_stScan.vecConfig)) {
            strError = "out of memory";
            return false;
        }
        m_pVideo->time_base = AVRational{1, 90000};
        if (m_stStart.stHead.uFrameRate != 0) {
            av_reduce(&m_pVideo->avg_frame_rate.num, &m_pVideo->avg_frame_rate.den, m_stStart.stHead.uFrameRate, 100,
                      INT32_MAX);
        }
        stOut.strVideo = CodecText(m_stScan.uVideoCodec) + " " + std::to_string(stPicture.nWidth) + "x" +
                         std::to_string(stPicture.nHeight);
        return true;
    }

    bool AddAudio(SWritten& stOut, std::string& strError)
    {
        const AVCodecID eCodec = AvAudioCodecForNative(m_stScan.uAudioCodec);
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        if (!Holds(pFormat, eCodec)) {
            if (m_stScan.uVideoCodec == 0) {
                strError = std::string(pFormat->name) + " cannot hold " + CodecText(m_stScan.uAudioCodec) + " audio";
                return false;
            }
            // The pictures are worth having without the sound.
            stOut.strAudio = CodecText(m_stScan.uAudioCodec) + " audio left out: " + pFormat->name + " cannot hold it";
            PrintError(m_opt.strOut, "warning: " + stOut.strAudio + " (an .mkv output keeps it)");
            return true;
        }
        m_pAudio = avformat_new_stream(m_pOutput.get(), nullptr);
        if (m_pAudio == nullptr) {
            strError = "out of memory";
            return false;
        }
        AVCodecParameters* pPar = m_pAudio->codecpar;
        pPar->codec_type = AVMEDIA_TYPE_AUDIO;
        pPar->codec_id = eCodec;
        int nChannels = 1;
        switch (eCodec) {
        case AV_CODEC_ID_AAC:
            pPar->sample_rate = m_stScan.stAdts.nSampleRate;
            nChannels = m_stScan.stAdts.nChannels;
            pPar->frame_size = 1024;
            if (nChannels == 0) {
                strError = "its AAC audio declares its channels in the frames (PCE), which is not supported";
                return false;
            }
            if (!SetUpAac(pPar, strError)) {
                return false;
            }
            break;
        case AV_CODEC_ID_ADPCM_G726:
            pPar->sample_rate = 8000;
            pPar->bits_per_coded_sample = 4;
            pPar->bit_rate = 32000;
            pPar->block_align = 1;
            break;
        default:  // G.711
            pPar->sample_rate = 8000;
            pPar->bits_per_coded_sample = 8;
            pPar->block_align = 1;
            pPar->bit_rate = 64000;
            break;
        }
        av_channel_layout_default(&pPar->ch_layout, nChannels);
        m_pAudio->time_base = AVRational{1, pPar->sample_rate};
        stOut.strAudio = CodecText(m_stScan.uAudioCodec);
        return true;
    }

    // MP4 and Matroska carry AAC without ADTS headers, the configuration
    // once in the stream's header: aac_adtstoasc makes both from the frames.
    bool SetUpAac(AVCodecParameters* pPar, std::string& strError)
    {
        const AVBitStreamFilter* pFilter = av_bsf_get_by_name("aac_adtstoasc");
        AVBSFContext* pRaw = nullptr;
        if (pFilter == nullptr || av_bsf_alloc(pFilter, &pRaw) < 0) {
            strError = "libavcodec has no aac_adtstoasc filter";
            return false;
        }
        m_pBsf.reset(pRaw);
        m_pBsf->par_in->codec_type = AVMEDIA_TYPE_AUDIO;
        m_pBsf->par_in->codec_id = AV_CODEC_ID_AAC;
        m_pBsf->par_in->sample_rate = pPar->sample_rate;
        av_channel_layout_default(&m_pBsf->par_in->ch_layout, m_stScan.stAdts.nChannels);
        m_pBsf->time_base_in = kMicroseconds;
        int nErr = av_bsf_init(m_pBsf.get());
        if (nErr < 0) {
            strError = "cannot start aac_adtstoasc: " + AvErrorText(nErr);
            return false;
        }
        // The header is written before the frames, so the configuration is
        // taken from the first frame now, through a filter of its own.
        mediahelp::BsfPtr pProbe;
        if (av_bsf_alloc(pFilter, &pRaw) < 0) {
            strError = "out of memory";
            return false;
        }
        pProbe.reset(pRaw);
        avcodec_parameters_copy(pProbe->par_in, m_pBsf->par_in);
        pProbe->time_base_in = kMicroseconds;
        PacketPtr pPacket(av_packet_alloc());
        if (!pPacket || av_bsf_init(pProbe.get()) < 0 ||
            !FillPacket(pPacket.get(), m_stScan.vecFirstAac.data(), m_stScan.vecFirstAac.size()) ||
            av_bsf_send_packet(pProbe.get(), pPacket.get()) < 0 ||
            av_bsf_receive_packet(pProbe.get(), pPacket.get()) < 0) {
            strError = "its first AAC frame cannot be read by aac_adtstoasc";
            return false;
        }
        std::size_t nSize = 0;
        const std::uint8_t* pConfig = av_packet_get_side_data(pPacket.get(), AV_PKT_DATA_NEW_EXTRADATA, &nSize);
        if (pConfig == nullptr || nSize == 0) {
            pConfig = pProbe->par_out->extradata;
            nSize = static_cast<std::size_t>(pProbe->par_out->extradata_size);
        }
        if (pConfig == nullptr || nSize == 0 || !SetExtradata(pPar, Bytes(pConfig, pConfig + nSize))) {
            strError = "aac_adtstoasc gives no AudioSpecificConfig for its first AAC frame";
            return false;
        }
        return true;
    }

    bool Packet(const ZENTANA_PACKET& stPacket, std::string& strError)
    {
        switch (stPacket.nType) {
        case ZENTANA_TYPE_HEADER:
            if (m_pVideo != nullptr && stPacket.nCodec == m_stScan.uVideoCodec) {
                m_vecHeader.assign(stPacket.pPayload, stPacket.pPayload + stPacket.nPayloadLen);
            }
            return true;
        case ZENTANA_TYPE_VIDEO:
            return m_pVideo == nullptr || Video(stPacket, strError);
        case ZENTANA_TYPE_AUDIO:
            return m_pAudio == nullptr || Audio(stPacket, strError);
        default:
            return true;
        }
    }

    bool Video(const ZENTANA_PACKET& stPacket, std::string& strError)
    {
        if (!m_bStarted && !stPacket.bKeyFrame) {
            return true;  // left out by the scan as well
        }
        m_bStarted = true;
        if (m_nVideoIndex >= m_stScan.vecVideoPts.size()) {
            strError = "changed while it was converted";
            return false;
        }
        PacketPtr pPacket(av_packet_alloc());
        if (!pPacket) {
            strError = "out of memory";
            return false;
        }
        const unsigned char* p = stPacket.pPayload;
        auto n = static_cast<std::size_t>(stPacket.nPayloadLen);
        Bytes vecJoined;
        const bool bAnnexB =
            m_stScan.uVideoCodec == packparse::kCodecH264 || m_stScan.uVideoCodec == packparse::kCodecH265;
        if (bAnnexB && stPacket.bKeyFrame && !m_vecHeader.empty() &&
            (m_bConfigInBand || m_vecHeader != m_stScan.vecConfig)) {
            // A configuration that differs from the one in the file's header
            // goes in front of its key frame, in band, so that it decodes.
            vecJoined = m_vecHeader;
            vecJoined.insert(vecJoined.end(), p, p + n);
            p = vecJoined.data();
            n = vecJoined.size();
        }
        if (!FillPacket(pPacket.get(), p, n)) {
            strError = "out of memory";
            return false;
        }
        const AVRational stTb = m_pVideo->time_base;
        std::int64_t nDts = av_rescale_q(m_vecDts[m_nVideoIndex] - m_nOrigin, kMicroseconds, stTb);
        std::int64_t nPts = av_rescale_q(static_cast<std::int64_t>(stPacket.nTimestamp) - m_nOrigin, kMicroseconds, stTb);
        // Equal or too close timestamps would collapse into one tick; the
        // muxers need decoding times that rise.
        if (m_nVideoIndex > 0 && nDts <= m_nLastVideoDts) {
            nDts = m_nLastVideoDts + 1;
        }
        nPts = std::max(nPts, nDts);
        m_nLastVideoDts = nDts;
        pPacket->dts = nDts;
        pPacket->pts = nPts;
        pPacket->duration = av_rescale_q(stPacket.nDuration, kMicroseconds, stTb);
        pPacket->stream_index = m_pVideo->index;
        if (stPacket.bKeyFrame) {
            pPacket->flags |= AV_PKT_FLAG_KEY;
        }
        ++m_nVideoIndex;
        return WritePacket(pPacket.get(), strError);
    }

    bool Audio(const ZENTANA_PACKET& stPacket, std::string& strError)
    {
        const unsigned char* p = stPacket.pPayload;
        const auto n = static_cast<std::size_t>(stPacket.nPayloadLen);
        auto nTs = static_cast<std::int64_t>(stPacket.nTimestamp) - m_nOrigin;
        if (!m_pBsf) {
            PacketPtr pPacket(av_packet_alloc());
            if (!pPacket || !FillPacket(pPacket.get(), p, n)) {
                strError = "out of memory";
                return false;
            }
            pPacket->pts = nTs;
            pPacket->dts = nTs;
            pPacket->duration = stPacket.nDuration;
            return WriteAudio(pPacket.get(), strError);
        }
        // A packet may hold several ADTS frames; the filter takes one at a time.
        std::size_t nAt = 0;
        while (nAt < n) {
            SAdts stAdts;
            if (!ParseAdts(p + nAt, n - nAt, stAdts)) {
                strError = "an AAC frame at " + std::to_string(stPacket.nTimestamp) + " us has no valid ADTS header";
                return false;
            }
            PacketPtr pPacket(av_packet_alloc());
            if (!pPacket || !FillPacket(pPacket.get(), p + nAt, stAdts.nLength)) {
                strError = "out of memory";
                return false;
            }
            const std::int64_t nFrameUs = av_rescale(1024, 1000000, stAdts.nSampleRate);
            pPacket->pts = nTs;
            pPacket->dts = nTs;
            pPacket->duration = nFrameUs;
            nTs += nFrameUs;
            nAt += stAdts.nLength;
            if (!DrainAac(pPacket.get(), strError)) {
                return false;
            }
        }
        return true;
    }

    bool DrainAac(AVPacket* pIn, std::string& strError)
    {
        int nErr = av_bsf_send_packet(m_pBsf.get(), pIn);
        if (nErr < 0) {
            strError = "aac_adtstoasc refuses an AAC frame: " + AvErrorText(nErr);
            return false;
        }
        PacketPtr pOut(av_packet_alloc());
        if (!pOut) {
            strError = "out of memory";
            return false;
        }
        for (;;) {
            nErr = av_bsf_receive_packet(m_pBsf.get(), pOut.get());
            if (nErr == AVERROR(EAGAIN) || nErr == AVERROR_EOF) {
                return true;
            }
            if (nErr < 0) {
                strError = "aac_adtstoasc fails on an AAC frame: " + AvErrorText(nErr);
                return false;
            }
            av_packet_free_side_data(pOut.get());  // the configuration is in the header already
            if (!WriteAudio(pOut.get(), strError)) {
                return false;
            }
        }
    }

    // Audio timestamps come in microseconds.
    bool WriteAudio(AVPacket* pPacket, std::string& strError)
    {
        const AVRational stTb = m_pAudio->time_base;
        std::int64_t nTs = av_rescale_q(pPacket->pts, kMicroseconds, stTb);
        if (m_nAudioWritten > 0 && nTs <= m_nLastAudioTs) {
            nTs = m_nLastAudioTs + 1;
        }
        m_nLastAudioTs = nTs;
        pPacket->pts = nTs;
        pPacket->dts = nTs;
        pPacket->duration = av_rescale_q(pPacket->duration, kMicroseconds, stTb);
        pPacket->stream_index = m_pAudio->index;
        pPacket->flags |= AV_PKT_FLAG_KEY;
        ++m_nAudioWritten;
        return WritePacket(pPacket, strError);
    }

    const SNativeStart& m_stStart;
    const SScan& m_stScan;
    mediahelp::BsfPtr m_pBsf;
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    bool m_bStarted = false;
    bool m_bConfigInBand = false;
    Bytes m_vecHeader;  // the latest video header packet
    std::vector<std::int64_t> m_vecDts;
    std::int64_t m_nOrigin = 0;
    std::size_t m_nVideoIndex = 0;
    std::int64_t m_nLastVideoDts = 0;
    std::uint64_t m_nAudioWritten = 0;
    std::int64_t m_nLastAudioTs = 0;
};

void PrintSummary(const std::string& strOut, const std::string& strKind, const SWritten& st)
{
    std::string strWhat = strKind;
    if (!st.strVideo.empty()) {
        strWhat += ", " + st.strVideo;
    }
    if (!st.strAudio.empty()) {
        strWhat += ", " + st.strAudio;
    }
    std::printf("%s: %s; %llu video frames, %llu key frames, %llu audio frames, %.3f s\n", strOut.c_str(),
                strWhat.c_str(), static_cast<unsigned long long>(st.nVideoFrames),
                static_cast<unsigned long long>(st.nKeyFrames), static_cast<unsigned long long>(st.nAudioFrames),
                static_cast<double>(st.nDurationUs) / 1e6);
}

int NativeToContainer(const SConvertOptions& opt, const SNativeStart& stStart, const std::string& strContainer)
{
    SScan stScan;
    SReadStats stStats;
    std::string strError;
    std::string strScanError;
    const bool bRead = ForEachPacket(
        opt.strIn, stStart, [&](const ZENTANA_PACKET& stPacket) { return ScanPacket(stScan, stPacket, strScanError); },
        stStats, strError);
    if (!bRead) {
        PrintError(opt.strIn, strScanError.empty() ? strError : strScanError);
        return 1;
    }
    if (stScan.vecVideoPts.empty() && stScan.nAudioFrames == 0) {
        PrintError(opt.strIn, stScan.nSkippedFrames > 0 ? "holds no key frame: nothing in it can be decoded"
                                                        : "holds no video or audio frames");
        return 1;
    }
    SWritten stWritten;
    CContainerWriter writer(opt, stStart, stScan);
    if (!writer.Run(strContainer, stWritten, strError)) {
        PrintError(opt.strOut, strError);
        return 1;
    }
    // Damage is passed over as a player would; the user is told.
    if (stStats.nLosses > 0) {
        PrintError(opt.strIn, "warning: damaged; " + std::to_string(stStats.nSkippedBytes) +
                                  " bytes that were no whole frame left out");
    }
    if (stScan.nSkippedFrames > 0) {
        PrintError(opt.strIn, "warning: " + std::to_string(stScan.nSkippedFrames) +
                                  " video frames before the first key frame left out");
    }
    PrintSummary(opt.strOut, ContainerText(strContainer), stWritten);
    return 0;
}

// ---- Container → container ---------------------------------------------------------


// Every video and audio track copied packet by packet, each with the
// presentation and decoding times the input gives it, so B-frames keep
// their order and the output lasts as long as the input.
class CRemuxer final : public COutputFile {
public:
    explicit CRemuxer(const SConvertOptions& opt) : COutputFile(opt) {}

private:
    bool Open(std::string& strError)
    {
        AVDictionary* pOptions = nullptr;
        // Playlists name further files or URLs; only this file is read.
        av_dict_set(&pOptions, "protocol_whitelist", "file", 0);
        AVFormatContext* pRaw = nullptr;
        const std::string strUrl = "file:" + m_opt.strIn;  // a colon in the name is no protocol
        int nErr = avformat_open_input(&pRaw, strUrl.c_str(), nullptr, &pOptions);
        av_dict_free(&pOptions);
        if (nErr < 0) {
            strError = "cannot be opened: " + AvErrorText(nErr);
            return false;
        }
        m_pInput.reset(pRaw);
        nErr = avformat_find_stream_info(m_pInput.get(), nullptr);
        if (nErr < 0) {
            strError = "its streams cannot be read: " + AvErrorText(nErr);
            return false;
        }
        return true;
    }

    bool AddStreams(SWritten& stOut, std::string& strError)
    {
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        m_vecMap.assign(m_pInput->nb_streams, -1);
        for (unsigned i = 0; i < m_pInput->nb_streams; ++i) {
            const AVStream* pIn = m_pInput->streams[i];
            const AVCodecParameters* pPar = pIn->codecpar;
            const bool bVideo = pPar->codec_type == AVMEDIA_TYPE_VIDEO && !(pIn->disposition & AV_DISPOSITION_ATTACHED_PIC);
            if (!bVideo && pPar->codec_type != AVMEDIA_TYPE_AUDIO) {
                continue;  // subtitles, data and cover art are not played
            }
            const std::string strCodec = avcodec_get_name(pPar->codec_id);
            if (!Holds(pFormat, pPar->codec_id)) {
                if (bVideo) {
                    strError = std::string(pFormat->name) + " cannot hold " + strCodec + " video";
                    return false;
                }
                PrintError(m_opt.strOut, "warning: " + strCodec + " audio left out: " + pFormat->name +
                                             " cannot hold it (an .mkv output keeps it)");
                continue;
            }
            AVStream* pOut = avformat_new_stream(m_pOutput.get(), nullptr);
            if (pOut == nullptr || avcodec_parameters_copy(pOut->codecpar, pPar) < 0) {
                strError = "out of memory";
                return false;
            }
            pOut->codecpar->codec_tag = 0;  // the input container's tag may mean nothing in this one
            pOut->time_base = pIn->time_base;
            pOut->avg_frame_rate = pIn->avg_frame_rate;
            pOut->sample_aspect_ratio = pIn->sample_aspect_ratio;
            m_vecMap[i] = pOut->index;
            std::string& strWhat = bVideo ? stOut.strVideo : stOut.strAudio;
            if (strWhat.empty()) {
                strWhat = bVideo ? strCodec + " " + std::to_string(pPar->width) + "x" + std::to_string(pPar->height)
                                 : strCodec;
            }
        }
        if (m_pOutput->nb_streams == 0) {
            strError = "holds no video or audio that can be written";
            return false;
        }
        return true;
    }

    bool Write(const std::string& strContainer, SWritten& stOut, std::string& strError)
    {
        if (!Open(strError)) {
            PrintError(m_opt.strIn, strError);
            strError.clear();
            return false;
        }
        if (!Allocate(strContainer, strError)) {
            return false;
        }
        if (!AddStreams(stOut, strError)) {
            return false;
        }
        if (!Begin(strContainer, strError)) {
            return false;
        }
        PacketPtr pPacket(av_packet_alloc());
        if (!pPacket) {
            strError = "out of memory";
            return false;
        }
        std::int64_t nEarliest = INT64_MAX;
        std::int64_t nLatestEnd = INT64_MIN;
        for (;;) {
            const int nErr = av_read_frame(m_pInput.get(), pPacket.get());
            if (nErr == AVERROR_EOF) {
                break;
            }
            if (nErr < 0) {
                strError = "reading " + m_opt.strIn + " failed: " + AvErrorText(nErr);
                return false;
            }
            const int nIn = pPacket->stream_index;
            const int nOut = nIn >= 0 && static_cast<std::size_t>(nIn) < m_vecMap.size() ? m_vecMap[nIn] : -1;
            if (nOut < 0) {
                av_packet_unref(pPacket.get());
                continue;
            }
            const AVStream* pIn = m_pInput->streams[nIn];
            if (pIn->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                ++stOut.nVideoFrames;
                stOut.nKeyFrames += (pPacket->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            } else {
                ++stOut.nAudioFrames;
            }
            if (pPacket->pts != AV_NOPTS_VALUE) {
                const std::int64_t nPts = av_rescale_q(pPacket->pts, pIn->time_base, kMicroseconds);
                nEarliest = std::min(nEarliest, nPts);
                nLatestEnd =
                    std::max(nLatestEnd, nPts + av_rescale_q(pPacket->duration, pIn->time_base, kMicroseconds));
            }
            av_packet_rescale_ts(pPacket.get(), pIn->time_base, m_pOutput->streams[nOut]->time_base);
            pPacket->stream_index = nOut;
            pPacket->pos = -1;
            if (!WritePacket(pPacket.get(), strError)) {
                return false;
            }
        }
        if (!Finish(strError)) {
            return false;
        }
        stOut.nDurationUs = nLatestEnd > nEarliest ? nLatestEnd - nEarliest : 0;
        return true;
    }

    mediahelp::InputFormatPtr m_pInput;
    std::vector<int> m_vecMap;  // input stream → output stream, -1: left out
};

int ContainerToContainer(const SConvertOptions& opt, const std::string& strContainer)
{
    SWritten stWritten;
    std::string strError;
    CRemuxer remuxer(opt);
    if (!remuxer.Run(strContainer, stWritten, strError)) {
        if (!strError.empty()) {
            PrintError(opt.strOut, strError);
        }
        return 1;
    }
    PrintSummary(opt.strOut, ContainerText(strContainer), stWritten);
    return 0;
}

// ---- Anything → native ------------------------------------------------------------

int ToNative(const SConvertOptions& opt)
{
    nativemux::SMuxOptions stOptions;
    if (!opt.strMetadata.empty()) {
        std::string strError;
        if (!ReadMetadataFile(opt.strMetadata, stOptions.vecMetadata, strError)) {
            PrintError(opt.strMetadata, strError);
            return 2;
        }
    }
    packparse::CFrameCipher cipher;
    const CKey* pKey = CommandKey();
    if (pKey == nullptr) {
        return 2;
    }
    if (!pKey->Empty()) {
        if (!cipher.SetKey(static_cast<std::uint8_t>(pKey->Cipher()), pKey->Data(),
                           static_cast<std::size_t>(pKey->Size()))) {
            PrintError(opt.strOut, "the key cannot be used");
            return 1;
        }
        stOptions.pCipher = &cipher;
        // Frames are told apart by sequence number and time: a random start
        // keeps two files encrypted with one key from sharing key streams.
        stOptions.uFirstSequence = std::random_device{}();
    }
    const nativemux::SMuxResult stResult = nativemux::MuxToNative(opt.strIn, opt.strOut, stOptions);
    if (!stResult.bOk) {
        PrintError(opt.strIn, stResult.strError);
        return 1;
    }
    SWritten st;
    st.nVideoFrames = stResult.nVideoFrames;
    st.nKeyFrames = stResult.nKeyFrames;
    st.nAudioFrames = stResult.nAudioFrames;
    st.nDurationUs = stResult.nDurationUs;
    if (stResult.uVideoCodec != 0) {
        st.strVideo = CodecText(stResult.uVideoCodec) + " " + std::to_string(stResult.nWidth) + "x" +
                      std::to_string(stResult.nHeight);
    }
    if (stResult.uAudioCodec != 0) {
        st.strAudio = CodecText(stResult.uAudioCodec);
    }
    // Damage is passed over as a player would; the user is told.
    if (stResult.nDamageReports > 0 || stResult.nMissingFrames > 0) {
        std::string strWhat = "warning: damaged; " + std::to_string(stResult.nMissingFrames) + " video frames missing";
        if (stResult.nDamageReports > 0) {
            strWhat += ", libavformat passed over damaged data (" + std::to_string(stResult.nDamageReports) +
                       (stResult.nDamageReports == 1 ? " report)" : " reports)");
        }
        PrintError(opt.strIn, strWhat);
    }
    if (stResult.nSkippedFrames > 0) {
        PrintError(opt.strIn, "warning: " + std::to_string(stResult.nSkippedFrames) +
                                  " frames before the first key frame were left out");
    }
    PrintSummary(opt.strOut, "native stream", st);
    return 0;
}

int RunConvert(const SConvertOptions& opt)
{
    // Failures are reported in one line each; libav's own log would add more.
    av_log_set_level(AV_LOG_FATAL);
    std::error_code ec;
    if (!fs::exists(Utf8Path(opt.strIn), ec)) {
        PrintError(opt.strIn, "no such file");
        return 1;
    }
    if (fs::is_directory(Utf8Path(opt.strIn), ec)) {
        PrintError(opt.strIn, "is a directory, not a file");
        return 1;
    }
    if (SameFile(opt.strIn, opt.strOut)) {
        PrintError(opt.strOut, "is the input itself; give another output name");
        return 2;
    }
    if (ContainerOf(opt.strOut) != "native" && CommandKey() != nullptr && !CommandKey()->Empty()) {
        PrintError(opt.strOut, "only native streams are written encrypted (name the output .native)");
        return 2;
    }
    if (ContainerOf(opt.strOut).empty()) {
        // Nothing is written under a name that promises another kind.
        const std::string strExt = Utf8Text(Utf8Path(opt.strOut).extension());
        PrintError(opt.strOut, (strExt.empty() ? std::string("no extension tells the kind to write")
                                               : "cannot write a " + strExt + " file") +
                                   " (name the output .native, .mp4, .mov, .mkv or .ts)");
        return 2;
    }
    SNativeStart stStart;
    if (!ReadStart(opt.strIn, stStart)) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
        PrintError(opt.strIn, "cannot be read: " + std::string(std::strerror(errno)));
        return 1;
    }
    const std::string strContainer = ContainerOf(opt.strOut);
    if (!opt.strMetadata.empty() && (strContainer != "native" || stStart.bNative)) {
        PrintError(opt.strMetadata, "metadata goes only into a native stream made from another kind of file");
        return 2;
    }
    if (strContainer == "native") {
        if (stStart.bNative) {
            PrintError(opt.strIn, "is a native stream file already (name the output .mp4, .mkv or .ts to convert it)");
            return 1;
        }
        return ToNative(opt);
    }
    if (stStart.bNative) {
        return NativeToContainer(opt, stStart, strContainer);
    }
    return ContainerToContainer(opt, strContainer);
}

}  // namespace

void AddConvertCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SConvertOptions>();
    CLI::App* cmd = app.add_subcommand(
        "convert", "Copy a file into another kind, without re-encoding: the output's extension picks it "
                   "(.native, .mp4, .mov, .mkv, .ts)");
    cmd->add_option("IN", opt->strIn, "the file to convert")->required();
    cmd->add_option("OUT", opt->strOut, "the file to write; its name picks the kind")->required();
    AddKeyOptions(cmd);
    cmd->add_option("--metadata", opt->strMetadata,
                    "JSON lines of analytics metadata to put into a native output, one packet a line with its "
                    "time in \"ts\" (microseconds)");
    cmd->callback([opt, &nStatus] { nStatus = RunConvert(*opt); });
}

}  // namespace tplay
