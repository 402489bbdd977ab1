// The 40-byte native stream head: built by writers, checked by the parser.
// The play control library may rebuild a head before the parser sees it (it
// rewrites the flag to "IMTZ", the system format, the encoding type and the
// head length), so a reader takes those fields as hints and never requires
// particular values in them.
#ifndef PACKPARSE_NATIVE_HEAD_H
#define PACKPARSE_NATIVE_HEAD_H

#include <array>
#include <cstdint>

#include "packparse/NativeFormat.h"

namespace packparse {

// The head's fields; a default object is the head of a framed byte stream.
struct SHeadInfo {
    std::uint16_t uVersion = kHeadVersion;
    std::uint16_t uSystemFormat = kSystemByteStream;
    std::uint16_t uEncodeType = kEncodeNotStated;
    std::uint16_t uWidth = 0;  // pixels; 0 = not stated
    std::uint16_t uHeight = 0;
    std::uint16_t uFrameRate = 0;  // frames per 100 seconds (2500 = 25 fps); 0 = not stated
    std::uint8_t uPacking = kPackingFramed;
};

class CNativeHead {
public:
    // The 40 bytes of a head: flag "IMTZ", the fields, zeros elsewhere.
    static std::array<unsigned char, kHeadSize> Build(const SHeadInfo& stInfo) noexcept;

    // Reads the fields of a head that begins with a native flag; false for
    // any other head (then stInfo is unchanged).
    static bool Read(const unsigned char* pHead, SHeadInfo& stInfo) noexcept;

    // True when the four bytes at p are one of the native flags.
    static bool IsNativeFlag(const unsigned char* p) noexcept;
    // True when the four bytes at p are the system media head's "QTLM".
    static bool IsSystemFlag(const unsigned char* p) noexcept;

    // True for a head the parser takes: a native flag, a version from
    // kHeadVersionMin to kHeadVersionMax, and framed packing.
    static bool IsFramed(const unsigned char* pHead) noexcept;
};

}  // namespace packparse

#endif
