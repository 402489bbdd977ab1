/*
 * Builds repeatable packet streams, feeds them to a parser in chunks of chosen sizes and compares
 * what comes out with what went in. MakeStream calls AppendFrame for each frame, which grows
 * vecData and adds a matching entry to vecFrames, so a frame can later be found by offset and
 * length. CParser::Feed copies each chunk to a scratch buffer, lets FeedChunk drain the packets
 * and then overwrites the buffer. ExpectFrames sets the collected copies against the recorded
 * entries, in order.
 */
#include "PackParseTestUtil.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "packparse/StreamWriter.h"

using namespace packparse;

namespace pptest {

Bytes SStream::Frame(std::size_t i) const
{
    const SWritten& st = vecFrames.at(i);
    return Bytes(vecData.begin() + st.uOffset, vecData.begin() + st.uOffset + st.uLen);
}

// Joins the bytes before frame i to those behind it. The stream object is left as it was, so its
// recorded offsets describe vecData and not the shorter result. An index past the end throws from
// at().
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
        // The modulus stays positive because uLen is above 64, and at least 41 bytes remain from
        // uAt on. With uLen 100, uAt is at most 59, so the 32-byte header ends at 91.
        const std::size_t uAt = rng() % (uLen - 40);
        SFrameInfo stFake;
        stFake.uType = kTypeVideo;
        CFrameHeader::Encode(stFake, static_cast<std::uint32_t>(rng() % 100), vecPayload.data() + uAt);
    }
    if (uLen > 8 && rng() % 2 == 0) {
        std::memcpy(vecPayload.data() + rng() % (uLen - 4), kStartCode, 4);
    }
    // A writer made for this one frame takes its number from the caller, so frames can be given
    // numbers with gaps or repeats.
    CStreamWriter stWriter(uSequence);
    SWritten stWritten;
    stWritten.stInfo = stInfo;
    stWritten.stInfo.uSequence = uSequence;
    // The offset has to be read before Append makes vecData longer, or it would point behind the
    // frame.
    stWritten.uOffset = stStream.vecData.size();
    stWritten.uLen = CStreamWriter::FrameSize(uLen);
    EXPECT_TRUE(stWriter.Append(stInfo, vecPayload.data(), uLen, stStream.vecData));
    stStream.vecFrames.push_back(stWritten);
}

SStream MakeStream(std::uint32_t uSeed, std::size_t uGroups, std::size_t uMaxKeyFrame)
{
    std::mt19937 rng(uSeed);
    SStream st;
    SHeadInfo stHead;
    stHead.uEncodeType = kEncodeH264;
    st.aHead = CNativeHead::Build(stHead);
    // Numbering starts at a random 32-bit value and may wrap: uSeq++ takes 4294967295 to 0.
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
        // Key frame payloads run from half the limit to just under it: 20000 gives 10000 to 19999.
        // A limit below 2 would make the modulus zero.
        add(kTypeVideo, kFlagKeyFrame, kCodecH264, uMaxKeyFrame / 2 + rng() % (uMaxKeyFrame / 2));
        for (int i = 0; i < 6; ++i) {
            uTime += 40000;
            // Draws 3 and 4 add nothing, so a video frame follows the previous one directly in
            // about two rounds of five.
            switch (rng() % 5) {
            case 0:
                add(kTypeAudio, 0, kCodecG711A, 160);
                break;
            case 1:
                add(kTypeMetadata, 0, kCodecJson, rng() % 200);
                break;
            case 2:
                add(kTypePlain, 0, kCodecNone, rng() % 3 == 0 ? 0 : rng() % 64);
                break;
            default:
                break;
            }
            add(kTypeVideo, 0, kCodecH264, 1 + rng() % 3000);
        }
        // Six steps inside the group and this one put group starts 280000 apart: 1000000, then
        // 1280000.
        uTime += 40000;
    }
    return st;
}

CChunking CChunking::Fixed(std::size_t uSize)
{
    CChunking st;
    st.m_uFixed = uSize;
    st.m_strName = uSize == SIZE_MAX ? "whole" : "fixed " + std::to_string(uSize);
    return st;
}

CChunking CChunking::Random(std::uint32_t uSeed, std::size_t uMax)
{
    CChunking st;
    st.m_uMax = uMax;
    st.m_rng.seed(uSeed);
    st.m_strName = "random " + std::to_string(uSeed) + " up to " + std::to_string(uMax);
    return st;
}

// A non-zero m_uFixed selects the fixed mode. Random sizes start at 1, so Feed moves on with every
// chunk; a limit of 200 gives 1 to 200, and the limit must not be 0.
std::size_t CChunking::Next()
{
    return m_uFixed > 0 ? m_uFixed : 1 + m_rng() % m_uMax;
}

std::array<unsigned char, kHeadSize> DefaultHead()
{
    return CNativeHead::Build(SHeadInfo{});
}

CParser::CParser(int nBufSize, const unsigned char* pHead) : m_nBufSize(nBufSize)
{
    const auto aHead = DefaultHead();
    m_hStream = ZENTANA_CreateStreamEx(nBufSize, pHead != nullptr ? pHead : aHead.data());
    EXPECT_NE(m_hStream, nullptr);
}

CParser::~CParser()
{
    if (m_hStream != nullptr) {
        EXPECT_EQ(ZENTANA_Destroy(m_hStream), 0);
    }
}

// Gives the parser one chunk and takes packets until the call returns something other than 0. That
// last value must be 1, which shows that the loop ended because no packet was left.
std::vector<SGot> CParser::FeedChunk(const unsigned char* pData, std::size_t uLen)
{
    std::vector<SGot> vecGot;
    EXPECT_EQ(ZENTANA_InputData(m_hStream, pData, static_cast<unsigned int>(uLen)), 1);
    ZENTANA_PACKET stPacket{};
    int iResult;
    while ((iResult = ZENTANA_GetOnePacketEx(m_hStream, &stPacket)) == 0) {
        SGot stGot;
        stGot.stPacket = stPacket;
        // The record's promises, for every packet.
        EXPECT_GE(stPacket.nLength, static_cast<int>(kFrameOverhead));
        EXPECT_LE(stPacket.nLength, m_nBufSize);
        EXPECT_EQ(stPacket.pPayload, stPacket.pData + kFrameHeaderSize);
        EXPECT_EQ(stPacket.nPayloadLen, stPacket.nLength - static_cast<int>(kFrameOverhead));
        // The EXPECT checks above record a failure but carry on. Without this break a bad length
        // would reach the pointer arithmetic below. iResult is still 0 here, so the check after
        // the loop fails too.
        if (stPacket.nLength <= 0 || stPacket.pData == nullptr) {
            ADD_FAILURE() << "empty packet record";
            break;
        }
        stGot.vecFrame.assign(stPacket.pData, stPacket.pData + stPacket.nLength);
        // True only if the whole frame lies inside the chunk; a null chunk gives false.
        stGot.bInChunk = pData != nullptr && stPacket.pData >= pData && stPacket.pData + stPacket.nLength <= pData + uLen;
        if (!stGot.bInChunk) {
            const unsigned char* pEnd = stPacket.pData + stPacket.nLength;
            m_pLow = m_pLow == nullptr ? stPacket.pData : std::min(m_pLow, stPacket.pData);
            m_pHigh = m_pHigh == nullptr ? pEnd : std::max(m_pHigh, pEnd);
        }
        vecGot.push_back(std::move(stGot));
    }
    EXPECT_EQ(iResult, 1);
    return vecGot;
}

// The chunking comes in by value, so its random generator advances in a copy and the caller can
// replay the same sizes. Empty data feeds nothing and returns no packets.
std::vector<SGot> CParser::Feed(const Bytes& vecData, CChunking stChunking)
{
    std::vector<SGot> vecAll;
    std::size_t uPos = 0;
    while (uPos < vecData.size()) {
        const std::size_t uLen = std::min(stChunking.Next(), vecData.size() - uPos);
        m_vecScratch.assign(vecData.begin() + uPos, vecData.begin() + uPos + uLen);
        auto vecGot = FeedChunk(m_vecScratch.data(), uLen);
        // From here on the pData of a packet that lay in the chunk reads 0xB7 bytes, so callers
        // must compare vecFrame, which was copied earlier.
        std::fill(m_vecScratch.begin(), m_vecScratch.end(), 0xB7);
        for (auto& st : vecGot) {
            vecAll.push_back(std::move(st));
        }
        uPos += uLen;
    }
    return vecAll;
}

std::size_t CParser::BufferSpanSeen() const
{
    return m_pLow == nullptr ? 0 : static_cast<std::size_t>(m_pHigh - m_pLow);
}

// An empty vecIndices stands for every frame of the stream, so it can't be used to expect no
// packets.
void ExpectFrames(const std::vector<SGot>& vecGot, const SStream& stStream, std::vector<std::size_t> vecIndices)
{
    if (vecIndices.empty()) {
        for (std::size_t i = 0; i < stStream.vecFrames.size(); ++i) {
            vecIndices.push_back(i);
        }
    }
    ASSERT_EQ(vecGot.size(), vecIndices.size());
    for (std::size_t k = 0; k < vecGot.size(); ++k) {
        const SWritten& stWant = stStream.vecFrames[vecIndices[k]];
        const ZENTANA_PACKET& st = vecGot[k].stPacket;
        SCOPED_TRACE("packet " + std::to_string(k) + ", frame " + std::to_string(vecIndices[k]));
        EXPECT_EQ(vecGot[k].vecFrame, stStream.Frame(vecIndices[k]));
        EXPECT_EQ(st.nType, stWant.stInfo.uType);
        // Only the low byte of nFlags is compared with the written flags; a loss mark, for one, is
        // for the caller to check.
        EXPECT_EQ(st.nFlags & 0xFFu, stWant.stInfo.uFlags);
        EXPECT_EQ(st.byFrameFlags, stWant.stInfo.uFlags);
        EXPECT_EQ(st.nCodec, stWant.stInfo.uCodec);
        EXPECT_EQ(st.nSequence, stWant.stInfo.uSequence);
        EXPECT_EQ(st.nTimestamp, stWant.stInfo.uTimestamp);
        EXPECT_EQ(st.nDuration, stWant.stInfo.uDuration);
        EXPECT_EQ(st.bKeyFrame, stWant.stInfo.uType == kTypeVideo && (stWant.stInfo.uFlags & kFlagKeyFrame) ? 1 : 0);
        // HasFailure covers the whole test so far, so an earlier failure also ends this loop after
        // its first packet.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace pptest
