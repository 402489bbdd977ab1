// The call gate every export passes first: while the library is not
// initialised an export returns the not-initialised value of its result kind
// and touches nothing; otherwise the calling thread's last error is reset and
// the export's body runs. No exception leaves an export: one that escapes the
// body turns into the export's failure value.
#ifndef TOLM_API_CALL_GATE_H
#define TOLM_API_CALL_GATE_H

#include <atomic>
#include <cstdint>
#include <new>

#include "ErrorMgr.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

namespace gate {

// Set to 1 as the last step of start-up and to 0 as the last step of teardown.
// Only TPLAY_Init and TPLAY_Fini write it, and never while another export
// runs; relaxed atomic access costs a plain load and keeps readers race-free.
inline std::atomic<int> g_iInitialized{0};

inline bool IsInitialized()
{
    return g_iInitialized.load(std::memory_order_relaxed) == 1;
}

// Result kinds: the not-initialised value and the failure value of each.
struct KStatus {  // 32-bit status or handle
    using Type = int;
    static Type NotInit() { return -1; }
    static Type Failure() { return -1; }
};
struct KCount {  // 64-bit count or value from the plugin
    using Type = std::uint64_t;
    static Type NotInit() { return 0; }
    static Type Failure() { return 0; }
};
struct KVolume {  // 32-bit value, all bits set for failure
    using Type = std::uint32_t;
    static Type NotInit() { return 0xFFFFFFFFu; }
    static Type Failure() { return 0xFFFFFFFFu; }
};
struct KFormat {  // 32-bit status whose not-initialised value is 0
    using Type = int;
    static Type NotInit() { return 0; }
    static Type Failure() { return -1; }
};
struct KBool {
    using Type = bool;
    static Type NotInit() { return false; }
    static Type Failure() { return false; }
};
struct KFloat {
    using Type = float;
    static Type NotInit() { return -1.0f; }
    static Type Failure() { return -1.0f; }
};
struct KAbility {  // the capability query reports "not initialised" as its result
    using Type = int;
    static Type NotInit() { return static_cast<Type>(TPLAY_ERR_NOT_INIT); }
    static Type Failure() { return -1; }
};

// The code the gate stores before the body: TPLAY_OK for most exports, 0 for
// the few whose success leaves 0 as the last error.
constexpr std::uint32_t kStoreOk = TPLAY_OK;
constexpr std::uint32_t kStoreZero = 0;

// Stores uCode without letting an allocation failure escape.
inline void StoreNoThrow(std::uint32_t uCode) noexcept
{
    try {
        GetErrorMgr().SetLastError(uCode);
    } catch (...) {
    }
}

// Runs pBody with exceptions turned into the kind's failure value.
template <class Kind, class Body>
typename Kind::Type NoThrow(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        StoreNoThrow(TPLAY_ERR_ALLOC);
    } catch (...) {
    }
    return Kind::Failure();
}

// The gate without its first step: stores uStartCode and runs the body
// whether or not the library is initialised.
template <class Kind, class Body>
typename Kind::Type Ungated(Body&& body, std::uint32_t uStartCode = kStoreOk) noexcept
{
    return NoThrow<Kind>([&]() -> typename Kind::Type {
        GetErrorMgr().SetLastError(uStartCode);
        return body();
    });
}

// The gate.
template <class Kind, class Body>
typename Kind::Type Gated(Body&& body, std::uint32_t uStartCode = kStoreOk) noexcept
{
    if (!IsInitialized()) {
        return Kind::NotInit();
    }
    return Ungated<Kind>(body, uStartCode);
}

}  // namespace gate

#endif
