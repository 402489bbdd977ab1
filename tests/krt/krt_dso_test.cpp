// KRT_LoadDso / KRT_GetDsoSym / KRT_UnloadDSo on a real small library
// (krt_test_dso, built next to this test).
#include "krt/krt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "krt_test_util.h"

namespace {

namespace fs = std::filesystem;

using AnswerFn = int (*)();

constexpr const char* kDsoPath = KRT_TEST_DSO_PATH;

TEST(KrtDso, LoadCallUnload)
{
    void* hDso = KRT_LoadDso(kDsoPath);
    // Assertions that would leave a null handle or symbol in use are fatal, so the test stops
    // before the call through it.
    ASSERT_NE(hDso, nullptr) << kDsoPath;
    void* pSymbol = KRT_GetDsoSym(hDso, "krt_test_dso_answer");
    ASSERT_NE(pSymbol, nullptr);
    const auto pAnswer = reinterpret_cast<AnswerFn>(pSymbol);
    // The call has to come before the unload, after which the function pointer may dangle.
    EXPECT_EQ(pAnswer(), 42);
    EXPECT_EQ(KRT_UnloadDSo(hDso), 0);
}

TEST(KrtDso, LoadTwiceUnloadTwice)
{
    void* hFirst = KRT_LoadDso(kDsoPath);
    // Each successful load takes its own reference, so two loads need two unloads.
    void* hSecond = KRT_LoadDso(kDsoPath);
    ASSERT_NE(hFirst, nullptr);
    ASSERT_NE(hSecond, nullptr);
    EXPECT_EQ(KRT_UnloadDSo(hFirst), 0);
    // Still loaded through the second reference.
    void* pSymbol = KRT_GetDsoSym(hSecond, "krt_test_dso_answer");
    ASSERT_NE(pSymbol, nullptr);
    EXPECT_EQ(reinterpret_cast<AnswerFn>(pSymbol)(), 42);
    EXPECT_EQ(KRT_UnloadDSo(hSecond), 0);
}

TEST(KrtDso, Utf8Path)
{
    krt_test::TempDir dir;
    // The name mixes two-byte and three-byte UTF-8 characters and keeps the real library's
    // extension. Joining u8string() to a std::string relies on C++17, since C++20 returns
    // std::u8string.
    const std::string path =
        dir.File("pl\xC3\xBCgin_\xE6\x8F\x92\xE4\xBB\xB6" + fs::path(kDsoPath).extension().u8string());
    // u8path reads the name as UTF-8 on every platform, so the copy lies under the name that
    // KRT_LoadDso has to decode.
    fs::copy_file(fs::path(kDsoPath), fs::u8path(path));
    void* hDso = KRT_LoadDso(path.c_str());
    ASSERT_NE(hDso, nullptr) << path;
    EXPECT_NE(KRT_GetDsoSym(hDso, "krt_test_dso_answer"), nullptr);
    EXPECT_EQ(KRT_UnloadDSo(hDso), 0);
}

TEST(KrtDso, MissingLibraryGivesNull)
{
    krt_test::TempDir dir;
    const std::string path = dir.File("no_such_library.so");
    EXPECT_EQ(KRT_LoadDso(path.c_str()), nullptr);
    EXPECT_NE(KRT_GetLastError(), 0);
}

TEST(KrtDso, NotALibraryGivesNull)
{
    krt_test::TempDir dir;
    const std::string path = dir.File("garbage.so");
    {
        KRT_FILE hFile = KRT_OpenFile(path.c_str(), KRT_FILE_WRITE | KRT_FILE_CREATE, 0);
        ASSERT_NE(hFile, KRT_INVALID_FILE);
        // The text is 20 characters long, so the terminating null is not written.
        ASSERT_EQ(KRT_WriteFile(hFile, "not a shared library", 20, nullptr), 0);
        // Closed before the load, so the loader meets a complete file that it can open but not
        // accept.
        ASSERT_EQ(KRT_CloseFile(hFile), 0);
    }
    EXPECT_EQ(KRT_LoadDso(path.c_str()), nullptr);
    EXPECT_NE(KRT_GetLastError(), 0);
}

TEST(KrtDso, NullOrEmptyPathGivesNull)
{
    // Never the main program (dlopen(NULL)).
    EXPECT_EQ(KRT_LoadDso(nullptr), nullptr);
    EXPECT_NE(KRT_GetLastError(), 0);
    EXPECT_EQ(KRT_LoadDso(""), nullptr);
}

TEST(KrtDso, MissingSymbolGivesNull)
{
    void* hDso = KRT_LoadDso(kDsoPath);
    ASSERT_NE(hDso, nullptr);
    // Zero here ensures that the non-zero value below comes from the failed lookup.
    EXPECT_EQ(KRT_GetLastError(), 0);
    EXPECT_EQ(KRT_GetDsoSym(hDso, "krt_test_dso_no_such_symbol"), nullptr);
    EXPECT_NE(KRT_GetLastError(), 0);
#if !defined(_WIN32)
    EXPECT_EQ(KRT_GetLastError(), ENOENT);
#endif
    // Hidden symbols (the global visibility preset) are not found either.
    EXPECT_EQ(KRT_GetDsoSym(hDso, "krt_test_dso_hidden"), nullptr);
    // A failed lookup leaves the library usable.
    EXPECT_NE(KRT_GetDsoSym(hDso, "krt_test_dso_answer"), nullptr);
    EXPECT_EQ(KRT_UnloadDSo(hDso), 0);
}

TEST(KrtDso, NullArgumentsGiveNull)
{
    EXPECT_EQ(KRT_GetDsoSym(nullptr, "krt_test_dso_answer"), nullptr);
    // A real handle makes the null name the only bad argument.
    void* hDso = KRT_LoadDso(kDsoPath);
    ASSERT_NE(hDso, nullptr);
    EXPECT_EQ(KRT_GetDsoSym(hDso, nullptr), nullptr);
    EXPECT_EQ(KRT_UnloadDSo(hDso), 0);
    EXPECT_EQ(KRT_UnloadDSo(nullptr), -1);
}

}  // namespace
