// The side file of tplay convert --metadata: JSON lines, each one metadata
// packet of the native format's schema with its timestamp in "ts"
// (microseconds of the output's timeline). Blank lines are passed over.
#ifndef TPLAY_METADATA_FILE_H
#define TPLAY_METADATA_FILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tplay {

// The packets in timestamp order (lines of one time keep their order), each
// as (timestamp, payload without "ts"). False with the reason (naming the
// line) when the file cannot be read or a line is outside the schema.
bool ReadMetadataFile(const std::string& strPath, std::vector<std::pair<std::int64_t, std::string>>& vecOut,
                      std::string& strError);

}  // namespace tplay

#endif
