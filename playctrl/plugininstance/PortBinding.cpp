#include "PortBinding.h"

#include "PluginMgr.h"
#include "Singletons.h"

bool CPortBinding::CanRelease() const
{
    return !m_bAbandoned.load() && m_pfnFree != nullptr && m_hPort != nullptr && GetPluginMgr().IsSupported(m_strDecodeId) == 1;
}

CPortBinding::~CPortBinding()
{
    if (CanRelease()) {
        (void)m_pfnFree(m_hPort);
    }
}
