#ifndef TOLM_PLAYHANDLE_PLAY_HANDLE_MGR_H
#define TOLM_PLAYHANDLE_PLAY_HANDLE_MGR_H

#include <boost/shared_ptr.hpp>

#include "HandleTable.h"
#include "OwnedMutex.h"
#include "PortBinding.h"
#include "corebase/Noncopyable.h"
#include "krt/krt.h"

class CPlayPlugin;
struct SPlayPluginHot;

// Play handle to plugin instance. An instance lives on while a call that
// found it runs, even after its handle is removed: FindHandle hands out a
// reference of its own, HoldHandle (every forwarded call) a counted hold on
// the instance's port, which the instance waits out before it goes.
//
// Every exported call looks a handle up, while only creation and release
// change the table; lookups therefore take a reader lock that writes no line
// another thread's lookup writes, and the table answers in constant time.
// Creation and release are serialised by their own mutex, held across a
// release: ports go back one at a time and in handle order, and a handle
// number is not given out again while its port is still being released.
// A released handle leaves the table before its port goes back, so no lookup
// that begins after it has left, and none after FreeHandle has returned,
// finds the instance.
class CPlayHandleMgr : public Base::CNoncopyable {
public:
    typedef int (*PFN_RANDOM)();

    explicit CPlayHandleMgr(PFN_RANDOM pfnRandom = &KRT_Rand);

    // A new handle for the instance, from a random start; -1 for an empty reference.
    int AllocHandle(const boost::shared_ptr<CPlayPlugin>& spPlugin);
    // The handle's instance, empty when the handle is not in the table.
    boost::shared_ptr<CPlayPlugin> FindHandle(int iPlayHandle);
    // For a forwarded call: the handle's instance, its words and a counted
    // hold on its port, which keeps the instance alive to the end of the call
    // without a reference; no instance when the handle is not in the table.
    struct SCallHold {
        CPlayPlugin* pPlugin = nullptr;
        SPlayPluginHot* pHot = nullptr;
        CPortHolder::CHeld held;
    };
    SCallHold HoldHandle(int iPlayHandle);
    // Removes the handle and releases its instance's port.
    void FreeHandle(int iPlayHandle);
    // FreeHandle for every handle, in ascending handle order.
    void FreeAllHandles();

private:
    // Takes the handle out of the table (under the reader lock's writer side)
    // and releases the port of what it held; m_mutexUpdate is held.
    void RemoveAndRelease(int iPlayHandle);

    COwnedMutex m_mutexUpdate;     // creation and release, one at a time; the table changes only under it
    KRT_ShardedRWMutex m_rwTable;  // the table: lookups share, changes exclude
    CHandleTable m_table;
    PFN_RANDOM m_pfnRandom;
};

#endif
