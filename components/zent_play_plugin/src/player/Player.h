// CPlayer: the engine of a playing port. Two threads: the decode thread reads
// packets, decodes them and hands every picture and sound block to the
// decode-data callback at once; the presentation thread shows the pictures
// (display and draw callbacks) paced by their timestamps, or at once in
// real-time mode. A bounded queue of pictures (the display buffer) lies
// between them, so a slow consumer holds decoding back instead of piling up
// memory.
#ifndef ZPP_PLAYER_H
#define ZPP_PLAYER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/Decoder.h"
#include "decode/Picture.h"
#include "demux/Demuxer.h"
#include "demux/FileIndex.h"
#include "output/Callbacks.h"
#include "output/SoundChannel.h"
#include "output/VideoOut.h"
#include "player/MetadataTrack.h"
#include "player/SyncGroup.h"

struct SwsContext;

namespace zpp {

class CImageProcessor;

struct SPlayerSetup {
    int nPortId = 0;
    bool bRealtime = false;  // present at once, no pacing
    bool bFile = false;      // a file: seeking, file end, index
    std::size_t nDisplayBuf = ZPP_DEFAULT_DISPLAY_BUF;
    SDecodeSetup stDecode;
    std::int64_t nSpeedNum = 1;  // speed = num / den
    std::int64_t nSpeedDen = 1;
    std::shared_ptr<const CFileIndex> pIndex;  // files only
    std::size_t nStartFrame = 0;               // files: where playing starts
    // Streams: fills the source buffer's figures of the run-time information.
    std::function<void(ZPP_RUNTIME_INFO&)> fnSourceStats;
    // The port's windows and sound; pictures are drawn when they are shown,
    // sound is put out as it is decoded.
    std::shared_ptr<CVideoOut> pVideo;
    std::shared_ptr<CSoundChannel> pSound;
    // The port's wall-clock base: pictures of a group member are paced by it.
    std::shared_ptr<const CTimeBase> pTime = std::make_shared<CTimeBase>();
    // The synchronisation group the port is in (null: its own clock).
    std::shared_ptr<CSyncGroup> pGroup;
    // The port's image processing: what is shown, called back and
    // snapshotted is the picture it makes.
    std::shared_ptr<CImageProcessor> pProcessor;
};

struct SPlayerStats {
    std::uint64_t nDecoded = 0;
    std::uint64_t nShown = 0;
    std::uint64_t nDropped = 0;  // video frames that gave no picture
    std::uint64_t nLost = 0;     // frames lost on the way (sequence numbers)
    std::uint64_t nDamaged = 0;  // pictures counted as damaged
    std::size_t nQueued = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nFrameRate = 0;
    std::uint16_t uVideoCodec = 0;
    int nSystem = 0;
    bool bHaveCurrent = false;
    std::uint32_t nCurrentFrame = 0;
    std::int64_t nCurrentPts = 0;
    bool bAtEnd = false;
};

// A snapshot the presentation thread writes from the picture it shows.
struct SSnapshotRequest {
    std::string strPath;
    PLAY_SNAPSHOT_CB pfnCallback = nullptr;
    void* pUser = nullptr;
};

class CPlayer {
public:
    using DemuxFactory = std::function<std::unique_ptr<IDemuxer>(std::uint32_t& uError)>;

    CPlayer(const SPlayerSetup& stSetup, std::shared_ptr<const CCallbacks> pCallbacks, DemuxFactory fnDemux);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // The threads hold pSelf, so a player stopped from one of its own
    // callbacks lives until that callback has returned.
    void Start(const std::shared_ptr<CPlayer>& pSelf);
    // Stops both threads; no callback comes after it returns. Called from one
    // of the player's own threads (a callback), that thread is let go and
    // ends as soon as the callback returns.
    void Stop();
    // True on one of the player's own threads (a callback calling back).
    bool OnOwnThread() const;

    void SetPause(bool bPause);
    bool Paused() const;
    void StepForward();
    // Speed as a fraction; applies from the next picture.
    void SetSpeed(std::int64_t nNum, std::int64_t nDen);
    void SetReverse(bool bReverse);
    bool Reverse() const;
    void Refresh();
    // Files: shows frame n exactly (decoding from the key frame before it)
    // and waits until it is shown. ZPP_OK; ZPP_ERR_SEEK_NEAREST when frame n
    // does not decode and the nearest picture that does was shown;
    // ZPP_ERR_SEEK_CANCELLED at once when another seek, reverse play or stop
    // takes over first; ZPP_ERR_NO_PICTURE or ZPP_ERR_FILE_OPEN at once when
    // nothing from there on decodes or the file cannot be repositioned, the
    // failure at once when the file could not be opened for playing;
    // ZPP_ERR_TIMEOUT only when the port stalls (a callback that does not
    // return).
    std::uint32_t SeekToFrame(std::size_t n, bool bWait);

    void RequestSnapshot(const SSnapshotRequest& stRequest);
    void CancelSnapshot();

    SPlayerStats Stats() const;
    // ZPP_OK, or why the source could not be played (nothing more will be).
    std::uint32_t Failure() const { return m_uFailure.load(std::memory_order_acquire); }
    PicturePtr CurrentPicture() const;
    // Called from the presentation thread once a second with the stats.
    void SetRunTimeType(int nType) { m_nRunTimeType.store(nType, std::memory_order_relaxed); }
    // Key frames only (fast scanning); applies from the next packet.
    void SetKeyOnly(bool bKeyOnly) { m_bKeyOnly.store(bKeyOnly, std::memory_order_relaxed); }
    // In a group the presentation thread shows each picture when the group
    // clock reaches its wall time, whatever this player's own pause, steps
    // and speed (those still pace sound and apply again once it leaves).
    void SetGroup(std::shared_ptr<CSyncGroup> pGroup);
    // The group clock changed: look at it again (bRelease: the group came to
    // one time, a hold ends). Takes m_mtx only.
    void WakeForGroup(bool bRelease);
    // A member's own seek (one picture back): it keeps to that picture,
    // whatever the group clock, until the group comes to one time again.
    void HoldInGroup();
    // The timestamp of the picture decoded last; false before the first.
    bool LastDecodedPts(std::int64_t& nPts) const
    {
        nPts = m_nLastDecodedPts.load(std::memory_order_acquire);
        return nPts != kNoPts;
    }

private:
    // Decode thread.
    void DecodeLoop();
    bool OpenDemuxer();
    void HandlePacket(SMediaPacket& pkt);
    void DecodeVideo(const SMediaPacket& pkt);
    // Adds nDropped frames and what the video decoder counted since to the stats.
    void CountVideo(std::uint64_t nDropped);
    void DecodeAudio(const SMediaPacket& pkt);
    // Metadata and private packets: to the additional-data callback, and the
    // valid metadata to the track the overlays and the IVS callback use.
    void TakeData(const SMediaPacket& pkt);
    void OnVideoFrame(AVFrame* pFrame);
    void OnAudioFrame(AVFrame* pFrame, std::uint16_t uCodec);
    void EndOfSource();
    void DoSeek(std::size_t nFrame);
    void FailSeek(std::uint32_t uError);
    void DoReverseBatch();
    bool Reposition(std::size_t nFrame);
    // True when frame n is reached by decoding on from where the decoder is,
    // with less work than starting again at its key frame.
    bool CanDecodeOnTo(std::size_t n, const CFileIndex& index) const;
    void BreakDecodingRun();
    bool Push(PicturePtr pic);
    void ReportFailure(int nType, std::uint32_t uError);

    // Presentation thread.
    void PresentLoop();
    // What one turn of the loop took under m_mtx, to act on without it.
    struct SPresentTurn {
        PicturePtr pic;       // to show, or the file end
        PicturePtr pCurrent;  // for the snapshot or the refresh
        std::unique_ptr<SSnapshotRequest> pSnapshot;
        bool bRefresh = false;
        bool bStats = false;
    };
    enum class EPresentTurn { Act, LookAgain, Stop };
    // When the picture at the queue's front is due.
    struct SPictureDue {
        std::chrono::steady_clock::time_point tDue{};
        bool bHeld = false;  // waits for a change of the group clock, not for tDue
        bool bStep = false;  // one of a paused player's steps
    };
    // Takes m_mtx and waits for work: a snapshot, a refresh, the stats
    // second or the next picture once due. LookAgain: the turn found
    // something changed (a dropped picture, a woken wait) and does nothing.
    EPresentTurn TakeTurn(SPresentTurn& stTurn);
    bool PresentReady() const;  // m_mtx held
    // m_mtx held (released only to wake the group): the queue's front taken
    // off once due, or null to look again.
    PicturePtr TakeDuePicture(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point tNow);
    // m_mtx held: false to look again (the picture passed over, or the
    // group clock started on it and the lock was let go to say so).
    bool DueTime(std::unique_lock<std::mutex>& lock, const SPicture& pic, std::chrono::steady_clock::time_point tNow,
                 SPictureDue& stDue);
    // m_mtx held: in a group that fell behind, the picture after pic is due too.
    bool NextIsDueToo(CSyncGroup& group, const SPicture& pic, std::chrono::steady_clock::time_point tNow);
    // m_mtx held: the time on the player's own clock (sound or wall), rebasing it.
    std::chrono::steady_clock::time_point OwnClockDue(const SPicture& pic, std::chrono::steady_clock::time_point tNow);
    // m_mtx held, let go while waiting: true when the picture is due now,
    // false when a command or the group clock changed meanwhile.
    bool WaitUntilDue(std::unique_lock<std::mutex>& lock, const SPictureDue& stDue);
    void ActOnTurn(const SPresentTurn& stTurn);  // without m_mtx
    void ShowEnd();                              // without m_mtx
    void Present(const PicturePtr& pic, bool bCount);
    void WriteSnapshot(const SSnapshotRequest& stRequest, const PicturePtr& pic);
    void SendStats();
    void UpdateSoundSpeed();  // m_mtx held, or before the threads start (the constructor)

    SPlayerSetup m_stSetup;
    std::shared_ptr<const CCallbacks> m_pCallbacks;
    const CCallbacks& m_callbacks;
    // Set by Stop before anything else: no application callback after it.
    std::atomic<bool> m_bStopping{false};
    bool Live() const { return !m_bStopping.load(std::memory_order_acquire); }
    DemuxFactory m_fnDemux;
    const int m_nPort;

    // Shared state, every member from m_bStop to m_nLastDecodedPts: under
    // m_mtx unless atomic (m_metadata guards itself). Lock order: a port's lock before m_mtx (the port reads
    // or sets the player's state under its own, never for a call that waits
    // for the player); m_mtx before a group's lock (the group clock) and the
    // sound channel's (a seek flushes it, pacing reads its clock); a group
    // calls into no player while holding its own lock. A plain mutex, as the
    // condition variables below need, so what needs it held says so in a
    // comment rather than an assertion.
    mutable std::mutex m_mtx;
    std::condition_variable m_cvDecode;   // the decode thread waits for room, seeks, stop
    std::condition_variable m_cvPresent;  // the presentation thread waits for pictures, time, commands
    std::condition_variable m_cvSeekDone;
    bool m_bStop = false;
    std::deque<PicturePtr> m_deqQueue;
    std::uint64_t m_nGeneration = 0;          // raised by every seek; older pictures are dropped
    std::uint64_t m_nSeekDoneGeneration = 0;  // generation of the last seek that ended
    std::uint32_t m_uSeekResult = 0;          // and how it ended
    std::uint32_t m_uDecodeEnd = 0;           // why the decode thread ended (the file cannot be read...)
    bool m_bSeekPending = false;
    std::size_t m_nSeekFrame = 0;
    bool m_bReverse = false;
    bool m_bReverseRestart = false;
    bool m_bPaused = false;
    int m_nSteps = 0;
    bool m_bRefresh = false;
    bool m_bClockRebase = true;
    bool m_bEndShown = false;
    bool m_bAtEnd = false;
    std::unique_ptr<SSnapshotRequest> m_pSnapshot;
    PicturePtr m_pCurrent;
    SPlayerStats m_stStats;
    std::atomic<int> m_nRunTimeType{-1};
    std::atomic<bool> m_bKeyOnly{false};
    // Sound plays at normal forward speed only.
    std::atomic<bool> m_bSoundSpeed{true};
    std::atomic<std::uint32_t> m_uFailure{0};
    std::shared_ptr<CSyncGroup> m_pGroup;
    std::uint64_t m_nGroupEpoch = 0;  // raised by every change of the group clock
    bool m_bGroupHold = false;
    std::atomic<std::int64_t> m_nLastDecodedPts{kNoPts};
    CMetadataTrack m_metadata;

    // Decode thread only.
    std::unique_ptr<IDemuxer> m_pDemux;
    CDecoder m_videoDecoder;
    CDecoder m_audioDecoder;
    std::vector<std::uint8_t> m_vecConfig;  // the native header packet in force
    std::uint16_t m_uConfigCodec = 0;
    bool m_bConfigPending = false;
    std::vector<std::uint8_t> m_vecJoined;
    bool m_bWaitKey = true;
    bool m_bReferenceLost = false;  // frames lost since the last key frame
    bool m_bCodecFailed = false;
    bool m_bEof = false;
    std::int64_t m_nPrerollPts = kNoPts;  // sound before it is decoded, not played
    std::size_t m_nPrerollFrame = 0;      // pictures before it are decoded, not shown
    bool m_bNextIsSeekTarget = false;
    PicturePtr m_pPrerollLast;  // the last of them: a seek's picture when none after it decodes
    // The video decoder has taken every packet since a key frame (none left
    // out, no reposition or drain since), and the highest frame number out
    // of it in that run (kNoFrame: none yet).
    bool m_bDecodingOn = false;
    std::size_t m_nDecodedUpTo = kNoFrame;
    // Where the sound read in that run ends: sound after a seek's target read
    // before the seek went out with the sound flushed, so decoding on to a
    // target before it would leave a gap.
    std::int64_t m_nSoundReadTo = kNoPts;
    static constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);
    std::uint64_t m_nDecodeGeneration = 0;
    std::uint32_t m_nStreamFrames = 0;
    std::uint64_t m_nDecodedFrames = 0;
    std::uint64_t m_nCountedDamaged = 0;  // the video decoder's counts already in m_stStats
    std::uint64_t m_nCountedLeftOut = 0;
    std::int64_t m_nLostCountedTo = -1;  // stream position of the last loss counted
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    std::uint16_t m_uLastCodec = 0;
    std::vector<std::uint8_t> m_vecDecodePack;
    SwsContext* m_pDecodeSws = nullptr;
    std::vector<PicturePtr> m_vecReverseBatch;
    std::size_t m_nReverseCursor = 0;
    bool m_bCollectReverse = false;
    std::size_t m_nReverseLow = 0;
    std::size_t m_nReverseHigh = 0;

    // Presentation thread only.
    std::vector<std::uint8_t> m_vecPresentPack;
    SwsContext* m_pPresentSws = nullptr;
    std::chrono::steady_clock::time_point m_tBaseWall;
    std::int64_t m_nBasePts = 0;
    std::chrono::steady_clock::time_point m_tLastStats;

    std::thread m_thDecode;
    std::thread m_thPresent;
};

}  // namespace zpp

#endif
