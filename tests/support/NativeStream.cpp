/*
 * Builds a stream in memory for tests: a head made once, and frames encoded one at a time. Header,
 * KeyFrame, PFrame and Plain all go through Append, which stamps the frame, fills in a payload,
 * has the writer encode it and returns its index. Join and Range then put stored frames together
 * by those indices, without the head, and Chunks cuts any byte sequence into pieces.
 */
#include "NativeStream.h"

#include <algorithm>
#include <stdexcept>

namespace tolmtest {

namespace {

constexpr std::uint64_t kFrameInterval = 40000;  // microseconds: 25 frames per second

// Starts like an Annex B NAL unit of the given type, so a payload reads as
// what it stands for; the rest is a pattern of the frame's index.
Bytes Payload(std::size_t uIndex, unsigned char byNalType, std::size_t uLen)
{
    Bytes vec(uLen);
    for (std::size_t i = 0; i < uLen; ++i) {
        // The sum is cut to its low byte: in frame 7, byte 5 is 259 + 55 + 5 = 319, stored as 63.
        // Equal positions in neighbouring frames therefore differ.
        vec[i] = static_cast<unsigned char>(uIndex * 37 + i * 11 + 5);
    }
    const unsigned char aNal[5] = {0, 0, 0, 1, byNalType};
    // A payload shorter than five bytes gets only as much of the start code as fits.
    std::copy_n(aNal, std::min<std::size_t>(uLen, sizeof aNal), vec.begin());
    return vec;
}

}  // namespace

CNativeStream::CNativeStream(const packparse::SHeadInfo& stHead)
{
    const auto aHead = packparse::CNativeHead::Build(stHead);
    m_vecHead.assign(aHead.begin(), aHead.end());
}

std::size_t CNativeStream::Header(std::size_t uConfigLen)
{
    return Append(packparse::kTypeHeader, 0, packparse::kCodecH264, uConfigLen);
}

std::size_t CNativeStream::KeyFrame(std::size_t uPayloadLen)
{
    return Append(packparse::kTypeVideo, packparse::kFlagKeyFrame, packparse::kCodecH264, uPayloadLen);
}

std::size_t CNativeStream::PFrame(std::size_t uPayloadLen)
{
    return Append(packparse::kTypeVideo, 0, packparse::kCodecH264, uPayloadLen);
}

std::size_t CNativeStream::Plain(std::size_t uPayloadLen)
{
    return Append(packparse::kTypePlain, 0, packparse::kCodecNone, uPayloadLen);
}

std::size_t CNativeStream::Append(std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec,
                                  std::size_t uPayloadLen)
{
    packparse::SFrameInfo stInfo;
    stInfo.uType = uType;
    stInfo.uFlags = uFlags;
    stInfo.uCodec = uCodec;
    const bool bVideo = uType == packparse::kTypeVideo;
    // Only video moves the clock; other frames carry the time of the next video frame. Header, key
    // frame, P frame, plain, P frame get 0, 0, 40000, 80000, 80000.
    stInfo.uTimestamp = m_uNextTimestamp;
    stInfo.uDuration = bVideo ? static_cast<std::uint32_t>(kFrameInterval) : 0;
    if (bVideo) {
        m_uNextTimestamp += kFrameInterval;
    }
    // The low five bits are the H.264 NAL type: 7 for a parameter set, 5 for a key picture, 1 for
    // other slices. Plain frames take the last value as well.
    const unsigned char byNal = uType == packparse::kTypeHeader       ? 0x67
                                : (uFlags & packparse::kFlagKeyFrame) ? 0x65
                                                                      : 0x41;
    // The frame is not stored yet, so the count is the index it will get.
    const Bytes vecPayload = Payload(m_vecFrames.size(), byNal, uPayloadLen);
    Bytes vecFrame;
    if (!m_writer.Append(stInfo, vecPayload.data(), vecPayload.size(), vecFrame)) {
        throw std::length_error("payload too long for a native frame");
    }
    m_vecFrames.push_back(std::move(vecFrame));
    return m_vecFrames.size() - 1;
}

// Indices may come in any order and repeat, which lets a test reorder, drop or duplicate frames.
Bytes CNativeStream::Join(std::initializer_list<std::size_t> listIndices) const
{
    Bytes vec;
    for (std::size_t uIndex : listIndices) {
        const Bytes& vecFrame = Frame(uIndex);
        vec.insert(vec.end(), vecFrame.begin(), vecFrame.end());
    }
    return vec;
}

Bytes CNativeStream::Range(std::size_t uFirst, std::size_t uEnd) const
{
    Bytes vec;
    // uEnd is exclusive and clamped: with four frames, Range(1, 100) gives frames 1 to 3. A start
    // past the end gives no bytes.
    for (std::size_t i = uFirst; i < std::min(uEnd, m_vecFrames.size()); ++i) {
        vec.insert(vec.end(), m_vecFrames[i].begin(), m_vecFrames[i].end());
    }
    return vec;
}

// The last piece may be shorter: 10 bytes by 4 give 4, 4 and 2. Empty data gives no pieces. uSize
// must be above zero, as it is what advances the loop.
std::vector<Bytes> Chunks(const Bytes& vecData, std::size_t uSize)
{
    std::vector<Bytes> vecChunks;
    for (std::size_t uAt = 0; uAt < vecData.size(); uAt += uSize) {
        const std::size_t uLen = std::min(uSize, vecData.size() - uAt);
        vecChunks.emplace_back(vecData.begin() + static_cast<std::ptrdiff_t>(uAt),
                               vecData.begin() + static_cast<std::ptrdiff_t>(uAt + uLen));
    }
    return vecChunks;
}

Bytes Concat(std::initializer_list<Bytes> listParts)
{
    Bytes vec;
    for (const Bytes& vecPart : listParts) {
        vec.insert(vec.end(), vecPart.begin(), vecPart.end());
    }
    return vec;
}

}  // namespace tolmtest
