// Start-up and shut-down of the library, and the two exports that answer
// without the call gate.
#include <string>

#include "CallGate.h"
#include "Log.h"
#include "Platform.h"
#include "PlayHandleMgr.h"
#include "PluginMgr.h"
#include "krt/krt.h"
#include "tolm_playctrl.h"

namespace {

// Counted start-up: only TPLAY_Init and TPLAY_Fini touch it, never at the same
// time as any other export.
int g_iInitCount = 0;

void EnterExecutableDir()
{
    // A directory that cannot be had whole is not entered: a shortened path
    // would be some other directory. The executable of a process does not
    // change, so it is asked for once (only TPLAY_Init comes here, never on
    // two threads at once).
    static std::string s_strDir;
    if (s_strDir.empty() && !platform::GetExecutableDir(s_strDir)) {
        s_strDir.clear();
        return;
    }
    (void)platform::SetCurrentDir(s_strDir);
}

void TearDown()
{
    GetPlayHandleMgr().FreeAllHandles();
    GetPluginMgr().UnloadAll();
    GetErrorMgr().Clear();
    (void)KRT_Fini();
    gate::g_iInitialized.store(0, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

TPLAY_API int TPLAY_Init(void)
{
    return gate::NoThrow<gate::KStatus>([]() -> int {
        const int iBefore = g_iInitCount;
        if (iBefore > 0) {
            ++g_iInitCount;
            GetErrorMgr().SetLastError(TPLAY_OK);
            return 0;
        }
        EnterExecutableDir();
        if (KRT_Init() != 0) {
            // The count stays as it was, so the next TPLAY_Init tries the
            // start-up again instead of reporting success on a library that
            // is not initialised.
            TOLM_LOG_WARN(TPLAY_ERR_RUNTIME_INIT, "krt init fail!");
            return -1;
        }
        TOLM_LOG_INFO("KRT_Init");
        // Its result is not looked at: the library is usable without plugins,
        // and the calls that need one fail on their own.
        (void)GetPluginMgr().Init();
        GetErrorMgr().SetLastError(TPLAY_OK);
        gate::g_iInitialized.store(1, std::memory_order_relaxed);
        g_iInitCount = iBefore + 1;
        return 0;
    });
}

TPLAY_API int TPLAY_Fini(void)
{
    gate::NoThrow<gate::KStatus>([]() -> int {
        --g_iInitCount;
        if (g_iInitCount != 0) {
            GetErrorMgr().SetLastError(TPLAY_OK);
            return 0;
        }
        TearDown();
        return 0;
    });
    return 0;
}

TPLAY_API uint32_t TPLAY_GetLastError(void)
{
    if (!gate::IsInitialized()) {
        return TPLAY_ERR_NOT_INIT;
    }
    try {
        return GetErrorMgr().GetLastError();
    } catch (...) {
        return TPLAY_ERR_ALLOC;
    }
}

TPLAY_API uint32_t TPLAY_GetSdkVersion(void)
{
    return TPLAY_SDK_VERSION;
}

}  // extern "C"
