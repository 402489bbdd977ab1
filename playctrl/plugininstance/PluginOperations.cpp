// The operations that only forward, generated from their table.
#include "PluginOperations.h"

#include "PluginCall.h"

// params and args are parenthesised lists, spliced in as they are.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define PLAY_PLUGIN_DEFINE_OPERATION(method, entry, check, result, params, args)                \
    plugincall::C##result::Type CPlayPlugin::method params                                      \
    {                                                                                           \
        return Call<ECheck::check, plugincall::C##result>(&PLAY_PLUGIN_FUNCS::pfn##entry) args; \
    }
PLAY_PLUGIN_OPERATIONS(PLAY_PLUGIN_DEFINE_OPERATION)
#undef PLAY_PLUGIN_DEFINE_OPERATION
// NOLINTEND(bugprone-macro-parentheses)
