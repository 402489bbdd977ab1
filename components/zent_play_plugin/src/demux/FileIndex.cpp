#include "demux/FileIndex.h"

#include <algorithm>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "zent_play_plugin.h"

namespace zpp {

namespace {

// The coding type ('I', 'P', 'B', 'S') of an MPEG-1/2 or MPEG-4 Part 2
// picture, 0 for other codecs and packets without a picture header.
char PictureType(const SMediaPacket& pkt, std::uint16_t uCodec)
{
    const int nAvCodec = pkt.pPar != nullptr ? pkt.pPar->codec_id : AV_CODEC_ID_NONE;
    const bool bMpeg4 = uCodec == ZPP_CODEC_MPEG4 || nAvCodec == AV_CODEC_ID_MPEG4;
    const bool bMpeg2 = nAvCodec == AV_CODEC_ID_MPEG2VIDEO || nAvCodec == AV_CODEC_ID_MPEG1VIDEO;
    if (!bMpeg4 && !bMpeg2) {
        return 0;
    }
    const std::uint8_t* p = pkt.pData;
    for (int i = 0; i + 5 < pkt.nSize; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) {
            continue;
        }
        if (bMpeg4 && p[i + 3] == 0xB6) {
            return "IPBS"[p[i + 4] >> 6];
        }
        if (bMpeg2 && p[i + 3] == 0x00) {
            static const char kMpeg2Types[8] = {0, 'I', 'P', 'B', 0, 0, 0, 0};
            return kMpeg2Types[(p[i + 5] >> 3) & 7];
        }
    }
    return 0;
}

// The frames (in file order) in presentation order as their picture types
// give it: a B-picture is shown at once, any other when the next non-B one
// arrives.
std::vector<std::size_t> OrderByTypes(const std::vector<char>& vecTypes)
{
    std::vector<std::size_t> vecOrder;
    vecOrder.reserve(vecTypes.size());
    bool bHeld = false;
    std::size_t nHeld = 0;
    for (std::size_t i = 0; i < vecTypes.size(); ++i) {
        if (vecTypes[i] == 'B') {
            vecOrder.push_back(i);
            continue;
        }
        if (bHeld) {
            vecOrder.push_back(nHeld);
        }
        bHeld = true;
        nHeld = i;
    }
    if (bHeld) {
        vecOrder.push_back(nHeld);
    }
    return vecOrder;
}

// Pictures whose timestamps contradict the order their types give: AVI and
// native files made from one time MPEG-4 Part 2 in decode order, and a
// program stream's picture spread over several packs has only its decode
// timestamp. The types' order holds, with the frames evenly spaced from the
// first time. True when it was applied.
bool ReorderByTypes(std::vector<SIndexFrame>& vecFrames, const std::vector<char>& vecTypes, std::int64_t nDurUs)
{
    if (vecTypes.size() != vecFrames.size() || vecFrames.size() < 2 ||
        std::find(vecTypes.begin(), vecTypes.end(), 'B') == vecTypes.end() ||
        std::find(vecTypes.begin(), vecTypes.end(), 0) != vecTypes.end()) {
        return false;
    }
    const std::vector<std::size_t> vecOrder = OrderByTypes(vecTypes);
    std::vector<std::size_t> vecByTime(vecFrames.size());
    for (std::size_t i = 0; i < vecByTime.size(); ++i) {
        vecByTime[i] = i;
    }
    std::stable_sort(vecByTime.begin(), vecByTime.end(),
                     [&](std::size_t a, std::size_t b) { return vecFrames[a].nPtsUs < vecFrames[b].nPtsUs; });
    if (vecOrder == vecByTime) {
        return false;
    }
    std::int64_t nFirst = vecFrames[vecByTime.front()].nPtsUs;
    if (nDurUs <= 0) {
        nDurUs = (vecFrames[vecByTime.back()].nPtsUs - nFirst) / static_cast<std::int64_t>(vecFrames.size() - 1);
    }
    std::vector<SIndexFrame> vecShown;
    vecShown.reserve(vecFrames.size());
    for (std::size_t i = 0; i < vecOrder.size(); ++i) {
        vecShown.push_back(vecFrames[vecOrder[i]]);
        vecShown.back().nPtsUs = nFirst + static_cast<std::int64_t>(i) * nDurUs;
    }
    vecFrames.swap(vecShown);
    return true;
}

}  // namespace

void CFileIndex::Build(IDemuxer& demux, const std::atomic<bool>& bCancel)
{
    std::vector<SIndexFrame> vecFrames;
    std::vector<std::vector<std::uint8_t>> vecConfigs;
    std::uint64_t nAudio = 0;
    std::int64_t nLastDur = 0;
    std::int64_t nNextPts = 0;
    bool bTimed = false;
    std::uint16_t uConfigCodec = 0;
    std::vector<char> vecTypes;  // of MPEG-1/2 and MPEG-4 Part 2 pictures, in file order
    // Timestamps that never go back in file order while the decoder holds
    // pictures back (B-frames) are decode timestamps.
    bool bReordered = false;
    bool bInFileOrder = true;
    // The starts of the last two video packets that had one.
    std::int64_t nLastPos = 0;
    std::int64_t nPrevPos = 0;
    SMediaPacket pkt;
    try {
        while (!bCancel.load(std::memory_order_relaxed) && demux.Read(pkt) == 1) {
            switch (pkt.enKind) {
            case EPacketKind::Config:
                if (vecConfigs.empty() ||
                    !std::equal(vecConfigs.back().begin(), vecConfigs.back().end(), pkt.pData, pkt.pData + pkt.nSize) ||
                    vecConfigs.back().size() != static_cast<std::size_t>(pkt.nSize)) {
                    vecConfigs.emplace_back(pkt.pData, pkt.pData + pkt.nSize);
                }
                uConfigCodec = pkt.uCodec;
                break;
            case EPacketKind::Audio:
                ++nAudio;
                break;
            case EPacketKind::Data:
                break;
            case EPacketKind::Video: {
                SIndexFrame f;
                // Frames without a timestamp follow the previous one.
                f.nPtsUs = pkt.nPtsUs != kNoPts ? pkt.nPtsUs : nNextPts;
                f.nSeekTs = pkt.nPtsUs;
                bTimed = bTimed || pkt.nPtsUs != kNoPts;
                vecTypes.push_back(PictureType(pkt, pkt.uCodec != ZPP_CODEC_NONE ? pkt.uCodec : uConfigCodec));
                bReordered = bReordered || (pkt.pPar != nullptr && pkt.pPar->video_delay > 0);
                bInFileOrder = bInFileOrder && (vecFrames.empty() || f.nPtsUs >= vecFrames.back().nPtsUs);
                f.nPos = pkt.nPos;
                if (pkt.nPos >= 0) {
                    nPrevPos = nLastPos;
                    nLastPos = pkt.nPos;
                } else {
                    // A picture spread over several packs of a program stream
                    // has no position of its own. Reading from the packet
                    // before the last one with a position reaches it with
                    // its own timestamp: from the last one, the parser would
                    // first cut a piece of a picture and shift the
                    // timestamps of those after it.
                    f.nPos = nPrevPos;
                }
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
    if (ReorderByTypes(vecFrames, vecTypes, nLastDur) || (bReordered && bInFileOrder)) {
        // The decoder hands its pictures the times of the packets they came
        // from, which are not their presentation times: pictures are known
        // by counting. In decode order, a key frame of a closed group has
        // as many frames before it as in presentation order, and the times
        // are the same set.
        bTimed = false;
    }
    std::stable_sort(vecFrames.begin(), vecFrames.end(),
                     [](const SIndexFrame& a, const SIndexFrame& b) { return a.nPtsUs < b.nPtsUs; });
    std::vector<SIndexFrame> vecKeys;
    std::vector<std::size_t> vecKeyNums;
    for (std::size_t i = 0; i < vecFrames.size(); ++i) {
        if (vecFrames[i].bKey) {
            vecKeys.push_back(vecFrames[i]);
            vecKeyNums.push_back(i);
        }
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_vecFrames.swap(vecFrames);
    m_vecKeys.swap(vecKeys);
    m_vecKeyNums.swap(vecKeyNums);
    m_bTimed = bTimed;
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

std::size_t CFileIndex::KeyAtOrAfter(std::size_t n) const
{
    auto it = std::lower_bound(m_vecKeyNums.begin(), m_vecKeyNums.end(), n);
    return it == m_vecKeyNums.end() ? m_vecFrames.size() : *it;
}

const std::vector<std::uint8_t>* CFileIndex::Config(int nConfig) const
{
    if (nConfig < 0 || static_cast<std::size_t>(nConfig) >= m_vecConfigs.size()) {
        return nullptr;
    }
    return &m_vecConfigs[static_cast<std::size_t>(nConfig)];
}

}  // namespace zpp
