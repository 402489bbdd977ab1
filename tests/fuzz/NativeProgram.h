// The live native fuzz target's input after its set-up bytes, which its
// seeder writes from real clips.
#ifndef TOLM_TEST_FUZZ_NATIVE_PROGRAM_H
#define TOLM_TEST_FUZZ_NATIVE_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "FuzzBytes.h"

namespace tolmfuzz {

// The live native target's input after its set-up bytes: records, each a
// frame whose header fields come from the input (payload length included,
// the payload being the bytes that follow), with the check and trailer
// computed so the frame is valid; or foreign bytes between frames; or a
// change of the block size the stream is fed in.
namespace nativeprog {

// The AES-128 key every fuzzed handle is given, and the encrypted seeds are
// written with: mutated encrypted packets reach decryption with the right
// key, a wrong key check, or damaged key blocks.
constexpr std::uint8_t kFuzzKey[16] = {0x46, 0x75, 0x7A, 0x7A, 0x4B, 0x65, 0x79, 0x21,
                                       0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};

enum ERecord : std::uint8_t { kFrame = 0, kJunk = 1, kChunk = 2, kDamage = 3 };
constexpr std::size_t kRecordKinds = 4;

// A frame record: op, type, flags, codec (2), sequence step (1, signed),
// timestamp (4, µs), duration (2, 100 µs), payload length (2), payload.
// Op bit 7 of a frame makes the length count 256-byte units, their bytes
// zeros beyond the input: frames larger than the source's blocks.
void AppendFrame(Bytes& vecProgram, std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec,
                 std::uint32_t uTimestampUs, std::uint32_t uDurationUs, const std::uint8_t* pPayload, std::size_t uLen);

// The stream stops growing at this size: larger frames say nothing more.
constexpr std::size_t kMaxStream = 1u << 20;

// The stream the records describe (frames and foreign bytes) and, for each
// byte offset where a block size change was asked, the size.
struct SStream {
    Bytes vecBytes;
    std::vector<std::pair<std::size_t, std::size_t>> vecChunks;
};
SStream Build(CFuzzBytes& in, std::uint32_t uFirstSequence);

}  // namespace nativeprog

}  // namespace tolmfuzz

#endif
