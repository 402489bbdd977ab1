#ifndef TOLM_CONTROLLER_TOLM_PLAYCTRL_H
#define TOLM_CONTROLLER_TOLM_PLAYCTRL_H

#include <cstdint>

#include "ControllerKinds.h"
#include "ControllerOperations.h"
#include "MediaHead.h"
#include "corebase/Noncopyable.h"
#include "tolm_playctrl.h"

// The home of the operations behind the exports that take a play handle. It
// keeps nothing: each operation reaches the handle table, the registry and
// the error manager through their accessors.
class CTolmPlayctrl : public Base::CNoncopyable {
public:
    CTolmPlayctrl() = default;

    // A new play handle bound to pszDecodeId's plugin, or unbound for null or
    // "". -1 on failure.
    int GetPlayHandle(const char* pszDecodeId);
    int FreePlayHandle(int iPlayHandle);

    // Reads a media head in network form into pInfo and names its decode id.
    // 0, or -1 when the head is too short, not recognised, or declares a
    // stream head longer than the bytes given.
    int AnalyzeStreamHead(const unsigned char* pHead, int iHeadLen, STREAM_ANALYZE_INFO* pInfo);
    // Reads the first 40 bytes of a file (UTF-8 path) into pInfo and names
    // its decode id; pRawHead, when given, receives the 40 bytes as read. 0,
    // or -1 when the file cannot be opened or is too short.
    int AnalyzeFileHead(const char* pFileName, STREAM_ANALYZE_INFO* pInfo, unsigned char* pRawHead = nullptr);

    // Binds an unbound handle to the plugin its media head names and opens
    // the stream, handing the plugin a native stream head built from the
    // head; a bound handle's plugin gets the head unchanged.
    int OpenStream(int iPlayHandle, unsigned char* pMediaHead, unsigned int uMediaHeadLen,
                   std::uint64_t uSourceBufSize);
    int InputStreamData(int iPlayHandle, unsigned char* pBuf, std::uint64_t uBufSize);
    int InputTransformData(int iPlayHandle, unsigned int uDataType, unsigned char* pData, std::uint64_t uDataLen);
    int SetFrameAnalyzeParam(int iPlayHandle, int iParserBufSize, int iHeaderBufSize, int iCacheBufSize,
                             int iHeaderDataType, int iChunkSize, unsigned char bEnable);

    // Analyses an unbound handle's file, binds it to the plugin the file
    // names and has the plugin open the file.
    int OpenFile(int iPlayHandle, const char* pFileName);
    // Starts recording the handle's stream; the path is tested first.
    int SaveFile(int iPlayHandle, const char* pszFileName);
    // The capability block of every supported plugin.
    int GetSdkAbility(TPLAY_SDK_ABILITY* pstAbility);

    // The operations of ControllerOperations.h.
#define TOLM_CONTROLLER_DECLARE(prefix, op, kind, start, check, params, names) controlkind::C##kind::Type op params;
    TOLM_CONTROLLER_OPERATIONS(TOLM_CONTROLLER_DECLARE)
#undef TOLM_CONTROLLER_DECLARE
};

#endif
