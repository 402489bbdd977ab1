// Damaged, cut, foreign and oversized data: the parser finds the next valid
// packet, says what happened, and holds no more than its buffer.
#include <algorithm>
#include <functional>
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

// Runs the parser over streams with known damage and checks which frames come out, which error
// remains and what the first packet behind the damage reports. Stream builds one shared stream on
// first use and hands it out as const, so the damage functions work on copies. Each damage case
// carries its function and expected result, and the parameterized test feeds that data in several
// chunk sizes. The later tests cover frames larger than the buffer, the bound on what is buffered,
// input given before the previous packets were taken, and how long the last error stays.
const SStream& Stream()
{
    static const SStream st = pptest::MakeStream(21, 3, 3000);
    return st;
}

constexpr std::size_t kVictim = 9;  // a frame in the middle of the stream

Bytes Garbage(std::size_t uLen, std::uint32_t uSeed)
{
    // The generator is seeded by the caller, so the same length and seed give the same bytes on
    // every run.
    std::mt19937 rng(uSeed);
    Bytes vec(uLen);
    for (auto& by : vec) {
        by = static_cast<unsigned char>(rng());
    }
    // Start codes, and a valid frame header whose packet is not there.
    for (std::size_t u = 0; u + 4 <= uLen; u += 97) {
        std::copy(kStartCode, kStartCode + 4, vec.begin() + u);
    }
    // Below 200 bytes there is only noise and start codes: 1 and 3 bytes are too short even for a
    // code, and 31 has one at offset 0. At 1000 the codes stand at 0, 97, 194 and so on up to 970.
    // The header goes in after the loop so that no code overwrites it; its own first byte replaces
    // the last byte of the code at 97.
    if (uLen >= 200) {
        SFrameInfo stInfo;
        stInfo.uType = kTypeVideo;
        CFrameHeader::Encode(stInfo, 50, vec.data() + 100);
    }
    return vec;
}

struct SDamageCase {
    std::string strName;
    std::function<Bytes(const SStream&)> fnDamage;
    bool bVictimLost;      // the frame kVictim is not handed out
    int iError;            // ZENTANA_GetLastErrorH afterwards
    std::size_t uSkipped;  // nSkippedBytes of the first packet behind the damage
};

// Changes one byte of the victim frame in a copy of the stream, with uAt counted from the start of
// that frame. The length stays the same, so every frame offset remains valid; the test relies on
// this when it compares sizes.
Bytes Patched(const SStream& st, std::size_t uAt, unsigned char byXor)
{
    Bytes vec = st.vecData;
    vec[st.vecFrames[kVictim].uOffset + uAt] ^= byXor;
    return vec;
}

std::vector<SDamageCase> DamageCases()
{
    const SStream& st = Stream();
    const std::size_t uVictimLen = st.vecFrames[kVictim].uLen;
    std::vector<SDamageCase> vec;
    // Each header byte is damaged in its own case. With any one of them wrong the frame is no
    // longer accepted, so its full length counts as skipped.
    for (std::size_t uAt = 0; uAt < kFrameHeaderSize; ++uAt) {
        vec.push_back({"header byte " + std::to_string(uAt) + " flipped",
                       [uAt](const SStream& s) { return Patched(s, uAt, 0x10); }, true, ZENTANA_ERR_RESYNC,
                       uVictimLen});
    }
    // The header check is not recomputed, so the header fails before its length can matter. That
    // is why the case expects a resync error and not the one for oversized packets, and only the
    // victim's real length as skipped.
    vec.push_back({"length grown to an absurd value without a matching check",
                   [](const SStream& s) { return Patched(s, kFrameOffPayloadLen + 3, 0x70); }, true, ZENTANA_ERR_RESYNC,
                   uVictimLen});
    // Here the header is intact and still promises a frame; only the end of it shows the damage.
    // The whole frame is given up, not just the trailer.
    vec.push_back({"trailer byte flipped", [uVictimLen](const SStream& s) { return Patched(s, uVictimLen - 2, 0x01); },
                   true, ZENTANA_ERR_RESYNC, uVictimLen});
    // The cuts fall inside the start code, inside the header, at byte 32, in the middle, and one
    // byte before the end. What remains of the victim is what gets skipped, so uKeep is also the
    // expected count: a cut after 20 bytes gives 20.
    for (std::size_t uKeep : {std::size_t{1}, std::size_t{20}, std::size_t{32}, uVictimLen / 2, uVictimLen - 1}) {
        vec.push_back({"packet cut after " + std::to_string(uKeep) + " bytes",
                       [uKeep, uVictimLen](const SStream& s) {
                           Bytes v = s.vecData;
                           const auto it = v.begin() + s.vecFrames[kVictim].uOffset;
                           v.erase(it + uKeep, it + uVictimLen);
                           return v;
                       },
                       true, ZENTANA_ERR_RESYNC, uKeep});
    }
    // Inserted bytes cost no frame. The victim itself is the first packet behind the damage and
    // reports uLen skipped bytes with no packet lost.
    for (std::size_t uLen : {1, 3, 31, 1000}) {
        vec.push_back({std::to_string(uLen) + " bytes of garbage before the packet",
                       [uLen](const SStream& s) {
                           Bytes v = s.vecData;
                           const Bytes vecGarbage = Garbage(uLen, 3);
                           v.insert(v.begin() + s.vecFrames[kVictim].uOffset, vecGarbage.begin(), vecGarbage.end());
                           return v;
                       },
                       false, ZENTANA_ERR_RESYNC, uLen});
    }
    // The payload is the codec's business: a damaged one is handed out.
    vec.push_back({"payload byte flipped", [](const SStream& s) { return Patched(s, kFrameHeaderSize + 1, 0xFF); },
                   false, ZENTANA_OK, 0});
    // With the frame gone completely there are no stray bytes, hence no error and nothing skipped.
    // The gap shows only as one lost packet on the frame that follows.
    vec.push_back({"packet lost whole", [](const SStream& s) { return s.Without(kVictim); }, true, ZENTANA_OK, 0});
    return vec;
}

// GoogleTest finds this overload by its argument and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SDamageCase& stCase, std::ostream* pOut)
{
    *pOut << stCase.strName;
}

class DamageTest : public ::testing::TestWithParam<SDamageCase> {};

TEST_P(DamageTest, RecoversAtTheNextValidPacket)
{
    const SStream& st = Stream();
    const SDamageCase& stCase = GetParam();
    const Bytes vecDamaged = stCase.fnDamage(st);
    std::vector<std::size_t> vecWant;
    for (std::size_t i = 0; i < st.vecFrames.size(); ++i) {
        // The victim is left out only where the damage destroys it; after inserted garbage or a
        // payload flip all frames are expected.
        if (i != kVictim || !stCase.bVictimLost) {
            vecWant.push_back(i);
        }
    }
    // In both cases the packet right behind the damage is the kVictim-th handed out.
    const std::size_t uFirstBehind = kVictim;
    // The result must not depend on how the input is cut. Chunks of one byte split every header
    // and trailer, while the whole stream at once puts the damage and the frames behind it into a
    // single call.
    for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(7), CChunking::Fixed(64), CChunking::Fixed(1000),
                                 CChunking::Whole(), CChunking::Random(4, 300)}) {
        SCOPED_TRACE(stChunking.Name());
        // A new parser for each chunking, because the last error stays set and would carry over
        // from the run before.
        CParserHandle stParser;
        const auto vecGot = stParser.Feed(vecDamaged, stChunking);
        // Where the damage kept every offset, the bytes handed out are the
        // damaged ones.
        SStream stSeen = st;
        if (vecDamaged.size() == st.vecData.size()) {
            stSeen.vecData = vecDamaged;
        }
        pptest::ExpectFrames(vecGot, stSeen, vecWant);
        // A failed check inside a helper does not end the test by itself, so it ends here before
        // the per-packet checks add follow-on failures.
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(stParser.LastError(), stCase.iError);
        for (std::size_t k = 0; k < vecGot.size(); ++k) {
            const ZENTANA_PACKET& stPacket = vecGot[k].stPacket;
            const bool bBehind = k == uFirstBehind;
            // The loss flag is wider than the lost count. Garbage sets it with zero packets lost,
            // a missing frame sets it without an error, and a flipped payload byte sets neither.
            // Packets other than the first behind the damage must carry no trace of it.
            const bool bLoss = bBehind && (stCase.bVictimLost || stCase.iError != ZENTANA_OK);
            EXPECT_EQ((stPacket.nFlags & ZENTANA_PACKET_LOSS) != 0, bLoss) << "packet " << k;
            EXPECT_EQ(stPacket.nLostPackets, bBehind && stCase.bVictimLost ? 1u : 0u) << "packet " << k;
            EXPECT_EQ(stPacket.nSkippedBytes, bBehind ? stCase.uSkipped : 0u) << "packet " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamageTest, ::testing::ValuesIn(DamageCases()), pptest::CaseName<SDamageCase>);

// A stream of small frames with one frame of uBigPayload bytes at kVictim.
SStream WithBigFrame(std::size_t uBigPayload)
{
    SStream st;
    st.aHead = pptest::DefaultHead();
    std::mt19937 rng(8);
    for (std::uint32_t i = 0; i < 40; ++i) {
        SFrameInfo stInfo;
        stInfo.uType = kTypeVideo;
        stInfo.uFlags = i == kVictim ? kFlagKeyFrame : 0;
        stInfo.uTimestamp = i * 40000;
        // The other payloads are 100 to 999 bytes, so with the 4096-byte buffer used below only
        // the frame at kVictim can be too large.
        pptest::AppendFrame(st, i, stInfo, i == kVictim ? uBigPayload : 100 + rng() % 900, rng);
    }
    return st;
}

TEST(TooLargeTest, PacketLargerThanTheBufferIsSkippedWithoutBuffering)
{
    const int nBufSize = 4096;
    struct SCase {
        std::size_t uPayload;
        bool bDelivered;
    };
    // The limit applies to the whole frame, header and trailer included. The first case fills the
    // 4096 bytes exactly and is delivered, the second needs 4097 and is not, and the third is far
    // larger than the buffer.
    for (const SCase& stCase :
         {SCase{nBufSize - kFrameOverhead, true}, SCase{nBufSize - kFrameOverhead + 1, false}, SCase{200000, false}}) {
        const SStream st = WithBigFrame(stCase.uPayload);
        std::vector<std::size_t> vecWant;
        for (std::size_t i = 0; i < st.vecFrames.size(); ++i) {
            if (i != kVictim || stCase.bDelivered) {
                vecWant.push_back(i);
            }
        }
        for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(1000), CChunking::Fixed(4096),
                                     CChunking::Whole(), CChunking::Random(9, 10000)}) {
            SCOPED_TRACE(std::to_string(stCase.uPayload) + " bytes, " + stChunking.Name());
            CParserHandle stParser(nBufSize);
            const auto vecGot = stParser.Feed(st.vecData, stChunking);
            pptest::ExpectFrames(vecGot, st, vecWant);
            ASSERT_FALSE(HasFailure());
            EXPECT_EQ(stParser.LastError(), stCase.bDelivered ? ZENTANA_OK : ZENTANA_ERR_TOO_LARGE);
            // The bound holds for the 200,000-byte payload too, so a skipped frame must pass
            // through without being collected.
            EXPECT_LE(stParser.BufferSpanSeen(), static_cast<std::size_t>(nBufSize));
            if (!stCase.bDelivered) {
                const ZENTANA_PACKET& stBehind = vecGot[kVictim].stPacket;
                EXPECT_NE(stBehind.nFlags & ZENTANA_PACKET_LOSS, 0u);
                EXPECT_EQ(stBehind.nLostPackets, 1u);
                // Every byte of the skipped frame is counted, even though the frame never fits in
                // the buffer.
                EXPECT_EQ(stBehind.nSkippedBytes, st.vecFrames[kVictim].uLen);
            }
        }
    }
}

TEST(TooLargeTest, CutOversizedPacketHidesNothingBehindIt)
{
    // The oversized packet declares 6,000 payload bytes but only 1,000 are
    // there: its length is not taken on trust, so the frames within its
    // declared length come out.
    SStream st = WithBigFrame(6000);
    const std::size_t uStart = st.vecFrames[kVictim].uOffset;
    const std::size_t uKeep = 1000;
    const std::size_t uCut = st.vecFrames[kVictim].uLen - uKeep;
    // uKeep counts from the start of the frame, so the intact header is part of the 1,000 bytes
    // that stay and its length claim still checks.
    st.vecData.erase(st.vecData.begin() + uStart + uKeep, st.vecData.begin() + uStart + uKeep + uCut);
    // The frames behind the cut moved forward by uCut, and their recorded offsets must follow
    // before they are compared with the parser's output.
    for (std::size_t i = kVictim + 1; i < st.vecFrames.size(); ++i) {
        st.vecFrames[i].uOffset -= uCut;
    }
    std::vector<std::size_t> vecWant;
    for (std::size_t i = 0; i < st.vecFrames.size(); ++i) {
        if (i != kVictim) {
            vecWant.push_back(i);
        }
    }
    // Guards the test's own setup: frame 12 has to start before the claimed end. Otherwise a
    // parser that blindly skipped the declared length would pass as well.
    ASSERT_LT(st.vecFrames[kVictim + 3].uOffset, uStart + kFrameOverhead + 6000);  // frames within the claim
    for (CChunking stChunking : {CChunking::Fixed(1), CChunking::Fixed(999), CChunking::Whole()}) {
        SCOPED_TRACE(stChunking.Name());
        CParserHandle stParser(4096);
        const auto vecGot = stParser.Feed(st.vecData, stChunking);
        pptest::ExpectFrames(vecGot, st, vecWant);
        ASSERT_FALSE(HasFailure());
        // One loss, named by its cause.
        EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_TOO_LARGE);
        // Only the bytes really present count as skipped, not the 6,000 the header declares.
        EXPECT_EQ(vecGot[kVictim].stPacket.nSkippedBytes, uKeep);
        EXPECT_EQ(vecGot[kVictim].stPacket.nLostPackets, 1u);
    }
}

TEST(TooLargeTest, BufferBoundsWhatIsHeldForCutPackets)
{
    // Key frames up to 70,000 bytes through an 80,000-byte buffer, cut by
    // every chunk boundary.
    const SStream st = pptest::MakeStream(31, 4, 70000);
    const int nBufSize = 80000;
    for (CChunking stChunking : {CChunking::Fixed(3), CChunking::Fixed(65536), CChunking::Random(2, 100000)}) {
        CParserHandle stParser(nBufSize);
        pptest::ExpectFrames(stParser.Feed(st.vecData, stChunking), st);
        // Shows that something was buffered at all; without it the upper bound below could hold
        // trivially.
        EXPECT_GT(stParser.BufferSpanSeen(), 0u);
        EXPECT_LE(stParser.BufferSpanSeen(), static_cast<std::size_t>(nBufSize));
    }
}

TEST(NotDrainedTest, UndrainedRestIsDroppedUnreadAndParsingResumes)
{
    const SStream& st = Stream();
    // The first chunk ends inside frame 4; only one packet is taken from it.
    const std::size_t uSplit = st.vecFrames[4].uOffset + 10;
    // The first chunk goes in through the C calls because the test has to stop after one packet,
    // leaving frames 1 to 3 and the first 10 bytes of frame 4 untaken.
    CParserHandle stParser;
    void* h = stParser.Handle();
    ASSERT_EQ(ZENTANA_InputData(h, st.vecData.data(), static_cast<unsigned>(uSplit)), 1);
    ZENTANA_PACKET stPacket{};
    ASSERT_EQ(ZENTANA_GetOnePacketEx(h, &stPacket), 0);
    EXPECT_EQ(stPacket.nSequence, st.vecFrames[0].stInfo.uSequence);

    const Bytes vecRest(st.vecData.begin() + uSplit, st.vecData.end());
    const auto vecGot = stParser.FeedChunk(vecRest.data(), vecRest.size());
    EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_NOT_DRAINED);
    std::vector<std::size_t> vecWant;
    // Frame 4 is lost as well: its first 10 bytes were dropped with the old chunk, and the rest
    // arrives without the start of its header.
    for (std::size_t i = 5; i < st.vecFrames.size(); ++i) {
        vecWant.push_back(i);
    }
    pptest::ExpectFrames(vecGot, st, vecWant);
    ASSERT_FALSE(vecGot.empty());
    EXPECT_NE(vecGot[0].stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u);
    EXPECT_EQ(vecGot[0].stPacket.nLostPackets, 4u);
    // The count covers both the dropped rest of the first chunk and the tail of frame 4 at the
    // start of the second. The lost packets are frames 1 to 4, and the stream offset still counts
    // the bytes dropped unread.
    EXPECT_EQ(vecGot[0].stPacket.nSkippedBytes, st.vecFrames[5].uOffset - st.vecFrames[1].uOffset);
    EXPECT_EQ(vecGot[0].stPacket.nStreamOffset, st.vecFrames[5].uOffset);
}

TEST(NotDrainedTest, LastErrorStaysUntilAnotherFailure)
{
    const SStream& st = Stream();
    Bytes vecData = Garbage(10, 1);
    vecData.insert(vecData.end(), st.vecData.begin(), st.vecData.end());
    CParserHandle stParser;
    stParser.Feed(vecData, CChunking::Whole());
    EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_RESYNC);
    // Feeding the undamaged stream must not reset the error, so a caller can't read it as the
    // result of the latest call.
    stParser.Feed(st.vecData, CChunking::Whole());
    EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_RESYNC);
}

}  // namespace
