#ifndef TOLM_CONTROLLER_TOLM_PLAYCTRL_H
#define TOLM_CONTROLLER_TOLM_PLAYCTRL_H

#include "corebase/Noncopyable.h"

// The home of the operations behind the exports that take a play handle. It
// keeps nothing: each operation reaches the handle table, the registry and
// the error manager through their accessors.
class CTolmPlayctrl : public Base::CNoncopyable {
public:
    CTolmPlayctrl() = default;
};

#endif
