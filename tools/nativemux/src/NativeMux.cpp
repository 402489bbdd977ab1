#include "nativemux/NativeMux.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "CodecConfig.h"
#include "mediahelp/LibAv.h"
#include "packparse/FrameCipher.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

namespace nativemux {
namespace {

using detail::Bytes;
using detail::EVideoKind;

// Raised inside the conversion, turned into strError at the boundary.
class CMuxFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& strWhat)
{
    throw CMuxFailure(strWhat);
}

using mediahelp::AvErrorText;
using mediahelp::BsfPtr;
using mediahelp::PacketPtr;
using FormatPtr = mediahelp::InputFormatPtr;

// ---- Where the frames go -------------------------------------------------------

class ISink {
public:
    virtual ~ISink() = default;
    virtual void Head(const unsigned char* p, std::size_t n) = 0;
    virtual void Frame(Bytes&& vecFrame) = 0;
    virtual void TrailingHead(const unsigned char* p, std::size_t n) = 0;
    virtual void Finish() = 0;
    // The conversion failed: leave nothing half-made behind.
    virtual void Abandon() noexcept = 0;
};

class CMemorySink final : public ISink {
public:
    explicit CMemorySink(SNativeStream& stStream) : m_stStream(stStream) { m_stStream = SNativeStream(); }
    void Head(const unsigned char* p, std::size_t n) override { m_stStream.vecHead.assign(p, p + n); }
    void Frame(Bytes&& vecFrame) override { m_stStream.vecFrames.push_back(std::move(vecFrame)); }
    void TrailingHead(const unsigned char* p, std::size_t n) override { m_stStream.vecTrailingHead.assign(p, p + n); }
    void Finish() override {}
    void Abandon() noexcept override { m_stStream = SNativeStream(); }

private:
    SNativeStream& m_stStream;
};

class CVectorSink final : public ISink {
public:
    explicit CVectorSink(Bytes& vecOut) : m_vecOut(vecOut) { m_vecOut.clear(); }
    void Head(const unsigned char* p, std::size_t n) override { m_vecOut.insert(m_vecOut.end(), p, p + n); }
    void Frame(Bytes&& vecFrame) override { m_vecOut.insert(m_vecOut.end(), vecFrame.begin(), vecFrame.end()); }
    void TrailingHead(const unsigned char* p, std::size_t n) override { Head(p, n); }
    void Finish() override {}
    void Abandon() noexcept override { m_vecOut.clear(); }

private:
    Bytes& m_vecOut;
};

// The file is created only once the input has opened, so a bad input never
// truncates an existing output.
class CFileSink final : public ISink {
public:
    // The path is UTF-8 on every platform.
    explicit CFileSink(std::string strPath) : m_strPath(std::move(strPath)), m_path(std::filesystem::u8path(m_strPath))
    {
    }
    CFileSink(const CFileSink&) = delete;
    CFileSink& operator=(const CFileSink&) = delete;

    void Head(const unsigned char* p, std::size_t n) override
    {
        m_file.open(m_path, std::ios::binary | std::ios::trunc);
        if (!m_file) {
            Fail("cannot create " + m_strPath + ": " + std::strerror(errno));
        }
        Write(p, n);
    }
    void Frame(Bytes&& vecFrame) override { Write(vecFrame.data(), vecFrame.size()); }
    void TrailingHead(const unsigned char* p, std::size_t n) override { Write(p, n); }
    void Finish() override
    {
        if (!m_file.is_open()) {
            return;
        }
        m_file.close();
        if (!m_file) {
            const int nErr = errno;
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
            Fail("cannot write " + m_strPath + ": " + std::strerror(nErr));
        }
    }
    void Abandon() noexcept override
    {
        if (m_file.is_open()) {
            m_file.close();
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    }

private:
    void Write(const unsigned char* p, std::size_t n)
    {
        if (n != 0 && !m_file.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n))) {
            Fail("cannot write " + m_strPath + ": " + std::strerror(errno));
        }
    }

    std::string m_strPath;
    std::filesystem::path m_path;
    std::ofstream m_file;
};

// ---- Codecs -----------------------------------------------------------------------

// How each native video codec's access units are framed.
bool VideoKindOf(std::uint16_t uNative, EVideoKind& eKind)
{
    switch (uNative) {
    case packparse::kCodecH264:
        eKind = EVideoKind::H264;
        return true;
    case packparse::kCodecH265:
        eKind = EVideoKind::H265;
        return true;
    case packparse::kCodecMpeg4:
        eKind = EVideoKind::Mpeg4;
        return true;
    case packparse::kCodecMjpeg:
        eKind = EVideoKind::Mjpeg;
        return true;
    case packparse::kCodecAv1:
        eKind = EVideoKind::Av1;
        return true;
    default:
        return false;
    }
}

constexpr AVRational kMicroseconds = {1, 1000000};

// A demuxer for raw audio files, which carry no header to probe.
std::string RawFormatByExtension(const std::string& strPath)
{
    std::string strExt = std::filesystem::path(strPath).extension().string();
    std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (strExt == ".al" || strExt == ".alaw" || strExt == ".g711a") {
        return "alaw";
    }
    if (strExt == ".ul" || strExt == ".ulaw" || strExt == ".mulaw" || strExt == ".g711u") {
        return "mulaw";
    }
    if (strExt == ".g726") {
        return "g726";
    }
    return std::string();
}

bool IsRawAudioFormat(const std::string& strName)
{
    return strName == "alaw" || strName == "mulaw" || strName == "g726" || strName == "g726le";
}

std::uint32_t ClampDuration(std::int64_t nUs)
{
    if (nUs <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::int64_t>(nUs, std::numeric_limits<std::uint32_t>::max()));
}

// Presentation times of one stream: the container's where it has them, else
// the previous packet's end. They may lie before 0; the muxer moves them.
class CClock {
public:
    // Timestamp and duration (µs) of the packet.
    std::pair<std::int64_t, std::int64_t> Next(const AVPacket& stPacket, AVRational stTimeBase,
                                               std::int64_t nDefaultDurationUs)
    {
        std::int64_t nDuration = nDefaultDurationUs;
        if (stPacket.duration > 0) {
            nDuration = av_rescale_q(stPacket.duration, stTimeBase, kMicroseconds);
        }
        std::int64_t nTs = 0;
        if (stPacket.pts != AV_NOPTS_VALUE) {
            nTs = av_rescale_q(stPacket.pts, stTimeBase, kMicroseconds);
        } else if (m_bStarted) {
            nTs = m_nNext;
        } else if (stPacket.dts != AV_NOPTS_VALUE) {
            nTs = av_rescale_q(stPacket.dts, stTimeBase, kMicroseconds);
        }
        m_bStarted = true;
        m_nNext = nTs + nDuration;
        return {nTs, nDuration};
    }

private:
    bool m_bStarted = false;
    std::int64_t m_nNext = 0;
};

// ---- Damage libavformat reports -------------------------------------------------------

// A demuxer that passes over damaged data (Matroska resynchronising at the
// next element it knows, say) says so only in its log. While a conversion
// reads packets, the error lines its own demuxer logs on that thread are
// counted; every line still goes on to libavutil's default output, which
// applies the log level as before.
struct SDamageWatch {
    const AVFormatContext* pContext = nullptr;
    std::uint64_t nReports = 0;
};
thread_local SDamageWatch* tl_pDamageWatch = nullptr;

void CountDamage(void* pAvcl, int nLevel, const char* pszFormat, va_list args)
{
    SDamageWatch* pWatch = tl_pDamageWatch;
    if (pWatch != nullptr && nLevel <= AV_LOG_ERROR && pAvcl != nullptr &&
        (pAvcl == pWatch->pContext || pAvcl == pWatch->pContext->pb)) {
        ++pWatch->nReports;
    }
    av_log_default_callback(pAvcl, nLevel, pszFormat, args);
}

// Watches the calling thread's reading for as long as it lives.
class CDamageScope {
public:
    CDamageScope(SDamageWatch& watch, const AVFormatContext* pContext)
    {
        static std::once_flag s_installed;
        std::call_once(s_installed, [] { av_log_set_callback(CountDamage); });
        watch.pContext = pContext;
        tl_pDamageWatch = &watch;
    }
    ~CDamageScope() { tl_pDamageWatch = nullptr; }
    CDamageScope(const CDamageScope&) = delete;
    CDamageScope& operator=(const CDamageScope&) = delete;
};

// Frames missing between presentation times: each gap counted in the usual
// distance of one frame to the next (the median one).
std::uint64_t FramesMissingBetween(std::vector<std::int64_t> vecPts)
{
    std::sort(vecPts.begin(), vecPts.end());
    std::vector<std::int64_t> vecSteps;
    for (std::size_t i = 1; i < vecPts.size(); ++i) {
        if (vecPts[i] > vecPts[i - 1]) {
            vecSteps.push_back(vecPts[i] - vecPts[i - 1]);
        }
    }
    if (vecSteps.empty()) {
        return 0;
    }
    std::vector<std::int64_t> vecSorted(vecSteps);
    std::nth_element(vecSorted.begin(), vecSorted.begin() + static_cast<std::ptrdiff_t>(vecSorted.size() / 2),
                     vecSorted.end());
    const std::int64_t nStep = vecSorted[vecSorted.size() / 2];
    std::uint64_t nMissing = 0;
    for (const std::int64_t nGap : vecSteps) {
        // Half a frame of jitter is no frame.
        const std::int64_t nFrames = (nGap + nStep / 2) / nStep;
        if (nFrames > 1) {
            nMissing += static_cast<std::uint64_t>(nFrames - 1);
        }
    }
    return nMissing;
}

// ---- The conversion -----------------------------------------------------------------

class CMuxer {
public:
    CMuxer(const SMuxOptions& stOptions, ISink& sink, SMuxResult& stResult)
        : m_stOptions(stOptions), m_sink(sink), m_stResult(stResult), m_writer(stOptions.uFirstSequence)
    {
    }

    void Run(const std::string& strInput)
    {
        Open(strInput);
        SelectStreams();
        if (m_pVideo != nullptr) {
            SetUpVideo();
        }
        if (m_pAudio != nullptr) {
            SetUpAudio();
        }
        WriteHead();
        ReadAll();
        PutMetadata(std::numeric_limits<std::int64_t>::max());
        CountMissingFrames();
        if (m_stResult.nVideoFrames == 0 && m_stResult.nAudioFrames == 0) {
            Fail("no frames could be taken from " + strInput);
        }
        if (m_stOptions.bTrailingHead) {
            m_sink.TrailingHead(m_arrHead.data(), m_arrHead.size());
        }
        m_sink.Finish();
        if (m_bAnyFrame) {
            m_stResult.nDurationUs = m_nLatestEnd - m_nEarliest;
        }
    }

private:
    void Open(const std::string& strInput)
    {
        std::string strFormat = m_stOptions.strInputFormat;
        if (strFormat.empty()) {
            strFormat = RawFormatByExtension(strInput);
        }
        const AVInputFormat* pFormat = nullptr;
        if (!strFormat.empty()) {
            pFormat = av_find_input_format(strFormat.c_str());
            if (pFormat == nullptr) {
                Fail("libavformat has no demuxer \"" + strFormat + "\"");
            }
        }
        AVDictionary* pRawOptions = nullptr;
        std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> dictGuard(&pRawOptions, av_dict_free);
        // Inputs such as playlists name further files or URLs; only the
        // local file system may be read.
        av_dict_set(&pRawOptions, "protocol_whitelist", "file", 0);
        if (IsRawAudioFormat(strFormat)) {
            av_dict_set_int(&pRawOptions, "sample_rate", m_stOptions.nRawSampleRate, 0);
        }
        AVFormatContext* pContext = nullptr;
        // "file:" keeps a name with a colon from being read as a protocol.
        const std::string strUrl = "file:" + strInput;
        const int nOpen = avformat_open_input(&pContext, strUrl.c_str(), pFormat, &pRawOptions);
        if (nOpen < 0) {
            Fail("cannot open " + strInput + ": " + AvErrorText(nOpen));
        }
        m_pContext.reset(pContext);
        const int nInfo = avformat_find_stream_info(m_pContext.get(), nullptr);
        if (nInfo < 0) {
            Fail("cannot read the streams of " + strInput + ": " + AvErrorText(nInfo));
        }
    }

    AVStream* BestStream(AVMediaType eType, int nRelated)
    {
        const int nIndex = av_find_best_stream(m_pContext.get(), eType, -1, nRelated, nullptr, 0);
        if (nIndex < 0) {
            return nullptr;
        }
        AVStream* pStream = m_pContext->streams[nIndex];
        if ((pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return pStream;
        }
        // Cover art is not a video.
        for (unsigned i = 0; i < m_pContext->nb_streams; ++i) {
            AVStream* pOther = m_pContext->streams[i];
            if (pOther->codecpar->codec_type == eType && (pOther->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
                return pOther;
            }
        }
        return nullptr;
    }

    void SelectStreams()
    {
        if (m_stOptions.bVideo) {
            m_pVideo = BestStream(AVMEDIA_TYPE_VIDEO, -1);
        }
        if (m_stOptions.bAudio) {
            m_pAudio = BestStream(AVMEDIA_TYPE_AUDIO, m_pVideo != nullptr ? m_pVideo->index : -1);
        }
        if (m_pVideo == nullptr && m_pAudio == nullptr) {
            if (!m_stOptions.bVideo && !m_stOptions.bAudio) {
                Fail("neither video nor audio was asked for");
            }
            Fail(m_stOptions.bVideo && m_stOptions.bAudio ? "the input has no video or audio stream"
                 : m_stOptions.bVideo                     ? "the input has no video stream"
                                                          : "the input has no audio stream");
        }
    }

    void SetUpVideo()
    {
        const AVCodecParameters* pPar = m_pVideo->codecpar;
        const std::uint16_t uNative = mediahelp::NativeVideoForAvCodec(pPar->codec_id);
        if (!VideoKindOf(uNative, m_eVideoKind)) {
            Fail(std::string("video codec \"") + avcodec_get_name(pPar->codec_id) +
                 "\" has no native codec value (H.264, H.265, MPEG-4 Visual, MJPEG and AV1 have)");
        }
        m_parameterSets = detail::CParameterSets(m_eVideoKind);
        m_stResult.uVideoCodec = uNative;
        m_stResult.nWidth = pPar->width;
        m_stResult.nHeight = pPar->height;

        AVRational stRate = m_pVideo->avg_frame_rate;
        if (stRate.num <= 0 || stRate.den <= 0) {
            stRate = m_pVideo->r_frame_rate;
        }
        if (stRate.num > 0 && stRate.den > 0) {
            m_nVideoDefaultDurationUs = av_rescale_q(1, av_inv_q(stRate), kMicroseconds);
            const double dPer100s = std::round(av_q2d(stRate) * 100.0);
            m_uFrameRate = dPer100s >= 1.0 && dPer100s <= 65535.0 ? static_cast<std::uint16_t>(dPer100s) : 0;
        }

        const unsigned char* pExtra = pPar->extradata;
        std::size_t uExtra = pPar->extradata != nullptr ? static_cast<std::size_t>(pPar->extradata_size) : 0;
        const bool bAnnexB = m_eVideoKind == EVideoKind::H264 || m_eVideoKind == EVideoKind::H265;
        if (bAnnexB && uExtra > 0 && pExtra[0] == 1) {
            // avcC/hvcC: the packets are length-prefixed NAL units.
            StartBitstreamFilter(m_eVideoKind == EVideoKind::H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb");
            pExtra = m_pBsf->par_out->extradata;
            uExtra = pExtra != nullptr ? static_cast<std::size_t>(m_pBsf->par_out->extradata_size) : 0;
        }
        switch (m_eVideoKind) {
        case EVideoKind::H264:
        case EVideoKind::H265:
            if (uExtra > 0 && detail::StartsWithStartCode(pExtra, uExtra)) {
                m_parameterSets.Update(pExtra, uExtra);
            }
            break;
        case EVideoKind::Mpeg4:
            m_vecConfig = detail::Mpeg4Headers(pExtra, uExtra);
            break;
        case EVideoKind::Av1:
            m_vecConfig = detail::Av1SequenceHeader(pExtra, uExtra);
            break;
        case EVideoKind::Mjpeg:
            break;
        }
    }

    void StartBitstreamFilter(const char* pszName)
    {
        const AVBitStreamFilter* pFilter = av_bsf_get_by_name(pszName);
        if (pFilter == nullptr) {
            Fail(std::string("libavcodec lacks the bitstream filter ") + pszName);
        }
        AVBSFContext* pBsf = nullptr;
        int nErr = av_bsf_alloc(pFilter, &pBsf);
        if (nErr < 0) {
            Fail(std::string("cannot set up ") + pszName + ": " + AvErrorText(nErr));
        }
        m_pBsf.reset(pBsf);
        nErr = avcodec_parameters_copy(m_pBsf->par_in, m_pVideo->codecpar);
        if (nErr >= 0) {
            m_pBsf->time_base_in = m_pVideo->time_base;
            nErr = av_bsf_init(m_pBsf.get());
        }
        if (nErr < 0) {
            Fail(std::string("cannot set up ") + pszName + ": " + AvErrorText(nErr));
        }
    }

    void SetUpAudio()
    {
        const AVCodecParameters* pPar = m_pAudio->codecpar;
        const std::uint16_t uNative = mediahelp::NativeAudioForAvCodec(pPar->codec_id);
        if (uNative == packparse::kCodecNone) {
            Fail(std::string("audio codec \"") + avcodec_get_name(pPar->codec_id) +
                 "\" has no native codec value (G.711 A-law and µ-law, G.726 and AAC have)");
        }
        m_stResult.uAudioCodec = uNative;
        m_eAudioId = pPar->codec_id;
        m_nSampleRate = pPar->sample_rate;
        const int nChannels = pPar->ch_layout.nb_channels;
        if (m_eAudioId != AV_CODEC_ID_AAC && (m_nSampleRate != 8000 || nChannels != 1)) {
            Fail(std::string(avcodec_get_name(m_eAudioId)) + " at " + std::to_string(m_nSampleRate) + " Hz with " +
                 std::to_string(nChannels) + " channel(s): the native stream carries it at 8 kHz mono only");
        }
        if (m_eAudioId == AV_CODEC_ID_ADPCM_G726 && pPar->bits_per_coded_sample != 4) {
            Fail("G.726 at " + std::to_string(pPar->bits_per_coded_sample * 8) +
                 " kbit/s: the native stream carries 32 kbit/s only");
        }
        if (m_eAudioId == AV_CODEC_ID_AAC && pPar->extradata != nullptr && pPar->extradata_size > 0) {
            // Needed only if the packets turn out to be raw; the reason is
            // kept for then.
            m_bAdtsConfig =
                detail::ReadAudioSpecificConfig(pPar->extradata, static_cast<std::size_t>(pPar->extradata_size),
                                                m_stAdtsConfig, m_strAdtsWhy);
        } else {
            m_strAdtsWhy = "raw AAC without an AudioSpecificConfig";
        }
    }

    void WriteHead()
    {
        packparse::SHeadInfo stHead;
        stHead.uSystemFormat = m_stOptions.uSystemFormat;
        stHead.uEncodeType =
            m_pVideo != nullptr ? m_stResult.uVideoCodec : static_cast<std::uint16_t>(packparse::kEncodeNoVideo);
        const auto fit16 = [](int n) {
            return n > 0 && n <= 0xFFFF ? static_cast<std::uint16_t>(n) : std::uint16_t(0);  // 0: not stated
        };
        stHead.uWidth = fit16(m_stResult.nWidth);
        stHead.uHeight = fit16(m_stResult.nHeight);
        stHead.uFrameRate = m_uFrameRate;
        m_arrHead = packparse::CNativeHead::Build(stHead);
        m_sink.Head(m_arrHead.data(), m_arrHead.size());
    }

    // Damage shows as frames the timing misses, counted where libavformat
    // reported some (a stream with variable frame rate has gaps of its own),
    // and as frames fewer than the container states it holds.
    void CountMissingFrames()
    {
        m_stResult.nDamageReports = m_damage.nReports;
        if (m_pVideo == nullptr) {
            return;
        }
        if (m_damage.nReports > 0) {
            m_stResult.nMissingFrames = FramesMissingBetween(m_vecVideoPts);
        }
        const auto nStated = static_cast<std::uint64_t>(std::max<std::int64_t>(m_pVideo->nb_frames, 0));
        if (nStated > m_nVideoPackets && !m_bDone) {
            m_stResult.nMissingFrames = std::max(m_stResult.nMissingFrames, nStated - m_nVideoPackets);
        }
    }

    void ReadAll()
    {
        const CDamageScope scope(m_damage, m_pContext.get());
        PacketPtr pPacket(av_packet_alloc());
        PacketPtr pFiltered(av_packet_alloc());
        if (!pPacket || !pFiltered) {
            throw std::bad_alloc();
        }
        while (!m_bDone) {
            const int nRead = av_read_frame(m_pContext.get(), pPacket.get());
            if (nRead == AVERROR_EOF) {
                break;
            }
            if (nRead < 0) {
                Fail("cannot read a packet: " + AvErrorText(nRead));
            }
            if (pPacket->flags & AV_PKT_FLAG_CORRUPT) {
                ++m_damage.nReports;
            }
            if (m_pVideo != nullptr && pPacket->stream_index == m_pVideo->index) {
                ++m_nVideoPackets;
                if (m_pBsf) {
                    Filter(pPacket.get(), pFiltered.get());
                } else {
                    Video(*pPacket);
                }
            } else if (m_pAudio != nullptr && pPacket->stream_index == m_pAudio->index) {
                Audio(*pPacket);
            }
            av_packet_unref(pPacket.get());
        }
        if (!m_bDone && m_pBsf) {
            Filter(nullptr, pFiltered.get());  // what the filter still holds
        }
    }

    void Filter(AVPacket* pIn, AVPacket* pOut)
    {
        int nErr = av_bsf_send_packet(m_pBsf.get(), pIn);
        if (nErr < 0) {
            Fail("the bitstream filter refused a packet: " + AvErrorText(nErr));
        }
        while (!m_bDone) {
            nErr = av_bsf_receive_packet(m_pBsf.get(), pOut);
            if (nErr == AVERROR(EAGAIN) || nErr == AVERROR_EOF) {
                return;
            }
            if (nErr < 0) {
                Fail("the bitstream filter failed: " + AvErrorText(nErr));
            }
            Video(*pOut);
            av_packet_unref(pOut);
        }
    }

    void Video(const AVPacket& stPacket)
    {
        if (stPacket.size <= 0) {
            return;
        }
        const unsigned char* p = stPacket.data;
        const std::size_t n = static_cast<std::size_t>(stPacket.size);
        const AVRational stTimeBase = m_pBsf ? m_pBsf->time_base_out : m_pVideo->time_base;
        const auto [nContainerTs, nDuration] = m_videoClock.Next(stPacket, stTimeBase, m_nVideoDefaultDurationUs);
        const std::int64_t nTs = Shifted(nContainerTs);
        m_vecVideoPts.push_back(nTs);
        const std::uint64_t uFrameNo = m_stResult.nVideoFrames + m_stResult.nSkippedFrames;

        bool bKey = (stPacket.flags & AV_PKT_FLAG_KEY) != 0;
        Bytes vecPayload;
        switch (m_eVideoKind) {
        case EVideoKind::H264:
        case EVideoKind::H265:
            if (!detail::StartsWithStartCode(p, n)) {
                Fail("video frame " + std::to_string(uFrameNo) + " is not in Annex B form");
            }
            // Only a picture a decoder can start at counts as key, whatever
            // the container marked.
            bKey = detail::HasRandomAccessNal(m_eVideoKind, p, n);
            if (bKey) {
                m_parameterSets.Update(p, n);
                if (m_parameterSets.Empty()) {
                    Fail("no parameter sets found for the key frame at video frame " + std::to_string(uFrameNo));
                }
                m_vecConfig = m_parameterSets.AnnexB();
            }
            break;
        case EVideoKind::Mpeg4:
            if (bKey) {
                Bytes vecInBand = detail::Mpeg4Headers(p, n);
                if (!vecInBand.empty()) {
                    m_vecConfig = std::move(vecInBand);
                }
                if (m_vecConfig.empty()) {
                    Fail("no VOL header found for the key frame at video frame " + std::to_string(uFrameNo));
                }
            }
            break;
        case EVideoKind::Mjpeg:
            bKey = true;  // every image stands alone
            break;
        case EVideoKind::Av1:
            if (!detail::Av1NormalizeTemporalUnit(p, n, vecPayload)) {
                Fail("video frame " + std::to_string(uFrameNo) + " is not a sequence of AV1 OBUs");
            }
            if (bKey) {
                Bytes vecInBand = detail::Av1SequenceHeader(p, n);
                if (!vecInBand.empty()) {
                    m_vecConfig = std::move(vecInBand);
                }
                if (m_vecConfig.empty()) {
                    Fail("no AV1 sequence header found for the key frame at video frame " + std::to_string(uFrameNo));
                }
            }
            break;
        }
        if (!bKey && m_stResult.nKeyFrames == 0) {
            ++m_stResult.nSkippedFrames;  // nothing to decode it from
            return;
        }
        if (bKey) {
            WriteFrame(packparse::kTypeHeader, 0, m_stResult.uVideoCodec, m_vecConfig.data(), m_vecConfig.size(), nTs,
                       0);
            ++m_stResult.nHeaderPackets;
            ++m_stResult.nKeyFrames;
        }
        if (vecPayload.empty()) {
            vecPayload.assign(p, p + n);
        }
        WriteFrame(packparse::kTypeVideo, bKey ? packparse::kFlagKeyFrame : 0, m_stResult.uVideoCodec,
                   vecPayload.data(), vecPayload.size(), nTs, nDuration);
        ++m_stResult.nVideoFrames;
        if (m_stOptions.nMaxFrames != 0 && m_stResult.nVideoFrames >= m_stOptions.nMaxFrames) {
            m_bDone = true;
        }
    }

    void Audio(const AVPacket& stPacket)
    {
        if (stPacket.size <= 0) {
            return;
        }
        const unsigned char* p = stPacket.data;
        const std::size_t n = static_cast<std::size_t>(stPacket.size);
        std::int64_t nDefaultUs = 0;
        if (m_nSampleRate > 0) {
            // One byte a sample for G.711, two samples a byte for G.726 at
            // 32 kbit/s, 1024 samples an AAC frame.
            const std::int64_t nSamples = m_eAudioId == AV_CODEC_ID_PCM_ALAW || m_eAudioId == AV_CODEC_ID_PCM_MULAW
                                              ? static_cast<std::int64_t>(n)
                                          : m_eAudioId == AV_CODEC_ID_ADPCM_G726 ? static_cast<std::int64_t>(n) * 2
                                                                                 : 1024;
            nDefaultUs = av_rescale(nSamples, 1000000, m_nSampleRate);
        }
        const auto [nContainerTs, nDuration] = m_audioClock.Next(stPacket, m_pAudio->time_base, nDefaultUs);
        const std::int64_t nTs = Shifted(nContainerTs);

        Bytes vecAdts;
        if (m_eAudioId == AV_CODEC_ID_AAC && !detail::StartsWithAdts(p, n)) {
            if (!m_bAdtsConfig) {
                Fail("cannot give AAC frames ADTS headers: " + m_strAdtsWhy);
            }
            vecAdts.resize(7 + n);
            if (!detail::BuildAdtsHeader(m_stAdtsConfig, n, vecAdts.data())) {
                Fail("an AAC frame of " + std::to_string(n) + " bytes is too long for ADTS");
            }
            std::memcpy(vecAdts.data() + 7, p, n);
            p = vecAdts.data();
        }
        if (m_pVideo == nullptr && m_stResult.nAudioFrames == 0) {
            // Without video, the header packet names the audio codec.
            WriteFrame(packparse::kTypeHeader, 0, m_stResult.uAudioCodec, nullptr, 0, nTs, 0);
            ++m_stResult.nHeaderPackets;
        }
        WriteFrame(packparse::kTypeAudio, 0, m_stResult.uAudioCodec, p, vecAdts.empty() ? n : vecAdts.size(), nTs,
                   nDuration);
        ++m_stResult.nAudioFrames;
        if (m_pVideo == nullptr && m_stOptions.nMaxFrames != 0 && m_stResult.nAudioFrames >= m_stOptions.nMaxFrames) {
            m_bDone = true;
        }
    }

    // Native timestamps cannot lie before 0. A file whose times begin there
    // (an offset start, decoding times taken where presentation times are
    // missing) is moved as a whole so that its first packet is at 0:
    // clamping each time to 0 would stack the first frames on one instant
    // and shorten the clip. Times from 0 on stay as they are.
    std::int64_t Shifted(std::int64_t nTs)
    {
        if (!m_bShiftSet) {
            m_bShiftSet = true;
            m_nShift = std::max<std::int64_t>(0, -nTs);
        }
        return std::max<std::int64_t>(nTs + m_nShift, 0);
    }

    // The metadata due at or before nTs.
    void PutMetadata(std::int64_t nTs)
    {
        const auto& vec = m_stOptions.vecMetadata;
        for (; m_nNextMetadata < vec.size() && vec[m_nNextMetadata].first <= nTs; ++m_nNextMetadata) {
            const std::string& str = vec[m_nNextMetadata].second;
            WriteFrame(packparse::kTypeMetadata, 0, packparse::kCodecJson,
                       reinterpret_cast<const unsigned char*>(str.data()), str.size(),
                       std::max<std::int64_t>(0, vec[m_nNextMetadata].first), 0);
        }
    }

    void WriteFrame(std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec, const unsigned char* p,
                    std::size_t n, std::int64_t nTs, std::int64_t nDuration)
    {
        if (uType != packparse::kTypeMetadata) {
            PutMetadata(nTs);
        }
        packparse::SFrameInfo stInfo;
        stInfo.uType = uType;
        stInfo.uFlags = uFlags;
        stInfo.uCodec = uCodec;
        stInfo.uTimestamp = static_cast<std::uint64_t>(nTs);
        stInfo.uDuration = ClampDuration(nDuration);
        Bytes vecFrame;
        const bool bWritten = m_stOptions.pCipher != nullptr
                                  ? m_stOptions.pCipher->AppendSealed(m_writer, stInfo, p, n, vecFrame)
                                  : m_writer.Append(stInfo, p, n, vecFrame);
        if (!bWritten) {
            Fail("a frame of " + std::to_string(n) + " bytes is too large for the native stream");
        }
        m_sink.Frame(std::move(vecFrame));
        if (uType == packparse::kTypeVideo || uType == packparse::kTypeAudio) {
            m_nEarliest = m_bAnyFrame ? std::min(m_nEarliest, nTs) : nTs;
            m_nLatestEnd = m_bAnyFrame ? std::max(m_nLatestEnd, nTs + nDuration) : nTs + nDuration;
            m_bAnyFrame = true;
        }
    }

    const SMuxOptions& m_stOptions;
    ISink& m_sink;
    SMuxResult& m_stResult;
    packparse::CStreamWriter m_writer;
    std::size_t m_nNextMetadata = 0;
    std::array<unsigned char, packparse::kHeadSize> m_arrHead{};

    FormatPtr m_pContext;
    AVStream* m_pVideo = nullptr;
    AVStream* m_pAudio = nullptr;
    bool m_bDone = false;

    EVideoKind m_eVideoKind = EVideoKind::H264;
    BsfPtr m_pBsf;
    detail::CParameterSets m_parameterSets{EVideoKind::H264};
    Bytes m_vecConfig;  // the payload of the next header packet
    std::int64_t m_nVideoDefaultDurationUs = 0;
    std::uint16_t m_uFrameRate = 0;
    CClock m_videoClock;

    AVCodecID m_eAudioId = AV_CODEC_ID_NONE;
    int m_nSampleRate = 0;
    bool m_bAdtsConfig = false;
    detail::SAdtsConfig m_stAdtsConfig;
    std::string m_strAdtsWhy;
    CClock m_audioClock;

    SDamageWatch m_damage;
    std::vector<std::int64_t> m_vecVideoPts;  // every video frame read
    std::uint64_t m_nVideoPackets = 0;        // as the demuxer handed them out, empty ones too

    bool m_bShiftSet = false;
    std::int64_t m_nShift = 0;  // added to every time, so that none lies before 0

    bool m_bAnyFrame = false;
    std::int64_t m_nEarliest = 0;
    std::int64_t m_nLatestEnd = 0;
};

SMuxResult Mux(const std::string& strInput, ISink& sink, const SMuxOptions& stOptions) noexcept
{
    SMuxResult stResult;
    try {
        CMuxer muxer(stOptions, sink, stResult);
        muxer.Run(strInput);
        stResult.bOk = true;
        return stResult;
    } catch (const std::bad_alloc&) {
        stResult.strError = "out of memory";
    } catch (const std::exception& e) {
        stResult.strError = e.what();
    } catch (...) {
        stResult.strError = "unknown failure";
    }
    sink.Abandon();
    return stResult;
}

SMuxResult Failed(std::string strError) noexcept
{
    SMuxResult stResult;
    try {
        stResult.strError = std::move(strError);
    } catch (...) {
    }
    return stResult;
}

}  // namespace

std::vector<unsigned char> SNativeStream::Join() const
{
    std::size_t uTotal = vecHead.size() + vecTrailingHead.size();
    for (const std::vector<unsigned char>& vecFrame : vecFrames) {
        uTotal += vecFrame.size();
    }
    std::vector<unsigned char> vecOut;
    vecOut.reserve(uTotal);
    vecOut.insert(vecOut.end(), vecHead.begin(), vecHead.end());
    for (const std::vector<unsigned char>& vecFrame : vecFrames) {
        vecOut.insert(vecOut.end(), vecFrame.begin(), vecFrame.end());
    }
    vecOut.insert(vecOut.end(), vecTrailingHead.begin(), vecTrailingHead.end());
    return vecOut;
}

SMuxResult MuxToNative(const std::string& strInput, const std::string& strOutput, const SMuxOptions& stOptions)
{
    try {
        std::error_code ec;
        if (std::filesystem::equivalent(strInput, strOutput, ec)) {
            return Failed("the output " + strOutput + " is the input");
        }
        CFileSink sink(strOutput);
        return Mux(strInput, sink, stOptions);
    } catch (...) {
        return Failed("out of memory");
    }
}

SMuxResult MuxToMemory(const std::string& strInput, SNativeStream& stStream, const SMuxOptions& stOptions)
{
    CMemorySink sink(stStream);
    return Mux(strInput, sink, stOptions);
}

SMuxResult MuxToMemory(const std::string& strInput, std::vector<unsigned char>& vecStream, const SMuxOptions& stOptions)
{
    CVectorSink sink(vecStream);
    return Mux(strInput, sink, stOptions);
}

}  // namespace nativemux
