// nativemux: turns a file libavformat reads (MP4, Matroska, MPEG-TS/PS, AVI,
// raw H.264/H.265/MPEG-4/MJPEG/AV1 streams, ADTS AAC, raw G.711 ...) into a
// native stream (docs/native-stream-format.md): the 40-byte head, then one
// frame per packet in decoding order, with a header packet in front of every
// key frame so that a reader can join at any group.
//
// Payloads:
//   H.264 / H.265  one access unit, Annex B (MP4/Matroska data is converted);
//                  header packet: VPS (H.265), SPS, PPS, each behind 00 00 00 01
//   MPEG-4 Visual  one VOP as the container holds it; header packet: the
//                  VOS/VO/VOL headers
//   MJPEG          one JPEG image; header packet empty
//   AV1            one temporal unit, beginning with a temporal delimiter;
//                  header packet: the sequence header OBU
//   G.711 A/µ-law  the samples of one demuxed packet (8 kHz mono only)
//   G.726          the code words (32 kbit/s, 8 kHz mono, big-endian packing)
//   AAC            ADTS frames (raw AAC from MP4/Matroska gets ADTS headers
//                  built from its AudioSpecificConfig)
// A stream without video gets one header packet naming the audio codec.
//
// Timestamps are presentation times in microseconds, taken unshifted from
// the container (negative ones become 0); a packet without one follows the
// previous packet of its stream by that packet's duration, so raw elementary
// streams carry decoding-order times.
//
// Damaged input is converted as far as it reads, as a player plays it, and
// counted in the result. To hear what the demuxer reports, the first
// conversion installs a libavutil log callback of its own for the process,
// which passes every line on to av_log_default_callback.
//
// No exception leaves these functions; failures come back in strError.
#ifndef NATIVEMUX_NATIVE_MUX_H
#define NATIVEMUX_NATIVE_MUX_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "packparse/NativeFormat.h"

namespace packparse {
class CFrameCipher;
}

namespace nativemux {

struct SMuxOptions {
    bool bVideo = true;  // take the input's main video stream, when it has one
    bool bAudio = true;  // take its main audio stream, when it has one
    // Stop after this many video frames (audio frames when no video is
    // taken); 0 = the whole input.
    std::uint64_t nMaxFrames = 0;
    // End with a copy of the head, as a record file does.
    bool bTrailingHead = false;
    std::uint16_t uSystemFormat = packparse::kSystemByteStream;  // head bytes 8..9
    std::uint32_t uFirstSequence = 0;
    // A libavformat demuxer name ("h264", "alaw", ...); empty: probe the
    // file. Raw G.711 files (.al .alaw .g711a, .ul .ulaw .mulaw .g711u) and
    // raw G.726 (.g726) are recognised by their extension.
    std::string strInputFormat;
    // The sampling rate of raw G.711/G.726 input, which does not state one.
    int nRawSampleRate = 8000;
    // A keyed cipher: every packet is written encrypted
    // (docs/native-stream-format.md); null writes clear packets.
    const packparse::CFrameCipher* pCipher = nullptr;
    // Metadata packets to put in (timestamp in microseconds of the output,
    // JSON payload), in timestamp order: each goes in before the first
    // frame at or after its time, the rest at the end.
    std::vector<std::pair<std::int64_t, std::string>> vecMetadata;
};

struct SMuxResult {
    bool bOk = false;
    std::string strError;  // what failed, when !bOk
    std::uint64_t nVideoFrames = 0;
    std::uint64_t nKeyFrames = 0;
    std::uint64_t nAudioFrames = 0;
    std::uint64_t nHeaderPackets = 0;
    // Video frames in front of the first key frame: left out, no decoder can
    // use them.
    std::uint64_t nSkippedFrames = 0;
    // Damage libavformat reported while reading: data its demuxer passed
    // over (an error line in its log) or packets it marked corrupt.
    std::uint64_t nDamageReports = 0;
    // Video frames missing: gaps in the presentation times where damage was
    // reported, or fewer frames than the container states it holds.
    std::uint64_t nMissingFrames = 0;
    int nWidth = 0;
    int nHeight = 0;
    std::uint16_t uVideoCodec = 0;  // native codec value; 0 = no video
    std::uint16_t uAudioCodec = 0;  // native codec value; 0 = no audio
    // From the earliest frame's timestamp to the latest frame's end.
    std::int64_t nDurationUs = 0;
};

// A native stream in memory, each frame on its own so that a test can feed
// it in any chunks.
struct SNativeStream {
    std::vector<unsigned char> vecHead;                 // the 40-byte head
    std::vector<std::vector<unsigned char>> vecFrames;  // whole frames, in stream order
    std::vector<unsigned char> vecTrailingHead;         // empty unless asked for

    // Head, frames and trailing head one after another: the file's bytes.
    std::vector<unsigned char> Join() const;
};

// Writes the native stream to strOutput (replaced; removed again when the
// conversion fails). The output must not be the input.
SMuxResult MuxToNative(const std::string& strInput, const std::string& strOutput, const SMuxOptions& stOptions = {});

// The same into memory.
SMuxResult MuxToMemory(const std::string& strInput, SNativeStream& stStream, const SMuxOptions& stOptions = {});
// The same, joined: the bytes MuxToNative would write.
SMuxResult MuxToMemory(const std::string& strInput, std::vector<unsigned char>& vecStream,
                       const SMuxOptions& stOptions = {});

}  // namespace nativemux

#endif
