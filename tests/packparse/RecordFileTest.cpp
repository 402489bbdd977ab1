// Record files of the play control library: the media head, the packets,
// and a 40-byte trailing head. Fed whole, they give their packets and
// nothing else, quietly.
#include <cstring>

#include <gtest/gtest.h>

#include "PackParseTestUtil.h"

using namespace packparse;
using pptest::Bytes;
using pptest::CChunking;
using pptest::CParserHandle;
using pptest::SGot;
using pptest::SStream;

namespace {

void SetLe16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The head the library keeps for a stream that brought its own native head:
// the same 40 bytes with system format 0xC200 and the head length.
std::array<unsigned char, kHeadSize> AnalysedHead(const SStream& st)
{
    auto aHead = st.aHead;
    SetLe16(aHead.data() + 8, 0xC200);
    SetLe16(aHead.data() + 38, 40);
    return aHead;
}

// A system media head in host form, as a record of a stream opened through
// one ends with.
std::array<unsigned char, kHeadSize> SystemHead()
{
    std::array<unsigned char, kHeadSize> aHead{};
    std::memcpy(aHead.data(), "QTLM", 4);
    SetLe16(aHead.data() + 8, 0xC200);
    std::memcpy(aHead.data() + 24, "zent", 4);
    return aHead;
}

Bytes RecordFile(const SStream& st, const std::array<unsigned char, kHeadSize>& aTrailer)
{
    Bytes vec(st.aHead.begin(), st.aHead.end());
    vec.insert(vec.end(), st.vecData.begin(), st.vecData.end());
    vec.insert(vec.end(), aTrailer.begin(), aTrailer.end());
    return vec;
}

void ExpectQuiet(const std::vector<SGot>& vecGot, const CParserHandle& stParser)
{
    EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
    for (const SGot& st : vecGot) {
        EXPECT_EQ(st.stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u) << st.stPacket.nSequence;
    }
}

const SStream& Stream()
{
    static const SStream st = pptest::MakeStream(5, 3, 20000);
    return st;
}

TEST(RecordFileTest, WholeFileGivesItsPacketsQuietly)
{
    for (const auto& aTrailer : {AnalysedHead(Stream()), SystemHead()}) {
        const Bytes vecFile = RecordFile(Stream(), aTrailer);
        for (CChunking stChunking :
             {CChunking::Fixed(1), CChunking::Fixed(13), CChunking::Fixed(4096), CChunking::Whole()}) {
            SCOPED_TRACE(stChunking.Name());
            // The first 40 bytes make the parser, and are fed again.
            CParserHandle stParser(ZENTANA_DEFAULT_BUFFER_SIZE, vecFile.data());
            const auto vecGot = stParser.Feed(vecFile, stChunking);
            pptest::ExpectFrames(vecGot, Stream());
            ExpectQuiet(vecGot, stParser);
            ASSERT_FALSE(vecGot.empty());
            EXPECT_EQ(vecGot[0].stPacket.nStreamOffset, kHeadSize);
            EXPECT_EQ(vecGot[0].stPacket.nSkippedBytes, kHeadSize);
        }
    }
}

TEST(RecordFileTest, FileAfterItsHeadGivesItsPacketsQuietly)
{
    const Bytes vecFile = RecordFile(Stream(), AnalysedHead(Stream()));
    const Bytes vecBody(vecFile.begin() + kHeadSize, vecFile.end());
    CParserHandle stParser(ZENTANA_DEFAULT_BUFFER_SIZE, vecFile.data());
    const auto vecGot = stParser.Feed(vecBody, CChunking::Fixed(4096));
    pptest::ExpectFrames(vecGot, Stream());
    ExpectQuiet(vecGot, stParser);
}

TEST(RecordFileTest, JoinedFilesNumberTheirPacketsAfresh)
{
    const SStream stSecond = pptest::MakeStream(6, 2, 20000);
    Bytes vecFiles = RecordFile(Stream(), AnalysedHead(Stream()));
    const Bytes vecSecond = RecordFile(stSecond, SystemHead());
    vecFiles.insert(vecFiles.end(), vecSecond.begin(), vecSecond.end());

    CParserHandle stParser(ZENTANA_DEFAULT_BUFFER_SIZE, vecFiles.data());
    auto vecGot = stParser.Feed(vecFiles, CChunking::Fixed(1000));
    ExpectQuiet(vecGot, stParser);
    ASSERT_EQ(vecGot.size(), Stream().vecFrames.size() + stSecond.vecFrames.size());
    const std::vector<SGot> vecTail(vecGot.begin() + Stream().vecFrames.size(), vecGot.end());
    vecGot.resize(Stream().vecFrames.size());
    pptest::ExpectFrames(vecGot, Stream());
    pptest::ExpectFrames(vecTail, stSecond);
}

TEST(RecordFileTest, HeadInsideDamageIsNotPassedOverAsAHead)
{
    // Only where a packet has just ended can a head stand: behind damage,
    // the bytes of a head flag are scanned like any others, and a frame
    // right behind them is still found.
    Bytes vecData = Stream().vecData;
    const std::size_t uAt = Stream().vecFrames[3].uOffset;
    const Bytes vecJunk = {0x00, 'I', 'M', 'T', 'Z'};
    vecData.insert(vecData.begin() + uAt, vecJunk.begin(), vecJunk.end());
    CParserHandle stParser;
    const auto vecGot = stParser.Feed(vecData, CChunking::Fixed(2));
    pptest::ExpectFrames(vecGot, Stream());
    EXPECT_EQ(stParser.LastError(), ZENTANA_ERR_RESYNC);
    EXPECT_EQ(vecGot[3].stPacket.nSkippedBytes, vecJunk.size());
}

TEST(RecordFileTest, LibraryRecordIsANativeStream)
{
    // What the library records once it joins a stream: the head, the last
    // header packet, the packets since the last key frame and the later
    // ones, each written as handed out.
    const SStream& st = Stream();
    CParserHandle stParser;
    Bytes vecHeader;
    Bytes vecCache;
    Bytes vecRecord(st.aHead.begin(), st.aHead.end());
    bool bRecording = false;
    std::size_t uJoinAt = st.vecData.size() / 2;
    for (const SGot& stGot : stParser.Feed(st.vecData, CChunking::Fixed(3000))) {
        const ZENTANA_PACKET& stPacket = stGot.stPacket;
        if (stPacket.nType == ZENTANA_TYPE_HEADER) {
            vecHeader = stGot.vecFrame;
            vecCache.clear();
        } else if (stPacket.nType != ZENTANA_TYPE_PLAIN) {
            if (stPacket.nType == ZENTANA_TYPE_VIDEO && (stPacket.nFlags & ZENTANA_PACKET_KEY_FRAME)) {
                vecCache.clear();
            }
            vecCache.insert(vecCache.end(), stGot.vecFrame.begin(), stGot.vecFrame.end());
        }
        if (bRecording) {
            vecRecord.insert(vecRecord.end(), stGot.vecFrame.begin(), stGot.vecFrame.end());
        } else if (stPacket.nStreamOffset >= uJoinAt && !vecHeader.empty()) {
            bRecording = true;
            vecRecord.insert(vecRecord.end(), vecHeader.begin(), vecHeader.end());
            vecRecord.insert(vecRecord.end(), vecCache.begin(), vecCache.end());
        }
    }
    ASSERT_TRUE(bRecording);
    const auto aTrailer = AnalysedHead(st);
    vecRecord.insert(vecRecord.end(), aTrailer.begin(), aTrailer.end());

    // Played back, it starts with a header packet and a key frame.
    CParserHandle stPlayer(ZENTANA_DEFAULT_BUFFER_SIZE, vecRecord.data());
    const auto vecGot = stPlayer.Feed(vecRecord, CChunking::Fixed(5000));
    EXPECT_EQ(stPlayer.LastError(), ZENTANA_OK);
    ASSERT_GE(vecGot.size(), 2u);
    EXPECT_EQ(vecGot[0].stPacket.nType, ZENTANA_TYPE_HEADER);
    EXPECT_EQ(vecGot[1].stPacket.nType, ZENTANA_TYPE_VIDEO);
    EXPECT_EQ(vecGot[1].stPacket.bKeyFrame, 1);
    Bytes vecReplayed(vecRecord.begin(), vecRecord.begin() + kHeadSize);
    for (const SGot& stGot : vecGot) {
        vecReplayed.insert(vecReplayed.end(), stGot.vecFrame.begin(), stGot.vecFrame.end());
    }
    vecReplayed.insert(vecReplayed.end(), aTrailer.begin(), aTrailer.end());
    EXPECT_TRUE(vecReplayed == vecRecord);
}

}  // namespace
