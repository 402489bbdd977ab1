// Fisheye views drawn into windows of their own, on a private X server: two
// views of one port in two windows, and a view turned while it plays.
#include "ZentPlayerTest.h"

#include <thread>

#include "Process.h"
#include "Stage.h"
#include "XServer.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

void* WindowHandle(unsigned long win) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(win)); }

}  // namespace

class ZentViewWindowTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        m_pX = &CXServer::Shared();
        if (!m_pX->Ok()) {
            GTEST_SKIP() << m_pX->Error();
        }
        ZentPlayerTest::SetUp();
    }
    void TearDown() override
    {
        ZentPlayerTest::TearDown();
        if (m_pX != nullptr && m_pX->Ok()) {
            m_pX->DestroyWindows();
        }
    }
    // The middle of the window comes to be near the colour (within 10 s).
    bool Becomes(unsigned long win, int nRed, int nBlue)
    {
        const auto tEnd = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < tEnd) {
            const SRgbImage img = m_pX->Capture(win);
            double arr[3] = {};
            img.Mean(img.nWidth / 2 - 20, img.nHeight / 2 - 20, 40, 40, arr);
            if (std::abs(arr[0] - nRed) < 30 && std::abs(arr[2] - nBlue) < 30 && arr[1] < 30) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        const SRgbImage img = m_pX->Capture(win);
        double arr[3] = {};
        img.Mean(img.nWidth / 2 - 20, img.nHeight / 2 - 20, 40, 40, arr);
        ADD_FAILURE() << "the middle is " << arr[0] << "," << arr[1] << "," << arr[2];
        return false;
    }

    CXServer* m_pX = nullptr;
};

// A fisheye lens seeing red on its left and blue on its right: a view
// turned left shows red, one turned right blue; turning the first while
// playing makes it blue.
TEST_F(ZentViewWindowTest, TwoViewsInTwoWindowsAndATurnWhilePlaying)
{
    const auto path = m_dir.Path() / "halves.mp4";
    std::string strErr;
    ASSERT_EQ(0, RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=160x160:r=25", "-f",
                             "lavfi", "-i", "color=blue:s=160x160:r=25", "-filter_complex",
                             "[0][1]hstack,v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=160:h=160,"
                             "pad=192:160:16:0,format=yuv420p",
                             "-frames:v", "250", "-c:v", "libx264", path.string()},
                            nullptr, &strErr))
        << strErr;
    const unsigned long winLeft = m_pX->NewWindow(0, 0, 192, 160);
    const unsigned long winRight = m_pX->NewWindow(200, 0, 192, 160);
    const int h = CALL(TPLAY_GetPlayHandle)("zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    int nLeft = 0, nRight = 0;
    ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nLeft, 0, ZPP_FEC_VIEW_PTZ));
    ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nRight, 0, ZPP_FEC_VIEW_PTZ));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nLeft, ZPP_FEC_VP_PAN, -60.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nRight, ZPP_FEC_VP_PAN, 60.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetWnd)(h, nLeft, WindowHandle(winLeft)));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetWnd)(h, nRight, WindowHandle(winRight)));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    EXPECT_TRUE(Becomes(winLeft, 255, 0)) << "left view not red";
    EXPECT_TRUE(Becomes(winRight, 0, 255)) << "right view not blue";
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nLeft, ZPP_FEC_VP_PAN, 60.0f));
    EXPECT_TRUE(Becomes(winLeft, 0, 255)) << "the turned view not blue";
    EXPECT_TRUE(Becomes(winRight, 0, 255));
    // A view removed while playing, the other freed with its port.
    EXPECT_EQ(0, CALL(TPLAY_FEC_DelSubPort)(h, nLeft));
    CALL(TPLAY_FreePlayHandle)(h);
}

}  // namespace tolmtest
