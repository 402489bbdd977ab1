// The trans-format callback's media-head deliveries against stream input on
// another thread: one lock order for every delivery, so a callback feeding
// its own handle from the head delivery does not deadlock with a feeder, and
// a callback set meanwhile waits for the head delivery of an opening. Run
// under ThreadSanitizer too, whose lock-order check sees an inversion even
// when the threads happen to miss each other.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace tolmtest;

namespace {

using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

// A stream that the packet parser cuts: a header packet and a key frame.
Bytes ParsedStream()
{
    packparse::CStreamWriter writer;
    Bytes vecStream;
    Bytes vecPayload(600, 0x5A);
    packparse::SFrameInfo stHeader;
    stHeader.uType = packparse::kTypeHeader;
    EXPECT_TRUE(writer.Append(stHeader, vecPayload.data(), 40, vecStream));
    packparse::SFrameInfo stFrame;
    stFrame.uType = packparse::kTypeVideo;
    stFrame.uFlags = packparse::kFlagKeyFrame;
    EXPECT_TRUE(writer.Append(stFrame, vecPayload.data(), vecPayload.size(), vecStream));
    return vecStream;
}

// Waits for a call's thread; a thread that does not come back within the
// minute is stuck for good, and the process cannot end any other way.
void FinishOrDie(std::future<void>& done, const char* pszWhat)
{
    if (done.wait_for(60s) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return: the threads are deadlocked\n", pszWhat);
        std::fflush(stderr);
        std::_Exit(1);
    }
    done.get();
}

// What the callbacks below share with the test.
struct SShared {
    std::mutex mtx;
    std::condition_variable cv;
    bool bInHead = false;       // a callback is inside a media-head delivery
    bool bGoOn = false;         // the test lets it return
    bool bHeadHandled = false;  // the first media head came
    int iPlayHandle = -1;
    decltype(&TPLAY_InputStreamData) pfnInput = nullptr;
    Bytes vecStream;
    int iInputInside = 99;
};
SShared* g_pShared = nullptr;

// True (and the test told) for the first media head a callback gets.
bool EnterFirstHead(SShared& s, unsigned int uType)
{
    if (uType != TPLAY_TRANS_MEDIA_HEAD || s.bHeadHandled) {
        return false;
    }
    s.bHeadHandled = true;
    s.bInHead = true;
    s.cv.notify_all();
    return true;
}

// On its first media head, lets the feeder start and, once the feeder is
// inside its input, feeds its own handle.
void FeedFromHead(int iPlayHandle, unsigned int uType, unsigned char*, unsigned int, void*)
{
    SShared& s = *g_pShared;
    std::unique_lock<std::mutex> lock(s.mtx);
    if (!EnterFirstHead(s, uType)) {
        return;
    }
    lock.unlock();
    // Gives the feeder time to reach the delivery of its packets.
    std::this_thread::sleep_for(100ms);
    Bytes vecData = s.vecStream;
    const int iResult = s.pfnInput(iPlayHandle, vecData.data(), vecData.size());
    lock.lock();
    s.iInputInside = iResult;
}

// A handle of the probe plugin, and what the callbacks share with the test.
class TransFormatLock : public ::testing::Test {
protected:
    TransFormatLock() : m_probe("probe"), m_lib("probe") {}
    void SetUp() override
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0);
        g_pShared = &m_shared;
        m_iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)("zent");
        ASSERT_GE(m_iHandle, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(m_iHandle), 0);
        TPLAY_FN(m_lib, TPLAY_Fini)();
        g_pShared = nullptr;
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    CProbe m_probe;
    CPlayctrlLib m_lib;
    SShared m_shared;
    int m_iHandle = -1;
};

TEST_F(TransFormatLock, CallbackFeedingItsHandleFromTheHeadWhileAnotherThreadFeeds)
{
    m_shared.pfnInput = TPLAY_FN(m_lib, TPLAY_InputStreamData);
    m_shared.vecStream = ParsedStream();
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(m_iHandle, 0, 0, 0, 0, 0, 1), 0);
    auto head = packparse::CNativeHead::Build(packparse::SHeadInfo());
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(m_iHandle, head.data(), 40, 1 << 20), 0);
    // Once fed before, so that the lock order of plain input is known before
    // the threads meet: a checker sees an inversion even if they miss.
    Bytes vecFirst = m_shared.vecStream;
    ASSERT_EQ(m_shared.pfnInput(m_iHandle, vecFirst.data(), vecFirst.size()), 0);

    // The feeder starts when the callback is inside the media head.
    auto fed = std::async(std::launch::async, [&] {
        {
            std::unique_lock<std::mutex> lock(m_shared.mtx);
            m_shared.cv.wait(lock, [&] { return m_shared.bInHead; });
        }
        for (int i = 0; i < 20; ++i) {
            Bytes vecData = m_shared.vecStream;
            EXPECT_EQ(m_shared.pfnInput(m_iHandle, vecData.data(), vecData.size()), 0);
        }
    });
    auto set = std::async(std::launch::async, [&] {
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(m_iHandle, &FeedFromHead, nullptr), 0);
    });
    FinishOrDie(set, "TPLAY_SetTransFormatCallback");
    FinishOrDie(fed, "TPLAY_InputStreamData");
    EXPECT_TRUE(m_shared.bHeadHandled);
    EXPECT_EQ(m_shared.iInputInside, 0) << "a callback in the media head may feed its own handle";
}

// Stays inside its first media head until the test lets it go.
void HoldInHead(int, unsigned int uType, unsigned char*, unsigned int, void*)
{
    SShared& s = *g_pShared;
    std::unique_lock<std::mutex> lock(s.mtx);
    if (!EnterFirstHead(s, uType)) {
        return;
    }
    s.cv.wait(lock, [&] { return s.bGoOn; });
    s.bInHead = false;
}
void Ignore(int, unsigned int, unsigned char*, unsigned int, void*) {}

TEST_F(TransFormatLock, ACallbackSetDuringTheHeadOfAnOpeningWaitsForIt)
{
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(m_iHandle, &HoldInHead, nullptr), 0);
    auto head = packparse::CNativeHead::Build(packparse::SHeadInfo());
    auto opened = std::async(std::launch::async, [&] {
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(m_iHandle, head.data(), 40, 1 << 20), 0);
    });
    {
        std::unique_lock<std::mutex> lock(m_shared.mtx);
        m_shared.cv.wait(lock, [&] { return m_shared.bInHead; });
    }
    bool bReturnedInside = true;
    auto set = std::async(std::launch::async, [&] {
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(m_iHandle, &Ignore, nullptr), 0);
        std::lock_guard<std::mutex> lock(m_shared.mtx);
        bReturnedInside = m_shared.bInHead;
    });
    // Time for a setter that does not wait to come back while the head
    // delivery still runs.
    (void)set.wait_for(200ms);
    {
        std::lock_guard<std::mutex> lock(m_shared.mtx);
        m_shared.bGoOn = true;
    }
    m_shared.cv.notify_all();
    FinishOrDie(set, "TPLAY_SetTransFormatCallback");
    FinishOrDie(opened, "TPLAY_OpenStream");
    EXPECT_FALSE(bReturnedInside) << "the new callback was set while the old one still had the media head";
}

}  // namespace
