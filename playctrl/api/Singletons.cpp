#include "Singletons.h"

#include "ErrorMgr.h"
#include "PlayHandleMgr.h"
#include "PluginMgr.h"
#include "Singleton.h"
#include "TolmPlayctrl.h"

namespace {

// Set up in this order when the library is loaded and destroyed in the
// reverse order when it is unloaded: handle table, controller, plugin
// registry, error manager. Instances the handle table still holds then may
// reach the registry and the error manager, which outlive it.
CSingleton<CErrorMgr> g_errorMgr;
CSingleton<CPluginMgr> g_pluginMgr;
CSingleton<CTolmPlayctrl> g_playctrl;
CSingleton<CPlayHandleMgr> g_playHandleMgr;

}  // namespace

CErrorMgr& GetErrorMgr() { return g_errorMgr.GetInstance(); }
CPluginMgr& GetPluginMgr() { return g_pluginMgr.GetInstance(); }
CTolmPlayctrl& GetPlayctrl() { return g_playctrl.GetInstance(); }
CPlayHandleMgr& GetPlayHandleMgr() { return g_playHandleMgr.GetInstance(); }
