// The controller's forwarding operations, generated from their table.
#include <utility>

#include <boost/shared_ptr.hpp>

#include "ErrorMgr.h"
#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "Singletons.h"
#include "TolmPlayctrl.h"

namespace {

// Finds the play handle's instance (given first), tests the pointers and
// hands the remaining arguments to the instance's operation. The hold on the
// instance's port keeps the instance alive for the call even if another
// thread frees the handle meanwhile, and the operation uses it rather than
// taking one of its own.
template <class TKind, class TMethod>
class CForward {
public:
    CForward(bool bPointersOk, TMethod pmfOperation) : m_bPointersOk(bPointersOk), m_pmfOperation(pmfOperation) {}

    template <class... TArgs>
    typename TKind::Type operator()(int iPlayHandle, TArgs... args) const
    {
        const CPlayHandleMgr::SCallHold hold = GetPlayHandleMgr().HoldHandle(iPlayHandle);
        if (hold.pPlugin == nullptr) {
            GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
            return TKind::Failure();
        }
        if (!m_bPointersOk) {
            GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
            return TKind::Failure();
        }
        const CPlayPlugin::CLend lend(*hold.pPlugin, *hold.pHot);
        return TKind::From((hold.pPlugin->*m_pmfOperation)(args...));
    }

private:
    bool m_bPointersOk;
    TMethod m_pmfOperation;
};

template <class TKind, class TMethod>
CForward<TKind, TMethod> Forward(bool bPointersOk, TMethod pmfOperation)
{
    return CForward<TKind, TMethod>(bPointersOk, pmfOperation);
}

}  // namespace

// params and names are parenthesised lists, spliced in as they are.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TOLM_CONTROLLER_DEFINE(prefix, op, kind, start, check, params, names)                   \
    controlkind::C##kind::Type CTolmPlayctrl::op params                                         \
    {                                                                                           \
        return Forward<controlkind::C##kind>(static_cast<bool>(check), &CPlayPlugin::op) names; \
    }
TOLM_CONTROLLER_OPERATIONS(TOLM_CONTROLLER_DEFINE)
#undef TOLM_CONTROLLER_DEFINE
// NOLINTEND(bugprone-macro-parentheses)
