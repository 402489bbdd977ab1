// Reading back what a recording wrote: a file's bytes, and the frames the
// packet parser finds behind the file's head.
#ifndef TOLM_TEST_RECORD_FILE_H
#define TOLM_TEST_RECORD_FILE_H

#include <filesystem>
#include <vector>

#include "MediaHeadBytes.h"

namespace tolmtest {

Bytes ReadAll(const std::filesystem::path& path);
// The frames of a record file, as the packet parser reads them behind its
// head; none when the file is shorter than a head. Non-fatal test failures
// when the parser refuses the head or the data.
std::vector<Bytes> ParseRecord(const Bytes& vecFile);

}  // namespace tolmtest

#endif
