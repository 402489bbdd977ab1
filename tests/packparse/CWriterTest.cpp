// The writer's C interface: the bytes it writes, parsed back by the packet
// parser, and the arguments it refuses without using a sequence number.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PackParseWriter.h"
#include "ParserHandle.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Owns a writer whose first frame gets sequence number 7. The destructor also checks the destroy
// call, so a writer that could not be created fails the test there, as a null handle yields -1.
struct CWriter {
    void* h = ZENTANA_CreateWriter(7);
    ~CWriter() { EXPECT_EQ(ZENTANA_DestroyWriter(h), 0); }
};

// The first three parameters share one type, so swapped arguments compile silently: the order is
// type, flags, codec. The braces zero any field that is not set here.
ZENTANA_FRAME_INFO Frame(std::uint32_t nType, std::uint32_t nFlags, std::uint32_t nCodec, std::uint64_t nTimestamp)
{
    ZENTANA_FRAME_INFO st{};
    st.nType = nType;
    st.nFlags = nFlags;
    st.nCodec = nCodec;
    st.nTimestamp = nTimestamp;
    return st;
}

TEST(CWriterTest, WritesTheFormatsExampleFrame)
{
    // The key frame of docs/native-stream-format.md: H.264 "abc", sequence 7, 40 ms.
    const Bytes vecExpected = {0xB7, 0x5A, 0x46, 0x52, 0x03, 0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x07,
                               0x00, 0x00, 0x00, 0x40, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0xEE, 0x19, 0xB2, 0x6D, 'a',  'b',  'c',  0xEE, 0x19, 0xB2, 0x6D};
    CWriter w;
    ASSERT_NE(w.h, nullptr);
    // Framing takes 36 bytes, as the empty payload in the last test shows, so 3 bytes of payload
    // make a frame of 39.
    Bytes vecFrame(ZENTANA_FrameSize(3));
    // The timestamp counts microseconds, so 40 ms is passed as 40000.
    const ZENTANA_FRAME_INFO st = Frame(ZENTANA_TYPE_VIDEO, ZENTANA_PACKET_KEY_FRAME, ZENTANA_CODEC_H264, 40000);
    ASSERT_EQ(ZENTANA_WriteFrame(w.h, &st, "abc", 3, vecFrame.data(), vecFrame.size()), vecExpected.size());
    EXPECT_EQ(vecFrame, vecExpected);
    EXPECT_EQ(ZENTANA_WriterNextSequence(w.h), 8u);
}

TEST(CWriterTest, HeadAndFramesParseBack)
{
    ZENTANA_HEAD_INFO stHead{};
    stHead.nSystemFormat = ZENTANA_SYSTEM_BYTE_STREAM;
    stHead.nEncodeType = ZENTANA_CODEC_H265;
    stHead.nWidth = 640;
    stHead.nHeight = 360;
    stHead.nFrameRate = 2500;
    unsigned char byHead[ZENTANA_HEAD_SIZE];
    ASSERT_EQ(ZENTANA_WriteHead(&stHead, byHead), 0);
    EXPECT_EQ(std::memcmp(byHead, "IMTZ", 4), 0);
    // The parser depends on this byte: CreateStreamTest.cpp expects a head with 0x80 here to be
    // refused.
    EXPECT_EQ(byHead[24], 0x81);
    // The width is stored low byte first: 640 is 0x0280, so the bytes 0x80 and 0x02 give 128 +
    // 512.
    EXPECT_EQ(byHead[12] | (byHead[13] << 8), 640);

    CWriter w;
    Bytes vecStream;
    const ZENTANA_FRAME_INFO aInfo[] = {Frame(ZENTANA_TYPE_HEADER, 0, ZENTANA_CODEC_H265, 0),
                                        Frame(ZENTANA_TYPE_VIDEO, ZENTANA_PACKET_KEY_FRAME, ZENTANA_CODEC_H265, 0),
                                        Frame(ZENTANA_TYPE_VIDEO, 0, ZENTANA_CODEC_H265, 40000),
                                        Frame(ZENTANA_TYPE_AUDIO, 0, ZENTANA_CODEC_AAC_ADTS, 40000)};
    for (std::size_t i = 0; i < sizeof(aInfo) / sizeof(aInfo[0]); ++i) {
        // Frame i carries 100 * i bytes of value i, that is 0, 100, 200 and 300 bytes. The lengths
        // tell the frames apart, and the first one covers an empty payload.
        const Bytes vecPayload(100 * i, static_cast<unsigned char>(i));
        Bytes vecFrame(ZENTANA_FrameSize(vecPayload.size()));
        // The capacity is exactly the frame size, so this also shows that a destination with no
        // spare byte is enough.
        ASSERT_EQ(ZENTANA_WriteFrame(w.h, &aInfo[i], vecPayload.data(), vecPayload.size(), vecFrame.data(),
                                     vecFrame.size()),
                  vecFrame.size());
        vecStream.insert(vecStream.end(), vecFrame.begin(), vecFrame.end());
    }
    // The parser is created from the head written above, so a head that the writer gets wrong
    // fails here and not only in the byte checks.
    pptest::CParserHandle parser(ZENTANA_DEFAULT_BUFFER_SIZE, byHead);
    ASSERT_NE(parser.Handle(), nullptr);
    const auto vecGot = parser.FeedChunk(vecStream.data(), vecStream.size());
    ASSERT_EQ(vecGot.size(), 4u);
    for (std::size_t i = 0; i < vecGot.size(); ++i) {
        const ZENTANA_PACKET& p = vecGot[i].stPacket;
        EXPECT_EQ(static_cast<std::uint32_t>(p.nType), aInfo[i].nType);
        EXPECT_EQ(p.nCodec, aInfo[i].nCodec);
        EXPECT_EQ(p.nTimestamp, aInfo[i].nTimestamp);
        // The four frames must carry 7 to 10 without a gap, which is also why no packet may have
        // the loss flag.
        EXPECT_EQ(p.nSequence, 7u + i);
        EXPECT_EQ(p.nPayloadLen, static_cast<int>(100 * i));
        EXPECT_EQ(p.nFlags & ZENTANA_PACKET_LOSS, 0u);
    }
    EXPECT_EQ(parser.LastError(), ZENTANA_OK);
}

TEST(CWriterTest, RefusedArgumentsUseNoSequenceNumber)
{
    CWriter w;
    unsigned char byFrame[64];
    const ZENTANA_FRAME_INFO stOk = Frame(ZENTANA_TYPE_VIDEO, 0, ZENTANA_CODEC_H264, 0);
    // Each bad value is one past what 8 bits (256 and 0x100) or 16 bits (0x10000) can hold. A
    // writer that merely cut it down would store 0 and appear to succeed.
    const ZENTANA_FRAME_INFO stBadType = Frame(256, 0, 0, 0);
    const ZENTANA_FRAME_INFO stBadFlags = Frame(ZENTANA_TYPE_VIDEO, 0x100, 0, 0);
    const ZENTANA_FRAME_INFO stBadCodec = Frame(ZENTANA_TYPE_VIDEO, 0, 0x10000, 0);
    // Each row spoils one argument of an otherwise valid call, so an unexpected result points to a
    // single check. The long payload is one past the largest signed 32-bit value and comes with
    // the greatest possible capacity, so lack of room cannot be the reason for refusal. Since "x"
    // is far shorter than that length, the writer must refuse before it reads the payload.
    struct SCase {
        void* hWriter;
        const ZENTANA_FRAME_INFO* pInfo;
        const void* pPayload;
        std::uint64_t nLen;
        unsigned char* pDst;
        std::uint64_t nCap;
    } aCases[] = {
        {nullptr, &stOk, "x", 1, byFrame, sizeof(byFrame)},       // no writer
        {w.h, nullptr, "x", 1, byFrame, sizeof(byFrame)},         // no frame information
        {w.h, &stOk, nullptr, 1, byFrame, sizeof(byFrame)},       // no payload for a length
        {w.h, &stOk, "x", 1, nullptr, sizeof(byFrame)},           // no destination
        {w.h, &stOk, "x", 1, byFrame, ZENTANA_FrameSize(1) - 1},  // no room
        {w.h, &stOk, "x", 0x80000000ull, byFrame, ~0ull},         // payload too long
        {w.h, &stBadType, "x", 1, byFrame, sizeof(byFrame)},     {w.h, &stBadFlags, "x", 1, byFrame, sizeof(byFrame)},
        {w.h, &stBadCodec, "x", 1, byFrame, sizeof(byFrame)},
    };
    for (const SCase& c : aCases) {
        EXPECT_EQ(ZENTANA_WriteFrame(c.hWriter, c.pInfo, c.pPayload, c.nLen, c.pDst, c.nCap), 0u);
    }
    // All rows but the first use this writer, so a single refused call that consumed a number
    // would show here as 8 or more.
    EXPECT_EQ(ZENTANA_WriterNextSequence(w.h), 7u);
    // An empty payload needs no pointer.
    EXPECT_EQ(ZENTANA_WriteFrame(w.h, &stOk, nullptr, 0, byFrame, sizeof(byFrame)), 36u);
    EXPECT_EQ(ZENTANA_WriterNextSequence(w.h), 8u);
    EXPECT_EQ(ZENTANA_WriteHead(nullptr, byFrame), -1);
    EXPECT_EQ(ZENTANA_DestroyWriter(nullptr), -1);
    EXPECT_EQ(ZENTANA_WriterNextSequence(nullptr), 0u);
}

}  // namespace
