// tplay play in the platform's own window, as a user runs it: the window
// appears at the picture's size with the pictures drawn in it (read back
// from the window system), and a key typed into it (q) ends playback. The
// clip is the host's (MakeHostOutputClips.cmake, a ctest fixture), so the
// same test runs under Wine, where no ffmpeg can be started.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "Env.h"
#include "Process.h"
#include "XServer.h"

namespace {

using namespace std::chrono_literals;

// The quarters of the picture as seen: red at the top left, white at the
// bottom right.
bool ShowsQuadrants(const tolmtest::SRgbImage& img, int w, int h)
{
    if (img.nWidth != w || img.nHeight != h) {
        return false;
    }
    double arrRed[3];
    double arrWhite[3];
    img.Mean(w / 8, h / 8, w / 4, h / 4, arrRed);
    img.Mean(w * 5 / 8, h * 5 / 8, w / 4, h / 4, arrWhite);
    return arrRed[0] > 200 && arrRed[1] < 60 && arrRed[2] < 60 && arrWhite[0] > 200 && arrWhite[1] > 200 &&
           arrWhite[2] > 200;
}

}  // namespace

TEST(TplayWindow, ShowsThePicturesAndQuitsOnAKey)
{
    tolmtest::CXServer& x = tolmtest::CXServer::Shared();
    if (!x.Ok()) {
        GTEST_SKIP() << x.Error();
    }
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "dummy");
    // 2 s at a sixteenth of the speed: half a minute to look and type.
    const std::string strClip = std::string(TOLM_TEST_HOST_OUTPUT_DIR) + "/quadrants.mp4";
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
    std::thread th([&] {
        nStatus = tolmtest::RunProcess({TPLAY_TEST_BINARY, "play", "--speed", "0.0625", strClip}, &strOut, &strErr);
    });
    unsigned long win = 0;
    bool bShown = false;
    for (auto tEnd = std::chrono::steady_clock::now() + 25s; std::chrono::steady_clock::now() < tEnd && !bShown;) {
        std::this_thread::sleep_for(100ms);
        win = win != 0 ? win : x.FindTitled("tplay ");
        bShown = win != 0 && ShowsQuadrants(x.Capture(win), 320, 240);
    }
    EXPECT_NE(0u, win) << "no window";
    EXPECT_TRUE(bShown) << "the picture was not drawn at its size";
    if (win != 0) {
        x.TypeKey(win, 'q');
    }
    th.join();
    EXPECT_EQ(0, nStatus) << strOut << strErr;
    EXPECT_NE(std::string::npos, strOut.find(" in a 320x240 window")) << strOut;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(strOut, m, std::regex(R"(played (\d+) of 50 frames)"))) << strOut;
    EXPECT_LT(std::stoi(m[1]), 50) << "q did not end playback";
}
