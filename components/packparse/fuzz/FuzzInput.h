// How a fuzz input drives the parser, shared by the fuzz target and the seed
// generator:
//   byte 0      buffer size: ZENTANA_MIN_BUFFER_SIZE << (byte % 11), 64 B to 64 KiB
//   byte 1      chunking: 0 = one chunk; else pseudo-random chunk sizes up to 1 + byte * byte
//   byte 2      bit 0: now and then stop draining before the chunk is used up
//   bytes 3..42 the native stream head
//   the rest    the stream data
#ifndef PACKPARSE_FUZZ_INPUT_H
#define PACKPARSE_FUZZ_INPUT_H

#include <cstddef>

#include "PackParse.h"

namespace packparse {

constexpr std::size_t kFuzzPrefix = 3;
constexpr std::size_t kFuzzHeadAt = kFuzzPrefix;
constexpr std::size_t kFuzzDataAt = kFuzzPrefix + ZENTANA_HEAD_SIZE;
constexpr unsigned char kFuzzUndrained = 0x01;

inline int FuzzBufferSize(unsigned char by)
{
    return ZENTANA_MIN_BUFFER_SIZE << (by % 11);
}

}  // namespace packparse

#endif
