/*
 * tolm_playctrl: video play-control library, public C interface.
 *
 * Every function returns a status (0 or -1 unless its comment says otherwise)
 * and leaves the reason in the calling thread's last error, read with
 * TPLAY_GetLastError. Call TPLAY_Init before anything else and TPLAY_Fini when
 * done; the pair is counted.
 */
#ifndef TOLM_PLAYCTRL_H
#define TOLM_PLAYCTRL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(TOLM_PLAYCTRL_BUILD)
#define TPLAY_API __declspec(dllexport)
#else
#define TPLAY_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TPLAY_API __attribute__((visibility("default")))
#else
#define TPLAY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error codes ------------------------------------------------------- */

#define TPLAY_OK                 0x0E482710u /* success */
#define TPLAY_ERR_PARAM          0x0E482711u /* a required pointer is null or a length is zero */
#define TPLAY_ERR_NO_PORT        0x0E482712u /* the play handle holds no plugin port */
#define TPLAY_ERR_ALLOC          0x0E482716u /* a memory allocation failed */
#define TPLAY_ERR_FILE           0x0E482717u /* a file cannot be opened, read or written */
#define TPLAY_ERR_DECODE_TYPE    0x0E482723u /* no plugin is registered for the decode id */
#define TPLAY_ERR_HANDLE         0x0E482733u /* the play handle is not known */
#define TPLAY_ERR_NOT_INIT       0x0E482734u /* the library is not initialised */
#define TPLAY_ERR_PATH_TOO_LONG  0x0E482737u /* a record file path is longer than 1040 bytes */
#define TPLAY_ERR_ALREADY_SAVING 0x0E482738u /* a record file is already open for the handle */
#define TPLAY_ERR_PLUGIN         0x0E482739u /* the plugin cannot serve the request */
#define TPLAY_ERR_MEDIA_HEAD     0x0E48273Bu /* the media head cannot be analysed or transformed */
#define TPLAY_ERR_RUNTIME_INIT   0x0E48273Cu /* the runtime library failed to start */

/* Version returned by TPLAY_GetSdkVersion: 2.3.19.8. */
#define TPLAY_SDK_VERSION 0x02031308u

/* ---- Records passed by value to the plugin ------------------------------ */

/* A point in time given to the plugin as the base of a stream's timestamps. */
typedef struct TPLAY_BASE_TIME {
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    int32_t nMillisecond;
} TPLAY_BASE_TIME;

/* Pre-recording settings; the fields are the plugin's to interpret. */
typedef struct TPLAY_PRERECORD_INFO {
    int32_t bEnable;
    int32_t nPreRecordSeconds;
    int32_t nPostRecordSeconds;
    char szSavePath[136];
} TPLAY_PRERECORD_INFO;

/* ---- Media heads -------------------------------------------------------- */

/* The 40-byte system media head that starts a private media head ("QTLM"),
 * followed by a stream head of nStreamHeadLen bytes. A stream carries it in
 * network form (nSystemFormat, nEncodeType and nStreamHeadLen big-endian); the
 * library keeps and hands on the host form (those fields little-endian). */
typedef struct TPLAY_MEDIA_HEAD {
    char chFlag[4];          /* "QTLM" */
    uint16_t nVersion;       /* never byte-swapped */
    uint8_t byReserved1[2];
    uint16_t nSystemFormat;  /* system format code */
    uint16_t nEncodeType;    /* encoding type code */
    uint8_t byReserved2[12];
    char chDecodeId[10];     /* decode id, NUL-terminated when shorter; empty means "zent" */
    uint8_t byReserved3;
    uint8_t byReserved4[3];
    uint16_t nStreamHeadLen; /* bytes of stream head that follow; 0: none */
} TPLAY_MEDIA_HEAD;

/* What TPLAY_AnalyzeMediaHead finds in a media head (host form). */
typedef struct TPLAY_MEDIA_ANALYZE_INFO {
    TPLAY_MEDIA_HEAD stSysMediaHead;   /* as found, built for a dahua head, or zero for a native head */
    int32_t iSysMediaHeadLen;          /* 40 when a system media head is present, else 0 */
    const unsigned char* pStreamHead;  /* the stream head inside the caller's buffer, or null */
    int32_t iStreamHeadLen;            /* its length, or 0 */
} TPLAY_MEDIA_ANALYZE_INFO;

/* Analyses a media head in host form: a private media head ("QTLM"), a dahua
 * head (four bytes 0x04) or a native stream head. Works whether or not the
 * library is initialised. 0 on success, -1 when the head is too short (under
 * 40 bytes, or a zero among its first four) or not recognised; a null
 * argument also stores TPLAY_ERR_PARAM. */
TPLAY_API int TPLAY_AnalyzeMediaHead(const unsigned char* pMediaHead, int iMediaHeadLen,
                                     TPLAY_MEDIA_ANALYZE_INFO* pstMediaAnalyzeInfo);

/* ---- Capabilities ------------------------------------------------------ */

/* One plugin's capability block, with the decode id it serves. */
typedef struct TPLAY_PLUGIN_ABILITY {
    char szDecodeId[32];          /* NUL-terminated, at most 31 characters */
    unsigned char byAbility[360]; /* as the plugin wrote it */
} TPLAY_PLUGIN_ABILITY;

#define TPLAY_MAX_PLUGIN_ABILITY 128

/* What every loaded plugin can do, filled by TPLAY_GetSdkAbility. */
typedef struct TPLAY_SDK_ABILITY {
    uint32_t nMaxNum; /* entries the record can hold: 128 */
    uint32_t nNum;    /* supported decode ids found (not the entries filled) */
    TPLAY_PLUGIN_ABILITY stPluginAbility[TPLAY_MAX_PLUGIN_ABILITY]; /* filled from the first on */
    unsigned char byRes[144];
} TPLAY_SDK_ABILITY;

/* ---- Callbacks to the application -------------------------------------- */

/* Each is called with the play handle first and the user pointer given with
 * it last. Calls come on the plugin's threads. */
typedef void (*TPLAY_DRAW_CB)(int iPlayHandle, void* hDc, void* pUserData);
typedef void (*TPLAY_IVS_DRAW_CB)(int iPlayHandle, void* pValue1, void* pValue2, void* pValue3, void* pUserData);
typedef void (*TPLAY_FILE_END_CB)(int iPlayHandle, void* pUserData);
typedef void (*TPLAY_ENC_TYPE_CHANGE_CB)(int iPlayHandle, void* pUserData);
typedef void (*TPLAY_DECODE_DATA_CB)(int iPlayHandle, void* pBuf, int nSize, void* pFrameInfo, void* pUserData);
typedef void (*TPLAY_PRE_RECORD_CB)(int iPlayHandle, void* pData, void* pUserData);
typedef void (*TPLAY_SNAPSHOT_CB)(int iPlayHandle, const char* pszSavePath, int nErrorCode, void* pValue,
                                  void* pUserData);
typedef void (*TPLAY_DIGITAL_ZOOM_CB)(int iPlayHandle, void* pValue, void* pUserData);

/* Data types of the trans-format callback. */
#define TPLAY_TRANS_MEDIA_HEAD 1 /* the media head, host form */
#define TPLAY_TRANS_STREAM_DATA 2 /* stream data; also the header packet by default */

/* The stream as the library passes it on: the media head first, then the
 * data, from the library's own thread or the feeding thread. */
typedef void (*TPLAY_TRANS_FORMAT_CB)(int iPlayHandle, unsigned int nDataType, unsigned char* pData,
                                      unsigned int nDataLen, void* pUserData);

/* ---- Lifecycle and errors ---------------------------------------------- */

/* Starts the library (counted). 0 on success, -1 when the runtime fails to
 * start. The first call sets the process's current directory to the
 * directory of its executable and loads the play plugins. */
TPLAY_API int TPLAY_Init(void);
/* Stops the library when the count returns to zero: every play handle is
 * released and the plugins are unloaded. Always 0. */
TPLAY_API int TPLAY_Fini(void);
/* Fills *pstAbility with the capability block of every loaded plugin. 0, or
 * -1 for a null pointer; TPLAY_ERR_NOT_INIT (as the result) while the library
 * is not initialised. */
TPLAY_API int TPLAY_GetSdkAbility(TPLAY_SDK_ABILITY* pstAbility);
/* The calling thread's last error; reading resets it to 0. Returns
 * TPLAY_ERR_NOT_INIT while the library is not initialised. */
TPLAY_API uint32_t TPLAY_GetLastError(void);
/* Always TPLAY_SDK_VERSION, at any time. */
TPLAY_API uint32_t TPLAY_GetSdkVersion(void);

/* ---- Play handles ------------------------------------------------------ */

/* A new play handle for the plugin of pszDecodeId ("zent", "dahua", "db33",
 * matched exactly), or, with null or "", a handle that is bound when a stream
 * or file is opened on it. -1 on failure: TPLAY_ERR_DECODE_TYPE for a decode
 * id without a plugin, TPLAY_ERR_ALLOC. */
TPLAY_API int TPLAY_GetPlayHandle(const char* pszDecodeId);
/* Stops what the handle plays or records and releases it. TPLAY_ERR_HANDLE
 * for a handle that is not known. */
TPLAY_API int TPLAY_FreePlayHandle(int iPlayHandle);

/* ---- Operations on a play handle ---------------------------------------
 * Unless said otherwise each returns 0 on success and -1 on failure, leaving
 * TPLAY_ERR_HANDLE for a handle that is not known, TPLAY_ERR_PARAM for a null
 * pointer the call needs, or the plugin's own code after a plugin failure.
 * Calls that return a count return 0 on failure; pointer-sized values
 * (void*) are passed to the plugin unchanged. Callbacks handed to the plugin
 * as void* are called by the plugin with its own port value first. */

/* Stream set-up, input and decoding. */
TPLAY_API int TPLAY_SetStreamOpenMode(int iPlayHandle, int nMode);
TPLAY_API int TPLAY_SetGlobalBaseTime(int iPlayHandle, TPLAY_BASE_TIME stBaseTime);
TPLAY_API int TPLAY_SetDecodeEngineEx(int iPlayHandle, int nEngine);
TPLAY_API int TPLAY_SetDecodeERC(int iPlayHandle, int nErc);
TPLAY_API int TPLAY_GetDecodeEngine(int iPlayHandle, void* pEngine);
TPLAY_API int TPLAY_SetDisplayBuf(int iPlayHandle, int nCount);
/* Opens a live stream with its media head (private media head in network
 * form, dahua head, or native stream head); binds an unbound handle to the
 * plugin the head names. */
TPLAY_API int TPLAY_OpenStream(int iPlayHandle, unsigned char* pMediaHead, int iMediaHeadLen, uint64_t nBufSize);
/* Feeds a chunk of the stream. For a stream whose system format carries RTP
 * (0xC300, 0xC400) each chunk starts with an RTP header, which is removed; a
 * chunk without an RTP payload, or whose CSRC list or extension header
 * reaches past its end, is dropped: 0, and nothing is passed on. A null
 * chunk with a size: -1 with TPLAY_ERR_PARAM. A record file that does not
 * take the data: -1 with TPLAY_ERR_FILE, the data still passed on. */
TPLAY_API int TPLAY_InputStreamData(int iPlayHandle, unsigned char* pData, uint64_t nSize);
/* Passes a stream to the trans-format callback without playing it: data type
 * 1 for the media head, anything else for stream data. */
TPLAY_API int TPLAY_InputTransformData(int iPlayHandle, int nDataType, unsigned char* pData, uint64_t nSize);
TPLAY_API uint64_t TPLAY_GetSourceBufferRemain(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetBufferValue(int iPlayHandle, int nType);
TPLAY_API int TPLAY_ResetSourceBuffer(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetSpecialData(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetSpecialDataEx(int iPlayHandle);
TPLAY_API int TPLAY_PlayDisplayLostFrames(int iPlayHandle, int nValue1, int nValue2, int nValue3);
TPLAY_API int TPLAY_PlaySetDecodeThreadNum(int iPlayHandle, int nNum);
TPLAY_API int TPLAY_ThrowBFrameNum(int iPlayHandle, int nNum);
TPLAY_API int TPLAY_SetDecodeFrameType(int iPlayHandle, int nType);
TPLAY_API int TPLAY_SkipErrorData(int iPlayHandle, unsigned char bSkip);
TPLAY_API int TPLAY_SetDemuxModel(int iPlayHandle, int nModel, int nValue);
/* Packet parsing of the handle's stream: parser buffer, header buffer and
 * cache sizes, the data type of the header packet and the chunk size of
 * cache deliveries (each replaced only when above 0), and the switch. Takes
 * effect at the next stream opening or transform media head. */
TPLAY_API int TPLAY_SetFrameAnalyzeParam(int iPlayHandle, int nParserBufSize, int nHeaderBufSize, int nCacheBufSize,
                                         int nHeaderDataType, int nChunkSize, unsigned char bEnable);
TPLAY_API int TPLAY_SetSycGroup(int iPlayHandle, int nGroup);
TPLAY_API int TPLAY_SetSupplementaryTimeZone(int iPlayHandle, int nTimeZone);
TPLAY_API int TPLAY_GetSupplementaryTimeZone(int iPlayHandle, void* pTimeZone);
TPLAY_API int TPLAY_SetStreamNoPlayEnd(int iPlayHandle);

/* Recording. */
/* Records the stream to a file (at most 1040 bytes of path): the media head,
 * then the stream data, then a 40-byte trailing head at TPLAY_CloseSaveFile. */
TPLAY_API int TPLAY_SaveFile(int iPlayHandle, const char* pszFileName);
TPLAY_API int TPLAY_CloseSaveFile(int iPlayHandle);
TPLAY_API int TPlay_SetPreRecordCallBack(int iPlayHandle, TPLAY_PRE_RECORD_CB pfnCallback, void* pUserData);
TPLAY_API int TPlay_SetPreRecordInfo(int iPlayHandle, TPLAY_PRERECORD_INFO stInfo);

/* Files and file position. */
/* Opens a recorded file (UTF-8 path); binds an unbound handle to the plugin
 * the file's head names. */
TPLAY_API int TPLAY_OpenFile(int iPlayHandle, const char* pszFileName);
TPLAY_API float TPLAY_GetFilePlayPos(int iPlayHandle); /* -1.0 on failure */
TPLAY_API int TPLAY_SetFilePlayPos(int iPlayHandle, float fPos);
TPLAY_API uint64_t TPLAY_GetFileTime(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetFileTotalFrames(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetFilePlayedFrames(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetFilePlayedTime(int iPlayHandle);
TPLAY_API uint64_t TPLAY_GetFileCurrentFrame(int iPlayHandle);
TPLAY_API int TPLAY_SetFileCurrentFrame(int iPlayHandle, uint64_t nFrame);
TPLAY_API int TPLAY_FileOneByOneBack(int iPlayHandle);
TPLAY_API int TPLAY_SetPlayedTimeEx(int iPlayHandle, uint64_t nTime);

/* Playback. */
TPLAY_API int TPLAY_Play(int iPlayHandle, void* hWnd);
TPLAY_API int TPLAY_Stop(int iPlayHandle);
TPLAY_API int TPLAY_Slow(int iPlayHandle);
TPLAY_API int TPLAY_Fast(int iPlayHandle);
TPLAY_API int TPLAY_Pause(int iPlayHandle, unsigned char bPause);
TPLAY_API int TPLAY_OneByOne(int iPlayHandle);
TPLAY_API int TPLAY_ReversePlay(int iPlayHandle);
TPLAY_API int TPLAY_RefreshPlay(int iPlayHandle);
TPLAY_API bool TPLAY_AutoRefreshPlay(int iPlayHandle, unsigned char bAutoRefresh, int nInterval);
TPLAY_API int TPLAY_NotifySyncPosition(int iPlayHandle);
TPLAY_API int TPLAY_SetStretchPlay(int iPlayHandle, int nValue1, int nValue2);

/* Stream information. */
TPLAY_API uint64_t TPLAY_GetCurrentFrameRate(int iPlayHandle);
/* 0 on success, -1 on failure; 0 while the library is not initialised. */
TPLAY_API int TPLAY_GetVideoFormat(int iPlayHandle, void* pFormat);
TPLAY_API int TPLAY_GetSystemFormat(int iPlayHandle, void* pFormat);
TPLAY_API int TPLAY_GetPictureSize(int iPlayHandle, int* pWidth, int* pHeight);

/* Display. */
TPLAY_API int TPLAY_GetColorParam(int iPlayHandle, int* pBrightness, int* pContrast, int* pSaturation, int* pHue);
TPLAY_API int TPLAY_SetColorParam(int iPlayHandle, int nBrightness, int nContrast, int nSaturation, int nHue);
TPLAY_API int TPLAY_SetDDrawDevice(int iPlayHandle, int nDevice);
TPLAY_API int TPLAY_EnterDigitalZoom(int iPlayHandle, void* hWnd, TPLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_LeaveDigitalZoom(int iPlayHandle);
TPLAY_API int TPLAY_SetDisplayZoom(int iPlayHandle, void* pZoom);
TPLAY_API int TPLAY_SetDisplayRegion(int iPlayHandle, int nRegion, void* pRect, void* hWnd, unsigned char bEnable);
TPLAY_API int TPLAY_SetRotateAngle(int iPlayHandle, int nAngle);
TPLAY_API int TPLAY_RenderPrivateData(int iPlayHandle, int nType, unsigned char bRender);
TPLAY_API int TPLAY_RenderPrivateDataEx(int iPlayHandle, int nType, int nSubType, unsigned char bRender);
TPLAY_API int TPLAY_SetOverlayPriInfoFlag(int iPlayHandle, int nType, unsigned char bEnable);
/* Window type, decode type and display engine, applied when the stream opens. */
TPLAY_API int TPLAY_SetWindowType(int iPlayHandle, int nWndType, int nDecodeType, int nDisplayEngine);
TPLAY_API bool TPLAY_GetRenderNode(int iPlayHandle, int nValue1, int nValue2, int nValue3, void* pValue4,
                                   void* pValue5);

/* Audio. */
TPLAY_API int TPLAY_PlaySound(int iPlayHandle);
TPLAY_API int TPLAY_StopSound(int iPlayHandle);
TPLAY_API int TPLAY_PlaySoundShare(int iPlayHandle);
TPLAY_API int TPLAY_StopSoundShare(int iPlayHandle);
TPLAY_API uint32_t TPLAY_GetVolume(int iPlayHandle); /* 0xFFFFFFFF on failure */
TPLAY_API int TPLAY_SetVolume(int iPlayHandle, int nVolume);
TPLAY_API int TPLAY_AdjustWaveAudio(int iPlayHandle, int nCoefficient);
TPLAY_API bool TPLAY_GetSoundStatus(int iPlayHandle);

/* Snapshots and pictures. */
TPLAY_API int TPLAY_StartSnapShot(int iPlayHandle, const char* pszSavePath, TPLAY_SNAPSHOT_CB pfnCallback,
                                  void* pUserData);
TPLAY_API int TPLAY_StopSnapShot(int iPlayHandle);
TPLAY_API int TPLAY_GetJPEG(int iPlayHandle, void* pBuf, int nBufSize, void* pJpegSize);
TPLAY_API int TPLAY_GetBMP(int iPlayHandle, void* pBuf, int nBufSize, void* pBmpSize);
TPLAY_API int TPLAY_ConvertToJpegFile(int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType,
                                      void* pszFile);
TPLAY_API int TPLAY_ConvertToBmpFile(int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType,
                                     void* pszFile);
TPLAY_API int TPLAY_SetJpegQuality(int iPlayHandle, int nQuality);

/* Callback registration. */
TPLAY_API int TPLAY_SetDrawCallback(int iPlayHandle, TPLAY_DRAW_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetIVSDrawCallback(int iPlayHandle, TPLAY_IVS_DRAW_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetTransFormatCallback(int iPlayHandle, TPLAY_TRANS_FORMAT_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetFileEndCallback(int iPlayHandle, TPLAY_FILE_END_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetEncTypeChangeCallBack(int iPlayHandle, TPLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetDecodeDataCallBack(int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetDisplayCallBackYUV(int iPlayHandle, void* pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetDecodeDataCallBackEx(int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetEncryptTypeCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetAdditionDataCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);
TPLAY_API int TPLAY_SetRenderNodeCallBack(int iPlayHandle, int nType, void* pValue, void* pfnCallback,
                                          void* pUserData);
TPLAY_API bool TPLAY_RegisterDisplayCallBack(int iPlayHandle, void* pfnCallback, void* pUserData);
TPLAY_API bool TPLAY_SetRunTimeInfoCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);

/* Stream decryption. */
TPLAY_API int TPLAY_SetSecretKey(int iPlayHandle, int nKeyType, void* pKey, int nKeyLen);

/* Fisheye correction. */
TPLAY_API int TPLAY_FEC_Enable(int iPlayHandle);
TPLAY_API int TPLAY_FEC_Disable(int iPlayHandle);
TPLAY_API int TPLAY_FEC_SetConfig(int iPlayHandle, int nConfig);
TPLAY_API int TPLAY_FEC_GetSubPort(int iPlayHandle, void* pSubPort, int nPlace, int nCorrectType);
TPLAY_API int TPLAY_FEC_DelSubPort(int iPlayHandle, int nSubPort);
TPLAY_API int TPLAY_FEC_SetParam(int iPlayHandle, int nSubPort, void* pParam);
TPLAY_API int TPLAY_FEC_GetParam(int iPlayHandle, int nSubPort, void* pParam);
TPLAY_API int TPLAY_FEC_SetWnd(int iPlayHandle, int nSubPort, void* hWnd);
TPLAY_API int TPLAY_FEC_GetViewParam(int iPlayHandle, int nSubPort, int nType, void* pValue);
TPLAY_API int TPLAY_FEC_SetViewParam(int iPlayHandle, int nSubPort, int nType, float fValue);
TPLAY_API int TPLAY_FEC_SetCorrectEffect(int iPlayHandle, int nSubPort, int nType, float fValue);
TPLAY_API int TPLAY_FEC_SetCallBack(int iPlayHandle, int nSubPort, void* pfnCallback, void* pUserData);

/* Video image enhancement. */
TPLAY_API int TPLAY_VIE_SetModuConfig(int iPlayHandle, int nModule, unsigned char bEnable);
TPLAY_API int TPLAY_VIE_SetRegion(int iPlayHandle, int nModule, void* pRegion);
TPLAY_API int TPLAY_VIE_GetModuConfig(int iPlayHandle, void* pConfig);
TPLAY_API int TPLAY_VIE_SetParaConfig(int iPlayHandle, void* pConfig);
TPLAY_API int TPLAY_VIE_GetParaConfig(int iPlayHandle, void* pConfig);

/* Super resolution. */
TPLAY_API int TPLAY_SR_SetConfig(int iPlayHandle, int nType, void* pConfig);
TPLAY_API int TPLAY_SR_GetConfig(int iPlayHandle, int nType, void* pConfig);
TPLAY_API int TPLAY_SR_Capture(int iPlayHandle, int nType, void* pParam);
TPLAY_API int TPLAY_SR_Rotate(int iPlayHandle, void* pParam);
/* The same as TPLAY_SR_Rotate. */
TPLAY_API int TPlay_SR_Rotate(int iPlayHandle, void* pParam);

#ifdef __cplusplus
}
#endif

/* Record sizes are part of the interface; a build that changes one fails here. */
#define TPLAY_CHECK_SIZE(name, type, size) typedef char tplay_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
TPLAY_CHECK_SIZE(media_head, TPLAY_MEDIA_HEAD, 40);
TPLAY_CHECK_SIZE(base_time, TPLAY_BASE_TIME, 28);
TPLAY_CHECK_SIZE(prerecord_info, TPLAY_PRERECORD_INFO, 148);
TPLAY_CHECK_SIZE(plugin_ability, TPLAY_PLUGIN_ABILITY, 392);
TPLAY_CHECK_SIZE(sdk_ability, TPLAY_SDK_ABILITY, 50328);

#endif /* TOLM_PLAYCTRL_H */
