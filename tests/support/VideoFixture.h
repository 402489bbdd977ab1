// Real video for tests: files encoded by the system's ffmpeg from its test
// sources, the frame hashes ffmpeg decodes from them, and the native streams
// nativemux makes of them. ffmpeg runs as a separate program (an argument
// vector, no shell); tests that need it skip when it is missing. Under Wine
// it is the host's ffmpeg, run through tests/support/host-run (see
// Process_win.cpp), so the same tests run there:
//
//   if (!tolmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
//   tolmtest::CTempDir dir;
//   tolmtest::SVideoSpec spec;                 // 1 s of H.264 at 160x120
//   spec.strName = "clip.mp4";
//   const auto path = tolmtest::MakeVideo(dir.Path(), spec);
//   const auto md5s = tolmtest::FfmpegFrameMd5(path);
//   const auto stream = tolmtest::MakeNativeStream(path);
#ifndef TOLM_TEST_VIDEO_FIXTURE_H
#define TOLM_TEST_VIDEO_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nativemux/NativeMux.h"

namespace tolmtest {

enum class EVideoCodec { None, H264, H265, Mjpeg, Mpeg4, Av1 };
enum class EAudioCodec { None, Alaw, Mulaw, Aac };

struct SVideoSpec {
    // File name inside the directory; its extension picks the container
    // (.mp4 .mkv .ts .avi .h264 .h265 .m4v .mjpeg .ivf .obu .aac .wav ...).
    std::string strName = "video.mp4";
    EVideoCodec eVideo = EVideoCodec::H264;
    int nWidth = 160;
    int nHeight = 120;
    int nRate = 25;         // frames per second
    double dSeconds = 1.0;  // length, unless nFrames is given
    int nFrames = 0;        // > 0: exactly this many video frames
    int nGop = 12;          // frames from one key frame to the next
    int nBFrames = 2;       // H.264, H.265, MPEG-4: consecutive B-frames at most
    EAudioCodec eAudio = EAudioCodec::None;
    int nSampleRate = 8000;  // audio; G.711 needs 8000
    // Another encoder than the codec's usual one, given the same options
    // (e.g. "mpeg2video" for a codec nativemux refuses); empty: the usual.
    std::string strVideoEncoder;
    std::string strAudioEncoder;
};

// True when the ffmpeg and ffprobe programs run.
bool HaveFfmpeg();
// True when ffmpeg lists the encoder (e.g. "libx265").
bool HaveEncoder(const std::string& strEncoder);
// The AV1 encoder MakeVideo uses: "libsvtav1" or "libaom-av1"; empty when
// ffmpeg has neither.
std::string Av1Encoder();

// Encodes the test source as the spec says into dir / spec.strName and
// returns the path. Throws std::runtime_error with ffmpeg's command and
// messages when it fails, which fails the test.
std::filesystem::path MakeVideo(const std::filesystem::path& pathDir, const SVideoSpec& stSpec);

// The MD5 (hex) of every video frame ffmpeg decodes from the input, in
// presentation order, converted to pixFmt; frames are neither dropped nor
// duplicated. strInputFormat forces a demuxer (raw streams of unusual
// names). Throws like MakeVideo.
std::vector<std::string> FfmpegFrameMd5(const std::filesystem::path& pathInput,
                                        const std::string& strPixFmt = "yuv420p",
                                        const std::string& strInputFormat = std::string());

// The audio ffmpeg decodes from the input's first audio stream, as signed
// 16-bit little-endian samples at the stream's own rate and channels.
// Throws like MakeVideo.
std::string FfmpegAudioS16(const std::filesystem::path& pathInput, const std::string& strInputFormat = std::string());

// One packet as ffprobe lists it.
struct SProbePacket {
    bool bKey = false;
    std::size_t uSize = 0;
    bool bHasPts = false;
    std::int64_t nPtsUs = 0;  // presentation time, microseconds
};
// The packets of one stream ("v:0", "a:0") in the order the file holds
// them. Throws like MakeVideo.
std::vector<SProbePacket> FfprobePackets(const std::filesystem::path& pathInput, const std::string& strStream);

// What ffprobe says of one stream: codec_name, profile, width, height,
// sample_rate, channels ... as ffprobe names them (empty when not listed).
// Throws like MakeVideo.
std::map<std::string, std::string> FfprobeStream(const std::filesystem::path& pathInput, const std::string& strStream);

// Lower-case hex MD5 of n bytes (libavutil's), as framemd5 writes it.
std::string Md5Hex(const void* p, std::size_t n);

// The native stream of the input (head and frames joined); an empty vector
// and a test failure when nativemux fails.
std::vector<unsigned char> MakeNativeStream(const std::filesystem::path& pathInput,
                                            nativemux::SMuxResult* pResult = nullptr,
                                            const nativemux::SMuxOptions& stOptions = {});
// The same with each frame on its own.
nativemux::SNativeStream MakeNativeFrames(const std::filesystem::path& pathInput,
                                          nativemux::SMuxResult* pResult = nullptr,
                                          const nativemux::SMuxOptions& stOptions = {});
// The native stream written to pathOutput, which it returns; a test failure
// when nativemux fails.
std::filesystem::path MakeNativeFile(const std::filesystem::path& pathInput, const std::filesystem::path& pathOutput,
                                     nativemux::SMuxResult* pResult = nullptr,
                                     const nativemux::SMuxOptions& stOptions = {});

}  // namespace tolmtest

#endif
