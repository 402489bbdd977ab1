/*
 * Names a directory after the running test and a random number, creates it under the system's
 * temporary directory, and removes the tree again with the object. The test's name shows whose
 * directory it is; the number keeps two objects of one test apart.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tolmtest {
namespace {

// The test's name, reduced to characters every file system takes.
std::string TestTag()
{
    // Null when no test is running, hence the fallback name.
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string strTag = pInfo != nullptr ? std::string(pInfo->test_suite_name()) + "." + pInfo->name() : "notest";
    for (char& c : strTag) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                            c == '_' || c == '-';
        if (!bPlain) {
            c = '_';
        }
    }
    // The cut keeps long names of parameterised tests within path limits; "Suite/0.Name" becomes
    // "Suite_0.Name".
    return strTag.substr(0, 80);
}

}  // namespace

CTempDir::CTempDir()
{
    std::random_device rd;
    // The clock is mixed in for platforms whose random_device gives the same numbers in each run.
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path pathBase = fs::temp_directory_path() / ("tolm_" + TestTag());
    for (int iTry = 0; iTry < 100; ++iTry) {
        fs::path pathTry = pathBase;
        pathTry += "_" + std::to_string(rng() % 100000000);
        if (fs::create_directories(pathTry)) {  // false: it existed, try another
            m_path = pathTry;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory under " + pathBase.parent_path().u8string());
}

CTempDir::~CTempDir()
{
    // With an error code remove_all reports instead of throwing, and a throw out of a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(m_path, ec);  // a file still open on some platforms stays behind
}

}  // namespace tolmtest
