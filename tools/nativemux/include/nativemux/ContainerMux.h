// nativemux's reverse direction: a native stream file into MP4, QuickTime,
// Matroska or MPEG-TS, and any file libavformat reads into one of those. The
// coded data is copied as it is, never decoded and encoded again (a native
// stream's first key frame is decoded once, for the picture size the
// muxers write).
//
// No exception leaves these functions; failures come back in strError.
#ifndef NATIVEMUX_CONTAINER_MUX_H
#define NATIVEMUX_CONTAINER_MUX_H

#include <cstdint>
#include <string>
#include <vector>

namespace nativemux {

// True when the file is a native stream, or a record file whose own head is
// followed at once by a frame; false for any other (or too short) file.
// False with strError ("cannot be read: ...") when it cannot be read.
bool IsNativeFile(const std::string& strPath, bool& bNative, std::string& strError);

struct SContainerResult {
    bool bOk = false;
    std::string strError;      // what failed, when !bOk
    bool bInputFault = false;  // strError is about the input; otherwise about the output
    // About the output, in the order they arose, on failure too: tracks
    // the container cannot hold, left out.
    std::vector<std::string> vecWarnings;
    std::uint64_t nVideoFrames = 0;
    std::uint64_t nKeyFrames = 0;
    std::uint64_t nAudioFrames = 0;
    std::int64_t nDurationUs = 0;  // from the earliest frame to the latest frame's end
    std::string strVideo;          // "H.264 640x360"; empty without video
    std::string strAudio;          // "AAC", or why it was left out; empty without audio
    // A native input's damage, passed over as a player would.
    std::uint64_t nDamagedPackets = 0;  // packets behind damage or a gap
    std::uint64_t nSkippedBytes = 0;    // bytes that were no whole frame
    std::uint64_t nSkippedFrames = 0;   // video frames before the first key frame
};

// strMuxer names the libavformat muxer: "mp4", "mov", "matroska" or
// "mpegts". The output is replaced, and removed again when writing it
// fails; it must not be the input.

// A native stream file (IsNativeFile) into the container. An encrypted one
// is refused: it is not decrypted.
SContainerResult NativeToContainer(const std::string& strInput, const std::string& strOutput,
                                   const std::string& strMuxer);

// Every video and audio track of a file libavformat reads, packet by packet
// with the times the input gives it. Only the file itself is read (no
// playlist entries, no other protocols).
SContainerResult ContainerToContainer(const std::string& strInput, const std::string& strOutput,
                                      const std::string& strMuxer);

}  // namespace nativemux

#endif
