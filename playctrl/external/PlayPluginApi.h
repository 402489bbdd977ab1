/*
 * The interface between the play control library and a play plugin, as the
 * library sees it: the entry points and their pointer types of the plugin SDK
 * header (tolm_play_plugin.h, where the one list PLAY_PLUGIN_ENTRY_POINTS
 * lives), from which the entry-point table and the name lookup are generated.
 *
 * The prototypes carry no export attribute here: the library only calls
 * them.
 */
#ifndef TOLM_PLAY_PLUGIN_API_H
#define TOLM_PLAY_PLUGIN_API_H

#ifndef TPLAY_PLUGIN_EXPORT
#define TPLAY_PLUGIN_EXPORT
#endif
#include "tolm_play_plugin.h"

#endif /* TOLM_PLAY_PLUGIN_API_H */
