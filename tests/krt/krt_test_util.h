// Helpers shared by the krt tests.
#ifndef KRT_TESTS_KRT_TEST_UTIL_H
#define KRT_TESTS_KRT_TEST_UTIL_H

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace krt_test {

inline void SetEnv(const char* name, const char* value)
{
#if defined(_WIN32)
    // An empty value removes the variable here, so on Windows SetEnv with "" has the same effect
    // as UnsetEnv.
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name)
{
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir()
    {
        // Shared by all instances in the process; together with the process id it keeps apart the
        // directories of successive tests and of test programs running in parallel.
        static std::atomic<int> counter{0};
#if defined(_WIN32)
        const int pid = _getpid();
#else
        const int pid = static_cast<int>(getpid());
#endif
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("krt_test_" + std::to_string(pid) + "_" + std::to_string(counter++));
            // False means the directory already exists, perhaps left by an earlier process with
            // the same id, so the next number is tried and old contents are never reused.
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, since an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const
    {
        return m_path;
    }
    // A UTF-8 path of a file inside the directory.
    std::string File(const std::string& name) const
    {
        return (m_path / std::filesystem::u8path(name)).u8string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace krt_test

#endif
