// The 32-byte frame header in front of every packet's payload, and the
// trailer behind it. Encode writes both parts' check; Decode accepts a header
// only when its start code, its check and its length are valid, so a damaged
// header (an absurd length included) is never taken for a packet boundary.
#ifndef PACKPARSE_FRAME_HEADER_H
#define PACKPARSE_FRAME_HEADER_H

#include <cstdint>

#include "packparse/NativeFormat.h"

namespace packparse {

// What a frame header says about its packet, apart from the payload length.
struct SFrameInfo {
    std::uint8_t uType = kTypePlain;
    std::uint8_t uFlags = 0;
    std::uint16_t uCodec = kCodecNone;
    std::uint32_t uSequence = 0;
    std::uint64_t uTimestamp = 0;  // microseconds
    std::uint32_t uDuration = 0;   // microseconds; 0 = not stated
};

class CFrameHeader {
public:
    // Writes the header for a payload of uPayloadLen bytes (at most
    // kMaxPayload) into pOut (kFrameHeaderSize bytes) and returns its check,
    // which is also the frame's trailer.
    static std::uint32_t Encode(const SFrameInfo& stInfo, std::uint32_t uPayloadLen, unsigned char* pOut) noexcept;

    // Reads kFrameHeaderSize bytes at pIn. True when they are a valid frame
    // header; then the out-parameters hold its content, its payload length
    // and its check (the value the trailer must repeat).
    static bool Decode(const unsigned char* pIn, SFrameInfo& stInfo, std::uint32_t& uPayloadLen,
                       std::uint32_t& uCheck) noexcept;

    // True when the four bytes at p are the start code.
    static bool IsStartCode(const unsigned char* p) noexcept;
};

}  // namespace packparse

#endif
