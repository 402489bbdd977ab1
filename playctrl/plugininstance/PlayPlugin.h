#ifndef TOLM_PLUGININSTANCE_PLAY_PLUGIN_H
#define TOLM_PLUGININSTANCE_PLAY_PLUGIN_H

#include <cstdint>
#include <memory>
#include <string>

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
    PLAY_PORT GetPort() const { return m_hPort; }

    // Copies the registry's table for the decode id and asks the plugin for a
    // port. 0, or -1 with the last error set.
    int InitPlayHandle();
    // Stops playback, recording and snapshots and returns the port.
    void FreePlayHandle();
    // Drops the application's stream callbacks, then FreePlayHandle.
    void ReleasePlayHandle();
    // The plugin's code for the port, or TPLAY_ERR_PLUGIN when it cannot be asked.
    std::uint32_t GetLastError();

private:
    // Whether pfnEntry may be called: the registry still supports the decode
    // id (the table copy outlives an unload), the entry is present and, when
    // bNeedPort, the port is. Stores nothing.
    bool IsAvailable(const void* pfnEntry, bool bNeedPort = true) const;
    // IsAvailable, storing TPLAY_ERR_PLUGIN when it fails.
    bool CheckAvailable(const void* pfnEntry, bool bNeedPort = true) const;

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
    PLAY_PORT m_hPort = nullptr;
    std::uint32_t m_uStreamOpenMode = 0;
    PLAY_PLUGIN_FUNCS m_stFuncTable;
};

#endif
