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

CPortHolder::CHeld CPortHolder::Hold()
{
    // Counted before the binding is read: a taker that swaps it afterwards
    // sees this hold and waits it out. Sequentially consistent throughout, so
    // the count's changes and the swap fall in one order.
    m_uHold.fetch_add(1, std::memory_order_seq_cst);
    return CHeld(this, m_hCurrentPort.load(std::memory_order_seq_cst));
}

void CPortHolder::LetGo()
{
    std::uint64_t uOld = m_uHold.load(std::memory_order_relaxed);
    std::uint64_t uNew = 0;
    do {
        // The last hold out starts the next generation.
        uNew = (uOld & kCountMask) == 1 ? (uOld & ~kCountMask) + kGenerationOne : uOld - 1;
    } while (!m_uHold.compare_exchange_weak(uOld, uNew, std::memory_order_seq_cst, std::memory_order_relaxed));
    if ((uOld & kCountMask) == 1 && m_bTakenAway.load(std::memory_order_seq_cst)) {
        FreeTakenAway(static_cast<std::uint32_t>(uNew >> 32));
    }
}

void CPortHolder::Install(CPortBinding* pBinding)
{
    m_pCurrent.store(pBinding, std::memory_order_seq_cst);
    m_hCurrentPort.store(pBinding->GetPort(), std::memory_order_seq_cst);
}

void CPortHolder::TakeAway()
{
    const CHeld held = Hold();  // the count cannot fall to zero before the mark is set
    // The port first: a call that still reads it was counted before the mark.
    m_hCurrentPort.store(nullptr, std::memory_order_seq_cst);
    CPortBinding* pOld = m_pCurrent.exchange(nullptr, std::memory_order_seq_cst);
    if (pOld == nullptr) {
        return;
    }
    pOld->m_uTakenAt = static_cast<std::uint32_t>(m_uHold.load(std::memory_order_seq_cst) >> 32);
    KRT_Guard guard(m_mutexTakenAway);
    pOld->m_pNextTakenAway = m_pTakenAway;
    m_pTakenAway = pOld;
    m_bTakenAway.store(true, std::memory_order_seq_cst);
}

void CPortHolder::FreeTakenAway(std::uint32_t uGeneration)
{
    // Collected under the lock, freed after it: freeing calls the plugin.
    CPortBinding* pFree = nullptr;
    {
        KRT_Guard guard(m_mutexTakenAway);
        CPortBinding** ppLink = &m_pTakenAway;
        while (*ppLink != nullptr) {
            CPortBinding* pBinding = *ppLink;
            // Generations wrap; one taken away earlier lies behind by less than half the range.
            if (static_cast<std::int32_t>(pBinding->m_uTakenAt - uGeneration) < 0) {
                *ppLink = pBinding->m_pNextTakenAway;
                pBinding->m_pNextTakenAway = pFree;
                pFree = pBinding;
            } else {
                ppLink = &pBinding->m_pNextTakenAway;
            }
        }
        m_bTakenAway.store(m_pTakenAway != nullptr, std::memory_order_seq_cst);
    }
    // pFree now holds the oldest first: ports go back in the order they were taken away.
    while (pFree != nullptr) {
        CPortBinding* pNext = pFree->m_pNextTakenAway;
        delete pFree;
        pFree = pNext;
    }
}
