// Media head analysis for applications: no call gate, it answers whether or
// not the library is initialised.
#include <cstring>

#include "CallGate.h"
#include "Log.h"
#include "MediaHead.h"
#include "tolm_playctrl.h"

using namespace mediahead;

// Classifies the head by its leading flag and fills the caller's record to suit: a private head is
// copied, a dahua head gets a system head built for it, and a native head is only pointed to. The
// last error is not reset on entry, so after success it still holds whatever an earlier call left.
extern "C" TPLAY_API int TPLAY_AnalyzeMediaHead(const unsigned char* pMediaHead, int iMediaHeadLen,
                                                TPLAY_MEDIA_ANALYZE_INFO* pstMediaAnalyzeInfo)
{
    return gate::NoThrow<gate::KStatus>([&]() -> int {
        if (pMediaHead == nullptr || pstMediaAnalyzeInfo == nullptr) {
            GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
            return -1;
        }
        // The length is tested first, so the flag bytes are read only when a whole system head is
        // there. Failures up to here leave the caller's record untouched.
        if (iMediaHeadLen < kSysMediaHeadLen || pMediaHead[0] == 0 || pMediaHead[1] == 0 || pMediaHead[2] == 0 ||
            pMediaHead[3] == 0) {
            TOLM_LOG_INFO("Media head len:%d too small!", iMediaHeadLen);
            return -1;
        }
        TPLAY_MEDIA_ANALYZE_INFO& stInfo = *pstMediaAnalyzeInfo;
        // Parts that a case below does not set thus read as absent: null pointer, length 0. An
        // unknown flag returns -1 with the record already cleared.
        std::memset(&stInfo, 0, sizeof(stInfo));
        switch (ClassifyFlag(pMediaHead)) {
        case EHeadKind::Private: {
            std::memcpy(&stInfo.stSysMediaHead, pMediaHead, kSysMediaHeadLen);
            stInfo.iSysMediaHeadLen = kSysMediaHeadLen;
            const int iStreamHeadLen = stInfo.stSysMediaHead.nStreamHeadLen;
            // A missing or cut stream head is logged but is not a failure. With nStreamHeadLen 40,
            // a buffer of 80 bytes yields the stream head; one of 79 still returns 0, with
            // pStreamHead null.
            if (iStreamHeadLen > 0 && iMediaHeadLen - kSysMediaHeadLen >= iStreamHeadLen) {
                // Points into the caller's buffer, so it is valid only as long as that buffer is.
                stInfo.pStreamHead = pMediaHead + kSysMediaHeadLen;
                stInfo.iStreamHeadLen = iStreamHeadLen;
            } else {
                TOLM_LOG_INFO(
                    "iMediaHeadLen is small than pstMediaAnalyzeInfo->stSysMediaHead.nStreamHeadLen + "
                    "sizeof(TPLAY_MEDIA_HEAD)");
            }
            return 0;
        }
        case EHeadKind::Dahua:
            std::memcpy(stInfo.stSysMediaHead.chFlag, "QTLM", 4);
            std::strncpy(stInfo.stSysMediaHead.chDecodeId, "dahua", sizeof(stInfo.stSysMediaHead.chDecodeId));
            stInfo.stSysMediaHead.nSystemFormat = kSystemFormatC200;
            stInfo.stSysMediaHead.nStreamHeadLen = 0;
            stInfo.iSysMediaHeadLen = kSysMediaHeadLen;
            return 0;
        case EHeadKind::Native:
            stInfo.pStreamHead = pMediaHead;
            stInfo.iStreamHeadLen = kNativeHeadLen;
            return 0;
        case EHeadKind::Unknown:
            break;
        }
        char szFlag[5];
        ReversedFlagText(pMediaHead, szFlag);
        TOLM_LOG_INFO("Unknow media head flag:%s!", szFlag);
        return -1;
    });
}
