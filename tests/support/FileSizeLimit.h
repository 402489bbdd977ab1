// CFileSizeLimit: lets no file of the test process grow past a size, so that
// writes fail as on a full disk (with EFBIG instead of ENOSPC), then lifts the
// limit again. Only POSIX systems have such a limit; tests that need it test
// TOLM_TEST_HAS_FILE_SIZE_LIMIT.
//
//   {
//       tolmtest::CFileSizeLimit limit(fs::file_size(pathRecord));
//       EXPECT_EQ(TPLAY_CloseSaveFile(iHandle), -1);
//   }
//
// The limit is the process's: every file write meets it, log files included.
#ifndef TOLM_TEST_FILE_SIZE_LIMIT_H
#define TOLM_TEST_FILE_SIZE_LIMIT_H

#if !defined(_WIN32)
#define TOLM_TEST_HAS_FILE_SIZE_LIMIT 1

#include <cstdint>
#include <memory>

namespace tolmtest {

class CFileSizeLimit {
public:
    // Sets the soft limit to uBytes and ignores the signal that a write past
    // it would raise, so the write fails instead of ending the test.
    explicit CFileSizeLimit(std::uint64_t uBytes);
    ~CFileSizeLimit();  // the previous limit and signal disposition
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    struct SSaved;
    std::unique_ptr<SSaved> m_pSaved;
};

}  // namespace tolmtest

#else
#define TOLM_TEST_HAS_FILE_SIZE_LIMIT 0
#endif

#endif
