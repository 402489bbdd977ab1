// CMetadataTrack: the valid metadata packets a player has read, by timestamp,
// so the presentation side finds the one in force for each picture it shows
// (the newest at or before the picture, at most ZPP_METADATA_HOLD_MS older).
// The decode thread adds, the presentation thread looks up.
#ifndef ZPP_METADATA_TRACK_H
#define ZPP_METADATA_TRACK_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "output/MetaEntry.h"

namespace zpp {

class CMetadataTrack {
public:
    // False, with the reason, for a packet outside the schema: it is not kept.
    bool Add(std::int64_t nPtsUs, const std::uint8_t* pData, std::size_t nLen, std::string& strWhy);
    // The packet in force at nPtsUs, or null.
    MetaEntryPtr Find(std::int64_t nPtsUs) const;

private:
    // Enough for the pictures a display buffer and a reverse batch hold.
    static constexpr std::size_t kMaxEntries = 512;

    mutable std::mutex m_mtx;
    std::map<std::int64_t, MetaEntryPtr> m_mapEntries;  // by timestamp
};

}  // namespace zpp

#endif
