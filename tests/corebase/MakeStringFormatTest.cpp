/*
 * Pins down how qlog::MakeStringFormat joins a prefix, a code text and a printf-style message. The
 * parameterised cases hold the message constant and vary the other two, including null pointers.
 * The separate tests cover a formatted hex code, a message of over 10000 characters and a null
 * format.
 */
#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "qlog/QLog.h"

namespace {

struct SComposeCase {
    const char* pszPrefix;
    const char* pszCodeText;
    const char* pszExpected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Nulls are
// replaced because streaming a null char pointer is undefined.
void PrintTo(const SComposeCase& c, std::ostream* pOut)
{
    *pOut << "prefix " << (c.pszPrefix ? c.pszPrefix : "(null)") << ", code text "
          << (c.pszCodeText ? c.pszCodeText : "(null)");
}

class MakeStringFormatCompose : public ::testing::TestWithParam<SComposeCase> {};

TEST_P(MakeStringFormatCompose, JoinsPrefixCodeTextAndMessage)
{
    const SComposeCase& c = GetParam();
    EXPECT_EQ(qlog::MakeStringFormat(c.pszPrefix, c.pszCodeText, "Plugin Load Success, pszProcName:%s!", "zent"),
              c.pszExpected);
}

// The space belongs to the code text: "P:" with "C" gives "P:C Plugin", while "P:" with an empty
// or null code gives "P:Plugin".
INSTANTIATE_TEST_SUITE_P(Cases, MakeStringFormatCompose,
                         ::testing::Values(SComposeCase{"", "", "Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{"", "0x0e482716",
                                                        "0x0e482716 Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{"P:", "", "P:Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{"P:", "C", "P:C Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{nullptr, nullptr, "Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{nullptr, "0x1", "0x1 Plugin Load Success, pszProcName:zent!"},
                                           SComposeCase{"P:", nullptr, "P:Plugin Load Success, pszProcName:zent!"}));

TEST(MakeStringFormat, CodeTextAsCallersPrintIt)
{
    char szCode[100];
    std::snprintf(szCode, sizeof szCode, "0x%08x", 0x0E482716u);
    EXPECT_EQ(qlog::MakeStringFormat("", szCode, "No support decode type:%s!", "ZENT"),
              "0x0e482716 No support decode type:ZENT!");
}

TEST(MakeStringFormat, LongMessagesAreNotCut)
{
    // The markers reveal a cut: 'A' sits at index 4095, where a 4096-byte buffer would hold its
    // terminator, and 'Z' is the last character.
    std::string strLong(10000, 'x');
    strLong[4095] = 'A';
    strLong.back() = 'Z';
    EXPECT_EQ(qlog::MakeStringFormat("", "0x0e482716", "[%s] %d", strLong.c_str(), 42),
              "0x0e482716 [" + strLong + "] 42");
}

TEST(MakeStringFormat, NullFormatGivesAnEmptyMessage)
{
    // A null format drops only the message; the prefix stays, and the empty code text adds no
    // space.
    EXPECT_EQ(qlog::MakeStringFormat("P:", "", nullptr), "P:");
}

}  // namespace
