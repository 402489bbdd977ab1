// The plugin's windows and sound through the real library: pictures drawn
// into real X windows of a private Xvfb, read back with XGetImage and
// compared block by block with the picture ffmpeg decodes, scaled the same
// way; sound through SDL's file-writing audio driver, compared sample by
// sample with the decoded sound.
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "Env.h"
#include "Process.h"
#include "Stage.h"
#include "XServer.h"
#include "ZentPlayerTest.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

using Rgb = std::array<double, 3>;

constexpr int kPicW = 320;
constexpr int kPicH = 240;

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

// The quadrants' colours as ffmpeg decodes the first picture to RGB.
std::array<Rgb, 4> DecodedQuadrants(const std::filesystem::path& path)
{
    std::string strOut;
    RunProcess({"ffmpeg", "-v", "error", "-i", path.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                "-"},
               &strOut, nullptr);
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
            EXPECT_NEAR(b.rgb[c], got[c], 20.0) << b.pszWhat << " at " << b.x << "," << b.y << " " << b.w << "x"
                                                << b.h << " channel " << c;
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

struct SDraws {
    std::mutex mtx;
    std::condition_variable cv;
    int n = 0;
    void* pLast = nullptr;
    std::vector<ZPP_RECT> vecZooms;
    static void OnDraw(int, void* pDc, void* pUser)
    {
        auto* p = static_cast<SDraws*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        ++p->n;
        p->pLast = pDc;
        p->cv.notify_all();
    }
    static void OnZoom(int, void* pRect, void* pUser)
    {
        auto* p = static_cast<SDraws*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecZooms.push_back(*static_cast<ZPP_RECT*>(pRect));
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return n;
    }
    // Waits for a drawing after the nth.
    bool After(int nSeen)
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, 10s, [&] { return n > nSeen; });
    }
};

void* WindowHandle(unsigned long win)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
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
        ZentPlayerTest::SetUp();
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
        int h = CALL(TPLAY_GetPlayHandle)("zent");
        EXPECT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(m_pathClip).c_str()));
        // One decoding thread: these cases run under ThreadSanitizer too.
        CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
        CALL(TPLAY_SetDrawCallback)(h, &SDraws::OnDraw, &draws);
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, WindowHandle(win)));
        EXPECT_TRUE(draws.After(0)) << "nothing was drawn";
        EXPECT_EQ(0, CALL(TPLAY_Pause)(h, 1));
        // Pictures presented before the pause may still be drawn: wait until
        // that is over, so each change below is drawn exactly once.
        for (int n = -1; n != draws.Count();) {
            n = draws.Count();
            std::this_thread::sleep_for(300ms);
        }
        return h;
    }
    // Runs a change and waits until it has been drawn.
    void Drawn(SDraws& draws, const std::function<void()>& fnChange)
    {
        const int n = draws.Count();
        fnChange();
        ASSERT_TRUE(draws.After(n)) << "not drawn again";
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
        EXPECT_EQ(WindowHandle(win), draws.pLast);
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
    EXPECT_TRUE(CALL(TPLAY_GetRenderNode)(h, ZPP_RENDER_NODE_I420, static_cast<int>(vecBuf.size()), 0, vecBuf.data(),
                                          &stInfo));
    EXPECT_EQ(rec.vecShown.back(), Md5Hex(vecBuf.data(), vecBuf.size()));
    // Nothing was drawn: the window keeps its grey in every corner.
    ExpectBlocks(m_pX->Capture(win), {{0, 0, 80, 60, {128, 128, 128}, "top left"},
                                      {80, 60, 80, 60, {128, 128, 128}, "bottom right"}});
    CALL(TPLAY_FreePlayHandle)(h);
}

// Without an X server a window is no matter: the port plays headless, the
// draw callback getting no device context. Without a sound device the sound
// calls fail with their code, and the file plays on.
TEST_F(ZentPlayerTest, NoWindowSystemNorSoundDevicePlaysOn)
{
    UnsetEnvVar("DISPLAY");
    UnsetEnvVar("WAYLAND_DISPLAY");
    SetEnvVar("SDL_AUDIODRIVER", "no-such-driver");
    SVideoSpec spec;
    spec.nFrames = 20;
    spec.eAudio = EAudioCodec::Aac;
    const auto path = MakeVideo(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    WatchEnd(h, rec);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, reinterpret_cast<void*>(std::uintptr_t{0x400001})));
    for (auto fn : {TPLAY_FN(Lib(), TPLAY_PlaySound), TPLAY_FN(Lib(), TPLAY_PlaySoundShare)}) {
        EXPECT_EQ(-1, fn(h));
        EXPECT_EQ(ZPP_ERR_NO_SOUND_DEVICE, CALL(TPLAY_GetLastError)());
    }
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(20u, rec.vecShown.size());
        EXPECT_EQ(20, rec.nDraws);
        EXPECT_GT(rec.nAudioBlocks, 0);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// ---- Sound --------------------------------------------------------------------

namespace {

// The start of the first run of sound after nFrom (a sample beyond the
// AAC encoder's quiet lead-in), or npos.
std::size_t SoundStart(const std::vector<std::int16_t>& v, std::size_t nFrom, std::size_t nStep, int nLevel = 2000)
{
    for (std::size_t i = nFrom; i < v.size(); i += nStep) {
        if (std::abs(v[i]) > nLevel) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<std::int16_t> Samples(const std::string& str)
{
    std::vector<std::int16_t> v(str.size() / 2);
    std::memcpy(v.data(), str.data(), v.size() * 2);
    return v;
}

}  // namespace

class ZentSoundTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        // SDL's disk driver writes what the device plays to a file, in real time.
        m_pathOut = m_dir.Path() / "device.raw";
        SetEnvVar("SDL_AUDIODRIVER", "disk");
        SetEnvVar("SDL_DISKAUDIOFILE", m_pathOut.string());
        ZentPlayerTest::SetUp();
    }
    std::filesystem::path m_pathOut;
};

// What the device plays is the decoded sound (48 kHz mono, as stereo);
// half the volume halves it. Several ports mix, one alone silences the rest.
TEST_F(ZentSoundTest, DecodedSoundReachesTheDeviceAtItsVolume)
{
    SVideoSpec spec;
    spec.strName = "tone.mp4";
    spec.dSeconds = 1.0;
    spec.eAudio = EAudioCodec::Aac;
    spec.nSampleRate = 48000;
    const auto path = MakeVideo(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_EQ(ZPP_MAX_VOLUME, static_cast<int>(CALL(TPLAY_GetVolume)(h)));
    ASSERT_EQ(0, CALL(TPLAY_PlaySound)(h));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    std::this_thread::sleep_for(500ms);  // the device plays what it holds
    ASSERT_EQ(0, CALL(TPLAY_Stop)(h));
    const std::string strDecoded = [&] {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(1, rec.stAudioInfo.nChannels);
        EXPECT_EQ(48000, rec.stAudioInfo.nSampleRate);
        std::string s = rec.strAudio;
        rec.strAudio.clear();
        return s;
    }();

    // Again at half the volume.
    ASSERT_EQ(0, CALL(TPLAY_SetVolume)(h, 0x8000));
    EXPECT_EQ(0x8000u, CALL(TPLAY_GetVolume)(h));
    EXPECT_EQ(-1, CALL(TPLAY_SetVolume)(h, 0x10000));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 1; }));
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(0, CALL(TPLAY_StopSound)(h));
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    CALL(TPLAY_FreePlayHandle)(h);

    std::ifstream in(m_pathOut, std::ios::binary);
    const std::string strDevice((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto vecDec = Samples(strDecoded);
    const auto vecDev = Samples(strDevice);
    const std::size_t nDec = SoundStart(vecDec, 0, 1);
    const std::size_t nFirst = SoundStart(vecDev, 0, 2);
    ASSERT_NE(std::string::npos, nDec);
    ASSERT_NE(std::string::npos, nFirst) << "the device played no sound";
    const std::size_t nLen = std::min<std::size_t>(vecDec.size() - nDec, 36000);
    ASSERT_GT(nLen, 24000u);
    ASSERT_LE(nFirst + 2 * nLen, vecDev.size());
    int nMaxDiff = 0;
    for (std::size_t i = 0; i < nLen; ++i) {
        for (int c = 0; c < 2; ++c) {
            nMaxDiff = std::max(nMaxDiff, std::abs(vecDev[nFirst + 2 * i + c] - vecDec[nDec + i]));
        }
    }
    EXPECT_LE(nMaxDiff, 2) << "the device's samples differ from the decoded ones";

    // The second run begins after a tenth of a second of silence.
    std::size_t nGap = nFirst + 2 * nLen;
    for (std::size_t nQuiet = 0; nGap < vecDev.size() && nQuiet < 9600; ++nGap) {
        nQuiet = vecDev[nGap] == 0 ? nQuiet + 1 : 0;
    }
    // Aligned on the same sample, which is half as loud now.
    const std::size_t nSecond = SoundStart(vecDev, nGap, 2, 1000);
    ASSERT_NE(std::string::npos, nSecond) << "no second run";
    ASSERT_LE(nSecond + 2 * nLen, vecDev.size());
    nMaxDiff = 0;
    for (std::size_t i = 0; i < nLen; ++i) {
        nMaxDiff = std::max(nMaxDiff, std::abs(vecDev[nSecond + 2 * i] - vecDec[nDec + i] / 2));
    }
    EXPECT_LE(nMaxDiff, 2) << "half the volume is not half the sound";
}

// G.711 at 8 kHz reaches the 48 kHz device resampled: a second of the
// 440 Hz tone, as long and as high as it was. One port sounds alone or
// several share the device.
TEST_F(ZentSoundTest, G711IsResampledAndPortsShareTheDevice)
{
    SVideoSpec spec;
    spec.strName = "tone.mkv";
    spec.dSeconds = 1.0;
    spec.eAudio = EAudioCodec::Alaw;
    const auto path = MakeVideo(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    WatchEnd(h, rec);
    int h2 = CALL(TPLAY_GetPlayHandle)("zent");
    ASSERT_EQ(0, CALL(TPLAY_PlaySoundShare)(h));
    ASSERT_EQ(0, CALL(TPLAY_PlaySoundShare)(h2));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h2));
    ASSERT_EQ(0, CALL(TPLAY_PlaySound)(h));  // alone: the other goes quiet
    EXPECT_TRUE(CALL(TPLAY_GetSoundStatus)(h));
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h2));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    std::this_thread::sleep_for(500ms);
    CALL(TPLAY_FreePlayHandle)(h);
    CALL(TPLAY_FreePlayHandle)(h2);

    std::ifstream in(m_pathOut, std::ios::binary);
    const auto vecDev = Samples(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::size_t nFirst = vecDev.size();
    std::size_t nLast = 0;
    int nCrossings = 0;
    for (std::size_t i = 0; i + 2 < vecDev.size(); i += 2) {
        if (vecDev[i] != 0) {
            nFirst = std::min(nFirst, i);
            nLast = i;
        }
        if (i >= nFirst && (vecDev[i] < 0) != (vecDev[i + 2] < 0)) {
            ++nCrossings;
        }
    }
    ASSERT_LT(nFirst, nLast) << "the device played no sound";
    const double dSeconds = static_cast<double>(nLast - nFirst) / 2 / 48000;
    EXPECT_NEAR(1.0, dSeconds, 0.1);
    EXPECT_NEAR(880.0, nCrossings / dSeconds, 880.0 * 0.05) << "not the 440 Hz tone";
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
