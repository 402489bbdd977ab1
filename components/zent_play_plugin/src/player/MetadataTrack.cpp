#include "player/MetadataTrack.h"

#include <iterator>

#include "zent_play_plugin.h"

namespace zpp {

bool CMetadataTrack::Add(std::int64_t nPtsUs, const std::uint8_t* pData, std::size_t nLen, std::string& strWhy)
{
    static_assert(ZPP_MAX_METADATA_BYTES == packparse::kMaxMetadataBytes, "metadata limit");
    auto pEntry = std::make_shared<SMetaEntry>();
    if (!packparse::CMetadata::Parse(pData, nLen, pEntry->stMeta, strWhy)) {
        return false;
    }
    pEntry->nPtsUs = nPtsUs;
    pEntry->strJson.assign(reinterpret_cast<const char*>(pData), nLen);
    std::lock_guard<std::mutex> lock(m_mtx);
    // A file read again after a seek brings the same packets again: the
    // newer copy takes the place.
    m_mapEntries[nPtsUs] = std::move(pEntry);
    if (m_mapEntries.size() > kMaxEntries) {
        // The one farthest in time from what is being read goes.
        auto itFirst = m_mapEntries.begin();
        auto itLast = std::prev(m_mapEntries.end());
        m_mapEntries.erase(nPtsUs - itFirst->first >= itLast->first - nPtsUs ? itFirst : itLast);
    }
    return true;
}

MetaEntryPtr CMetadataTrack::Find(std::int64_t nPtsUs) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    auto it = m_mapEntries.upper_bound(nPtsUs);
    if (it == m_mapEntries.begin()) {
        return nullptr;
    }
    --it;
    if (nPtsUs - it->first > static_cast<std::int64_t>(ZPP_METADATA_HOLD_MS) * 1000) {
        return nullptr;
    }
    return it->second;
}

}  // namespace zpp
