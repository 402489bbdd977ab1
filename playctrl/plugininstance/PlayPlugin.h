#ifndef TOLM_PLUGININSTANCE_PLAY_PLUGIN_H
#define TOLM_PLUGININSTANCE_PLAY_PLUGIN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "MediaHead.h"
#include "PlayPluginFuncs.h"
#include "krt/krt.h"

// The plugin instance behind one play handle: it binds the handle to the play
// plugin of its decode id, owns the port the plugin gave for it and calls the
// plugin through its own copy of the entry-point table.
class CPlayPlugin {
public:
    // Unbound: no decode id, no port; neither registry nor plugin is asked.
    CPlayPlugin();
    // Bound to strDecodeId's plugin when it gives a port; an instance whose
    // plugin refuses one is complete all the same, without a port.
    explicit CPlayPlugin(const std::string& strDecodeId);
    ~CPlayPlugin();
    CPlayPlugin(const CPlayPlugin&) = delete;
    CPlayPlugin& operator=(const CPlayPlugin&) = delete;

    void SetPluginName(const std::string& strDecodeId) { m_strPluginName = strDecodeId; }
    const std::string& GetPluginName() const { return m_strPluginName; }
    void SetPlayHandle(int iPlayHandle) { m_iPlayHandle = iPlayHandle; }
    int GetPlayHandle() const { return m_iPlayHandle; }
    PLAY_PORT GetPort() const { return m_hPort.load(std::memory_order_acquire); }

    // Copies the registry's table for the decode id and asks the plugin for a
    // port. 0, or -1 with the last error set.
    int InitPlayHandle();
    // Stops playback, recording and snapshots and returns the port.
    void FreePlayHandle();
    // Drops the application's stream callbacks, then FreePlayHandle.
    void ReleasePlayHandle();
    // The plugin's code for the port, or TPLAY_ERR_PLUGIN when it cannot be asked.
    std::uint32_t GetLastError();

    // The analysis of the current media head, kept by value.
    void SetAnalyzeInfo(const STREAM_ANALYZE_INFO& stInfo);
    const STREAM_ANALYZE_INFO& GetAnalyzeInfo() const { return m_stAnalyzeInfo; }
    // Keeps a copy of a media head (none for a null pointer or length 0).
    // 0, or -1 with TPLAY_ERR_ALLOC when memory runs out.
    int SetPriMediaHead(const unsigned char* pHead, int iLen);
    const unsigned char* GetPriMediaHead() const { return m_pPriMediaHead.get(); }
    std::uint32_t GetPriMediaHeadLen() const { return m_uPriMediaHeadLen; }
    // The media head after transformation, in host form, in a buffer the
    // caller releases with FreeMediaHead: the system media head followed by
    // the private head, or the private head alone when the record holds no
    // system media head. A null buffer of length 0 when there is nothing.
    int GetMediaHeadAfterTransInfo(unsigned char** ppMediaHead, int* pLen);
    static void FreeMediaHead(unsigned char* pMediaHead);

private:
    // Whether pfnEntry may be called with port: the registry still supports
    // the decode id (the table copy outlives an unload), the entry is present
    // and, when bNeedPort, the port is. Stores nothing.
    bool IsAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort = true) const;
    // IsAvailable, storing TPLAY_ERR_PLUGIN when it fails.
    bool CheckAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort = true) const;

    std::unique_ptr<unsigned char[]> m_pPriMediaHead;
    std::string m_strPluginName;
    std::uint32_t m_bPlaying = 0;
    std::uint32_t m_bSaving = 0;
    std::uint32_t m_bSnapShot = 0;
    std::uint32_t m_bStreamOpened = 0;
    std::uint32_t m_bFileOpened = 0;
    std::uint32_t m_bTransInput = 0;
    std::uint32_t m_uPriMediaHeadLen = 0;
    int m_iPlayHandle = -1;
    std::uint32_t m_uDisplayBuf = 0;
    KRT_FILE m_hSaveFile = KRT_INVALID_FILE;
    // Read by every operation while another thread may release it: each
    // operation reads it once and uses what it read.
    std::atomic<PLAY_PORT> m_hPort{nullptr};
    std::uint32_t m_uStreamOpenMode = 0;
    PLAY_PLUGIN_FUNCS m_stFuncTable;
    STREAM_ANALYZE_INFO m_stAnalyzeInfo{};
    void* m_hPackParser = nullptr;
    std::unique_ptr<unsigned char[]> m_pHeaderBuf;
    std::unique_ptr<unsigned char[]> m_pCacheBuf;
    int m_iHeaderLen = 0;
    int m_iCacheLen = 0;
    std::uint32_t m_bTransLive = 1;
    std::uint32_t m_bRecordStarted = 1;
    KRT_Mutex m_mutexTrans;
    // Packet parsing settings, changed only by SetFrameAnalyzeParam.
    int m_iParserBufSize = 0x100000;
    int m_iHeaderBufSize = 0x100000;
    int m_iCacheBufSize = 0x200000;
    int m_iHeaderDataType = 2;
    int m_iTransChunkSize = 102400;
    std::uint8_t m_bFrameAnalyze = 0;
    // Window settings, applied when the stream opens.
    std::uint32_t m_enWndType = 0;
    std::uint32_t m_uDecodeType = 0;
    std::uint32_t m_uDisplayEngin = 3;
};

#endif
