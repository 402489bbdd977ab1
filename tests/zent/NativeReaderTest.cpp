// The plugin's native reader through the real library: a frame header that
// claims more than follows hides none of the frames behind it, in a file and
// in a live stream whose end the application marks.
#include "ZentPlayerTest.h"

#include <fstream>

#include "Stage.h"
#include "packparse/FrameHeader.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

namespace {

struct SClaimCase {
    const char* pszName;
    std::uint32_t uClaim;  // payload bytes the header claims
    bool bFile;
};

const SClaimCase kClaims[] = {
    // More than the whole clip behind it: only the end of the input tells.
    {"Claim1MiBFile", 1u << 20, true},
    {"Claim1MiBStream", 1u << 20, false},
    // Above the plugin's frame limit.
    {"Claim17MiBFile", 17u << 20, true},
    {"Claim17MiBStream", 17u << 20, false},
};

void PrintTo(const SClaimCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

}  // namespace

class ZentLengthClaimTest : public ZentPlayerTest, public ::testing::WithParamInterface<SClaimCase> {};

TEST_P(ZentLengthClaimTest, EveryWholeFramePlays)
{
    const SClaimCase& c = GetParam();
    SVideoSpec spec;
    spec.nFrames = 50;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    ASSERT_EQ(50u, vecExpected.size());

    // The header packet and four pictures, then a header that checks but
    // whose frame is not there, then the rest of the clip.
    const auto frames = MakeNativeFrames(pathVideo);
    ASSERT_GT(frames.vecFrames.size(), 5u);
    std::vector<unsigned char> vecClaim(packparse::kFrameHeaderSize);
    packparse::SFrameInfo stInfo;
    stInfo.uType = packparse::kTypeVideo;
    stInfo.uCodec = packparse::kCodecH264;
    packparse::CFrameHeader::Encode(stInfo, c.uClaim, vecClaim.data());
    std::vector<unsigned char> vecStream(frames.vecHead);
    for (std::size_t i = 0; i < frames.vecFrames.size(); ++i) {
        if (i == 5) {
            vecStream.insert(vecStream.end(), vecClaim.begin(), vecClaim.end());
        }
        vecStream.insert(vecStream.end(), frames.vecFrames[i].begin(), frames.vecFrames[i].end());
    }

    SRecorder rec;
    int h = NewHandle(rec);
    if (c.bFile) {
        const auto pathFile = m_dir / "claim.native";
        std::ofstream(pathFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(vecStream.data()), static_cast<std::streamsize>(vecStream.size()));
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathFile).c_str()));
        WatchEnd(h, rec);
        EXPECT_EQ(vecExpected.size(), CALL(TPLAY_GetFileTotalFrames)(h));
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
        }
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    } else {
        FeedStream(h, vecStream, 4096);
        WatchEnd(h, rec);
    }
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded) << rec.vecDecoded.size() << " of " << vecExpected.size() << " pictures";
    }
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

INSTANTIATE_TEST_SUITE_P(Claims, ZentLengthClaimTest, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<SClaimCase>& info) { return info.param.pszName; });

}  // namespace tolmtest
