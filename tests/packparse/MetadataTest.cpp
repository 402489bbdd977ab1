// The metadata schema of the native format: what it reads, what it refuses
// and why, what it writes; and the writer's C interface for metadata packets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PackParseWriter.h"
#include "ParserHandle.h"
#include "packparse/Metadata.h"

namespace {

using packparse::CMetadata;
using packparse::SMetadata;

// The example of docs/native-stream-format.md.
const char kExample[] =
    R"({"objects":[{"id":17,"rect":[1024,2048,3072,6144],"label":"person","color":"#FF0000","score":0.87},)"
    R"({"id":18,"rect":[5000,4000,6500,5200],"label":"car"}],)"
    R"("rules":[{"id":1,"kind":"line","points":[[0,7000],[8191,7000]],"label":"gate","color":"#00FFFF"},)"
    R"({"id":2,"kind":"polygon","points":[[100,100],[2000,100],[2000,1500],[100,1500]]}],)"
    R"("text":[{"pos":[64,64],"text":"Camera 3","color":"#FFFFFF"}]})";

// Checks that metadata JSON is read into SMetadata, written back, refused with an exact reason
// when it breaks the schema, and packed into frames by the writer. The documented example serves
// both as input for the parser and as the expected output of ToJson. The last test passes that
// text through the C writer and then through the stream parser, which must return it unchanged
// with the right type, codec, time and sequence number.
TEST(MetadataTest, ReadsTheDocumentedExample)
{
    SMetadata st;
    std::string strWhy;
    ASSERT_TRUE(CMetadata::Parse(kExample, std::strlen(kExample), st, strWhy)) << strWhy;
    // The size is asserted first because the checks below index into the list.
    ASSERT_EQ(2u, st.vecObjects.size());
    EXPECT_EQ(17u, st.vecObjects[0].uId);
    EXPECT_EQ(1024, st.vecObjects[0].nLeft);
    EXPECT_EQ(6144, st.vecObjects[0].nBottom);
    EXPECT_EQ("person", st.vecObjects[0].strLabel);
    EXPECT_TRUE(st.vecObjects[0].bColor);
    // The text "#FF0000" becomes one number with red in the highest of the three bytes.
    EXPECT_EQ(0xFF0000u, st.vecObjects[0].uColor);
    EXPECT_DOUBLE_EQ(0.87, st.vecObjects[0].dScore);
    // The second object gives neither color nor score. The flags tell a value left out from one
    // that happens to be zero.
    EXPECT_FALSE(st.vecObjects[1].bColor);
    EXPECT_FALSE(st.vecObjects[1].bScore);
    ASSERT_EQ(2u, st.vecRules.size());
    EXPECT_FALSE(st.vecRules[0].bPolygon);
    EXPECT_TRUE(st.vecRules[1].bPolygon);
    EXPECT_EQ(4u, st.vecRules[1].vecPoints.size());
    ASSERT_EQ(1u, st.vecTexts.size());
    EXPECT_EQ("Camera 3", st.vecTexts[0].strText);

    // Written again, it reads back the same; the example is in the writer's
    // own form already.
    const std::string strJson = CMetadata::ToJson(st);
    // The comparison is on the text itself, so key order, spacing, number format and the omission
    // of absent fields all have to match the example. A change to any of these in ToJson fails
    // here even if the JSON still means the same.
    EXPECT_EQ(kExample, strJson);
    SMetadata stAgain;
    ASSERT_TRUE(CMetadata::Parse(strJson.data(), strJson.size(), stAgain, strWhy)) << strWhy;
    EXPECT_EQ(CMetadata::ToJson(stAgain), strJson);
}

TEST(MetadataTest, RefusesWhatIsOutsideTheSchema)
{
    const std::string strManyObjects = [] {
        std::string s = R"({"objects":[)";
        // The loop runs from 0 to 256 inclusive and writes 257 valid objects, one more than
        // allowed.
        for (int i = 0; i <= 256; ++i) {
            s += std::string(i ? "," : "") + R"({"id":1,"rect":[0,0,1,1]})";
        }
        return s + "]}";
    }();
    // Each entry is paired with the exact reason expected, so rewording a message in the parser
    // means changing this table too. The last entry would be a valid empty object but for its
    // 70,000 leading spaces, so it fails on size alone.
    const struct {
        std::string strJson;
        const char* pszWhy;
    } kCases[] = {
        {"", "empty"},
        {"{\"objects\":[", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"objects":{}})", "objects: not an array"},
        {R"({"objects":[{"rect":[0,0,1,1]}]})", "id: missing"},
        {R"({"objects":[{"id":-1,"rect":[0,0,1,1]}]})", "id: not an integer 0..4294967295"},
        {R"({"objects":[{"id":1,"rect":[0,0,1]}]})", "rect: not [left, top, right, bottom]"},
        {R"({"objects":[{"id":1,"rect":[0,0,8192,1]}]})", "rect: outside 0..8191"},
        {R"({"objects":[{"id":1,"rect":[0,0,1.5,1]}]})", "rect: not an integer"},
        {R"({"objects":[{"id":1,"rect":[5,0,5,1]}]})", "rect: right or bottom not beyond left or top"},
        {R"({"objects":[{"id":1,"rect":[0,0,1,1],"score":1.5}]})", "score: not a number 0..1"},
        {R"({"objects":[{"id":1,"rect":[0,0,1,1],"color":"red"}]})", "color: not \"#RRGGBB\""},
        {R"({"objects":[{"id":1,"rect":[0,0,1,1],"label":")" + std::string(128, 'x') + "\"}]}",
         "label: longer than 127 bytes"},
        {strManyObjects, "objects: more than 256"},
        {R"({"rules":[{"kind":"circle","points":[[0,0],[1,1]]}]})", "kind: not \"line\" or \"polygon\""},
        {R"({"rules":[{"kind":"polygon","points":[[0,0],[1,1]]}]})", "points: a polygon needs 3"},
        {R"({"rules":[{"kind":"line","points":[[0,0],[1]]}]})", "points: not a point [x, y]"},
        {R"({"text":[{"pos":[0,0]}]})", "text: missing"},
        {std::string(70000, ' ') + "{}", "larger than 65536 bytes"},
    };
    for (const auto& c : kCases) {
        SMetadata st;
        std::string strWhy;
        EXPECT_FALSE(CMetadata::Parse(c.strJson.data(), c.strJson.size(), st, strWhy)) << c.pszWhy;
        EXPECT_EQ(c.pszWhy, strWhy);
        // A refusal leaves no partial result. In the case of 257 objects the first 256 are valid,
        // and still none may remain.
        EXPECT_TRUE(st.vecObjects.empty() && st.vecRules.empty() && st.vecTexts.empty()) << c.pszWhy;
    }
    // Keys it does not know are passed over; every list is optional.
    SMetadata st;
    std::string strWhy;
    // The unknown keys stand on both levels, "version" in the document and "track" inside an
    // object.
    const std::string strLater = R"({"version":2,"objects":[{"id":1,"rect":[0,0,1,1],"track":[1,2]}]})";
    EXPECT_TRUE(CMetadata::Parse(strLater.data(), strLater.size(), st, strWhy)) << strWhy;
    EXPECT_TRUE(CMetadata::Parse("{}", 2, st, strWhy)) << strWhy;
}

TEST(MetadataTest, WriterChecksAndWritesMetadataPackets)
{
    // The writer starts at sequence number 3, which the checks below use to see whether a number
    // was consumed.
    void* hWriter = ZENTANA_CreateWriter(3);
    ASSERT_NE(nullptr, hWriter);
    // sizeof counts the closing zero of the string, so the buffer has one byte to spare over what
    // the text itself needs.
    std::vector<unsigned char> vecFrame(ZENTANA_FrameSize(sizeof(kExample)));
    const std::uint64_t nLen = std::strlen(kExample);
    // Outside the schema, too large for the room, or null: nothing, and no
    // sequence number used.
    const char kBad[] = R"({"objects":[{"id":1,"rect":[0,0,9000,1]}]})";
    // The coordinate 9000 lies beyond the largest allowed value of 8191.
    EXPECT_EQ(0u, ZENTANA_WriteMetadata(hWriter, 0, kBad, std::strlen(kBad), vecFrame.data(), vecFrame.size()));
    // Room for nLen bytes would hold the JSON but not the frame header and trailer around it.
    EXPECT_EQ(0u, ZENTANA_WriteMetadata(hWriter, 0, kExample, nLen, vecFrame.data(), nLen));
    EXPECT_EQ(0u, ZENTANA_WriteMetadata(hWriter, 0, nullptr, 0, vecFrame.data(), vecFrame.size()));
    // A number used up by a failed call would look like a lost packet to whoever reads the stream.
    EXPECT_EQ(3u, ZENTANA_WriterNextSequence(hWriter));

    const std::uint64_t nFrame =
        ZENTANA_WriteMetadata(hWriter, 40000, kExample, nLen, vecFrame.data(), vecFrame.size());
    // On success the return value is the length of the whole frame, and it must agree with
    // ZENTANA_FrameSize so that callers can size their buffers in advance.
    ASSERT_EQ(ZENTANA_FrameSize(nLen), nFrame);
    pptest::CParserHandle parser;
    const auto vecGot = parser.FeedChunk(vecFrame.data(), static_cast<std::size_t>(nFrame));
    ASSERT_EQ(1u, vecGot.size());
    const ZENTANA_PACKET& p = vecGot[0].stPacket;
    EXPECT_EQ(ZENTANA_TYPE_METADATA, p.nType);
    EXPECT_EQ(ZENTANA_CODEC_JSON, p.nCodec);
    EXPECT_EQ(40000u, p.nTimestamp);
    EXPECT_EQ(3u, p.nSequence);
    // vecFrame holds the complete frame, so the 32 header bytes and 4 trailer bytes are cut off
    // before the text is compared.
    EXPECT_EQ(std::string(kExample), std::string(vecGot[0].vecFrame.begin() + 32, vecGot[0].vecFrame.end() - 4));
    EXPECT_EQ(0, ZENTANA_DestroyWriter(hWriter));
}

}  // namespace
