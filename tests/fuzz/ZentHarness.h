// What the fuzz targets over the bundled play plugin share: the built
// library loaded from the build tree, where the real plugin lies in
// play_plugins/ beside it, started once per process; a watcher of one
// handle's callbacks (each picture read whole, the end and a failed demux
// seen), and waits bounded in milliseconds so that every execution stays
// short.
#ifndef TOLM_TEST_FUZZ_ZENT_HARNESS_H
#define TOLM_TEST_FUZZ_ZENT_HARNESS_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FuzzBytes.h"
#include "TestSupport.h"
#include "zent_play_plugin.h"

// An export of the library with the real plugin, looked up once per place of use.
#define ZENT_FN(name)                                                                        \
    ([]() -> decltype(&name) {                                                               \
        static const auto pfnCached = TPLAY_FN(::tolmfuzz::CZentHarness::Get().Lib(), name); \
        return pfnCached;                                                                    \
    }())

namespace tolmfuzz {

// What reached one handle's callbacks.
class CZentWatch {
public:
    // Sets the callbacks on an open handle (the display-YUV, file-end and
    // run-time ones need the port, so after the open).
    void Attach(int iHandle);
    // Waits until the end was shown, the demux failed, or uMs passed.
    void WaitEnd(unsigned uMs);
    // Waits until at least nPictures more were shown than at the call, or uMs passed.
    void WaitShown(int nPictures, unsigned uMs);

private:
    static void OnDecode(int, void* pBuf, int nSize, void* pInfo, void*);
    static void OnShown(int, void* pBuf, int nSize, void* pInfo, void* pUser);
    static void OnEnd(int, void* pUser);
    static void OnRunTime(int, ZPP_RUNTIME_INFO* pInfo, void* pUser);
    static void OnKey(int, int, int, void* pUser);
    // Metadata: the packet in force for each picture, every packet read.
    static void OnIvsDraw(int, void* pData, void* pLen, void* pTimestamp, void*);
    static void OnAddition(int, int nKind, const void* pData, int nLen, long long nTimestamp, void*);
    static void ReadAll(const void* pBuf, int nSize);

    std::mutex m_mtx;
    std::condition_variable m_cv;
    int m_nShown = 0;
    bool m_bEnd = false;
    bool m_bFailed = false;
    int m_nKeyCalls = 0;
};

class CZentHarness {
public:
    // The one harness of the process, initialised on first use.
    static CZentHarness& Get();

    tolmtest::CPlayctrlLib& Lib() { return m_lib; }
    std::string Path(const std::string& strName) const;

    // Feeds vecData in blocks of the sizes chunk() gives, retrying a block the
    // full source buffer refused for at most uMs in all; false when input
    // failed for another reason (a stream that was not recognised).
    static constexpr std::size_t kMaxBlocks = 256;
    template <typename Chunk>
    static bool Feed(int iHandle, const Bytes& vecData, Chunk chunk, unsigned uMs);

    // A JPEG (or BMP) of the picture shown: the size asked first, then
    // encoded into a buffer of exactly that size.
    static void Snapshot(int iHandle, bool bBmp);

    // Stops, frees, and traps when the library kept the handle.
    static void Finish(int iHandle);

private:
    CZentHarness();

    tolmtest::CTempDir m_dir;
    tolmtest::CPlayctrlLib m_lib;
};

template <typename Chunk>
bool CZentHarness::Feed(int iHandle, const Bytes& vecData, Chunk chunk, unsigned uMs)
{
    auto input = ZENT_FN(TPLAY_InputStreamData);
    auto lastError = ZENT_FN(TPLAY_GetLastError);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(uMs);
    Bytes vecBlock;
    std::size_t uAt = 0;
    // At most kMaxBlocks calls: every call wakes the port's reader, and
    // thousands of them would make one execution take seconds.
    const std::size_t uMinBlock = 1 + vecData.size() / kMaxBlocks;
    while (uAt < vecData.size()) {
        const std::size_t uLen = std::min(std::max(chunk(uAt), uMinBlock), vecData.size() - uAt);
        // A copy of its own, so that a read beyond the block is the sanitizer's.
        vecBlock.assign(vecData.begin() + uAt, vecData.begin() + uAt + uLen);
        if (input(iHandle, vecBlock.data(), vecBlock.size()) == 0) {
            uAt += uLen;
            continue;
        }
        if (static_cast<unsigned>(lastError()) != ZPP_ERR_BUF_FULL || std::chrono::steady_clock::now() >= tEnd) {
            // Not "buffer full", or the buffer does not drain in time: the
            // rest is dropped as an application would.
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace tolmfuzz

#endif
