/*
 * Runs one playback port: it opens a stream or file, creates the player that reads it, and answers
 * controls and queries from the player, the file index or the last picture. OpenStream or OpenFile
 * must come before Play, which hands the player a copy of the settings and a factory for its
 * demuxer. Port state is guarded by m_mtx, but stopping, waiting and joining are done with the
 * lock released, on pointers taken out first. File queries wait for the index thread through
 * NeedFile. In a sync group, pause, speed and seek also go to the other members and the group's
 * clock.
 */
#include "port/Port.h"

#include <cmath>
#include <cstring>

#include "demux/AvDemuxer.h"
#include "demux/ProbeAnswer.h"
#include "demux/UtcTime.h"
#include "packparse/FrameHeader.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"
#include "demux/NativeDemuxer.h"
#include "mediahelp/LibAv.h"
#include "output/Snapshot.h"
#include "output/SoundOut.h"
#include "platform/Platform.h"
#include "port/PortTable.h"
#include "source/ByteSources.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace zpp {

namespace {

constexpr int kMaxSpeedLevel = 4;  // 16x either way

// A native record file: a framed head, or any 40-byte head followed at once
// by a frame. Heads may also follow one another, as the parser passes over
// each: a record of a stream opened through a private media head begins with
// the library's built head and holds the stream as it came behind it, often
// with the stream's own head first.
bool LooksNative(const std::uint8_t* p, std::size_t n)
{
    if (CNativeDemuxer::IsFramedHead(p, n) || (n >= 44 && packparse::CFrameHeader::IsStartCode(p + 40))) {
        return true;
    }
    // Needs room for this head and a second one behind it. With the 128 bytes OpenFile reads, n
    // goes 128, 88, 48, so two heads can be passed over and a frame start still be found at offset
    // 120.
    return n >= 80 && (packparse::CNativeHead::IsNativeFlag(p) || packparse::CNativeHead::IsSystemFlag(p)) &&
           LooksNative(p + 40, n - 40);
}

// Reads the first bytes of a stream into vecAhead; false when they are a
// native frame or a framed native head, true for anything else (probe it).
bool SniffNative(IByteSource& source, std::vector<std::uint8_t>& vecAhead)
{
    constexpr std::size_t kNeed = packparse::kFrameHeaderSize + 8;
    std::uint8_t arrChunk[256];
    while (vecAhead.size() < kNeed) {
        std::size_t n = source.Read(arrChunk, sizeof(arrChunk));
        if (n == 0) {
            // The data ended before there was enough to judge; what was read stays in vecAhead for
            // the caller to replay.
            return true;
        }
        vecAhead.insert(vecAhead.end(), arrChunk, arrChunk + n);
    }
    packparse::SFrameInfo stInfo;
    std::uint32_t uLen = 0;
    std::uint32_t uCheck = 0;
    return !(CNativeDemuxer::IsFramedHead(vecAhead.data(), vecAhead.size()) ||
             packparse::CFrameHeader::Decode(vecAhead.data(), stInfo, uLen, uCheck));
}

}  // namespace

CPort::CPort(int nId)
    : m_nId(nId),
      m_pVideo(std::make_shared<CVideoOut>(nId, m_pCallbacks)),
      m_pKey(std::make_shared<CStreamKey>(nId)),
      m_pProcessor(std::make_shared<CImageProcessor>(nId))
{
}

CPort::~CPort()
{
    Release();
}

// m_bReleased is set first, under the lock, so an open or Play that takes the lock later gives up
// instead of making a new player or index thread after the stops below. The destructor may call
// this a second time; by then the group, player and thread have been moved out, so those steps
// find nothing to do.
void CPort::Release()
{
    std::shared_ptr<CSyncGroup> pGroup;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        m_bReleased = true;
        pGroup = std::move(m_pGroup);
    }
    if (pGroup) {
        // The others play on without it.
        pGroup->Leave(m_nId);
    }
    StopPlayer();
    StopIndex();
    m_preRecord.Disarm(true);
    CSoundOut::Instance().Stop(m_pSound.get());
    m_pVideo->Close();
    m_pProcessor->Close();
    m_pCallbacks->Clear();
    m_pKey->Wipe();
}

std::shared_ptr<CPlayer> CPort::CurrentPlayer() const
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    return m_pPlayer;
}

// Moves the player out under the lock, so a second caller finds none and returns at once, then
// stops it with the lock released, since callbacks may call this port. The last picture is kept so
// that snapshots and size queries still work after the stop. The buffer stays with the port for
// the next Play.
std::uint32_t CPort::StopPlayer()
{
    std::shared_ptr<CPlayer> pPlayer;
    std::shared_ptr<CStreamBuffer> pBuffer;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        pPlayer = std::move(m_pPlayer);
        pBuffer = m_pBuffer;
    }
    if (!pPlayer) {
        return ZPP_OK;
    }
    if (pBuffer) {
        pBuffer->Abort();
    }
    pPlayer->Stop();
    m_pVideo->Quiet();
    PicturePtr pLast = pPlayer->CurrentPicture();
    pPlayer.reset();
    std::lock_guard<COwnedMutex> lock(m_mtx);
    if (pLast) {
        m_pLastPicture = pLast;
    }
    if (pBuffer) {
        // What was not played is dropped: a new Play starts from new data.
        pBuffer->Clear();
        pBuffer->Resume();
    }
    return ZPP_OK;
}

// The handle is moved out and joined without the lock, so other calls are not held up while the
// build winds down. Both opens call this before going on: assigning a new thread over one that is
// still joinable would terminate the process.
void CPort::StopIndex()
{
    std::thread th;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (m_pIndexCancel) {
            m_pIndexCancel->store(true);
        }
        th = std::move(m_thIndex);
    }
    if (th.joinable()) {
        th.join();
    }
}

std::uint32_t CPort::SetRunTimeCallback(int nType, void* pFn, void* pUser)
{
    if (nType < 0 || nType > ZPP_RUNTIME_CODEC_FAILED) {
        return ZPP_ERR_PARAM;
    }
    m_pCallbacks->Set(ECallback::RunTime, pFn, pUser);
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_nRunTimeType = pFn ? nType : -1;
    if (m_pPlayer) {
        m_pPlayer->SetRunTimeType(m_nRunTimeType);
    }
    return ZPP_OK;
}

// ---- Opening ------------------------------------------------------------------

std::uint32_t CPort::OpenStream(const std::uint8_t* pHead, std::uint32_t nHeadLen, std::uint64_t nBufSize)
{
    if (pHead == nullptr && nHeadLen != 0) {
        return ZPP_ERR_PARAM;
    }
    // 0 asks for the default, a size below the minimum is raised to it, and one above the maximum
    // is refused.
    if (nBufSize == 0) {
        nBufSize = ZPP_DEFAULT_SOURCE_BUF;
    } else if (nBufSize > ZPP_MAX_SOURCE_BUF) {
        return ZPP_ERR_PARAM;
    } else if (nBufSize < ZPP_MIN_SOURCE_BUF) {
        nBufSize = ZPP_MIN_SOURCE_BUF;
    }
    if (std::uint32_t uError = StopPlayer()) {
        return uError;
    }
    StopIndex();
    // Allocated before the port's source fields change, so a failure here leaves them as they
    // were, though playback and the index build have already been stopped.
    auto pBuffer = std::make_shared<CStreamBuffer>();
    if (!pBuffer->Allocate(static_cast<std::size_t>(nBufSize))) {
        return ZPP_ERR_ALLOC;
    }
    // Outside the lock: a clip that ends here calls back.
    m_preRecord.OpenStream(pHead, nHeadLen);
    std::lock_guard<COwnedMutex> lock(m_mtx);
    // Release may have run while the steps above worked without the lock; storing a source now
    // would revive a released port.
    if (m_bReleased) {
        return ZPP_ERR_PORT;
    }
    // A head that is not framed is not copied. In automatic mode its stream is opened as probed,
    // and the demuxer factory then looks at the first bytes for native frames.
    const bool bFramed = CNativeDemuxer::IsFramedHead(pHead, nHeadLen);
    m_bHaveHead = bFramed;
    if (bFramed) {
        std::memcpy(m_arrHead.data(), pHead, m_arrHead.size());
    }
    switch (m_nDemuxModel) {
    case ZPP_DEMUX_NATIVE:
        m_enSource = ESource::NativeStream;
        break;
    case ZPP_DEMUX_PROBE:
        m_enSource = ESource::ProbedStream;
        break;
    default:
        m_enSource = bFramed ? ESource::NativeStream : ESource::ProbedStream;
        break;
    }
    m_pBuffer = std::move(pBuffer);
    m_pIndex.reset();
    m_pKey->Forget();
    m_strPath.clear();
    m_pProbeAnswer.reset();
    m_nStartFrame = 0;
    m_pLastPicture.reset();
    // A stream carries no start time of its own: only a base given counts.
    m_bFileStart = false;
    UpdateTimeBase();
    return ZPP_OK;
}

// The state is checked under the lock, but the write is made without it, as it may wait up to
// nWaitMs for room; the copied pointer keeps the buffer alive if another open replaces it
// meanwhile. A size of 0 succeeds even with a null pointer, once the port is known to hold a
// stream.
std::uint32_t CPort::InputData(const std::uint8_t* pData, std::uint64_t nSize)
{
    std::shared_ptr<CStreamBuffer> pBuffer;
    unsigned nWaitMs = 0;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (m_enSource != ESource::NativeStream && m_enSource != ESource::ProbedStream) {
            return ZPP_ERR_ORDER;
        }
        if (m_pPlayer && m_pPlayer->Failure() != ZPP_OK) {
            // Nothing reads the buffer any more: say why instead of "full".
            return m_pPlayer->Failure();
        }
        pBuffer = m_pBuffer;
        nWaitMs = (m_nStreamMode & ZPP_STREAM_WAIT_FOR_ROOM) != 0 ? ZPP_STREAM_ROOM_WAIT_MS : 0;
    }
    if (nSize == 0) {
        return ZPP_OK;
    }
    if (pData == nullptr) {
        return ZPP_ERR_PARAM;
    }
    // A piece larger than the whole buffer could never fit, so it fails without waiting.
    if (nSize > pBuffer->Capacity() || !pBuffer->Write(pData, static_cast<std::size_t>(nSize), nWaitMs)) {
        return ZPP_ERR_BUF_FULL;
    }
    // Fed after the buffer has taken the piece, so a caller that repeats a refused piece does not
    // put it in the pre-record twice.
    m_preRecord.Feed(pData, static_cast<std::size_t>(nSize));
    return ZPP_OK;
}

std::uint32_t CPort::SetStreamEnd()
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (!m_pBuffer || (m_enSource != ESource::NativeStream && m_enSource != ESource::ProbedStream)) {
            return ZPP_ERR_ORDER;
        }
        m_pBuffer->SetEnd();
    }
    m_preRecord.StreamEnd();
    return ZPP_OK;
}

// The new file is read and, if need be, probed before playback stops, so a path that cannot be
// opened leaves the present source playing. The first 128 bytes decide between the native parser
// and libavformat.
std::uint32_t CPort::OpenFile(const char* pszPath)
{
    if (pszPath == nullptr || *pszPath == '\0') {
        return ZPP_ERR_PARAM;
    }
    std::uint8_t arrStart[128] = {};
    std::size_t nStart = 0;
    {
        std::FILE* pFile = OpenFileUtf8(pszPath, "rb");
        if (pFile == nullptr) {
            return OpenFailure(errno);
        }
        nStart = std::fread(arrStart, 1, sizeof(arrStart), pFile);
        std::fclose(pFile);
    }
    ESource enSource = ESource::NativeFile;
    int nSystem = ZPP_SYSTEM_NATIVE;
    bool bFileStart = false;
    std::int64_t nFileStartUs = 0;
    std::shared_ptr<const CProbeAnswer> pAnswer;
    if (!LooksNative(arrStart, nStart)) {
        CAvDemuxer probe;
        if (std::uint32_t uError = probe.OpenFile(pszPath)) {
            return uError;
        }
        enSource = ESource::AvFile;
        nSystem = probe.SystemFormat();
        bFileStart = probe.CreationTimeUs(nFileStartUs);
        // Playing and the index open the file again without probing it.
        pAnswer = probe.ProbeAnswer();
    }
    if (std::uint32_t uError = StopPlayer()) {
        return uError;
    }
    StopIndex();
    m_preRecord.Disarm();

    auto pIndex = std::make_shared<CFileIndex>();
    auto pCancel = std::make_shared<std::atomic<bool>>(false);
    std::string strPath(pszPath);
    std::lock_guard<COwnedMutex> lock(m_mtx);
    if (m_bReleased) {
        return ZPP_ERR_PORT;
    }
    m_enSource = enSource;
    m_nFileSystem = nSystem;
    m_strPath = strPath;
    m_pProbeAnswer = pAnswer;
    m_pBuffer.reset();
    m_pIndex = pIndex;
    m_pIndexCancel = pCancel;
    m_nStartFrame = 0;
    m_pLastPicture.reset();
    m_bFileStart = bFileStart;
    m_nFileStartUs = nFileStartUs;
    UpdateTimeBase();
    // The index is built beside playback, so a long file starts at once.
    m_pKey->Forget();
    std::shared_ptr<const CStreamKey> pKey = m_pKey;
    // The thread captures copies and shared pointers, never the port itself, so it does not take
    // the port's lock and can be joined from StopIndex whatever the port is doing.
    m_thIndex = std::thread([pIndex, pCancel, strPath, enSource, pKey, pAnswer] {
        std::unique_ptr<IDemuxer> pDemux;
        if (enSource == ESource::NativeFile) {
            pDemux.reset(
                new CNativeDemuxer(std::make_unique<CFileSource>(strPath), nullptr, ZPP_MAX_NATIVE_FRAME, pKey, true));
        } else {
            auto pAv = std::make_unique<CAvDemuxer>();
            if (pAv->OpenFile(strPath, pAnswer.get()) == ZPP_OK) {
                pDemux = std::move(pAv);
            }
        }
        // Used when libavformat cannot open the file: it ends at the first read, so Build still
        // runs on this index, which NeedFile waits for.
        struct SEmpty : IDemuxer {
            int Read(SMediaPacket&) override { return 0; }
            int SystemFormat() const override { return 0; }
        } empty;
        pIndex->Build(pDemux ? *pDemux : empty, *pCancel);
    });
    return ZPP_OK;
}

// ---- Playback -----------------------------------------------------------------

CPlayer::DemuxFactory CPort::MakeDemuxFactory() const
{
    ZPP_ASSERT_HELD(m_mtx);
    // The factory works on copies taken here under the lock and does not refer to the port, so the
    // player can call it later without the lock, and a new open does not change which source it
    // reads.
    const ESource enSource = m_enSource;
    auto pBuffer = m_pBuffer;
    const std::string strPath = m_strPath;
    const std::shared_ptr<const CProbeAnswer> pAnswer = m_pProbeAnswer;
    const std::array<std::uint8_t, 40> arrHead = m_arrHead;
    const bool bHead = m_bHaveHead;
    const std::size_t nProbe = m_nProbeSize;
    const bool bSniff = m_nDemuxModel == ZPP_DEMUX_AUTO;
    std::shared_ptr<const CStreamKey> pKey = m_pKey;
    return [=](std::uint32_t& uError) -> std::unique_ptr<IDemuxer> {
        switch (enSource) {
        case ESource::NativeStream:
            return std::make_unique<CNativeDemuxer>(std::make_unique<CBufferSource>(pBuffer, false),
                                                    bHead ? arrHead.data() : nullptr, ZPP_MAX_NATIVE_FRAME, pKey);
        case ESource::ProbedStream: {
            std::vector<std::uint8_t> vecAhead;
            auto pSource = std::make_unique<CBufferSource>(pBuffer, false);
            // SniffNative takes bytes out of the source, so whichever demuxer is chosen gets them
            // first through CReplaySource. Without sniffing vecAhead is empty.
            if (bSniff && !SniffNative(*pSource, vecAhead)) {
                // Native frames behind a head that did not say so (a system
                // media head, a stream carried over RTP).
                return std::make_unique<CNativeDemuxer>(std::make_unique<CReplaySource>(std::move(vecAhead),
                                                                                        std::move(pSource), false),
                                                        nullptr, ZPP_MAX_NATIVE_FRAME, pKey);
            }
            auto pAv = std::make_unique<CAvDemuxer>();
            uError =
                pAv->OpenStream(std::make_unique<CReplaySource>(std::move(vecAhead), std::move(pSource), true), nProbe);
            return uError == ZPP_OK ? std::move(pAv) : nullptr;
        }
        case ESource::NativeFile: {
            auto pFile = std::make_unique<CFileSource>(strPath);
            if (!pFile->Ok()) {
                uError = ZPP_ERR_FILE_OPEN;
                return nullptr;
            }
            return std::make_unique<CNativeDemuxer>(std::move(pFile), nullptr, ZPP_MAX_NATIVE_FRAME, pKey);
        }
        case ESource::AvFile: {
            auto pAv = std::make_unique<CAvDemuxer>();
            uError = pAv->OpenFile(strPath, pAnswer.get());
            return uError == ZPP_OK ? std::move(pAv) : nullptr;
        }
        default:
            uError = ZPP_ERR_ORDER;
            return nullptr;
        }
    };
}

SPlayerSetup CPort::MakeSetup(std::size_t nStartFrame) const
{
    ZPP_ASSERT_HELD(m_mtx);
    SPlayerSetup st;
    st.nPortId = m_nId;
    st.bFile = m_enSource == ESource::NativeFile || m_enSource == ESource::AvFile;
    // Files are always paced; a stream as its open mode says.
    st.bRealtime = !st.bFile && (m_nStreamMode & ~ZPP_STREAM_WAIT_FOR_ROOM) == ZPP_STREAM_REALTIME;
    st.nDisplayBuf = m_nDisplayBuf ? m_nDisplayBuf : ZPP_DEFAULT_DISPLAY_BUF;
    st.stDecode = m_stDecode;
    st.stDecode.bLowDelay = st.bRealtime;
    // The level is a power of two: 2 gives 4/1, -3 gives 1/8, 0 gives 1/1.
    st.nSpeedNum = m_nSpeedLevel >= 0 ? (std::int64_t{1} << m_nSpeedLevel) : 1;
    st.nSpeedDen = m_nSpeedLevel < 0 ? (std::int64_t{1} << -m_nSpeedLevel) : 1;
    st.pIndex = m_pIndex;
    st.nStartFrame = nStartFrame;
    st.pVideo = m_pVideo;
    st.pSound = m_pSound;
    st.pTime = m_pTime;
    st.pGroup = m_pGroup;
    st.pProcessor = m_pProcessor;
    if (m_pBuffer) {
        // A weak pointer, so the player's statistics function does not keep a replaced buffer's
        // memory alive; once the buffer is gone the two values are left as they were.
        std::weak_ptr<CStreamBuffer> pWeak = m_pBuffer;
        st.fnSourceStats = [pWeak](ZPP_RUNTIME_INFO& stInfo) {
            if (auto pBuffer = pWeak.lock()) {
                stInfo.nBytesIn = pBuffer->BytesIn();
                stInfo.nSourceUsed = pBuffer->Used();
            }
        };
    }
    return st;
}

// Checks the state twice because the lock is given up while the window is set, and a release or a
// new open can come in between. The first check spares the window change when the call must fail;
// the second is the one playback relies on.
std::uint32_t CPort::Play(void* hWnd)
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (m_bReleased) {
            return ZPP_ERR_PORT;
        }
        if (m_enSource == ESource::None) {
            return ZPP_ERR_ORDER;
        }
    }
    // Outside the lock: it waits for the drawing thread, whose draw callback
    // may be calling this port.
    m_pVideo->SetPlayWindow(hWnd);
    std::unique_lock<COwnedMutex> lock(m_mtx);
    if (m_bReleased || m_enSource == ESource::None) {
        return m_bReleased ? ZPP_ERR_PORT : ZPP_ERR_ORDER;
    }
    if (m_pPlayer) {
        // Playing already: back to normal forward play (the whole group's).
        m_pPlayer->SetReverse(false);
        if (m_pGroup) {
            // Pause takes the port's lock itself and reaches the other members, so the lock is
            // released first.
            lock.unlock();
            return Pause(false);
        }
        m_pPlayer->SetPause(false);
        return ZPP_OK;
    }
    auto pPlayer = std::make_shared<CPlayer>(MakeSetup(m_nStartFrame), m_pCallbacks, MakeDemuxFactory());
    pPlayer->SetRunTimeType(m_nRunTimeType);
    if (m_pBuffer) {
        m_pBuffer->Resume();
    }
    if (m_pGroup) {
        // Registered before Start, so the group knows the player, and its start where the index is
        // ready, by the time the first picture asks when it is due.
        RegisterWithGroup(m_pGroup, pPlayer);
    }
    pPlayer->Start(pPlayer);
    m_pPlayer = std::move(pPlayer);
    return ZPP_OK;
}

// Besides ending the player it forgets the position, so the next Play begins at frame 0 unless a
// seek made after the stop sets another.
std::uint32_t CPort::Stop()
{
    std::uint32_t uError = StopPlayer();
    if (uError == ZPP_OK) {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        m_nStartFrame = 0;
    }
    return uError;
}

// In a group the members' own pause states are set before the clock changes, so they already agree
// with it when the group wakes them. The port called must have a player itself, even if other
// members are playing.
std::uint32_t CPort::Pause(bool bPause)
{
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    std::shared_ptr<CSyncGroup> pGroup = Group();
    if (!pGroup) {
        pPlayer->SetPause(bPause);
        return ZPP_OK;
    }
    for (const auto& pPort : GroupPorts()) {
        pPort->PauseOwn(bPause);
    }
    pGroup->SetPause(bPause);
    return ZPP_OK;
}

// nStep is relative to this port's level, and levels run from -4 to 4: from 3, a step of 1 gives
// 16x, while a step of 2 is refused and leaves the level alone. In a group the members take this
// port's resulting level, whatever theirs was.
std::uint32_t CPort::ChangeSpeed(int nStep)
{
    std::shared_ptr<CSyncGroup> pGroup;
    int nLevel = 0;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        nLevel = m_nSpeedLevel + nStep;
        if (nLevel > kMaxSpeedLevel || nLevel < -kMaxSpeedLevel) {
            return ZPP_ERR_PARAM;
        }
        pGroup = m_pGroup;
    }
    if (!pGroup) {
        SpeedOwn(nLevel);
        return ZPP_OK;
    }
    // Every member at this speed, and the group clock too.
    for (const auto& pPort : GroupPorts()) {
        pPort->SpeedOwn(nLevel);
    }
    pGroup->SetSpeed(nLevel >= 0 ? (std::int64_t{1} << nLevel) : 1, nLevel < 0 ? (std::int64_t{1} << -nLevel) : 1);
    return ZPP_OK;
}

// The level is kept even without a player, and Play picks it up. MakeSetup is used here just to
// turn the level into a fraction; the rest of the setup is discarded.
void CPort::SpeedOwn(int nLevel)
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_nSpeedLevel = nLevel;
    if (m_pPlayer) {
        SPlayerSetup st = MakeSetup(0);
        m_pPlayer->SetSpeed(st.nSpeedNum, st.nSpeedDen);
    }
}

void CPort::PauseOwn(bool bPause)
{
    if (auto pPlayer = CurrentPlayer()) {
        pPlayer->SetPause(bPause);
    }
}

std::uint32_t CPort::OneByOne()
{
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    std::shared_ptr<CSyncGroup> pGroup = Group();
    if (!pGroup) {
        pPlayer->StepForward();
        return ZPP_OK;
    }
    // The group clock moves on by one of this port's frame intervals; every
    // member shows what is due by then.
    std::int64_t nIntervalUs = 40000;
    // The interval comes from the picture's own duration, else from the frame rate, which is in
    // hundredths: 2500 gives 100000000 / 2500 = 40000 us. With neither known the 40000 us above
    // stand, 25 pictures a second.
    PicturePtr pic = pPlayer->CurrentPicture();
    if (pic && pic->nDurUs > 0) {
        nIntervalUs = pic->nDurUs;
    } else if (pPlayer->Stats().nFrameRate > 0) {
        nIntervalUs = 100000000 / pPlayer->Stats().nFrameRate;
    }
    for (const auto& pPort : GroupPorts()) {
        pPort->PauseOwn(true);
    }
    pGroup->Step(nIntervalUs);
    return ZPP_OK;
}

std::uint32_t CPort::OneByOneBack()
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    SPlayerStats st = pPlayer->Stats();
    if (!st.bHaveCurrent || st.nCurrentFrame == 0) {
        return ZPP_ERR_PARAM;  // nothing before the first picture
    }
    pPlayer->SetPause(true);
    // In a group, a seek of this port alone: it stays there until the group
    // comes to one time (NotifySyncPosition brings it here).
    pPlayer->HoldInGroup();
    return pPlayer->SeekToFrame(st.nCurrentFrame - 1, true);
}

// Acts on this port's player alone, even in a group. The direction is set before the pause is
// lifted, so playing does not resume in the old direction.
std::uint32_t CPort::ReversePlay()
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    pPlayer->SetReverse(true);
    pPlayer->SetPause(false);
    return ZPP_OK;
}

std::uint32_t CPort::Refresh()
{
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    if (!pPlayer->CurrentPicture()) {
        return ZPP_ERR_NO_PICTURE;
    }
    pPlayer->Refresh();
    return ZPP_OK;
}

// ---- Set-up -------------------------------------------------------------------

std::uint32_t CPort::SetStreamOpenMode(unsigned int nMode)
{
    // The wait flag may be combined with either pacing, so it is masked out for the check but
    // stored with the mode. InputData reads the flag at each call, whereas the pacing reaches a
    // player when Play builds its setup.
    const unsigned int nPacing = nMode & ~ZPP_STREAM_WAIT_FOR_ROOM;
    return StoreSetting(nPacing == ZPP_STREAM_REALTIME || nPacing == ZPP_STREAM_FILE, m_nStreamMode, nMode);
}

std::uint32_t CPort::SetDisplayBuf(unsigned int nCount)
{
    // 0 is accepted and means the default, which MakeSetup puts in.
    return StoreSetting(nCount <= ZPP_MAX_DISPLAY_BUF, m_nDisplayBuf, nCount);
}

std::uint32_t CPort::SetDecodeThreads(int nThreads)
{
    return StoreSetting(nThreads >= 0 && nThreads <= ZPP_MAX_DECODE_THREADS, m_stDecode.nThreads, nThreads);
}

std::uint32_t CPort::SetDecodeFrameType(int nType)
{
    if (nType != ZPP_DECODE_ALL && nType != ZPP_DECODE_KEY_ONLY) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_stDecode.bKeyOnly = nType == ZPP_DECODE_KEY_ONLY;
    if (m_pPlayer) {
        m_pPlayer->SetKeyOnly(m_stDecode.bKeyOnly);
    }
    return ZPP_OK;
}

std::uint32_t CPort::ThrowBFrames(int nNum)
{
    return StoreSetting(nNum >= 0, m_stDecode.bSkipBFrames, nNum > 0);
}

std::uint32_t CPort::SkipErrorData(int nSkip)
{
    return StoreSetting(nSkip == 0 || nSkip == 1, m_stDecode.bSkipCorrupt, nSkip == 1);
}

std::uint32_t CPort::SetDecodeErc(int nErc)
{
    return StoreSetting(nErc >= 0, m_stDecode.bConceal, nErc != 0);
}

std::uint32_t CPort::SetDecodeEngine(int nEngine)
{
    // Software decoding is the one engine there is, so nothing is stored: asking for hardware
    // reports not available, and other values a bad parameter.
    if (nEngine == ZPP_DECODE_SOFTWARE) {
        return ZPP_OK;
    }
    return nEngine == ZPP_DECODE_HARDWARE ? ZPP_ERR_NOT_AVAILABLE : ZPP_ERR_PARAM;
}

std::uint32_t CPort::GetDecodeEngine(int* pEngine)
{
    if (pEngine == nullptr) {
        return ZPP_ERR_PARAM;
    }
    *pEngine = ZPP_DECODE_SOFTWARE;
    return ZPP_OK;
}

std::uint32_t CPort::SetDemuxModel(int nModel, int nValue)
{
    if (nModel < ZPP_DEMUX_AUTO || nModel > ZPP_DEMUX_PROBE || nValue < 0) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_nDemuxModel = nModel;
    // nValue matters for this model alone, as the probe size: 0 gives 1 MiB, and 1000 is raised to
    // 4096. The other models leave the earlier size in place.
    if (nModel == ZPP_DEMUX_PROBE) {
        // libavformat needs a couple of kilobytes to tell a format.
        m_nProbeSize = nValue > 0 ? std::max<std::size_t>(static_cast<std::size_t>(nValue), 4096) : 1024 * 1024;
    }
    return ZPP_OK;
}

std::uint32_t CPort::SetWindowType(unsigned int nType)
{
    return m_pVideo->SetWindowType(nType);
}

// ---- Sound ----------------------------------------------------------------------

std::uint32_t CPort::SetSound(bool bOn, bool bShared)
{
    if (!bOn) {
        CSoundOut::Instance().Stop(m_pSound.get());
        return ZPP_OK;
    }
    return CSoundOut::Instance().Start(m_pSound, bShared);
}

std::uint32_t CPort::SetVolume(int nVolume)
{
    if (nVolume < 0 || nVolume > ZPP_MAX_VOLUME) {
        return ZPP_ERR_PARAM;
    }
    m_pSound->SetVolume(static_cast<unsigned int>(nVolume));
    return ZPP_OK;
}

std::uint32_t CPort::AdjustWave(int nCoefficient)
{
    if (nCoefficient < -100 || nCoefficient > 100) {
        return ZPP_ERR_PARAM;
    }
    m_pSound->SetWave(nCoefficient);
    return ZPP_OK;
}

// pInfo must have room for a whole ZPP_FRAME_INFO. It is filled before the buffer is checked, so a
// call with a null pBuf ends in ZPP_ERR_BUF_TOO_SMALL but still describes the picture to the
// caller.
std::uint32_t CPort::RenderNode(int nType, int nBufSize, void* pBuf, void* pInfo)
{
    if (nType != ZPP_RENDER_NODE_I420 || nBufSize < 0 || pInfo == nullptr) {
        return ZPP_ERR_PARAM;
    }
    PicturePtr pic = Picture();
    if (!pic || !pic->pFrame) {
        return ZPP_ERR_NO_PICTURE;
    }
    ZPP_FRAME_INFO stInfo = VideoFrameInfo(*pic);
    std::memcpy(pInfo, &stInfo, sizeof(stInfo));
    const std::size_t nNeed = PackedI420Size(pic->pFrame->width, pic->pFrame->height);
    if (pBuf == nullptr || static_cast<std::size_t>(nBufSize) < nNeed) {
        return ZPP_ERR_BUF_TOO_SMALL;
    }
    std::vector<std::uint8_t> vecPack;
    mediahelp::CSwsSlot sws;
    const bool bOk = PackI420(pic->pFrame, vecPack, sws.Slot());
    if (!bOk) {
        return ZPP_ERR_NO_PICTURE;
    }
    std::memcpy(pBuf, vecPack.data(), vecPack.size());
    return ZPP_OK;
}

// ---- Buffers ------------------------------------------------------------------

std::uint32_t CPort::BufferValue(int nType, std::uint64_t& nValue)
{
    std::shared_ptr<CStreamBuffer> pBuffer;
    std::shared_ptr<CPlayer> pPlayer;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        pBuffer = m_pBuffer;
        pPlayer = m_pPlayer;
    }
    // The pointers were copied under the lock and are asked without it. The display count is 0
    // without a player, while the source values need a stream buffer and report ZPP_ERR_ORDER
    // without one.
    switch (nType) {
    case ZPP_BUF_SOURCE_USED:
    case ZPP_BUF_SOURCE_SIZE:
        if (!pBuffer) {
            return ZPP_ERR_ORDER;
        }
        nValue = nType == ZPP_BUF_SOURCE_USED ? pBuffer->Used() : pBuffer->Capacity();
        return ZPP_OK;
    case ZPP_BUF_DISPLAY_QUEUED:
        nValue = pPlayer ? pPlayer->Stats().nQueued : 0;
        return ZPP_OK;
    case ZPP_BUF_PRERECORD_KEPT:
        nValue = m_preRecord.KeptBytes();
        return ZPP_OK;
    default:
        return ZPP_ERR_PARAM;
    }
}

std::uint32_t CPort::ResetSourceBuffer()
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    if (!m_pBuffer) {
        return ZPP_ERR_ORDER;
    }
    m_pBuffer->Clear();
    return ZPP_OK;
}

// ---- Files --------------------------------------------------------------------

std::uint32_t CPort::NeedFile(std::shared_ptr<const CFileIndex>& pIndex) const
{
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (m_enSource != ESource::NativeFile && m_enSource != ESource::AvFile) {
            return m_enSource == ESource::None ? ZPP_ERR_ORDER : ZPP_ERR_NOT_SUPPORTED;
        }
        pIndex = m_pIndex;
    }
    // Blocks until the index is done. The lock is not held, so other calls on the port go on while
    // a long file is being indexed; callers must not hold it either.
    pIndex->Wait();
    return ZPP_OK;
}

std::uint32_t CPort::FileTime(std::uint64_t& nMs)
{
    std::shared_ptr<const CFileIndex> pIndex;
    std::uint32_t uError = NeedFile(pIndex);
    nMs = uError ? 0 : static_cast<std::uint64_t>(pIndex->DurationUs() / 1000);
    return uError;
}

std::uint32_t CPort::TotalFrames(std::uint64_t& nFrames)
{
    std::shared_ptr<const CFileIndex> pIndex;
    std::uint32_t uError = NeedFile(pIndex);
    nFrames = uError ? 0 : pIndex->FrameCount();
    return uError;
}

std::uint32_t CPort::PlayedFrames(std::uint64_t& nFrames)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    auto pPlayer = CurrentPlayer();
    nFrames = pPlayer ? pPlayer->Stats().nShown : 0;
    return ZPP_OK;
}

// Without a player, or before its first picture, the answer is the frame that playing starts at,
// so a seek made while stopped reads back as asked.
std::uint32_t CPort::CurrentFrame(std::uint64_t& nFrame)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    auto pPlayer = CurrentPlayer();
    if (pPlayer) {
        SPlayerStats st = pPlayer->Stats();
        if (st.bHaveCurrent) {
            nFrame = st.nCurrentFrame;
            return ZPP_OK;
        }
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    nFrame = m_nStartFrame;
    return ZPP_OK;
}

std::uint32_t CPort::PlayedTime(std::uint64_t& nMs)
{
    std::shared_ptr<const CFileIndex> pIndex;
    std::uint64_t nFrame = 0;
    if (std::uint32_t uError = CurrentFrame(nFrame)) {
        return uError;
    }
    NeedFile(pIndex);
    if (pIndex->FrameCount() == 0) {
        nMs = 0;
        return ZPP_OK;
    }
    // Time counts from the file's first timestamp, which need not be 0: with a first one of 400000
    // us, a frame at 1400000 us is at 1000 ms.
    std::int64_t nPts = pIndex->Frame(static_cast<std::size_t>(nFrame)).nPtsUs;
    nMs = static_cast<std::uint64_t>((nPts - pIndex->FirstPtsUs()) / 1000);
    return ZPP_OK;
}

std::uint32_t CPort::PlayPos(float& fPos)
{
    std::shared_ptr<const CFileIndex> pIndex;
    std::uint64_t nMs = 0;
    if (std::uint32_t uError = PlayedTime(nMs)) {
        return uError;
    }
    NeedFile(pIndex);
    const std::int64_t nDur = pIndex->DurationUs();
    // Milliseconds are turned into microseconds before the division: 2500 ms of 10000000 us gives
    // 0.25. A zero duration gives 0 instead of being divided by.
    fPos = nDur > 0 ? static_cast<float>(static_cast<double>(nMs) * 1000.0 / static_cast<double>(nDur)) : 0.0f;
    return ZPP_OK;
}

// nFrame must be valid in a finished index: the callers here have been through NeedFile first. The
// group clock jumps before the members seek, so pictures from the new place are measured against
// the new time. Without a player the frame is remembered for the next Play.
std::uint32_t CPort::SeekFrame(std::size_t nFrame)
{
    if (std::shared_ptr<CSyncGroup> pGroup = Group()) {
        // The others go to the same wall-clock time; the group clock is there.
        std::shared_ptr<CFileIndex> pIndex;
        {
            std::lock_guard<COwnedMutex> lock(m_mtx);
            pIndex = m_pIndex;
        }
        const std::int64_t nWallUs = m_pTime->Wall(pIndex->Frame(nFrame).nPtsUs);
        pGroup->JumpTo(nWallUs);
        for (const auto& pPort : GroupPorts()) {
            if (pPort.get() != this) {
                pPort->SeekToWall(nWallUs);
            }
        }
    }
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        m_nStartFrame = nFrame;
        return ZPP_OK;
    }
    return pPlayer->SeekToFrame(nFrame, true);
}

std::uint32_t CPort::SetCurrentFrame(std::uint64_t nFrame)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    if (nFrame >= pIndex->FrameCount()) {
        return ZPP_ERR_PARAM;
    }
    return SeekFrame(static_cast<std::size_t>(nFrame));
}

std::uint32_t CPort::SetPlayedTime(std::uint64_t nMs)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    if (pIndex->FrameCount() == 0 || nMs * 1000 >= static_cast<std::uint64_t>(pIndex->DurationUs())) {
        return ZPP_ERR_PARAM;
    }
    const std::int64_t nPts = pIndex->FirstPtsUs() + static_cast<std::int64_t>(nMs) * 1000;
    return SeekFrame(pIndex->FrameAtPts(nPts));
}

std::uint32_t CPort::SetPlayPos(float fPos)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (std::uint32_t uError = NeedFile(pIndex)) {
        return uError;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // end of the range, 1.0, is accepted.
    if (!(fPos >= 0.0f && fPos <= 1.0f) || pIndex->FrameCount() == 0) {
        return ZPP_ERR_PARAM;
    }
    // Half of a 10000000 us file whose first timestamp is 400000 us: 400000 + 5000000 = 5400000.
    const std::int64_t nPts = pIndex->FirstPtsUs() +
                              static_cast<std::int64_t>(std::llround(fPos * static_cast<double>(pIndex->DurationUs())));
    return SeekFrame(pIndex->FrameAtPts(nPts));
}

// ---- Stream properties ----------------------------------------------------------

std::uint32_t CPort::PictureSize(int* pWidth, int* pHeight)
{
    if (pWidth == nullptr || pHeight == nullptr) {
        return ZPP_ERR_PARAM;
    }
    PicturePtr pic = Picture();
    if (!pic || !pic->pFrame) {
        return ZPP_ERR_NO_PICTURE;
    }
    *pWidth = pic->pFrame->width;
    *pHeight = pic->pFrame->height;
    return ZPP_OK;
}

std::uint32_t CPort::FrameRate(std::uint64_t& nRate)
{
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        return ZPP_ERR_ORDER;
    }
    nRate = static_cast<std::uint64_t>(pPlayer->Stats().nFrameRate);
    return nRate ? ZPP_OK : ZPP_ERR_NO_PICTURE;
}

std::uint32_t CPort::VideoFormat(int* pFormat)
{
    if (pFormat == nullptr) {
        return ZPP_ERR_PARAM;
    }
    PicturePtr pic = Picture();
    if (!pic) {
        return ZPP_ERR_NO_PICTURE;
    }
    *pFormat = pic->uCodec;
    return ZPP_OK;
}

std::uint32_t CPort::SystemFormat(int* pFormat)
{
    if (pFormat == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    switch (m_enSource) {
    case ESource::NativeStream:
    case ESource::NativeFile:
        *pFormat = ZPP_SYSTEM_NATIVE;
        return ZPP_OK;
    case ESource::AvFile:
        *pFormat = m_nFileSystem;
        return ZPP_OK;
    case ESource::ProbedStream: {
        // What a probed stream holds is asked of the player, so the format can be told only while
        // a player exists.
        int nSystem = m_pPlayer ? m_pPlayer->Stats().nSystem : 0;
        if (nSystem == 0) {
            return ZPP_ERR_NO_PICTURE;  // not recognised yet
        }
        *pFormat = nSystem;
        return ZPP_OK;
    }
    default:
        return ZPP_ERR_ORDER;
    }
}

// ---- Snapshots ------------------------------------------------------------------

std::uint32_t CPort::SrCapture(int nType, const ZPP_SR_CAPTURE* pCapture)
{
    return m_pProcessor->SrCapture(Picture(), nType, pCapture);
}

// Prefers the running player's picture and falls back to the one kept by StopPlayer, so it also
// answers before a new player has shown anything. Both opens drop the kept picture, so that an old
// source's picture is not handed out for a new one.
PicturePtr CPort::Picture() const
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    if (m_pPlayer) {
        if (PicturePtr pic = m_pPlayer->CurrentPicture()) {
            return pic;
        }
    }
    return m_pLastPicture;
}

std::uint32_t CPort::GetImage(EImageKind enKind, void* pBuf, int nBufSize, void* pSize)
{
    if (nBufSize < 0 || (pBuf == nullptr && pSize == nullptr)) {
        return ZPP_ERR_PARAM;
    }
    PicturePtr pic = Picture();
    if (!pic || !pic->pFrame) {
        return ZPP_ERR_NO_PICTURE;
    }
    std::vector<std::uint8_t> vecImage;
    std::vector<std::uint8_t> vecScratch;
    mediahelp::CSwsSlot sws;
    std::uint32_t uError = EncodePicture(pic->pFrame, enKind, vecImage, vecScratch, sws.Slot());
    if (uError != ZPP_OK) {
        return uError;
    }
    // The size is written before the buffer is checked: a first call with a null pBuf returns
    // ZPP_ERR_BUF_TOO_SMALL and the size needed. The picture is encoded anew at each call, so a
    // second call, with another picture showing, may need more room.
    if (pSize != nullptr) {
        *static_cast<unsigned int*>(pSize) = static_cast<unsigned int>(vecImage.size());
    }
    if (pBuf == nullptr || vecImage.size() > static_cast<std::size_t>(nBufSize)) {
        return ZPP_ERR_BUF_TOO_SMALL;
    }
    std::memcpy(pBuf, vecImage.data(), vecImage.size());
    return ZPP_OK;
}

std::uint32_t CPort::StartSnapShot(const char* pszPath, PLAY_SNAPSHOT_CB pfnCallback, void* pUser)
{
    if (pszPath == nullptr || *pszPath == '\0') {
        return ZPP_ERR_PARAM;
    }
    auto pPlayer = CurrentPlayer();
    if (pPlayer) {
        // ZPP_OK here means the request was handed over, not that an image was written.
        pPlayer->RequestSnapshot(SSnapshotRequest{pszPath, pfnCallback, pUser});
        return ZPP_OK;
    }
    // Not playing: the last picture shown, written at once.
    PicturePtr pic = Picture();
    if (!pic || !pic->pFrame) {
        return ZPP_ERR_NO_PICTURE;
    }
    std::vector<std::uint8_t> vecScratch;
    mediahelp::CSwsSlot sws;
    std::uint32_t uError = SavePicture(pic->pFrame, pszPath, ImageKindForPath(pszPath), vecScratch, sws.Slot());
    // Called on the caller's own thread before this returns, with the port's lock not held, so the
    // callback may call the port.
    if (pfnCallback != nullptr) {
        pfnCallback(m_nId, pszPath, static_cast<int>(uError), nullptr, pUser);
    }
    return uError;
}

std::uint32_t CPort::StopSnapShot()
{
    auto pPlayer = CurrentPlayer();
    if (pPlayer) {
        pPlayer->CancelSnapshot();
    }
    return ZPP_OK;
}

// ---- Wall-clock time and groups -------------------------------------------------

void CPort::UpdateTimeBase()
{
    ZPP_ASSERT_HELD(m_mtx);
    // A base that was set wins over the file's own start, and it outlives a new open, as neither
    // open clears m_bBaseSet. Local time less the zone gives UTC: 28800000 ms with a zone of 480
    // minutes gives 0.
    if (m_bBaseSet) {
        m_pTime->Set((m_nBaseLocalMs - std::int64_t{m_nZoneMinutes} * 60000) * 1000);
    } else if (m_bFileStart) {
        // A container's creation time is UTC already: no zone moves it.
        m_pTime->Set(m_nFileStartUs);
    } else {
        m_pTime->Clear();
    }
}

std::uint32_t CPort::SetBaseTime(const TPLAY_BASE_TIME& st)
{
    // February has 29 here; the leap test below then refuses the 29th in other years: 1900 is not
    // a leap year, 2000 is. The month is checked before it is used as an index.
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.nYear < 1 || st.nYear > 9999 || st.nMonth < 1 || st.nMonth > 12 || st.nDay < 1 ||
        st.nDay > kDays[st.nMonth - 1] || st.nHour < 0 || st.nHour > 23 || st.nMinute < 0 || st.nMinute > 59 ||
        st.nSecond < 0 || st.nSecond > 59 || st.nMillisecond < 0 || st.nMillisecond > 999) {
        return ZPP_ERR_PARAM;
    }
    const bool bLeap = (st.nYear % 4 == 0 && st.nYear % 100 != 0) || st.nYear % 400 == 0;
    if (st.nMonth == 2 && st.nDay == 29 && !bLeap) {
        return ZPP_ERR_PARAM;
    }
    const std::int64_t nDays =
        DaysFromCivil(st.nYear, static_cast<unsigned>(st.nMonth), static_cast<unsigned>(st.nDay));
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_bBaseSet = true;
    // For nDays 1 and 01:02:03.004, ((24 + 1) * 60 + 2) * 60000 = 90120000, and 3004 more gives
    // 90123004. The value is kept in local time, so base and zone can be given in either order.
    m_nBaseLocalMs =
        ((nDays * 24 + st.nHour) * 60 + st.nMinute) * 60000 + std::int64_t{st.nSecond} * 1000 + st.nMillisecond;
    UpdateTimeBase();
    return ZPP_OK;
}

std::uint32_t CPort::SetTimeZone(int nMinutes)
{
    if (nMinutes < ZPP_MIN_TIME_ZONE || nMinutes > ZPP_MAX_TIME_ZONE) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    m_nZoneMinutes = nMinutes;
    UpdateTimeBase();
    return ZPP_OK;
}

std::uint32_t CPort::GetTimeZone(int* pMinutes)
{
    if (pMinutes == nullptr) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<COwnedMutex> lock(m_mtx);
    *pMinutes = m_nZoneMinutes;
    return ZPP_OK;
}

std::uint32_t CPort::WallTimeMs(bool bDecoded, std::uint64_t& nMs)
{
    nMs = 0;
    std::int64_t nBaseUs = 0;
    if (!m_pTime->Get(nBaseUs)) {
        return ZPP_ERR_ORDER;  // no base time given and none in the file
    }
    std::int64_t nPts = kNoPts;
    auto pPlayer = CurrentPlayer();
    if (bDecoded) {
        if (!pPlayer || !pPlayer->LastDecodedPts(nPts)) {
            return ZPP_ERR_NO_PICTURE;
        }
    } else {
        PicturePtr pic = Picture();
        if (!pic || !pic->pFrame) {
            return ZPP_ERR_NO_PICTURE;
        }
        nPts = pic->nPtsUs;
    }
    const std::int64_t nWallMs = (nBaseUs + nPts) / 1000;
    // A time before 1970 does not fit the unsigned result and becomes 0.
    nMs = nWallMs > 0 ? static_cast<std::uint64_t>(nWallMs) : 0;
    return ZPP_OK;
}

std::shared_ptr<CSyncGroup> CPort::Group() const
{
    std::lock_guard<COwnedMutex> lock(m_mtx);
    return m_pGroup;
}

// Numbers from the group are looked up in the port table, and ports no longer there are left out.
// The list can include this port, so callers that seek skip it by address. The shared pointers
// keep the ports alive while a control is fanned out. Call it without the port's lock, which Group
// takes.
std::vector<std::shared_ptr<CPort>> CPort::GroupPorts() const
{
    std::vector<std::shared_ptr<CPort>> vecPorts;
    if (std::shared_ptr<CSyncGroup> pGroup = Group()) {
        for (int nPort : pGroup->Ports()) {
            if (PortPtr pPort = CPortTable::Instance().Find(static_cast<std::uintptr_t>(nPort))) {
                vecPorts.push_back(std::move(pPort));
            }
        }
    }
    return vecPorts;
}

void CPort::RegisterWithGroup(const std::shared_ptr<CSyncGroup>& pGroup, const std::shared_ptr<CPlayer>& pPlayer)
{
    ZPP_ASSERT_HELD(m_mtx);
    pGroup->SetPlayer(m_nId, pPlayer);
    // The index is used only if it is ready, since waiting for it here would keep the port locked.
    // Without a start the group's preroll does not wait for this member.
    if (m_pIndex && m_pIndex->Ready() && m_pIndex->FrameCount() > 0) {
        pGroup->SetStart(m_nId, m_pTime->Wall(m_pIndex->FirstPtsUs()));
    }
}

// Moves this port alone: it does not go through SeekFrame, which would make the group jump again
// and send the members on to one another without end.
void CPort::SeekToWall(std::int64_t nWallUs)
{
    std::shared_ptr<const CFileIndex> pIndex;
    if (NeedFile(pIndex) != ZPP_OK || pIndex->FrameCount() == 0) {
        return;  // a live member shows what the clock allows, no seeking
    }
    // Wall(0) is the port's base, so with a base of 1000000000 a wall time of 1002500000 is
    // timestamp 2500000.
    const std::int64_t nPts = nWallUs - m_pTime->Wall(0);
    const std::size_t nFrame = pIndex->FrameAtPts(nPts);
    auto pPlayer = CurrentPlayer();
    if (!pPlayer) {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        m_nStartFrame = nFrame;
        return;
    }
    pPlayer->SeekToFrame(nFrame, false);
}

// 0 takes the port out of its group. Leaving and joining happen under the port's lock, inside
// which the group's own lock may be taken; the player's SetGroup and the seek come after it is
// released, since SeekToWall takes the port's lock itself.
std::uint32_t CPort::SetSyncGroup(int nGroup)
{
    if (nGroup < 0) {
        return ZPP_ERR_PARAM;
    }
    std::shared_ptr<CSyncGroup> pNew = nGroup > 0 ? CSyncGroup::Get(nGroup) : nullptr;
    std::shared_ptr<CSyncGroup> pOld;
    std::shared_ptr<CPlayer> pPlayer;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        if (m_bReleased) {
            return ZPP_ERR_PORT;
        }
        if (m_pGroup == pNew) {
            return ZPP_OK;
        }
        pOld = std::move(m_pGroup);
        m_pGroup = pNew;
        if (pOld) {
            pOld->Leave(m_nId);
        }
        if (pNew) {
            pNew->Join(m_nId);
            if (m_pPlayer) {
                RegisterWithGroup(pNew, m_pPlayer);
            }
        }
        pPlayer = m_pPlayer;
    }
    if (pPlayer) {
        pPlayer->SetGroup(pNew);
        std::int64_t nClockUs = 0;
        if (pNew && pNew->Now(nClockUs)) {
            // A group playing already: this port joins it at its time.
            SeekToWall(nClockUs);
        }
    }
    return ZPP_OK;
}

// The time comes from the picture this port is showing, so the port itself does not seek; the
// clock is set to that time and the other members seek to it.
std::uint32_t CPort::NotifySyncPosition()
{
    std::shared_ptr<CSyncGroup> pGroup = Group();
    auto pPlayer = CurrentPlayer();
    if (!pGroup || !pPlayer) {
        return ZPP_ERR_ORDER;
    }
    PicturePtr pic = pPlayer->CurrentPicture();
    if (!pic) {
        return ZPP_ERR_NO_PICTURE;
    }
    const std::int64_t nWallUs = m_pTime->Wall(pic->nPtsUs);
    pGroup->JumpTo(nWallUs);
    for (const auto& pPort : GroupPorts()) {
        if (pPort.get() != this) {
            pPort->SeekToWall(nWallUs);
        }
    }
    return ZPP_OK;
}

std::uint32_t CPort::SetPreRecordCallback(PLAY_PRE_RECORD_CB pfnCallback, void* pUser)
{
    m_preRecord.SetCallback(pfnCallback, pUser);
    return ZPP_OK;
}

std::uint32_t CPort::SetPreRecordInfo(const TPLAY_PRERECORD_INFO& stInfo)
{
    bool bFile;
    {
        std::lock_guard<COwnedMutex> lock(m_mtx);
        // The kind of source is read under the lock; Apply runs after it is released.
        bFile = m_enSource == ESource::NativeFile || m_enSource == ESource::AvFile;
    }
    return m_preRecord.Apply(stInfo, bFile);
}

}  // namespace zpp
