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

CPortHolder::~CPortHolder()
{
    // No call holds any more, so nothing waits to be freed; the current
    // binding goes without calling the plugin.
    CPortBinding* pCurrent = m_pCurrent.exchange(nullptr);
    if (pCurrent != nullptr) {
        pCurrent->Abandon();
        delete pCurrent;
    }
    while (m_pTakenAway != nullptr) {
        CPortBinding* pNext = m_pTakenAway->m_pNextTakenAway;
        m_pTakenAway->Abandon();
        delete m_pTakenAway;
        m_pTakenAway = pNext;
    }
}

void CPortHolder::Install(CPortBinding* pBinding)
{
    m_pCurrent.store(pBinding, std::memory_order_seq_cst);
    m_hCurrentPort.store(pBinding->GetPort(), std::memory_order_seq_cst);
}

void CPortHolder::TakeAway()
{
    const CHeld held = HoldCounted();  // the count cannot fall to zero before the mark is set
    // The port first: a call that still reads it was counted before the mark.
    m_hCurrentPort.store(nullptr, std::memory_order_seq_cst);
    CPortBinding* pOld = m_pCurrent.exchange(nullptr, std::memory_order_seq_cst);
    if (pOld == nullptr) {
        return;
    }
    pOld->m_uTakenAt = Generation();
    KRT_Guard guard(m_mutexTakenAway);
    pOld->m_pNextTakenAway = m_pTakenAway;
    m_pTakenAway = pOld;
    m_bWaiting.store(true, std::memory_order_seq_cst);
}

void CPortHolder::KeepWhileHeld(boost::shared_ptr<void> spKeep)
{
    const CHeld held = HoldCounted();
    {
        KRT_Guard guard(m_mutexTakenAway);
        m_spKept.swap(spKeep);
        m_uKeptAt = Generation();
        m_bWaiting.store(true, std::memory_order_seq_cst);
    }
    // held lets go here, last: it may free what is kept, this holder with it.
}

namespace {

// Generations wrap; one marked earlier lies behind by less than half the range.
bool Before(std::uint32_t uMarked, std::uint32_t uGeneration)
{
    return static_cast<std::int32_t>(uMarked - uGeneration) < 0;
}

}  // namespace

void CPortHolder::FreeTakenAway(std::uint32_t uGeneration)
{
    // Collected under the lock, freed after it: freeing calls the plugin.
    // spLast may own this holder, so it goes last of all.
    boost::shared_ptr<void> spLast;
    CPortBinding* pFree = nullptr;
    {
        KRT_Guard guard(m_mutexTakenAway);
        CPortBinding** ppLink = &m_pTakenAway;
        while (*ppLink != nullptr) {
            CPortBinding* pBinding = *ppLink;
            if (Before(pBinding->m_uTakenAt, uGeneration)) {
                *ppLink = pBinding->m_pNextTakenAway;
                pBinding->m_pNextTakenAway = pFree;
                pFree = pBinding;
            } else {
                ppLink = &pBinding->m_pNextTakenAway;
            }
        }
        if (m_spKept && Before(m_uKeptAt, uGeneration)) {
            spLast.swap(m_spKept);
        }
        m_bWaiting.store(m_pTakenAway != nullptr || m_spKept, std::memory_order_seq_cst);
    }
    // pFree now holds the oldest first: ports go back in the order they were taken away.
    while (pFree != nullptr) {
        CPortBinding* pNext = pFree->m_pNextTakenAway;
        delete pFree;
        pFree = pNext;
    }
}
