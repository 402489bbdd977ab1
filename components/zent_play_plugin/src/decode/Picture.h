// Decoded pictures and sound as they travel from the decoder to the outputs:
// a picture keeps libavcodec's frame (a reference, no copy) and is packed into
// the I420 form of the callbacks only when somebody looks at it.
#ifndef ZPP_PICTURE_H
#define ZPP_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zent_play_plugin.h"

struct AVFrame;
struct SwsContext;

namespace zpp {

struct SPicture {
    SPicture() = default;
    ~SPicture();
    SPicture(const SPicture&) = delete;
    SPicture& operator=(const SPicture&) = delete;

    AVFrame* pFrame = nullptr;  // owned reference
    std::int64_t nPtsUs = 0;
    std::int64_t nDurUs = 0;
    std::uint32_t nFrameNum = 0;  // files: index in presentation order
    std::uint16_t uCodec = 0;
    int nFrameRate = 0;  // frames per 100 s
    bool bKey = false;
    bool bSeekTarget = false;       // shown at once, even while paused
    bool bEnd = false;              // no picture: the end of the source
    std::uint64_t nGeneration = 0;  // pictures of an older seek are dropped
    // A processed picture (fisheye, enhancement, upscaling): the decoded one
    // it was made from, processed again when settings change.
    std::shared_ptr<SPicture> pDecoded;
};
using PicturePtr = std::shared_ptr<SPicture>;

// Packs a picture into the tightly packed I420 form (converting other pixel
// formats). vecOut is reused between calls; *ppSws caches a converter.
bool PackI420(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut, SwsContext** ppSws);
// The packed I420 form of a picture and its size: the frame's own memory when
// it is laid out so already (see CPackedFramePool), else PackI420 into
// vecOut. Null when the picture cannot be packed. The frame's memory may be
// a reference of the decoder: it is read, never written.
const std::uint8_t* PackedI420(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut, SwsContext** ppSws,
                               std::size_t& nSize);
bool IsFullRange(const AVFrame* pFrame);
// A decoded frame's duration in microseconds (0 when not known).
std::int64_t FrameDurationUs(const AVFrame* pFrame);
void SetFrameDurationUs(AVFrame* pFrame, std::int64_t nDurUs);
// The frame information of a picture (nSize of the packed form alongside).
ZPP_FRAME_INFO VideoFrameInfo(const SPicture& stPic);

// Interleaved signed 16-bit samples of an audio frame; false for a sample
// format it does not know.
bool PackS16(const AVFrame* pFrame, std::vector<std::uint8_t>& vecOut);

}  // namespace zpp

#endif
