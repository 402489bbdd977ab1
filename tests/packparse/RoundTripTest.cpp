// Writer output parsed back packet for packet, whatever the chunking.
#include <algorithm>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "PackParseTestUtil.h"

using namespace packparse;
using pptest::Bytes;
using pptest::CChunking;
using pptest::CParserHandle;
using pptest::SGot;
using pptest::SStream;

namespace {

// Frames of up to 70,000 bytes: larger than most chunks below.
const SStream& Stream()
{
    // Built on first use and then shared, so the tests here compare against the same bytes and
    // offsets.
    static const SStream st = pptest::MakeStream(7, 6);
    return st;
}

// Gives 23 cases: 16 fixed sizes, the whole stream at once, and two random runs for each of three
// seeds.
std::vector<CChunking> Chunkings()
{
    std::vector<CChunking> vec;
    // Around the frame header (32), the overhead (36) and the head (40).
    for (std::size_t u : {1, 2, 3, 4, 5, 31, 32, 33, 35, 36, 37, 40, 100, 1000, 4096, 65536}) {
        vec.push_back(CChunking::Fixed(u));
    }
    vec.push_back(CChunking::Whole());
    for (std::uint32_t uSeed : {1u, 2u, 3u}) {
        // The small limit cuts larger frames into many pieces, while the large one also allows
        // chunks that hold several frames.
        vec.push_back(CChunking::Random(uSeed, 200));
        vec.push_back(CChunking::Random(uSeed, 150000));
    }
    return vec;
}

// Feed copies the parameter, so both tests below see the same random sizes for a given case.
class ChunkingTest : public ::testing::TestWithParam<CChunking> {};

TEST_P(ChunkingTest, YieldsEveryFrameOnceInOrder)
{
    CParserHandle stParser;
    const auto vecGot = stParser.Feed(Stream().vecData, GetParam());
    pptest::ExpectFrames(vecGot, Stream());
    // The payloads carry planted start codes and fake headers. On this undamaged stream they must
    // cause no error, loss mark or skipped byte, however the chunks fall.
    EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
    for (const SGot& st : vecGot) {
        EXPECT_EQ(st.stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u);
        EXPECT_EQ(st.stPacket.nLostPackets, 0u);
        EXPECT_EQ(st.stPacket.nSkippedBytes, 0u);
    }
}

TEST_P(ChunkingTest, PacketsWrittenOutAgainAreTheStream)
{
    CParserHandle stParser;
    Bytes vecOut;
    for (const SGot& st : stParser.Feed(Stream().vecData, GetParam())) {
        // The offset must equal the bytes handed out before this packet: 0 for the first, and 70
        // for the second if the first frame has 70 bytes. A gap or an overlap shows up here at
        // once.
        EXPECT_EQ(st.stPacket.nStreamOffset, vecOut.size());
        vecOut.insert(vecOut.end(), st.vecFrame.begin(), st.vecFrame.end());
    }
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both buffers.
    EXPECT_TRUE(vecOut == Stream().vecData);
}

INSTANTIATE_TEST_SUITE_P(Chunkings, ChunkingTest, ::testing::ValuesIn(Chunkings()),
                         [](const ::testing::TestParamInfo<CChunking>& paramInfo) {
                             std::string str = paramInfo.param.Name();
                             // Test names can't hold spaces, so "random 1 up to 200" becomes
                             // "random_1_up_to_200".
                             std::replace(str.begin(), str.end(), ' ', '_');
                             return str;
                         });

// Calls FeedChunk on the stream's own memory, since Feed would put a scratch copy in between and
// the pointer comparison below would mean nothing.
TEST(RoundTripTest, PacketInsideTheChunkIsNotCopied)
{
    CParserHandle stParser;
    const Bytes& vecData = Stream().vecData;
    std::size_t uPos = 0;
    const std::size_t uChunk = 4096;
    std::size_t uInChunk = 0;
    std::size_t uCut = 0;
    while (uPos < vecData.size()) {
        const std::size_t uLen = std::min(uChunk, vecData.size() - uPos);
        for (const SGot& st : stParser.FeedChunk(vecData.data() + uPos, uLen)) {
            const std::size_t uStart = static_cast<std::size_t>(st.stPacket.nStreamOffset);
            // For the chunk at 4096, a frame at 8000 with 300 bytes ends at 8300, past the chunk's
            // end at 8192, so it counts as cut and must come from outside the chunk.
            const bool bWhollyInside = uStart >= uPos && uStart + st.vecFrame.size() <= uPos + uLen;
            EXPECT_EQ(st.bInChunk, bWhollyInside) << "packet at " << uStart;
            if (bWhollyInside) {
                EXPECT_EQ(st.stPacket.pData, vecData.data() + uStart);
                ++uInChunk;
            } else {
                ++uCut;
            }
        }
        uPos += uLen;
    }
    // Both kinds must have occurred, or the loop would have tested only one side of the rule.
    EXPECT_GT(uInChunk, 0u);
    EXPECT_GT(uCut, 0u);
}

TEST(RoundTripTest, ChunksFreedRightAfterDrainingAreNotTouchedAgain)
{
    // Each chunk lives on the heap only until its packets are drained; the
    // sanitizer reports any later read.
    CParserHandle stParser;
    std::vector<SGot> vecAll;
    const Bytes& vecData = Stream().vecData;
    CChunking stChunking = CChunking::Random(11, 5000);
    for (std::size_t uPos = 0; uPos < vecData.size();) {
        const std::size_t uLen = std::min(stChunking.Next(), vecData.size() - uPos);
        std::unique_ptr<unsigned char[]> pChunk(new unsigned char[uLen]);
        std::copy(vecData.begin() + uPos, vecData.begin() + uPos + uLen, pChunk.get());
        // The packets are moved out before pChunk is freed at the end of the round. Their pData
        // may dangle after that, but ExpectFrames reads only the copied frame and the plain
        // fields.
        for (auto& st : stParser.FeedChunk(pChunk.get(), uLen)) {
            vecAll.push_back(std::move(st));
        }
        uPos += uLen;
    }
    pptest::ExpectFrames(vecAll, Stream());
}

TEST(RoundTripTest, HandlesAreIndependent)
{
    const SStream stOther = pptest::MakeStream(99, 3);
    CParserHandle stA;
    // This handle gets another buffer size, 262144 bytes, and its packets are checked against that
    // limit.
    CParserHandle stB(4096 * 64);
    std::vector<SGot> vecA;
    std::vector<SGot> vecB;
    // Interleaved chunks of two streams on two handles.
    const std::size_t uChunk = 777;
    // Runs until the longer stream is used up; the check inside skips a stream that has already
    // ended.
    for (std::size_t uPos = 0; uPos < std::max(Stream().vecData.size(), stOther.vecData.size()); uPos += uChunk) {
        for (auto [pParser, pStream, pGot] :
             {std::make_tuple(&stA, &Stream(), &vecA), std::make_tuple(&stB, &stOther, &vecB)}) {
            if (uPos < pStream->vecData.size()) {
                const std::size_t uLen = std::min(uChunk, pStream->vecData.size() - uPos);
                for (auto& st : pParser->FeedChunk(pStream->vecData.data() + uPos, uLen)) {
                    pGot->push_back(std::move(st));
                }
            }
        }
    }
    pptest::ExpectFrames(vecA, Stream());
    pptest::ExpectFrames(vecB, stOther);
}

TEST(RoundTripTest, EmptyAndLargestPayloads)
{
    // An empty payload, and a frame of exactly the buffer size.
    const int nBufSize = 4096;
    SStream st;
    st.aHead = pptest::DefaultHead();
    std::mt19937 rng(5);
    SFrameInfo stInfo;
    stInfo.uType = kTypePlain;
    pptest::AppendFrame(st, 0, stInfo, 0, rng);
    stInfo.uType = kTypeVideo;
    stInfo.uFlags = kFlagKeyFrame;
    // The payload is 4096 - 36 = 4060 bytes, so the frame fills the buffer exactly and one byte
    // more would exceed it.
    pptest::AppendFrame(st, 1, stInfo, nBufSize - kFrameOverhead, rng);
    // The stream is 36 + 4096 = 4132 bytes long, so the sizes cover single bytes, many pieces and
    // everything in one chunk.
    for (std::size_t uChunk : {1, 100, 5000}) {
        CParserHandle stParser(nBufSize);
        pptest::ExpectFrames(stParser.Feed(st.vecData, CChunking::Fixed(uChunk)), st);
        EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
    }
}

}  // namespace
