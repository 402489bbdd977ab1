// The plugin under Wine decodes as the host's ffmpeg does. ffmpeg cannot be
// started from inside a Wine process (Wine gives no exit status of a host
// program), so the host makes the clips and their frame hashes before these
// tests run (MakeHostVideo.cmake, a ctest fixture), and the tests convert
// and play them through the library and the plugin.
#include <fstream>
#include <sstream>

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
                         [](const ::testing::TestParamInfo<SHostClip>& info) {
                             std::string strName = info.param.pszName;
                             strName = strName.substr(0, strName.find('.'));
                             return strName + (info.param.bFile ? "_File" : "_Stream");
                         });

}  // namespace
