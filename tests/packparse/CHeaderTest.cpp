/*
 * Feeds a generated stream in one chunk to a drain loop compiled as C, and checks that the packets
 * match the frames in number and the input in total bytes.
 */
#include <gtest/gtest.h>

#include "CHeader.h"
#include "PackParseTestUtil.h"

namespace {

TEST(CHeaderTest, CCallerDrainsTheStream)
{
    const pptest::SStream st = pptest::MakeStream(3, 2, 5000);
    long long nBytes = 0;
    EXPECT_EQ(PackParseCountPackets(st.aHead.data(), st.vecData.data(), static_cast<unsigned>(st.vecData.size()),
                                    &nBytes),
              static_cast<int>(st.vecFrames.size()));
    EXPECT_EQ(nBytes, static_cast<long long>(st.vecData.size()));
}

}  // namespace
