// Analytics overlays drawn into real X windows of a private Xvfb: boxes and
// lines of known colours read back at the places the metadata, the rotation
// and the zoom put them, and absent when their drawing is off or the
// metadata is damaged.
#include <cmath>
#include <cstdlib>
#include <thread>

#include "Stage.h"
#include "Process.h"
#include "WindowDraws.h"
#include "XServer.h"
#include "ZentPlayerTest.h"
#include "packparse/Metadata.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr std::uint32_t kYellow = 0xFFFF00;

// 2 s of flat dark grey, so the overlay colours stand out.
std::filesystem::path MakeGrey(const std::filesystem::path& dir)
{
    const auto path = dir / "grey.mp4";
    std::string strErr;
    const int nRc =
        RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x404040:s=320x240:r=25:d=2",
                    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "25", path.string()},
                   nullptr, &strErr);
    if (nRc != 0) {
        throw std::runtime_error("ffmpeg failed: " + strErr);
    }
    return path;
}

// A box over the picture's middle half, a line across near its bottom.
std::string Overlay()
{
    packparse::SMetadata st;
    packparse::SMetaObject obj;
    obj.uId = 7;
    obj.nLeft = 2048;
    obj.nTop = 2048;
    obj.nRight = 6144;
    obj.nBottom = 6144;
    obj.bColor = true;
    obj.uColor = kMagenta;
    obj.strLabel = "car";
    st.vecObjects.push_back(obj);
    packparse::SMetaText text;
    text.stPos = {4096, 1000};
    text.strText = "AB";
    text.bColor = true;
    text.uColor = kYellow;
    st.vecTexts.push_back(text);
    packparse::SMetaRule rule;
    rule.vecPoints = {{0, 7000}, {8191, 7000}};
    rule.bColor = true;
    rule.uColor = kCyan;
    st.vecRules.push_back(rule);
    return packparse::CMetadata::ToJson(st);
}

// True when a pixel within nRadius of (x, y) has the colour.
bool ColourNear(const SRgbImage& img, int x, int y, std::uint32_t uColor, int nRadius)
{
    for (int dy = -nRadius; dy <= nRadius; ++dy) {
        for (int dx = -nRadius; dx <= nRadius; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px < 0 || py < 0 || px >= img.nWidth || py >= img.nHeight) {
                continue;
            }
            const std::uint8_t* p = &img.vecRgb[(static_cast<std::size_t>(py) * img.nWidth + px) * 3];
            if (std::abs(p[0] - static_cast<int>((uColor >> 16) & 0xFF)) <= 8 &&
                std::abs(p[1] - static_cast<int>((uColor >> 8) & 0xFF)) <= 8 &&
                std::abs(p[2] - static_cast<int>(uColor & 0xFF)) <= 8) {
                return true;
            }
        }
    }
    return false;
}

struct SPoint {
    int x, y;
    std::uint32_t uColor;
    bool bThere;
    const char* pszWhat;
    int nRadius = 3;
};

void ExpectPoints(const SRgbImage& img, const std::vector<SPoint>& vec)
{
    ASSERT_GT(img.nWidth, 0);
    for (const auto& pt : vec) {
        EXPECT_EQ(pt.bThere, ColourNear(img, pt.x, pt.y, pt.uColor, pt.nRadius))
            << pt.pszWhat << " at " << pt.x << "," << pt.y;
    }
}

}  // namespace

class ZentOverlayWindowTest : public ZentPlayerTest {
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

    // A handle playing a native file of the grey clip with the metadata
    // (one packet every 200 ms) into win, paused on a drawn picture.
    int PlayPaused(unsigned long win, SDraws& draws, const std::string& strMeta)
    {
        nativemux::SMuxOptions opt;
        for (std::int64_t t = 0; t < 2000000; t += 200000) {
            opt.vecMetadata.emplace_back(t, strMeta);
        }
        const auto path = MakeNativeFile(MakeGrey(m_dir.Path()), m_dir.Path() / "grey.native", nullptr, opt);
        return PlayPausedInWindow(Lib(), path, win, draws);
    }
    void Drawn(SDraws& draws, const std::function<void()>& fnChange) { ExpectDrawnAgain(draws, fnChange); }

    CXServer* m_pX = nullptr;
};

// Off by default; on, the box and the line stand where the metadata puts
// them, and follow rotation and zoom; callbacks still get the plain picture.
TEST_F(ZentOverlayWindowTest, BoxesAndLinesFollowRotationAndZoom)
{
    const unsigned long win = m_pX->NewWindow(0, 0, kW, kH);
    SDraws draws;
    const int h = PlayPaused(win, draws, Overlay());

    // The box: picture pixels (80, 60) to (240, 180); the line at row 205.
    // The text "AB" from (160, 29); the label "car" above the box, from (80, 48).
    ExpectPoints(m_pX->Capture(win), {{160, 60, kMagenta, false, "no box while off"},
                                      {40, 205, kCyan, false, "no line while off"},
                                      {168, 34, kYellow, false, "no text while off", 8}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_OBJECTS, 1)); });
    ExpectPoints(m_pX->Capture(win), {{160, 60, kMagenta, true, "top edge"},
                                      {160, 179, kMagenta, true, "bottom edge"},
                                      {80, 120, kMagenta, true, "left edge"},
                                      {239, 120, kMagenta, true, "right edge"},
                                      {160, 120, kMagenta, false, "inside"},
                                      {40, 205, kCyan, false, "rules still off"}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateDataEx)(h, ZPP_PRIVATE_RULES, ZPP_RULE_LINE, 1)); });
    ExpectPoints(m_pX->Capture(win), {{40, 205, kCyan, true, "line"},
                                      {300, 205, kCyan, true, "line"},
                                      {92, 52, kMagenta, false, "no label yet", 6}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_TEXT, 1)); });
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetOverlayPriInfoFlag)(h, ZPP_OVERLAY_LABEL, 1)); });
    ExpectPoints(m_pX->Capture(win), {{168, 34, kYellow, true, "text", 8},
                                      {92, 52, kMagenta, true, "label", 6},
                                      {168, 60, kYellow, false, "text elsewhere", 8}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetOverlayPriInfoFlag)(h, ZPP_OVERLAY_LABEL, 0)); });
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_TEXT, 0)); });

    // On its side, 240x320 in 320x240: scaled by 3/4, 70 pixels from the
    // left; picture (x, y) lands at (70 + (240 - y) * 3/4, x * 3/4).
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetRotateAngle)(h, 90)); });
    ExpectPoints(m_pX->Capture(win), {{160, 60, kMagenta, true, "top edge"},
                                      {160, 179, kMagenta, true, "bottom edge"},
                                      {115, 120, kMagenta, true, "left edge"},
                                      {204, 120, kMagenta, true, "right edge"},
                                      {160, 120, kMagenta, false, "inside"},
                                      {96, 120, kCyan, true, "line, now upright"},
                                      {80, 60, kMagenta, false, "where it stood unturned"}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetRotateAngle)(h, 0)); });

    // The picture's top left quarter fills the window: twice the size, the
    // box's top left corner at (160, 120), the rest cut off.
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_EnterDigitalZoom)(h, nullptr, nullptr, nullptr)); });
    ZPP_RECT stZoom{0, 0, 160, 120};
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_SetDisplayZoom)(h, &stZoom)); });
    ExpectPoints(m_pX->Capture(win), {{240, 120, kMagenta, true, "top edge"},
                                      {160, 200, kMagenta, true, "left edge"},
                                      {160, 60, kMagenta, false, "the unzoomed top edge"},
                                      {40, 205, kCyan, false, "the line is outside the zoom"}});
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_LeaveDigitalZoom)(h)); });

    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_OBJECTS, 0)); });
    ExpectPoints(m_pX->Capture(win), {{160, 60, kMagenta, false, "box off again"}, {40, 205, kCyan, true, "line"}});

    // A snapshot is the decoded picture: no overlay in it.
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_OBJECTS, 1)); });
    unsigned int nSize = 0;
    std::vector<unsigned char> vecBmp(kW * kH * 4 + 1024);
    ASSERT_EQ(0, CALL(TPLAY_GetBMP)(h, vecBmp.data(), static_cast<int>(vecBmp.size()), &nSize));
    ASSERT_GT(nSize, 54u);
    bool bMagenta = false;
    const unsigned nOff = vecBmp[10] | (vecBmp[11] << 8) | (vecBmp[12] << 16);
    const int nBits = vecBmp[28];
    for (unsigned i = nOff; i + 2 < nSize; i += nBits / 8) {
        bMagenta = bMagenta || (vecBmp[i] > 200 && vecBmp[i + 1] < 60 && vecBmp[i + 2] > 200);
    }
    EXPECT_FALSE(bMagenta) << "the snapshot holds the overlay";
    CALL(TPLAY_FreePlayHandle)(h);
}

// Metadata outside the schema is never drawn.
TEST_F(ZentOverlayWindowTest, DamagedMetadataIsNotDrawn)
{
    const unsigned long win = m_pX->NewWindow(0, 0, kW, kH);
    SDraws draws;
    const int h =
        PlayPaused(win, draws, "{\"objects\":[{\"id\":1,\"rect\":[2048,2048,9000,6144],\"color\":\"#FF00FF\"}]}");
    Drawn(draws, [&] { EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, ZPP_PRIVATE_OBJECTS, 1)); });
    ExpectPoints(m_pX->Capture(win), {{160, 60, kMagenta, false, "top edge"}, {80, 120, kMagenta, false, "left edge"}});
    CALL(TPLAY_FreePlayHandle)(h);
}

}  // namespace tolmtest
