// Every error code the installed headers define for TPLAY_GetLastError has
// its name and its text in tolm_playctrl_errors.h: the headers are read as
// text, so a code added to them without its row fails here.
#include <tolm_playctrl_errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, unsigned int>> CodesDefinedIn(const std::string& strPath)
{
    std::ifstream in(strPath);
    EXPECT_TRUE(in.good()) << strPath;
    const std::regex define(R"(^#define\s+((TPLAY|ZPP)_(OK|ERR_\w+))\s+(0[xX][0-9A-Fa-f]+)[uU]?\b)");
    std::vector<std::pair<std::string, unsigned int>> codes;
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::smatch m;
        if (std::regex_search(strLine, m, define)) {
            codes.emplace_back(m[1].str(), static_cast<unsigned int>(std::stoul(m[4].str(), nullptr, 16)));
        }
    }
    return codes;
}

TEST(ErrorNames, EveryCodeOfThePublicHeadersHasItsNameAndText)
{
    std::vector<std::pair<std::string, unsigned int>> codes;
    for (const char* pszHeader : {TOLM_TEST_PLAYCTRL_HEADER, TOLM_TEST_ZPP_HEADER}) {
        auto found = CodesDefinedIn(pszHeader);
        codes.insert(codes.end(), found.begin(), found.end());
    }
    // The scan itself works: a few codes of each header are among those read.
    for (const char* pszName : {"TPLAY_OK", "TPLAY_ERR_RUNTIME_INIT", "ZPP_OK", "ZPP_ERR_NO_SOUND_DEVICE"}) {
        EXPECT_TRUE(std::any_of(codes.begin(), codes.end(), [&](const auto& c) { return c.first == pszName; }))
            << pszName;
    }
    for (const auto& [strName, nCode] : codes) {
        SCOPED_TRACE(strName);
        EXPECT_STREQ(strName.c_str(), TPLAY_ErrorName(nCode));
        const std::string strText = TPLAY_ErrorText(nCode);
        EXPECT_FALSE(strText.empty());
        EXPECT_NE("an error code of another plugin", strText);
    }
}

TEST(ErrorNames, ACodeOfAnotherPluginIsUnknown)
{
    EXPECT_STREQ("unknown error", TPLAY_ErrorName(0x12345678u));
    EXPECT_STREQ("an error code of another plugin", TPLAY_ErrorText(0x12345678u));
    EXPECT_EQ(nullptr, TPLAY_FindErrorName(0x12345678u));
}

}  // namespace
