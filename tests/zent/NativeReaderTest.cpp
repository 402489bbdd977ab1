// The plugin's native reader through the real library: a frame header that
// claims more than follows hides none of the frames behind it, in a file and
// in a live stream whose end the application marks, and a live stream goes
// on when it is fed again after its end.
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

// A video frame header that checks, claiming uClaim payload bytes.
std::vector<unsigned char> ClaimHeader(std::uint32_t uClaim)
{
    std::vector<unsigned char> vec(packparse::kFrameHeaderSize);
    packparse::SFrameInfo stInfo;
    stInfo.uType = packparse::kTypeVideo;
    stInfo.uCodec = packparse::kCodecH264;
    packparse::CFrameHeader::Encode(stInfo, uClaim, vec.data());
    return vec;
}

void PrintTo(const SClaimCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

}  // namespace

class ZentNativeReaderTest : public ZentPlayerTest {
protected:
    // A clip of nFrames pictures as native frames, and ffmpeg's decode of it.
    nativemux::SNativeStream Clip(int nFrames, std::vector<std::string>& vecExpected)
    {
        SVideoSpec spec;
        spec.nFrames = nFrames;
        const auto pathVideo = MakeVideo(m_dir.Path(), spec);
        vecExpected = FfmpegFrameMd5(pathVideo);
        EXPECT_EQ(static_cast<std::size_t>(nFrames), vecExpected.size());
        return MakeNativeFrames(pathVideo);
    }
};

class ZentLengthClaimTest : public ZentNativeReaderTest, public ::testing::WithParamInterface<SClaimCase> {};

TEST_P(ZentLengthClaimTest, EveryWholeFramePlays)
{
    const SClaimCase& c = GetParam();
    std::vector<std::string> vecExpected;
    const auto frames = Clip(50, vecExpected);
    ASSERT_FALSE(HasFailure());
    // The header packet and four pictures, then a header that checks but
    // whose frame is not there, then the rest of the clip.
    ASSERT_GT(frames.vecFrames.size(), 5u);
    const std::vector<unsigned char> vecClaim = ClaimHeader(c.uClaim);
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

// A live stream ended with a claim still waiting, then fed again from a
// later group: the frames before the first end play at that end, and the
// stream goes on with the second part.
TEST_F(ZentNativeReaderTest, LiveStreamFedAgainAfterItsEndGoesOn)
{
    std::vector<std::string> vecExpected;
    const auto frames = Clip(48, vecExpected);
    ASSERT_FALSE(HasFailure());
    // The second part starts at the group of picture 24, with its header
    // packet when it has one.
    std::size_t nSplit = 0;
    for (std::size_t i = 0, nPictures = 0; i < frames.vecFrames.size(); ++i) {
        if (frames.vecFrames[i][packparse::kFrameOffType] != packparse::kTypeVideo) {
            continue;
        }
        if (nPictures++ == 24) {
            ASSERT_NE(0, frames.vecFrames[i][packparse::kFrameOffFlags] & packparse::kFlagKeyFrame);
            nSplit = i > 0 && frames.vecFrames[i - 1][packparse::kFrameOffType] == packparse::kTypeHeader ? i - 1 : i;
            break;
        }
    }
    ASSERT_GT(nSplit, 0u);
    std::vector<unsigned char> vecFirst(frames.vecHead);
    std::vector<unsigned char> vecSecond(frames.vecHead);  // FeedStream skips a head's 40 bytes
    for (std::size_t i = 0; i < frames.vecFrames.size(); ++i) {
        auto& vec = i < nSplit ? vecFirst : vecSecond;
        vec.insert(vec.end(), frames.vecFrames[i].begin(), frames.vecFrames[i].end());
    }
    const std::vector<unsigned char> vecClaim = ClaimHeader(1u << 20);
    vecFirst.insert(vecFirst.end(), vecClaim.begin(), vecClaim.end());

    SRecorder rec;
    int h = NewHandle(rec);
    FeedStream(h, vecFirst, 4096);
    WatchEnd(h, rec);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= 24; })) << rec.vecDecoded.size() << " pictures";
    FeedStream(h, vecSecond, 4096, false);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= vecExpected.size(); }))
        << rec.vecDecoded.size() << " of " << vecExpected.size() << " pictures";
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
    }
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

INSTANTIATE_TEST_SUITE_P(Claims, ZentLengthClaimTest, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<SClaimCase>& paramInfo) { return paramInfo.param.pszName; });

}  // namespace tolmtest
