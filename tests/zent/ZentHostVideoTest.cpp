// The plugin under Wine decodes as the host's ffmpeg does. ffmpeg cannot be
// started from inside a Wine process (Wine gives no exit status of a host
// program), so the host makes the clips and their frame hashes before these
// tests run (MakeHostVideo.cmake, a ctest fixture), and the tests convert
// and play them through the library and the plugin.
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Stage.h"
#include "ZentPlayerTest.h"

namespace fs = std::filesystem;
using namespace tolmtest;

#define CALL(name) TPLAY_FN(Lib(), name)

namespace {

// The video hashes of a framemd5 file: the last field of each line of
// stream 0, in order.
std::vector<std::string> ReadFrameMd5(const fs::path& path)
{
    std::vector<std::string> vecMd5;
    std::ifstream in(path);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty() || strLine[0] == '#' || strLine.compare(0, 2, "0,") != 0) {
            continue;
        }
        const std::string::size_type pos = strLine.find_last_of(", ");
        vecMd5.push_back(strLine.substr(pos + 1));
    }
    return vecMd5;
}

struct SHostClip {
    const char* pszName;
    bool bFile;  // opened as a file, else fed as a native stream
};

class ZentHostVideo : public ZentPlayerTest, public ::testing::WithParamInterface<SHostClip> {
protected:
    // No ffmpeg in this process: the clips are the host's.
    void SetUp() override
    {
        m_pLib = std::make_unique<CPlayctrlLib>(CPlayctrlLib::FromFile(TOLM_TEST_BUILD_LIBRARY));
        ASSERT_EQ(0, CALL(TPLAY_Init)());
    }
};

TEST_P(ZentHostVideo, PicturesMatchTheHostsFfmpeg)
{
    const fs::path pathClip = fs::u8path(TOLM_TEST_HOST_VIDEO_DIR) / GetParam().pszName;
    const auto vecExpected = ReadFrameMd5(fs::path(pathClip) += ".framemd5");
    ASSERT_FALSE(vecExpected.empty()) << "no frame hashes beside " << ToUtf8(pathClip);

    SRecorder rec;
    const int h = NewHandle(rec);
    if (GetParam().bFile) {
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathClip).c_str()));
        WatchEnd(h, rec);
        ASSERT_EQ(vecExpected.size(), CALL(TPLAY_GetFileTotalFrames)(h));
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
        }
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    } else {
        FeedStream(h, MakeNativeStream(pathClip), 997);
        WatchEnd(h, rec);
    }
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= vecExpected.size() && rec.nFileEnds > 0; }))
        << rec.vecDecoded.size() << " of " << vecExpected.size() << " pictures";
    EXPECT_EQ(vecExpected, rec.vecDecoded);
    EXPECT_EQ(ZPP_PIXEL_I420, rec.vecInfos.front().nPixelFormat);
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

INSTANTIATE_TEST_SUITE_P(Clips, ZentHostVideo,
                         ::testing::Values(SHostClip{"h264.mp4", false}, SHostClip{"h264.mp4", true},
                                           SHostClip{"h265.mkv", false}, SHostClip{"mjpeg.avi", true}),
                         [](const ::testing::TestParamInfo<SHostClip>& paramInfo) {
                             std::string strName = paramInfo.param.pszName;
                             strName = strName.substr(0, strName.find('.'));
                             return strName + (paramInfo.param.bFile ? "_File" : "_Stream");
                         });

// The fisheye panorama under Wine: the plugin's libavfilter build against
// the host's v360 on the same clip, picture by picture.
class ZentHostFisheye : public ZentHostVideo {
protected:
    struct SShown {
        std::mutex mtx;
        std::vector<std::string> vecPictures;
        int nEnds = 0;
    };
    static void OnShown(int, void* pBuf, int nSize, void*, void* pUser)
    {
        auto* p = static_cast<SShown*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecPictures.emplace_back(static_cast<const char*>(pBuf), static_cast<std::size_t>(nSize));
    }
    static void OnEnd(int, void* pUser)
    {
        auto* p = static_cast<SShown*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        ++p->nEnds;
    }
};

// Peak signal to noise ratio of two pictures of 8-bit samples, in dB.
double Psnr(const std::string& a, const std::string& b)
{
    double dSum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        dSum += d * d;
    }
    return dSum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / dSum);
}

TEST_P(ZentHostFisheye, PanoramaMatchesTheHostsV360)
{
    const fs::path pathClip = fs::u8path(TOLM_TEST_HOST_VIDEO_DIR) / GetParam().pszName;
    std::ifstream in(fs::path(pathClip) += ".panorama.yuv", std::ios::binary);
    const std::string strExpected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t nPicture = 320 * 80 * 3 / 2;
    ASSERT_EQ(10 * nPicture, strExpected.size()) << "no panorama beside " << ToUtf8(pathClip);
    SShown shown;
    const int h = CALL(TPLAY_GetPlayHandle)("zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathClip).c_str()));
    CALL(TPLAY_SetFileEndCallback)(h, &ZentHostFisheye::OnEnd, &shown);
    CALL(TPLAY_SetDisplayCallBackYUV)(h, reinterpret_cast<void*>(&ZentHostFisheye::OnShown), &shown);
    ASSERT_EQ(0, CALL(TPLAY_FEC_SetConfig)(h, ZPP_FEC_LAYOUT_PANORAMA_360));
    ASSERT_EQ(0, CALL(TPLAY_FEC_Enable)(h));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> lock(shown.mtx);
            if (shown.nEnds > 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    ASSERT_EQ(10u, shown.vecPictures.size());
    for (std::size_t i = 0; i < shown.vecPictures.size(); ++i) {
        ASSERT_EQ(nPicture, shown.vecPictures[i].size());
        EXPECT_GE(Psnr(shown.vecPictures[i], strExpected.substr(i * nPicture, nPicture)), 45.0) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ZentHostFisheye, ::testing::Values(SHostClip{"fisheye.mp4", true}),
                         [](const ::testing::TestParamInfo<SHostClip>&) { return std::string("Ceiling"); });

}  // namespace
