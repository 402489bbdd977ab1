// The metadata packets of the native format (type 4, codec 0x2001): one JSON
// object per timestamp with the objects a video analysis found, the rules
// (lines and areas) it watches and free text. Coordinates are normalised to
// 0..kMetaCoordMax over the picture, so they hold at any picture size.
// docs/native-stream-format.md gives the schema with an example.
#ifndef PACKPARSE_METADATA_H
#define PACKPARSE_METADATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace packparse {

constexpr int kMetaCoordMax = 8191;
// Limits a reader holds a packet to; a packet beyond any of them is refused
// whole, so a damaged or hostile one costs bounded work.
constexpr std::size_t kMaxMetadataBytes = 64 * 1024;
constexpr std::size_t kMaxMetaObjects = 256;
constexpr std::size_t kMaxMetaRules = 64;
constexpr std::size_t kMaxMetaPoints = 64;
constexpr std::size_t kMaxMetaTexts = 64;
constexpr std::size_t kMaxMetaText = 127;  // bytes of a label or text

struct SMetaPoint {
    int nX = 0;
    int nY = 0;
};

struct SMetaObject {
    std::uint32_t uId = 0;
    int nLeft = 0;  // the rectangle: left and top inside,
    int nTop = 0;
    int nRight = 0;  // right and bottom outside
    int nBottom = 0;
    std::string strLabel;
    bool bColor = false;
    std::uint32_t uColor = 0;  // 0xRRGGBB
    bool bScore = false;
    double dScore = 0;  // 0..1
};

struct SMetaRule {
    std::uint32_t uId = 0;
    bool bPolygon = false;  // closed area; else a line through the points
    std::vector<SMetaPoint> vecPoints;
    std::string strLabel;
    bool bColor = false;
    std::uint32_t uColor = 0;
};

struct SMetaText {
    SMetaPoint stPos;
    std::string strText;
    bool bColor = false;
    std::uint32_t uColor = 0;
};

struct SMetadata {
    std::vector<SMetaObject> vecObjects;
    std::vector<SMetaRule> vecRules;
    std::vector<SMetaText> vecTexts;
};

class CMetadata {
public:
    // Reads one packet's payload. False, with the reason in strWhy, for
    // anything outside the schema or its limits: the packet is then not used
    // at all. Keys it does not know are passed over (later writers may add
    // some).
    static bool Parse(const void* pData, std::size_t nLen, SMetadata& stOut, std::string& strWhy);
    // The payload of a packet: compact JSON, keys in the documented order.
    static std::string ToJson(const SMetadata& st);
};

}  // namespace packparse

#endif
