/*
 * Writes pseudo-random packet streams and checks parsed packets against them. MakeStream seeds one
 * generator and passes it through AppendFrame, so contents, sizes and frame order all follow from
 * the seed. Each AppendFrame call extends vecData and vecFrames together; Frame, Without and
 * ExpectFrames depend on the two staying in step.
 */
#include "TestStream.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ParserHandle.h"
#include "packparse/StreamWriter.h"

using namespace packparse;

namespace pptest {

// Copies the complete frame, overhead included, which is the form the parser hands out as pData
// and nLength.
Bytes SStream::Frame(std::size_t i) const
{
    const SWritten& st = vecFrames.at(i);
    return Bytes(vecData.begin() + st.uOffset, vecData.begin() + st.uOffset + st.uLen);
}

Bytes SStream::Without(std::size_t i) const
{
    const SWritten& st = vecFrames.at(i);
    Bytes vec(vecData.begin(), vecData.begin() + st.uOffset);
    vec.insert(vec.end(), vecData.begin() + st.uOffset + st.uLen, vecData.end());
    return vec;
}

void AppendFrame(SStream& stStream, std::uint32_t uSequence, const SFrameInfo& stInfo, std::size_t uLen,
                 std::mt19937& rng)
{
    Bytes vecPayload(uLen);
    for (auto& by : vecPayload) {
        by = static_cast<unsigned char>(rng());
    }
    // Things that look like frames inside the payload.
    if (uLen > 64 && rng() % 2 == 0) {
        // For the smallest payload that gets here, 65 bytes, uAt is 0 to 24 and the 32-byte header
        // ends at 56 or earlier.
        const std::size_t uAt = rng() % (uLen - 40);
        SFrameInfo stFake;
        stFake.uType = kTypeVideo;
        CFrameHeader::Encode(stFake, static_cast<std::uint32_t>(rng() % 100), vecPayload.data() + uAt);
    }
    // The last possible start is uLen - 5, so the four bytes always fit: with 9 bytes they start
    // at 4 at the latest.
    if (uLen > 8 && rng() % 2 == 0) {
        std::memcpy(vecPayload.data() + rng() % (uLen - 4), kStartCode, 4);
    }
    CStreamWriter stWriter(uSequence);
    SWritten stWritten;
    stWritten.stInfo = stInfo;
    // The caller's stInfo may hold another number; the entry must keep the one the writer was
    // given, as ExpectFrames compares it.
    stWritten.stInfo.uSequence = uSequence;
    stWritten.uOffset = stStream.vecData.size();
    stWritten.uLen = CStreamWriter::FrameSize(uLen);
    EXPECT_TRUE(stWriter.Append(stInfo, vecPayload.data(), uLen, stStream.vecData));
    stStream.vecFrames.push_back(stWritten);
}

// Every draw comes from one generator, so adding, removing or moving an rng() call changes all
// that follows for a given seed.
SStream MakeStream(std::uint32_t uSeed, std::size_t uGroups, std::size_t uMaxKeyFrame)
{
    std::mt19937 rng(uSeed);
    SStream st;
    SHeadInfo stHead;
    stHead.uEncodeType = kEncodeH264;
    st.aHead = CNativeHead::Build(stHead);
    std::uint32_t uSeq = rng();
    std::uint64_t uTime = 1000000;
    auto add = [&](std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec, std::size_t uLen) {
        SFrameInfo stInfo;
        stInfo.uType = uType;
        stInfo.uFlags = uFlags;
        stInfo.uCodec = uCodec;
        stInfo.uTimestamp = uTime;
        stInfo.uDuration = uType == kTypeAudio ? 20000 : 0;
        AppendFrame(st, uSeq++, stInfo, uLen, rng);
    };
    for (std::size_t g = 0; g < uGroups; ++g) {
        add(kTypeHeader, 0, kCodecH264, 20 + rng() % 40);
        add(kTypeVideo, kFlagKeyFrame, kCodecH264, uMaxKeyFrame / 2 + rng() % (uMaxKeyFrame / 2));
        for (int i = 0; i < 6; ++i) {
            uTime += 40000;
            switch (rng() % 5) {
            case 0:
                add(kTypeAudio, 0, kCodecG711A, 160);
                break;
            case 1:
                add(kTypeMetadata, 0, kCodecJson, rng() % 200);
                break;
            case 2:
                // A third of these payloads are empty on purpose, and the other draw can give 0 as
                // well.
                add(kTypePlain, 0, kCodecNone, rng() % 3 == 0 ? 0 : rng() % 64);
                break;
            default:
                break;
            }
            add(kTypeVideo, 0, kCodecH264, 1 + rng() % 3000);
        }
        uTime += 40000;
    }
    return st;
}

// CParserHandle falls back to this same head when it is given none.
std::array<unsigned char, kHeadSize> DefaultHead()
{
    return CNativeHead::Build(SHeadInfo{});
}

void ExpectFrames(const std::vector<SGot>& vecGot, const SStream& stStream, std::vector<std::size_t> vecIndices)
{
    if (vecIndices.empty()) {
        for (std::size_t i = 0; i < stStream.vecFrames.size(); ++i) {
            vecIndices.push_back(i);
        }
    }
    // The sizes must match before the loop, which indexes both lists with k. A mismatch ends only
    // this function, and the calling test goes on.
    ASSERT_EQ(vecGot.size(), vecIndices.size());
    for (std::size_t k = 0; k < vecGot.size(); ++k) {
        const SWritten& stWant = stStream.vecFrames[vecIndices[k]];
        const ZENTANA_PACKET& st = vecGot[k].stPacket;
        SCOPED_TRACE("packet " + std::to_string(k) + ", frame " + std::to_string(vecIndices[k]));
        EXPECT_EQ(vecGot[k].vecFrame, stStream.Frame(vecIndices[k]));
        EXPECT_EQ(st.nType, stWant.stInfo.uType);
        EXPECT_EQ(st.nFlags & 0xFFu, stWant.stInfo.uFlags);
        EXPECT_EQ(st.byFrameFlags, stWant.stInfo.uFlags);
        EXPECT_EQ(st.nCodec, stWant.stInfo.uCodec);
        EXPECT_EQ(st.nSequence, stWant.stInfo.uSequence);
        EXPECT_EQ(st.nTimestamp, stWant.stInfo.uTimestamp);
        EXPECT_EQ(st.nDuration, stWant.stInfo.uDuration);
        // A key frame flag counts only on a video frame; on another type bKeyFrame must stay 0.
        EXPECT_EQ(st.bKeyFrame, stWant.stInfo.uType == kTypeVideo && (stWant.stInfo.uFlags & kFlagKeyFrame) ? 1 : 0);
        // Stops at the first bad packet, since one missing frame would make the later ones fail as
        // well.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace pptest
