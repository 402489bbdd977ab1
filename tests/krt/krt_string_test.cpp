// Strings, memory and byte order.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reduces a comparison result to -1, 0 or 1, because strcmp promises only the sign and not the
// size. For -5 the two tests give 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(KrtString, StrcmpLikeStrcmp)
{
    EXPECT_EQ(KRT_Strcmp("abc", "abc"), 0);
    EXPECT_LT(KRT_Strcmp("abc", "abd"), 0);
    EXPECT_GT(KRT_Strcmp("abd", "abc"), 0);
    EXPECT_LT(KRT_Strcmp("ab", "abc"), 0);
    EXPECT_GT(KRT_Strcmp("abc", ""), 0);
    // Bytes compare as unsigned char, as strcmp does.
    EXPECT_EQ(Sign(KRT_Strcmp("\xC3\xA9", "e")), Sign(std::strcmp("\xC3\xA9", "e")));
}

// Null equals null and sorts before every string, the empty one included, so the order stays total
// when pointers may be null.
TEST(KrtString, StrcmpNullSafe)
{
    EXPECT_EQ(KRT_Strcmp(nullptr, nullptr), 0);
    EXPECT_LT(KRT_Strcmp(nullptr, ""), 0);
    EXPECT_LT(KRT_Strcmp(nullptr, "a"), 0);
    EXPECT_GT(KRT_Strcmp("", nullptr), 0);
    EXPECT_GT(KRT_Strcmp("a", nullptr), 0);
}

TEST(KrtString, StrncmpLikeStrncmp)
{
    EXPECT_EQ(KRT_Strncmp("abcdef", "abcxyz", 3), 0);
    // The first three characters agree, so only the limit of 4 reaches 'd' against 'x'.
    EXPECT_LT(KRT_Strncmp("abcdef", "abcxyz", 4), 0);
    EXPECT_EQ(KRT_Strncmp("abc", "abc", 100), 0);
    EXPECT_LT(KRT_Strncmp("ab", "abc", 100), 0);
    EXPECT_EQ(KRT_Strncmp("abc", "xyz", 0), 0);
    // Does not read past n characters of an unterminated buffer.
    const char a[3] = {'x', 'y', 'z'};
    const char b[3] = {'x', 'y', 'z'};
    EXPECT_EQ(KRT_Strncmp(a, b, 3), 0);
}

TEST(KrtString, StrncmpNullSafe)
{
    EXPECT_EQ(KRT_Strncmp(nullptr, nullptr, 5), 0);
    EXPECT_LT(KRT_Strncmp(nullptr, "", 5), 0);
    EXPECT_LT(KRT_Strncmp(nullptr, "a", 5), 0);
    EXPECT_GT(KRT_Strncmp("a", nullptr, 5), 0);
    // With a limit of 0 nothing is compared, and this takes precedence over null sorting first.
    EXPECT_EQ(KRT_Strncmp(nullptr, "a", 0), 0);
}

TEST(KrtString, StrncpyCopiesShortString)
{
    char dst[16];
    // The fill makes a missing terminator visible; without it a stray zero byte already in the
    // buffer could end the string by chance.
    std::memset(dst, 'X', sizeof(dst));
    EXPECT_EQ(KRT_Strncpy(dst, "hello", 15), dst);
    EXPECT_STREQ(dst, "hello");
}

TEST(KrtString, StrncpyTruncatesAndTerminates)
{
    char dst[8];
    std::memset(dst, 'X', sizeof(dst));
    // The limit counts characters without the terminator, unlike strncpy's: 5 characters fill
    // dst[0] to dst[4] and the zero goes to dst[5]. A destination therefore needs n + 1 bytes.
    EXPECT_EQ(KRT_Strncpy(dst, "0123456789", 5), dst);
    EXPECT_STREQ(dst, "01234");
    // Bytes beyond n + 1 are untouched.
    EXPECT_EQ(dst[6], 'X');
    EXPECT_EQ(dst[7], 'X');
}

TEST(KrtString, StrncpyExactLength)
{
    char dst[6];
    std::memset(dst, 'X', sizeof(dst));
    // The source is as long as the limit, so the terminator lands in the last byte, dst[5].
    KRT_Strncpy(dst, "abcde", 5);
    EXPECT_STREQ(dst, "abcde");
}

TEST(KrtString, StrncpyReadsNoFurtherThanN)
{
    const char src[4] = {'a', 'b', 'c', 'd'};  // not terminated
    char dst[5];
    KRT_Strncpy(dst, src, sizeof(src));
    EXPECT_STREQ(dst, "abcd");
}

TEST(KrtString, StrncpyZeroLength)
{
    // Even a limit of 0 writes the terminator, so one byte of room is the least a destination may
    // have.
    char dst[1] = {'X'};
    KRT_Strncpy(dst, "abc", 0);
    EXPECT_EQ(dst[0], '\0');
}

TEST(KrtString, StrncpyNullSafe)
{
    char dst[4] = {'X', 'X', 'X', 'X'};
    // A null source counts as an empty string, while a null destination is handed back as null
    // with nothing written.
    EXPECT_EQ(KRT_Strncpy(dst, nullptr, 3), dst);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(KRT_Strncpy(nullptr, "abc", 3), nullptr);
    EXPECT_EQ(KRT_Strncpy(nullptr, nullptr, 3), nullptr);
}

TEST(KrtString, StrncpyOverlap)
{
    char buffer[16] = "0123456789";
    // The regions overlap and the limit of 15 exceeds the 8 characters left, so the copy has to
    // move shared bytes correctly and also stop at the source's terminator.
    KRT_Strncpy(buffer, buffer + 2, 15);
    EXPECT_STREQ(buffer, "23456789");
}

TEST(KrtMemory, ZeroMemory)
{
    unsigned char buffer[32];
    std::memset(buffer, 0xAB, sizeof(buffer));
    KRT_ZeroMemory(buffer + 4, 20);
    for (std::size_t i = 0; i < sizeof(buffer); ++i) {
        // The cleared range is 4 up to but not including 4 + 20 = 24; the untouched bytes on both
        // sides would reveal a write outside it.
        EXPECT_EQ(buffer[i], (i >= 4 && i < 24) ? 0 : 0xAB) << "byte " << i;
    }
    KRT_ZeroMemory(nullptr, 10);  // no-op
    KRT_ZeroMemory(buffer, 0);
    EXPECT_EQ(buffer[0], 0xAB);
}

TEST(KrtByteOrder, NetworkOrderIsBigEndian)
{
    const std::uint32_t n32 = KRT_Htonl(0x01020304u);
    unsigned char b32[4];
    // Looking at the bytes in memory, not at the integer value, makes the expectation hold on
    // hosts of either byte order.
    std::memcpy(b32, &n32, sizeof(b32));
    EXPECT_EQ(b32[0], 0x01);
    EXPECT_EQ(b32[1], 0x02);
    EXPECT_EQ(b32[2], 0x03);
    EXPECT_EQ(b32[3], 0x04);

    const std::uint16_t n16 = KRT_Htons(0xA1B2u);
    unsigned char b16[2];
    std::memcpy(b16, &n16, sizeof(b16));
    EXPECT_EQ(b16[0], 0xA1);
    EXPECT_EQ(b16[1], 0xB2);
}

TEST(KrtByteOrder, FromNetworkOrder)
{
    const unsigned char b32[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::uint32_t n32;
    std::memcpy(&n32, b32, sizeof(n32));
    EXPECT_EQ(KRT_Ntohl(n32), 0xDEADBEEFu);

    const unsigned char b16[2] = {0x12, 0x34};
    std::uint16_t n16;
    std::memcpy(&n16, b16, sizeof(n16));
    EXPECT_EQ(KRT_Ntohs(n16), 0x1234u);
}

TEST(KrtByteOrder, RoundTrips)
{
    for (std::uint32_t v : {0u, 1u, 0x80u, 0xFFu, 0x1234u, 0x01020304u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(KRT_Ntohl(KRT_Htonl(v)), v);
        EXPECT_EQ(KRT_Htonl(KRT_Ntohl(v)), v);
        // Both directions are the same permutation.
        EXPECT_EQ(KRT_Htonl(v), KRT_Ntohl(v));
    }
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop; a 16-bit one
    // would wrap from 0xFFFF to 0x0100.
    for (unsigned int i = 0; i <= 0xFFFFu; i += 0x0101u) {
        const auto v = static_cast<std::uint16_t>(i);
        EXPECT_EQ(KRT_Ntohs(KRT_Htons(v)), v);
        EXPECT_EQ(KRT_Htons(v), KRT_Ntohs(v));
    }
}

}  // namespace
