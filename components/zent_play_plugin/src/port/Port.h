// CPort: one independent playback engine, as the library sees it through one
// port value. It holds what was opened (a live stream or a file), the
// settings and callbacks the application made, and, while playing, a
// CPlayer with its threads. Every method returns ZPP_OK or a ZPP_ERR_* code;
// the entry points turn that into the library's result conventions.
//
// Lock order: a port's m_mtx, then its player's lock (reading or setting the
// player's state), a sync group's lock, or the leaves it reaches (the stream
// buffer's, the file index's, the sound channel's through its player). The
// controls a group fans out (pause, speed, step, seeks) take the member list
// from the group, then call each member port with no lock held; a port never
// calls into its player while holding m_mtx when that call waits for the
// player. The functions below that need m_mtx held assert it in debug builds.
#ifndef ZPP_PORT_H
#define ZPP_PORT_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/Decoder.h"
#include "decode/Picture.h"
#include "demux/FileIndex.h"
#include "demux/StreamKey.h"
#include "filter/ImageProcessor.h"
#include "output/Callbacks.h"
#include "output/ImageWriter.h"
#include "output/PreRecorder.h"
#include "output/SoundChannel.h"
#include "output/VideoOut.h"
#include "player/OwnedMutex.h"
#include "player/Player.h"
#include "player/SyncGroup.h"
#include "tolm_playctrl.h"
#include "source/StreamBuffer.h"

namespace zpp {

class CProbeAnswer;

class CPort {
public:
    explicit CPort(int nId);
    ~CPort();
    CPort(const CPort&) = delete;
    CPort& operator=(const CPort&) = delete;

    int Id() const { return m_nId; }
    // Stops everything; no callback comes after it returns.
    void Release();

    void SetLastFailure(std::uint32_t uCode) { m_uLastFailure.store(uCode, std::memory_order_relaxed); }
    std::uint32_t LastFailure() const { return m_uLastFailure.load(std::memory_order_relaxed); }

    CCallbacks& Callbacks() { return *m_pCallbacks; }
    // Display settings apply at once, playing or not.
    CVideoOut& Video() { return *m_pVideo; }
    CSoundChannel& Sound() { return *m_pSound; }
    CImageProcessor& Processor() { return *m_pProcessor; }
    // An upscaled snapshot of the picture shown now.
    std::uint32_t SrCapture(int nType, const ZPP_SR_CAPTURE* pCapture);
    // Sound on (alone or shared with other ports) or off.
    std::uint32_t SetSound(bool bOn, bool bShared);
    std::uint32_t SetVolume(int nVolume);
    std::uint32_t AdjustWave(int nCoefficient);
    // The picture shown now, packed I420 (an application-drawn window).
    std::uint32_t RenderNode(int nType, int nBufSize, void* pBuf, void* pInfo);
    std::uint32_t SetRunTimeCallback(int nType, void* pFn, void* pUser);
    // Encrypted native streams: the key, and who is told a stream needs one.
    std::uint32_t SetSecretKey(int nType, const void* pKey, int nLen) { return m_pKey->SetKey(nType, pKey, nLen); }
    std::uint32_t SetEncryptCallback(int nType, void* pFn, void* pUser)
    {
        return m_pKey->SetCallback(nType, pFn, pUser);
    }

    // Opening and input.
    std::uint32_t OpenStream(const std::uint8_t* pHead, std::uint32_t nHeadLen, std::uint64_t nBufSize);
    std::uint32_t InputData(const std::uint8_t* pData, std::uint64_t nSize);
    std::uint32_t OpenFile(const char* pszPath);
    std::uint32_t SetStreamEnd();

    // Playback.
    std::uint32_t Play(void* hWnd);
    std::uint32_t Stop();
    std::uint32_t Pause(bool bPause);
    std::uint32_t ChangeSpeed(int nStep);  // +1 Fast, -1 Slow
    std::uint32_t OneByOne();
    std::uint32_t OneByOneBack();
    std::uint32_t ReversePlay();
    std::uint32_t Refresh();

    // Set-up.
    std::uint32_t SetStreamOpenMode(unsigned int nMode);
    std::uint32_t SetDisplayBuf(unsigned int nCount);
    std::uint32_t SetDecodeThreads(int nThreads);
    std::uint32_t SetDecodeFrameType(int nType);
    std::uint32_t ThrowBFrames(int nNum);
    std::uint32_t SkipErrorData(int nSkip);
    std::uint32_t SetDecodeErc(int nErc);
    std::uint32_t SetDecodeEngine(int nEngine);
    std::uint32_t GetDecodeEngine(int* pEngine);
    std::uint32_t SetDemuxModel(int nModel, int nValue);
    std::uint32_t SetWindowType(unsigned int nType);

    // Buffers.
    std::uint32_t BufferValue(int nType, std::uint64_t& nValue);
    std::uint32_t ResetSourceBuffer();

    // Files: times in milliseconds, frames from 0.
    std::uint32_t FileTime(std::uint64_t& nMs);
    std::uint32_t TotalFrames(std::uint64_t& nFrames);
    std::uint32_t PlayedFrames(std::uint64_t& nFrames);
    std::uint32_t PlayedTime(std::uint64_t& nMs);
    std::uint32_t CurrentFrame(std::uint64_t& nFrame);
    std::uint32_t PlayPos(float& fPos);
    std::uint32_t SetPlayPos(float fPos);
    std::uint32_t SetCurrentFrame(std::uint64_t nFrame);
    std::uint32_t SetPlayedTime(std::uint64_t nMs);

    // Stream properties.
    std::uint32_t PictureSize(int* pWidth, int* pHeight);
    std::uint32_t FrameRate(std::uint64_t& nRate);
    std::uint32_t VideoFormat(int* pFormat);
    std::uint32_t SystemFormat(int* pFormat);

    // Snapshots.
    std::uint32_t GetImage(EImageKind enKind, void* pBuf, int nBufSize, void* pSize);
    std::uint32_t StartSnapShot(const char* pszPath, PLAY_SNAPSHOT_CB pfnCallback, void* pUser);
    std::uint32_t StopSnapShot();

    // Wall-clock time: base (local date and time of timestamp 0), its zone
    // in minutes east of UTC, and the time of the picture last shown
    // (bDecoded: decoded) in milliseconds since 1970 UTC.
    std::uint32_t SetBaseTime(const TPLAY_BASE_TIME& stBase);
    std::uint32_t SetTimeZone(int nMinutes);
    std::uint32_t GetTimeZone(int* pMinutes);
    std::uint32_t WallTimeMs(bool bDecoded, std::uint64_t& nMs);

    // Event clips of a live stream (output/PreRecorder.h).
    std::uint32_t SetPreRecordCallback(PLAY_PRE_RECORD_CB pfnCallback, void* pUser);
    std::uint32_t SetPreRecordInfo(const TPLAY_PRERECORD_INFO& stInfo);

    // Synchronisation groups: n > 0 joins group n, 0 leaves.
    std::uint32_t SetSyncGroup(int nGroup);
    std::uint32_t NotifySyncPosition();

private:
    enum class ESource { None, NativeStream, ProbedStream, NativeFile, AvFile };

    // m_mtx held.
    std::shared_ptr<CPlayer> PlayerLocked() const
    {
        ZPP_ASSERT_HELD(m_mtx);
        return m_pPlayer;
    }
    std::shared_ptr<CPlayer> CurrentPlayer() const;
    // Stops the player, outside the lock.
    std::uint32_t StopPlayer();
    void StopIndex();
    std::uint32_t NeedFile(std::shared_ptr<const CFileIndex>& pIndex) const;
    std::uint32_t SeekFrame(std::size_t nFrame);
    PicturePtr Picture() const;
    // What the next player is made of, copied out of the port: m_mtx held.
    CPlayer::DemuxFactory MakeDemuxFactory() const;
    SPlayerSetup MakeSetup(std::size_t nStartFrame) const;
    // The base in force, after a change of base, zone or file.
    void UpdateTimeBase();  // m_mtx held
    std::shared_ptr<CSyncGroup> Group() const;
    // The members of the port's group, this port among them (empty: none).
    std::vector<std::shared_ptr<CPort>> GroupPorts() const;
    // One member's share of a group control, not fanned out again.
    void PauseOwn(bool bPause);
    void SpeedOwn(int nLevel);
    // Files: to the last frame not after wall time nWallUs (the first one
    // when all are after it).
    void SeekToWall(std::int64_t nWallUs);
    // m_mtx held.
    void RegisterWithGroup(const std::shared_ptr<CSyncGroup>& pGroup, const std::shared_ptr<CPlayer>& pPlayer);
    // A setting taken at the next Play: stored when valid, else ZPP_ERR_PARAM.
    template <typename T>
    std::uint32_t StoreSetting(bool bValid, T& field, T value)
    {
        if (!bValid) {
            return ZPP_ERR_PARAM;
        }
        std::lock_guard<COwnedMutex> lock(m_mtx);
        field = value;
        return ZPP_OK;
    }

    const int m_nId;
    // Set when the port is made and never replaced, so read without a lock;
    // each object guards itself. Shared with the player, whose thread may
    // outlive the port by the end of a callback that freed it.
    std::shared_ptr<CCallbacks> m_pCallbacks = std::make_shared<CCallbacks>();
    std::shared_ptr<CVideoOut> m_pVideo;
    std::shared_ptr<CSoundChannel> m_pSound = std::make_shared<CSoundChannel>();
    std::shared_ptr<CStreamKey> m_pKey;
    std::shared_ptr<CImageProcessor> m_pProcessor;
    // Any thread, lock-free.
    std::atomic<std::uint32_t> m_uLastFailure{0};

    // Guards every member from here to m_pGroup: application threads read
    // and change them under it, and the player and the index thread get
    // copies (MakeSetup, MakeDemuxFactory, OpenFile), never the members.
    mutable COwnedMutex m_mtx;
    bool m_bReleased = false;
    ESource m_enSource = ESource::None;
    std::array<std::uint8_t, 40> m_arrHead{};
    bool m_bHaveHead = false;
    std::shared_ptr<CStreamBuffer> m_pBuffer;
    std::string m_strPath;
    std::shared_ptr<const CProbeAnswer> m_pProbeAnswer;  // probed files: what the open found
    int m_nFileSystem = 0;
    std::shared_ptr<CFileIndex> m_pIndex;  // the pointer; the index guards itself
    std::shared_ptr<std::atomic<bool>> m_pIndexCancel;
    std::thread m_thIndex;  // moved out under m_mtx, joined outside it
    std::shared_ptr<CPlayer> m_pPlayer;
    PicturePtr m_pLastPicture;      // kept when playing stops, for snapshots
    std::size_t m_nStartFrame = 0;  // files: where the next Play starts

    // Settings.
    unsigned int m_nStreamMode = ZPP_STREAM_REALTIME;
    unsigned int m_nDisplayBuf = 0;
    SDecodeSetup m_stDecode;
    int m_nDemuxModel = ZPP_DEMUX_AUTO;
    std::size_t m_nProbeSize = 1024 * 1024;
    int m_nSpeedLevel = 0;  // speed = 2^level, -4..4
    int m_nRunTimeType = -1;

    // Wall-clock time and group. The base is set under m_mtx (UpdateTimeBase);
    // the player reads it lock-free.
    std::shared_ptr<CTimeBase> m_pTime = std::make_shared<CTimeBase>();
    bool m_bBaseSet = false;
    std::int64_t m_nBaseLocalMs = 0;  // as given, in the zone below
    int m_nZoneMinutes = 0;
    bool m_bFileStart = false;
    std::int64_t m_nFileStartUs = 0;  // the file's own creation time, UTC
    std::shared_ptr<CSyncGroup> m_pGroup;
    // Guards itself; called with no port lock held.
    CPreRecorder m_preRecord{m_nId};
};

}  // namespace zpp

#endif
