// The entry-point table and the function names of log lines.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Log.h"
#include "PlayPluginFuncs.h"

namespace {

// Checks the entry-point name table against a catalogue file read at run time, checks that a
// default-made function table is null in every slot, and checks that the function name is cut
// correctly out of a full signature. The three tests share no state and can run in any order.
TEST(PlayPluginFuncs, NamesMatchTheCatalogueSlotForSlot)
{
    // The catalogue file is kept apart from the table, so a misspelt or
    // misplaced name in either shows up here.
    std::ifstream in(TOLM_ENTRY_POINT_CATALOGUE);
    ASSERT_TRUE(in) << TOLM_ENTRY_POINT_CATALOGUE;
    std::vector<std::string> vecNames;
    for (std::string strLine; std::getline(in, strLine);) {
        if (!strLine.empty()) {
            vecNames.push_back(strLine);
        }
    }
    // The count must agree before the loop runs, because the loop indexes the name table by the
    // number of lines read.
    ASSERT_EQ(vecNames.size(), static_cast<std::size_t>(PLAY_PLUGIN_ENTRY_POINT_COUNT));
    for (std::size_t i = 0; i < vecNames.size(); ++i) {
        EXPECT_EQ(vecNames[i], g_szPlayPluginEntryNames[i]) << "slot " << i;
    }
}

TEST(PlayPluginFuncs, NewTableHasEverySlotNull)
{
    const PLAY_PLUGIN_FUNCS stTable;
    // Viewing the struct as an array of pointers relies on it holding nothing but pointer-sized
    // slots.
    const void* const* ppSlots = reinterpret_cast<const void* const*>(&stTable);
    for (int i = 0; i < PLAY_PLUGIN_ENTRY_POINT_COUNT; ++i) {
        EXPECT_EQ(ppSlots[i], nullptr) << "slot " << i;
    }
}

TEST(LogFunctionName, QualifiedNameIsTakenFromTheSignature)
{
    // The cases cover a leading static, pointer and qualified return types, a trailing const, and
    // a constructor, which has no return type to skip.
    const struct {
        const char* pszPretty;
        const char* pszExpected;
    } cases[] = {
        {"int CTolmPlayctrl::GetPlayHandle(const char*)", "CTolmPlayctrl::GetPlayHandle"},
        {"static void CPlayPlugin::SnapshotCallback(int, const char*, int, void*, void*)",
         "CPlayPlugin::SnapshotCallback"},
        {"int TPLAY_Init()", "TPLAY_Init"},
        {"const char* CPluginMgr::Name() const", "CPluginMgr::Name"},
        {"std::string CPluginMgr::GetModuleDir()", "CPluginMgr::GetModuleDir"},
        {"CPlayPlugin::CPlayPlugin(const string&)", "CPlayPlugin::CPlayPlugin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tolm::QualifiedFunctionName(c.pszPretty), c.pszExpected) << c.pszPretty;
    }
}

}  // namespace
