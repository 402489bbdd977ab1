#ifndef TOLM_PLUGININSTANCE_PORT_BINDING_H
#define TOLM_PLUGININSTANCE_PORT_BINDING_H

#include <atomic>
#include <string>

#include "PlayPluginFuncs.h"

// A port together with the decode id and the release entry point of the
// plugin that gave it. The instance and every call in flight on the port
// share one; the port goes back to that plugin when the last of them lets
// go, so no call reaches the plugin with a port it has already taken back,
// and a later change of the instance's decode id cannot keep a port from
// being returned.
class CPortBinding {
public:
    CPortBinding(const std::string& strDecodeId, PFN_Play_FreePlayHandle pfnFree, PLAY_PORT hPort)
        : m_strDecodeId(strDecodeId), m_pfnFree(pfnFree), m_hPort(hPort)
    {
    }
    // Returns the port, while the registry still serves the decode id (a
    // plugin already unloaded is not called).
    ~CPortBinding();
    CPortBinding(const CPortBinding&) = delete;
    CPortBinding& operator=(const CPortBinding&) = delete;

    PLAY_PORT GetPort() const { return m_hPort; }
    // The port is not to be returned by this binding after all (its owner
    // goes without releasing it, as at library unload).
    void Abandon() { m_bAbandoned.store(true); }
    // Whether the port can be returned: the registry serves the decode id and
    // the plugin has the entry point.
    bool CanRelease() const;

private:
    const std::string m_strDecodeId;
    const PFN_Play_FreePlayHandle m_pfnFree;
    const PLAY_PORT m_hPort;
    std::atomic<bool> m_bAbandoned{false};
};

#endif
