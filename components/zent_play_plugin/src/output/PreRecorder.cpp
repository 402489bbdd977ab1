/*
 * Splits a live stream into packets, keeps recent groups in memory and copies them, followed by
 * live packets, into a clip. Feed passes bytes to the parser; DrainLocked takes the packets out,
 * and TakePacketLocked advances the clock, stores the packet, extends a running clip and prunes.
 * All clip output goes through WriteLocked, which writes the file and then queues the same block
 * for the callback. Methods that may queue events finish with Deliver, which runs the callback
 * with the mutex released. Packet bytes sit in shared immutable buffers, so pruning a group does
 * not disturb a queued event.
 */
#include "output/PreRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "PackParse.h"
#include "demux/NativeDemuxer.h"
#include "packparse/NativeHead.h"
#include "platform/Platform.h"

namespace zpp {

namespace {

// The reasons a user can act on, as for reading; anything else is a write
// failure.
std::uint32_t CreateFailure(int nErrno)
{
    const std::uint32_t uError = OpenFailure(nErrno);
    return uError == ZPP_ERR_FILE_OPEN ? ZPP_ERR_FILE_WRITE : uError;
}

std::uint32_t WriteFailure(int nErrno)
{
    // WriteLocked clears errno before the write, so a short write that sets no errno is reported
    // as ZPP_ERR_FILE_WRITE.
    return nErrno == ENOSPC || nErrno == EFBIG ? ZPP_ERR_DISK_FULL : ZPP_ERR_FILE_WRITE;
}

bool ValidSeconds(std::int32_t n, std::int32_t nMin)
{
    return n >= nMin && n <= ZPP_PRERECORD_MAX_SECONDS;
}

}  // namespace

CPreRecorder::CPreRecorder(int nPort) : m_nPort(nPort)
{
    // Gives m_pHead a value from the start, since Apply and StartClipLocked dereference it without
    // a check.
    OpenStream(nullptr, 0);
}

CPreRecorder::~CPreRecorder()
{
    Disarm(true);
}

void CPreRecorder::SetCallback(PLAY_PRE_RECORD_CB pfnCallback, void* pUser)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_pfnCallback = pfnCallback;
    m_pUser = pUser;
}

// The early returns skip Deliver because nothing has been queued by then. A clip that fails to
// start does reach it, so its error event goes out as well as the return code.
std::uint32_t CPreRecorder::Apply(const TPLAY_PRERECORD_INFO& stInfo, bool bFile)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    std::uint32_t uResult = ZPP_OK;
    switch (stInfo.bEnable) {
    case ZPP_PRERECORD_OFF:
        m_bArmed = false;
        EndClipLocked(ZPP_OK);
        DropKeptLocked();
        DestroyParserLocked();
        break;
    case ZPP_PRERECORD_ARM:
        if (!ValidSeconds(stInfo.nPreRecordSeconds, 1)) {
            return ZPP_ERR_PARAM;
        }
        if (bFile) {
            return ZPP_ERR_NOT_SUPPORTED;
        }
        if (m_hParser == nullptr) {
            m_hParser = ZENTANA_CreateStreamEx(static_cast<int>(ZPP_MAX_NATIVE_FRAME), m_pHead->data());
            if (m_hParser == nullptr) {
                return ZPP_ERR_ALLOC;
            }
        }
        // Arming again keeps the parser and the stored groups and just changes the window; pruning
        // applies a shorter one at once.
        m_bArmed = true;
        m_nBeforeUs = std::int64_t{stInfo.nPreRecordSeconds} * 1000000;
        PruneLocked();
        break;
    case ZPP_PRERECORD_EVENT: {
        if (!ValidSeconds(stInfo.nPostRecordSeconds, 0) ||
            std::memchr(stInfo.szSavePath, '\0', sizeof(stInfo.szSavePath)) == nullptr) {
            return ZPP_ERR_PARAM;
        }
        if (!m_bArmed) {
            return ZPP_ERR_ORDER;
        }
        const std::int64_t nAfterUs = std::int64_t{stInfo.nPostRecordSeconds} * 1000000;
        if (m_bClipping) {
            // An event during a clip extends that clip and its path is not used. The maximum keeps
            // the end from moving back: with the end at 30 s and the clock at 25 s, 3 more seconds
            // leave it at 30 and 10 move it to 35.
            m_nClipEndUs = std::max(m_nClipEndUs, m_nClockUs + nAfterUs);
        } else {
            uResult = StartClipLocked(stInfo.szSavePath, nAfterUs);
        }
        break;
    }
    default:
        return ZPP_ERR_PARAM;
    }
    Deliver(lock);
    return uResult;
}

void CPreRecorder::OpenStream(const std::uint8_t* pHead, std::size_t nHeadLen)
{
    auto pNew = std::make_shared<std::vector<std::uint8_t>>(ZENTANA_HEAD_SIZE);
    if (CNativeDemuxer::IsFramedHead(pHead, nHeadLen)) {
        std::memcpy(pNew->data(), pHead, ZENTANA_HEAD_SIZE);
    } else {
        const auto arrBuilt = packparse::CNativeHead::Build(packparse::SHeadInfo{});
        std::memcpy(pNew->data(), arrBuilt.data(), ZENTANA_HEAD_SIZE);
    }
    std::unique_lock<std::mutex> lock(m_mtx);
    // The old clip ends and the old groups go before the head is replaced, so no clip mixes two
    // streams. Events still queued hold their own reference to the old head.
    EndClipLocked(ZPP_OK);
    DropKeptLocked();
    m_pHead = std::move(pNew);
    if (m_hParser != nullptr) {
        DestroyParserLocked();
        m_hParser = ZENTANA_CreateStreamEx(static_cast<int>(ZPP_MAX_NATIVE_FRAME), m_pHead->data());
        // Without a parser nothing can be kept: disarmed, as memory ran out.
        m_bArmed = m_bArmed && m_hParser != nullptr;
    }
    Deliver(lock);
}

void CPreRecorder::Feed(const std::uint8_t* pData, std::size_t nSize)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    if (!m_bArmed || m_hParser == nullptr) {
        return;
    }
    while (nSize > 0) {
        // The parser takes 32-bit lengths.
        const std::size_t nPiece = std::min<std::size_t>(nSize, 1u << 30);
        ZENTANA_InputData(m_hParser, pData, static_cast<unsigned int>(nPiece));
        DrainLocked();
        pData += nPiece;
        nSize -= nPiece;
    }
    Deliver(lock);
}

void CPreRecorder::StreamEnd()
{
    std::unique_lock<std::mutex> lock(m_mtx);
    if (m_hParser != nullptr) {
        // Ending the input before the last drain lets the final frames reach the clip before it is
        // closed. The recorder stays armed and the groups stay kept.
        ZENTANA_InputEnd(m_hParser);
        DrainLocked();
    }
    EndClipLocked(ZPP_OK);
    Deliver(lock);
}

void CPreRecorder::Disarm(bool bFinal)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_bArmed = false;
    EndClipLocked(ZPP_OK);
    DropKeptLocked();
    DestroyParserLocked();
    Deliver(lock);
    if (bFinal) {
        // A delivery on another thread finishes first; one on this thread
        // (a callback releasing its own port) has none left to make.
        m_cvDelivered.wait(lock, [&] { return !m_bDelivering || m_idDeliverer == std::this_thread::get_id(); });
        m_pfnCallback = nullptr;
        m_pUser = nullptr;
        // When called from inside a callback, the end event of the clip closed above is still
        // queued here, and it is dropped.
        m_queEvents.clear();
    }
}

std::uint64_t CPreRecorder::KeptBytes() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nKeptBytes;
}

void CPreRecorder::DrainLocked()
{
    ZENTANA_PACKET stPacket;
    while (ZENTANA_GetOnePacketEx(m_hParser, &stPacket) == 0) {
        try {
            TakePacketLocked(stPacket);
        } catch (const std::bad_alloc&) {
            // What is kept goes rather than the stream; a clip goes on.
            DropKeptLocked();
        }
    }
}

void CPreRecorder::TakePacketLocked(const ZENTANA_PACKET& stPacket)
{
    SFrame stFrame;
    stFrame.pBytes =
        std::make_shared<const std::vector<std::uint8_t>>(stPacket.pData, stPacket.pData + stPacket.nLength);
    stFrame.bVideo = stPacket.nType == ZENTANA_TYPE_VIDEO;
    stFrame.nPtsUs = static_cast<std::int64_t>(stPacket.nTimestamp);
    stFrame.nDurUs = stPacket.nDuration;
    if (stFrame.bVideo) {
        const std::int64_t nPts = stFrame.nPtsUs;
        // The clock follows the highest video timestamp, so reordered pictures with lower times do
        // not move it. After 1000000 and 1040000 it stands at 40000; a jump to 90000000 exceeds
        // kMaxStepUs and adds the last step, giving 80000, and counting goes on from the new
        // timestamp.
        if (!m_bClockStarted) {
            m_bClockStarted = true;
            m_nMaxPtsUs = nPts;
        } else if (nPts > m_nMaxPtsUs + kMaxStepUs || nPts < m_nMaxPtsUs - kMaxStepUs) {
            m_nClockUs += m_nLastStepUs;
            m_nMaxPtsUs = nPts;
        } else if (nPts > m_nMaxPtsUs) {
            m_nLastStepUs = nPts - m_nMaxPtsUs;
            m_nClockUs += m_nLastStepUs;
            m_nMaxPtsUs = nPts;
        }
    }
    const bool bKey = stFrame.bVideo && stPacket.bKeyFrame != 0;

    if (stPacket.nType == ZENTANA_TYPE_HEADER) {
        // Written before the next key frame, which it serves.
        m_pHeader = stFrame.pBytes;
        PruneLocked();
        return;
    }
    // A key frame starts a group only once a header packet has been seen. The header's size is
    // counted in each group that refers to it, even when groups share the buffer, and is
    // subtracted again with the group.
    if (bKey && m_pHeader) {
        SGroup stGroup;
        stGroup.pHeader = m_pHeader;
        stGroup.nStartClock = m_nClockUs;
        stGroup.nBytes = m_pHeader->size();
        m_nKeptBytes += stGroup.nBytes;
        m_deqGroups.push_back(std::move(stGroup));
    }
    const bool bGroupStart = bKey && m_pHeader;
    // A new group receives its key frame in the same call, so vecFrames.front() exists wherever
    // groups are read. If memory runs out in between, DrainLocked drops all groups. Packets ahead
    // of the first group are not kept.
    if (!m_deqGroups.empty() && (bGroupStart || !bKey)) {
        SGroup& stBack = m_deqGroups.back();
        stBack.vecFrames.push_back(stFrame);
        stBack.nBytes += stFrame.pBytes->size();
        m_nKeptBytes += stFrame.pBytes->size();
    }
    // This comes before pruning, because a group over the size bound would be removed and
    // ClipPacketLocked reads the newest group from the back of the deque.
    if (m_bClipping) {
        ClipPacketLocked(stFrame, bGroupStart);
    }
    PruneLocked();
}

void CPreRecorder::ClipPacketLocked(const SFrame& stFrame, bool bGroupStart)
{
    // A picture exactly at the end time is still written; the first one past it closes the clip
    // and is left out. Other packets never close it. Until a key frame has been written, packets
    // that start no group are skipped.
    if (stFrame.bVideo && m_nClockUs > m_nClipEndUs) {
        EndClipLocked(ZPP_OK);
    } else if (bGroupStart) {
        WriteGroupStartLocked(m_deqGroups.back());
    } else if (m_bClipStarted) {
        WriteFrameLocked(stFrame);
    }
}

void CPreRecorder::PruneLocked()
{
    // The front group goes only when the next one already covers the whole window. With 5 s
    // wanted, groups starting at 0, 2 and 4 s and the clock at 7 s, the first is dropped and the
    // one at 2 s stays. The newest group is never removed by age.
    while (m_deqGroups.size() >= 2 && m_deqGroups[1].nStartClock <= m_nClockUs - m_nBeforeUs) {
        m_nKeptBytes -= m_deqGroups.front().nBytes;
        m_deqGroups.pop_front();
    }
    // A group larger than the bound goes too: nothing is kept until the
    // next key frame.
    while (!m_deqGroups.empty() && m_nKeptBytes > ZPP_PRERECORD_MAX_BYTES) {
        m_nKeptBytes -= m_deqGroups.front().nBytes;
        m_deqGroups.pop_front();
    }
}

void CPreRecorder::DropKeptLocked()
{
    m_deqGroups.clear();
    m_nKeptBytes = 0;
}

// An empty path makes a clip without a file, whose data goes to the callback alone. If the file
// cannot be created, an error event is queued but no end event, as no clip has begun.
std::uint32_t CPreRecorder::StartClipLocked(const char* pszPath, std::int64_t nAfterUs)
{
    if (*pszPath != '\0') {
        m_pFile = OpenFileUtf8(pszPath, "wb");
        if (m_pFile == nullptr) {
            const std::uint32_t uError = CreateFailure(errno);
            QueueLocked(ZPP_PRERECORD_KIND_ERROR, nullptr, uError);
            return uError;
        }
        // Unbuffered: a write the disk refuses fails at once, and the file
        // is cut behind the last whole frame with nothing left to flush.
        std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    }
    m_bClipping = true;
    m_bClipStarted = false;
    m_nClipEndUs = m_nClockUs + nAfterUs;
    m_nFileBytes = 0;
    m_pWrittenHeader.reset();
    m_nPictures = 0;
    m_nFirstPts = -1;
    m_nLastDurUs = 0;
    // Copied first: a failure ends the clip and may drop what is kept.
    const std::deque<SGroup> deqKept = m_deqGroups;
    if (!deqKept.empty()) {
        // Set before the head is written, so that the head's event already carries the time of the
        // first picture. With nothing kept it stays -1 until a picture has been written.
        m_nFirstPts = deqKept.front().vecFrames.front().nPtsUs;
    }
    if (!WriteLocked(m_pHead)) {
        return m_uWriteError;
    }
    for (const SGroup& stGroup : deqKept) {
        WriteGroupStartLocked(stGroup);
        // Starts at 1 because WriteGroupStartLocked has written the key frame. A failed write
        // clears m_bClipping, which stops both loops.
        for (std::size_t i = 1; m_bClipping && i < stGroup.vecFrames.size(); ++i) {
            WriteFrameLocked(stGroup.vecFrames[i]);
        }
        if (!m_bClipping) {
            return m_uWriteError;
        }
    }
    return ZPP_OK;
}

void CPreRecorder::WriteGroupStartLocked(const SGroup& stGroup)
{
    // Compares buffers, not contents: groups sharing one header packet write it once, while a
    // repeated packet with equal bytes is written again.
    if (stGroup.pHeader != m_pWrittenHeader) {
        if (!WriteLocked(stGroup.pHeader)) {
            return;
        }
        m_pWrittenHeader = stGroup.pHeader;
    }
    if (WriteFrameLocked(stGroup.vecFrames.front())) {
        m_bClipStarted = true;
    }
}

bool CPreRecorder::WriteLocked(const FramePtr& pBytes)
{
    if (!m_bClipping) {
        return false;
    }
    if (m_pFile != nullptr) {
        errno = 0;
        if (std::fwrite(pBytes->data(), 1, pBytes->size(), m_pFile) != pBytes->size()) {
            m_uWriteError = WriteFailure(errno);
            // Whatever part of the block went in is no frame: cut it off.
            TruncateFile(m_pFile, m_nFileBytes);
            EndClipLocked(m_uWriteError);
            return false;
        }
        m_nFileBytes += pBytes->size();
    }
    QueueLocked(ZPP_PRERECORD_KIND_DATA, pBytes, ZPP_OK);
    return true;
}

bool CPreRecorder::WriteFrameLocked(const SFrame& stFrame)
{
    if (!WriteLocked(stFrame.pBytes)) {
        return false;
    }
    if (stFrame.bVideo) {
        if (m_nPictures == 0) {
            m_nFirstPts = stFrame.nPtsUs;
            m_nMinPts = stFrame.nPtsUs;
            m_nMaxPts = stFrame.nPtsUs;
        }
        ++m_nPictures;
        m_nMinPts = std::min(m_nMinPts, stFrame.nPtsUs);
        m_nMaxPts = std::max(m_nMaxPts, stFrame.nPtsUs);
        m_nLastDurUs = stFrame.nDurUs;
    }
    return true;
}

// Does nothing without a clip, so callers need not check. An error is queued ahead of the end
// event, and the file is closed before the end event can be delivered.
void CPreRecorder::EndClipLocked(std::uint32_t uError)
{
    if (!m_bClipping) {
        return;
    }
    if (uError != ZPP_OK) {
        QueueLocked(ZPP_PRERECORD_KIND_ERROR, nullptr, uError);
    }
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bClipping = false;
    QueueLocked(ZPP_PRERECORD_KIND_END, nullptr, ZPP_OK);
}

void CPreRecorder::QueueLocked(int nKind, const FramePtr& pBytes, std::uint32_t uError)
{
    SEvent stEvent;
    ZPP_PRERECORD_DATA& st = stEvent.stData;
    st.nStructSize = sizeof(ZPP_PRERECORD_DATA);
    st.nKind = nKind;
    st.nFirstPictureUs = m_nFirstPts;
    st.nErrorCode = uError;
    if (pBytes) {
        st.pData = pBytes->data();
        st.nLength = pBytes->size();
        // stData.pData is a raw pointer into this buffer; the reference keeps it valid until the
        // callback has returned.
        stEvent.pKeep = pBytes;
    }
    if (nKind == ZPP_PRERECORD_KIND_END) {
        // As the file's index will tell: the span of the pictures' times
        // and the last one's duration (or the mean step).
        st.nFrames = m_nPictures;
        if (m_nPictures > 0) {
            // Pictures at 0, 40000 and 80000 without a duration span 80000 and have a mean step of
            // 40000, which gives 120 ms. A single picture without a duration counts as 40 ms.
            const std::int64_t nSpan = m_nMaxPts - m_nMinPts;
            const std::int64_t nStep = m_nPictures > 1 ? nSpan / static_cast<std::int64_t>(m_nPictures - 1) : 0;
            const std::int64_t nLast = m_nLastDurUs > 0 ? m_nLastDurUs : (nStep > 0 ? nStep : 40000);
            st.nDurationMs = static_cast<unsigned long long>((nSpan + nLast) / 1000);
        }
    }
    m_queEvents.push_back(std::move(stEvent));
}

void CPreRecorder::DestroyParserLocked()
{
    if (m_hParser != nullptr) {
        ZENTANA_Destroy(m_hParser);
        m_hParser = nullptr;
    }
    m_pHeader.reset();
    // The clock restarts at zero, so callers first end the clip and drop the groups, whose stored
    // times belong to the old clock.
    m_bClockStarted = false;
    m_nClockUs = 0;
}

void CPreRecorder::Deliver(std::unique_lock<std::mutex>& lock)
{
    if (m_bDelivering) {
        return;  // the running delivery takes these too
    }
    m_bDelivering = true;
    m_idDeliverer = std::this_thread::get_id();
    while (!m_queEvents.empty()) {
        SEvent stEvent = std::move(m_queEvents.front());
        m_queEvents.pop_front();
        // The function and its user pointer are copied together under the lock, so a concurrent
        // SetCallback cannot mix two pairs. It takes effect from the next event.
        PLAY_PRE_RECORD_CB pfn = m_pfnCallback;
        void* pUser = m_pUser;
        lock.unlock();
        if (pfn != nullptr) {
            pfn(m_nPort, &stEvent.stData, pUser);
        }
        lock.lock();
    }
    m_bDelivering = false;
    m_idDeliverer = std::thread::id();
    m_cvDelivered.notify_all();
}

}  // namespace zpp
