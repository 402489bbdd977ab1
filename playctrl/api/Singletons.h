// The four process-wide objects every export rests on.
#ifndef TOLM_API_SINGLETONS_H
#define TOLM_API_SINGLETONS_H

#include "Singleton.h"

class CErrorMgr;
class CPluginMgr;
class CTolmPlayctrl;
class CPlayHandleMgr;

namespace singletons {
extern CSingleton<CErrorMgr> g_errorMgr;
extern CSingleton<CPluginMgr> g_pluginMgr;
extern CSingleton<CTolmPlayctrl> g_playctrl;
extern CSingleton<CPlayHandleMgr> g_playHandleMgr;
}  // namespace singletons

// Every exported call reaches several of these: inline, each is one load.
inline CErrorMgr& GetErrorMgr()
{
    return singletons::g_errorMgr.GetInstance();
}
inline CPluginMgr& GetPluginMgr()
{
    return singletons::g_pluginMgr.GetInstance();
}
inline CTolmPlayctrl& GetPlayctrl()
{
    return singletons::g_playctrl.GetInstance();
}
inline CPlayHandleMgr& GetPlayHandleMgr()
{
    return singletons::g_playHandleMgr.GetInstance();
}

#endif
