// Plugin threads calling back while the application sets and clears its
// callbacks, feeds data and finally frees the handle: run under
// ThreadSanitizer.
#include <atomic>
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
void OnDraw(int, void*, void*) { ++g_iDraws; }
void OnTrans(int, unsigned int, unsigned char*, unsigned int, void*) { ++g_iTrans; }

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

}  // namespace
