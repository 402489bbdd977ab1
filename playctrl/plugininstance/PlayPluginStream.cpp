// Streams in a plugin instance: opening, input, packet parsing, delivery to
// the trans-format callback, recording, and transform input.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "ErrorMgr.h"
#include "Log.h"
#include "PackParse.h"
#include "PlayPlugin.h"
#include "PluginCall.h"
#include "Singletons.h"
#include "krt/krt.h"

namespace {

constexpr int kTypeHeader = 1;
constexpr int kTypeVideo = 3;
constexpr std::uint32_t kFlagGroupStart = 0x01;
constexpr std::uint16_t kParsedVersion = 0x0102;
constexpr std::uint16_t kParsedVersionMax = 0x01FF;
constexpr unsigned char kParsedMarker = 0x81;
constexpr std::uint64_t kRtpFixedHeaderLen = 12;

// The packet parser, the callback and the record file take 32-bit lengths;
// a longer block goes in pieces of this size.
constexpr std::uint64_t kMaxPiece = std::numeric_limits<std::uint32_t>::max();

std::uint16_t Le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Whether the packet parser takes a native head and buffer size: a parser
// refused for them could not get its memory.
bool ParserTakes(const unsigned char* pHead, int iBufSize)
{
    const bool bFlag =
        std::memcmp(pHead, "IMTZ", 4) == 0 || std::memcmp(pHead, "4HTZ", 4) == 0 || std::memcmp(pHead, "4MTZ", 4) == 0;
    const std::uint16_t uVersion = Le16(pHead + 4);
    return bFlag && uVersion >= kParsedVersion && uVersion <= kParsedVersionMax && pHead[24] == kParsedMarker &&
           iBufSize >= ZENTANA_MIN_BUFFER_SIZE;
}

// Calls fn(piece, length) for consecutive pieces of at most 32 bits' length.
template <class TFn>
void ForEachPiece(unsigned char* pData, std::uint64_t uLen, TFn fn)
{
    do {
        const std::uint64_t uPiece = std::min(uLen, kMaxPiece);
        fn(pData, static_cast<std::uint32_t>(uPiece));
        pData += uPiece;
        uLen -= uPiece;
    } while (uLen > 0);
}

// Calls fn(packet) for every packet the parser has ready. The record is
// zeroed once per block, not per packet.
template <class TFn>
void ForEachPacket(void* hParser, TFn fn)
{
    ZENTANA_PACKET stPacket;
    std::memset(&stPacket, 0, sizeof(stPacket));
    while (ZENTANA_GetOnePacketEx(hParser, &stPacket) == 0) {
        if (stPacket.nLength >= 0 && stPacket.pData != nullptr) {
            fn(stPacket);
        }
    }
}

}  // namespace

int CPlayPlugin::SetFrameAnalyzeParam(int iParserBufSize, int iHeaderBufSize, int iCacheBufSize, int iHeaderDataType,
                                      int iChunkSize, unsigned char bEnable)
{
    for (auto [pSetting, iValue] :
         {std::pair{&m_iParserBufSize, iParserBufSize}, std::pair{&m_iHeaderBufSize, iHeaderBufSize},
          std::pair{&m_iCacheBufSize, iCacheBufSize}, std::pair{&m_iHeaderDataType, iHeaderDataType},
          std::pair{&m_iTransChunkSize, iChunkSize}}) {
        if (iValue > 0) {
            pSetting->store(iValue);
        }
    }
    m_bFrameAnalyze = bEnable;
    return 0;
}

int CPlayPlugin::OpenStream(unsigned char* pHead, unsigned int uHeadLen, std::uint64_t uBufSize)
{
    if (SetPriMediaHead(pHead, static_cast<int>(uHeadLen)) != 0) {
        return -1;
    }
    m_bStreamOpened = 1;
    if (m_enWndType == 1 && SetWindowType(m_enWndType, m_uDecodeType, m_uDisplayEngin) != 0) {
        // A plugin that cannot be asked has no code of its own for it.
        const std::uint32_t uCode = Funcs().pfnSetWindowType != nullptr ? GetLastError() : TPLAY_ERR_PLUGIN;
        TOLM_LOG_WARN(uCode, "[m_enWndType=%d,m_uDecodeType=%u,m_uDisplayEngin=%u,err=%d] SetWindowType Error",
                      static_cast<int>(m_enWndType), m_uDecodeType, m_uDisplayEngin, static_cast<int>(uCode));
        GetErrorMgr().SetLastError(uCode);
        return -1;
    }
    TOLM_LOG_PLUGIN_INFO(
        "[m_enWndType=%d,m_uDecodeType=%u,m_uDisplayEngin=%u] SetWindowType succ or m_enWndType is "
        "WINDOW_QML, SetWindowType is not called.",
        static_cast<int>(m_enWndType), m_uDecodeType, m_uDisplayEngin);
    (void)SetStreamOpenMode(m_uStreamOpenMode);
    (void)SetDisplayBuf(m_uDisplayBuf);

    const SPortInUse use = AcquirePort();
    if (!CheckAvailable(reinterpret_cast<const void*>(use.funcs.pfnOpenStream), use.Port())) {
        return -1;
    }
    if (use.funcs.pfnOpenStream(use.Port(), pHead, uHeadLen, uBufSize) != 0) {
        StorePluginError();
        return -1;
    }
    // A stream left unparsed, or a callback without its media head, would
    // lose the start of a recording or of the delivery: a failure.
    if (!SetUpPacketParsing(pHead, uHeadLen)) {
        TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "packet parsing buffers could not be allocated in OpenStream");
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }

    {
        // Under the same lock as every other delivery, so that a callback
        // set meanwhile waits for this one to end.
        CReentryGuard trans(m_mutexTrans);
        const auto stTrans = m_slotTransFormat.Get();
        if (stTrans.pfn != nullptr) {
            unsigned char* pTransHead = nullptr;
            int iTransLen = 0;
            if (GetMediaHeadAfterTransInfo(&pTransHead, &iTransLen) != 0) {
                TOLM_LOG_WARN(TPLAY_ERR_MEDIA_HEAD, "GetMediaHeadAfterTransInfo failed!");
                GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
                return -1;
            }
            stTrans.pfn(GetPlayHandle(), TPLAY_TRANS_MEDIA_HEAD, pTransHead, static_cast<unsigned int>(iTransLen),
                        stTrans.pUser);
            FreeMediaHead(pTransHead);
        }
    }
    // Registrations that fail are logged; the stream is open all the same.
    const auto stDraw = m_slotDraw.Get();
    if (stDraw.pfn != nullptr && SetDrawCallback(stDraw.pfn, stDraw.pUser) != 0) {
        TOLM_LOG_INFO("SetDrawCallback fail in OpenStream");
    }
    const auto stEncType = m_slotEncTypeChange.Get();
    if (stEncType.pfn != nullptr && SetEncTypeChangeCallBack(stEncType.pfn, stEncType.pUser) != 0) {
        TOLM_LOG_INFO("SetEncTypeChangeCallBack fail in OpenStream");
    }
    const auto stDecode = m_slotDecodeData.Get(kDecodeData);
    if (stDecode.pfn != nullptr && SetDecodeDataCallBack(stDecode.pfn, stDecode.pUser) != 0) {
        TOLM_LOG_INFO("SetDecodeDataCallBack fail in OpenStream");
    }
    return 0;
}

bool CPlayPlugin::SetUpPacketParsing(const unsigned char* pHead, std::uint64_t uHeadLen)
{
    if (m_bFrameAnalyze == 0 || pHead == nullptr || uHeadLen != mediahead::kNativeHeadLen ||
        mediahead::IsPrivateFlag(pHead) || Le16(pHead + 4) < kParsedVersion || pHead[24] != kParsedMarker) {
        return true;
    }
    const int iHeaderBufSize = m_iHeaderBufSize.load();
    const int iCacheBufSize = m_iCacheBufSize.load();
    const int iParserBufSize = m_iParserBufSize.load();
    CReentryGuard guard(m_mutexParse);
    if (!guard.Held()) {
        // Re-opened from inside a delivery of this very stream: the parser in
        // use stays.
        TOLM_LOG_DEBUG("packet parsing not set up again from inside a delivery");
        return true;
    }
    // A frame being assembled belongs to the stream that ends here.
    m_feeder.Reset(static_cast<std::size_t>(iParserBufSize));
    m_pHeaderBuf.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(iHeaderBufSize)]);
    m_iHeaderCapacity = m_pHeaderBuf ? iHeaderBufSize : 0;
    m_iHeaderLen = 0;
    m_pCacheBuf.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(iCacheBufSize)]);
    m_iCacheCapacity = m_pCacheBuf ? iCacheBufSize : 0;
    m_iCacheLen = 0;
    m_bCacheHole = false;
    if (m_hPackParser != nullptr) {
        (void)ZENTANA_Destroy(m_hPackParser);
        m_hPackParser = nullptr;
    }
    // Without either buffer the stream goes on unparsed.
    if (!m_pHeaderBuf || !m_pCacheBuf) {
        return false;
    }
    m_hPackParser = ZENTANA_CreateStreamEx(iParserBufSize, pHead);
    // A head or size the parser does not take leaves the stream unparsed, as
    // before; a parser refused for one it takes ran out of memory.
    return m_hPackParser != nullptr || !ParserTakes(pHead, iParserBufSize);
}

bool CPlayPlugin::StripRtp(unsigned char*& pData, std::uint64_t& uLen) const
{
    std::uint16_t uSystemFormat = 0;
    {
        KRT_Guard guard(m_mutexHead);
        uSystemFormat = m_stAnalyzeInfo.stSysMediaHead.nSystemFormat;
    }
    if (uSystemFormat != mediahead::kSystemFormatRtp && uSystemFormat != mediahead::kSystemFormatRtpC200) {
        return true;
    }
    if (uLen <= kRtpFixedHeaderLen) {
        return false;
    }
    const unsigned char byFirst = pData[0];
    const std::uint64_t uPadding = (byFirst & 0x20) != 0 ? pData[uLen - 1] : 0;
    const std::uint64_t uCsrcLen = static_cast<std::uint64_t>(byFirst & 0x0F) * 4;
    if (uCsrcLen >= uLen - kRtpFixedHeaderLen) {
        return false;
    }
    std::uint64_t uExtensionLen = 0;
    if ((byFirst & 0x10) != 0) {
        // The extension's own 4-byte header must lie in the chunk before its
        // length is read.
        const std::uint64_t uExtensionAt = kRtpFixedHeaderLen + uCsrcLen;
        if (uExtensionAt + 4 > uLen) {
            return false;
        }
        const std::uint16_t uWords =
            static_cast<std::uint16_t>((pData[uExtensionAt + 2] << 8) | pData[uExtensionAt + 3]);
        uExtensionLen = 4 + 4 * static_cast<std::uint64_t>(uWords);
    }
    const std::uint64_t uHeaders = kRtpFixedHeaderLen + uCsrcLen + uExtensionLen;
    if (uHeaders + uPadding >= uLen) {
        return false;
    }
    pData += uHeaders;
    uLen -= uHeaders + uPadding;
    return true;
}

CPlayPlugin::SBuffered CPlayPlugin::BufferPacket(int iType, std::uint32_t uFlags, const unsigned char* pData, int iLen)
{
    TOLM_ASSERT_HELD(m_mutexParse);
    if (iType == 0) {
        return {true, m_bCacheHole, pData};
    }
    if (iType == kTypeHeader) {
        m_iCacheLen = 0;
        m_bCacheHole = false;
        if (m_pHeaderBuf && iLen >= 0 && iLen <= m_iHeaderCapacity) {
            std::memcpy(m_pHeaderBuf.get(), pData, static_cast<std::size_t>(iLen));
            m_iHeaderLen = iLen;
            return {true, false, pData};
        }
        return {false, false, pData};
    }
    if (iType == kTypeVideo && (uFlags & kFlagGroupStart) != 0) {
        m_iCacheLen = 0;
        m_bCacheHole = false;
    }
    if (m_iHeaderLen <= 0) {
        return {true, false, pData};  // the cache fills only behind a header packet
    }
    const bool bHoleBefore = m_bCacheHole;
    // Compared so that neither a negative length nor an overflow gets through.
    if (m_pCacheBuf && iLen >= 0 && iLen <= m_iCacheCapacity - m_iCacheLen) {
        unsigned char* const pDst = m_pCacheBuf.get() + m_iCacheLen;
        m_iCacheLen += iLen;
        // A frame assembled past the cache's end is already in its place,
        // or moves down over it when it starts a group.
        if (pDst == pData) {
            return {true, bHoleBefore, pData};
        }
        const bool bInCache = IsInCache(pData);
        std::memmove(pDst, pData, static_cast<std::size_t>(iLen));
        return {true, bHoleBefore, bInCache ? pDst : pData};
    }
    m_bCacheHole = true;
    return {false, bHoleBefore, pData};
}

bool CPlayPlugin::IsInCache(const unsigned char* p) const
{
    TOLM_ASSERT_HELD(m_mutexParse);
    const std::less<const unsigned char*> before;
    const unsigned char* const pCache = m_pCacheBuf.get();
    return pCache != nullptr && !before(p, pCache) && before(p, pCache + m_iCacheCapacity);
}

unsigned char* CPlayPlugin::CacheRoom(std::size_t uLen) const
{
    TOLM_ASSERT_HELD(m_mutexParse);
    if (!m_pCacheBuf || m_iCacheLen < 0 || uLen > static_cast<std::size_t>(m_iCacheCapacity - m_iCacheLen)) {
        return nullptr;
    }
    return m_pCacheBuf.get() + m_iCacheLen;
}

void CPlayPlugin::DeliverTransData(int iType, const unsigned char* pData, std::uint32_t uLen,
                                   const SBuffered& stBuffered)
{
    TOLM_ASSERT_HELD(m_mutexTrans);
    TOLM_ASSERT_HELD(m_mutexParse);
    const auto stTrans = m_slotTransFormat.Get();
    const TPLAY_TRANS_FORMAT_CB pfn = stTrans.pfn;
    if (pfn == nullptr) {
        return;
    }
    void* const pUser = stTrans.pUser;
    const int iPlayHandle = GetPlayHandle();
    const int iHeaderDataType = m_iHeaderDataType.load();
    const int iChunkSize = m_iTransChunkSize.load();
    if (m_bTransLive == 1) {
        pfn(iPlayHandle, static_cast<unsigned int>(iType), const_cast<unsigned char*>(pData), uLen, pUser);
        return;
    }
    if (m_iHeaderLen <= 0 || !m_pHeaderBuf || stBuffered.bHoleBefore) {
        return;  // a late consumer starts at a header packet or a whole group
    }
    m_bTransLive = 1;
    pfn(iPlayHandle, static_cast<unsigned int>(iHeaderDataType), m_pHeaderBuf.get(),
        static_cast<unsigned int>(m_iHeaderLen), pUser);
    if (m_iCacheLen > 0 && m_pCacheBuf) {
        for (int iOffset = 0; iOffset < m_iCacheLen && IsTransFormatCallback(stTrans); iOffset += iChunkSize) {
            const int iChunk = std::min(iChunkSize, m_iCacheLen - iOffset);
            pfn(iPlayHandle, TPLAY_TRANS_STREAM_DATA, m_pCacheBuf.get() + iOffset, static_cast<unsigned int>(iChunk),
                pUser);
        }
    }
    if (!stBuffered.bKept && IsTransFormatCallback(stTrans)) {
        pfn(iPlayHandle, static_cast<unsigned int>(iType), const_cast<unsigned char*>(pData), uLen, pUser);
    }
}

void CPlayPlugin::DeliverRawData(int iType, const unsigned char* pData, std::uint32_t uLen)
{
    TOLM_ASSERT_HELD(m_mutexTrans);
    const auto stTrans = m_slotTransFormat.Get();
    if (stTrans.pfn != nullptr) {
        stTrans.pfn(GetPlayHandle(), static_cast<unsigned int>(iType), const_cast<unsigned char*>(pData), uLen,
                    stTrans.pUser);
    }
}

bool CPlayPlugin::WriteRecordLocked(const void* pData, std::uint64_t uLen)
{
    TOLM_ASSERT_HELD(m_mutexSave);
    if (m_hSaveFile == KRT_INVALID_FILE) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        return false;
    }
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    bool bOk = true;
    ForEachPiece(const_cast<unsigned char*>(pBytes), uLen, [&](unsigned char* pPiece, std::uint32_t uPiece) {
        if (bOk && uPiece > 0 && KRT_WriteFile(m_hSaveFile, pPiece, uPiece, nullptr) != 0) {
            bOk = false;
        }
    });
    if (!bOk) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
    }
    return bOk;
}

bool CPlayPlugin::RecordPacket(const unsigned char* pData, int iLen, const SBuffered& stBuffered)
{
    TOLM_ASSERT_HELD(m_mutexParse);
    COwnedGuard guard(m_mutexSave);
    if (m_hSaveFile == KRT_INVALID_FILE) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        return false;
    }
    if (m_bRecordStarted != 0) {
        return WriteRecordLocked(pData, static_cast<std::uint64_t>(iLen));
    }
    if (m_iHeaderLen <= 0 || stBuffered.bHoleBefore) {
        return true;  // a record file starts with a header packet and whole groups
    }
    // A packet kept is already the last one in the cache.
    m_bRecordStarted = 1;
    bool bOk = WriteRecordLocked(m_pHeaderBuf.get(), static_cast<std::uint64_t>(m_iHeaderLen));
    if (m_iCacheLen > 0) {
        bOk = WriteRecordLocked(m_pCacheBuf.get(), static_cast<std::uint64_t>(m_iCacheLen)) && bOk;
    }
    if (!stBuffered.bKept && iLen > 0) {
        bOk = WriteRecordLocked(pData, static_cast<std::uint64_t>(iLen)) && bOk;
    }
    return bOk;
}

bool CPlayPlugin::RecordChunk(const unsigned char* pData, std::uint64_t uLen)
{
    COwnedGuard guard(m_mutexSave);
    return WriteRecordLocked(pData, uLen);
}

int CPlayPlugin::TakeStreamData(unsigned char*& pData, std::uint64_t& uLen) const
{
    if (pData == nullptr && uLen > 0) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    if (!StripRtp(pData, uLen)) {
        TOLM_LOG_DEBUG("RTP packet without payload dropped, nBufSize:%llu", static_cast<unsigned long long>(uLen));
        return 0;
    }
    return 1;
}

template <class TOnParserFail, class TOnNotBuffered>
bool CPlayPlugin::ParseAndDeliverLocked(unsigned char* pData, std::uint64_t uLen, bool bRecord,
                                        TOnParserFail onParserFail, TOnNotBuffered onNotBuffered)
{
    TOLM_ASSERT_HELD(m_mutexTrans);
    TOLM_ASSERT_HELD(m_mutexParse);
    bool bOk = true;
    if (m_hPackParser == nullptr) {
        if (bRecord && m_bSaving == 1 && !RecordChunk(pData, uLen)) {
            bOk = false;
        }
        ForEachPiece(pData, uLen, [&](unsigned char* pPiece, std::uint32_t uPiece) {
            DeliverRawData(TPLAY_TRANS_STREAM_DATA, pPiece, uPiece);
        });
        return bOk;
    }
    const auto feed = [&](unsigned char* pBytes, std::size_t uBytes) {
        if (ZENTANA_InputData(m_hPackParser, pBytes, static_cast<unsigned int>(uBytes)) != 1) {
            onParserFail(m_hPackParser);
        }
        ForEachPacket(m_hPackParser, [&](const ZENTANA_PACKET& stPacket) {
            m_feeder.OnPacket(stPacket.nStreamOffset, static_cast<std::uint64_t>(stPacket.nLength));
            // A packet that does not fit is left out of the cache.
            const SBuffered stBuffered =
                BufferPacket(stPacket.nType, stPacket.nFlags, stPacket.pData, stPacket.nLength);
            if (!stBuffered.bKept) {
                onNotBuffered();
            }
            DeliverTransData(stPacket.nType == kTypeHeader ? m_iHeaderDataType.load() : TPLAY_TRANS_STREAM_DATA,
                             stBuffered.pAt, static_cast<std::uint32_t>(stPacket.nLength), stBuffered);
            if (bRecord && m_bSaving == 1 && !RecordPacket(stBuffered.pAt, stPacket.nLength, stBuffered)) {
                bOk = false;
            }
        });
    };
    ForEachPiece(pData, uLen, [&](unsigned char* pPiece, std::uint32_t uPiece) {
        m_feeder.Input(pPiece, uPiece, feed, [this](std::size_t uFrame) { return CacheRoom(uFrame); });
    });
    return bOk;
}

int CPlayPlugin::InputStreamData(unsigned char* pData, std::uint64_t uLen)
{
    const int iTaken = TakeStreamData(pData, uLen);
    if (iTaken <= 0) {
        return iTaken;
    }
    // Fed from inside a delivery of this very stream: refused before the
    // plugin takes any of it.
    if (m_mutexParse.HeldHere()) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    int iResult = 0;
    if (m_bPlaying == 1) {
        const SPortInUse use = AcquirePort();
        if (!CheckAvailable(reinterpret_cast<const void*>(use.funcs.pfnInputStreamData), use.Port())) {
            iResult = -1;
        } else if (use.funcs.pfnInputStreamData(use.Port(), pData, uLen) != 0) {
            iResult = -1;
            // Refused whole: the application gives the block again, and that
            // is the one parsed, delivered and recorded. Passed on now, it
            // would be there twice, and the parser would lose the frames
            // the repetition cuts.
            if (StorePluginError() == PLAY_ERR_BLOCK_NOT_KEPT) {
                return iResult;
            }
        }
    }
    // The trans-format lock before the parse lock, as every media-head
    // delivery takes it: a callback feeding this handle from there takes the
    // parse lock under it too.
    CReentryGuard trans(m_mutexTrans);
    CReentryGuard guard(m_mutexParse);
    if (!guard.Held()) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    const bool bRecorded = ParseAndDeliverLocked(
        pData, uLen, true,
        [](void* hParser) { TOLM_LOG_DEBUG("ZENTANA_InputData fail, error:%d", ZENTANA_GetLastErrorH(hParser)); },
        [] {});
    if (!bRecorded) {
        iResult = -1;
    }
    return iResult;
}

int CPlayPlugin::InputTransformData(unsigned int uDataType, unsigned char* pData, std::uint64_t uLen)
{
    if (uDataType == TPLAY_TRANS_MEDIA_HEAD) {
        m_bTransInput = 1;
        unsigned char* pHead = nullptr;
        int iHeadLen = 0;
        if (GetMediaHeadAfterTransInfo(&pHead, &iHeadLen) != 0) {
            TOLM_LOG_WARN(TPLAY_ERR_MEDIA_HEAD, "GetMediaHeadAfterTransInfo failed!");
            GetErrorMgr().SetLastError(TPLAY_ERR_MEDIA_HEAD);
        } else {
            {
                CReentryGuard trans(m_mutexTrans);
                DeliverRawData(TPLAY_TRANS_MEDIA_HEAD, pHead, static_cast<std::uint32_t>(iHeadLen));
            }
            (void)SetUpPacketParsing(pHead, static_cast<std::uint64_t>(iHeadLen));
        }
        FreeMediaHead(pHead);
        return 0;
    }
    const int iTaken = TakeStreamData(pData, uLen);
    if (iTaken <= 0) {
        return iTaken;
    }
    // The trans-format lock before the parse lock, as every media-head
    // delivery takes it: a callback feeding this handle from there takes the
    // parse lock under it too.
    CReentryGuard trans(m_mutexTrans);
    CReentryGuard guard(m_mutexParse);
    if (!guard.Held()) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    (void)ParseAndDeliverLocked(
        pData, uLen, false, [](void*) { TOLM_LOG_DEBUG("ZENTANA_InputData failed"); },
        [] { TOLM_LOG_DEBUG("no buffer"); });
    return 0;
}
