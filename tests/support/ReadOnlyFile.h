// Makes a file read-only for the test process, whoever runs it: permission
// bits alone do not stop root, so where they are not enough the file is also
// marked immutable (on Windows: held open by a handle that shares reading
// only), and the mark is taken off again when the object goes.
#ifndef TOLM_TEST_READ_ONLY_FILE_H
#define TOLM_TEST_READ_ONLY_FILE_H

#include <filesystem>

namespace tolmtest {

class CReadOnlyFile {
public:
    explicit CReadOnlyFile(const std::filesystem::path& pathFile);
    ~CReadOnlyFile();
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;

    // Whether opening the file for writing now fails; a test skips otherwise.
    bool IsReadOnly() const { return m_bReadOnly; }

private:
    std::filesystem::path m_path;
#if defined(_WIN32)
    void* m_hDenyWrite = reinterpret_cast<void*>(-1);  // a HANDLE that shares reading only
#endif
    bool m_bImmutable = false;
    bool m_bReadOnly = false;
};

}  // namespace tolmtest

#endif
