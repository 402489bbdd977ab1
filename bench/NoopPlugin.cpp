// A play plugin that does nothing, so a benchmark measures the library's own
// cost of forwarding a call.
#include <cstring>

#include "PlayPluginApi.h"

#if defined(_WIN32)
#define NOOP_EXPORT extern "C" __declspec(dllexport)
#else
#define NOOP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_iPorts[64];
int g_iNext = 0;
}  // namespace

NOOP_EXPORT int Play_Init(char* pszIdent)
{
    std::memcpy(pszIdent, "decodeid_zent", 13);
    return 0;
}
NOOP_EXPORT int Play_Fini() { return 0; }
// Ports are handed out at set-up only, on one thread.
NOOP_EXPORT PLAY_PORT Play_GetPlayHandle() { return &g_iPorts[g_iNext++ % 64]; }
NOOP_EXPORT int Play_FreePlayHandle(PLAY_PORT) { return 0; }
NOOP_EXPORT unsigned int Play_GetLastError(PLAY_PORT) { return 0; }
NOOP_EXPORT unsigned int Play_GetVolume(PLAY_PORT) { return 50; }
NOOP_EXPORT int Play_Play(PLAY_PORT, void*) { return 0; }
NOOP_EXPORT int Play_Stop(PLAY_PORT) { return 0; }
NOOP_EXPORT int Play_OpenStream(PLAY_PORT, unsigned char*, unsigned int, uint64_t) { return 0; }
NOOP_EXPORT int Play_InputStreamData(PLAY_PORT, unsigned char*, uint64_t) { return 0; }
