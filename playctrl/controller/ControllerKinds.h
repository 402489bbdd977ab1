// The kinds of result of the controller's operations: the value for a
// handle that is not known or a null pointer, and the value made of the
// plugin instance's result.
#ifndef TOLM_CONTROLLER_CONTROLLER_KINDS_H
#define TOLM_CONTROLLER_CONTROLLER_KINDS_H

#include <cstdint>

namespace controlkind {

struct CStatus {
    using Type = int;
    static Type Failure() { return -1; }
    template <class R>
    static Type From(R value)
    {
        return value == 0 ? 0 : -1;
    }
};
struct CCount {
    using Type = std::uint64_t;
    static Type Failure() { return 0; }
    static Type From(std::uint64_t uValue) { return uValue; }
};
struct CVolume {
    using Type = std::uint32_t;
    static Type Failure() { return 0xFFFFFFFFu; }
    static Type From(unsigned int uValue) { return uValue; }
};
struct CPosition {
    using Type = float;
    static Type Failure() { return -1.0f; }
    static Type From(float fValue) { return fValue; }
};
struct CBoolTrue {
    using Type = bool;
    static Type Failure() { return false; }
    template <class R>
    static Type From(R value)
    {
        return value == 1;
    }
};
struct CBoolZero {
    using Type = bool;
    static Type Failure() { return false; }
    template <class R>
    static Type From(R value)
    {
        return value == 0;
    }
};
// A failure is told from success here: -1 where 0 is success.
struct CFormat {
    using Type = int;
    static Type Failure() { return -1; }
    template <class R>
    static Type From(R value)
    {
        return value == 0 ? 0 : -1;
    }
};

}  // namespace controlkind

#endif
