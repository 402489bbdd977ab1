// The plugin's windows through the real library: pictures drawn into the
// platform's own windows (X windows of a private Xvfb, Win32 windows), read
// back from the window system and compared block by block with the picture
// ffmpeg decodes, scaled the same way.
//
// Under Wine no ffmpeg can be run from the test: the host makes the clip
// and its first picture in RGB before the tests run (MakeHostOutputClips.cmake,
// a ctest fixture), and the tests read them from there.
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "Process.h"
#include "Stage.h"
#include "WindowDraws.h"
#include "XServer.h"
#include "ZentPlayerTest.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

using Rgb = std::array<double, 3>;

constexpr int kPicW = 320;
constexpr int kPicH = 240;

#ifdef TOLM_TEST_HOST_OUTPUT_DIR

std::filesystem::path MakeQuadrants(const std::filesystem::path&)
{
    return std::filesystem::u8path(TOLM_TEST_HOST_OUTPUT_DIR) / "quadrants.mp4";
}

std::string ReadRgb(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DecodedRgb(const std::filesystem::path& path)
{
    return ReadRgb(path.string() + ".rgb");
}

std::filesystem::path MakeDetail(const std::filesystem::path&)
{
    return std::filesystem::u8path(TOLM_TEST_HOST_OUTPUT_DIR) / "detail.mp4";
}

std::string ScaledRgb(const std::filesystem::path& path, const std::string& strName, const std::string&)
{
    return ReadRgb(path.string() + "." + strName + ".rgb");
}

#else

// 2 s of four flat quadrants: red, green / blue, white.
std::filesystem::path MakeQuadrants(const std::filesystem::path& dir)
{
    const auto path = dir / "quadrants.mp4";
    const std::string strGraph =
        "color=c=red:s=160x120:r=25:d=2[a];color=c=lime:s=160x120:r=25:d=2[b];"
        "color=c=blue:s=160x120:r=25:d=2[c];color=c=white:s=160x120:r=25:d=2[d];"
        "[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack,format=yuv420p[v]";
    std::string strErr;
    const int nRc = RunProcess({"ffmpeg", "-v", "error", "-y", "-filter_complex", strGraph, "-map", "[v]", "-c:v",
                                "libx264", "-g", "25", path.string()},
                               nullptr, &strErr);
    if (nRc != 0) {
        throw std::runtime_error("ffmpeg failed: " + strErr);
    }
    return path;
}

// The first picture as ffmpeg decodes it to RGB.
std::string DecodedRgb(const std::filesystem::path& path)
{
    std::string strOut;
    RunProcess({"ffmpeg", "-v", "error", "-i", path.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                "-"},
               &strOut, nullptr);
    return strOut;
}

// 2 s of testsrc2's first picture, 640x480, losslessly: fine detail, every
// picture alike.
std::filesystem::path MakeDetail(const std::filesystem::path& dir)
{
    const auto path = dir / "detail.mp4";
    std::string strErr;
    const int nRc = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=s=640x480:r=25,trim=end_frame=1,loop=loop=49:size=1:start=0", "-c:v",
                                "libx264", "-qp", "0", "-pix_fmt", "yuv420p", path.string()},
                               nullptr, &strErr);
    if (nRc != 0) {
        throw std::runtime_error("ffmpeg failed: " + strErr);
    }
    return path;
}

// The first picture as ffmpeg decodes it, through strFilter (a crop, a
// scale), in RGB.
std::string ScaledRgb(const std::filesystem::path& path, const std::string&, const std::string& strFilter)
{
    std::string strOut;
    RunProcess({"ffmpeg", "-v", "error", "-i", path.string(), "-frames:v", "1", "-vf", strFilter, "-f", "rawvideo",
                "-pix_fmt", "rgb24", "-"},
               &strOut, nullptr);
    return strOut;
}

#endif

// The quadrants' colours in the first picture.
std::array<Rgb, 4> DecodedQuadrants(const std::filesystem::path& path)
{
    const std::string strOut = DecodedRgb(path);
    std::array<Rgb, 4> arr{};
    if (strOut.size() != static_cast<std::size_t>(kPicW) * kPicH * 3) {
        ADD_FAILURE() << "ffmpeg decoded " << strOut.size() << " bytes";
        return arr;
    }
    SRgbImage img{kPicW, kPicH, std::vector<std::uint8_t>(strOut.begin(), strOut.end())};
    for (int q = 0; q < 4; ++q) {
        img.Mean((q % 2) * 160 + 40, (q / 2) * 120 + 30, 80, 60, arr[q].data());
    }
    return arr;
}

struct SBlock {
    int x, y, w, h;
    Rgb rgb;
    const char* pszWhat;
};

// The window holds these colours: each block's middle half, within a
// tolerance that covers the scaler's and the colour conversion's rounding.
void ExpectBlocks(const SRgbImage& img, const std::vector<SBlock>& vecBlocks)
{
    ASSERT_GT(img.nWidth, 0);
    for (const auto& b : vecBlocks) {
        Rgb got{};
        img.Mean(b.x + b.w / 4, b.y + b.h / 4, std::max(1, b.w / 2), std::max(1, b.h / 2), got.data());
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(b.rgb[c], got[c], 20.0)
                << b.pszWhat << " at " << b.x << "," << b.y << " " << b.w << "x" << b.h << " channel " << c;
        }
    }
}

// Four quadrants tl, tr, bl, br filling the box, black around it.
std::vector<SBlock> Layout(int nWinW, int nWinH, int x, int y, int w, int h, const std::array<Rgb, 4>& q)
{
    std::vector<SBlock> v = {
        {x, y, w / 2, h / 2, q[0], "top left"},
        {x + w / 2, y, w - w / 2, h / 2, q[1], "top right"},
        {x, y + h / 2, w / 2, h - h / 2, q[2], "bottom left"},
        {x + w / 2, y + h / 2, w - w / 2, h - h / 2, q[3], "bottom right"},
    };
    const Rgb black{0, 0, 0};
    if (x > 2) {
        v.push_back({0, 0, x, nWinH, black, "left bar"});
        v.push_back({x + w, 0, nWinW - x - w, nWinH, black, "right bar"});
    }
    if (y > 2) {
        v.push_back({0, 0, nWinW, y, black, "top bar"});
        v.push_back({0, y + h, nWinW, nWinH - y - h, black, "bottom bar"});
    }
    return v;
}

// The window shows the reference picture: pixel by pixel within a
// scaler's difference on average, and no 8x8 block's mean far off (a shift,
// a stretch, swapped channels or a wrong range all fail one or the other).
void ExpectPicture(const SRgbImage& img, const std::string& strRef, const char* pszWhat)
{
    ASSERT_EQ(strRef.size(), img.vecRgb.size()) << pszWhat << ": " << img.nWidth << "x" << img.nHeight;
    double dSum = 0;
    for (std::size_t i = 0; i < strRef.size(); ++i) {
        dSum += std::abs(static_cast<int>(static_cast<unsigned char>(strRef[i])) - img.vecRgb[i]);
    }
    EXPECT_LT(dSum / strRef.size(), 10.0) << pszWhat << ": mean difference of a sample";
    const SRgbImage ref{img.nWidth, img.nHeight, std::vector<std::uint8_t>(strRef.begin(), strRef.end())};
    double dWorst = 0;
    for (int y = 0; y + 8 <= img.nHeight; y += 8) {
        for (int x = 0; x + 8 <= img.nWidth; x += 8) {
            Rgb a{}, b{};
            img.Mean(x, y, 8, 8, a.data());
            ref.Mean(x, y, 8, 8, b.data());
            for (int c = 0; c < 3; ++c) {
                dWorst = std::max(dWorst, std::abs(a[c] - b[c]));
            }
        }
    }
    EXPECT_LT(dWorst, 32.0) << pszWhat << ": the worst 8x8 block's mean";
}

}  // namespace

class ZentWindowTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        m_pX = &CXServer::Shared();
        if (!m_pX->Ok()) {
            GTEST_SKIP() << m_pX->Error();
        }
#ifdef TOLM_TEST_HOST_OUTPUT_DIR
        StartLibrary();  // no ffmpeg in this process: the clip is the host's
#else
        ZentPlayerTest::SetUp();
#endif
    }
    void TearDown() override
    {
        ZentPlayerTest::TearDown();
        if (m_pX != nullptr && m_pX->Ok()) {
            m_pX->DestroyWindows();
        }
    }

    // A handle playing the quadrant file into win, paused on a drawn picture.
    int PlayPaused(unsigned long win, SDraws& draws)
    {
        m_pathClip = MakeQuadrants(m_dir.Path());
        m_arrQuad = DecodedQuadrants(m_pathClip);
        return PlayClipPaused(win, draws);
    }
    int PlayClipPaused(unsigned long win, SDraws& draws)
    {
        return PlayPausedInWindow(Lib(), m_pathClip, win, draws);
    }
    // Runs a change and waits until it has been drawn.
    void Drawn(SDraws& draws, const std::function<void()>& fnChange)
    {
        ExpectDrawnAgain(draws, fnChange);
    }

    CXServer* m_pX = nullptr;
    std::filesystem::path m_pathClip;
    std::array<Rgb, 4> m_arrQuad{};
};

// The picture fills the window with its aspect kept (or stretched), follows
// a resize, and the draw callback gets the window to draw on.
TEST_F(ZentWindowTest, DrawsThePictureScaledToTheWindow)
{
    const unsigned long win = m_pX->NewWindow(0, 0, 400, 200);
    SDraws draws;
    const int h = PlayPaused(win, draws);
    {
        std::lock_guard<std::mutex> lock(draws.mtx);
        EXPECT_EQ(win, draws.winLast);
    }
    // 4:3 in 400x200: 267x200 in the middle.
    Drawn(draws, [&] { CALL(TPLAY_RefreshPlay)(h); });
    ExpectBlocks(m_pX->Capture(win), Layout(400, 200, 66, 0, 267, 200, m_arrQuad));

    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetStretchPlay)(h, 1, 0)); });
    ExpectBlocks(m_pX->Capture(win), Layout(400, 200, 0, 0, 400, 200, m_arrQuad));

    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetStretchPlay)(h, 0, 0)); });
    m_pX->Resize(win, 200, 300);
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RefreshPlay)(h)); });
    ExpectBlocks(m_pX->Capture(win), Layout(200, 300, 0, 75, 200, 150, m_arrQuad));
    CALL(TPLAY_FreePlayHandle)(h);
}

// A detailed picture is drawn as ffmpeg scales it: at the window's size,
// again at its new size after a resize, and a part of it in a region's
// window.
TEST_F(ZentWindowTest, DetailDrawnAsFfmpegScalesIt)
{
    const unsigned long win = m_pX->NewWindow(0, 0, 200, 150);
    const unsigned long winRegion = m_pX->NewWindow(500, 0, 200, 150);
    m_pathClip = MakeDetail(m_dir.Path());
    SDraws draws;
    const int h = PlayClipPaused(win, draws);
    ExpectPicture(m_pX->Capture(win), ScaledRgb(m_pathClip, "small", "scale=200:150:flags=area"), "small");

    m_pX->Resize(win, 400, 300);
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RefreshPlay)(h)); });
    ExpectPicture(m_pX->Capture(win), ScaledRgb(m_pathClip, "large", "scale=400:300:flags=area"), "resized");

    // The bottom right quarter, from odd pixels.
    ZPP_RECT stQuarter{321, 241, 641, 481};
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetDisplayRegion)(h, 1, &stQuarter, WindowHandle(winRegion), 1)); });
    Drawn(draws, [&] { CALL(TPLAY_RefreshPlay)(h); });
    ExpectPicture(m_pX->Capture(winRegion),
                  ScaledRgb(m_pathClip, "quarter", "crop=320:240:320:240,scale=200:150:flags=area"), "region");
    CALL(TPLAY_FreePlayHandle)(h);
}

// Rotation, digital zoom, colour and a display region in a second window.
TEST_F(ZentWindowTest, RotationZoomColourAndRegions)
{
    const unsigned long win = m_pX->NewWindow(0, 0, 400, 400);
    const unsigned long winRegion = m_pX->NewWindow(500, 0, 200, 150);
    SDraws draws;
    const int h = PlayPaused(win, draws);
    const auto& q = m_arrQuad;

    // A 240x320 picture on its side fills 300x400.
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetRotateAngle)(h, 90)); });
    ExpectBlocks(m_pX->Capture(win), Layout(400, 400, 50, 0, 300, 400, {q[2], q[0], q[3], q[1]}));
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetRotateAngle)(h, 180)); });
    ExpectBlocks(m_pX->Capture(win), Layout(400, 400, 0, 50, 400, 300, {q[3], q[2], q[1], q[0]}));
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetRotateAngle)(h, 0)); });
    EXPECT_EQ(-1, CALL(TPLAY_SetRotateAngle)(h, 45));
    EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());

    // The zoom rectangle (the green quarter's left half) fills the window.
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_EnterDigitalZoom)(h, nullptr, &SDraws::OnZoom, &draws)); });
    ZPP_RECT stZoom{160, 0, 240, 120};
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetDisplayZoom)(h, &stZoom)); });
    ExpectBlocks(m_pX->Capture(win), {{0, 100, 400, 200, q[1], "zoomed"}});
    {
        std::lock_guard<std::mutex> lock(draws.mtx);
        ASSERT_EQ(2u, draws.vecZooms.size());
        EXPECT_EQ(kPicW, draws.vecZooms[0].nRight);  // the whole picture to begin with
        EXPECT_EQ(160, draws.vecZooms[1].nLeft);
    }
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_LeaveDigitalZoom)(h)); });
    ExpectBlocks(m_pX->Capture(win), Layout(400, 400, 0, 50, 400, 300, q));

    // No saturation: every quadrant grey at its own brightness.
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetColorParam)(h, 64, 64, 0, 64)); });
    const SRgbImage img = m_pX->Capture(win);
    for (int i = 0; i < 4; ++i) {
        Rgb c{};
        img.Mean(50 + (i % 2) * 200, 100 + (i / 2) * 150, 100, 50, c.data());
        EXPECT_NEAR(c[0], c[1], 6.0) << "quadrant " << i;
        EXPECT_NEAR(c[1], c[2], 6.0) << "quadrant " << i;
    }
    int arrColor[4] = {};
    EXPECT_EQ(0, CALL(TPLAY_GetColorParam)(h, &arrColor[0], &arrColor[1], &arrColor[2], &arrColor[3]));
    EXPECT_EQ(0, arrColor[2]);
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetColorParam)(h, 64, 64, 64, 64)); });

    // The right half of the picture in the second window: 100x150 in 200x150.
    ZPP_RECT stRight{160, 0, 320, 240};
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetDisplayRegion)(h, 1, &stRight, WindowHandle(winRegion), 1)); });
    // The region window is drawn on the same pass as the play window.
    Drawn(draws, [&] { CALL(TPLAY_RefreshPlay)(h); });
    ExpectBlocks(m_pX->Capture(winRegion), {{50, 0, 100, 75, q[1], "region top"},
                                            {50, 75, 100, 75, q[3], "region bottom"},
                                            {0, 0, 50, 150, {0, 0, 0}, "region bar"}});
    ExpectBlocks(m_pX->Capture(win), Layout(400, 400, 0, 50, 400, 300, q));
    EXPECT_EQ(-1, CALL(TPLAY_SetDisplayRegion)(h, ZPP_MAX_DISPLAY_REGIONS + 1, &stRight, WindowHandle(winRegion), 1));
    EXPECT_EQ(0, CALL(TPLAY_SetDisplayRegion)(h, 1, nullptr, nullptr, 0));
    CALL(TPLAY_FreePlayHandle)(h);
}

// A window that is gone (destroyed before, or while the port draws into it)
// ends neither the process nor playback.
TEST_F(ZentWindowTest, GoneWindowEndsNothing)
{
    const unsigned long winGone = m_pX->NewWindow(0, 0, 160, 120);
    m_pX->DestroyWindows();
    const unsigned long win = m_pX->NewWindow(0, 0, 160, 120);
    m_pathClip = MakeQuadrants(m_dir.Path());
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(m_pathClip).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    SDraws draws;
    CALL(TPLAY_SetDrawCallback)(h, &SDraws::OnDraw, &draws);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, WindowHandle(winGone)));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, WindowHandle(win)));  // playing: into this window from now on
    ASSERT_TRUE(draws.After(0));
    m_pX->DestroyWindows();
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(50u, rec.vecShown.size());
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// An application-drawn window gets nothing drawn into it; the pictures come
// through the render node. (The library hands the window type on for live
// streams only.)
TEST_F(ZentWindowTest, AppDrawnWindowGetsRenderNodes)
{
    const unsigned long win = m_pX->NewWindow(0, 0, 160, 120);
    auto vecStream = MakeNativeStream(MakeQuadrants(m_dir.Path()));
    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecStream.data(), 40, 0));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    ASSERT_EQ(0, CALL(TPLAY_SetWindowType)(h, ZPP_WINDOW_APP, 0, 0));
    SRecorder node;
    ASSERT_EQ(0, CALL(TPLAY_SetRenderNodeCallBack)(h, ZPP_RENDER_NODE_I420, nullptr,
                                                   reinterpret_cast<void*>(&SRecorder::OnShown), &node));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, WindowHandle(win)));
    for (std::size_t nOff = 40; nOff < vecStream.size();) {
        const std::size_t n = std::min<std::size_t>(65536, vecStream.size() - nOff);
        if (CALL(TPLAY_InputStreamData)(h, vecStream.data() + nOff, n) == 0) {
            nOff += n;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
    // The draw callback comes last for each picture.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nDraws == 50; }));
    {
        std::lock_guard<std::mutex> lock(node.mtx);
        std::lock_guard<std::mutex> lock2(rec.mtx);
        EXPECT_EQ(50u, rec.vecShown.size());
        EXPECT_EQ(rec.vecShown, node.vecShown);
    }
    ZPP_FRAME_INFO stInfo{};
    std::vector<unsigned char> vecBuf(16);
    EXPECT_FALSE(CALL(TPLAY_GetRenderNode)(h, ZPP_RENDER_NODE_I420, 16, 0, vecBuf.data(), &stInfo));
    EXPECT_EQ(ZPP_ERR_BUF_TOO_SMALL, CALL(TPLAY_GetLastError)());
    vecBuf.resize(static_cast<std::size_t>(stInfo.nWidth * stInfo.nHeight * 3 / 2));
    EXPECT_TRUE(
        CALL(TPLAY_GetRenderNode)(h, ZPP_RENDER_NODE_I420, static_cast<int>(vecBuf.size()), 0, vecBuf.data(), &stInfo));
    EXPECT_EQ(rec.vecShown.back(), Md5Hex(vecBuf.data(), vecBuf.size()));
    // Nothing was drawn: the window keeps its grey in every corner.
    ExpectBlocks(m_pX->Capture(win),
                 {{0, 0, 80, 60, {128, 128, 128}, "top left"}, {80, 60, 80, 60, {128, 128, 128}, "bottom right"}});
    CALL(TPLAY_FreePlayHandle)(h);
}

// ---- Fisheye views in windows ------------------------------------------------

namespace {

// The middle of the window comes to be near the colour (within 10 s).
bool Becomes(CXServer& x, unsigned long win, int nRed, int nBlue)
{
    double arr[3] = {};
    const auto tEnd = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < tEnd) {
        const SRgbImage img = x.Capture(win);
        img.Mean(img.nWidth / 2 - 20, img.nHeight / 2 - 20, 40, 40, arr);
        if (std::abs(arr[0] - nRed) < 30 && std::abs(arr[2] - nBlue) < 30 && arr[1] < 30) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the middle is " << arr[0] << "," << arr[1] << "," << arr[2];
    return false;
}

}  // namespace

// A fisheye lens seeing red on its left and blue on its right: a view
// turned left shows red, one turned right blue; turning the first while
// playing makes it blue.
TEST_F(ZentWindowTest, TwoFisheyeViewsInTwoWindowsAndATurnWhilePlaying)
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
    EXPECT_TRUE(Becomes(*m_pX, winLeft, 255, 0)) << "left view not red";
    EXPECT_TRUE(Becomes(*m_pX, winRight, 0, 255)) << "right view not blue";
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nLeft, ZPP_FEC_VP_PAN, 60.0f));
    EXPECT_TRUE(Becomes(*m_pX, winLeft, 0, 255)) << "the turned view not blue";
    EXPECT_TRUE(Becomes(*m_pX, winRight, 0, 255));
    // A view removed while playing, the other freed with its port.
    EXPECT_EQ(0, CALL(TPLAY_FEC_DelSubPort)(h, nLeft));
    CALL(TPLAY_FreePlayHandle)(h);
}

}  // namespace tolmtest
