#include "PortBinding.h"

#include "PluginMgr.h"
#include "Singletons.h"

bool CPortBinding::CanRelease() const
{
    return !m_bAbandoned.load() && m_pfnFree != nullptr && m_hPort != nullptr &&
           GetPluginMgr().IsSupported(m_strDecodeId) == 1;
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
    m_words.hCurrentPort.store(pBinding->GetPort(), std::memory_order_seq_cst);
}

std::uint32_t CPortHolder::MarkWaiting()
{
    TOLM_ASSERT_HELD(m_mutexTakenAway);
    return static_cast<std::uint32_t>(m_words.uHold.fetch_or(kWaiting, std::memory_order_seq_cst) >> 32);
}

void CPortHolder::TakeAway()
{
    const CHeld held = Hold();  // the generation cannot end before the mark is set
    // The port first: a call that still reads it was counted before the mark.
    m_words.hCurrentPort.store(nullptr, std::memory_order_seq_cst);
    CPortBinding* pOld = m_pCurrent.exchange(nullptr, std::memory_order_seq_cst);
    if (pOld == nullptr) {
        return;
    }
    // After the port: a call that read the port before sees this change
    // once it has read what its owner published after the taking away.
    m_words.uTakenAway.fetch_add(1, std::memory_order_seq_cst);
    COwnedGuard guard(m_mutexTakenAway);
    pOld->m_uTakenAt = MarkWaiting();
    pOld->m_pNextTakenAway = m_pTakenAway;
    m_pTakenAway = pOld;
}

void CPortHolder::KeepWhileHeld(boost::shared_ptr<void> spKeep)
{
    const CHeld held = Hold();
    {
        COwnedGuard guard(m_mutexTakenAway);
        m_spKept.swap(spKeep);
        m_uKeptAt = MarkWaiting();
    }
    // held lets go here, last: it may free what is kept, this holder with it.
}

void CPortHolder::LetGoWaited(SWords& words)
{
    // Declared first, so that it goes last: it may own the holder and words.
    boost::shared_ptr<void> spLast;
    std::uint64_t uOld = words.uHold.load(std::memory_order_relaxed);
    for (;;) {
        const bool bLast = (uOld & kCountMask) == 1;
        const bool bWaited = bLast && (uOld & kWaiting) != 0;
        const std::uint64_t uNextGeneration = (uOld & ~(kCountMask | kWaiting)) + kGenerationOne;
        // Still holding, as one of the next generation, while what waited is freed.
        const std::uint64_t uNew = !bLast ? uOld - 1 : uNextGeneration + (bWaited ? 1 : 0);
        if (!words.uHold.compare_exchange_weak(uOld, uNew, std::memory_order_seq_cst, std::memory_order_relaxed)) {
            continue;
        }
        if (!bWaited) {
            return;
        }
        boost::shared_ptr<void> spKept = words.pHolder->FreeTakenAway(static_cast<std::uint32_t>(uNew >> 32));
        if (spKept) {
            spLast = std::move(spKept);
        }
        uOld = words.uHold.load(std::memory_order_relaxed);
    }
}

namespace {

// Generations wrap; one marked earlier lies behind by less than half the range.
bool Before(std::uint32_t uMarked, std::uint32_t uGeneration)
{
    return static_cast<std::int32_t>(uMarked - uGeneration) < 0;
}

}  // namespace

boost::shared_ptr<void> CPortHolder::FreeTakenAway(std::uint32_t uGeneration)
{
    // Collected under the lock, freed after it: freeing calls the plugin.
    // Whatever is taken away meanwhile marks itself waiting again.
    boost::shared_ptr<void> spLast;
    CPortBinding* pFree = nullptr;
    {
        COwnedGuard guard(m_mutexTakenAway);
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
    }
    // pFree now holds the oldest first: ports go back in the order they were taken away.
    while (pFree != nullptr) {
        CPortBinding* pNext = pFree->m_pNextTakenAway;
        delete pFree;
        pFree = pNext;
    }
    return spLast;
}
