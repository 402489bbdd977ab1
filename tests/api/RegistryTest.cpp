// Plugin loading at start-up and unloading at shut-down, per probe variant,
// through the real library loading the plugin from beside its own file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

const char* const kLoad = "CPluginMgr::LoadPlugin";
const char* const kUnload = "CPluginMgr::UnLoadPlugin";

std::string Success(const char* pszId)
{
    return std::string("Plugin Load Success, pszProcName:") + pszId + "!";
}
std::string Failed(const char* pszId)
{
    return std::string("Plugin Load failed, pszProcName:") + pszId + "!";
}
std::string Unloaded(const char* pszId)
{
    return std::string("pfnPluginUnloadCB, Plugin Unload Success, pszProcName:") + pszId + "!";
}

// The registry's Info lines, as "<function>|<text>", in the order written.
std::vector<std::string> RegistryLines(const CLogCapture& log)
{
    std::vector<std::string> vec;
    for (const SLogLine& line : log.Lines()) {
        for (const char* pszFn : {kLoad, kUnload}) {
            const std::string strHead = std::string("TolmPlayCtrlInfo [") + pszFn + " line=";
            if (line.strMessage.rfind(strHead, 0) == 0) {
                EXPECT_EQ(line.strLevel, "info");
                vec.push_back(std::string(pszFn) + "|" + line.strMessage.substr(line.strMessage.find("] ") + 2));
            }
        }
    }
    return vec;
}

std::string L(const char* pszFn, const std::string& strText)
{
    return std::string(pszFn) + "|" + strText;
}

struct RegistryCase {
    const char* pszVariant;
    int iInitCalls;                        // Play_Init during start-up
    int iFiniAtStartUp;                    // Play_Fini for refused plugins
    int iFiniAtTeardown;                   // Play_Fini at the last TPLAY_Fini
    std::vector<std::string> vecStartUp;   // registry lines of start-up
    std::vector<std::string> vecTeardown;  // registry lines of teardown
};

class Registry : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(Registry, LoadsAndUnloadsAsThePluginAllows)
{
    const RegistryCase& c = GetParam();
    CLogCapture log;
    std::optional<CProbe> probe;
    if (std::string(c.pszVariant) != "none") {
        probe.emplace(c.pszVariant);
    }
    CPlayctrlLib lib(c.pszVariant);

    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0) << "start-up succeeds whatever the plugins do";
    EXPECT_EQ(TPLAY_FN(lib, TPLAY_GetLastError)(), TPLAY_OK);
    if (probe) {
        EXPECT_EQ(probe->Count("Play_Init"), c.iInitCalls);
        EXPECT_EQ(probe->Count("Play_Fini"), c.iFiniAtStartUp);
    }
    EXPECT_EQ(RegistryLines(log), c.vecStartUp);

    const std::size_t uStartUpLines = RegistryLines(log).size();
    EXPECT_EQ(TPLAY_FN(lib, TPLAY_Fini)(), 0);
    if (probe) {
        EXPECT_EQ(probe->Count("Play_Fini"), c.iFiniAtStartUp + c.iFiniAtTeardown);
        EXPECT_TRUE(probe->Violations().empty());
    }
    const std::vector<std::string> vecAll = RegistryLines(log);
    EXPECT_EQ(std::vector<std::string>(vecAll.begin() + static_cast<std::ptrdiff_t>(uStartUpLines), vecAll.end()),
              c.vecTeardown);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Registry,
    ::testing::Values(
        // Loaded once per decode id in registration order; unloaded in decode id order.
        RegistryCase{"probe",
                     3,
                     0,
                     3,
                     {L(kLoad, Success("zent")), L(kLoad, Success("dahua")), L(kLoad, Success("db33"))},
                     {L(kUnload, Unloaded("dahua")), L(kUnload, Unloaded("db33")), L(kUnload, Unloaded("zent"))}},
        // Only "dahua" is taken without the "zent" family's identification.
        RegistryCase{"wrongid",
                     3,
                     2,
                     1,
                     {L(kUnload, Unloaded("zent")), L(kLoad, Failed("zent")), L(kLoad, Success("dahua")),
                      L(kUnload, Unloaded("db33")), L(kLoad, Failed("db33"))},
                     {L(kUnload, Unloaded("dahua"))}},
        // A failing Play_Init is never followed by Play_Fini.
        RegistryCase{"failinit", 3, 0, 0, {}, {}},
        // Without Play_Fini the plugin is not taken and Play_Init is not called.
        RegistryCase{"nofini", 0, 0, 0, {}, {}},
        // Play_Init and Play_Fini are all a plugin needs to be taken.
        RegistryCase{"initfini",
                     3,
                     0,
                     3,
                     {L(kLoad, Success("zent")), L(kLoad, Success("dahua")), L(kLoad, Success("db33"))},
                     {L(kUnload, Unloaded("dahua")), L(kUnload, Unloaded("db33")), L(kUnload, Unloaded("zent"))}},
        RegistryCase{"none", 0, 0, 0, {}, {}}),
    [](const ::testing::TestParamInfo<RegistryCase>& paramInfo) { return std::string(paramInfo.param.pszVariant); });

TEST(RegistryPaths, PluginsLoadFromALibraryDirectoryOfAnyLength)
{
    // Far past the 255 characters a fixed buffer would keep.
    CTempDir tmp;
    fs::path dirDeep = tmp.Path();
    for (int i = 0; i < 8; ++i) {
        dirDeep /= std::string(60, static_cast<char>('a' + i));
    }
    ASSERT_GT(ToUtf8(dirDeep).size(), 480u);
    const fs::path pathLib = CopyStage("probe", dirDeep);
    CProbe probe = CProbe::FromFile(PluginPath(dirDeep));
    CPlayctrlLib lib = CPlayctrlLib::FromFile(pathLib);

    ASSERT_EQ(TPLAY_FN(lib, TPLAY_Init)(), 0);
    EXPECT_EQ(probe.Count("Play_Init"), 3);
    TPLAY_FN(lib, TPLAY_Fini)();
    EXPECT_EQ(probe.Count("Play_Fini"), 3);
}

}  // namespace
