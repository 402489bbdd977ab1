#include "demux/FileIndex.h"

#include <algorithm>

namespace zpp {

void CFileIndex::Build(IDemuxer& demux, const std::atomic<bool>& bCancel)
{
    std::vector<SIndexFrame> vecFrames;
    std::vector<std::vector<std::uint8_t>> vecConfigs;
    std::uint64_t nAudio = 0;
    std::int64_t nLastDur = 0;
    std::int64_t nNextPts = 0;
    SMediaPacket pkt;
    try {
        while (!bCancel.load(std::memory_order_relaxed) && demux.Read(pkt) == 1) {
            switch (pkt.enKind) {
            case EPacketKind::Config:
                if (vecConfigs.empty() || !std::equal(vecConfigs.back().begin(), vecConfigs.back().end(),
                                                      pkt.pData, pkt.pData + pkt.nSize) ||
                    vecConfigs.back().size() != static_cast<std::size_t>(pkt.nSize)) {
                    vecConfigs.emplace_back(pkt.pData, pkt.pData + pkt.nSize);
                }
                break;
            case EPacketKind::Audio:
                ++nAudio;
                break;
            case EPacketKind::Video: {
                SIndexFrame f;
                // Frames without a timestamp follow the previous one.
                f.nPtsUs = pkt.nPtsUs != kNoPts ? pkt.nPtsUs : nNextPts;
                f.nPos = pkt.nPos;
                f.bKey = pkt.bKey;
                f.nConfig = static_cast<int>(vecConfigs.size()) - 1;
                nLastDur = pkt.nDurUs;
                nNextPts = f.nPtsUs + (pkt.nDurUs > 0 ? pkt.nDurUs : 40000);
                vecFrames.push_back(f);
                break;
            }
            }
        }
    } catch (const std::bad_alloc&) {
        // An index that does not fit answers for the frames it holds.
    }
    std::stable_sort(vecFrames.begin(), vecFrames.end(),
                     [](const SIndexFrame& a, const SIndexFrame& b) { return a.nPtsUs < b.nPtsUs; });
    std::vector<SIndexFrame> vecKeys;
    for (const auto& f : vecFrames) {
        if (f.bKey) {
            vecKeys.push_back(f);
        }
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_vecFrames.swap(vecFrames);
    m_vecKeys.swap(vecKeys);
    m_vecConfigs.swap(vecConfigs);
    m_nAudio = nAudio;
    if (!m_vecFrames.empty()) {
        const std::size_t n = m_vecFrames.size();
        m_nFirstPts = m_vecFrames.front().nPtsUs;
        std::int64_t nSpan = m_vecFrames.back().nPtsUs - m_nFirstPts;
        std::int64_t nStep = n > 1 ? nSpan / static_cast<std::int64_t>(n - 1) : 0;
        std::int64_t nLast = nLastDur > 0 ? nLastDur : (nStep > 0 ? nStep : 40000);
        m_nDuration = nSpan + nLast;
        if (nSpan > 0) {
            m_nFrameRate = static_cast<int>((static_cast<long double>(n - 1) * 100000000.0L) / nSpan + 0.5L);
        }
    }
    m_bReady = true;
    m_cv.notify_all();
}

void CFileIndex::Wait() const
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cv.wait(lock, [&] { return m_bReady; });
}

bool CFileIndex::Ready() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bReady;
}

std::size_t CFileIndex::FrameAtPts(std::int64_t nPtsUs) const
{
    auto it = std::upper_bound(m_vecFrames.begin(), m_vecFrames.end(), nPtsUs,
                               [](std::int64_t v, const SIndexFrame& f) { return v < f.nPtsUs; });
    return it == m_vecFrames.begin() ? 0 : static_cast<std::size_t>(it - m_vecFrames.begin() - 1);
}

const SIndexFrame& CFileIndex::KeyFor(std::size_t n) const
{
    const std::int64_t nPts = m_vecFrames[n].nPtsUs;
    auto it = std::upper_bound(m_vecKeys.begin(), m_vecKeys.end(), nPts,
                               [](std::int64_t v, const SIndexFrame& f) { return v < f.nPtsUs; });
    if (it == m_vecKeys.begin()) {
        // No key frame before it: start from the first packet of the file.
        return m_vecKeys.empty() ? m_vecFrames.front() : m_vecKeys.front();
    }
    return *(it - 1);
}

const std::vector<std::uint8_t>* CFileIndex::Config(int nConfig) const
{
    if (nConfig < 0 || static_cast<std::size_t>(nConfig) >= m_vecConfigs.size()) {
        return nullptr;
    }
    return &m_vecConfigs[static_cast<std::size_t>(nConfig)];
}

}  // namespace zpp
