// tplay info FILE [--json]: what the file's head says and what the plugin
// finds in the file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "Key.h"
#include "Commands.h"
#include "Common.h"
#include "Media.h"
#include "mediahelp/LibAv.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

// Gathers facts about one file from three sources and prints them as aligned text or as a single
// JSON object. The first 4096 bytes are analysed for the kind of head, the opened file gives the
// picture, timing and frame counts, and a separate pass lists the tracks. That pass walks native
// packets first and turns to libavformat only when the file is not native. A head that is not
// recognised is an ordinary answer, while a file that cannot be read or opened ends the command
// with status 1. The path is made absolute before any of this.
struct SInfoOptions {
    std::string strFile;
    bool bJson = false;
};

// The defaults are the answer for a file whose head the library does not recognise: AnalyzeHead
// returns them untouched.
struct SHeadFacts {
    std::string strKind = "none";  // private, dahua, native, none (a container file)
    std::string strDecodeId;
    unsigned nSystemFormat = 0;
    unsigned nEncodeType = 0;
};

SHeadFacts AnalyzeHead(const std::string& strData)
{
    SHeadFacts st;
    TPLAY_MEDIA_ANALYZE_INFO stInfo{};
    const auto* p = reinterpret_cast<const unsigned char*>(strData.data());
    const int nLen = static_cast<int>(std::min<std::size_t>(strData.size(), 4096));
    if (TPLAY_AnalyzeMediaHead(p, nLen, &stInfo) != 0) {
        return st;
    }
    // The kind is told by the first four bytes. Whatever the library accepted that starts with
    // neither pattern counts as native.
    if (std::memcmp(p, "QTLM", 4) == 0) {
        st.strKind = "private";
    } else if (p[0] == 4 && p[1] == 4 && p[2] == 4 && p[3] == 4) {
        st.strKind = "dahua";
    } else {
        st.strKind = "native";
    }
    // The id is copied by the size of its field into a zeroed buffer, so it ends in a zero as long
    // as the field is shorter than these 11 bytes.
    char szId[11] = {};
    std::memcpy(szId, stInfo.stSysMediaHead.chDecodeId, sizeof(stInfo.stSysMediaHead.chDecodeId));
    st.strDecodeId = szId;
    st.nSystemFormat = stInfo.stSysMediaHead.nSystemFormat;
    st.nEncodeType = stInfo.stSysMediaHead.nEncodeType;
    // A native head's fields as the file holds them: the library's analysis
    // states the system media head's, which a native head has none of.
    packparse::SHeadInfo stNative;
    // The length is tested first because Read gets only a pointer and could not tell that the data
    // is too short. When it succeeds, its values replace the two set just above.
    if (nLen >= static_cast<int>(packparse::kHeadSize) && packparse::CNativeHead::Read(p, stNative)) {
        st.nSystemFormat = stNative.uSystemFormat;
        st.nEncodeType = stNative.uEncodeType;
    }
    return st;
}

// One track of the file, as a container or the native packets tell it.
struct STrack {
    std::string strType;  // "video" or "audio"
    std::string strCodec;
    std::string strDetail;  // "320x240", "16000 Hz, 1 channel", "17 frames"
};

std::string ContainerCodecName(AVCodecID eId)
{
    // A codec that has a native code goes through CodecName, so it is named the same way in a
    // container as in a native file. Any other codec gets libavcodec's own name.
    const std::uint16_t uCodec = mediahelp::NativeForAvCodec(eId);
    if (uCodec != packparse::kCodecNone) {
        return CodecName(uCodec);
    }
    return avcodec_get_name(eId);
}

// Every video and audio track: a native file's by its packets, any other
// file's as libavformat finds them.
std::vector<STrack> ListTracks(const std::string& strPath)
{
    std::vector<STrack> vecTracks;
    // -1 stands for "no packet seen yet", which lets the callback keep the codec of the first
    // packet of each type. If the codec changes later in the file, the first one is still
    // reported.
    int nVideoCodec = -1;
    int nAudioCodec = -1;
    std::uint64_t nVideo = 0;
    std::uint64_t nAudio = 0;
    const bool bNative = ForEachNativePacket(strPath, [&](const ZENTANA_PACKET& stPacket, std::uint64_t) {
        if (stPacket.nType == ZENTANA_TYPE_VIDEO) {
            nVideoCodec = nVideoCodec < 0 ? static_cast<int>(stPacket.nCodec) : nVideoCodec;
            ++nVideo;
        } else if (stPacket.nType == ZENTANA_TYPE_AUDIO) {
            nAudioCodec = nAudioCodec < 0 ? static_cast<int>(stPacket.nCodec) : nAudioCodec;
            ++nAudio;
        }
    });
    // The counts are used only when the walk says the file is native; otherwise they are dropped
    // and libavformat lists the tracks. A native file without video or audio packets gives an
    // empty list, not a second try.
    if (bNative) {
        if (nVideo > 0) {
            vecTracks.push_back({"video", CodecName(nVideoCodec), std::to_string(nVideo) + " frames"});
        }
        if (nAudio > 0) {
            vecTracks.push_back({"audio", CodecName(nAudioCodec), std::to_string(nAudio) + " frames"});
        }
        return vecTracks;
    }
    AVDictionary* pOptions = nullptr;
    av_dict_set(&pOptions, "protocol_whitelist", "file", 0);  // only this file is read
    AVFormatContext* pContext = nullptr;
    // The explicit "file:" keeps a colon in the path from being taken for a protocol: "a:b.mp4"
    // would otherwise be read as protocol "a".
    const std::string strUrl = "file:" + strPath;
    const int nOpen = avformat_open_input(&pContext, strUrl.c_str(), nullptr, &pOptions);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed here
    // whether the open worked or not.
    av_dict_free(&pOptions);
    // On failure avformat_open_input has already freed the context, so there is nothing to close
    // on this path.
    if (nOpen < 0) {
        return vecTracks;
    }
    // If the stream search fails the list stays empty, but control still reaches the close below,
    // which an early return here would miss.
    if (avformat_find_stream_info(pContext, nullptr) >= 0) {
        for (unsigned i = 0; i < pContext->nb_streams; ++i) {
            const AVStream* pStream = pContext->streams[i];
            const AVCodecParameters* pPar = pStream->codecpar;
            // An attached picture, such as cover art in a music file, is stored as a video stream;
            // the disposition test keeps it out of the tracks.
            if (pPar->codec_type == AVMEDIA_TYPE_VIDEO && !(pStream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                vecTracks.push_back({"video", ContainerCodecName(pPar->codec_id),
                                     std::to_string(pPar->width) + "x" + std::to_string(pPar->height)});
            } else if (pPar->codec_type == AVMEDIA_TYPE_AUDIO) {
                const int nChannels = pPar->ch_layout.nb_channels;
                vecTracks.push_back({"audio", ContainerCodecName(pPar->codec_id),
                                     std::to_string(pPar->sample_rate) + " Hz, " + std::to_string(nChannels) +
                                         (nChannels == 1 ? " channel" : " channels")});
            }
        }
    }
    avformat_close_input(&pContext);
    return vecTracks;
}

std::string JsonString(const std::string& str)
{
    std::string strOut = "\"";
    for (char c : str) {
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof(sz), "\\u%04x", c);
            strOut += sz;
        } else {
            strOut += c;
        }
    }
    return strOut + "\"";
}

int RunInfo(const SInfoOptions& opt)
{
    // Only the head is needed.
    std::string strData(4096, '\0');
    std::ifstream in(Utf8Path(opt.strFile), std::ios::binary);
    if (!in) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
        PrintError(opt.strFile, "cannot be read: " + std::string(std::strerror(errno)));
        return 1;
    }
    in.read(&strData[0], static_cast<std::streamsize>(strData.size()));
    // A file shorter than 4096 bytes ends the read early; cutting the string to gcount keeps the
    // zero filling from being analysed as file data.
    strData.resize(static_cast<std::size_t>(in.gcount()));
    const SHeadFacts stHead = AnalyzeHead(strData);
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    // Declared after lib, so it is destroyed first and the file object goes while the library
    // object still exists.
    COpenFile file;
    SFileFacts st;
    // Facts is asked only after Open has succeeded; the short-circuit keeps that order.
    if (!file.Open(opt.strFile) || !file.Facts(st)) {
        return 1;
    }
    // nFrameRate counts hundredths of a frame per second: 2500 gives 25.000 and 2997 gives 29.970.
    const double dFps = st.nFrameRate / 100.0;
    av_log_set_level(AV_LOG_FATAL);  // the plugin has opened the file; libav's own lines would only repeat it
    const std::vector<STrack> vecTracks = ListTracks(opt.strFile);
    if (opt.bJson) {
        std::string strTracks;
        for (const STrack& stTrack : vecTracks) {
            // The separator goes in front of each track but the first. The result is JSON already,
            // so it is put between the brackets below without passing through JsonString again.
            strTracks += std::string(strTracks.empty() ? "" : ", ") + "{\"type\": " + JsonString(stTrack.strType) +
                         ", \"codec\": " + JsonString(stTrack.strCodec) +
                         ", \"detail\": " + JsonString(stTrack.strDetail) + "}";
        }
        // The strings behind these c_str() calls are temporaries that last until the whole printf
        // expression ends; moving one of the pointers into a variable beforehand would leave it
        // dangling. A negative key-frame count is written as null, so a script can tell "not
        // known" from 0.
        std::printf(
            "{\"file\": %s, \"head\": %s, \"decode_id\": %s, \"system_format\": %u, \"encode_type\": %u, "
            "\"container\": %s, \"codec\": %s, \"width\": %d, \"height\": %d, \"frame_rate\": %.3f, "
            "\"duration_ms\": %llu, \"frames\": %llu, \"key_frames\": %s, \"tracks\": [%s]}\n",
            JsonString(opt.strFile).c_str(), JsonString(stHead.strKind).c_str(), JsonString(stHead.strDecodeId).c_str(),
            stHead.nSystemFormat, stHead.nEncodeType, JsonString(SystemName(st.nSystem)).c_str(),
            JsonString(CodecName(st.nCodec)).c_str(), st.nWidth, st.nHeight, dFps,
            static_cast<unsigned long long>(st.nDurationMs), static_cast<unsigned long long>(st.nFrames),
            st.nKeyFrames >= 0 ? std::to_string(st.nKeyFrames).c_str() : "null", strTracks.c_str());
        return 0;
    }
    std::printf("file:        %s\n", opt.strFile.c_str());
    if (stHead.strKind == "none") {
        std::printf("head:        none (a container file)\n");
    } else {
        std::printf("head:        %s, decode id \"%s\", system format 0x%04x, encode type 0x%04x\n",
                    stHead.strKind.c_str(), stHead.strDecodeId.c_str(), stHead.nSystemFormat, stHead.nEncodeType);
    }
    std::printf("container:   %s\n", SystemName(st.nSystem));
    std::printf("codec:       %s\n", CodecName(st.nCodec));
    std::printf("picture:     %dx%d\n", st.nWidth, st.nHeight);
    std::printf("frame rate:  %.3f fps\n", dFps);
    std::printf("duration:    %s\n", FormatTime(st.nDurationMs).c_str());
    std::printf("frames:      %llu\n", static_cast<unsigned long long>(st.nFrames));
    if (st.nKeyFrames >= 0) {
        std::printf("key frames:  %lld\n", st.nKeyFrames);
    } else {
        std::printf("key frames:  not known for this kind of file\n");
    }
    std::printf("tracks:      %zu\n", vecTracks.size());
    // Tracks are numbered from 0 in list order. For a container, left-out streams take no number,
    // so this need not be libavformat's stream index.
    for (std::size_t i = 0; i < vecTracks.size(); ++i) {
        std::printf("  track %zu:   %s, %s, %s\n", i, vecTracks[i].strType.c_str(), vecTracks[i].strCodec.c_str(),
                    vecTracks[i].strDetail.c_str());
    }
    return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SInfoOptions>();
    CLI::App* cmd = app.add_subcommand("info",
                                       "Show what a file holds: head, codec, picture size, frame rate, "
                                       "duration, frame and key-frame counts, every track");
    cmd->add_option("FILE", opt->strFile, "a native record file or any container libavformat opens")->required();
    cmd->add_flag("--json", opt->bJson, "one JSON object, for scripts");
    AddKeyOptions(cmd);
    // The options are captured as a shared pointer, which keeps them alive until parsing runs this
    // callback. The path is replaced in them, so the output shows the absolute path and not what
    // was typed.
    cmd->callback([opt, &nStatus] {
        opt->strFile = AbsolutePath(opt->strFile);
        nStatus = RunInfo(*opt);
    });
}

}  // namespace tplay
