// KRT_OpenFile / KRT_WriteFile / KRT_ReadFile / KRT_CloseFile and the last
// error they leave.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krt_test_util.h"

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Opens for reading and writing, creates a missing file and empties an existing one.
constexpr int kRecordFlags = KRT_FILE_READ | KRT_FILE_WRITE | KRT_FILE_CREATE | KRT_FILE_TRUNCATE;

// This helper and ReadWhole use standard streams, so set-up and checks do not depend on the krt
// calls being tested. Binary mode prevents newline translation on Windows.
void WriteWhole(const std::string& path, const std::string& content)
{
    // The stream's destructor flushes and closes it on return, so the content is in place before
    // krt opens the file.
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    // Stream buffer iterators keep whitespace and null bytes; a file that cannot be opened gives
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the whole file through krt.
std::string ReadAllKrt(KRT_FILE hFile)
{
    std::string content;
    char buffer[100];
    for (;;) {
        // With 100 bytes a call, 70000 bytes take at least 700 reads, so the handle's position has
        // to advance from call to call.
        const int n = KRT_ReadFile(hFile, buffer, sizeof(buffer));
        if (n <= 0) {
            // Both 0 (end of file) and a negative result leave the loop, but only the error fails
            // the test. EXPECT is needed because a fatal ASSERT cannot be used in a function that
            // returns a value.
            EXPECT_EQ(n, 0) << "read error " << KRT_GetLastError();
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

class KrtFile : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so tests do not share this directory
    // object.
    krt_test::TempDir m_dir;
};

TEST_F(KrtFile, RecordFlagsValue)
{
    // The record-file code passes the literal 23.
    EXPECT_EQ(kRecordFlags, 23);
}

TEST_F(KrtFile, LastErrorStartsAtZero)
{
    // Holds only if no earlier krt call failed on this thread. In definition order the one test
    // before it makes no krt call.
    EXPECT_EQ(KRT_GetLastError(), 0);
}

TEST_F(KrtFile, CreateWriteReadRoundTrip)
{
    const std::string path = m_dir.File("round.bin");
    // 70000 is more than 65535, so a byte count cut to 16 bits would show.
    std::vector<unsigned char> data(70000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Gives 7, 38, 69 and so on modulo 256. As 31 is odd, all 256 values occur, line ends and
        // nulls included. Blocks 100 bytes apart differ by 3100 modulo 256, which is 28, so a
        // repeated or swapped block is noticed.
        data[i] = static_cast<unsigned char>(i * 31 + 7);
    }

    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE) << KRT_GetLastError();
    // A start value that differs from the expected count proves that the call stores it.
    unsigned int written = 12345;
    EXPECT_EQ(KRT_WriteFile(hFile, data.data(), static_cast<unsigned int>(data.size()), &written), 0);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(fs::file_size(fs::u8path(path)), data.size());

    hFile = KRT_OpenFile(path.c_str(), KRT_FILE_READ, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE) << KRT_GetLastError();
    const std::string back = ReadAllKrt(hFile);
    // Here written is only a scratch buffer. Reading again at the end gives 0 once more, not an
    // error.
    EXPECT_EQ(KRT_ReadFile(hFile, &written, sizeof(written)), 0);  // at end of file
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // Fatal, because std::equal below reads data.size() bytes from back and would run past a
    // shorter string.
    ASSERT_EQ(back.size(), data.size());
    // Compared as unsigned char, since a signed char would turn 255 into -1 and make equal bytes
    // differ.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const unsigned char*>(back.data())));
}

TEST_F(KrtFile, WriteWithoutCountPointer)
{
    const std::string path = m_dir.File("nocount.bin");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_WriteFile(hFile, "abc", 3, nullptr), 0);
    // A null buffer is accepted with length 0 and adds nothing to the file.
    EXPECT_EQ(KRT_WriteFile(hFile, nullptr, 0, nullptr), 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(ReadWhole(path), "abc");
}

TEST_F(KrtFile, RecordFlagsTruncateExistingFile)
{
    const std::string path = m_dir.File("existing.bin");
    WriteWhole(path, "old content that is long");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    // Checked before the first write, so it is the open itself that empties the file.
    EXPECT_EQ(fs::file_size(fs::u8path(path)), 0u);
    unsigned int written = 0;
    EXPECT_EQ(KRT_WriteFile(hFile, "new", 3, &written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(ReadWhole(path), "new");
}

TEST_F(KrtFile, WithoutTruncateKeepsContent)
{
    const std::string path = m_dir.File("keep.bin");
    WriteWhole(path, "0123456789");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), KRT_FILE_READ | KRT_FILE_WRITE, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_WriteFile(hFile, "ab", 2, nullptr), 0);  // overwrites at the start
    // Writes and reads share one position: after two bytes are written, reading starts at offset 2
    // and gives the other eight.
    EXPECT_EQ(ReadAllKrt(hFile), "23456789");
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(ReadWhole(path), "ab23456789");
}

TEST_F(KrtFile, AppendWritesAtEnd)
{
    const std::string path = m_dir.File("append.bin");
    WriteWhole(path, "head-");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), KRT_FILE_WRITE | KRT_FILE_APPEND, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_WriteFile(hFile, "tail", 4, nullptr), 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // KRT_FILE_CREATE on a file that exists must neither empty it nor move the write away from its
    // end.
    hFile = KRT_OpenFile(path.c_str(), KRT_FILE_WRITE | KRT_FILE_APPEND | KRT_FILE_CREATE, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_WriteFile(hFile, "!", 1, nullptr), 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(ReadWhole(path), "head-tail!");
}

TEST_F(KrtFile, MissingFileWithoutCreateFails)
{
    const std::string path = m_dir.File("absent.bin");
    EXPECT_EQ(KRT_OpenFile(path.c_str(), KRT_FILE_READ | KRT_FILE_WRITE, 0), KRT_INVALID_FILE);
    EXPECT_NE(KRT_GetLastError(), 0);
#if !defined(_WIN32)
    EXPECT_EQ(KRT_GetLastError(), ENOENT);
#endif
    // The refused open must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(fs::u8path(path)));
}

TEST_F(KrtFile, MissingDirectoryFailsWithErrorNumber)
{
    const std::string path = m_dir.File("no_such_dir/record.bin");
    // The create flag makes the file only, never its missing parent directory.
    EXPECT_EQ(KRT_OpenFile(path.c_str(), kRecordFlags, 0), KRT_INVALID_FILE);
    EXPECT_NE(KRT_GetLastError(), 0);
#if !defined(_WIN32)
    EXPECT_EQ(KRT_GetLastError(), ENOENT);
#endif
}

TEST_F(KrtFile, SuccessLeavesLastErrorAlone)
{
    const std::string path = m_dir.File("no_such_dir/record.bin");
    // A failure is provoked first, so there is a non-zero value for the later successes to
    // preserve.
    ASSERT_EQ(KRT_OpenFile(path.c_str(), kRecordFlags, 0), KRT_INVALID_FILE);
    const int error = KRT_GetLastError();
    ASSERT_NE(error, 0);
    KRT_FILE hFile = KRT_OpenFile(m_dir.File("ok.bin").c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // The value describes the last failure, not the last call, so callers have to look at the
    // return value first.
    EXPECT_EQ(KRT_GetLastError(), error);
}

TEST_F(KrtFile, Utf8Path)
{
    const std::string path = m_dir.File("\xC3\xA9t\xC3\xA9_\xE6\x96\x87\xE4\xBB\xB6.bin");  // été_文件.bin
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE) << KRT_GetLastError();
    EXPECT_EQ(KRT_WriteFile(hFile, "utf8", 4, nullptr), 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // Checking through u8path shows that the file got exactly this name, not one decoded in
    // another character set.
    EXPECT_TRUE(fs::exists(fs::u8path(path)));
    EXPECT_EQ(ReadWhole(path), "utf8");
}

TEST_F(KrtFile, InvalidFlagsRefused)
{
    const std::string path = m_dir.File("flags.bin");
    // No access mode.
    EXPECT_EQ(KRT_OpenFile(path.c_str(), KRT_FILE_CREATE, 0), KRT_INVALID_FILE);
    EXPECT_NE(KRT_GetLastError(), 0);
    // Truncation without write access.
    EXPECT_EQ(KRT_OpenFile(path.c_str(), KRT_FILE_READ | KRT_FILE_CREATE | KRT_FILE_TRUNCATE, 0), KRT_INVALID_FILE);
    // Unknown bits.
    EXPECT_EQ(KRT_OpenFile(path.c_str(), kRecordFlags | 0x100, 0), KRT_INVALID_FILE);
    // The three calls above all carry KRT_FILE_CREATE, so a missing file shows that flags are
    // rejected before anything is created.
    EXPECT_FALSE(fs::exists(fs::u8path(path)));
    // Null path.
    EXPECT_EQ(KRT_OpenFile(nullptr, kRecordFlags, 0), KRT_INVALID_FILE);
#if !defined(_WIN32)
    EXPECT_EQ(KRT_GetLastError(), EINVAL);
#endif
}

TEST_F(KrtFile, InvalidHandleFails)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    unsigned int written = 99;
    EXPECT_EQ(KRT_WriteFile(KRT_INVALID_FILE, buffer, sizeof(buffer), &written), -1);
    // The count is written on failure too: 99 becomes 0, so a caller never reads a stale number.
    EXPECT_EQ(written, 0u);
    EXPECT_NE(KRT_GetLastError(), 0);
#if !defined(_WIN32)
    EXPECT_EQ(KRT_GetLastError(), EBADF);
#endif
    EXPECT_EQ(KRT_ReadFile(KRT_INVALID_FILE, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(KRT_CloseFile(KRT_INVALID_FILE), -1);
}

TEST_F(KrtFile, ClosedHandleFails)
{
    KRT_FILE hFile = KRT_OpenFile(m_dir.File("closed.bin").c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    ASSERT_EQ(KRT_CloseFile(hFile), 0);
    // Nothing may be opened between the two closes. POSIX hands out the lowest free descriptor, so
    // a new file could take the old number and be closed here.
    EXPECT_EQ(KRT_CloseFile(hFile), -1);
    EXPECT_NE(KRT_GetLastError(), 0);
}

TEST_F(KrtFile, WriteOnReadOnlyHandleFails)
{
    const std::string path = m_dir.File("readonly.bin");
    WriteWhole(path, "data");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), KRT_FILE_READ, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    unsigned int written = 99;
    EXPECT_EQ(KRT_WriteFile(hFile, "xy", 2, &written), -1);
    EXPECT_EQ(written, 0u);
    EXPECT_NE(KRT_GetLastError(), 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    EXPECT_EQ(ReadWhole(path), "data");
}

#if !defined(_WIN32)

TEST_F(KrtFile, HandleOutsideDescriptorRangeFails)
{
    // With a handle no wider than int there is no upper bit to set, and the shift by 32 below
    // would be undefined.
    if (sizeof(KRT_FILE) <= sizeof(int)) {
        GTEST_SKIP() << "handles are no wider than descriptors";
    }
    KRT_FILE hFile = KRT_OpenFile(m_dir.File("wide.bin").c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    // A corrupt handle whose low bits name an open descriptor must not reach it.
    const KRT_FILE hWide = hFile | (static_cast<KRT_FILE>(1) << 32);
    // If hFile is 5, hWide is 0x100000005. Cutting it to int would give 5 again and close the open
    // file, so the range has to be checked before the cast.
    EXPECT_EQ(KRT_CloseFile(hWide), -1);
    EXPECT_EQ(KRT_GetLastError(), EBADF);
    EXPECT_EQ(KRT_WriteFile(hFile, "x", 1, nullptr), 0);  // still open
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
}

TEST_F(KrtFile, HandleIsCloseOnExec)
{
    KRT_FILE hFile = KRT_OpenFile(m_dir.File("cloexec.bin").c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    // Outside Windows the handle's value is the descriptor itself, so fcntl can query it directly.
    const int fdFlags = fcntl(static_cast<int>(hFile), F_GETFD);
    ASSERT_NE(fdFlags, -1);
    // Without this flag a program started through exec would inherit the open file.
    EXPECT_NE(fdFlags & FD_CLOEXEC, 0);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
}

class KrtFileMode : public KrtFile {
protected:
    // The umask belongs to the whole process and varies with the environment. Fixing it at 022
    // makes the expected modes exact, and the old mask is kept for TearDown.
    void SetUp() override { m_oldMask = umask(022); }
    void TearDown() override { umask(m_oldMask); }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // Keeps the permission, set-id and sticky bits and drops the file type bits.
        return info.st_mode & 07777;
    }

    mode_t m_oldMask = 0;
};

TEST_F(KrtFileMode, ZeroModeIsDefaultLessUmask)
{
    const std::string path = m_dir.File("default.bin");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // 0666 without the bits of umask 022 is 0644.
    EXPECT_EQ(ModeOf(path), static_cast<mode_t>(0644));
}

TEST_F(KrtFileMode, ExplicitMode)
{
    const std::string path = m_dir.File("private.bin");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0600);
    ASSERT_NE(hFile, KRT_INVALID_FILE);
    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // 0600 has no bit in common with umask 022, so it arrives unchanged.
    EXPECT_EQ(ModeOf(path), static_cast<mode_t>(0600));
}

// Lowers the soft file size limit (SIGXFSZ ignored, so writes fail with EFBIG
// instead of killing the process) and restores both afterwards.
class KrtFileSizeLimit : public KrtFile {
protected:
    void SetUp() override
    {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &m_oldLimit), 0);
        // A soft limit cannot exceed the hard one, so kLimit could not be set here.
        if (m_oldLimit.rlim_max != RLIM_INFINITY && m_oldLimit.rlim_max < kLimit) {
            GTEST_SKIP() << "hard file size limit below " << kLimit;
        }
        // Ignored before the limit is lowered, so no write can meet the limit while the signal
        // still kills the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_oldLimit;
        // Only the soft limit changes; an unprivileged process could not raise a lowered hard
        // limit again.
        limit.rlim_cur = kLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        m_limited = true;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no lowered limit
        // to undo.
        if (m_limited) {
            // The limit is lifted before the handler returns, so the default action is never
            // active under the low limit.
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &m_oldLimit), 0);
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }

    static constexpr rlim_t kLimit = 10000;
    struct rlimit m_oldLimit {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_limited = false;
};

TEST_F(KrtFileSizeLimit, WritePastLimitReportsPartialCount)
{
    const std::string path = m_dir.File("limited.bin");
    KRT_FILE hFile = KRT_OpenFile(path.c_str(), kRecordFlags, 0);
    ASSERT_NE(hFile, KRT_INVALID_FILE);

    std::vector<char> block(4000, 'r');
    unsigned int written = 0;
    // 8000 bytes fit.
    EXPECT_EQ(KRT_WriteFile(hFile, block.data(), 4000, &written), 0);
    EXPECT_EQ(KRT_WriteFile(hFile, block.data(), 4000, &written), 0);
    EXPECT_EQ(written, 4000u);
    // Only 2000 of the next 4000 do.
    written = 0;
    // Writing starts at offset 8000, so 10000 - 8000 = 2000 bytes fit. The system reports that as
    // a short write, and EFBIG comes only from a further attempt, so KRT_WriteFile has to go on
    // after a short write to give both the count and the error.
    EXPECT_EQ(KRT_WriteFile(hFile, block.data(), 4000, &written), -1);
    EXPECT_EQ(written, 2000u);
    EXPECT_EQ(KRT_GetLastError(), EFBIG);
    // At the limit, nothing more goes.
    written = 99;
    EXPECT_EQ(KRT_WriteFile(hFile, block.data(), 1, &written), -1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(KRT_GetLastError(), EFBIG);

    EXPECT_EQ(KRT_CloseFile(hFile), 0);
    // The 2000 bytes of the failed call stay in the file: 4000 + 4000 + 2000 = 10000.
    EXPECT_EQ(fs::file_size(fs::u8path(path)), kLimit);
}

#endif  // !_WIN32

}  // namespace
