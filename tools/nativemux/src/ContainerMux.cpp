#include "nativemux/ContainerMux.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include "NativeFileReader.h"
#include "mediahelp/LibAv.h"
#include "packparse/NativeFormat.h"

namespace nativemux {

namespace {

using namespace detail;
using Bytes = std::vector<unsigned char>;
using mediahelp::AvErrorText;

constexpr AVRational kMicroseconds{1, 1000000};

using mediahelp::AvAudioCodecForNative;
using mediahelp::AvVideoCodecForNative;
using mediahelp::NativeCodecText;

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
    Bytes vecConfig;                        // the header packet in front of the first key frame
    Bytes vecFirstKey;                      // the first key frame
    Bytes vecPending;                       // the latest video header packet, while no key frame has come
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
                strError =
                    "its video is " + NativeCodecText(stPacket.nCodec) + ", which MP4 and Matroska do not take here";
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
            strError = "its video changes from " + NativeCodecText(st.uVideoCodec) + " to " +
                       NativeCodecText(stPacket.nCodec) + " at frame " + std::to_string(st.vecVideoPts.size()) +
                       "; one track holds one codec";
            return false;
        }
        st.vecVideoPts.push_back(static_cast<std::int64_t>(stPacket.nTimestamp));
        st.nKeyFrames += stPacket.bKeyFrame ? 1 : 0;
        Extend(st, stPacket);
        return true;
    case ZENTANA_TYPE_AUDIO:
        if (st.uAudioCodec == 0) {
            if (AvAudioCodecForNative(stPacket.nCodec) == AV_CODEC_ID_NONE) {
                strError = "its audio is " + NativeCodecText(stPacket.nCodec) + ", which cannot be converted";
                return false;
            }
            st.uAudioCodec = stPacket.nCodec;
        } else if (stPacket.nCodec != st.uAudioCodec) {
            strError = "its audio changes from " + NativeCodecText(st.uAudioCodec) + " to " +
                       NativeCodecText(stPacket.nCodec) + "; one track holds one codec";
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
                                          AV_CODEC_ID_MP3,  AV_CODEC_ID_MP2,  AV_CODEC_ID_AC3};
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

// An output written through a libavformat muxer; removed again when
// writing it fails.
class COutputFile {
public:
    COutputFile(const std::string& strIn, const std::string& strOut) : m_strIn(strIn), m_strOut(strOut) {}
    virtual ~COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // False with strError; the output is removed then.
    bool Run(const std::string& strContainer, SContainerResult& stOut, std::string& strError)
    {
        const bool bOk = Write(strContainer, stOut, strError);
        m_pOutput.reset();
        if (!bOk && m_bCreated) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::u8path(m_strOut), ec);
        }
        return bOk;
    }

protected:
    virtual bool Write(const std::string& strContainer, SContainerResult& stOut, std::string& strError) = 0;

    bool Allocate(const std::string& strContainer, std::string& strError)
    {
        AVFormatContext* pRaw = nullptr;
        const int nErr = avformat_alloc_output_context2(&pRaw, nullptr, strContainer.c_str(), m_strOut.c_str());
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
        int nErr = avio_open(&m_pOutput->pb, m_strOut.c_str(), AVIO_FLAG_WRITE);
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

    const std::string& m_strIn;
    const std::string& m_strOut;
    mediahelp::OutputFormatPtr m_pOutput;

private:
    bool m_bCreated = false;
};

class CContainerWriter final : public COutputFile {
public:
    CContainerWriter(const std::string& strIn, const std::string& strOut, const SNativeStart& stStart,
                     const SScan& stScan)
        : COutputFile(strIn, strOut), m_stStart(stStart), m_stScan(stScan)
    {
    }

private:
    bool Write(const std::string& strContainer, SContainerResult& stOut, std::string& strError)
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
            m_strIn, m_stStart, [&](const ZENTANA_PACKET& stPacket) { return Packet(stPacket, strError); }, stStats,
            strReadError);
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

    bool AddVideo(SContainerResult& stOut, std::string& strError)
    {
        const AVCodecID eCodec = AvVideoCodecForNative(m_stScan.uVideoCodec);
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        if (!Holds(pFormat, eCodec)) {
            strError = std::string(pFormat->name) + " cannot hold " + NativeCodecText(m_stScan.uVideoCodec) + " video";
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
        stOut.strVideo = NativeCodecText(m_stScan.uVideoCodec) + " " + std::to_string(stPicture.nWidth) + "x" +
                         std::to_string(stPicture.nHeight);
        return true;
    }

    bool AddAudio(SContainerResult& stOut, std::string& strError)
    {
        const AVCodecID eCodec = AvAudioCodecForNative(m_stScan.uAudioCodec);
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        if (!Holds(pFormat, eCodec)) {
            if (m_stScan.uVideoCodec == 0) {
                strError =
                    std::string(pFormat->name) + " cannot hold " + NativeCodecText(m_stScan.uAudioCodec) + " audio";
                return false;
            }
            // The pictures are worth having without the sound.
            stOut.strAudio =
                NativeCodecText(m_stScan.uAudioCodec) + " audio left out: " + pFormat->name + " cannot hold it";
            stOut.vecWarnings.push_back(stOut.strAudio + " (an .mkv output keeps it)");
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
        stOut.strAudio = NativeCodecText(m_stScan.uAudioCodec);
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
        std::int64_t nPts =
            av_rescale_q(static_cast<std::int64_t>(stPacket.nTimestamp) - m_nOrigin, kMicroseconds, stTb);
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

// ---- Container → container ---------------------------------------------------------

// Every video and audio track copied packet by packet, each with the
// presentation and decoding times the input gives it, so B-frames keep
// their order and the output lasts as long as the input.
class CRemuxer final : public COutputFile {
public:
    CRemuxer(const std::string& strIn, const std::string& strOut) : COutputFile(strIn, strOut) {}

private:
    bool Open(std::string& strError)
    {
        AVDictionary* pOptions = nullptr;
        // Playlists name further files or URLs; only this file is read.
        av_dict_set(&pOptions, "protocol_whitelist", "file", 0);
        AVFormatContext* pRaw = nullptr;
        const std::string strUrl = "file:" + m_strIn;  // a colon in the name is no protocol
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

    bool AddStreams(SContainerResult& stOut, std::string& strError)
    {
        const AVOutputFormat* pFormat = m_pOutput->oformat;
        m_vecMap.assign(m_pInput->nb_streams, -1);
        for (unsigned i = 0; i < m_pInput->nb_streams; ++i) {
            const AVStream* pIn = m_pInput->streams[i];
            const AVCodecParameters* pPar = pIn->codecpar;
            const bool bVideo =
                pPar->codec_type == AVMEDIA_TYPE_VIDEO && !(pIn->disposition & AV_DISPOSITION_ATTACHED_PIC);
            if (!bVideo && pPar->codec_type != AVMEDIA_TYPE_AUDIO) {
                continue;  // subtitles, data and cover art are not played
            }
            const std::string strCodec = avcodec_get_name(pPar->codec_id);
            if (!Holds(pFormat, pPar->codec_id)) {
                if (bVideo) {
                    strError = std::string(pFormat->name) + " cannot hold " + strCodec + " video";
                    return false;
                }
                stOut.vecWarnings.push_back(strCodec + " audio left out: " + pFormat->name +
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

    bool Write(const std::string& strContainer, SContainerResult& stOut, std::string& strError)
    {
        if (!Open(strError)) {
            stOut.bInputFault = true;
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
                strError = "reading " + m_strIn + " failed: " + AvErrorText(nErr);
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

}  // namespace

bool IsNativeFile(const std::string& strPath, bool& bNative, std::string& strError)
{
    SNativeStart stStart;
    if (!ReadNativeStart(strPath, stStart, strError)) {
        return false;
    }
    bNative = stStart.bNative;
    return true;
}

SContainerResult NativeToContainer(const std::string& strInput, const std::string& strOutput,
                                   const std::string& strMuxer)
{
    SContainerResult stResult;
    stResult.bInputFault = true;
    SNativeStart stStart;
    if (!ReadNativeStart(strInput, stStart, stResult.strError)) {
        return stResult;
    }
    if (!stStart.bNative) {
        stResult.strError = "is no native stream";
        return stResult;
    }
    SScan stScan;
    SReadStats stStats;
    std::string strScanError;
    const bool bRead = ForEachPacket(
        strInput, stStart, [&](const ZENTANA_PACKET& stPacket) { return ScanPacket(stScan, stPacket, strScanError); },
        stStats, stResult.strError);
    if (!bRead) {
        if (!strScanError.empty()) {
            stResult.strError = strScanError;
        }
        return stResult;
    }
    if (stScan.vecVideoPts.empty() && stScan.nAudioFrames == 0) {
        stResult.strError = stScan.nSkippedFrames > 0 ? "holds no key frame: nothing in it can be decoded"
                                                      : "holds no video or audio frames";
        return stResult;
    }
    stResult.bInputFault = false;
    CContainerWriter writer(strInput, strOutput, stStart, stScan);
    if (!writer.Run(strMuxer, stResult, stResult.strError)) {
        return stResult;
    }
    stResult.nDamagedPackets = stStats.nLosses;
    stResult.nSkippedBytes = stStats.nSkippedBytes;
    stResult.nSkippedFrames = stScan.nSkippedFrames;
    stResult.bOk = true;
    return stResult;
}

SContainerResult ContainerToContainer(const std::string& strInput, const std::string& strOutput,
                                      const std::string& strMuxer)
{
    SContainerResult stResult;
    CRemuxer remuxer(strInput, strOutput);
    stResult.bOk = remuxer.Run(strMuxer, stResult, stResult.strError);
    return stResult;
}

}  // namespace nativemux
