/*
 * The interface between the play control library and a play plugin, as the
 * library and the plugins built with it see it: the entry points of the
 * plugin SDK header (tolm_play_plugin.h, where the one list
 * PLAY_PLUGIN_ENTRY_POINTS lives) and a function pointer type for each, from
 * which the entry-point table and the name lookup are generated.
 *
 * The prototypes carry no export attribute here: the library only calls
 * them, and each plugin built in this tree decides what it exports itself.
 */
#ifndef TOLM_PLAY_PLUGIN_API_H
#define TOLM_PLAY_PLUGIN_API_H

#ifndef TPLAY_PLUGIN_EXPORT
#define TPLAY_PLUGIN_EXPORT
#endif
#include "tolm_play_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Function pointer types, one per entry point: PFN_Play_Init and so on. */
/* params is the entry point's parenthesised parameter list, spliced in as it is. */
/* NOLINTNEXTLINE(bugprone-macro-parentheses) */
#define PLAY_PLUGIN_DECLARE_PFN(slot, name, ret, params, args) typedef ret(*PFN_Play_##name) params;
PLAY_PLUGIN_ENTRY_POINTS(PLAY_PLUGIN_DECLARE_PFN)
#undef PLAY_PLUGIN_DECLARE_PFN

#ifdef __cplusplus
}
#endif

#endif /* TOLM_PLAY_PLUGIN_API_H */
