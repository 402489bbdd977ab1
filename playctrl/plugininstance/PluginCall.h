// How a plugin operation calls its entry point: the check before the call and
// the turning of the entry point's result into the operation's result. Used
// by the operations of PluginOperations.h and by the ones written out.
#ifndef TOLM_PLUGININSTANCE_PLUGIN_CALL_H
#define TOLM_PLUGININSTANCE_PLUGIN_CALL_H

#include <cstdint>

#include "ErrorMgr.h"
#include "PlayPlugin.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

namespace plugincall {

// Each result convention: the value when the plugin is not available,
// whether the entry point's value is a failure, and the operation's value
// for success and for failure (after the plugin's code has been stored).
struct CResultS {
    using Type = int;
    static Type NotAvailable() { return -1; }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    template <class TPlugin> static Type Failure(int, TPlugin&) { return -1; }
};
struct CResultP {
    using Type = int;
    static Type NotAvailable() { return -1; }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    template <class TPlugin> static Type Failure(int iValue, TPlugin&) { return iValue; }
};
struct CResultV {
    using Type = std::uint64_t;
    static Type NotAvailable() { return 0; }
    static bool Failed(Type uValue) { return uValue == 0; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type, TPlugin&) { return 0; }
};
struct CResultU {
    using Type = unsigned int;
    static Type NotAvailable() { return 0xFFFFFFFFu; }
    static bool Failed(Type uValue) { return uValue == 0xFFFFFFFFu; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type uValue, TPlugin&) { return uValue; }
};
struct CResultB {
    using Type = unsigned char;
    static Type NotAvailable() { return 0; }
    static bool Failed(Type uValue) { return uValue == 0; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type, TPlugin&) { return 0; }
};
struct CResultF {
    using Type = float;
    static Type NotAvailable() { return -1.0f; }
    static bool Failed(float fValue) { return fValue == -1.0f; }
    static Type Success(float fValue) { return fValue; }
    template <class TPlugin> static Type Failure(float, TPlugin&) { return -1.0f; }
};
struct CResultE {
    using Type = int;
    static Type NotAvailable() { return static_cast<Type>(TPLAY_ERR_PLUGIN); }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    // The plugin is asked once more: the result is the code it then gives.
    template <class TPlugin> static Type Failure(int, TPlugin& plugin) { return static_cast<Type>(plugin.GetLastError()); }
};
struct CResultT {
    using Type = bool;
    static Type NotAvailable() { return false; }
    static bool Failed(int iValue) { return (iValue & 0xFF) != 1; }
    static Type Success(int) { return true; }
    template <class TPlugin> static Type Failure(int, TPlugin&) { return false; }
};

}  // namespace plugincall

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
        constexpr bool bNeedPort = eCheck == ECheck::A || eCheck == ECheck::C;
        if constexpr (eCheck == ECheck::Z) {
            // Decided before the registry is asked.
            if (port == nullptr) {
                GetErrorMgr().SetLastError(TPLAY_ERR_NO_PORT);
                return -1;
            }
        }
        if constexpr (eCheck == ECheck::C) {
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
        if constexpr (eCheck == ECheck::X) {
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
