#include "player/Player.h"
#include "filter/ImageProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "output/Snapshot.h"
#include "output/JpegQuality.h"

namespace zpp {

namespace {

using Clock = std::chrono::steady_clock;

// A jump in timestamps larger than this restarts the clock instead of waiting.
constexpr std::int64_t kMaxPtsJumpUs = 5000000;
// Reverse play decodes a group in windows of this many pictures, so memory
// stays bounded whatever the group length.
constexpr std::size_t kReverseWindow = 32;
constexpr auto kSeekWait = std::chrono::seconds(10);

std::int64_t AbsDiff(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}

}  // namespace

CPlayer::CPlayer(const SPlayerSetup& stSetup, std::shared_ptr<const CCallbacks> pCallbacks, DemuxFactory fnDemux)
    : m_stSetup(stSetup),
      m_pCallbacks(std::move(pCallbacks)),
      m_callbacks(*m_pCallbacks),
      m_fnDemux(std::move(fnDemux)),
      m_nPort(stSetup.nPortId)
{
    m_pGroup = m_stSetup.pGroup;
    if (m_stSetup.nDisplayBuf == 0) {
        m_stSetup.nDisplayBuf = ZPP_DEFAULT_DISPLAY_BUF;
    }
    m_bKeyOnly.store(m_stSetup.stDecode.bKeyOnly);
    // Key frames are picked before decoding; the decoder sees only them.
    m_stSetup.stDecode.bKeyOnly = false;
    UpdateSoundSpeed();
}

void CPlayer::UpdateSoundSpeed()
{
    m_bSoundSpeed.store(m_stSetup.nSpeedNum == m_stSetup.nSpeedDen && !m_bReverse, std::memory_order_relaxed);
}

CPlayer::~CPlayer()
{
    Stop();
    sws_freeContext(m_pDecodeSws);
    sws_freeContext(m_pPresentSws);
}

void CPlayer::Start(const std::shared_ptr<CPlayer>& pSelf)
{
    // Memory running out on a player thread ends that thread, not the process.
    m_thDecode = std::thread([this, pSelf] {
        std::uint32_t uEnd = ZPP_OK;
        try {
            DecodeLoop();
        } catch (const std::exception&) {
            uEnd = ZPP_ERR_ALLOC;
            ReportFailure(ZPP_RUNTIME_CODEC_FAILED, ZPP_ERR_ALLOC);
        }
        // No seek can be served any more: one waiting ends with the reason.
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_uDecodeEnd = uEnd != ZPP_OK ? uEnd : (Failure() != ZPP_OK ? Failure() : ZPP_ERR_SEEK_CANCELLED);
        }
        m_cvSeekDone.notify_all();
    });
    m_thPresent = std::thread([this, pSelf] {
        try {
            PresentLoop();
        } catch (const std::exception&) {
        }
    });
}

void CPlayer::Stop()
{
    m_bStopping.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bStop = true;
    }
    m_cvDecode.notify_all();
    m_cvPresent.notify_all();
    m_cvSeekDone.notify_all();
    if (m_stSetup.pSound) {
        m_stSetup.pSound->Flush();
        m_stSetup.pSound->SetPaused(false);
    }
    for (std::thread* pThread : {&m_thDecode, &m_thPresent}) {
        if (!pThread->joinable()) {
            continue;
        }
        if (pThread->get_id() == std::this_thread::get_id()) {
            pThread->detach();
        } else {
            pThread->join();
        }
    }
}

bool CPlayer::OnOwnThread() const
{
    auto id = std::this_thread::get_id();
    return id == m_thDecode.get_id() || id == m_thPresent.get_id();
}

// ---- Controls (application threads) ---------------------------------------

void CPlayer::SetPause(bool bPause)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bPaused && !bPause) {
            m_bClockRebase = true;
        }
        m_bPaused = bPause;
        m_nSteps = 0;
    }
    if (m_stSetup.pSound) {
        m_stSetup.pSound->SetPaused(bPause);
    }
    m_cvPresent.notify_all();
}

bool CPlayer::Paused() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bPaused;
}

void CPlayer::StepForward()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bPaused = true;
        ++m_nSteps;
    }
    m_cvPresent.notify_all();
}

void CPlayer::SetSpeed(std::int64_t nNum, std::int64_t nDen)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_stSetup.nSpeedNum = nNum;
        m_stSetup.nSpeedDen = nDen;
        m_bClockRebase = true;
        UpdateSoundSpeed();
    }
    m_cvPresent.notify_all();
}

void CPlayer::SetReverse(bool bReverse)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (bReverse == m_bReverse) {
            return;
        }
        ++m_nGeneration;
        m_deqQueue.clear();
        m_bReverse = bReverse;
        UpdateSoundSpeed();
        m_bEndShown = false;
        m_bAtEnd = false;
        m_bClockRebase = true;
        if (bReverse) {
            m_bReverseRestart = true;
        } else {
            // Forward again from the picture after the one shown.
            m_bSeekPending = true;
            m_nSeekFrame = m_pCurrent ? m_pCurrent->nFrameNum + 1 : 0;
        }
    }
    m_cvDecode.notify_all();
    m_cvPresent.notify_all();
    // A seek waiting for its picture ends: reverse play took over.
    m_cvSeekDone.notify_all();
}

void CPlayer::SetGroup(std::shared_ptr<CSyncGroup> pGroup)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_pGroup = std::move(pGroup);
        ++m_nGroupEpoch;
        m_bGroupHold = false;
        m_bClockRebase = true;
    }
    m_cvPresent.notify_all();
}

void CPlayer::WakeForGroup(bool bRelease)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        ++m_nGroupEpoch;
        m_bGroupHold = m_bGroupHold && !bRelease;
    }
    m_cvPresent.notify_all();
}

void CPlayer::HoldInGroup()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bGroupHold = m_pGroup != nullptr;
}

bool CPlayer::Reverse() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bReverse;
}

void CPlayer::Refresh()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bRefresh = m_pCurrent != nullptr;
    }
    m_cvPresent.notify_all();
}

std::uint32_t CPlayer::SeekToFrame(std::size_t n, bool bWait)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    const std::uint64_t nGen = ++m_nGeneration;
    m_deqQueue.clear();
    m_bSeekPending = true;
    m_nSeekFrame = n;
    m_bReverse = false;
    UpdateSoundSpeed();
    m_bEndShown = false;
    m_bAtEnd = false;
    if (m_stSetup.pSound) {
        // The sound of the old position goes.
        m_stSetup.pSound->Flush();
    }
    m_cvDecode.notify_all();
    m_cvPresent.notify_all();
    // An earlier seek still waiting ends now: this one took over.
    m_cvSeekDone.notify_all();
    if (!bWait || OnOwnThread()) {
        // From a callback the picture cannot be shown before it returns.
        return ZPP_OK;
    }
    // Every way the seek can end is signalled (its picture shown, the nearest
    // one shown, the decode thread giving up, another control taking over):
    // the time limit only catches a port whose callbacks do not return.
    m_cvSeekDone.wait_for(lock, kSeekWait, [&] {
        return m_bStop || m_nGeneration != nGen || m_nSeekDoneGeneration >= nGen || m_uDecodeEnd != ZPP_OK;
    });
    if (m_nSeekDoneGeneration == nGen) {
        return m_uSeekResult;
    }
    if (m_bStop || m_nGeneration != nGen) {
        return ZPP_ERR_SEEK_CANCELLED;
    }
    return m_uDecodeEnd != ZPP_OK ? m_uDecodeEnd : ZPP_ERR_TIMEOUT;
}

void CPlayer::RequestSnapshot(const SSnapshotRequest& stRequest)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_pSnapshot.reset(new SSnapshotRequest(stRequest));
    }
    m_cvPresent.notify_all();
}

void CPlayer::CancelSnapshot()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_pSnapshot.reset();
}

SPlayerStats CPlayer::Stats() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    SPlayerStats st = m_stStats;
    st.nQueued = m_deqQueue.size();
    st.bAtEnd = m_bAtEnd;
    return st;
}

PicturePtr CPlayer::CurrentPicture() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_pCurrent;
}

// ---- Decode thread ----------------------------------------------------------

bool CPlayer::OpenDemuxer()
{
    std::uint32_t uError = ZPP_OK;
    m_pDemux = m_fnDemux(uError);
    if (!m_pDemux) {
        m_uFailure.store(uError ? uError : ZPP_ERR_FILE_FORMAT, std::memory_order_release);
        ReportFailure(ZPP_RUNTIME_DEMUX_FAILED, m_uFailure.load());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stStats.nSystem = m_pDemux->SystemFormat();
    return true;
}

void CPlayer::ReportFailure(int nType, std::uint32_t uError)
{
    int nWanted = m_nRunTimeType.load(std::memory_order_relaxed);
    if (nWanted != 0 && nWanted != nType) {
        return;
    }
    ZPP_RUNTIME_INFO stInfo{};
    stInfo.nStructSize = sizeof(stInfo);
    stInfo.nType = nType;
    stInfo.nErrorCode = uError;
    if (Live()) {
        m_callbacks.RunTime(m_nPort, stInfo);
    }
}

void CPlayer::DecodeLoop()
{
    if (!OpenDemuxer()) {
        return;
    }
    // A file is decoded from its first packet.
    m_bDecodingOn = true;
    if (m_stSetup.bFile && m_stSetup.nStartFrame > 0) {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (!m_bSeekPending) {
            m_bSeekPending = true;
            m_nSeekFrame = m_stSetup.nStartFrame;
        }
    }
    for (;;) {
        bool bSeek = false;
        bool bReverse = false;
        std::size_t nSeek = 0;
        {
            std::unique_lock<std::mutex> lock(m_mtx);
            for (;;) {
                if (m_bStop) {
                    return;
                }
                if (m_bSeekPending) {
                    m_bSeekPending = false;
                    bSeek = true;
                    nSeek = m_nSeekFrame;
                    m_nDecodeGeneration = m_nGeneration;
                    break;
                }
                if (m_bReverse) {
                    if (m_bReverseRestart) {
                        m_bReverseRestart = false;
                        m_nReverseCursor = m_pCurrent ? m_pCurrent->nFrameNum : 0;
                        m_nDecodeGeneration = m_nGeneration;
                    }
                    if (m_nReverseCursor > 0) {
                        bReverse = true;
                        break;
                    }
                } else if (!m_bEof) {
                    break;
                }
                m_cvDecode.wait(lock);
            }
        }
        if (bSeek) {
            DoSeek(nSeek);
            continue;
        }
        if (bReverse) {
            DoReverseBatch();
            continue;
        }
        SMediaPacket pkt;
        if (m_pDemux->Read(pkt) == 1) {
            HandlePacket(pkt);
        } else {
            EndOfSource();
        }
    }
}

void CPlayer::HandlePacket(SMediaPacket& pkt)
{
    if (pkt.nLost > 0) {
        // What follows up to the next key frame may reference what was lost.
        m_bReferenceLost = true;
    }
    if (pkt.nLost > 0 && pkt.nPos > m_nLostCountedTo) {
        // Counted once, though seeks and reverse play read a file again.
        m_nLostCountedTo = pkt.nPos;
        std::lock_guard<std::mutex> lock(m_mtx);
        m_stStats.nLost += pkt.nLost;
    }
    switch (pkt.enKind) {
    case EPacketKind::Config:
        m_vecConfig.assign(pkt.pData, pkt.pData + pkt.nSize);
        m_uConfigCodec = pkt.uCodec;
        m_bConfigPending = true;
        break;
    case EPacketKind::Video:
        DecodeVideo(pkt);
        break;
    case EPacketKind::Audio:
        DecodeAudio(pkt);
        break;
    case EPacketKind::Data:
        TakeData(pkt);
        break;
    }
}

void CPlayer::TakeData(const SMediaPacket& pkt)
{
    const std::int64_t nPts = pkt.nPtsUs != kNoPts ? pkt.nPtsUs : 0;
    const bool bJson = pkt.uCodec == kCodecJson;
    if (Live()) {
        m_callbacks.Addition(m_nPort, bJson ? ZPP_ADDITION_JSON : ZPP_ADDITION_PRIVATE, pkt.pData, pkt.nSize, nPts);
    }
    if (!bJson) {
        return;
    }
    std::string strWhy;
    bool bValid = false;
    try {
        bValid = m_metadata.Add(nPts, pkt.pData, static_cast<std::size_t>(pkt.nSize), strWhy);
    } catch (const std::bad_alloc&) {
        // Passed over like a damaged one.
    }
    if (!bValid) {
        ReportFailure(ZPP_RUNTIME_METADATA_DAMAGED, ZPP_ERR_METADATA);
    }
}

void CPlayer::CountVideo(std::uint64_t nDropped)
{
    const std::uint64_t nDamaged = m_videoDecoder.DamagedCount();
    // Pictures left out as damaged and packets that gave none are dropped too.
    const std::uint64_t nLeftOut = m_videoDecoder.SkippedCount() + m_videoDecoder.NoPictureCount();
    if (nDropped == 0 && nDamaged == m_nCountedDamaged && nLeftOut == m_nCountedLeftOut) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_stStats.nDropped += nDropped + (nLeftOut - m_nCountedLeftOut);
    m_stStats.nDamaged += nDamaged - m_nCountedDamaged;
    m_nCountedDamaged = nDamaged;
    m_nCountedLeftOut = nLeftOut;
}

void CPlayer::DecodeVideo(const SMediaPacket& pkt)
{
    if (pkt.nSize <= 0) {
        // A zero-length frame holds no picture; given to libavcodec, an empty
        // packet would end the stream.
        return;
    }
    auto fnSink = [this](AVFrame* pFrame) { OnVideoFrame(pFrame); };
    std::uint16_t uCodec = pkt.uCodec != ZPP_CODEC_NONE ? pkt.uCodec : m_uConfigCodec;
    if (!m_videoDecoder.Serves(uCodec, pkt.pPar)) {
        if (m_bCodecFailed && uCodec == m_uLastCodec) {
            BreakDecodingRun();
            CountVideo(1);
            return;
        }
        // The pictures the old decoder holds back come before the new codec's.
        const bool bWasOpen = m_videoDecoder.IsOpen();
        m_videoDecoder.Drain(fnSink);
        if (bWasOpen) {
            BreakDecodingRun();
        }
        CountVideo(0);
        std::uint32_t uError = m_videoDecoder.Open(uCodec, pkt.pPar, m_stSetup.stDecode);
        m_uLastCodec = uCodec;
        m_bCodecFailed = uError != ZPP_OK;
        if (m_bCodecFailed) {
            ReportFailure(ZPP_RUNTIME_CODEC_FAILED, uError);
            CountVideo(1);
            return;
        }
        // A new decoder has nothing to decode from before a key frame.
        m_bWaitKey = true;
    }
    // Loss and damage before this packet do not stop decoding: an intact
    // frame decodes, and a picture whose reference was lost is what the
    // decoder makes of it (concealed, or left out with SkipErrorData). Only
    // with no key frame since the start, a seek or a new codec is there
    // nothing to decode from.
    if (m_bWaitKey && !pkt.bKey) {
        BreakDecodingRun();
        CountVideo(1);
        return;
    }
    if (m_bKeyOnly.load(std::memory_order_relaxed) && !pkt.bKey) {
        BreakDecodingRun();
        return;
    }
    const std::uint8_t* pData = pkt.pData;
    int nSize = pkt.nSize;
    if (m_bConfigPending && pkt.pPar == nullptr && pkt.bKey) {
        // The header packet's configuration travels in band, in front of the
        // key frame it serves.
        m_bConfigPending = false;
        if (m_uConfigCodec == uCodec && !m_vecConfig.empty()) {
            m_vecJoined.assign(m_vecConfig.begin(), m_vecConfig.end());
            m_vecJoined.insert(m_vecJoined.end(), pkt.pData, pkt.pData + pkt.nSize);
            pData = m_vecJoined.data();
            nSize = static_cast<int>(m_vecJoined.size());
        }
    }
    if (pkt.bKey) {
        m_bReferenceLost = false;
    }
    // On the way to a seek's frame the pictures before it are not shown:
    // those no later picture refers to need not be decoded. Only where
    // pictures are numbered by their time, not counted.
    const CFileIndex* pIndex = m_stSetup.pIndex.get();
    m_videoDecoder.SetCatchUp(m_bNextIsSeekTarget && pIndex != nullptr && pIndex->Ready() && pIndex->Timed() &&
                              pkt.nPtsUs != kNoPts && m_nPrerollPts != kNoPts && pkt.nPtsUs < m_nPrerollPts);
    const bool bOk = m_videoDecoder.Decode(pData, nSize, pkt.nPtsUs, pkt.nDurUs, pkt.bKey, fnSink, m_bReferenceLost);
    if (bOk && pkt.bKey) {
        m_bWaitKey = false;
    }
    // A refused frame is lost to the pictures after it as well.
    m_bReferenceLost = m_bReferenceLost || !bOk;
    if (!bOk) {
        BreakDecodingRun();
    }
    CountVideo(bOk ? 0 : 1);
}

void CPlayer::OnVideoFrame(AVFrame* pFrame)
{
    ++m_nDecodedFrames;
    const std::int64_t nPts = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : 0;
    std::uint32_t nFrameNum = m_nStreamFrames++;
    const CFileIndex* pIndex = m_stSetup.pIndex.get();
    if (pIndex != nullptr && pIndex->Ready() && pIndex->FrameCount() > 0) {
        if (pIndex->Timed()) {
            nFrameNum = static_cast<std::uint32_t>(pIndex->FrameAtPts(nPts));
        } else {
            // Counted from the key frame decoding started at. A key frame
            // begins its group in presentation order too, so the count
            // resumes there after pictures that did not decode.
            std::size_t nCounted = nFrameNum;
            if (pFrame->key_frame != 0) {
                nCounted = pIndex->KeyAtOrAfter(nCounted);
            }
            nFrameNum = static_cast<std::uint32_t>(std::min(nCounted, pIndex->FrameCount() - 1));
            m_nStreamFrames = static_cast<std::uint32_t>(nCounted + 1);
        }
    }
    if (m_bCollectReverse) {
        if (nFrameNum >= m_nReverseLow && nFrameNum <= m_nReverseHigh) {
            auto pic = std::make_shared<SPicture>();
            pic->pFrame = av_frame_clone(pFrame);
            if (pic->pFrame != nullptr) {
                pic->nPtsUs = nPts;
                pic->nDurUs = FrameDurationUs(pFrame);
                pic->nFrameNum = nFrameNum;
                pic->uCodec = m_uLastCodec;
                pic->nFrameRate = pIndex ? pIndex->FrameRate() : 0;
                pic->bKey = pFrame->key_frame != 0;
                m_vecReverseBatch.push_back(pic);
            }
        }
        return;
    }
    if (m_bDecodingOn) {
        m_nDecodedUpTo = nFrameNum;
    }
    auto pic = std::make_shared<SPicture>();
    pic->pFrame = av_frame_clone(pFrame);
    if (pic->pFrame == nullptr) {
        return;
    }
    pic->nPtsUs = nPts;
    pic->nDurUs = FrameDurationUs(pFrame);
    pic->nFrameNum = nFrameNum;
    pic->uCodec = m_uLastCodec;
    pic->bKey = pFrame->key_frame != 0;
    if (pIndex != nullptr && pIndex->Ready()) {
        pic->nFrameRate = pIndex->FrameRate();
    } else if (FrameDurationUs(pFrame) > 0) {
        pic->nFrameRate = static_cast<int>(100000000 / FrameDurationUs(pFrame));
    }
    if (m_bNextIsSeekTarget && nFrameNum < m_nPrerollFrame) {
        // On the way to a seek's frame: not shown, but kept in case nothing
        // from the seek's frame on decodes.
        m_pPrerollLast = std::move(pic);
        return;
    }
    if (m_nLastWidth != 0 && Live() && (pFrame->width != m_nLastWidth || pFrame->height != m_nLastHeight)) {
        m_callbacks.Notify(ECallback::EncChange, m_nPort);
    }
    m_nLastWidth = pFrame->width;
    m_nLastHeight = pFrame->height;
    m_nLastDecodedPts.store(pic->nPtsUs, std::memory_order_release);
    if (m_callbacks.Has(ECallback::DecodeData) || m_callbacks.Has(ECallback::DecodeDataEx)) {
        std::size_t nPacked = 0;
        if (const std::uint8_t* pPacked = PackedI420(pFrame, m_vecDecodePack, &m_pDecodeSws, nPacked)) {
            ZPP_FRAME_INFO stInfo = VideoFrameInfo(*pic);
            const int nSize = static_cast<int>(nPacked);
            if (Live()) {
                m_callbacks.Picture(ECallback::DecodeData, m_nPort, pPacked, nSize, stInfo);
            }
            if (Live()) {
                m_callbacks.Picture(ECallback::DecodeDataEx, m_nPort, pPacked, nSize, stInfo);
            }
        }
    }
    if (m_bNextIsSeekTarget) {
        m_bNextIsSeekTarget = false;
        m_nPrerollPts = kNoPts;
        m_pPrerollLast.reset();
        pic->bSeekTarget = true;
    }
    Push(std::move(pic));
}

void CPlayer::DecodeAudio(const SMediaPacket& pkt)
{
    if (m_bCollectReverse) {
        return;
    }
    // Sound without a time could belong anywhere.
    m_nSoundReadTo = pkt.nPtsUs == kNoPts
                         ? std::numeric_limits<std::int64_t>::max()
                         : std::max(m_nSoundReadTo, pkt.nPtsUs + std::max<std::int64_t>(pkt.nDurUs, 0));
    if (!m_audioDecoder.Serves(pkt.uCodec, pkt.pPar)) {
        if (m_audioDecoder.Open(pkt.uCodec, pkt.pPar, m_stSetup.stDecode) != ZPP_OK) {
            return;
        }
    }
    const std::uint16_t uCodec = pkt.uCodec;
    m_audioDecoder.Decode(pkt.pData, pkt.nSize, pkt.nPtsUs, pkt.nDurUs, true,
                          [this, uCodec](AVFrame* pFrame) { OnAudioFrame(pFrame, uCodec); });
}

void CPlayer::OnAudioFrame(AVFrame* pFrame, std::uint16_t uCodec)
{
    if (m_nPrerollPts != kNoPts && pFrame->pts != AV_NOPTS_VALUE && pFrame->pts < m_nPrerollPts) {
        return;
    }
    const bool bCallback = Live() && m_callbacks.Has(ECallback::DecodeData);
    CSoundChannel* pSound = m_stSetup.pSound.get();
    const bool bSound = pSound != nullptr && m_bSoundSpeed.load(std::memory_order_relaxed) && pSound->On();
    if ((!bCallback && !bSound) || !PackS16(pFrame, m_vecDecodePack)) {
        return;
    }
    ZPP_FRAME_INFO stInfo{};
    stInfo.nStructSize = sizeof(stInfo);
    stInfo.nType = ZPP_FRAME_AUDIO;
    stInfo.nCodec = uCodec;
    stInfo.nTimestamp = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : 0;
    stInfo.nSampleRate = pFrame->sample_rate;
    stInfo.nChannels = pFrame->ch_layout.nb_channels;
    stInfo.nBitsPerSample = 16;
    stInfo.nSamples = pFrame->nb_samples;
    if (bCallback) {
        m_callbacks.Picture(ECallback::DecodeData, m_nPort, m_vecDecodePack.data(),
                            static_cast<int>(m_vecDecodePack.size()), stInfo);
    }
    if (bSound) {
        pSound->Push(reinterpret_cast<const std::int16_t*>(m_vecDecodePack.data()), stInfo.nSamples, stInfo.nSampleRate,
                     stInfo.nChannels, stInfo.nTimestamp, !m_stSetup.bFile, [this] {
                         std::lock_guard<std::mutex> lock(m_mtx);
                         return m_bStop || m_nGeneration != m_nDecodeGeneration;
                     });
    }
}

void CPlayer::EndOfSource()
{
    if (m_bCollectReverse) {
        m_bEof = true;
        return;
    }
    m_videoDecoder.Drain([this](AVFrame* pFrame) { OnVideoFrame(pFrame); });
    BreakDecodingRun();
    CountVideo(0);
    m_audioDecoder.Drain([this](AVFrame* pFrame) { OnAudioFrame(pFrame, 0); });
    if (m_bNextIsSeekTarget) {
        // Nothing from the seek's frame to the end decoded: the nearest
        // picture before it is shown instead, or the seek fails now.
        PicturePtr pic = std::move(m_pPrerollLast);
        if (pic) {
            m_bNextIsSeekTarget = false;
            m_nPrerollPts = kNoPts;
            pic->bSeekTarget = true;
            Push(std::move(pic));
        } else {
            FailSeek(ZPP_ERR_NO_PICTURE);
        }
    }
    auto pEnd = std::make_shared<SPicture>();
    pEnd->bEnd = true;
    Push(std::move(pEnd));
    // A native live stream goes on when the application feeds it again; other
    // sources are over.
    m_bEof = m_stSetup.bFile || m_pDemux->SystemFormat() != ZPP_SYSTEM_NATIVE;
    m_bWaitKey = true;
}

bool CPlayer::Reposition(std::size_t nFrame)
{
    const CFileIndex& index = *m_stSetup.pIndex;
    const SIndexFrame& key = index.KeyFor(nFrame);
    bool bOk = m_pDemux->SeekTo(key.nPos, key.nSeekTs);
    m_nStreamFrames = static_cast<std::uint32_t>(index.FrameAtPts(key.nPtsUs));
    m_videoDecoder.Flush();
    m_audioDecoder.Flush();
    if (const std::vector<std::uint8_t>* pConfig = index.Config(key.nConfig)) {
        m_vecConfig = *pConfig;
        m_bConfigPending = true;
    }
    m_bWaitKey = true;
    m_bEof = false;
    // A new run from the key frame.
    m_bDecodingOn = bOk;
    m_nDecodedUpTo = kNoFrame;
    m_nSoundReadTo = kNoPts;
    return bOk;
}

void CPlayer::BreakDecodingRun()
{
    m_bDecodingOn = false;
    m_nDecodedUpTo = kNoFrame;
    m_nSoundReadTo = kNoPts;
}

bool CPlayer::CanDecodeOnTo(std::size_t n, const CFileIndex& index) const
{
    // Frame numbers must come from timestamps, and key-frame-only play
    // decodes no run.
    if (!m_bDecodingOn || m_nDecodedUpTo == kNoFrame || n <= m_nDecodedUpTo || m_bEof || !index.Timed() ||
        m_bKeyOnly.load(std::memory_order_relaxed)) {
        return false;
    }
    if (m_nSoundReadTo != kNoPts && m_nSoundReadTo > index.Frame(n).nPtsUs) {
        return false;
    }
    // Starting at the frame's key frame would decode again what is decoded
    // already; on from here the pictures are the same ones.
    return index.FrameAtPts(index.KeyFor(n).nPtsUs) <= m_nDecodedUpTo;
}

void CPlayer::DoSeek(std::size_t nFrame)
{
    m_bNextIsSeekTarget = false;
    m_nPrerollPts = kNoPts;
    m_pPrerollLast.reset();
    const CFileIndex* pIndex = m_stSetup.pIndex.get();
    if (pIndex == nullptr) {
        FailSeek(ZPP_ERR_NOT_SUPPORTED);
        return;
    }
    pIndex->Wait();
    const std::size_t nCount = pIndex->FrameCount();
    if (nCount == 0) {
        FailSeek(ZPP_ERR_NO_PICTURE);
        return;
    }
    nFrame = std::min(nFrame, nCount - 1);
    // A frame ahead in reach (scrubbing forward, a seek to a frame just past
    // the pictures queued) is decoded on to, without going back.
    if (!CanDecodeOnTo(nFrame, *pIndex) && !Reposition(nFrame)) {
        FailSeek(ZPP_ERR_FILE_OPEN);
        return;
    }
    m_nPrerollFrame = nFrame;
    // The index's times are the demuxer's (raw streams have no sound).
    m_nPrerollPts = pIndex->Frame(nFrame).nPtsUs;
    m_bNextIsSeekTarget = true;
}

void CPlayer::FailSeek(std::uint32_t uError)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_nDecodeGeneration == m_nGeneration && m_nDecodeGeneration > m_nSeekDoneGeneration) {
            m_nSeekDoneGeneration = m_nDecodeGeneration;
            m_uSeekResult = uError;
        }
    }
    m_cvSeekDone.notify_all();
}

void CPlayer::DoReverseBatch()
{
    const CFileIndex* pIndex = m_stSetup.pIndex.get();
    if (pIndex == nullptr) {
        m_nReverseCursor = 0;
        return;
    }
    pIndex->Wait();
    if (pIndex->FrameCount() == 0 || m_nReverseCursor == 0) {
        m_nReverseCursor = 0;
        return;
    }
    const std::size_t nHigh = std::min(m_nReverseCursor - 1, pIndex->FrameCount() - 1);
    const std::size_t nKey = pIndex->FrameAtPts(pIndex->KeyFor(nHigh).nPtsUs);
    const std::size_t nLow = std::max(nKey, nHigh + 1 > kReverseWindow ? nHigh + 1 - kReverseWindow : 0);
    Reposition(nHigh);
    m_nPrerollPts = kNoPts;
    m_bNextIsSeekTarget = false;
    m_pPrerollLast.reset();
    m_vecReverseBatch.clear();
    m_nReverseLow = nLow;
    m_nReverseHigh = nHigh;
    m_bCollectReverse = true;
    auto fnHaveHigh = [&] {
        return std::any_of(m_vecReverseBatch.begin(), m_vecReverseBatch.end(),
                           [&](const PicturePtr& p) { return p->nFrameNum >= nHigh; });
    };
    SMediaPacket pkt;
    while (!fnHaveHigh()) {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (m_bStop || m_nGeneration != m_nDecodeGeneration) {
                break;
            }
        }
        if (m_pDemux->Read(pkt) != 1) {
            m_videoDecoder.Drain([this](AVFrame* pFrame) { OnVideoFrame(pFrame); });
            break;
        }
        if (pkt.enKind != EPacketKind::Audio) {
            HandlePacket(pkt);
        }
    }
    m_bCollectReverse = false;
    // Reverse play's windows are no run to decode on from.
    BreakDecodingRun();
    m_bEof = false;
    std::sort(m_vecReverseBatch.begin(), m_vecReverseBatch.end(),
              [](const PicturePtr& a, const PicturePtr& b) { return a->nFrameNum > b->nFrameNum; });
    for (auto& pic : m_vecReverseBatch) {
        if (!Push(pic)) {
            break;
        }
    }
    m_vecReverseBatch.clear();
    m_nReverseCursor = nLow;
    if (m_nReverseCursor == 0) {
        auto pEnd = std::make_shared<SPicture>();
        pEnd->bEnd = true;
        Push(std::move(pEnd));
    }
}

bool CPlayer::Push(PicturePtr pic)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cvDecode.wait(lock, [&] {
        return m_bStop || m_nGeneration != m_nDecodeGeneration || m_deqQueue.size() < m_stSetup.nDisplayBuf;
    });
    if (m_bStop || m_nGeneration != m_nDecodeGeneration) {
        return false;
    }
    pic->nGeneration = m_nDecodeGeneration;
    if (pic->pFrame != nullptr) {
        m_stStats.nDecoded = m_nDecodedFrames;
        m_stStats.nWidth = pic->pFrame->width;
        m_stStats.nHeight = pic->pFrame->height;
        m_stStats.uVideoCodec = pic->uCodec;
        if (pic->nFrameRate > 0) {
            m_stStats.nFrameRate = pic->nFrameRate;
        }
    }
    m_deqQueue.push_back(std::move(pic));
    lock.unlock();
    m_cvPresent.notify_all();
    return true;
}

// ---- Presentation thread ----------------------------------------------------

void CPlayer::PresentLoop()
{
    m_tLastStats = Clock::now();
    for (;;) {
        SPresentTurn stTurn;
        const EPresentTurn enTurn = TakeTurn(stTurn);
        if (enTurn == EPresentTurn::Stop) {
            return;
        }
        if (enTurn == EPresentTurn::Act) {
            ActOnTurn(stTurn);
        }
    }
}

bool CPlayer::PresentReady() const
{
    if (m_bStop || m_bRefresh || (m_pSnapshot && m_pCurrent)) {
        return true;
    }
    if (m_deqQueue.empty()) {
        return false;
    }
    const SPicture& front = *m_deqQueue.front();
    return !m_bPaused || m_pGroup || m_nSteps > 0 || front.bSeekTarget || front.bEnd ||
           front.nGeneration != m_nGeneration;
}

CPlayer::EPresentTurn CPlayer::TakeTurn(SPresentTurn& stTurn)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cvPresent.wait_until(lock, m_tLastStats + std::chrono::seconds(1), [&] { return PresentReady(); });
    if (m_bStop) {
        return EPresentTurn::Stop;
    }
    const auto tNow = Clock::now();
    if (tNow - m_tLastStats >= std::chrono::seconds(1)) {
        m_tLastStats = tNow;
        stTurn.bStats = true;
    }
    if (m_pSnapshot && m_pCurrent) {
        stTurn.pSnapshot = std::move(m_pSnapshot);
        stTurn.pCurrent = m_pCurrent;
    } else if (m_bRefresh) {
        m_bRefresh = false;
        stTurn.bRefresh = true;
        stTurn.pCurrent = m_pCurrent;
    } else if (PresentReady() && !m_deqQueue.empty()) {
        stTurn.pic = TakeDuePicture(lock, tNow);
        if (!stTurn.pic) {
            return EPresentTurn::LookAgain;
        }
    }
    return EPresentTurn::Act;
}

PicturePtr CPlayer::TakeDuePicture(std::unique_lock<std::mutex>& lock, Clock::time_point tNow)
{
    PicturePtr pic = m_deqQueue.front();
    if (pic->nGeneration != m_nGeneration) {
        m_deqQueue.pop_front();
        m_cvDecode.notify_all();
        return nullptr;
    }
    SPictureDue stDue;
    if (!DueTime(lock, *pic, tNow, stDue)) {
        return nullptr;
    }
    if ((stDue.tDue > tNow || stDue.bHeld) && !WaitUntilDue(lock, stDue)) {
        return nullptr;
    }
    if (m_deqQueue.empty() || m_deqQueue.front() != pic) {
        return nullptr;
    }
    m_deqQueue.pop_front();
    if (stDue.bStep) {
        --m_nSteps;
    }
    m_cvDecode.notify_all();
    return pic;
}

bool CPlayer::DueTime(std::unique_lock<std::mutex>& lock, const SPicture& pic, Clock::time_point tNow,
                      SPictureDue& stDue)
{
    const std::shared_ptr<CSyncGroup> pGroup = m_pGroup;
    stDue.bStep = !pGroup && m_bPaused && m_nSteps > 0;
    // The end is due at once, ahead of the group's rules; the later branch of
    // the same body is for pictures outside a group.
    if (pic.bEnd) {  // NOLINT(bugprone-branch-clone)
        stDue.tDue = tNow;
    } else if (pGroup && m_bGroupHold) {
        // Held at its own seek: that picture at once, then no more.
        stDue.bHeld = !pic.bSeekTarget;
        stDue.tDue = stDue.bHeld ? m_tLastStats + std::chrono::seconds(1) : tNow;
    } else if (pGroup) {
        // No earlier than the group clock allows, late or live pictures at
        // once; a held clock waits for its next change.
        bool bStartedNow = false;
        stDue.tDue = pGroup->DueAt(m_nPort, m_stSetup.pTime->Wall(pic.nPtsUs), tNow, stDue.bHeld, bStartedNow);
        if (bStartedNow) {
            // The clock started on this picture: wake the members held for
            // it (this one included) outside the lock.
            lock.unlock();
            pGroup->WakeAll(false);
            return false;
        }
        if (stDue.bHeld) {
            stDue.tDue = std::min(stDue.tDue, m_tLastStats + std::chrono::seconds(1));
        } else if (stDue.tDue <= tNow && !pic.bSeekTarget && NextIsDueToo(*pGroup, pic, tNow)) {
            // A member that fell behind shows its newest picture due, not
            // each one in a burst: this one is passed over.
            m_deqQueue.pop_front();
            m_cvDecode.notify_all();
            return false;
        }
    } else if (pic.bSeekTarget || m_stSetup.bRealtime || stDue.bStep) {
        stDue.tDue = tNow;
    } else {
        stDue.tDue = OwnClockDue(pic, tNow);
    }
    return true;
}

bool CPlayer::NextIsDueToo(CSyncGroup& group, const SPicture& pic, Clock::time_point tNow)
{
    if (m_deqQueue.size() <= 1) {
        return false;
    }
    const SPicture& next = *m_deqQueue[1];
    bool bNextHeld = false;
    bool bNextStarted = false;
    return !next.bEnd && next.nGeneration == pic.nGeneration &&
           group.DueAt(m_nPort, m_stSetup.pTime->Wall(next.nPtsUs), tNow, bNextHeld, bNextStarted) <= tNow &&
           !bNextHeld;
}

Clock::time_point CPlayer::OwnClockDue(const SPicture& pic, Clock::time_point tNow)
{
    std::int64_t nSoundPts = 0;
    if (m_stSetup.bFile && m_stSetup.pSound && m_bSoundSpeed.load(std::memory_order_relaxed) &&
        m_stSetup.pSound->Clock(nSoundPts)) {
        // A file's pictures follow its sound while it plays.
        m_bClockRebase = false;
        m_tBaseWall = tNow;
        m_nBasePts = std::min(nSoundPts, pic.nPtsUs);
    }
    if (m_bClockRebase || AbsDiff(pic.nPtsUs, m_nBasePts) > kMaxPtsJumpUs * m_stSetup.nSpeedNum) {
        m_bClockRebase = false;
        m_tBaseWall = tNow;
        m_nBasePts = pic.nPtsUs;
    }
    const std::int64_t nDeltaUs = AbsDiff(pic.nPtsUs, m_nBasePts) * m_stSetup.nSpeedDen / m_stSetup.nSpeedNum;
    const Clock::time_point tDue = m_tBaseWall + std::chrono::microseconds(nDeltaUs);
    if (tDue + std::chrono::seconds(1) < tNow) {
        // Far behind (the machine stalled): start the clock again here.
        m_tBaseWall = tNow;
        m_nBasePts = pic.nPtsUs;
        return tNow;
    }
    return tDue;
}

bool CPlayer::WaitUntilDue(std::unique_lock<std::mutex>& lock, const SPictureDue& stDue)
{
    // Any command wakes us to look again.
    const std::uint64_t nGen = m_nGeneration;
    const std::uint64_t nEpoch = m_nGroupEpoch;
    const bool bPaused = m_bPaused;
    const std::int64_t nNum = m_stSetup.nSpeedNum;
    const std::int64_t nDen = m_stSetup.nSpeedDen;
    const bool bChanged = m_cvPresent.wait_until(lock, stDue.tDue, [&] {
        return m_bStop || m_nGeneration != nGen || m_bPaused != bPaused || m_bRefresh || nNum != m_stSetup.nSpeedNum ||
               nDen != m_stSetup.nSpeedDen || (m_pSnapshot && m_pCurrent) || nEpoch != m_nGroupEpoch;
    });
    // A change that woke us may have moved the picture's time (a group
    // paused just before it was due): look again, even when its old time has
    // passed meanwhile.
    return !bChanged && !stDue.bHeld && Clock::now() >= stDue.tDue;
}

void CPlayer::ActOnTurn(const SPresentTurn& stTurn)
{
    if (stTurn.pSnapshot) {
        WriteSnapshot(*stTurn.pSnapshot, stTurn.pCurrent);
        return;
    }
    if (stTurn.bRefresh && stTurn.pCurrent) {
        Present(stTurn.pCurrent, false);
        return;
    }
    if (stTurn.bStats) {
        SendStats();
    }
    if (!stTurn.pic) {
        return;
    }
    if (stTurn.pic->bEnd) {
        ShowEnd();
        return;
    }
    Present(stTurn.pic, true);
}

void CPlayer::ShowEnd()
{
    bool bNotify = false;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bAtEnd = true;
        if (!m_bEndShown && !m_bReverse) {
            m_bEndShown = true;
            bNotify = true;
        }
    }
    if (bNotify && Live()) {
        m_callbacks.Notify(ECallback::FileEnd, m_nPort);
        // The counts of the whole run, without waiting for the next second:
        // a run shorter than that has them too.
        SendStats();
    }
}

void CPlayer::Present(const PicturePtr& picDecoded, bool bCount)
{
    const PicturePtr pic = m_stSetup.pProcessor ? m_stSetup.pProcessor->Process(picDecoded) : picDecoded;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_pCurrent = pic;
        if (bCount) {
            ++m_stStats.nShown;
        }
        m_stStats.bHaveCurrent = true;
        m_stStats.nCurrentFrame = pic->nFrameNum;
        m_stStats.nCurrentPts = pic->nPtsUs;
        m_bAtEnd = false;
        if (pic->bSeekTarget) {
            m_bClockRebase = true;
        }
    }
    if (m_callbacks.Has(ECallback::DisplayYuv) || m_callbacks.Has(ECallback::Display) ||
        m_callbacks.Has(ECallback::RenderNode)) {
        std::size_t nPacked = 0;
        if (const std::uint8_t* pPacked = PackedI420(pic->pFrame, m_vecPresentPack, &m_pPresentSws, nPacked)) {
            ZPP_FRAME_INFO stInfo = VideoFrameInfo(*pic);
            const int nSize = static_cast<int>(nPacked);
            for (ECallback enKind : {ECallback::DisplayYuv, ECallback::Display, ECallback::RenderNode}) {
                if (Live()) {
                    m_callbacks.Picture(enKind, m_nPort, pPacked, nSize, stInfo);
                }
            }
        }
    }
    const MetaEntryPtr pMeta = m_metadata.Find(pic->nPtsUs);
    if (Live()) {
        m_callbacks.IvsDraw(m_nPort, pMeta ? pMeta->strJson.data() : nullptr, pMeta ? pMeta->strJson.size() : 0,
                            pic->nPtsUs);
    }
    // With a window the draw callback comes once the picture is in it;
    // headless there is no device context to draw on.
    const bool bDrawn = m_stSetup.pVideo && m_stSetup.pVideo->Show(pic, pMeta);
    if (!bDrawn && Live()) {
        m_callbacks.Draw(m_nPort, nullptr);
    }
    if (pic->bSeekTarget) {
        // A seek is done once its picture has reached the application; a
        // picture other than the one asked for was the nearest that decoded.
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (pic->nGeneration == m_nGeneration && pic->nGeneration > m_nSeekDoneGeneration) {
                m_nSeekDoneGeneration = pic->nGeneration;
                m_uSeekResult = pic->nFrameNum == m_nSeekFrame ? ZPP_OK : ZPP_ERR_SEEK_NEAREST;
            }
        }
        m_cvSeekDone.notify_all();
    }
}

void CPlayer::WriteSnapshot(const SSnapshotRequest& stRequest, const PicturePtr& pic)
{
    std::uint32_t uError = ZPP_ERR_NO_PICTURE;
    if (pic && pic->pFrame) {
        uError = SavePicture(pic->pFrame, stRequest.strPath.c_str(), ImageKindForPath(stRequest.strPath.c_str()),
                             m_vecPresentPack, &m_pPresentSws);
    }
    if (stRequest.pfnCallback != nullptr && Live()) {
        stRequest.pfnCallback(m_nPort, stRequest.strPath.c_str(), static_cast<int>(uError), nullptr, stRequest.pUser);
    }
}

void CPlayer::SendStats()
{
    int nWanted = m_nRunTimeType.load(std::memory_order_relaxed);
    if ((nWanted != 0 && nWanted != ZPP_RUNTIME_STATS) || !m_callbacks.Has(ECallback::RunTime) || !Live()) {
        return;
    }
    SPlayerStats st = Stats();
    ZPP_RUNTIME_INFO stInfo{};
    stInfo.nStructSize = sizeof(stInfo);
    stInfo.nType = ZPP_RUNTIME_STATS;
    stInfo.nDecodedFrames = st.nDecoded;
    stInfo.nShownFrames = st.nShown;
    stInfo.nDroppedFrames = st.nDropped;
    stInfo.nLostPackets = static_cast<unsigned int>(st.nLost);
    stInfo.nDamagedFrames = st.nDamaged;
    if (m_stSetup.fnSourceStats) {
        m_stSetup.fnSourceStats(stInfo);
    }
    m_callbacks.RunTime(m_nPort, stInfo);
}

}  // namespace zpp
