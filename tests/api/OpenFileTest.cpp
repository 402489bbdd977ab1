// File opening through the exports: binding by the file's head, the head the
// instance keeps, and the callbacks registered after the plugin opened it.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

// Opens files on handles that are unbound or already bound by a decode id, and checks which port
// receives the path, which error is left and how much of the head is kept. For an unbound handle
// the library reads the file's head to choose a plugin; a bound handle passes the path on without
// needing the file. The probe stands on the plugin side and records calls in order, which is how
// callback registration is checked. The empty callbacks serve as addresses to register. The
// library is started before and shut down after each test.
void OnDraw(int, void*, void*) {}
void OnFileEnd(int, void*) {}
void OnEncTypeChange(int, void*) {}
void OnDecodeData(int, void*, int, void*, void*) {}

class OpenFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // library that did not start.
    void SetUp() override { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }
    void TearDown() override
    {
        // Comes before the check below, so that violations made during the teardown are counted
        // too.
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    fs::path Write(const std::string& strName, const Bytes& vecContent)
    {
        const fs::path path = m_dir / strName;
        // The stream is a temporary, closed at the end of this statement, so the content is in the
        // file before the path is handed to the library. Binary mode keeps newline bytes
        // unchanged.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(vecContent.data()), static_cast<std::streamsize>(vecContent.size()));
        return path;
    }
    int Open(int iHandle, const fs::path& path)
    {
        return TPLAY_FN(m_lib, TPLAY_OpenFile)(iHandle, ToUtf8(path).c_str());
    }
    int NewHandle(const char* pszDecodeId) { return TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(pszDecodeId); }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }

    // The head copy the instance keeps is what a recording starts with.
    Bytes KeptHead(int iHandle)
    {
        // Nothing is fed between SaveFile and CloseSaveFile, so the file holds the kept head
        // followed by the 40-byte trailing head. A 60-byte file therefore means 20 kept bytes, and
        // a 40-byte file means none.
        const fs::path pathRecord = m_dir / "kept.rec";
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, ToUtf8(pathRecord).c_str()), 0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iHandle), 0);
        std::ifstream in(pathRecord, std::ios::binary);
        Bytes v((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GE(v.size(), 40u) << "the trailing head closes every record file";
        return Bytes(v.begin(), v.end() - 40);
    }

    CLogCapture m_log;
    // Declared before m_lib and so destroyed after it: the directory outlasts the library that
    // writes into it.
    CTempDir m_dir;
    CProbe m_probe;
    CPlayctrlLib m_lib{"probe"};
};

TEST_F(OpenFile, NativeHeadFileBindsAndKeepsItsFirstFortyBytes)
{
    Bytes vecFile = HeadWithFlag(100, "IMTZ");
    const fs::path path = Write("native.rec", vecFile);
    const int iHandle = NewHandle(nullptr);
    ASSERT_EQ(Open(iHandle, path), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    ASSERT_EQ(m_probe.LivePorts().size(), 1u) << "bound to a plugin";
    const auto calls = m_probe.Calls("Play_OpenFile");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].U64(0), m_probe.LivePorts()[0]);
    EXPECT_EQ(calls[0].BlobText(), ToUtf8(path));
    // The file has 100 bytes, of which the first 40 are kept; the other 60 are not part of the
    // head.
    EXPECT_EQ(KeptHead(iHandle), Bytes(vecFile.begin(), vecFile.begin() + 40));
}

TEST_F(OpenFile, PrivateHeadFileKeepsItsStreamHeadLength)
{
    const Bytes vecFile = PrivateHead(64, "dahua", 0xC000, 0xC000, 20, false);
    const int iHandle = NewHandle("");
    ASSERT_EQ(Open(iHandle, Write("dahua.rec", vecFile)), 0);
    // The kept length is the 20 passed to PrivateHead, neither the 64 bytes of the file nor the 40
    // of a native head.
    EXPECT_EQ(KeptHead(iHandle), Bytes(vecFile.begin(), vecFile.begin() + 20));
}

TEST_F(OpenFile, FilesThatNameNoPluginFail)
{
    // One handle serves all the failures. The missing file below still fails in the head analysis,
    // which shows that the first failed opening left the handle unbound.
    const int iHandle = NewHandle(nullptr);
    // An empty decode id in a file stays empty, and no plugin has that name.
    EXPECT_EQ(Open(iHandle, Write("noid.rec", PrivateHead(40, "", 0xC000, 0xC000, 0, false))), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);

    const fs::path pathMissing = m_dir / "missing.rec";
    EXPECT_EQ(Open(iHandle, pathMissing), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_MEDIA_HEAD);
    // Code 2 is "no such file" both in errno and among the Windows system errors, so one text fits
    // both platforms.
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", "CTolmPlayctrl::AnalyzeFileHead",
                               "0x0e482717 Open file:" + ToUtf8(pathMissing) + " failed, error code:2!"));

    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(iHandle, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    // Both arguments are bad here, so the error returned reveals which one is checked first.
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(0x7FFF0000, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE) << "the handle is looked up first";
    EXPECT_EQ(m_probe.Count("Play_OpenFile"), 0);
}

// Read-only archives and shares: the head is read without write access.
TEST_F(OpenFile, ReadOnlyFileBindsAnUnboundHandle)
{
    const Bytes vecFile = HeadWithFlag(100, "IMTZ");
    const fs::path path = Write("readonly.rec", vecFile);
    CReadOnlyFile readOnly(path);
    // A privileged account such as root may write in spite of the permission bits. The test would
    // then prove nothing, so it is skipped.
    if (!readOnly.IsReadOnly()) {
        GTEST_SKIP() << "this file system lets the test process write any file";
    }
    const int iHandle = NewHandle(nullptr);
    ASSERT_EQ(Open(iHandle, path), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(m_probe.LivePorts().size(), 1u) << "bound to a plugin";
    EXPECT_EQ(m_probe.Count("Play_OpenFile"), 1);
    EXPECT_EQ(KeptHead(iHandle), Bytes(vecFile.begin(), vecFile.begin() + 40));
}

TEST_F(OpenFile, BoundHandleLeavesTheFileToThePlugin)
{
    const int iHandle = NewHandle("zent");
    const fs::path pathNotThere = m_dir / "only the plugin reads this";
    // The same kind of path fails on an unbound handle. It succeeds here because the decode id has
    // already chosen the plugin, and the probe accepts any path.
    ASSERT_EQ(Open(iHandle, pathNotThere), 0);
    ASSERT_EQ(m_probe.Count("Play_OpenFile"), 1);
    EXPECT_EQ(m_probe.Calls("Play_OpenFile")[0].BlobText(), ToUtf8(pathNotThere));
    EXPECT_TRUE(KeptHead(iHandle).empty()) << "no head is kept";
}

TEST_F(OpenFile, PluginThatCannotOpenTheFile)
{
    const int iHandle = NewHandle("zent");
    // Any non-zero result would do as the failure: the caller gets -1 instead of the 9, and the
    // plugin's own error code comes through LastError.
    m_probe.SetReturn("Play_OpenFile", 9);
    m_probe.SetLastError(0x5A5A0009);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(iHandle, &OnDraw, nullptr), 0);
    // Drops the calls recorded so far, so the zero count below speaks of the opening alone. The
    // return value set above stays in force, as the failed opening shows.
    m_probe.Reset();
    EXPECT_EQ(Open(iHandle, m_dir / "x.rec"), -1);
    EXPECT_EQ(LastError(), 0x5A5A0009u);
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlWarn", "CPlayPlugin::OpenFile", "0x5a5a0009 pfnOpenFile fail in OpenFile"));
    EXPECT_EQ(m_probe.Count("Play_SetDrawCallback"), 0) << "nothing is registered";
}

TEST_F(OpenFile, StoredCallbacksAreRegisteredInOrderAfterOpening)
{
    const int iHandle = NewHandle(nullptr);  // no port yet: the setters only store
    int iUser = 0;
    // The four are set in a different order from the one expected below, which proves that the
    // registration order belongs to the library and not to the caller.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack)(iHandle, &OnDecodeData, &iUser), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFileEndCallback)(iHandle, &OnFileEnd, &iUser), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetEncTypeChangeCallBack)(iHandle, &OnEncTypeChange, &iUser), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(iHandle, &OnDraw, &iUser), 0);
    ASSERT_EQ(Open(iHandle, Write("native.rec", HeadWithFlag(40, "IMTZ"))), 0);

    std::vector<std::string> vecRegistrations;
    for (const std::string& strName : m_probe.CallNames()) {
        // The plugin entry points use both spellings, and the search is case-sensitive.
        if (strName.find("Callback") != std::string::npos || strName.find("CallBack") != std::string::npos) {
            vecRegistrations.push_back(strName);
        }
    }
    EXPECT_EQ(vecRegistrations,
              (std::vector<std::string>{"Play_SetFileEndCallback", "Play_SetDrawCallback",
                                        "Play_SetEncTypeChangeCallBack", "Play_SetDecodeDataCallBack"}));
}

TEST_F(OpenFile, FailedRegistrationStopsTheOthersButNotTheOpening)
{
    const int iHandle = NewHandle("zent");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(iHandle, &OnDraw, nullptr), 0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetEncTypeChangeCallBack)(iHandle, &OnEncTypeChange, nullptr), 0);
    m_probe.Reset();
    // Set after the setters have succeeded, so the failure strikes during the opening. File end
    // has no callback and is passed over, draw fails with 4, and the encoding change is then not
    // tried, yet Open returns 0.
    m_probe.SetReturn("Play_SetDrawCallback", 4);
    EXPECT_EQ(Open(iHandle, m_dir / "x.rec"), 0);
    EXPECT_EQ(m_probe.Count("Play_SetFileEndCallback"), 0) << "no file end callback: nothing asked";
    EXPECT_EQ(m_probe.Count("Play_SetDrawCallback"), 1);
    EXPECT_EQ(m_probe.Count("Play_SetEncTypeChangeCallBack"), 0);
    EXPECT_TRUE(
        m_log.Contains("TolmPlayCtrlWarn", "CPlayPlugin::OpenFile", "0x0e482717 SetDrawCallback fail in OpenFile"));
}

TEST_F(OpenFile, OnlyAFileEndCallbackMakesOneRegistration)
{
    const int iHandle = NewHandle("zent");
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFileEndCallback)(iHandle, &OnFileEnd, nullptr), 0);
    m_probe.Reset();
    ASSERT_EQ(Open(iHandle, m_dir / "x.rec"), 0);
    // The full call list is compared, so this also proves that the opening comes before the
    // registration and that callbacks left unset cause no call.
    EXPECT_EQ(m_probe.CallNames(), (std::vector<std::string>{"Play_OpenFile", "Play_SetFileEndCallback"}));
}

}  // namespace
