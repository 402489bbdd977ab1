/*
 * Carries out the play-handle operations by looking the handle up, checking arguments and passing
 * the work to the CPlayPlugin instance behind it. Opening an unbound handle turns its media head
 * into a STREAM_ANALYZE_INFO, and the record and its decode id must reach the instance before
 * InitPlayHandle binds it. A bound handle skips that analysis. Failures return -1, with detail
 * left in the error manager's per-thread code. A looked-up instance is held by a shared reference,
 * so it outlives the call even if its handle is freed meanwhile.
 */
#include "TolmPlayctrl.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>

#include <boost/make_shared.hpp>

#include "ErrorMgr.h"
#include "Log.h"
#include "Platform.h"
#include "PlayHandleMgr.h"
#include "PlayPlugin.h"
#include "PluginMgr.h"
#include "Singletons.h"
#include "krt/krt.h"

using namespace mediahead;

namespace {

// An instance on the heap, or an empty reference when memory runs out: the
// callers report that as a failure of their own.
template <class... TArgs>
boost::shared_ptr<CPlayPlugin> NewPlayPlugin(const TArgs&... args)
{
    // Only std::bad_alloc becomes an empty reference; another exception from the constructor
    // passes through to the caller.
    try {
        return boost::make_shared<CPlayPlugin>(args...);
    } catch (const std::bad_alloc&) {
        return boost::shared_ptr<CPlayPlugin>();
    }
}

bool HasZeroInFlag(const unsigned char* pHead)
{
    // Reads four bytes without a length, so the caller must have checked that they exist.
    return pHead[0] == 0 || pHead[1] == 0 || pHead[2] == 0 || pHead[3] == 0;
}

void SetDecodeId(STREAM_ANALYZE_INFO& stInfo, const char* pszDecodeId)
{
    KRT_Strncpy(stInfo.szDecodeId, pszDecodeId, kDecodeIdLen);
}

}  // namespace

// Makes the instance first, then enters it in the handle table, then tells it the number the table
// gave. A decode id is checked before anything is allocated, so an unsupported one leaves nothing
// to undo.
int CTolmPlayctrl::GetPlayHandle(const char* pszDecodeId)
{
    boost::shared_ptr<CPlayPlugin> spPlugin;
    if (pszDecodeId != nullptr && pszDecodeId[0] != '\0') {
        const std::string strDecodeId(pszDecodeId);
        // Only a result of exactly 1 counts as supported.
        if (GetPluginMgr().IsSupported(strDecodeId) != 1) {
            TOLM_LOG_WARN(TPLAY_ERR_DECODE_TYPE, "No support decode type:%s!", strDecodeId.c_str());
            GetErrorMgr().SetLastError(TPLAY_ERR_DECODE_TYPE);
            return -1;
        }
        spPlugin = NewPlayPlugin(strDecodeId);
        if (!spPlugin) {
            TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "New play plugin fail, decode type:%s!", strDecodeId.c_str());
            GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
            return -1;
        }
    } else {
        spPlugin = NewPlayPlugin();
        if (!spPlugin) {
            TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "New play plugin fail!");
            GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
            return -1;
        }
    }
    int iPlayHandle = -1;
    try {
        iPlayHandle = GetPlayHandleMgr().AllocHandle(spPlugin);
    } catch (const std::bad_alloc&) {
        // Not in the table: nobody else would return its port.
        spPlugin->FreePlayHandle();
        TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "New play handle fail!");
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    spPlugin->SetPlayHandle(iPlayHandle);
    return iPlayHandle;
}

int CTolmPlayctrl::FreePlayHandle(int iPlayHandle)
{
    // This reference keeps the instance alive while FreeHandle takes it out of the table. If it is
    // the last one, the instance is destroyed when this function returns, not inside the manager's
    // call.
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    GetPlayHandleMgr().FreeHandle(iPlayHandle);
    return 0;
}

// Copies the head into pInfo, then corrects the copy according to the kind of head found. The
// caller's bytes are never changed. pInfo may be partly filled when -1 is returned. Apart from
// null arguments, failures are only logged here, and the callers in this class store
// TPLAY_ERR_MEDIA_HEAD themselves.
int CTolmPlayctrl::AnalyzeStreamHead(const unsigned char* pHead, int iHeadLen, STREAM_ANALYZE_INFO* pInfo)
{
    if (pHead == nullptr || pInfo == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    TPLAY_MEDIA_HEAD& stHead = pInfo->stSysMediaHead;
    // A negative length must not reach memcpy, where it would turn into a huge unsigned size. A
    // short head of 12 bytes is still copied, 12 bytes of it, and refused just below.
    if (iHeadLen > 0) {
        std::memcpy(&stHead, pHead, static_cast<std::size_t>(std::min(iHeadLen, kSysMediaHeadLen)));
    }
    // The length test comes first, so the flag is read only when its four bytes are there.
    if (iHeadLen < kSysMediaHeadLen || HasZeroInFlag(pHead)) {
        TOLM_LOG_INFO("Media head len:%d too small!", iHeadLen);
        return -1;
    }
    switch (ClassifyFlag(pHead)) {
    case EHeadKind::Private:
        // The fields are converted in place and must be in host order before the length is
        // compared. On a little-endian host the bytes 00 28 read as 10240 until this makes them
        // 40.
        stHead.nSystemFormat = KRT_Ntohs(stHead.nSystemFormat);
        stHead.nEncodeType = KRT_Ntohs(stHead.nEncodeType);
        stHead.nStreamHeadLen = KRT_Ntohs(stHead.nStreamHeadLen);
        // Later steps read nStreamHeadLen bytes after the system media head:
        // a head that declares more than it brings is refused.
        if (stHead.nStreamHeadLen > iHeadLen - kSysMediaHeadLen) {
            // With 100 bytes given, 60 remain after the 40-byte media head: a declared 60 passes,
            // 61 ends here. The difference cannot be negative, as shorter input was refused above.
            TOLM_LOG_INFO("Media head len:%d too small!", iHeadLen);
            return -1;
        }
        KRT_Strncpy(pInfo->szDecodeId, stHead.chDecodeId, kDecodeIdLen);
        // A head that names no decode id gets a default, so the callers have a plugin name to set.
        if (pInfo->szDecodeId[0] == '\0') {
            SetDecodeId(*pInfo, "zent");
        }
        // Points into the caller's buffer without copying, so it is valid only as long as that
        // buffer is.
        pInfo->pStreamHead = pHead + kSysMediaHeadLen;
        return 0;
    // The record's fields are filled with fixed values instead of being read from the head. There
    // is no separate stream head, hence the zero length and the null pointer.
    case EHeadKind::Dahua:
        std::memcpy(stHead.chFlag, "QTLM", 4);
        stHead.nVersion = kDahuaVersion;
        stHead.nSystemFormat = kSystemFormatC200;
        stHead.nEncodeType = kEncodeTypeC000;
        // strncpy fills whatever remains of the field with zeros, so no head bytes copied earlier
        // are left behind the name.
        std::strncpy(stHead.chDecodeId, "dahua", sizeof(stHead.chDecodeId));
        stHead.nStreamHeadLen = 0;
        SetDecodeId(*pInfo, "dahua");
        pInfo->pStreamHead = nullptr;
        return 0;
    // Here the input itself is the stream head: the pointer goes to its first byte and the length
    // covers all of it, not just what follows the first 40 bytes.
    case EHeadKind::Native:
        stHead.nSystemFormat = kSystemFormatC200;
        stHead.nStreamHeadLen = static_cast<std::uint16_t>(iHeadLen);
        SetDecodeId(*pInfo, "zent");
        pInfo->pStreamHead = pHead;
        return 0;
    case EHeadKind::Unknown:
        break;
    }
    // Room for the four flag bytes and a terminator, as the log prints it as a string.
    char szFlag[5];
    ReversedFlagText(pHead, szFlag);
    TOLM_LOG_INFO("Unknow media head flag:%s!", szFlag);
    return -1;
}

// Differs from AnalyzeStreamHead in three ways: fields are used as they lie in the file, without
// byte-order conversion; an unrecognised flag is not an error; and pStreamHead is not set, so
// callers needing the bytes ask for pRawHead.
int CTolmPlayctrl::AnalyzeFileHead(const char* pFileName, STREAM_ANALYZE_INFO* pInfo, unsigned char* pRawHead)
{
    if (pFileName == nullptr || pInfo == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    // Read access only: nothing here writes, and files on read-only shares
    // and in read-only archives must play.
    int iError = 0;
    std::FILE* pFile = platform::OpenFileUtf8(pFileName, "rb", iError);
    if (pFile == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "Open file:%s failed, error code:%d!", pFileName, iError);
        return -1;
    }
    TPLAY_MEDIA_HEAD& stHead = pInfo->stSysMediaHead;
    // An element size of 1 makes the result a byte count, so a 39-byte file yields 39 and is
    // refused.
    const std::size_t uRead = std::fread(&stHead, 1, kSysMediaHeadLen, pFile);
    if (uRead < static_cast<std::size_t>(kSysMediaHeadLen)) {
        // A file that is merely short has no error number; a stale one from
        // an earlier call would mislead.
        iError = std::ferror(pFile) != 0 ? platform::LastCError() : 0;
        // Closed only after the error number was taken, because fclose may change it.
        std::fclose(pFile);
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "Read file:%s end media head failed, error code:%d!", pFileName, iError);
        return -1;
    }
    std::fclose(pFile);
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(&stHead);
    // Must come before the branches below, which rewrite the length field inside these same bytes.
    if (pRawHead != nullptr) {
        std::memcpy(pRawHead, pBytes, kSysMediaHeadLen);
    }
    if (IsPrivateFlag(pBytes)) {
        KRT_Strncpy(pInfo->szDecodeId, stHead.chDecodeId, kDecodeIdLen);
        // OpenFile passes this length along with a 40-byte buffer, so the cap keeps the reader
        // inside it: a declared 100 becomes 40, while 16 stays 16.
        stHead.nStreamHeadLen = std::min<std::uint16_t>(stHead.nStreamHeadLen, kSysMediaHeadLen);
    } else if (IsDahuaFlag(pBytes)) {
        SetDecodeId(*pInfo, "dahua");
        stHead.nStreamHeadLen = std::min<std::uint16_t>(stHead.nStreamHeadLen, kSysMediaHeadLen);
    } else {
        // Every other file is taken to start with a native stream head.
        SetDecodeId(*pInfo, "zent");
        stHead.nStreamHeadLen = kNativeHeadLen;
    }
    return 0;
}

// For an unbound handle the file is analysed before the instance is touched, so an unreadable file
// leaves the instance as it was. The head is handed over before the plugin opens the file.
int CTolmPlayctrl::OpenFile(int iPlayHandle, const char* pFileName)
{
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    if (pFileName == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    STREAM_ANALYZE_INFO stInfo{};
    // The file's own first bytes: the record has its stream head length
    // rewritten, which would change a native head the instance keeps.
    unsigned char byFileHead[kSysMediaHeadLen] = {};
    if (spPlugin->GetPort() == nullptr) {
        if (AnalyzeFileHead(pFileName, &stInfo, byFileHead) != 0) {
            // Replaces the code AnalyzeFileHead stored, so a file that could not be opened is also
            // reported as a media head error.
            GetErrorMgr().SetLastError(TPLAY_ERR_MEDIA_HEAD);
            return -1;
        }
        // This is the instance's own release, not the operation of the same name above: the handle
        // stays in the table and keeps its number.
        spPlugin->FreePlayHandle();
        spPlugin->SetAnalyzeInfo(stInfo);
        spPlugin->SetPluginName(stInfo.szDecodeId);
        if (spPlugin->InitPlayHandle() != 0) {
            GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
            return -1;
        }
    } else {
        // Already bound: the plugin reads the file; the library keeps no head.
        stInfo.stSysMediaHead.nStreamHeadLen = 0;
        spPlugin->SetAnalyzeInfo(stInfo);
    }
    // The file's head, at most its first 40 bytes.
    if (spPlugin->SetPriMediaHead(byFileHead, stInfo.stSysMediaHead.nStreamHeadLen) != 0) {
        TOLM_LOG_INFO("[iPlayHandle=%d] SetPriMediaHead fail in OpenFile!", iPlayHandle);
        return -1;
    }
    return spPlugin->OpenFile(pFileName) != 0 ? -1 : 0;
}

int CTolmPlayctrl::SaveFile(int iPlayHandle, const char* pszFileName)
{
    // The name is checked before the handle, so a call with both wrong reports TPLAY_ERR_PARAM;
    // OpenFile checks in the other order and reports TPLAY_ERR_HANDLE.
    if (pszFileName == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    return spPlugin->SaveFile(pszFileName) != 0 ? -1 : 0;
}

// Asks a short-lived instance per decode id for its abilities. A plugin that fails is skipped and
// does not fail the call; only a null argument returns -1.
int CTolmPlayctrl::GetSdkAbility(TPLAY_SDK_ABILITY* pstAbility)
{
    if (pstAbility == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    std::memset(pstAbility, 0, sizeof(*pstAbility));
    std::list<std::string> lstDecodeId;
    GetPluginMgr().GetDecodeIdList(lstDecodeId);
    pstAbility->nMaxNum = TPLAY_MAX_PLUGIN_ABILITY;
    pstAbility->nNum = static_cast<std::uint32_t>(lstDecodeId.size());
    std::uint32_t uFilled = 0;
    for (const std::string& strDecodeId : lstDecodeId) {
        // Stops before an entry past the end of the fixed array would be written.
        if (uFilled >= TPLAY_MAX_PLUGIN_ABILITY) {
            break;
        }
        // A temporary instance, bound with a port although the query needs none.
        const boost::shared_ptr<CPlayPlugin> spPlugin = NewPlayPlugin(strDecodeId);
        if (!spPlugin) {
            TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "New play plugin fail, decode type:%s!", strDecodeId.c_str());
            GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
            continue;
        }
        TPLAY_PLUGIN_ABILITY& stEntry = pstAbility->stPluginAbility[uFilled];
        if (spPlugin->GetPluginAbility(stEntry.byAbility) != 0) {
            // The next plugin's block is written over what this one left.
            const std::uint32_t uCode = GetErrorMgr().GetLastError();
            // Reading the last error resets it to 0, so it is read once and logged from the local
            // copy.
            TOLM_LOG_WARN(uCode, "Get plugin ability fail, decode type:%s!", strDecodeId.c_str());
        } else {
            // The last byte is left out of the count and still holds the zero from memset, so even
            // a cut name is terminated.
            KRT_Strncpy(stEntry.szDecodeId, strDecodeId.c_str(), sizeof(stEntry.szDecodeId) - 1);
            ++uFilled;
        }
        // Needed on success and failure alike: the instance is in no handle table, so nothing else
        // releases its port.
        spPlugin->FreePlayHandle();
    }
    return 0;
}

namespace {

// Decode ids whose plugins take the library's native stream head.
bool TakesNativeHead(const char* pszDecodeId)
{
    // Only the beginning is compared, so a longer id such as "zent2" matches too, while "zen" does
    // not.
    for (const char* pszPrefix : {"db33", "zent", "dahua"}) {
        if (KRT_Strncmp(pszDecodeId, pszPrefix, std::strlen(pszPrefix)) == 0) {
            return true;
        }
    }
    return false;
}

void PutLe16(unsigned char* p, std::uint16_t uValue)
{
    // Shifting instead of copying memory gives the same bytes on any host: 0x1234 is stored as 34
    // 12.
    p[0] = static_cast<unsigned char>(uValue);
    p[1] = static_cast<unsigned char>(uValue >> 8);
}

}  // namespace

// A bound handle's plugin gets the caller's head untouched. For an unbound one the head picks the
// plugin, and what the plugin then receives is either a rebuilt native head or the stream head
// inside the caller's buffer.
int CTolmPlayctrl::OpenStream(int iPlayHandle, unsigned char* pMediaHead, unsigned int uMediaHeadLen,
                              std::uint64_t uSourceBufSize)
{
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    // The length is read as a signed value and kept in a 16-bit field: one
    // outside either would make a short head pass for a long one. A missing
    // head is refused whenever a length says there is one.
    if (static_cast<int>(uMediaHeadLen) < 0 || uMediaHeadLen > 0xFFFFu ||
        (pMediaHead == nullptr && uMediaHeadLen != 0)) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    STREAM_ANALYZE_INFO stInfo{};
    // Lives on this stack frame, so the pointer given to the instance is good only during this
    // call.
    unsigned char byNativeHead[kNativeHeadLen];
    unsigned char* pHead = pMediaHead;
    unsigned int uHeadLen = 0;
    if (spPlugin->GetPort() != nullptr) {
        // Bound already: the plugin gets the head as it came.
        stInfo.pStreamHead = pMediaHead;
        stInfo.stSysMediaHead.nStreamHeadLen = static_cast<std::uint16_t>(uMediaHeadLen);
        spPlugin->SetAnalyzeInfo(stInfo);
        uHeadLen = static_cast<std::uint16_t>(uMediaHeadLen);
    } else {
        // Null with length 0 passed the check above because a bound handle may open without a
        // head; an unbound one has nothing to choose a plugin by. Without this test the failure
        // would be reported as TPLAY_ERR_MEDIA_HEAD.
        if (pMediaHead == nullptr) {
            GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
            return -1;
        }
        if (AnalyzeStreamHead(pMediaHead, static_cast<int>(uMediaHeadLen), &stInfo) != 0) {
            TOLM_LOG_WARN(TPLAY_ERR_MEDIA_HEAD, "[iPlayHandle=%d] AnalyzeStreamHead fail!", iPlayHandle);
            GetErrorMgr().SetLastError(TPLAY_ERR_MEDIA_HEAD);
            return -1;
        }
        // Done only after the analysis succeeded, so a refused head leaves the instance unchanged.
        spPlugin->FreePlayHandle();
        spPlugin->SetAnalyzeInfo(stInfo);
        spPlugin->SetPluginName(stInfo.szDecodeId);
        if (TakesNativeHead(stInfo.szDecodeId)) {
            // Starts from the analysed record, not the caller's bytes, because its format fields
            // have been converted or filled in by then. The flag and the two codes at offsets 8
            // and 10 are then overwritten in native form.
            std::memcpy(byNativeHead, &stInfo.stSysMediaHead, kNativeHeadLen);
            std::memcpy(byNativeHead, "IMTZ", 4);  // NOLINT(bugprone-not-null-terminated-result): a magic, not a string
            PutLe16(byNativeHead + 8, NativeSystemFormat(stInfo.stSysMediaHead.nSystemFormat));
            PutLe16(byNativeHead + 10, NativeEncodeType(stInfo.stSysMediaHead.nEncodeType));
            pHead = byNativeHead;
            uHeadLen = kNativeHeadLen;
        } else {
            // Only a private head can get here, since the other kinds are given ids that take the
            // native head. The pointer is therefore 40 bytes into pMediaHead, which came in as
            // non-const, so the cast only restores write access. For 100 bytes declaring 60, the
            // plugin gets bytes 40 to 99.
            pHead = const_cast<unsigned char*>(stInfo.pStreamHead);
            uHeadLen = stInfo.stSysMediaHead.nStreamHeadLen;
        }
        // Stores no code of its own, unlike the same step in OpenFile.
        if (spPlugin->InitPlayHandle() != 0) {
            return -1;
        }
    }
    // For a handle that was already bound no analysis ran, so the decode id prints empty.
    TOLM_LOG_INFO("[iPlayHandle=%d] DecodeId[%s]", iPlayHandle, stInfo.szDecodeId);
    return spPlugin->OpenStream(pHead, uHeadLen, uSourceBufSize) != 0 ? -1 : 0;
}

int CTolmPlayctrl::InputStreamData(int iPlayHandle, unsigned char* pBuf, std::uint64_t uBufSize)
{
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        // The cast matches %llu on platforms where the 64-bit type is unsigned long.
        TOLM_LOG_DEBUG("CTolmPlayctrl::InputStreamData fail, iPlayHandle:%d, nBufSize:%llu.", iPlayHandle,
                       static_cast<unsigned long long>(uBufSize));
        return -1;
    }
    return spPlugin->InputStreamData(pBuf, uBufSize) != 0 ? -1 : 0;
}

int CTolmPlayctrl::InputTransformData(int iPlayHandle, unsigned int uDataType, unsigned char* pData,
                                      std::uint64_t uDataLen)
{
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    // A media head first updates what the instance knows about the stream, then still goes on to
    // InputTransformData below like other data.
    if (uDataType == TPLAY_TRANS_MEDIA_HEAD) {
        if (pData == nullptr) {
            GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
            return -1;
        }
        STREAM_ANALYZE_INFO stInfo{};
        if (AnalyzeStreamHead(pData, static_cast<int>(static_cast<std::uint32_t>(uDataLen)), &stInfo) != 0) {
            GetErrorMgr().SetLastError(TPLAY_ERR_MEDIA_HEAD);
            return -1;
        }
        // No port is bound: the transform path never calls the plugin.
        spPlugin->SetAnalyzeInfo(stInfo);
        spPlugin->SetPluginName(stInfo.szDecodeId);
        if (spPlugin->SetPriMediaHead(stInfo.pStreamHead, stInfo.stSysMediaHead.nStreamHeadLen) != 0) {
            // Not fatal: the failure is logged and the data is passed on all the same.
            TOLM_LOG_INFO("SetPriMediaHead is failed in InputTransformData()!");
        }
    }
    return spPlugin->InputTransformData(uDataType, pData, uDataLen) != 0 ? -1 : 0;
}

int CTolmPlayctrl::SetFrameAnalyzeParam(int iPlayHandle, int iParserBufSize, int iHeaderBufSize, int iCacheBufSize,
                                        int iHeaderDataType, int iChunkSize, unsigned char bEnable)
{
    const boost::shared_ptr<CPlayPlugin> spPlugin = GetPlayHandleMgr().FindHandle(iPlayHandle);
    if (!spPlugin) {
        GetErrorMgr().SetLastError(TPLAY_ERR_HANDLE);
        return -1;
    }
    // The instance's result is returned as it is, not reduced to 0 or -1 as in the operations
    // above.
    return spPlugin->SetFrameAnalyzeParam(iParserBufSize, iHeaderBufSize, iCacheBufSize, iHeaderDataType, iChunkSize,
                                          bEnable);
}
