/*
 * Spells out each plugin entry point's export name as a string.
 */
#include "PlayPluginFuncs.h"

// Expanded from the list behind PLAY_PLUGIN_FUNCS, so indexes match its slots.
const char* const g_szPlayPluginEntryNames[PLAY_PLUGIN_ENTRY_POINT_COUNT] = {
#define PLAY_PLUGIN_ENTRY_NAME(slot, name, ret, params, args) "Play_" #name,
    PLAY_PLUGIN_ENTRY_POINTS(PLAY_PLUGIN_ENTRY_NAME)
#undef PLAY_PLUGIN_ENTRY_NAME
};
