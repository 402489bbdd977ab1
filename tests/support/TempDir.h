// CTempDir: a directory of its own for the running test, removed with
// everything in it when the object goes.
#ifndef TOLM_TEST_TEMP_DIR_H
#define TOLM_TEST_TEMP_DIR_H

#include <filesystem>

namespace tolmtest {

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& pathRel) const { return m_path / pathRel; }

private:
    std::filesystem::path m_path;
};

}  // namespace tolmtest

#endif
