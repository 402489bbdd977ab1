#include "PlayPlugin.h"

#include <algorithm>
#include <cstring>
#include <new>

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

bool CPlayPlugin::IsAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort) const
{
    return GetPluginMgr().IsSupported(m_strPluginName) == 1 && pfnEntry != nullptr &&
           (!bNeedPort || port != nullptr);
}

bool CPlayPlugin::CheckAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort) const
{
    if (IsAvailable(pfnEntry, port, bNeedPort)) {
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
    m_hPort.store(m_stFuncTable.pfnGetPlayHandle(), std::memory_order_release);
    if (GetPort() == nullptr) {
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
    if (IsAvailable(reinterpret_cast<const void*>(m_stFuncTable.pfnFreePlayHandle), GetPort())) {
        // Taken out in one step, so a port is returned at most once.
        const PLAY_PORT port = m_hPort.exchange(nullptr, std::memory_order_acq_rel);
        if (port != nullptr) {
            (void)m_stFuncTable.pfnFreePlayHandle(port);
        }
    }
}

void CPlayPlugin::ReleasePlayHandle()
{
    FreePlayHandle();
}

std::uint32_t CPlayPlugin::GetLastError()
{
    const PLAY_PORT port = GetPort();
    if (!IsAvailable(reinterpret_cast<const void*>(m_stFuncTable.pfnGetLastError), port)) {
        return TPLAY_ERR_PLUGIN;
    }
    return m_stFuncTable.pfnGetLastError(port);
}

void CPlayPlugin::SetAnalyzeInfo(const STREAM_ANALYZE_INFO& stInfo)
{
    m_stAnalyzeInfo = stInfo;
}

int CPlayPlugin::SetPriMediaHead(const unsigned char* pHead, int iLen)
{
    m_pPriMediaHead.reset();
    m_uPriMediaHeadLen = 0;
    if (iLen == 0 || pHead == nullptr) {
        return 0;
    }
    if (iLen > 0) {
        m_pPriMediaHead.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(iLen)]);
    }
    if (!m_pPriMediaHead) {
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    std::memcpy(m_pPriMediaHead.get(), pHead, static_cast<std::size_t>(iLen));
    m_uPriMediaHeadLen = static_cast<std::uint32_t>(iLen);
    return 0;
}

int CPlayPlugin::GetMediaHeadAfterTransInfo(unsigned char** ppMediaHead, int* pLen)
{
    TPLAY_MEDIA_HEAD stHead = m_stAnalyzeInfo.stSysMediaHead;
    if (stHead.nSystemFormat == mediahead::kSystemFormatRtpC200) {
        stHead.nSystemFormat = mediahead::kSystemFormatC200;
    }
    *ppMediaHead = nullptr;
    unsigned char* pBuf = nullptr;
    if (!mediahead::IsPrivateFlag(reinterpret_cast<const unsigned char*>(&stHead))) {
        // No system media head: the private head is handed on as it is.
        *pLen = static_cast<int>(m_uPriMediaHeadLen);
        if (*pLen <= 0) {
            *pLen = 0;
            return 0;
        }
        pBuf = new (std::nothrow) unsigned char[static_cast<std::size_t>(*pLen)];
        if (pBuf != nullptr) {
            std::memcpy(pBuf, m_pPriMediaHead.get(), static_cast<std::size_t>(*pLen));
        }
    } else {
        const std::size_t uStreamHeadLen = stHead.nStreamHeadLen;
        *pLen = static_cast<int>(uStreamHeadLen) + mediahead::kSysMediaHeadLen;
        // Zero-filled: a private head shorter than the stream head it stands
        // for leaves zeros after it, never stale memory.
        pBuf = new (std::nothrow) unsigned char[static_cast<std::size_t>(*pLen)]();
        if (pBuf != nullptr) {
            std::memcpy(pBuf, &stHead, mediahead::kSysMediaHeadLen);
            if (uStreamHeadLen > 0 && m_pPriMediaHead) {
                std::memcpy(pBuf + mediahead::kSysMediaHeadLen, m_pPriMediaHead.get(),
                            std::min<std::size_t>(uStreamHeadLen, m_uPriMediaHeadLen));
            }
        }
    }
    if (pBuf == nullptr) {
        TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "new chMediaHead failed in GetMediaHeadAfterTransInfo");
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    *ppMediaHead = pBuf;
    return 0;
}

void CPlayPlugin::FreeMediaHead(unsigned char* pMediaHead)
{
    delete[] pMediaHead;
}
