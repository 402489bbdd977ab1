#ifndef TOLM_PLUGINMGR_PLAY_PLUGIN_FUNCS_H
#define TOLM_PLUGINMGR_PLAY_PLUGIN_FUNCS_H

#include "PlayPluginApi.h"

// The addresses of a plugin's entry points, one slot per Play_* name in table
// order (pfnInit, pfnFini, pfnGetPlayHandle, ...). A slot is null when the
// plugin library does not export that name. Copied and stored by value.
struct PLAY_PLUGIN_FUNCS {
#define PLAY_PLUGIN_FUNCS_SLOT(slot, name, ret, params, args) PFN_Play_##name pfn##name = nullptr;
    PLAY_PLUGIN_ENTRY_POINTS(PLAY_PLUGIN_FUNCS_SLOT)
#undef PLAY_PLUGIN_FUNCS_SLOT
};

static_assert(sizeof(PLAY_PLUGIN_FUNCS) == PLAY_PLUGIN_ENTRY_POINT_COUNT * sizeof(void*),
              "one pointer per entry point");

// The exported names, indexed by slot: "Play_Init", "Play_Fini", ...
extern const char* const g_szPlayPluginEntryNames[PLAY_PLUGIN_ENTRY_POINT_COUNT];

#endif
