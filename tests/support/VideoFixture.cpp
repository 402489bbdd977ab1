/*
 * Makes test media with the ffmpeg program and reads back what ffmpeg and ffprobe say about a
 * file, as reference values for tests. Commands are built as argument lists and go through
 * RunOrThrow, so a failed run becomes an exception holding the command and its messages; the
 * functions then parse the standard output. The conversions to the native format at the end call
 * nativemux in the process instead, and report a failure to the running test without throwing.
 */
#include "VideoFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/md5.h>
}

#include "Process.h"

namespace fs = std::filesystem;

namespace tolmtest {
namespace {

// -nostdin keeps ffmpeg from reading the test's own input, and the log level leaves only errors on
// the error stream, so the text of an exception is short.
const std::vector<std::string> kQuiet = {"-nostdin", "-hide_banner", "-loglevel", "error"};

// For messages only: arguments are joined by blanks without quoting, so the text is not meant to
// be split again.
std::string CommandText(const std::vector<std::string>& vecArgv)
{
    std::string strText;
    for (const std::string& strArg : vecArgv) {
        strText += (strText.empty() ? "" : " ") + strArg;
    }
    return strText;
}

// Runs the program and gives its standard output; throws with its messages
// when it fails.
std::string RunOrThrow(const std::vector<std::string>& vecArgv)
{
    std::string strOut;
    std::string strErr;
    const int nStatus = RunProcess(vecArgv, &strOut, &strErr);
    // Covers the -1 of a program that could not start as well as a program's own failure status.
    if (nStatus != 0) {
        throw std::runtime_error(CommandText(vecArgv) + "\nfailed with status " + std::to_string(nStatus) + ":\n" +
                                 strErr);
    }
    return strOut;
}

std::string Number(double d)
{
    std::ostringstream oss;
    oss << d;
    return oss.str();
}

// The names in `ffmpeg -encoders`, one a line behind the flags.
const std::string& EncoderList()
{
    // Filled on the first call and kept for the process. A failed run is kept too, as an empty
    // list in which no encoder is found.
    static const std::string strList = [] {
        std::string strOut;
        if (RunProcess({"ffmpeg", "-hide_banner", "-encoders"}, &strOut, nullptr) != 0) {
            return std::string();
        }
        // The names stand between blanks, so a search for " libx264 " finds the whole name and
        // does not stop at " libx264rgb ".
        std::string strNames = " ";
        std::istringstream iss(strOut);
        std::string strLine;
        bool bBody = false;
        while (std::getline(iss, strLine)) {
            std::istringstream issLine(strLine);
            std::string strFlags, strName;
            issLine >> strFlags >> strName;
            // The lines above the dashes explain the flags and would otherwise be taken for
            // encoders.
            if (strFlags == "------") {
                bBody = true;
            } else if (bBody && !strName.empty()) {
                strNames += strName + " ";
            }
        }
        return strNames;
    }();
    return strList;
}

// Appends the options of the output's video stream, so it has to run after the inputs have been
// added. An encoder named in the spec replaces the default one, while the options around it still
// follow from the codec.
void AddVideoEncoder(std::vector<std::string>& vecArgs, const SVideoSpec& stSpec)
{
    const std::string strGop = std::to_string(stSpec.nGop);
    const std::string strB = std::to_string(stSpec.nBFrames);
    std::string strEncoder = stSpec.strVideoEncoder;
    switch (stSpec.eVideo) {
    case EVideoCodec::H264:
        // With scene cuts off, key frames come from the GOP alone: an nGop of 10 over 25 frames
        // gives key frames at 0, 10 and 20.
        vecArgs.insert(vecArgs.end(),
                       {"-c:v", strEncoder.empty() ? "libx264" : strEncoder, "-preset", "veryfast", "-g", strGop, "-bf",
                        strB, "-x264-params", "scenecut=0:open-gop=0", "-pix_fmt", "yuv420p"});
        break;
    // x265 gets the GOP and the B frames through its own parameter string. It also prints its own
    // log, which ffmpeg's log level does not silence, hence log-level=error.
    case EVideoCodec::H265:
        // Closed groups without scene cuts: every key frame is an IDR
        // picture and the number of key frames follows from the GOP.
        vecArgs.insert(vecArgs.end(),
                       {"-c:v", strEncoder.empty() ? "libx265" : strEncoder, "-preset", "ultrafast", "-x265-params",
                        "log-level=error:keyint=" + strGop + ":min-keyint=" + strGop +
                            ":scenecut=0:open-gop=0:bframes=" + strB,
                        "-pix_fmt", "yuv420p"});
        break;
    case EVideoCodec::Mjpeg:
        // Each JPEG picture stands alone, so neither nGop nor nBFrames is used.
        vecArgs.insert(vecArgs.end(),
                       {"-c:v", strEncoder.empty() ? "mjpeg" : strEncoder, "-q:v", "5", "-pix_fmt", "yuvj420p"});
        break;
    case EVideoCodec::Mpeg4:
        vecArgs.insert(vecArgs.end(), {"-c:v", strEncoder.empty() ? "mpeg4" : strEncoder, "-q:v", "5", "-g", strGop,
                                       "-bf", strB, "-pix_fmt", "yuv420p"});
        break;
    case EVideoCodec::Av1:
        if (strEncoder.empty()) {
            strEncoder = Av1Encoder();
        }
        // The two encoders name their speed settings differently. Any encoder but libsvtav1 gets
        // libaom's options, where no lag means that frames are not held back for a look ahead.
        // nBFrames is not used for AV1.
        if (strEncoder == "libsvtav1") {
            vecArgs.insert(vecArgs.end(), {"-c:v", strEncoder, "-preset", "12", "-g", strGop});
        } else {
            vecArgs.insert(vecArgs.end(), {"-c:v", strEncoder, "-usage", "realtime", "-cpu-used", "8", "-lag-in-frames",
                                           "0", "-g", strGop});
        }
        vecArgs.insert(vecArgs.end(), {"-pix_fmt", "yuv420p"});
        break;
    case EVideoCodec::None:
        break;
    }
}

void AddAudioEncoder(std::vector<std::string>& vecArgs, const SVideoSpec& stSpec)
{
    std::string strEncoder = stSpec.strAudioEncoder;
    if (strEncoder.empty()) {
        // Whatever is neither Alaw nor Mulaw becomes AAC; MakeVideo does not come here when the
        // spec has no audio.
        strEncoder = stSpec.eAudio == EAudioCodec::Alaw    ? "pcm_alaw"
                     : stSpec.eAudio == EAudioCodec::Mulaw ? "pcm_mulaw"
                                                           : "aac";
    }
    vecArgs.insert(vecArgs.end(), {"-c:a", strEncoder, "-ar", std::to_string(stSpec.nSampleRate), "-ac", "1"});
}

}  // namespace

// Both programs are needed, as files are made with one and examined with the other. The answer is
// found once and kept for the process.
bool HaveFfmpeg()
{
    static const bool bHave = RunProcess({"ffmpeg", "-hide_banner", "-version"}, nullptr, nullptr) == 0 &&
                              RunProcess({"ffprobe", "-hide_banner", "-version"}, nullptr, nullptr) == 0;
    return bHave;
}

bool HaveEncoder(const std::string& strEncoder)
{
    // An empty name is answered before the list is asked for, so it starts no program.
    return !strEncoder.empty() && EncoderList().find(" " + strEncoder + " ") != std::string::npos;
}

// Gives the first of the two that this ffmpeg has, libsvtav1 before libaom-av1, or an empty string
// when it has neither.
std::string Av1Encoder()
{
    for (const char* pszName : {"libsvtav1", "libaom-av1"}) {
        if (HaveEncoder(pszName)) {
            return pszName;
        }
    }
    return std::string();
}

// Assembles one ffmpeg command in the order its parser needs: general options, then the inputs,
// then the mapping and encoder options, which apply to the output file named last. An existing
// file of that name is overwritten (-y).
fs::path MakeVideo(const fs::path& pathDir, const SVideoSpec& stSpec)
{
    const fs::path pathOut = pathDir / stSpec.strName;
    const bool bVideo = stSpec.eVideo != EVideoCodec::None;
    const bool bAudio = stSpec.eAudio != EAudioCodec::None;
    if (!bVideo && !bAudio) {
        throw std::invalid_argument("MakeVideo: the spec asks for neither video nor audio");
    }
    // A frame count wins over dSeconds: 50 frames at a rate of 25 make 2 seconds, which is then
    // also the length of the tone. The cast keeps the fraction, so one frame at 25 gives 0.04 and
    // not 0.
    const double dSeconds = stSpec.nFrames > 0 ? static_cast<double>(stSpec.nFrames) / stSpec.nRate : stSpec.dSeconds;

    std::vector<std::string> vecArgs = {"ffmpeg"};
    vecArgs.insert(vecArgs.end(), kQuiet.begin(), kQuiet.end());
    vecArgs.push_back("-y");
    if (bVideo) {
        std::string strSource = "testsrc2=size=" + std::to_string(stSpec.nWidth) + "x" +
                                std::to_string(stSpec.nHeight) + ":rate=" + std::to_string(stSpec.nRate);
        // With a frame count the source has no end of its own and -frames:v stops the encoding, so
        // the number of frames does not hang on a rounded duration.
        if (stSpec.nFrames <= 0) {
            strSource += ":duration=" + Number(dSeconds);
        }
        if (stSpec.nWidth % 2 != 0 || stSpec.nHeight % 2 != 0) {
            // In 4:2:0 the source rounds an odd size down; in RGB it keeps it.
            strSource += ",format=rgb24";
        }
        vecArgs.insert(vecArgs.end(), {"-f", "lavfi", "-i", strSource});
    }
    if (bAudio) {
        vecArgs.insert(vecArgs.end(), {"-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=" + std::to_string(stSpec.nSampleRate) +
                                           ":duration=" + Number(dSeconds)});
    }
    if (bVideo) {
        vecArgs.insert(vecArgs.end(), {"-map", "0:v"});
        AddVideoEncoder(vecArgs, stSpec);
        if (stSpec.nFrames > 0) {
            vecArgs.insert(vecArgs.end(), {"-frames:v", std::to_string(stSpec.nFrames)});
        }
    }
    if (bAudio) {
        // Inputs are numbered in the order they were added: the tone is input 1 behind a video
        // source and input 0 alone.
        vecArgs.insert(vecArgs.end(), {"-map", bVideo ? "1:a" : "0:a"});
        AddAudioEncoder(vecArgs, stSpec);
    }
    vecArgs.push_back(pathOut.u8string());
    RunOrThrow(vecArgs);
    std::error_code ec;
    // On an error file_size returns the largest value, not 0, so the error code has to be asked as
    // well.
    if (fs::file_size(pathOut, ec) == 0 || ec) {
        throw std::runtime_error(CommandText(vecArgs) + "\nmade no file");
    }
    return pathOut;
}

// One hash for each decoded frame of the first video stream. Frames are converted to strPixFmt
// before hashing, so hashes compare only between calls with the same format. The passthrough mode
// matters: otherwise ffmpeg may repeat or drop frames to suit a frame rate, and the list would no
// longer match the frames in the file.
std::vector<std::string> FfmpegFrameMd5(const fs::path& pathInput, const std::string& strPixFmt,
                                        const std::string& strInputFormat)
{
    std::vector<std::string> vecArgs = {"ffmpeg"};
    vecArgs.insert(vecArgs.end(), kQuiet.begin(), kQuiet.end());
    // Placed before -i, the format applies to the input and replaces ffmpeg's own guess.
    if (!strInputFormat.empty()) {
        vecArgs.insert(vecArgs.end(), {"-f", strInputFormat});
    }
    vecArgs.insert(vecArgs.end(), {"-i", pathInput.u8string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt",
                                   strPixFmt, "-f", "framemd5", "-"});
    std::istringstream iss(RunOrThrow(vecArgs));
    std::vector<std::string> vecMd5;
    std::string strLine;
    while (std::getline(iss, strLine)) {
        // framemd5 starts with header lines marked by #.
        if (strLine.empty() || strLine[0] == '#') {
            continue;
        }
        // stream, dts, pts, duration, size, hash
        const std::size_t uComma = strLine.rfind(',');
        // The hash is the last field: "0, 3, 3, 1, 192, ab12" leaves " ab12" behind the last
        // comma, and the trimming below makes it "ab12".
        std::string strHash = strLine.substr(uComma == std::string::npos ? 0 : uComma + 1);
        const std::size_t uFirst = strHash.find_first_not_of(" \t\r");
        const std::size_t uLast = strHash.find_last_not_of(" \t\r");
        vecMd5.push_back(uFirst == std::string::npos ? std::string() : strHash.substr(uFirst, uLast - uFirst + 1));
    }
    return vecMd5;
}

// Decodes the first audio stream to bare 16-bit little-endian samples without a header. The string
// is a byte buffer that may hold zeros, so go by its size; each sample takes two bytes per
// channel.
std::string FfmpegAudioS16(const fs::path& pathInput, const std::string& strInputFormat)
{
    std::vector<std::string> vecArgs = {"ffmpeg"};
    vecArgs.insert(vecArgs.end(), kQuiet.begin(), kQuiet.end());
    if (!strInputFormat.empty()) {
        vecArgs.insert(vecArgs.end(), {"-f", strInputFormat});
    }
    vecArgs.insert(vecArgs.end(),
                   {"-i", pathInput.u8string(), "-map", "0:a:0", "-f", "s16le", "-c:a", "pcm_s16le", "-"});
    return RunOrThrow(vecArgs);
}

// The packets come in the order they have in the file, which is decoding order, so with B frames
// the times can step backwards.
std::vector<SProbePacket> FfprobePackets(const fs::path& pathInput, const std::string& strStream)
{
    std::istringstream iss(RunOrThrow({"ffprobe", "-v", "error", "-select_streams", strStream, "-show_entries",
                                       "packet=pts_time,size,flags", "-of", "csv=p=0", pathInput.u8string()}));
    std::vector<SProbePacket> vecPackets;
    std::string strLine;
    while (std::getline(iss, strLine)) {
        if (strLine.empty()) {
            continue;
        }
        // pts_time,size,flags: seconds with six decimals or N/A, bytes, K for key
        std::istringstream issLine(strLine);
        std::string strPts, strSize, strFlags;
        std::getline(issLine, strPts, ',');
        std::getline(issLine, strSize, ',');
        std::getline(issLine, strFlags, ',');
        SProbePacket stPacket;
        stPacket.bHasPts = strPts != "N/A" && !strPts.empty();
        if (stPacket.bHasPts) {
            // Rounded and not cut: 0.040000 becomes 40000, and a product that lands just below a
            // whole microsecond does not lose one.
            stPacket.nPtsUs = static_cast<std::int64_t>(std::llround(std::stod(strPts) * 1e6));
        }
        // Throws when the size is not a number.
        stPacket.uSize = static_cast<std::size_t>(std::stoull(strSize));
        stPacket.bKey = !strFlags.empty() && strFlags[0] == 'K';
        vecPackets.push_back(stPacket);
    }
    return vecPackets;
}

std::map<std::string, std::string> FfprobeStream(const fs::path& pathInput, const std::string& strStream)
{
    std::istringstream iss(RunOrThrow({"ffprobe", "-v", "error", "-select_streams", strStream, "-show_entries",
                                       "stream", "-of", "default=noprint_wrappers=1", pathInput.u8string()}));
    std::map<std::string, std::string> mapFields;
    std::string strLine;
    while (std::getline(iss, strLine)) {
        // Splits at the first equals sign, so a value may hold more of them.
        const std::size_t uEq = strLine.find('=');
        if (uEq != std::string::npos) {
            mapFields.emplace(strLine.substr(0, uEq), strLine.substr(uEq + 1));  // the first of a name counts
        }
    }
    return mapFields;
}

// Lower-case hex, the same form as the hashes from FfmpegFrameMd5, so the two can be compared as
// text. A byte 0xAF gives 10 and 15, written "af".
std::string Md5Hex(const void* p, std::size_t n)
{
    std::uint8_t arrDigest[16];
    av_md5_sum(arrDigest, static_cast<const std::uint8_t*>(p), n);
    static const char kHex[] = "0123456789abcdef";
    std::string strHex;
    for (std::uint8_t b : arrDigest) {
        strHex += kHex[b >> 4];
        strHex += kHex[b & 15];
    }
    return strHex;
}

std::vector<unsigned char> MakeNativeStream(const fs::path& pathInput, nativemux::SMuxResult* pResult,
                                            const nativemux::SMuxOptions& stOptions)
{
    std::vector<unsigned char> vecStream;
    const nativemux::SMuxResult stResult = nativemux::MuxToMemory(pathInput.u8string(), vecStream, stOptions);
    // Marks the test as failed but lets it go on. The result is handed over below in either case,
    // and the caller gets whatever the stream holds.
    if (!stResult.bOk) {
        ADD_FAILURE() << "nativemux failed on " << pathInput << ": " << stResult.strError;
    }
    if (pResult != nullptr) {
        *pResult = stResult;
    }
    return vecStream;
}

nativemux::SNativeStream MakeNativeFrames(const fs::path& pathInput, nativemux::SMuxResult* pResult,
                                          const nativemux::SMuxOptions& stOptions)
{
    nativemux::SNativeStream stStream;
    // The type of the target picks the overload: here an SNativeStream is filled, in
    // MakeNativeStream a plain run of bytes.
    const nativemux::SMuxResult stResult = nativemux::MuxToMemory(pathInput.u8string(), stStream, stOptions);
    if (!stResult.bOk) {
        ADD_FAILURE() << "nativemux failed on " << pathInput << ": " << stResult.strError;
    }
    if (pResult != nullptr) {
        *pResult = stResult;
    }
    return stStream;
}

// Returns the output path so that a call can stand where a path is wanted. The path comes back
// after a failure too, so it is no sign that the file was written; pResult tells.
fs::path MakeNativeFile(const fs::path& pathInput, const fs::path& pathOutput, nativemux::SMuxResult* pResult,
                        const nativemux::SMuxOptions& stOptions)
{
    const nativemux::SMuxResult stResult =
        nativemux::MuxToNative(pathInput.u8string(), pathOutput.u8string(), stOptions);
    if (!stResult.bOk) {
        ADD_FAILURE() << "nativemux failed on " << pathInput << ": " << stResult.strError;
    }
    if (pResult != nullptr) {
        *pResult = stResult;
    }
    return pathOutput;
}

}  // namespace tolmtest
