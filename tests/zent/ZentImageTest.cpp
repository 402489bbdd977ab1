// Fisheye correction, enhancement and upscaling of the system's own play
// plugin, through the real library: each setting's pictures against what
// ffmpeg's own filters give for the graph the plugin guide names.
#include "ZentPlayerTest.h"

#include <cstring>
#include <sstream>
#include <thread>
#include <tuple>

#include "Process.h"
#include "Stage.h"

// Plays short ffmpeg-made fisheye clips through the library and compares the MD5 of every picture
// with what ffmpeg gives for an equivalent filter graph. The fixture makes the clip, and GraphMd5
// turns a graph into the expected hashes. Shown opens a port, runs the caller's settings before
// play starts, and returns the hashes of the main picture. Views on sub-ports report to an
// SViewRecorder instead, which has to outlive the port. The comparisons rely on both sides
// decoding the same file, so the lossy encoding of the clip does not matter.
#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

namespace {

// The frame hashes ffmpeg gives for the file through the graph.
std::vector<std::string> GraphMd5(const std::filesystem::path& path, const std::string& strGraph)
{
    std::string strOut, strErr;
    // The framemd5 muxer writes one text line per frame to standard output. Forcing yuv420p
    // converts whatever format the graph ends in before hashing, so the hashes cover the same
    // plane layout as the pictures they are compared with.
    const int nRc = RunProcess({"ffmpeg", "-v", "error", "-i", path.string(), "-vf", strGraph, "-pix_fmt", "yuv420p",
                                "-f", "framemd5", "-"},
                               &strOut, &strErr);
    // A fatal gtest assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty list returned. The caller carries on with that empty list unless it
    // checks the size.
    if (nRc != 0) {
        ADD_FAILURE() << "ffmpeg -vf " << strGraph << ": " << strErr;
        return {};
    }
    std::vector<std::string> vec;
    std::istringstream iss(strOut);
    std::string strLine;
    while (std::getline(iss, strLine)) {
        // Lines starting with # are the muxer's header. In a frame line the hash is the last
        // field, after a comma and one space, hence the + 2.
        if (!strLine.empty() && strLine[0] != '#') {
            vec.push_back(strLine.substr(strLine.rfind(',') + 2));
        }
    }
    return vec;
}

// What one view's callback got: hashes by frame number.
struct SViewRecorder {
    // Guards both vectors, which grow together: the same index in each means the same picture.
    // Test bodies read them without the lock only after the port has been freed.
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::string> vecMd5;
    std::vector<unsigned> vecFrames;
    // Static, so that it can be passed as a plain function pointer; pUser carries the recorder
    // given to TPLAY_FEC_SetCallBack.
    static void OnPicture(int, void* pBuf, int nSize, void* pInfo, void* pUser)
    {
        auto* p = static_cast<SViewRecorder*>(pUser);
        // Hashed inside the callback, so no pointer to the picture is kept after it returns, and
        // before locking, so a waiting test is not held up by the hashing.
        std::string strMd5 = Md5Hex(pBuf, static_cast<std::size_t>(nSize));
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecMd5.push_back(strMd5);
        p->vecFrames.push_back(static_cast<ZPP_FRAME_INFO*>(pInfo)->nFrameNum);
        p->cv.notify_all();
    }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mtx);
        // The count is tested before sleeping and after each wake-up, so pictures that came before
        // the call are counted too. Returns false if fewer than n have come after 30 seconds.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return vecMd5.size() >= n; });
    }
};

// A 192x160 picture holding a 180 degree fisheye circle of radius 80 in
// its middle, made by ffmpeg from an equirectangular test pattern.
constexpr int kFrames = 10;
// The crop takes off the 16 pixel borders added by the clip's pad filter: (192 - 160) / 2 = 16.
// The v360 options are left open at the end, so each test appends its own ":output=...".
const char* const kLens = "crop=160:160:16:0,v360=input=fisheye:ih_fov=180:iv_fov=180";

}  // namespace

// The Windows build's libavfilter computes the geometry and colour filters'
// maps and tables in floating point with another C library than the host's
// ffmpeg, and differs from it on a few pixels of some frames, so these
// byte-exact comparisons hold on the host only; under Wine the panorama is
// compared with the host's by PSNR (ZentHostVideoTest).
#ifdef _WIN32
#define SKIP_UNLESS_HOST_FILTERS() GTEST_SKIP() << "the cross-built filters are not byte-exact with the host's ffmpeg"
#else
// Leaves an ordinary statement, so the semicolon after the macro stays valid. It has to be a macro
// used in the test body itself, because GTEST_SKIP returns only from the function it stands in.
#define SKIP_UNLESS_HOST_FILTERS() (void)0
#endif

class ZentImageTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        ZentPlayerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before ffmpeg is run.
        if (!IsSkipped() && !HasFatalFailure()) {
            MakeFisheyeClip(kFrames);
        }
    }
    void MakeFisheyeClip(int nFrames)
    {
        m_nFrames = nFrames;
        // The frame count is part of the name, so a test that asks for a longer clip gets a second
        // file and leaves the one from SetUp in place.
        m_pathFish = m_dir.Path() / ("fish" + std::to_string(nFrames) + ".mp4");
        std::string strErr;
        // v360 renders the pattern as a 160x160 fisheye picture, and pad centres it in 192x160, so
        // the circle's middle is at 96,80. A key frame comes at least every 5 frames.
        ASSERT_EQ(0, RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x160:r=25", "-vf",
                                 "v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=160:h=160,pad=192:160:16:0",
                                 "-frames:v", std::to_string(nFrames), "-c:v", "libx264", "-g", "5", "-pix_fmt",
                                 "yuv420p", m_pathFish.string()},
                                nullptr, &strErr))
            << strErr;
    }
    // Plays the clip to its end with the set-up done first; the pictures
    // shown, by frame number.
    std::vector<std::string> Shown(const std::function<void(int)>& fnSetUp)
    {
        // Declared before the port is opened and still alive when it is freed, since the port's
        // callbacks write into it.
        SRecorder rec;
        const int h = OpenWatched(m_pathFish, rec);
        if (h == -1) {
            return {};
        }
        // Settings go in before play starts, so the first picture already has them. An ASSERT
        // failing inside fnSetUp leaves only that function; the clip is still played and the port
        // freed.
        fnSetUp(h);
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        // Not a fatal check, so that a timeout still reaches the stop and free calls below.
        EXPECT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        CALL(TPLAY_Stop)(h);
        CALL(TPLAY_FreePlayHandle)(h);
        std::lock_guard<std::mutex> lock(rec.mtx);
        return rec.vecShown;
    }

    int m_nFrames = kFrames;
    std::filesystem::path m_pathFish;
};

TEST_F(ZentImageTest, EachLayoutIsTheDocumentedV360Graph)
{
    SKIP_UNLESS_HOST_FILTERS();
    struct SCase {
        int nLayout;
        ZPP_FEC_PARAM stParam;
        float fStrength;
        std::string strGraph;
    };
    const std::string strLens = kLens;
    // -1, -1 and 0 name no centre or radius. The graphs expected for it crop 160:160:16:0, which
    // is a circle of radius 80 around the picture's middle, 96,80.
    const ZPP_FEC_PARAM stCeiling{-1, -1, 0, 180.0f, ZPP_FEC_MOUNT_CEILING};
    // In the last case centre 100,70 and radius 60 give a crop of 120x120 at 100 - 60 = 40 and 70
    // - 60 = 10, and strength 0.5 turns the 200 degree lens into 100. The output is twice the
    // circle's diameter wide. The ceiling mount pitches by -90 and keeps the lower half, the desk
    // mount by 90 and keeps the upper half.
    const std::vector<SCase> vecCases = {
        {ZPP_FEC_LAYOUT_PANORAMA_360, stCeiling, 1.0f,
         strLens + ":output=equirect:pitch=-90:w=320:h=160,crop=iw:ih/2:0:ih/2"},
        {ZPP_FEC_LAYOUT_DOUBLE_180, stCeiling, 1.0f,
         strLens + ":output=equirect:pitch=-90:w=320:h=160,crop=iw:ih/2:0:ih/2,split[l][r];[l]crop=iw/2:ih:0:0[a];"
                   "[r]crop=iw/2:ih:iw/2:0[b];[a][b]vstack"},
        {ZPP_FEC_LAYOUT_WALL_180,
         {-1, -1, 0, 180.0f, ZPP_FEC_MOUNT_WALL},
         1.0f,
         strLens + ":output=equirect:pitch=0:w=320:h=160,crop=iw/2:ih:iw/4:0"},
        // A lens off the middle, wider, on a desk, corrected at half strength.
        {ZPP_FEC_LAYOUT_PANORAMA_360,
         {100, 70, 60, 200.0f, ZPP_FEC_MOUNT_DESK},
         0.5f,
         "crop=120:120:40:10,v360=input=fisheye:ih_fov=100:iv_fov=100:output=equirect:pitch=90:w=240:h=120,"
         "crop=iw:ih/2:0:0"},
    };
    for (const SCase& c : vecCases) {
        SCOPED_TRACE(c.strGraph);
        const auto vecExpected = GraphMd5(m_pathFish, c.strGraph);
        // Without this an ffmpeg failure could pass unnoticed: an empty expected list equals the
        // empty list Shown returns when the port does not open.
        ASSERT_EQ(static_cast<std::size_t>(m_nFrames), vecExpected.size());
        const auto vecShown = Shown([&](int h) {
            ASSERT_EQ(0, CALL(TPLAY_FEC_SetParam)(h, 0, const_cast<ZPP_FEC_PARAM*>(&c.stParam)));
            ASSERT_EQ(0, CALL(TPLAY_FEC_SetConfig)(h, c.nLayout));
            ASSERT_EQ(0, CALL(TPLAY_FEC_SetCorrectEffect)(h, 0, ZPP_FEC_EFFECT_STRENGTH, c.fStrength));
            ASSERT_EQ(0, CALL(TPLAY_FEC_Enable)(h));
            // The lens must read back exactly as it was set, so -1, -1 and 0 are not replaced by
            // the centre and radius worked out from the picture.
            ZPP_FEC_PARAM stBack{};
            ASSERT_EQ(0, CALL(TPLAY_FEC_GetParam)(h, 0, &stBack));
            EXPECT_EQ(0, std::memcmp(&stBack, &c.stParam, sizeof(stBack)));
        });
        EXPECT_EQ(vecExpected, vecShown);
    }
    // Disabled, or the original layout: the decoded picture.
    const auto vecDecoded = FfmpegFrameMd5(m_pathFish);
    // TPLAY_FEC_Enable is left out on purpose: choosing a layout must not change the picture by
    // itself.
    EXPECT_EQ(vecDecoded, Shown([&](int h) { ASSERT_EQ(0, CALL(TPLAY_FEC_SetConfig)(h, 1)); }));
    EXPECT_EQ(vecDecoded, Shown([&](int h) {
                  ASSERT_EQ(0, CALL(TPLAY_FEC_SetConfig)(h, ZPP_FEC_LAYOUT_ORIGINAL));
                  ASSERT_EQ(0, CALL(TPLAY_FEC_Enable)(h));
              }));
}

TEST_F(ZentImageTest, PtzViewCallbackIsTheFlatV360Graph)
{
    SKIP_UNLESS_HOST_FILTERS();
    // Pan, tilt and field of view of the view become yaw, pitch and d_fov, and the output has the
    // size of the whole picture, 192x160.
    const auto vecExpected =
        GraphMd5(m_pathFish, std::string(kLens) + ":output=flat:reset_rot=1:yaw=30:pitch=-20:d_fov=80:w=192:h=160");
    // No lens is set in this test, so the panorama view is expected to match the graph of the
    // ceiling mount with a 180 degree lens.
    const auto vecPano =
        GraphMd5(m_pathFish, std::string(kLens) + ":output=equirect:pitch=-90:w=320:h=160,crop=iw:ih/2:0:ih/2");
    // Outside the lambda because the callbacks go on using them until Shown has freed the port.
    SViewRecorder ptz, pano;
    const auto vecShown = Shown([&](int h) {
        int nPtz = 0, nPano = 0;
        ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nPtz, 0, ZPP_FEC_VIEW_PTZ));
        ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nPano, 0, ZPP_FEC_VIEW_PANORAMA_360));
        EXPECT_NE(nPtz, nPano);
        ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nPtz, ZPP_FEC_VP_PAN, 30.0f));
        ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nPtz, ZPP_FEC_VP_TILT, -20.0f));
        ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nPtz, ZPP_FEC_VP_FOV, 80.0f));
        float fZoom = 0;
        ASSERT_EQ(0, CALL(TPLAY_FEC_GetViewParam)(h, nPtz, ZPP_FEC_VP_ZOOM, &fZoom));
        // Zoom and field of view are two forms of one value, zoom = 90 / fov: setting 80 degrees
        // reads back as 90 / 80 = 1.125.
        EXPECT_FLOAT_EQ(90.0f / 80.0f, fZoom);
        ASSERT_EQ(0, CALL(TPLAY_FEC_SetCallBack)(h, nPtz, reinterpret_cast<void*>(&SViewRecorder::OnPicture), &ptz));
        ASSERT_EQ(0, CALL(TPLAY_FEC_SetCallBack)(h, nPano, reinterpret_cast<void*>(&SViewRecorder::OnPicture), &pano));
    });
    // The main picture is left as decoded.
    EXPECT_EQ(FfmpegFrameMd5(m_pathFish), vecShown);
    EXPECT_EQ(vecExpected, ptz.vecMd5);
    EXPECT_EQ(vecPano, pano.vecMd5);
}

TEST_F(ZentImageTest, ViewParamWhilePlayingMovesTheView)
{
    SKIP_UNLESS_HOST_FILTERS();
    // 50 frames at 25 per second last two seconds, which leaves room to change the view in the
    // middle of playing.
    MakeFisheyeClip(50);
    const std::string strFlat = std::string(kLens) + ":output=flat:reset_rot=1:yaw=";
    // No field of view is set before playing, so the view starts at 90 degrees. The zoom of 1.5
    // set later makes it 90 / 1.5 = 60, as the second graph has it.
    const auto vecBefore = GraphMd5(m_pathFish, strFlat + "25:pitch=-15:d_fov=90:w=192:h=160");
    const auto vecAfter = GraphMd5(m_pathFish, strFlat + "-40:pitch=10:d_fov=60:w=192:h=160");
    SRecorder rec;
    const int h = OpenWatched(m_pathFish, rec);
    ASSERT_NE(-1, h);
    // One decoding thread: this case runs under ThreadSanitizer too.
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);
    int nSub = 0;
    SViewRecorder view;
    ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nSub, 0, ZPP_FEC_VIEW_PTZ));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_PAN, 25.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_TILT, -15.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetCallBack)(h, nSub, reinterpret_cast<void*>(&SViewRecorder::OnPicture), &view));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    // Makes sure pictures of the old view have been delivered before it is moved.
    ASSERT_TRUE(view.WaitFor(5));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_PAN, -40.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_TILT, 10.0f));
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_ZOOM, 1.5f));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);
    // Every picture came, each the old view or the new one, the new from
    // one picture on.
    ASSERT_EQ(50u, view.vecMd5.size());
    // The size stands for "no new picture found yet".
    std::size_t nFirstNew = view.vecMd5.size();
    for (std::size_t i = 0; i < view.vecMd5.size(); ++i) {
        const unsigned n = view.vecFrames[i];
        // Checks that no picture was lost, repeated or out of order, and so that n is the right
        // index into both expected lists.
        ASSERT_EQ(i, n);
        if (nFirstNew == view.vecMd5.size() && view.vecMd5[i] == vecAfter[n]) {
            nFirstNew = i;
        }
        // If the first new picture is number 7, pictures 0 to 6 must match the old view and all
        // from 7 on the new one, so falling back to the old view fails.
        EXPECT_EQ(i < nFirstNew ? vecBefore[n] : vecAfter[n], view.vecMd5[i]) << "picture " << i;
    }
    // Also fails if the new view never appeared, as nFirstNew is then still 50.
    EXPECT_LT(nFirstNew, 40u);
}

// No ffmpeg graph is compared here, so this test is not limited to the host build.
TEST_F(ZentImageTest, BadValuesAreRefusedAndViewsGoWithTheirPort)
{
    SRecorder rec;
    const int h = OpenWatched(m_pathFish, rec);
    ASSERT_NE(-1, h);
    CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1);  // as above
    int nSub = 0;
    ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nSub, 0, ZPP_FEC_VIEW_PTZ));
    int nFreed = 0;
    // Made and deleted at once, to have a sub-port number that was valid and no longer is.
    ASSERT_EQ(0, CALL(TPLAY_FEC_GetSubPort)(h, &nFreed, ZPP_FEC_MOUNT_WALL, ZPP_FEC_VIEW_WALL_180));
    ASSERT_EQ(0, CALL(TPLAY_FEC_DelSubPort)(h, nFreed));
    ZPP_FEC_PARAM stBadFov{-1, -1, 0, 20.0f, ZPP_FEC_MOUNT_CEILING};
    ZPP_FEC_PARAM stBadMount{-1, -1, 0, 180.0f, 7};
    // The last value is gamma in percent: 150 stands for 1.5 in the enhancement test, so 5 would
    // be 0.05.
    ZPP_VIE_PARA stBadVie{40, 50, 30, 0, 5};
    ZPP_SR_CONFIG stBadSr{5, ZPP_SR_KERNEL_LANCZOS};
    int nBadAngle = 45;
    float f = 0;
    // The library itself refuses the null records it checks.
    const unsigned kLib = TPLAY_ERR_PARAM;
    struct SCase {
        const char* pszName;
        std::function<int()> fn;
        // Entries that name no error expect this one; those with kLib at the end override it.
        unsigned nError = ZPP_ERR_PARAM;
    };
    const std::vector<SCase> vecCases = {
        {"unknown layout", [&] { return CALL(TPLAY_FEC_SetConfig)(h, 9); }},
        {"unknown view kind",
         [&] {
             int n;
             return CALL(TPLAY_FEC_GetSubPort)(h, &n, 0, 99);
         }},
        {"null sub-port", [&] { return CALL(TPLAY_FEC_GetSubPort)(h, nullptr, 0, ZPP_FEC_VIEW_PTZ); }, kLib},
        {"pan out of range", [&] { return CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_PAN, 200.0f); }},
        {"zoom out of range", [&] { return CALL(TPLAY_FEC_SetViewParam)(h, nSub, ZPP_FEC_VP_ZOOM, 0.5f); }},
        {"unknown view value", [&] { return CALL(TPLAY_FEC_SetViewParam)(h, nSub, 42, 1.0f); }},
        {"freed sub-port", [&] { return CALL(TPLAY_FEC_SetViewParam)(h, nFreed, ZPP_FEC_VP_PAN, 1.0f); }},
        {"freed sub-port twice", [&] { return CALL(TPLAY_FEC_DelSubPort)(h, nFreed); }},
        {"freed sub-port window", [&] { return CALL(TPLAY_FEC_SetWnd)(h, nFreed, nullptr); }},
        {"freed sub-port read", [&] { return CALL(TPLAY_FEC_GetViewParam)(h, nFreed, ZPP_FEC_VP_PAN, &f); }},
        {"null value", [&] { return CALL(TPLAY_FEC_GetViewParam)(h, nSub, ZPP_FEC_VP_PAN, nullptr); }},
        {"null lens", [&] { return CALL(TPLAY_FEC_SetParam)(h, 0, nullptr); }, kLib},
        {"null lens read", [&] { return CALL(TPLAY_FEC_GetParam)(h, 0, nullptr); }, kLib},
        {"lens fov", [&] { return CALL(TPLAY_FEC_SetParam)(h, 0, &stBadFov); }},
        {"lens mount", [&] { return CALL(TPLAY_FEC_SetParam)(h, 0, &stBadMount); }},
        {"strength", [&] { return CALL(TPLAY_FEC_SetCorrectEffect)(h, nSub, ZPP_FEC_EFFECT_STRENGTH, 3.0f); }},
        {"unknown module", [&] { return CALL(TPLAY_VIE_SetModuConfig)(h, 0x40, 1); }},
        {"null region", [&] { return CALL(TPLAY_VIE_SetRegion)(h, 0, nullptr); }},
        {"gamma", [&] { return CALL(TPLAY_VIE_SetParaConfig)(h, &stBadVie); }},
        {"null strengths", [&] { return CALL(TPLAY_VIE_GetParaConfig)(h, nullptr); }},
        {"factor", [&] { return CALL(TPLAY_SR_SetConfig)(h, 0, &stBadSr); }},
        {"null factor", [&] { return CALL(TPLAY_SR_GetConfig)(h, 0, nullptr); }},
        {"angle", [&] { return CALL(TPLAY_SR_Rotate)(h, &nBadAngle); }},
        {"null capture", [&] { return CALL(TPLAY_SR_Capture)(h, 0, nullptr); }},
    };
    for (const auto& c : vecCases) {
        EXPECT_EQ(-1, c.fn()) << c.pszName;
        // Read straight after the refused call, before another call can set a different error.
        EXPECT_EQ(c.nError, CALL(TPLAY_GetLastError)()) << c.pszName;
    }
    // A view left open, with its callback, while playing: freed with the
    // port (the sanitizers see a leak or a late call).
    SViewRecorder view;
    // The refused calls above must have left this sub-port usable.
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetCallBack)(h, nSub, reinterpret_cast<void*>(&SViewRecorder::OnPicture), &view));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(view.WaitFor(1));
    // Freed without TPLAY_Stop, while pictures are still coming.
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    const std::size_t nSeen = view.vecMd5.size();
    // At 25 pictures a second 100 ms is two and a half picture intervals, enough for a late
    // callback to show up as a higher count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(nSeen, view.vecMd5.size());
}

TEST_F(ZentImageTest, EachEnhancementModuleIsItsDocumentedGraph)
{
    SKIP_UNLESS_HOST_FILTERS();
    struct SCase {
        unsigned nModules;
        ZPP_VIE_PARA stPara;
        std::string strGraph;
    };
    // The strengths are scaled differently: denoise 60 / 10 = 6, sharpen 75 / 50 = 1.5, defog 1 +
    // 40 / 100 = 1.4, brightness -20 / 100 = -0.2 and gamma 150 / 100 = 1.5. The last case also
    // fixes the order in which modules are chained: denoise, sharpen, defog, brightness.
    const std::vector<SCase> vecCases = {
        {ZPP_VIE_MODULE_DENOISE, {60, 50, 30, 0, 100}, "hqdn3d=6"},
        {ZPP_VIE_MODULE_SHARPEN, {40, 75, 30, 0, 100}, "unsharp=5:5:1.5"},
        {ZPP_VIE_MODULE_DEFOG, {40, 50, 40, 0, 100}, "eq=contrast=1.4:saturation=1.4"},
        {ZPP_VIE_MODULE_BRIGHTNESS, {40, 50, 30, -20, 150}, "eq=brightness=-0.2:gamma=1.5"},
        {ZPP_VIE_MODULE_DENOISE | ZPP_VIE_MODULE_SHARPEN | ZPP_VIE_MODULE_DEFOG | ZPP_VIE_MODULE_BRIGHTNESS,
         {40, 50, 30, 10, 100},
         "hqdn3d=4,unsharp=5:5:1,eq=contrast=1.3:saturation=1.3,eq=brightness=0.1:gamma=1"},
    };
    for (const SCase& c : vecCases) {
        SCOPED_TRACE(c.strGraph);
        const auto vecExpected = GraphMd5(m_pathFish, c.strGraph);
        EXPECT_EQ(vecExpected, Shown([&](int h) {
                      ASSERT_EQ(0, CALL(TPLAY_VIE_SetParaConfig)(h, const_cast<ZPP_VIE_PARA*>(&c.stPara)));
                      // Each module is switched on by a call of its own, so the mask read back
                      // below shows that a later call keeps the earlier ones on. The loop relies
                      // on brightness being the highest bit.
                      for (unsigned nBit = 1; nBit <= ZPP_VIE_MODULE_BRIGHTNESS; nBit <<= 1) {
                          if (c.nModules & nBit) {
                              ASSERT_EQ(0, CALL(TPLAY_VIE_SetModuConfig)(h, static_cast<int>(nBit), 1));
                          }
                      }
                      unsigned nOn = 0;
                      ASSERT_EQ(0, CALL(TPLAY_VIE_GetModuConfig)(h, &nOn));
                      EXPECT_EQ(c.nModules, nOn);
                  }));
    }
}

TEST_F(ZentImageTest, RegionLeavesThePixelsOutsideItAlone)
{
    SKIP_UNLESS_HOST_FILTERS();
    // The rectangle is cut out, sharpened and brightened, then laid back at the same place.
    // Sharpness 100 / 50 = 2 and brightness 30 / 100 = 0.3 come from the values set below.
    const auto vecExpected =
        GraphMd5(m_pathFish,
                 "split[o][i];[i]crop=60:40:40:30,unsharp=5:5:2,eq=brightness=0.3:gamma=1[e];[o][e]overlay=40:30");
    // The picture outside the rectangle: the decoded one, blacked inside.
    const std::string strOutside = "drawbox=x=40:y=30:w=60:h=40:color=black:t=fill";
    const auto vecDecodedOutside = GraphMd5(m_pathFish, strOutside);
    const auto vecShown = Shown([&](int h) {
        ZPP_VIE_PARA stPara{40, 100, 30, 30, 100};
        ASSERT_EQ(0, CALL(TPLAY_VIE_SetParaConfig)(h, &stPara));
        ASSERT_EQ(0, CALL(TPLAY_VIE_SetModuConfig)(h, ZPP_VIE_MODULE_SHARPEN | ZPP_VIE_MODULE_BRIGHTNESS, 1));
        // In yuv420p one chroma sample covers 2x2 pixels, so odd edges would split samples;
        // rounding down leaves a rectangle of 60x40.
        ZPP_RECT stRect{41, 31, 101, 71};  // taken to even edges: 40,30 .. 100,70
        ASSERT_EQ(0, CALL(TPLAY_VIE_SetRegion)(h, 0, &stRect));
    });
    EXPECT_EQ(vecExpected, vecShown);
    // So outside the rectangle the picture is the decoded one: ffmpeg's
    // through the same graph is.
    const auto vecGraphOutside =
        GraphMd5(m_pathFish,
                 "split[o][i];[i]crop=60:40:40:30,unsharp=5:5:2,eq=brightness=0.3:gamma=1[e];[o][e]overlay=40:30," +
                     strOutside);
    EXPECT_EQ(vecDecodedOutside, vecGraphOutside);
}

TEST_F(ZentImageTest, UpscalingAndItsCaptureAreTheScaleFilter)
{
    // Scaling comes before turning: 192x160 becomes 384x320, then 320x384. Only the scale and
    // transpose filters are used, and this test runs on both builds.
    const auto vecExpected = GraphMd5(m_pathFish, "scale=iw*2:ih*2:flags=spline,transpose=clock");
    const std::filesystem::path pathBmp = m_dir.Path() / "sr.bmp";
    const std::filesystem::path pathRegion = m_dir.Path() / "region.bmp";
    const auto vecShown = Shown([&](int h) {
        ZPP_SR_CONFIG stSr{2, ZPP_SR_KERNEL_SPLINE};
        ASSERT_EQ(0, CALL(TPLAY_SR_SetConfig)(h, 0, &stSr));
        int nAngle = 90;
        ASSERT_EQ(0, CALL(TPLAY_SR_Rotate)(h, &nAngle));
        ZPP_SR_CONFIG stBack{};
        ASSERT_EQ(0, CALL(TPLAY_SR_GetConfig)(h, 0, &stBack));
        EXPECT_EQ(2, stBack.nFactor);
        EXPECT_EQ(ZPP_SR_KERNEL_SPLINE, stBack.nKernel);
        ZPP_SR_CAPTURE stCapture{nullptr, {}};
        // The capture record holds only a pointer into this string, so the string must live until
        // the call is done.
        const std::string strPath = ToUtf8(pathBmp);
        stCapture.pszPath = strPath.c_str();
        // The refused null must leave the angle at 90, since the pictures are still expected to be
        // turned clockwise.
        EXPECT_EQ(-1, CALL(TPlay_SR_Rotate)(h, nullptr));
        EXPECT_EQ(-1, CALL(TPLAY_SR_Capture)(h, 0, &stCapture));  // no picture yet
        EXPECT_EQ(ZPP_ERR_NO_PICTURE, CALL(TPLAY_GetLastError)());
    });
    EXPECT_EQ(vecExpected, vecShown);

    // The capture of the picture left after playing, and of a rectangle.
    SRecorder rec;
    const int h = OpenWatched(m_pathFish, rec);
    ASSERT_NE(-1, h);
    ZPP_SR_CONFIG stSr{3, ZPP_SR_KERNEL_LANCZOS};
    ASSERT_EQ(0, CALL(TPLAY_SR_SetConfig)(h, 0, &stSr));
    int nAngle = 270;
    ASSERT_EQ(0, CALL(TPlay_SR_Rotate)(h, &nAngle));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    // The port is neither stopped nor freed at the end of the file, so its last picture is still
    // there to capture.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    const std::string strPath = ToUtf8(pathBmp);
    const std::string strRegion = ToUtf8(pathRegion);
    // An empty rectangle asks for the whole picture. The other is left, top, right, bottom: 50 -
    // 10 = 40 wide and 40 - 20 = 20 high.
    ZPP_SR_CAPTURE stWhole{strPath.c_str(), {}};
    ZPP_SR_CAPTURE stPart{strRegion.c_str(), {10, 20, 50, 40}};
    ASSERT_EQ(0, CALL(TPLAY_SR_Capture)(h, 0, &stWhole)) << std::hex << CALL(TPLAY_GetLastError)();
    ASSERT_EQ(0, CALL(TPLAY_SR_Capture)(h, 0, &stPart)) << std::hex << CALL(TPLAY_GetLastError)();
    // Larger than the picture (one only past its edge is moved inside).
    const std::string strTooLarge = ToUtf8(m_dir.Path() / "large.bmp");
    ZPP_SR_CAPTURE stOutside{strTooLarge.c_str(), {0, 0, 400, 300}};
    EXPECT_EQ(-1, CALL(TPLAY_SR_Capture)(h, 0, &stOutside));
    EXPECT_EQ(ZPP_ERR_FILTER, CALL(TPLAY_GetLastError)());
    CALL(TPLAY_FreePlayHandle)(h);
    // Rotated by 270: width and height change places.
    for (const auto& c : {std::make_tuple(pathBmp, 160 * 3, 192 * 3), std::make_tuple(pathRegion, 20 * 3, 40 * 3)}) {
        const auto map = FfprobeStream(std::get<0>(c), "v:0");
        EXPECT_EQ(std::to_string(std::get<1>(c)), map.at("width"));
        EXPECT_EQ(std::to_string(std::get<2>(c)), map.at("height"));
    }
}

}  // namespace tolmtest
