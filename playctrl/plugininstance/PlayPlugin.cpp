#include "PlayPlugin.h"

#include "ErrorMgr.h"
#include "Log.h"
#include "PluginMgr.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

CPlayPlugin::CPlayPlugin() = default;

CPlayPlugin::CPlayPlugin(const std::string& strDecodeId) : m_strPluginName(strDecodeId)
{
    if (InitPlayHandle() == -1) {
        TOLM_LOG_INFO("InitPlayHandle failed in CPlayPlugin::CPlayPlugin()");
    }
}

CPlayPlugin::~CPlayPlugin()
{
    // The port is returned by the owner before the last reference goes; the
    // plugin is not called from here.
    if (m_hSaveFile != KRT_INVALID_FILE) {
        (void)KRT_CloseFile(m_hSaveFile);
        m_hSaveFile = KRT_INVALID_FILE;
    }
}

bool CPlayPlugin::IsAvailable(const void* pfnEntry, bool bNeedPort) const
{
    return GetPluginMgr().IsSupported(m_strPluginName) == 1 && pfnEntry != nullptr &&
           (!bNeedPort || m_hPort != nullptr);
}

bool CPlayPlugin::CheckAvailable(const void* pfnEntry, bool bNeedPort) const
{
    if (IsAvailable(pfnEntry, bNeedPort)) {
        return true;
    }
    GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
    return false;
}

int CPlayPlugin::InitPlayHandle()
{
    m_stFuncTable = PLAY_PLUGIN_FUNCS();
    if (GetPluginMgr().GetFuncTable(m_strPluginName, m_stFuncTable) != 1 ||
        m_stFuncTable.pfnGetPlayHandle == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
        return -1;
    }
    m_hPort = m_stFuncTable.pfnGetPlayHandle();
    if (m_hPort == nullptr) {
        GetErrorMgr().SetLastError(GetLastError());
        return -1;
    }
    return 0;
}

void CPlayPlugin::FreePlayHandle()
{
    m_pPriMediaHead.reset();
    m_uPriMediaHeadLen = 0;
    m_bFileOpened = 0;
    m_bPlaying = 0;
    m_bSaving = 0;
    m_bSnapShot = 0;
    m_bStreamOpened = 0;
    if (IsAvailable(reinterpret_cast<const void*>(m_stFuncTable.pfnFreePlayHandle))) {
        (void)m_stFuncTable.pfnFreePlayHandle(m_hPort);
        m_hPort = nullptr;
    }
}

void CPlayPlugin::ReleasePlayHandle()
{
    FreePlayHandle();
}

std::uint32_t CPlayPlugin::GetLastError()
{
    if (!IsAvailable(reinterpret_cast<const void*>(m_stFuncTable.pfnGetLastError))) {
        return TPLAY_ERR_PLUGIN;
    }
    return m_stFuncTable.pfnGetLastError(m_hPort);
}
