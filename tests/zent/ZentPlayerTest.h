// Harness for the tests of the system's own play plugin: the built library
// loaded as an application loads it (it finds the plugin beside itself in
// play_plugins/), started and stopped around each test, and a recorder of
// what the plugin's callbacks deliver.
#ifndef TOLM_TEST_ZENT_PLAYER_TEST_H
#define TOLM_TEST_ZENT_PLAYER_TEST_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PlayctrlLib.h"
#include "TempDir.h"
#include "VideoFixture.h"
#include "zent_play_plugin.h"

namespace tolmtest {

// What reached the application's callbacks for one play handle. Never hold
// mtx across a call that stops the port: the plugin's threads take it in
// their callbacks, and stopping waits for them.
struct SRecorder {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::string> vecDecoded;  // md5 of each decoded picture, in order
    std::vector<ZPP_FRAME_INFO> vecInfos;
    std::vector<std::string> vecShown;     // md5 of each picture shown
    std::vector<unsigned> vecShownFrames;  // their frame numbers
    std::vector<std::chrono::steady_clock::time_point> vecShownAt;
    int nAudioBlocks = 0;
    std::string strAudio;                // the decoded sound, as it came
    std::vector<long long> vecAudioPts;  // the timestamp of each block of it
    ZPP_FRAME_INFO stAudioInfo{};
    int nEncChanges = 0;
    int nDraws = 0;
    int nFileEnds = 0;
    int nSnapshots = 0;
    int nSnapshotError = -1;

    // Waits until pred holds (checked under the lock) or the time is out.
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, timeout, pred);
    }

    static void OnDecode(int, void* pBuf, int nSize, void* pInfo, void* pUser);
    static void OnShown(int, void* pBuf, int nSize, void* pInfo, void* pUser);
    static void OnDraw(int, void*, void* pUser);
    static void OnFileEnd(int, void* pUser);
    static void OnEncChange(int, void* pUser);
    static void OnSnapshot(int, const char*, int nError, void*, void* pUser);
};

class ZentPlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The library loaded and initialised, without asking for ffmpeg (tests
    // whose clips the host made).
    void StartLibrary();
    void TearDown() override;

    // A handle with every recording callback set (the file-end callback is
    // set again after opening, since a handle without a port only keeps it).
    int NewHandle(SRecorder& rec, const char* pszDecodeId = nullptr);
    void WatchEnd(int iHandle, SRecorder& rec);
    // A handle with rec's callbacks and the file at path open on it; -1 when
    // the open failed (a test failure).
    int OpenWatched(const std::filesystem::path& path, SRecorder& rec);
    // A handle playing the file, which must hold nFrames pictures; -1 on a
    // failure (reported). nThreads as for FeedStream.
    int PlayFile(SRecorder& rec, const std::filesystem::path& pathFile, std::size_t nFrames, int nThreads = 0);
    // Feeds a native stream (head first) in chunks, retrying while the
    // source buffer is full; then marks its end.
    // nThreads > 0 sets the decoding threads first: the ThreadSanitizer runs
    // use one, since libavcodec's own threads synchronise in code the
    // sanitizer cannot see.
    void FeedStream(int iHandle, const std::vector<unsigned char>& vecStream, std::size_t nChunk, bool bOpen = true,
                    int nThreads = 0);
    // A new handle with rec's callbacks, fed the native stream (FeedStream)
    // and watched; false when the file end did not come.
    bool PlayStreamToEnd(SRecorder& rec, const std::vector<unsigned char>& vecStream, std::size_t nChunk, int& iHandle);

    CPlayctrlLib& Lib() { return *m_pLib; }
    std::unique_ptr<CPlayctrlLib> m_pLib;
    CTempDir m_dir;
};

}  // namespace tolmtest

#endif
