// CPreRecorder: event clips of one live port. Armed, it keeps the newest
// seconds of the stream in memory as whole groups (a key frame with its
// header packet and what follows it); at an event it writes a record file of
// the kept groups and the live stream for the seconds after, and hands the
// same bytes to the application's pre-record callback.
//
// Time is the stream's: a clock that runs with the video timestamps (a jump
// of more than kMaxStepUs either way counts as one frame, so a restarted or
// damaged stream neither stalls nor flushes it).
//
// Threads: the port's input thread feeds, application threads set; one
// mutex guards the state. Callbacks are queued under it and delivered with
// it released, in order, by whichever thread finds no delivery running (a
// callback may call back in: its own events then follow it).
#ifndef ZPP_PRE_RECORDER_H
#define ZPP_PRE_RECORDER_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tolm_play_plugin.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

struct ZENTANA_PACKET;

namespace zpp {

class CPreRecorder {
public:
    explicit CPreRecorder(int nPort);
    ~CPreRecorder();
    CPreRecorder(const CPreRecorder&) = delete;
    CPreRecorder& operator=(const CPreRecorder&) = delete;

    void SetCallback(PLAY_PRE_RECORD_CB pfnCallback, void* pUser);
    // A ZPP_PRERECORD_* setting; bFile: the port plays a file (nothing to keep).
    std::uint32_t Apply(const TPLAY_PRERECORD_INFO& stInfo, bool bFile);
    // A new live stream with this head (null or not framed: a plain native
    // head is written): a clip in progress ends, what was kept is dropped.
    void OpenStream(const std::uint8_t* pHead, std::size_t nHeadLen);
    // Stream bytes the port took.
    void Feed(const std::uint8_t* pData, std::size_t nSize);
    // The stream's end: the last frames, then a clip in progress ends.
    void StreamEnd();
    // Disarms (a clip in progress ends); bFinal also stops every callback:
    // none comes after it returns.
    void Disarm(bool bFinal = false);
    std::uint64_t KeptBytes() const;

private:
    using FramePtr = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct SFrame {
        FramePtr pBytes;
        bool bVideo = false;
        std::int64_t nPtsUs = 0;
        std::int64_t nDurUs = 0;
    };
    struct SGroup {
        FramePtr pHeader;
        std::vector<SFrame> vecFrames;  // the key frame first
        std::int64_t nStartClock = 0;
        std::uint64_t nBytes = 0;
    };
    struct SEvent {
        ZPP_PRERECORD_DATA stData{};
        FramePtr pKeep;
    };

    static constexpr std::int64_t kMaxStepUs = 10 * 1000 * 1000;

    // All with m_mtx held.
    void DrainLocked();
    void TakePacketLocked(const ZENTANA_PACKET& stPacket);
    void ClipPacketLocked(const SFrame& stFrame, bool bKey);
    void PruneLocked();
    void DropKeptLocked();
    std::uint32_t StartClipLocked(const char* pszPath, std::int64_t nAfterUs);
    void WriteGroupStartLocked(const SGroup& stGroup);
    // Writes (and hands on) one block; false when the clip ended on a failure.
    bool WriteLocked(const FramePtr& pBytes);
    bool WriteFrameLocked(const SFrame& stFrame);
    void EndClipLocked(std::uint32_t uError);
    void QueueLocked(int nKind, const FramePtr& pBytes, std::uint32_t uError);
    void DestroyParserLocked();
    // Delivers what is queued, unless a delivery runs already.
    void Deliver(std::unique_lock<std::mutex>& lock);

    const int m_nPort;
    mutable std::mutex m_mtx;
    std::condition_variable m_cvDelivered;
    PLAY_PRE_RECORD_CB m_pfnCallback = nullptr;
    void* m_pUser = nullptr;
    std::deque<SEvent> m_queEvents;
    bool m_bDelivering = false;
    std::thread::id m_idDeliverer;

    // Armed state and what is kept.
    bool m_bArmed = false;
    std::int64_t m_nBeforeUs = 0;
    FramePtr m_pHead;  // the 40 bytes a clip file begins with
    void* m_hParser = nullptr;
    FramePtr m_pHeader;  // the last header packet
    std::deque<SGroup> m_deqGroups;
    std::uint64_t m_nKeptBytes = 0;
    bool m_bClockStarted = false;
    std::int64_t m_nClockUs = 0;
    std::int64_t m_nMaxPtsUs = 0;
    std::int64_t m_nLastStepUs = 40000;

    // The clip in progress.
    bool m_bClipping = false;
    bool m_bClipStarted = false;  // its first key frame is written
    std::int64_t m_nClipEndUs = 0;
    std::FILE* m_pFile = nullptr;
    std::uint64_t m_nFileBytes = 0;
    std::uint32_t m_uWriteError = ZPP_OK;
    FramePtr m_pWrittenHeader;
    std::uint64_t m_nPictures = 0;
    std::int64_t m_nFirstPts = -1;
    std::int64_t m_nMinPts = 0;
    std::int64_t m_nMaxPts = 0;
    std::int64_t m_nLastDurUs = 0;
};

}  // namespace zpp

#endif
