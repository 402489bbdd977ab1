// A valid frame header whose length claims more than follows: the candidate
// is no frame once its trailer cannot be where the length says, whether the
// claim is larger than the buffer or runs past the end of the input, and
// every intact frame behind it comes out.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "PackParseTestUtil.h"

using namespace packparse;
using pptest::Bytes;
using pptest::CChunking;
using pptest::CParserHandle;
using pptest::SGot;
using pptest::SStream;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kPluginBuffer = 16 * 1024 * 1024;  // the play plugin's frame limit

// 50 video frames; frames 10, 20 and 49 carry no payload.
SStream Frames(std::size_t uPayload)
{
    SStream st;
    st.aHead = pptest::DefaultHead();
    std::mt19937 rng(5);
    for (std::uint32_t i = 0; i < 50; ++i) {
        SFrameInfo stInfo;
        stInfo.uType = kTypeVideo;
        stInfo.uFlags = i % 10 == 0 ? kFlagKeyFrame : 0;
        stInfo.uTimestamp = i * 40000ull;
        const bool bEmpty = i == 10 || i == 20 || i == 49;
        pptest::AppendFrame(st, 100 + i, stInfo, bEmpty ? 0 : uPayload / 2 + rng() % uPayload, rng);
    }
    return st;
}

// A header that checks, claiming uClaim payload bytes.
Bytes Claim(std::uint32_t uClaim)
{
    Bytes vec(kFrameHeaderSize);
    SFrameInfo stInfo;
    stInfo.uType = kTypeVideo;
    stInfo.uSequence = 7;
    CFrameHeader::Encode(stInfo, uClaim, vec.data());
    return vec;
}

struct SClaimCase {
    std::string strName;
    std::size_t uPayload;  // frame payloads around uPayload bytes
    std::size_t uBefore;   // the claim stands before this frame (50: behind the last)
    std::uint32_t uClaim;
    std::size_t uKeep;  // bytes of the claim's header that are there
};

void PrintTo(const SClaimCase& stCase, std::ostream* pOut)
{
    *pOut << stCase.strName;
}

const SClaimCase kCases[] = {
    // More than the claim follows: judged without the end of the input.
    {"1 MiB claim mid-stream", 50000, 20, 1 * kMiB, kFrameHeaderSize},
    {"1 MiB claim near the end", 600, 46, 1 * kMiB, kFrameHeaderSize},
    {"17 MiB claim", 600, 3, 17 * kMiB, kFrameHeaderSize},
    {"claim at the very end of the input", 600, 50, 1 * kMiB, kFrameHeaderSize},
    {"claim of an empty frame at the very end", 600, 50, 0, kFrameHeaderSize},
    {"header cut at the very end of the input", 600, 50, 1 * kMiB, 20},
};

class LengthClaimTest : public ::testing::TestWithParam<SClaimCase> {};

TEST_P(LengthClaimTest, EveryIntactFrameBehindTheClaimComesOut)
{
    const SClaimCase& stCase = GetParam();
    SStream st = Frames(stCase.uPayload);
    const Bytes vecClaim = Claim(stCase.uClaim);
    const std::size_t uAt =
        stCase.uBefore < st.vecFrames.size() ? st.vecFrames[stCase.uBefore].uOffset : st.vecData.size();
    st.vecData.insert(st.vecData.begin() + uAt, vecClaim.begin(), vecClaim.begin() + stCase.uKeep);
    for (std::size_t i = stCase.uBefore; i < st.vecFrames.size(); ++i) {
        st.vecFrames[i].uOffset += stCase.uKeep;
    }
    for (const int nBufSize : {ZENTANA_DEFAULT_BUFFER_SIZE, kPluginBuffer}) {
        const bool bTooLarge =
            kFrameOverhead + stCase.uClaim > static_cast<std::size_t>(nBufSize) && stCase.uKeep == kFrameHeaderSize;
        for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(33), CChunking::Fixed(4096),
                                     CChunking::Fixed(256 * 1024), CChunking::Whole(), CChunking::Random(3, 70000)}) {
            SCOPED_TRACE("buffer " + std::to_string(nBufSize) + ", " + stChunking.Name());
            CParserHandle stParser(nBufSize);
            std::vector<SGot> vecGot = stParser.Feed(st.vecData, stChunking);
            for (SGot& stGot : stParser.End()) {
                vecGot.push_back(std::move(stGot));
            }
            pptest::ExpectFrames(vecGot, st);
            ASSERT_FALSE(HasFailure());
            EXPECT_EQ(stParser.LastError(), bTooLarge ? ZENTANA_ERR_TOO_LARGE : ZENTANA_ERR_RESYNC);
            for (std::size_t k = 0; k < vecGot.size(); ++k) {
                const ZENTANA_PACKET& stPacket = vecGot[k].stPacket;
                const bool bBehind = k == stCase.uBefore;
                EXPECT_EQ((stPacket.nFlags & ZENTANA_PACKET_LOSS) != 0, bBehind) << "packet " << k;
                EXPECT_EQ(stPacket.nSkippedBytes, bBehind ? stCase.uKeep : 0u) << "packet " << k;
                EXPECT_EQ(stPacket.nLostPackets, 0u) << "packet " << k;
                EXPECT_EQ(stPacket.nStreamOffset, st.vecFrames[k].uOffset) << "packet " << k;
            }
            // The end leaves nothing held: the buffer is empty, nothing more comes.
            EXPECT_TRUE(stParser.End().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, LengthClaimTest, ::testing::ValuesIn(kCases), pptest::CaseName<SClaimCase>);

TEST(LengthClaimTest, ClaimsBeforeEveryFrameHideNone)
{
    // Every frame behind a claim of nearly the whole buffer: the buffer
    // holds a claim's length again and again while the frames behind it
    // come out, and those frames are cut by every chunk boundary.
    const int nBufSize = 4096;
    SStream st;
    st.aHead = pptest::DefaultHead();
    std::mt19937 rng(11);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Bytes vecClaim = Claim(nBufSize - static_cast<std::uint32_t>(kFrameOverhead) - rng() % 200);
        st.vecData.insert(st.vecData.end(), vecClaim.begin(), vecClaim.end());
        SFrameInfo stInfo;
        stInfo.uType = kTypeVideo;
        pptest::AppendFrame(st, i, stInfo, i % 7 == 0 ? 0 : rng() % 3000, rng);
    }
    for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(1400), CChunking::Whole(),
                                 CChunking::Random(6, 500), CChunking::Random(7, 5000)}) {
        SCOPED_TRACE(stChunking.Name());
        CParserHandle stParser(nBufSize);
        std::vector<SGot> vecGot = stParser.Feed(st.vecData, stChunking);
        for (SGot& stGot : stParser.End()) {
            vecGot.push_back(std::move(stGot));
        }
        pptest::ExpectFrames(vecGot, st);
        EXPECT_LE(stParser.BufferSpanSeen(), static_cast<std::size_t>(nBufSize));
    }
}

TEST(InputEndTest, CleanEndChangesNothingAndDataAfterItGoesOn)
{
    // A live stream ended, then fed again from a head: the frames of both
    // parts come out, the second part's head passed over.
    const SStream st = Frames(600);
    const std::size_t uSplit = st.vecFrames[25].uOffset;
    Bytes vecSecond(st.aHead.begin(), st.aHead.end());
    vecSecond.insert(vecSecond.end(), st.vecData.begin() + uSplit, st.vecData.end());
    for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(500), CChunking::Whole()}) {
        SCOPED_TRACE(stChunking.Name());
        CParserHandle stParser;
        std::vector<SGot> vecGot = stParser.Feed(Bytes(st.vecData.begin(), st.vecData.begin() + uSplit), stChunking);
        EXPECT_TRUE(stParser.End().empty());
        EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
        for (SGot& stGot : stParser.Feed(vecSecond, stChunking)) {
            vecGot.push_back(std::move(stGot));
        }
        pptest::ExpectFrames(vecGot, st);
        EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
        ASSERT_EQ(vecGot.size(), st.vecFrames.size());
        EXPECT_EQ(vecGot[25].stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u);
    }
}

TEST(InputEndTest, CutFrameAtAnEndIsNotCompletedByLaterData)
{
    // The first part ends inside frame 25; the rest of that frame arriving
    // later belongs to a new part and makes no frame with its beginning.
    const SStream st = Frames(600);
    const std::size_t uSplit = st.vecFrames[25].uOffset + 100;
    CParserHandle stParser;
    std::vector<SGot> vecGot =
        stParser.Feed(Bytes(st.vecData.begin(), st.vecData.begin() + uSplit), CChunking::Whole());
    EXPECT_TRUE(stParser.End().empty());
    EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_RESYNC);
    for (SGot& stGot : stParser.Feed(Bytes(st.vecData.begin() + uSplit, st.vecData.end()), CChunking::Whole())) {
        vecGot.push_back(std::move(stGot));
    }
    std::vector<std::size_t> vecWant;
    for (std::size_t i = 0; i < st.vecFrames.size(); ++i) {
        if (i != 25) {
            vecWant.push_back(i);
        }
    }
    pptest::ExpectFrames(vecGot, st, vecWant);
    ASSERT_EQ(vecGot.size(), vecWant.size());
    EXPECT_NE(vecGot[25].stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u);
    EXPECT_EQ(vecGot[25].stPacket.nLostPackets, 1u);
    EXPECT_EQ(vecGot[25].stPacket.nSkippedBytes, st.vecFrames[25].uLen);
}

TEST(InputEndTest, NullHandleIsRefused)
{
    EXPECT_EQ(ZENTANA_InputEnd(nullptr), 0);
}

}  // namespace
