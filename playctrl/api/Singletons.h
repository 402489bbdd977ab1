// The four process-wide objects every export rests on.
#ifndef TOLM_API_SINGLETONS_H
#define TOLM_API_SINGLETONS_H

class CErrorMgr;
class CPluginMgr;
class CTolmPlayctrl;
class CPlayHandleMgr;

CErrorMgr& GetErrorMgr();
CPluginMgr& GetPluginMgr();
CTolmPlayctrl& GetPlayctrl();
CPlayHandleMgr& GetPlayHandleMgr();

#endif
