// KRT_Rand: range and spread.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(KrtRand, AlwaysInRange)
{
    for (int i = 0; i < 100000; ++i) {
        const int value = KRT_Rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 2147483647);
    }
}

TEST(KrtRand, UsesAllThirtyOneBits)
{
    // A 15-bit rand() (RAND_MAX 32767 on Windows) or a 16-bit source would
    // never set the high bits; every bit of 31 must show up both set and clear.
    unsigned int seenSet = 0;
    unsigned int seenClear = 0;
    int maxValue = 0;
    for (int i = 0; i < 10000; ++i) {
        const unsigned int value = static_cast<unsigned int>(KRT_Rand());
        seenSet |= value;
        seenClear |= ~value;
        if (static_cast<int>(value) > maxValue) {
            maxValue = static_cast<int>(value);
        }
    }
    EXPECT_EQ(seenSet, 0x7FFFFFFFu);
    EXPECT_EQ(seenClear & 0x7FFFFFFFu, 0x7FFFFFFFu);
    EXPECT_GT(maxValue, 1 << 30);
}

TEST(KrtRand, ValuesVary)
{
    std::set<int> values;
    for (int i = 0; i < 1000; ++i) {
        values.insert(KRT_Rand());
    }
    // 1000 draws from 2^31 values: collisions are rare.
    EXPECT_GT(values.size(), 990u);
}

TEST(KrtRand, WorksWithoutInit)
{
    EXPECT_GE(KRT_Rand(), 0);
}

}  // namespace
