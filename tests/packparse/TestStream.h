// Streams for the parser tests, made with the writer, and the check that
// packets handed out are the frames written.
#ifndef TOLM_TEST_PACKPARSE_TEST_STREAM_H
#define TOLM_TEST_PACKPARSE_TEST_STREAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "packparse/FrameHeader.h"
#include "packparse/NativeHead.h"

namespace pptest {

using Bytes = std::vector<unsigned char>;
struct SGot;

// One frame as written: what its header says, and where it lies in the data.
struct SWritten {
    packparse::SFrameInfo stInfo;
    std::size_t uOffset = 0;
    std::size_t uLen = 0;
};

// A stream as the writer makes it: the head, then the frames.
struct SStream {
    std::array<unsigned char, packparse::kHeadSize> aHead{};
    Bytes vecData;  // the frames, without the head
    std::vector<SWritten> vecFrames;

    Bytes Frame(std::size_t i) const;
    // The data without frame i (a packet lost whole).
    Bytes Without(std::size_t i) const;
};

// Groups of a header packet, a key frame and P-frames, with audio, metadata
// and padding among them. Payloads are random and hold start codes and
// whole valid frame headers, which must not disturb the packet boundaries.
SStream MakeStream(std::uint32_t uSeed, std::size_t uGroups, std::size_t uMaxKeyFrame = 70000);

// Frames one payload of uLen random bytes at the end of stStream.
void AppendFrame(SStream& stStream, std::uint32_t uSequence, const packparse::SFrameInfo& stInfo, std::size_t uLen,
                 std::mt19937& rng);

// The default head of the writer.
std::array<unsigned char, packparse::kHeadSize> DefaultHead();

// Every packet of vecGot matches, in order, the frames of stStream listed in
// vecIndices (all frames when empty): frame bytes and header fields.
void ExpectFrames(const std::vector<SGot>& vecGot, const SStream& stStream, std::vector<std::size_t> vecIndices = {});

}  // namespace pptest

#endif
