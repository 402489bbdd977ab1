#ifndef TOLM_CORE_PLAY_HANDLE_MGR_H
#define TOLM_CORE_PLAY_HANDLE_MGR_H

#include <map>

#include <boost/shared_ptr.hpp>

#include "corebase/Noncopyable.h"
#include "krt/krt.h"

class CPlayPlugin;

// Play handle to plugin instance. Every lookup hands out its own reference,
// so an instance lives on while a call that found it runs, even after its
// handle is removed.
class CPlayHandleMgr : public Base::CNoncopyable {
public:
    typedef int (*PFN_RANDOM)();

    explicit CPlayHandleMgr(PFN_RANDOM pfnRandom = &KRT_Rand);

    // A new handle for the instance, from a random start; -1 for an empty reference.
    int AllocHandle(const boost::shared_ptr<CPlayPlugin>& spPlugin);
    // The handle's instance, empty when the handle is not in the table.
    boost::shared_ptr<CPlayPlugin> FindHandle(int iPlayHandle);
    // Releases the instance's port and removes the handle, under the lock.
    void FreeHandle(int iPlayHandle);
    // FreeHandle for every handle, in ascending handle order.
    void FreeAllHandles();

private:
    // Every call looks a handle up; only creation and release change the
    // map, so lookups share the lock.
    KRT_RWMutex m_mutex;
    std::map<int, boost::shared_ptr<CPlayPlugin>> m_mapHandles;
    PFN_RANDOM m_pfnRandom;
};

#endif
