// The result conventions of the plugin operations: how an entry point's
// value becomes the operation's value. Named in the rows of
// PluginOperations.h and by the operations written out in PlayPlugin.cpp.
#ifndef TOLM_PLUGININSTANCE_PLUGIN_RESULTS_H
#define TOLM_PLUGININSTANCE_PLUGIN_RESULTS_H

#include <cstdint>

#include "tolm_playctrl.h"

namespace plugincall {

// Each result convention: the value when the plugin is not available,
// whether the entry point's value is a failure, and the operation's value
// for success and for failure (after the plugin's code has been stored).
// One line per answer, so the conventions read side by side.
// clang-format off

// 0 -> 0, else -1.
struct CStatus {
    using Type = int;
    static Type NotAvailable() { return -1; }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    template <class TPlugin> static Type Failure(int, TPlugin&) { return -1; }
};
// 0 -> 0, else the entry point's value as it is.
struct CStatusAsIs {
    using Type = int;
    static Type NotAvailable() { return -1; }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    template <class TPlugin> static Type Failure(int iValue, TPlugin&) { return iValue; }
};
// A 64-bit value; 0 is failure.
struct CCount {
    using Type = std::uint64_t;
    static Type NotAvailable() { return 0; }
    static bool Failed(Type uValue) { return uValue == 0; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type, TPlugin&) { return 0; }
};
// A 32-bit value; 0xFFFFFFFF is failure.
struct CVolume {
    using Type = unsigned int;
    static Type NotAvailable() { return 0xFFFFFFFFu; }
    static bool Failed(Type uValue) { return uValue == 0xFFFFFFFFu; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type uValue, TPlugin&) { return uValue; }
};
// An 8-bit value; 0 is failure.
struct CByte {
    using Type = unsigned char;
    static Type NotAvailable() { return 0; }
    static bool Failed(Type uValue) { return uValue == 0; }
    static Type Success(Type uValue) { return uValue; }
    template <class TPlugin> static Type Failure(Type, TPlugin&) { return 0; }
};
// A float; -1.0 is failure.
struct CPosition {
    using Type = float;
    static Type NotAvailable() { return -1.0f; }
    static bool Failed(float fValue) { return fValue == -1.0f; }
    static Type Success(float fValue) { return fValue; }
    template <class TPlugin> static Type Failure(float, TPlugin&) { return -1.0f; }
};
// 0 -> 0, else the plugin's error code.
struct CPluginCode {
    using Type = int;
    static Type NotAvailable() { return static_cast<Type>(TPLAY_ERR_PLUGIN); }
    static bool Failed(int iValue) { return iValue != 0; }
    static Type Success(int) { return 0; }
    // The plugin is asked once more: the result is the code it then gives.
    template <class TPlugin> static Type Failure(int, TPlugin& plugin) { return static_cast<Type>(plugin.GetLastError()); }
};
// true when the low byte of the value is 1, else false.
struct CLowByteOne {
    using Type = bool;
    static Type NotAvailable() { return false; }
    static bool Failed(int iValue) { return (iValue & 0xFF) != 1; }
    static Type Success(int) { return true; }
    template <class TPlugin> static Type Failure(int, TPlugin&) { return false; }
};
// clang-format on

}  // namespace plugincall

#endif
