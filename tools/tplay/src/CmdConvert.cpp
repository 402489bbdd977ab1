// tplay convert IN OUT: any file libavformat reads into a native stream file,
// or a native stream file into MP4 or Matroska (nativemux both ways). Either
// way the coded data is copied as it is, never decoded and encoded again.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

#include "Commands.h"
#include "Common.h"
#include "Key.h"
#include "MetadataFile.h"
#include "mediahelp/LibAv.h"
#include "nativemux/ContainerMux.h"
#include "nativemux/NativeMux.h"
#include "packparse/FrameCipher.h"

namespace tplay {

namespace {

namespace fs = std::filesystem;

// Decides from the input's content and the output's extension which of three copies to run, then
// reports the result in one summary line. The parsed options pass through a chain of checks that
// refuse a bad request before any muxer is called. After that control goes to the native writer or
// to one of two container writers, all in nativemux. Their results differ in type, so they are
// brought into one common form for printing. Warnings about damage or left-out frames do not
// change the exit status; only a failure does.
struct SConvertOptions {
    std::string strIn;
    std::string strOut;
    std::string strMetadata;  // JSON lines of metadata packets to put in (native output)
};

std::string Lower(std::string str)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes of 0x80 and up become where char is signed.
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
    } kKinds[] = {{".native", "native"}, {".mp4", "mp4"},      {".m4v", "mp4"},
                  {".mov", "mov"},       {".mkv", "matroska"}, {".ts", "mpegts"}};
    // Only the last extension counts, and case does not: "Clip.MP4" gives ".MP4", then ".mp4",
    // then the muxer "mp4". A name without an extension gives an empty text that matches no row.
    const std::string strExt = Lower(Utf8Text(Utf8Path(strOut).extension()));
    for (const auto& stKind : kKinds) {
        if (strExt == stKind.pszExt) {
            return stKind.pszMuxer;
        }
    }
    return std::string();
}

// MP4 is the fallback, so a new muxer in ContainerOf's table needs a case here too or its summary
// will say MP4.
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
    // An output that does not exist yet makes this comparison fail or answer false without
    // throwing, and the decision falls to the names below.
    if (fs::equivalent(Utf8Path(strA), Utf8Path(strB), ec) && !ec) {
        return true;  // also a hard link or another spelling of the path
    }
    // weakly_canonical resolves the part of a path that exists and tidies the rest, so different
    // spellings of a name can be compared even when the file is not there.
    return fs::weakly_canonical(Utf8Path(strA), ec) == fs::weakly_canonical(Utf8Path(strB), ec);
}

// The common form of SContainerResult and SMuxResult that PrintSummary needs. Written fills it
// from the first, ToNative from the second. An empty strVideo or strAudio drops that part from the
// summary.
struct SWritten {
    std::uint64_t nVideoFrames = 0;
    std::uint64_t nKeyFrames = 0;
    std::uint64_t nAudioFrames = 0;
    std::int64_t nDurationUs = 0;
    std::string strVideo;  // e.g. "H.264 640x360"
    std::string strAudio;  // e.g. "AAC", or what was left out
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
    // The duration is in microseconds, so 2500000 prints as 2.500 s. The casts are there because
    // the 64-bit type behind std::uint64_t differs between platforms while %llu takes exactly one.
    std::printf("%s: %s; %llu video frames, %llu key frames, %llu audio frames, %.3f s\n", strOut.c_str(),
                strWhat.c_str(), static_cast<unsigned long long>(st.nVideoFrames),
                static_cast<unsigned long long>(st.nKeyFrames), static_cast<unsigned long long>(st.nAudioFrames),
                static_cast<double>(st.nDurationUs) / 1e6);
}

SWritten Written(const nativemux::SContainerResult& stResult)
{
    SWritten st;
    st.nVideoFrames = stResult.nVideoFrames;
    st.nKeyFrames = stResult.nKeyFrames;
    st.nAudioFrames = stResult.nAudioFrames;
    st.nDurationUs = stResult.nDurationUs;
    st.strVideo = stResult.strVideo;
    st.strAudio = stResult.strAudio;
    return st;
}

// The warnings and the failure of a conversion into a container, in the
// order they arose; false when it failed.
bool Report(const SConvertOptions& opt, const nativemux::SContainerResult& stResult)
{
    for (const std::string& strWarning : stResult.vecWarnings) {
        PrintError(opt.strOut, "warning: " + strWarning);
    }
    if (!stResult.bOk) {
        // The message is put under the name of the file at fault: the input when the muxer says
        // so, otherwise the output.
        PrintError(stResult.bInputFault ? opt.strIn : opt.strOut, stResult.strError);
    }
    return stResult.bOk;
}

// Report comes first because it prints the muxer's own warnings and settles whether there is
// anything to sum up. The damage and skipped-frame counts are looked at only after success, and
// the status stays 0 with them.
int NativeToContainer(const SConvertOptions& opt, const std::string& strContainer)
{
    const nativemux::SContainerResult stResult = nativemux::NativeToContainer(opt.strIn, opt.strOut, strContainer);
    if (!Report(opt, stResult)) {
        return 1;
    }
    // Damage is passed over as a player would; the user is told.
    if (stResult.nDamagedPackets > 0) {
        PrintError(opt.strIn, "warning: damaged; " + std::to_string(stResult.nSkippedBytes) +
                                  " bytes that were no whole frame left out");
    }
    if (stResult.nSkippedFrames > 0) {
        PrintError(opt.strIn, "warning: " + std::to_string(stResult.nSkippedFrames) +
                                  " video frames before the first key frame left out");
    }
    PrintSummary(opt.strOut, ContainerText(strContainer), Written(stResult));
    return 0;
}

int ContainerToContainer(const SConvertOptions& opt, const std::string& strContainer)
{
    const nativemux::SContainerResult stResult = nativemux::ContainerToContainer(opt.strIn, opt.strOut, strContainer);
    if (!Report(opt, stResult)) {
        return 1;
    }
    PrintSummary(opt.strOut, ContainerText(strContainer), Written(stResult));
    return 0;
}

// ---- Anything → native ------------------------------------------------------------

int ToNative(const SConvertOptions& opt)
{
    nativemux::SMuxOptions stOptions;
    if (!opt.strMetadata.empty()) {
        std::string strError;
        // The metadata is read before the muxer starts, so a bad metadata file ends the command
        // with no output written.
        if (!ReadMetadataFile(opt.strMetadata, stOptions.vecMetadata, strError)) {
            PrintError(opt.strMetadata, strError);
            return 2;
        }
    }
    // stOptions keeps only a pointer to this cipher, so it has to stay alive until MuxToNative
    // returns; do not move it into the block below.
    packparse::CFrameCipher cipher;
    const CKey* pKey = CommandKey();
    if (pKey == nullptr) {
        return 2;
    }
    // With an empty key stOptions.pCipher keeps its default and no cipher is handed to the muxer.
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
    // A codec of 0 means the result names no such track; the text then stays empty and the summary
    // leaves it out.
    if (stResult.uVideoCodec != 0) {
        st.strVideo = mediahelp::NativeCodecText(stResult.uVideoCodec) + " " + std::to_string(stResult.nWidth) + "x" +
                      std::to_string(stResult.nHeight);
    }
    if (stResult.uAudioCodec != 0) {
        st.strAudio = mediahelp::NativeCodecText(stResult.uAudioCodec);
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

// The checks go from cheap to costly, and the input is opened to find its kind only after the
// names have passed. All of them must stay ahead of the three conversions at the end, which write
// the output.
int RunConvert(const SConvertOptions& opt)
{
    // Failures are reported in one line each; libav's own log would add more.
    av_log_set_level(AV_LOG_FATAL);
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as absent and
    // gets the same message.
    if (!fs::exists(Utf8Path(opt.strIn), ec)) {
        PrintError(opt.strIn, "no such file");
        return 1;
    }
    if (fs::is_directory(Utf8Path(opt.strIn), ec)) {
        PrintError(opt.strIn, "is a directory, not a file");
        return 1;
    }
    // Has to come before any writing: with one file on both sides the muxer would write over the
    // data it is still reading.
    if (SameFile(opt.strIn, opt.strOut)) {
        PrintError(opt.strOut, "is the input itself; give another output name");
        return 2;
    }
    // An unknown extension is not "native" either, so with a key given it gets this message and
    // not the one below. The null test guards the call to Empty().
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
    bool bNative = false;
    std::string strError;
    // The return value tells whether the question could be answered, and bNative holds the answer;
    // a false return is a failure, not "not native".
    if (!nativemux::IsNativeFile(opt.strIn, bNative, strError)) {
        PrintError(opt.strIn, strError);
        return 1;
    }
    const std::string strContainer = ContainerOf(opt.strOut);
    // Both conditions matter: "--metadata" with out.mp4 is refused for its output, and a native
    // input is refused whatever the output is.
    if (!opt.strMetadata.empty() && (strContainer != "native" || bNative)) {
        PrintError(opt.strMetadata, "metadata goes only into a native stream made from another kind of file");
        return 2;
    }
    if (strContainer == "native") {
        if (bNative) {
            PrintError(opt.strIn, "is a native stream file already (name the output .mp4, .mkv or .ts to convert it)");
            return 1;
        }
        return ToNative(opt);
    }
    if (bNative) {
        return NativeToContainer(opt, strContainer);
    }
    return ContainerToContainer(opt, strContainer);
}

}  // namespace

void AddConvertCommand(CLI::App& app, int& nStatus)
{
    // The options are shared with the callback because CLI11 fills them during parsing, after this
    // function has returned; a local struct would be gone by then.
    auto opt = std::make_shared<SConvertOptions>();
    CLI::App* cmd =
        app.add_subcommand("convert",
                           "Copy a file into another kind, without re-encoding: the output's extension picks it "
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
