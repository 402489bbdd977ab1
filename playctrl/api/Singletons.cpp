#include "Singletons.h"

#include "ErrorMgr.h"
#include "PlayHandleMgr.h"
#include "PluginMgr.h"
#include "Singleton.h"
#include "TolmPlayctrl.h"

template <class T>
T& CSingleton<T>::Create()
{
    KRT_Guard guard(m_mutex);
    T* pObj = m_owner.m_pObj.load(std::memory_order_relaxed);
    if (pObj == nullptr) {
        // A throwing constructor frees the memory, leaves the holder empty
        // and lets the exception leave this accessor.
        pObj = new T();
        m_owner.m_pObj.store(pObj, std::memory_order_release);
    }
    return *pObj;
}

template class CSingleton<CErrorMgr>;
template class CSingleton<CPluginMgr>;
template class CSingleton<CTolmPlayctrl>;
template class CSingleton<CPlayHandleMgr>;

namespace singletons {

// Set up in this order when the library is loaded and destroyed in the
// reverse order when it is unloaded: handle table, controller, plugin
// registry, error manager. Instances the handle table still holds then may
// reach the registry and the error manager, which outlive it.
CSingleton<CErrorMgr> g_errorMgr;
CSingleton<CPluginMgr> g_pluginMgr;
CSingleton<CTolmPlayctrl> g_playctrl;
CSingleton<CPlayHandleMgr> g_playHandleMgr;

}  // namespace singletons
