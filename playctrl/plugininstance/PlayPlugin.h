#ifndef TOLM_PLUGININSTANCE_PLAY_PLUGIN_H
#define TOLM_PLUGININSTANCE_PLAY_PLUGIN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaHead.h"
#include "PlayPluginFuncs.h"
#include "PluginOperations.h"
#include "PluginResults.h"
#include "CallbackSlot.h"
#include "DenseCells.h"
#include "FrameFeeder.h"
#include "OwnedMutex.h"
#include "PortBinding.h"
#include "krt/krt.h"
#include "tolm_playctrl.h"

// What every forwarded call reads or writes of its instance, in a cell of its
// own among the other instances' (CDenseCells): however many instances there
// are, such a call reaches only these and the handle table's slot. A line to
// itself, so calls on different instances write no common line.
struct alignas(64) SPlayPluginHot {
    explicit SPlayPluginHot(const PLAY_PLUGIN_FUNCS* pNoFuncs) : pFuncs(pNoFuncs) {}
    // The registry's answer for the decode id: its table generation times
    // two, plus 1 when supported; 0 before the first question.
    std::atomic<std::uint64_t> uSupportedAt{0};
    // The entry points of the plugin the port comes from, published whole
    // (written before its pointer, never after).
    std::atomic<const PLAY_PLUGIN_FUNCS*> pFuncs;
    CPortHolder::SWords port;
};

// The plugin instance behind one play handle: it binds the handle to the play
// plugin of its decode id, owns the port the plugin gave for it and calls the
// plugin through that plugin's entry-point table.
class CPlayPlugin {
public:
    // Unbound: no decode id, no port; neither registry nor plugin is asked.
    CPlayPlugin();
    // Bound to strDecodeId's plugin when it gives a port; an instance whose
    // plugin refuses one is complete all the same, without a port.
    explicit CPlayPlugin(const std::string& strDecodeId);
    ~CPlayPlugin();
    CPlayPlugin(const CPlayPlugin&) = delete;
    CPlayPlugin& operator=(const CPlayPlugin&) = delete;

    void SetPluginName(const std::string& strDecodeId)
    {
        KRT_Guard guard(m_mutexName);
        m_strPluginName = strDecodeId;
        m_pHot->uSupportedAt.store(0);
    }
    std::string GetPluginName() const
    {
        KRT_Guard guard(m_mutexName);
        return m_strPluginName;
    }
    void SetPlayHandle(int iPlayHandle) { m_iPlayHandle.store(iPlayHandle); }
    int GetPlayHandle() const { return m_iPlayHandle.load(); }
    PLAY_PORT GetPort() const { return m_hPort.load(std::memory_order_acquire); }

    // Copies the registry's table for the decode id and asks the plugin for a
    // port. 0, or -1 with the last error set.
    int InitPlayHandle();
    // Stops playback, recording and snapshots and returns the port.
    void FreePlayHandle();
    // Drops the application's stream callbacks, then FreePlayHandle.
    void ReleasePlayHandle();
    // The plugin's code for the port, or TPLAY_ERR_PLUGIN when it cannot be asked.
    std::uint32_t GetLastError();

    // ---- Forwarded calls ----
    // The instance's words, for the handle table to keep beside its slot.
    SPlayPluginHot* Hot() { return m_pHot.get(); }
    // A counted hold on the port for a whole forwarded call, through the
    // words alone. Once the handle has left the table the instance also
    // waits out these holds (KeepWhileHeld), so the call needs no reference
    // of its own.
    static CPortHolder::CHeld HoldForCall(SPlayPluginHot& hot) { return CPortHolder::Hold(hot.port); }

private:
    // The instance and words of the hold lent to this thread, if any.
    struct SLent {
        const CPlayPlugin* pPlugin;
        SPlayPluginHot* pHot;
    };
    static inline thread_local SLent t_stLent KRT_TLS_HOT;  // none: zero-initialised

public:
    // While it lives the calling thread's operations on the instance use the
    // forwarded call's hold rather than taking their own, and reach the
    // instance's words through it rather than through the instance.
    class CLend {
    public:
        CLend(const CPlayPlugin& plugin, SPlayPluginHot& hot) : m_stPrevious(t_stLent)
        {
            t_stLent = SLent{&plugin, &hot};
        }
        ~CLend() { t_stLent = m_stPrevious; }
        CLend(const CLend&) = delete;
        CLend& operator=(const CLend&) = delete;

    private:
        const SLent m_stPrevious;
    };
    // Keeps the table's last reference until the calls holding have ended;
    // this instance may be gone when it returns.
    void KeepWhileHeld(boost::shared_ptr<CPlayPlugin> spSelf) { m_port.KeepWhileHeld(std::move(spSelf)); }

    // ---- Media head ----
    // The analysis of the current media head, kept by value.
    void SetAnalyzeInfo(const STREAM_ANALYZE_INFO& stInfo);
    STREAM_ANALYZE_INFO GetAnalyzeInfo() const;
    // Keeps a copy of a media head (none for a null pointer or length 0).
    // 0, or -1 with TPLAY_ERR_ALLOC when memory runs out.
    int SetPriMediaHead(const unsigned char* pHead, int iLen);
    // The copy itself, for a caller no other thread shares the instance with.
    const unsigned char* GetPriMediaHead() const { return m_pPriMediaHead.get(); }
    std::uint32_t GetPriMediaHeadLen() const { return m_uPriMediaHeadLen; }
    // The media head after transformation, in host form, in a buffer the
    // caller releases with FreeMediaHead: the system media head followed by
    // the private head, or the private head alone when the record holds no
    // system media head. A null buffer of length 0 when there is nothing.
    int GetMediaHeadAfterTransInfo(unsigned char** ppMediaHead, int* pLen);
    static void FreeMediaHead(unsigned char* pMediaHead);

    // ---- Streams ----
    // Opens the stream in the plugin: stored settings applied, the head
    // given to the plugin, packet parsing set up for a qualifying native
    // head, the media head handed to the trans-format callback, and the
    // stored stream callbacks registered. 0 or -1.
    int OpenStream(unsigned char* pHead, unsigned int uHeadLen, std::uint64_t uBufSize);
    // One chunk of the stream: RTP headers removed where the system format
    // carries them, passed to the plugin while playing, cut into packets,
    // delivered to the trans-format callback and written to the record file;
    // a chunk the plugin kept nothing of (PLAY_ERR_BLOCK_NOT_KEPT) goes no
    // further, since it comes again.
    int InputStreamData(unsigned char* pData, std::uint64_t uLen);
    // The stream passed to the trans-format callback without the plugin:
    // data type 1 for the media head (already analysed and kept by the
    // controller), anything else for stream data.
    int InputTransformData(unsigned int uDataType, unsigned char* pData, std::uint64_t uLen);
    // Packet parsing settings for the next stream opening or transform
    // media head: each size replaced only when above 0; bEnable always.
    int SetFrameAnalyzeParam(int iParserBufSize, int iHeaderBufSize, int iCacheBufSize, int iHeaderDataType,
                             int iChunkSize, unsigned char bEnable);

    // ---- Files ----
    // Has the plugin open a file and registers the stored callbacks with it.
    int OpenFile(const char* pszPath);

    // ---- Recording ----
    int SaveFile(const char* pszPath);
    int CloseSaveFile();

    // ---- Operations with state of their own ----
    int SetStreamOpenMode(unsigned int nMode);
    int SetDisplayBuf(unsigned int nCount);
    int SetWindowType(unsigned int nWndType, unsigned int nDecodeType, unsigned int nDisplayEngine);
    int Play(void* hWnd);
    int Stop();
    int StartSnapShot(const char* pszSavePath, TPLAY_SNAPSHOT_CB pfnCallback, void* pUser);
    int StopSnapShot();
    int EnterDigitalZoom(void* hWnd, TPLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser);

    // ---- Callbacks the instance stands in for ----
    int SetDrawCallback(TPLAY_DRAW_CB pfnCallback, void* pUser);
    int SetIVSDrawCallback(TPLAY_IVS_DRAW_CB pfnCallback, void* pUser);
    int SetFileEndCallback(TPLAY_FILE_END_CB pfnCallback, void* pUser);
    int SetEncTypeChangeCallBack(TPLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUser);
    int SetDecodeDataCallBack(TPLAY_DECODE_DATA_CB pfnCallback, void* pUser);
    int SetDecodeDataCallBackEx(TPLAY_DECODE_DATA_CB pfnCallback, void* pUser);
    int SetPreRecordCallBack(TPLAY_PRE_RECORD_CB pfnCallback, void* pUser);
    // Called by the instance itself; never registered with the plugin.
    int SetTransFormatCallback(TPLAY_TRANS_FORMAT_CB pfnCallback, void* pUser);

    // ---- Operations that only forward (PluginOperations.h) ----
#define PLAY_PLUGIN_DECLARE_OPERATION(method, entry, check, result, params, args) \
    plugincall::C##result::Type method params;
    PLAY_PLUGIN_OPERATIONS(PLAY_PLUGIN_DECLARE_OPERATION)
#undef PLAY_PLUGIN_DECLARE_OPERATION

    // The checks before a plugin call. Each failure stores TPLAY_ERR_PLUGIN
    // unless said otherwise.
    enum class ECheck {
        // The registry still supports the decode id, the entry point is
        // present and the port is set.
        kPortRequired,
        // As kPortRequired, but the port is not tested: it is passed as it
        // is, null included.
        kNullPortOk,
        // As kNullPortOk, and the entry point is called without the port.
        kNoPortArg,
        // A null port fails first, with TPLAY_ERR_NO_PORT and before the
        // registry is asked; then as kNullPortOk.
        kNullPortErrNoPort,
        // A null port returns 0 at once, calling nothing and storing
        // nothing; then as kPortRequired.
        kNullPortNoOp,
    };

private:
    template <ECheck eCheck, class TResult, class TPfn>
    class CCall;
    // A callable that checks, calls the entry point pmEntry names with the
    // arguments it is given and turns the result into the method's (see
    // PluginOperations.h).
    template <ECheck eCheck, class TResult, class TPfn>
    CCall<eCheck, TResult, TPfn> Call(TPfn PLAY_PLUGIN_FUNCS::*pmEntry);

    // Whether pfnEntry may be called with port: the registry still supports
    // the decode id (the table copy outlives an unload), the entry is present
    // and, when bNeedPort, the port is. Stores nothing.
    bool IsAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort = true) const;
    // Whether the registry supports the decode id. The answer is kept with
    // the registry's table generation it was given at, and asked again
    // only when that has changed.
    bool IsPluginSupported() const;
    // IsAvailable, storing TPLAY_ERR_PLUGIN when it fails.
    bool CheckAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort = true) const;
    // Stores the plugin's code for the port as the calling thread's last
    // error, and gives it.
    std::uint32_t StorePluginError();
    // The current entry table; for a call, the one AcquirePort gives.
    const PLAY_PLUGIN_FUNCS& Funcs() const
    {
        return *Words().pFuncs.load(std::memory_order_acquire);
    }
    // Makes stTable current, as the one copy every instance bound to that
    // plugin shares; false when there is no memory for it. With m_mutexPort
    // held.
    bool PublishFuncs(const PLAY_PLUGIN_FUNCS& stTable);
    static const PLAY_PLUGIN_FUNCS s_stNoFuncs;
    // The port, held for the length of a call, with the entry table of the
    // plugin it came from; no port when the instance has none.
    struct SPortInUse {
        CPortHolder::CHeld held;
        const PLAY_PLUGIN_FUNCS& funcs;
        PLAY_PORT Port() const { return held.GetPort(); }
    };
    SPortInUse AcquirePort() const
    {
        CPortHolder::CHeld held = t_stLent.pPlugin == this ? CPortHolder::Covered(t_stLent.pHot->port) : m_port.Hold();
        // Read after the port, which was installed after its plugin's table
        // was published: the table is that one, unless the binding has been
        // taken away meanwhile and the instance bound anew.
        const PLAY_PLUGIN_FUNCS& funcs = Funcs();
        held.ForgetPortIfTakenAway();
        return SPortInUse{std::move(held), funcs};
    }
    // The words, through the lent hold when there is one on this thread.
    SPlayPluginHot& Words() const
    {
        return t_stLent.pPlugin == this ? *t_stLent.pHot : *m_pHot;
    }
    // Drops the media head copy.
    void ClearPriMediaHead();
    // What every trampoline does: find the instance, and call the
    // application's function uIndex of the slot, if any, with the play
    // handle first and the user pointer set with it last.
    template <class TFn, std::size_t N, class... TArgs>
    static void CallApplication(void* pInstance, CCallbackSlot<TFn, N> CPlayPlugin::*pSlot, std::size_t uIndex,
                                TArgs... args);
    // Sets up packet parsing for a 40-byte native head of version 0x0102 or
    // later with 0x81 at offset 24, when frame analysis is on: fresh header
    // and cache buffers and a new parser stream. False (nothing parsed) when
    // the buffers or the parser cannot be allocated.
    bool SetUpPacketParsing(const unsigned char* pHead, std::uint64_t uHeadLen);
    // The payload of an RTP chunk when the system format carries RTP, the
    // chunk itself otherwise. False when the chunk has no payload or its
    // headers reach past its end: then nothing of it is passed on.
    bool StripRtp(unsigned char*& pData, std::uint64_t& uLen) const;
    // The parsed or unparsed part of stream input, with m_mutexTrans and
    // m_mutexParse held:
    // packets cut, kept, delivered and recorded (bRecord) in order. The
    // caller's functions log a block the parser refuses and a packet left
    // out of the buffers. False when a record write failed.
    template <class TOnParserFail, class TOnNotBuffered>
    bool ParseAndDeliverLocked(unsigned char* pData, std::uint64_t uLen, bool bRecord, TOnParserFail onParserFail,
                               TOnNotBuffered onNotBuffered);
    // A block of stream data as it is passed on: 1 with the RTP payload in
    // its place (or the block itself), 0 when it has no payload and is
    // dropped, -1 (TPLAY_ERR_PARAM) for a null block with a size.
    int TakeStreamData(unsigned char*& pData, std::uint64_t& uLen) const;
    // What became of a packet in the buffers. A consumer starting at it
    // (a recording, a newly set trans-format callback) gets the header and
    // the cache, then the packet itself when it was not kept; it does not
    // start while the cache lacks an earlier packet of the current group,
    // but waits for the next group or header, so it never starts with a hole.
    struct SBuffered {
        bool bKept;        // in the buffers, or nothing to keep
        bool bHoleBefore;  // the cache lost an earlier packet of this group
        // Where the packet's bytes are now: moved when it was assembled in
        // the cache past its end and starts a group.
        const unsigned char* pAt;
    };
    // Keeps a header packet, or appends a packet to the group cache; one
    // that does not fit is not kept. The parse state functions below run
    // with m_mutexParse held.
    SBuffered BufferPacket(int iType, std::uint32_t uFlags, const unsigned char* pData, int iLen);
    // Whether p points into the group cache's memory.
    bool IsInCache(const unsigned char* p) const;
    // Where a cut frame of uLen bytes may be assembled: the cache past its
    // end, or null when there is no room.
    unsigned char* CacheRoom(std::size_t uLen) const;
    // Hands a packet to the trans-format callback, first the kept header
    // and cache when a newly set callback is catching up. With m_mutexTrans
    // and m_mutexParse held.
    void DeliverTransData(int iType, const unsigned char* pData, std::uint32_t uLen, const SBuffered& stBuffered);
    // Whether the trans-format callback is still stEntry (not changed from
    // inside a delivery).
    bool IsTransFormatCallback(const CCallbackSlot<TPLAY_TRANS_FORMAT_CB>::SEntry& stEntry) const
    {
        const auto stNow = m_slotTransFormat.Get();
        return stNow.pfn == stEntry.pfn && stNow.pUser == stEntry.pUser;
    }
    // Hands data to the trans-format callback as it is, with m_mutexTrans held.
    void DeliverRawData(int iType, const unsigned char* pData, std::uint32_t uLen);
    // Writes a recorded packet, or the kept header and cache before the
    // first one. False (TPLAY_ERR_FILE) when the record file is not valid or
    // does not take the bytes. With m_mutexParse held; takes m_mutexSave.
    bool RecordPacket(const unsigned char* pData, int iLen, const SBuffered& stBuffered);
    // Writes a chunk of an unparsed stream to the record file.
    bool RecordChunk(const unsigned char* pData, std::uint64_t uLen);
    // Writes while m_mutexSave is held; false with TPLAY_ERR_FILE when not all bytes went.
    bool WriteRecordLocked(const void* pData, std::uint64_t uLen);

    // The common part of the setters that register a trampoline.
    template <class TPfnEntry, class TTrampoline>
    int RegisterTrampoline(TPfnEntry PLAY_PLUGIN_FUNCS::*pmEntry, TTrampoline pfnTrampoline, bool bRegister);

    // Trampolines the plugin calls with its port value first and the
    // instance last; they call the application with the play handle first.
    static void DrawCallback(int nPort, void* hDc, void* pInstance);
    static void IVSDrawCallback(int nPort, void* pValue1, void* pValue2, void* pValue3, void* pInstance);
    static void FileEndCallback(int nPort, void* pInstance);
    static void EncTypeChangeCallBack(int nPort, void* pInstance);
    static void DecodeDataCallBack(int nPort, void* pBuf, int nSize, void* pFrameInfo, void* pInstance);
    static void DecodeDataCallBackEx(int nPort, void* pBuf, int nSize, void* pFrameInfo, void* pInstance);
    static void PreRecordCallBack(int nPort, void* pData, void* pInstance);
    static void SnapshotCallback(int nPort, const char* pszSavePath, int nErrorCode, void* pValue, void* pInstance);
    static void DigitalZoomCallback(int nPort, void* pValue, void* pInstance);

    // The media head copy and the analysis record are replaced by one thread
    // while others read them (a recording starting, RTP removal, the head
    // handed to the trans-format callback): m_mutexHead covers them
    // (m_pPriMediaHead, m_uPriMediaHeadLen, m_stAnalyzeInfo).
    std::unique_ptr<unsigned char[]> m_pPriMediaHead;
    // Under m_mutexName.
    std::string m_strPluginName;
    mutable KRT_Mutex m_mutexName;
    // Flags read by other threads (an operation running while the handle is
    // freed, the feeding thread), hence atomic.
    std::atomic<std::uint32_t> m_bPlaying{0};
    std::atomic<std::uint32_t> m_bSaving{0};
    std::atomic<std::uint32_t> m_bSnapShot{0};
    std::atomic<std::uint32_t> m_bStreamOpened{0};
    std::atomic<std::uint32_t> m_bFileOpened{0};
    std::atomic<std::uint32_t> m_bTransInput{0};
    std::uint32_t m_uPriMediaHeadLen = 0;  // under m_mutexHead
    std::atomic<int> m_iPlayHandle{-1};
    // Not guarded, like m_uStreamOpenMode and the window settings below: its
    // setter and the opening that applies it are application calls.
    std::uint32_t m_uDisplayBuf = 0;
    // The record file; writes and the close hold m_mutexSave, so the file
    // is never closed under a write in progress.
    KRT_FILE m_hSaveFile = KRT_INVALID_FILE;
    COwnedMutex m_mutexSave;
    // The port: every call that uses it holds it in m_port, so it is
    // returned only after the last such call. Binding and taking away are
    // serialised by m_mutexPort; m_hPort mirrors the port for the cheap
    // question whether there is one.
    std::atomic<PLAY_PORT> m_hPort{nullptr};
    COwnedMutex m_mutexPort;
    std::uint32_t m_uStreamOpenMode = 0;  // not guarded (see m_uDisplayBuf)
    // Every entry table the instance has had, one per plugin it was bound to
    // or tried; kept until it goes, so a call may read the one it found
    // while another is published. Shared with the other instances of that
    // plugin, so a call on any of them reads one copy that stays in cache.
    // Under m_mutexPort.
    std::vector<std::shared_ptr<const PLAY_PLUGIN_FUNCS>> m_vecFuncTables;
    STREAM_ANALYZE_INFO m_stAnalyzeInfo{};  // under m_mutexHead
    mutable KRT_Mutex m_mutexHead;

    // The application's callbacks, each function with its user pointer; each
    // slot guards itself (a seqlock: readers take no lock).
    CCallbackSlot<TPLAY_SNAPSHOT_CB> m_slotSnap;
    CCallbackSlot<TPLAY_DRAW_CB> m_slotDraw;
    CCallbackSlot<TPLAY_IVS_DRAW_CB> m_slotIVSDraw;
    CCallbackSlot<TPLAY_TRANS_FORMAT_CB> m_slotTransFormat;
    CCallbackSlot<TPLAY_FILE_END_CB> m_slotFileEnd;
    CCallbackSlot<TPLAY_ENC_TYPE_CHANGE_CB> m_slotEncTypeChange;
    // Decode data (0) and decode data Ex (1) share one user pointer: the one
    // of the setter that ran last.
    static constexpr std::size_t kDecodeData = 0;
    static constexpr std::size_t kDecodeDataEx = 1;
    CCallbackSlot<TPLAY_DECODE_DATA_CB, 2> m_slotDecodeData;
    CCallbackSlot<TPLAY_DIGITAL_ZOOM_CB> m_slotDigitalZoom;
    CCallbackSlot<TPLAY_PRE_RECORD_CB> m_slotPreRecord;

    // The parse state: parser, header and cache buffers. Feeding threads,
    // a re-opening and a recording reach it under m_mutexParse, so a parser
    // is never destroyed or two blocks cut at once under a feeding thread.
    // Every member from m_hPackParser to m_iCacheCapacity is under it, and
    // the functions that touch them assert it.
    COwnedMutex m_mutexParse;
    void* m_hPackParser = nullptr;
    std::unique_ptr<unsigned char[]> m_pHeaderBuf;
    std::unique_ptr<unsigned char[]> m_pCacheBuf;
    // Cuts the input at frame boundaries, assembling a cut frame past the
    // cache's end.
    CFrameFeeder m_feeder;
    int m_iHeaderLen = 0;
    int m_iCacheLen = 0;
    // The cache lost a packet of the current group: it did not fit.
    bool m_bCacheHole = false;
    // The buffers' sizes when they were allocated.
    int m_iHeaderCapacity = 0;
    int m_iCacheCapacity = 0;
    // Written under m_mutexTrans (a callback set, a late one caught up).
    std::atomic<std::uint32_t> m_bTransLive{1};
    // Under m_mutexSave.
    std::uint32_t m_bRecordStarted = 1;
    // Every call of the trans-format callback and its registration hold it;
    // taken before m_mutexParse where both are held.
    COwnedMutex m_mutexTrans;
    // Packet parsing settings, changed only by SetFrameAnalyzeParam, which
    // may run while a stream is fed: each is read once where it is used.
    std::atomic<int> m_iParserBufSize{0x100000};
    std::atomic<int> m_iHeaderBufSize{0x100000};
    std::atomic<int> m_iCacheBufSize{0x200000};
    std::atomic<int> m_iHeaderDataType{2};
    std::atomic<int> m_iTransChunkSize{102400};
    std::atomic<std::uint8_t> m_bFrameAnalyze{0};
    // Window settings, applied when the stream opens; not guarded (see
    // m_uDisplayBuf).
    std::uint32_t m_enWndType = 0;
    std::uint32_t m_uDecodeType = 0;
    std::uint32_t m_uDisplayEngin = 3;
    // Last: m_port counts its holds in m_pHot's words.
    const CDenseCells::Ptr<SPlayPluginHot> m_pHot{CDenseCells::Make<SPlayPluginHot>(&s_stNoFuncs)};
    mutable CPortHolder m_port{m_pHot->port};
};

#endif
