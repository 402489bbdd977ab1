// Reading a native stream file packet by packet through the packet parser,
// for the reverse direction (native into other containers).
#ifndef NATIVEMUX_NATIVE_FILE_READER_H
#define NATIVEMUX_NATIVE_FILE_READER_H

#include <cstdint>
#include <functional>
#include <string>

#include "PackParse.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"

namespace nativemux {
namespace detail {

// The head the parser is created with and where the frames start. A record
// file may begin with a head of another kind (a private media head) followed
// at once by a frame; the parser then gets a plain native head.
struct SNativeStart {
    bool bNative = false;
    unsigned char arrHead[packparse::kHeadSize] = {};
    packparse::SHeadInfo stHead;  // what the file's own head says, when it is native
};

// False with strError when the file cannot be read; a file too short or of
// another kind is no native stream.
bool ReadNativeStart(const std::string& strPath, SNativeStart& st, std::string& strError);

struct SReadStats {
    std::uint64_t nLosses = 0;        // packets behind damage or a gap
    std::uint64_t nSkippedBytes = 0;  // bytes that were no frame
};

// Hands every packet of the native file to fn, in file order; fn returns
// false to stop with an error of its own. False with strError when the file
// cannot be read or is encrypted.
bool ForEachPacket(const std::string& strPath, const SNativeStart& stStart,
                   const std::function<bool(const ZENTANA_PACKET&)>& fn, SReadStats& stStats, std::string& strError);

}  // namespace detail
}  // namespace nativemux

#endif
