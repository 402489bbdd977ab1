// Which heads and buffer sizes make a parser, and what the calls do with
// arguments they cannot use.
#include <cctype>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "PackParseTestUtil.h"

using namespace packparse;
using pptest::Bytes;

namespace {

// One edit to a valid head, with the verdict expected afterwards. The name also becomes part of
// the test's name, so names must still differ once their punctuation and spaces are replaced by
// underscores.
struct SHeadCase {
    const char* pszName;
    void (*pfnEdit)(unsigned char* pHead);
    bool bAccepted;
};

// Stores the low byte first whatever the host's byte order: 0x01FF becomes 0xFF, 0x01.
void SetLe16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The rows pin down what decides acceptance: the four flag bytes, the version at offset 4 and byte
// 24. The lambdas capture nothing, which is what lets them convert to the plain function pointer
// in SHeadCase.
const SHeadCase kHeadCases[] = {
    {"written head", [](unsigned char*) {}, true},
    {"flag 4HTZ", [](unsigned char* p) { std::memcpy(p, "4HTZ", 4); }, true},
    {"flag 4MTZ", [](unsigned char* p) { std::memcpy(p, "4MTZ", 4); }, true},
    {"highest minor version", [](unsigned char* p) { SetLe16(p + 4, 0x01FF); }, true},
    // What the library rewrites when it rebuilds a head.
    {"rebuilt: system format 2, encoding type 0, head length 60",
     [](unsigned char* p) {
         // The fields at offsets 8, 10 and 38 may hold other values than the writer's without the
         // head being refused.
         SetLe16(p + 8, 2);
         SetLe16(p + 10, 0);
         SetLe16(p + 38, 60);
     },
     true},
    {"rebuilt: other fields not looked at",
     [](unsigned char* p) {
         // The two fills cover bytes 12 to 23 and 25 to 39 and step around byte 24, which has to
         // keep its value for the head to be accepted.
         std::memset(p + 12, 0xA5, 12);
         std::memset(p + 25, 0x5A, 15);
     },
     true},
    {"flag QTLM", [](unsigned char* p) { std::memcpy(p, "QTLM", 4); }, false},
    {"flag in reading order ZTMI", [](unsigned char* p) { std::memcpy(p, "ZTMI", 4); }, false},
    {"zero flag", [](unsigned char* p) { std::memset(p, 0, 4); }, false},
    {"version 0x0101, before framed packets", [](unsigned char* p) { SetLe16(p + 4, 0x0101); }, false},
    {"version 0x0200, another major version", [](unsigned char* p) { SetLe16(p + 4, 0x0200); }, false},
    {"version in big-endian order", [](unsigned char* p) { SetLe16(p + 4, 0x0201); }, false},
    {"byte 24 not framed packing", [](unsigned char* p) { p[24] = 0x80; }, false},
    {"byte 24 the start of a decode id", [](unsigned char* p) { std::memcpy(p + 24, "zent", 4); }, false},
};

// GoogleTest finds this overload through the argument's namespace and prints the name in messages,
// not the raw bytes of the struct.
void PrintTo(const SHeadCase& stCase, std::ostream* pOut)
{
    *pOut << stCase.pszName;
}

class HeadTest : public ::testing::TestWithParam<SHeadCase> {};

TEST_P(HeadTest, CreatesParserOnlyForNativeHeadOfFramedPackets)
{
    // Each case edits its own copy, so no edit carries over to the next one.
    auto aHead = pptest::DefaultHead();
    GetParam().pfnEdit(aHead.data());
    void* hStream = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, aHead.data());
    // A non-fatal check, so that a parser created against expectation is still destroyed below.
    EXPECT_EQ(hStream != nullptr, GetParam().bAccepted);
    if (hStream != nullptr) {
        EXPECT_EQ(ZENTANA_GetLastErrorH(hStream), ZENTANA_OK);
        EXPECT_EQ(ZENTANA_Destroy(hStream), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, HeadTest, ::testing::ValuesIn(kHeadCases),
                         [](const ::testing::TestParamInfo<SHeadCase>& paramInfo) {
                             std::string str;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "flag 4HTZ" becomes "flag_4HTZ". The cast matters because
                             // isalnum is undefined for negative char values.
                             for (const char* p = paramInfo.param.pszName; *p; ++p) {
                                 str += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return str;
                         });

TEST(CreateStreamTest, RefusesNullHeadAndBufferBelowMinimum)
{
    const auto aHead = pptest::DefaultHead();
    EXPECT_EQ(ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, nullptr), nullptr);
    // The last size is one short of the minimum and the creation below uses the minimum itself, so
    // both sides of the limit are tested.
    for (int nSize : {-1, 0, 1, ZENTANA_MIN_BUFFER_SIZE - 1}) {
        EXPECT_EQ(ZENTANA_CreateStreamEx(nSize, aHead.data()), nullptr) << nSize;
    }
    void* hStream = ZENTANA_CreateStreamEx(ZENTANA_MIN_BUFFER_SIZE, aHead.data());
    EXPECT_NE(hStream, nullptr);
    ZENTANA_Destroy(hStream);
}

TEST(CreateStreamTest, NullHandleIsRefusedByEveryCall)
{
    ZENTANA_PACKET stPacket{};
    const unsigned char by = 0;
    // The return values do not follow one convention: ZENTANA_InputData gives 1 for accepted and 0
    // for refused, while ZENTANA_GetOnePacketEx gives 0 for a packet, 1 for none and -1 for a
    // refused call.
    EXPECT_EQ(ZENTANA_InputData(nullptr, &by, 1), 0);
    EXPECT_EQ(ZENTANA_GetOnePacketEx(nullptr, &stPacket), -1);
    EXPECT_EQ(ZENTANA_GetLastErrorH(nullptr), ZENTANA_ERR_ARGUMENT);
    EXPECT_EQ(ZENTANA_Destroy(nullptr), -1);
}

TEST(CreateStreamTest, NullPointersAreRefusedAndReported)
{
    const pptest::SStream stStream = pptest::MakeStream(1, 1, 1000);
    pptest::CParserHandle stParser;
    void* h = stParser.Handle();

    // A null pointer is an error only together with a length; the same call with length 0 is
    // accepted at the end of this test.
    EXPECT_EQ(ZENTANA_InputData(h, nullptr, 10), 0);
    EXPECT_EQ(ZENTANA_GetLastErrorH(h), ZENTANA_ERR_ARGUMENT);

    // A refused call leaves the chunk at hand as it was.
    EXPECT_EQ(ZENTANA_InputData(h, stStream.vecData.data(), static_cast<unsigned>(stStream.vecData.size())), 1);
    EXPECT_EQ(ZENTANA_GetOnePacketEx(h, nullptr), -1);
    EXPECT_EQ(ZENTANA_InputData(h, nullptr, 5), 0);
    std::vector<pptest::SGot> vecGot;
    ZENTANA_PACKET stPacket{};
    while (ZENTANA_GetOnePacketEx(h, &stPacket) == 0) {
        pptest::SGot st;
        st.stPacket = stPacket;
        // The frame is copied at once, so the comparison after the loop does not depend on how
        // long pData stays valid.
        st.vecFrame.assign(stPacket.pData, stPacket.pData + stPacket.nLength);
        vecGot.push_back(st);
    }
    pptest::ExpectFrames(vecGot, stStream);
    // The error is still reported after a whole stream was drained, so callers cannot take
    // successful calls as having cleared it.
    EXPECT_EQ(ZENTANA_GetLastErrorH(h), ZENTANA_ERR_ARGUMENT);

    // An empty chunk, with or without a pointer, is accepted and adds nothing.
    EXPECT_EQ(ZENTANA_InputData(h, nullptr, 0), 1);
    EXPECT_EQ(ZENTANA_GetOnePacketEx(h, &stPacket), 1);
}

TEST(CreateStreamTest, NoPacketBeforeAnyData)
{
    pptest::CParserHandle stParser;
    ZENTANA_PACKET stPacket{};
    // Having no packet is a normal answer and not a failure, so the last error stays ZENTANA_OK.
    EXPECT_EQ(ZENTANA_GetOnePacketEx(stParser.Handle(), &stPacket), 1);
    EXPECT_EQ(stParser.LastError(), ZENTANA_OK);
}

}  // namespace
