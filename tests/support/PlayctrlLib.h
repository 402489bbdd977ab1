// CPlayctrlLib: the play control library loaded at run time, as an
// application loads it, so that it finds its plugins beside its own file.
//
//   tolmtest::CPlayctrlLib lib("probe");          // stage/probe/<library file>
//   auto init = TPLAY_FN(lib, TPLAY_Init);        // typed from tolm_playctrl.h
//   ASSERT_EQ(0, init());
//
// A missing export throws, failing the test with its name. Resolve exports on
// the test's own thread. The library stays loaded (see CDynLib).
#ifndef TOLM_TEST_PLAYCTRL_LIB_H
#define TOLM_TEST_PLAYCTRL_LIB_H

#include <filesystem>
#include <string>

#include "DynLib.h"
#include "tolm_playctrl.h"

// Typed export of lib named like the declaration in tolm_playctrl.h.
#define TPLAY_FN(lib, name) ((lib).Fn<decltype(&name)>(#name))

namespace tolmtest {

class CPlayctrlLib : public CDynLib {
public:
    // The library of a stage: "probe", "nofini", ..., "none".
    explicit CPlayctrlLib(const std::string& strVariant);
    // A library file anywhere, for copies a test made (CopyStage).
    static CPlayctrlLib FromFile(const std::filesystem::path& pathFile);

private:
    struct SFile {};
    CPlayctrlLib(SFile, const std::filesystem::path& pathFile);
};

}  // namespace tolmtest

#endif
