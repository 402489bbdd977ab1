// What only the Windows build has: the library finding itself by its file
// name, paths as the system's wide-character calls take them (backslashes,
// non-ASCII names, no 255-character cut), and a plugin whose DLLs cannot all
// be found. This program lies in the probe's stage, so its own directory is
// one with a probe plugin in it.
#include <windows.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

fs::path Write(const fs::path& path, const Bytes& vecContent)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(vecContent.data()), static_cast<std::streamsize>(vecContent.size()));
    return path;
}

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The path as an application on Windows writes it: backslashes only.
std::string WithBackslashes(const fs::path& path)
{
    std::string str = ToUtf8(path.lexically_normal());
    for (char& c : str) {
        if (c == '/') {
            c = '\\';
        }
    }
    return str;
}

// A directory whose path is far longer than 255 characters.
fs::path DeepDir(const fs::path& dirBase)
{
    fs::path dir = dirBase;
    for (int i = 0; i < 5; ++i) {
        dir /= std::string(70, static_cast<char>('a' + i));
    }
    return dir;
}

TEST(WindowsModule, RenamedLibraryTakesItsPluginsFromTheExecutablesDirectory)
{
    // Beside the renamed copy lies a plugin that would be taken were the
    // copy to find itself; it must not be loaded.
    CTempDir tmp;
    const fs::path pathCopy = CopyStage("wrongid", tmp.Path(), "tplayctl.dll");
    CProbe besideCopy = CProbe::FromFile(PluginPath(tmp.Path()));
    CProbe besideExe("probe");
    CPlayctrlLib lib = CPlayctrlLib::FromFile(pathCopy);

    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
    EXPECT_EQ(besideExe.Count("Play_Init"), 3);
    EXPECT_EQ(besideCopy.Count("Play_Init"), 0);
    const int iHandle = TPLAY_FN(lib, TPLAY_GetPlayHandle)("zent");
    EXPECT_GE(iHandle, 0) << "the probe beside the executable serves \"zent\"";
    TPLAY_FN(lib, TPLAY_FreePlayHandle)(iHandle);
    TPLAY_FN(lib, TPLAY_Fini)();
    EXPECT_EQ(besideExe.Count("Play_Fini"), 3);
}

class WindowsPaths : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }
    void TearDown() override
    {
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    int NewHandle() { return TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr); }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }

    // Opens the file by the given path text and checks that the plugin was
    // handed that text unchanged after the library read the file's head.
    void ExpectFileOpens(const fs::path& path, const std::string& strPathText)
    {
        Write(path, HeadWithFlag(64, "IMTZ"));
        const int iHandle = NewHandle();
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(iHandle, strPathText.c_str()), 0) << strPathText;
        EXPECT_EQ(LastError(), TPLAY_OK);
        const auto calls = m_probe.Calls("Play_OpenFile");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().BlobText(), strPathText);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
    }

    // Records a stream by the given path text and checks the file is there,
    // head first and trailing head last.
    void ExpectRecordingLands(const fs::path& path, const std::string& strPathText)
    {
        fs::create_directories(path.parent_path());
        const int iHandle = NewHandle();
        Bytes vecHead = HeadWithFlag(40, "IMTZ");
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, vecHead.data(), 40, 1 << 20), 0);
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, strPathText.c_str()), 0) << strPathText;
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iHandle), 0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
        ASSERT_TRUE(fs::exists(path)) << strPathText;
        EXPECT_EQ(ReadAll(path).size(), 80u) << "the plugin's head and the trailing head";
    }

    CLogCapture m_log;
    CTempDir m_dir;
    CProbe m_probe;
    CPlayctrlLib m_lib{"probe"};
};

// été/文件 in UTF-8: the system gets UTF-16, never the ANSI code page.
const char* const kNonAscii = "\xC3\xA9t\xC3\xA9\\\xE6\x96\x87\xE4\xBB\xB6";

TEST_F(WindowsPaths, FileWithBackslashesAndNonAsciiNamesOpens)
{
    const fs::path path = m_dir / fs::u8path(std::string(kNonAscii) + "\\clip.rec");
    ExpectFileOpens(path, WithBackslashes(path));
}

TEST_F(WindowsPaths, RecordingWithBackslashesAndNonAsciiNamesLands)
{
    const fs::path path = m_dir / fs::u8path(std::string(kNonAscii) + "\\record.rec");
    ExpectRecordingLands(path, WithBackslashes(path));
}

TEST_F(WindowsPaths, PathsLongerThan255CharactersAreTakenWhole)
{
    const fs::path dirDeep = DeepDir(m_dir.Path());
    const fs::path pathFile = dirDeep / "clip.rec";
    const fs::path pathRecord = dirDeep / "record.rec";
    ASSERT_GT(WithBackslashes(pathFile).size(), 300u);
    ExpectFileOpens(pathFile, WithBackslashes(pathFile));
    ExpectRecordingLands(pathRecord, WithBackslashes(pathRecord));
}

TEST_F(WindowsPaths, TextThatIsNotUtf8OpensNothing)
{
    // A lone continuation byte: no UTF-16 name corresponds, so no file is
    // opened under a guessed one.
    const std::string strBad = WithBackslashes(m_dir / "bad") + "\x80.rec";
    const int iHandle = NewHandle();
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(iHandle, strBad.c_str()), -1);
    EXPECT_TRUE(m_probe.Calls("Play_OpenFile").empty());
    Bytes vecHead = HeadWithFlag(40, "IMTZ");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, vecHead.data(), 40, 1 << 20), 0);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, strBad.c_str()), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_FILE);
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
}

TEST(WindowsPlugins, PluginMissingADependencyIsNotLoaded)
{
    CPlayctrlLib lib("missingdep");
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
    EXPECT_EQ(TPLAY_FN(lib, TPLAY_GetPlayHandle)("zent"), -1);
    EXPECT_EQ(TPLAY_FN(lib, TPLAY_GetLastError)(), TPLAY_ERR_DECODE_TYPE);
    EXPECT_EQ(::GetModuleHandleW(PluginPath(StageDir("missingdep")).c_str()), nullptr);
    TPLAY_FN(lib, TPLAY_Fini)();
}

TEST(WindowsPlugins, DependencyBesideThePluginIsFound)
{
    // The same plugin with its DLL beside it, where the library's loader
    // looks first.
    CTempDir tmp;
    const fs::path pathCopy = CopyStage("missingdep", tmp.Path());
    fs::copy_file(fs::u8path(TOLM_TEST_PROBE_DEPENDENCY),
                  PluginPath(tmp.Path()).parent_path() / "probe_dependency.dll");
    CPlayctrlLib lib = CPlayctrlLib::FromFile(pathCopy);
    // The library loads the plugin first; the probe is opened only then.
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
    CProbe probe = CProbe::FromFile(PluginPath(tmp.Path()));
    EXPECT_EQ(probe.Count("Play_Init"), 3);
    const int iHandle = TPLAY_FN(lib, TPLAY_GetPlayHandle)("zent");
    EXPECT_GE(iHandle, 0);
    TPLAY_FN(lib, TPLAY_FreePlayHandle)(iHandle);
    TPLAY_FN(lib, TPLAY_Fini)();
}

}  // namespace
