// Images of decoded pictures: snapshots to files and into the caller's
// buffer.
#ifndef ZPP_SNAPSHOT_H
#define ZPP_SNAPSHOT_H

#include <cstdint>
#include <vector>

#include "output/ImageWriter.h"

struct AVFrame;
struct SwsContext;

namespace zpp {

// Encodes a decoded picture; vecScratch and ppSws serve a conversion when the
// picture is not 8-bit 4:2:0.
std::uint32_t EncodePicture(const AVFrame* pFrame, EImageKind enKind, std::vector<std::uint8_t>& vecOut,
                            std::vector<std::uint8_t>& vecScratch, SwsContext** ppSws);
std::uint32_t SavePicture(const AVFrame* pFrame, const char* pszPath, EImageKind enKind,
                          std::vector<std::uint8_t>& vecScratch, SwsContext** ppSws);

}  // namespace zpp

#endif
