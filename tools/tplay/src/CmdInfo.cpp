// tplay info FILE [--json]: what the file's head says and what the plugin
// finds in the file.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Commands.h"
#include "Common.h"
#include "Media.h"
#include "tolm_playctrl.h"

namespace tplay {

namespace {

struct SInfoOptions {
    std::string strFile;
    bool bJson = false;
};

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
    if (std::memcmp(p, "QTLM", 4) == 0) {
        st.strKind = "private";
    } else if (p[0] == 4 && p[1] == 4 && p[2] == 4 && p[3] == 4) {
        st.strKind = "dahua";
    } else {
        st.strKind = "native";
    }
    char szId[11] = {};
    std::memcpy(szId, stInfo.stSysMediaHead.chDecodeId, sizeof(stInfo.stSysMediaHead.chDecodeId));
    st.strDecodeId = szId;
    st.nSystemFormat = stInfo.stSysMediaHead.nSystemFormat;
    st.nEncodeType = stInfo.stSysMediaHead.nEncodeType;
    return st;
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
    std::ifstream in(opt.strFile, std::ios::binary);
    if (!in) {
        PrintError(opt.strFile, "cannot be read: " + std::string(std::strerror(errno)));
        return 1;
    }
    in.read(&strData[0], static_cast<std::streamsize>(strData.size()));
    strData.resize(static_cast<std::size_t>(in.gcount()));
    const SHeadFacts stHead = AnalyzeHead(strData);
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    COpenFile file;
    SFileFacts st;
    if (!file.Open(opt.strFile) || !file.Facts(st)) {
        return 1;
    }
    const double dFps = st.nFrameRate / 100.0;
    if (opt.bJson) {
        std::printf("{\"file\": %s, \"head\": %s, \"decode_id\": %s, \"system_format\": %u, \"encode_type\": %u, "
                    "\"container\": %s, \"codec\": %s, \"width\": %d, \"height\": %d, \"frame_rate\": %.3f, "
                    "\"duration_ms\": %llu, \"frames\": %llu, \"key_frames\": %s}\n",
                    JsonString(opt.strFile).c_str(), JsonString(stHead.strKind).c_str(),
                    JsonString(stHead.strDecodeId).c_str(), stHead.nSystemFormat, stHead.nEncodeType,
                    JsonString(SystemName(st.nSystem)).c_str(), JsonString(CodecName(st.nCodec)).c_str(),
                    st.nWidth, st.nHeight, dFps, static_cast<unsigned long long>(st.nDurationMs),
                    static_cast<unsigned long long>(st.nFrames),
                    st.nKeyFrames >= 0 ? std::to_string(st.nKeyFrames).c_str() : "null");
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
    return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SInfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Show what a file holds: head, codec, picture size, frame rate, "
                                               "duration, frame and key-frame counts");
    cmd->add_option("FILE", opt->strFile, "a native record file or any container libavformat opens")->required();
    cmd->add_flag("--json", opt->bJson, "one JSON object, for scripts");
    cmd->callback([opt, &nStatus] {
        opt->strFile = AbsolutePath(opt->strFile); nStatus = RunInfo(*opt); });
}

}  // namespace tplay
