// Plugin threads calling back while the application sets and clears its
// callbacks, feeds data and finally frees the handle: run under
// ThreadSanitizer.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace tolmtest;

namespace {

std::atomic<int> g_iDraws{0};
std::atomic<int> g_iTrans{0};
void OnDraw(int, void*, void*)
{
    ++g_iDraws;
}
void OnTrans(int, unsigned int, unsigned char*, unsigned int, void*)
{
    ++g_iTrans;
}

TEST(Concurrency, CallbacksFeedingAndFreeingAtOnce)
{
    CProbe probe("probe");
    CPlayctrlLib lib("probe");
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
    auto setDraw = TPLAY_FN(lib, TPLAY_SetDrawCallback);
    auto setTrans = TPLAY_FN(lib, TPLAY_SetTransFormatCallback);
    auto input = TPLAY_FN(lib, TPLAY_InputStreamData);

    const int iHandle = TPLAY_FN(lib, TPLAY_GetPlayHandle)(nullptr);
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 0, 0, 0, 0, 0, 1), 0);
    auto head = packparse::CNativeHead::Build(packparse::SHeadInfo());
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_OpenStream)(iHandle, head.data(), 40, 1 << 20), 0);
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Play)(iHandle, nullptr), 0);
    ASSERT_EQ(setDraw(iHandle, &OnDraw, nullptr), 0);
    const std::uint64_t uPort = probe.LivePorts().at(0);

    // A stream of a header packet and groups of frames.
    packparse::CStreamWriter writer;
    std::vector<unsigned char> vecStream;
    std::vector<unsigned char> vecPayload(3000, 0x42);
    packparse::SFrameInfo stHeader;
    stHeader.uType = packparse::kTypeHeader;
    writer.Append(stHeader, vecPayload.data(), 64, vecStream);
    for (int i = 0; i < 40; ++i) {
        packparse::SFrameInfo stFrame;
        stFrame.uType = packparse::kTypeVideo;
        stFrame.uFlags = i % 10 == 0 ? packparse::kFlagKeyFrame : 0;
        writer.Append(stFrame, vecPayload.data(), vecPayload.size(), vecStream);
    }

    probe.StartFiring(uPort, "Play_SetDrawCallback", 0, 0x1234);
    std::atomic<bool> bStop{false};
    std::thread setter([&] {
        for (int i = 0; i < 300 && !bStop; ++i) {
            setDraw(iHandle, i % 2 == 0 ? nullptr : &OnDraw, nullptr);
            setTrans(iHandle, i % 3 == 0 ? nullptr : &OnTrans, nullptr);
        }
    });
    std::thread feeder([&] {
        for (int iRound = 0; iRound < 20; ++iRound) {
            for (std::size_t uAt = 0; uAt < vecStream.size(); uAt += 4096) {
                const std::size_t uLen = std::min<std::size_t>(4096, vecStream.size() - uAt);
                input(iHandle, vecStream.data() + uAt, uLen);
            }
        }
    });
    // Recordings start and stop under the feeder's writes.
    CTempDir dir;
    const std::string strRecord = ToUtf8(dir / "concurrent.rec");
    std::thread recorder([&] {
        for (int i = 0; i < 50 && !bStop; ++i) {
            TPLAY_FN(lib, TPLAY_SaveFile)(iHandle, strRecord.c_str());
            TPLAY_FN(lib, TPLAY_CloseSaveFile)(iHandle);
        }
    });
    feeder.join();
    bStop = true;
    setter.join();
    recorder.join();
    // Freeing returns the port; the plugin makes no call for it afterwards.
    ASSERT_EQ(TPLAY_FN(lib, TPLAY_FreePlayHandle)(iHandle), 0);
    probe.StopFiring();
    EXPECT_TRUE(probe.LivePorts().empty());
    EXPECT_TRUE(probe.Violations().empty());
    EXPECT_GT(g_iTrans.load(), 0);
    TPLAY_FN(lib, TPLAY_Fini)();
}

// TPLAY_Fini while other threads are inside TPLAY_InputStreamData, which the
// header forbids: those calls end with a result of their own or the
// not-initialised one, and nothing they touch has been freed under them.
// Once TPLAY_Fini has returned, every call is refused as not initialised.
TEST(Concurrency, FiniWhileOtherThreadsFeed)
{
    CPlayctrlLib lib("probe");
    auto input = TPLAY_FN(lib, TPLAY_InputStreamData);
    auto lastError = TPLAY_FN(lib, TPLAY_GetLastError);
    constexpr int kRounds = 30;
    constexpr int kFeeders = 4;
    std::vector<unsigned char> vecBlock(512, 0x42);
    for (int iRound = 0; iRound < kRounds; ++iRound) {
        ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
        const int iHandle = TPLAY_FN(lib, TPLAY_GetPlayHandle)("zent");
        ASSERT_GE(iHandle, 0);
        std::atomic<int> iCalls{0};
        std::atomic<bool> bFinished{false};
        std::atomic<int> iUnexpected{0};
        std::vector<std::thread> vecFeeders;
        for (int i = 0; i < kFeeders; ++i) {
            vecFeeders.emplace_back([&] {
                // Not playing: the plugin, unloaded by TPLAY_Fini, is never called.
                while (!bFinished.load()) {
                    const int iResult = input(iHandle, vecBlock.data(), vecBlock.size());
                    const std::uint32_t uError = lastError();
                    if ((iResult != 0 && iResult != -1) || (uError != TPLAY_OK && uError != TPLAY_ERR_HANDLE &&
                                                            uError != TPLAY_ERR_NOT_INIT && uError != 0)) {
                        ++iUnexpected;
                    }
                    ++iCalls;
                }
                for (int j = 0; j < 10; ++j) {
                    if (input(iHandle, vecBlock.data(), vecBlock.size()) != -1 || lastError() != TPLAY_ERR_NOT_INIT) {
                        ++iUnexpected;
                    }
                }
            });
        }
        while (iCalls.load() < 50 * kFeeders) {
            std::this_thread::yield();
        }
        EXPECT_EQ(TPLAY_FN(lib, TPLAY_Fini)(), 0);
        bFinished = true;
        for (std::thread& feeder : vecFeeders) {
            feeder.join();
        }
        ASSERT_EQ(iUnexpected.load(), 0) << "round " << iRound;
    }
}

// A native stream: a header packet, then groups of a key frame and P frames.
std::vector<unsigned char> GroupedStream(int iFrames, std::size_t uPayload)
{
    packparse::CStreamWriter writer;
    std::vector<unsigned char> vecStream;
    std::vector<unsigned char> vecPayload(uPayload, 0x42);
    packparse::SFrameInfo stHeader;
    stHeader.uType = packparse::kTypeHeader;
    writer.Append(stHeader, vecPayload.data(), 64, vecStream);
    for (int i = 0; i < iFrames; ++i) {
        packparse::SFrameInfo stFrame;
        stFrame.uType = packparse::kTypeVideo;
        stFrame.uFlags = i % 10 == 0 ? packparse::kFlagKeyFrame : 0;
        writer.Append(stFrame, vecPayload.data(), vecPayload.size(), vecStream);
    }
    return vecStream;
}

// Calls on one handle from several threads at once, as an application feeds
// from a network thread while its UI thread records, stops, re-opens or
// frees. The worst a race may do is a failure result; the plugin sees no
// port after its release and gets every port back.
class RacingCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
        // One decode thread keeps ThreadSanitizer on the library's threads.
        m_vecStream = GroupedStream(30, 2000);
    }
    void TearDown() override
    {
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.LivePorts().empty());
        EXPECT_TRUE(m_probe.Violations().empty()) << m_probe.Violations().front();
    }
    int OpenedHandle(const char* pszDecodeId)
    {
        const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(pszDecodeId);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 0, 0, 0, 0, 0, 1), 0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, m_head.data(), 40, 1 << 20), 0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr), 0);
        return iHandle;
    }
    void Feed(int iHandle, int iRounds)
    {
        for (int iRound = 0; iRound < iRounds; ++iRound) {
            for (std::size_t uAt = 0; uAt < m_vecStream.size(); uAt += 3000) {
                const std::size_t uLen = std::min<std::size_t>(3000, m_vecStream.size() - uAt);
                const int iResult = TPLAY_FN(m_lib, TPLAY_InputStreamData)(iHandle, m_vecStream.data() + uAt, uLen);
                EXPECT_TRUE(iResult == 0 || iResult == -1);
            }
        }
    }
    void Record(int iHandle, int iTimes)
    {
        for (int i = 0; i < iTimes; ++i) {
            if (TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, m_strRecord.c_str()) == 0) {
                TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iHandle);
            }
        }
    }

    CProbe m_probe{"probe"};
    CPlayctrlLib m_lib{"probe"};
    std::array<unsigned char, 40> m_head = packparse::CNativeHead::Build(packparse::SHeadInfo());
    std::vector<unsigned char> m_vecStream;
    CTempDir m_dir;
    std::string m_strRecord = ToUtf8(m_dir / "race.rec");
};

TEST_F(RacingCalls, RecordingWhileTheStreamIsReopenedStoppedOrFreed)
{
    for (int iRound = 0; iRound < 4; ++iRound) {
        const int iHandle = OpenedHandle(iRound % 2 == 0 ? "zent" : nullptr);
        std::thread recorder([&] { Record(iHandle, 40); });
        std::thread feeder([&] { Feed(iHandle, 2); });
        for (int i = 0; i < 20; ++i) {
            TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, m_head.data(), 40, 1 << 20);
            TPLAY_FN(m_lib, TPLAY_Stop)(iHandle);
        }
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
        recorder.join();
        feeder.join();
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, m_strRecord.c_str()), -1);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetLastError)(), TPLAY_ERR_HANDLE);
    }
}

// A handle made without a plugin is bound when its stream opens, while
// another thread calls on it: a call either finds no port yet and fails, or
// finds the port and the entry points of the plugin that gave it, never an
// entry read while the instance was still filling its table; one that needs
// no port finds the table whole, before or after.
TEST_F(RacingCalls, CallsWhileAHandleIsBound)
{
    for (int iRound = 0; iRound < 20; ++iRound) {
        const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        ASSERT_GE(iHandle, 0);
        std::atomic<bool> bOpened{false};
        std::thread caller([&] {
            bool bLast = false;
            while (!bLast) {
                bLast = bOpened.load();
                (void)TPLAY_FN(m_lib, TPLAY_GetVolume)(iHandle);
                (void)TPLAY_FN(m_lib, TPLAY_Stop)(iHandle);
                (void)TPLAY_FN(m_lib, TPLAY_FEC_Enable)(iHandle);  // needs no port
            }
        });
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, m_head.data(), 40, 1 << 20), 0);
        bOpened = true;
        caller.join();
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
    }
}

TEST_F(RacingCalls, TwoFeedersWhileParsingIsReopenedAndRetuned)
{
    const int iHandle = OpenedHandle("zent");
    std::atomic<int> iTrans{0};
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(
                  iHandle,
                  [](int, unsigned int, unsigned char*, unsigned int, void* pUser) {
                      ++*static_cast<std::atomic<int>*>(pUser);
                  },
                  &iTrans),
              0);
    std::thread first([&] { Feed(iHandle, 6); });
    std::thread second([&] { Feed(iHandle, 6); });
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 1 << 16, 1 << (12 + i % 8), 1 << (10 + i % 10),
                                                              2 + i % 3, 1000 + i, 1),
                  0);
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, m_head.data(), 40, 1 << 20), 0);
    }
    first.join();
    second.join();
    EXPECT_GT(iTrans.load(), 0);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
}

TEST_F(RacingCalls, TransformInputWhileFedAndFreed)
{
    // A transform head renames the instance under a feeding thread; the port
    // still goes back when the handle is freed under it.
    for (int iRound = 0; iRound < 4; ++iRound) {
        const int iHandle = OpenedHandle("zent");
        std::vector<unsigned char> vecPrivate(40, 0);
        std::memcpy(vecPrivate.data(), "QTLM", 4);
        std::memcpy(vecPrivate.data() + 24, "abc", 3);
        std::thread feeder([&] { Feed(iHandle, 2); });
        std::thread transform([&] {
            for (int i = 0; i < 30; ++i) {
                TPLAY_FN(m_lib, TPLAY_InputTransformData)(iHandle, 1, vecPrivate.data(), vecPrivate.size());
                TPLAY_FN(m_lib, TPLAY_InputTransformData)(iHandle, 2, m_vecStream.data(), 4000);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(iRound * 3));
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
        feeder.join();
        transform.join();
    }
}

// Each decode function checks that it runs with its own context.
struct SDecodeContext {
    std::atomic<int> iCalls{0};
    std::atomic<int> iForeign{0};
};
SDecodeContext g_ctxA;
SDecodeContext g_ctxB;
void OnDecodeA(int, void*, int, void*, void* pUser)
{
    ++g_ctxA.iCalls;
    if (pUser != &g_ctxA) {
        ++g_ctxA.iForeign;
    }
}
void OnDecodeB(int, void*, int, void*, void* pUser)
{
    ++g_ctxB.iCalls;
    if (pUser != &g_ctxB) {
        ++g_ctxB.iForeign;
    }
}

TEST_F(RacingCalls, ACallbackRunsOnlyWithItsOwnUserPointer)
{
    const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)("zent");
    ASSERT_GE(iHandle, 0);
    auto setDecode = TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack);
    ASSERT_EQ(setDecode(iHandle, &OnDecodeA, &g_ctxA), 0);
    m_probe.StartFiring(m_probe.LivePorts().at(0), "Play_SetDecodeDataCallBack", 0);
    // The settings change until the plugin thread has called back often
    // under them: on a loaded machine that thread may start only after a
    // fixed number of changes is done, which would race nothing.
    constexpr int kRacedCalls = 1000;
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int iChanges = 0;
    while (iChanges < 20000 ||
           (g_ctxA.iCalls.load() + g_ctxB.iCalls.load() < kRacedCalls && std::chrono::steady_clock::now() < tGiveUp)) {
        if (iChanges++ % 2 == 0) {
            setDecode(iHandle, &OnDecodeB, &g_ctxB);
        } else {
            setDecode(iHandle, &OnDecodeA, &g_ctxA);
        }
    }
    const std::uint64_t uDelivered = m_probe.StopFiring();
    const int iCalls = g_ctxA.iCalls.load() + g_ctxB.iCalls.load();
    EXPECT_GT(uDelivered, 0u) << "timing: the plugin thread never called back while the callback changed";
    EXPECT_GT(iCalls, 0) << "timing: no callback reached the application while it changed";
    EXPECT_EQ(g_ctxA.iForeign.load(), 0) << "callback A ran with another user pointer, " << g_ctxA.iForeign.load()
                                         << " of its " << g_ctxA.iCalls.load() << " calls";
    EXPECT_EQ(g_ctxB.iForeign.load(), 0) << "callback B ran with another user pointer, " << g_ctxB.iForeign.load()
                                         << " of its " << g_ctxB.iCalls.load() << " calls";
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
}

}  // namespace
