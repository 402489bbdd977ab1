// SMetaEntry: one metadata packet as the output draws it: its timestamp, its
// text and what was read from it.
#ifndef ZPP_META_ENTRY_H
#define ZPP_META_ENTRY_H

#include <cstdint>
#include <memory>
#include <string>

#include "packparse/Metadata.h"

namespace zpp {

struct SMetaEntry {
    std::int64_t nPtsUs = 0;
    std::string strJson;          // the packet's text as it came
    packparse::SMetadata stMeta;  // read from it
};
using MetaEntryPtr = std::shared_ptr<const SMetaEntry>;

}  // namespace zpp

#endif
