// How a plugin operation calls its entry point: the check before the call and
// the turning of the entry point's result into the operation's result (by a
// convention of PluginResults.h). Used by the operations of
// PluginOperations.h and by the ones written out.
#ifndef TOLM_PLUGININSTANCE_PLUGIN_CALL_H
#define TOLM_PLUGININSTANCE_PLUGIN_CALL_H

#include <cstdint>

#include "ErrorMgr.h"
#include "PlayPlugin.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

template <CPlayPlugin::ECheck eCheck, class TResult, class TPfn>
class CPlayPlugin::CCall {
public:
    CCall(CPlayPlugin& plugin, TPfn PLAY_PLUGIN_FUNCS::*pmEntry) : m_plugin(plugin), m_pmEntry(pmEntry) {}

    template <class... TArgs>
    typename TResult::Type operator()(TArgs... args) const
    {
        // Held to the end of the call: the port is not returned under it.
        const SPortInUse use = m_plugin.AcquirePort();
        const PLAY_PORT port = use.Port();
        const TPfn pfnEntry = use.funcs.*m_pmEntry;
        constexpr bool bNeedPort = eCheck == ECheck::kPortRequired || eCheck == ECheck::kNullPortNoOp;
        if constexpr (eCheck == ECheck::kNullPortErrNoPort) {
            // Decided before the registry is asked.
            if (port == nullptr) {
                GetErrorMgr().SetLastError(TPLAY_ERR_NO_PORT);
                return -1;
            }
        }
        if constexpr (eCheck == ECheck::kNullPortNoOp) {
            if (port == nullptr) {
                return 0;
            }
        }
        if (!m_plugin.CheckAvailable(reinterpret_cast<const void*>(pfnEntry), port, bNeedPort)) {
            return TResult::NotAvailable();
        }
        const auto value = Invoke(pfnEntry, port, args...);
        if (!TResult::Failed(value)) {
            return TResult::Success(value);
        }
        m_plugin.StorePluginError();
        return TResult::Failure(value, m_plugin);
    }

private:
    template <class... TArgs>
    static auto Invoke(TPfn pfnEntry, PLAY_PORT port, TArgs... args)
    {
        if constexpr (eCheck == ECheck::kNoPortArg) {
            (void)port;
            return pfnEntry(args...);
        } else {
            return pfnEntry(port, args...);
        }
    }

    CPlayPlugin& m_plugin;
    TPfn PLAY_PLUGIN_FUNCS::*m_pmEntry;
};

template <CPlayPlugin::ECheck eCheck, class TResult, class TPfn>
CPlayPlugin::CCall<eCheck, TResult, TPfn> CPlayPlugin::Call(TPfn PLAY_PLUGIN_FUNCS::*pmEntry)
{
    return CCall<eCheck, TResult, TPfn>(*this, pmEntry);
}

#endif
