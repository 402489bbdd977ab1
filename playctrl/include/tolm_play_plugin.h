/**
 * @file tolm_play_plugin.h
 * @brief Plugin SDK of tolm_playctrl: the Play_* entry points a play plugin
 * exports, with the argument lists the library calls them with.
 *
 * A plugin includes this header and defines the entry points it implements
 * with exactly these signatures; the prototypes below make the compiler
 * refuse a definition that differs (in C++, define them inside
 * extern "C", where a different signature is an error rather than an
 * overload). Only Play_Init and Play_Fini are required; an entry point left
 * out makes the operations that need it fail with TPLAY_ERR_PLUGIN without
 * reaching the plugin.
 *
 * The library loads the plugin from
 * play_plugins/zent_play_plugin/zent_play_plugin.dll beside its own file (an
 * ELF shared object of that name on Linux), once per decode id it serves.
 * docs/plugin-guide.md tells what a plugin meets: load and start-up, ports,
 * heads, callbacks, result conventions and threads.
 *
 * Plain C: compiles as C99 and as C++.
 */
#ifndef TOLM_PLAY_PLUGIN_H
#define TOLM_PLAY_PLUGIN_H

#include <stdint.h>

#include "tolm_playctrl.h"

/** The attribute that exports each entry point from the plugin. Define it
 *  before including this header to change it (empty, when a linker export
 *  list decides what leaves the library). */
#ifndef TPLAY_PLUGIN_EXPORT
#if defined(_WIN32)
#define TPLAY_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define TPLAY_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define TPLAY_PLUGIN_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A port: the opaque, pointer-sized value Play_GetPlayHandle returns, one
 *  per play handle; null means none. The library passes it back first to
 *  every entry point that takes one and never looks inside it. */
typedef void* PLAY_PORT;

/** The code Play_GetLastError gives after a Play_InputStreamData that kept
 *  nothing of its block, so that the application gives the same block again
 *  (the bundled plugin's ZPP_ERR_BUF_FULL: its source buffer is full). The
 *  library then passes that block no further: it is not parsed, recorded or
 *  handed to the trans-format callback, and the block given again is. After
 *  any other failure the block goes on as if the plugin had taken it. */
#define PLAY_ERR_BLOCK_NOT_KEPT 0x5A500005u

/** Draw callback: the port's value, the device context drawn into (the platform's own; null when nothing is drawn), the user pointer. */
typedef void (*PLAY_DRAW_CB)(int nPort, void* hDc, void* pUser);
/** Overlay draw callback: the port's value, three values of the plugin's own, the user pointer. */
typedef void (*PLAY_IVS_DRAW_CB)(int nPort, void* pValue1, void* pValue2, void* pValue3, void* pUser);
/** File-end callback: the port's value and the user pointer, once the end of a file or a marked stream end has been shown. */
typedef void (*PLAY_FILE_END_CB)(int nPort, void* pUser);
/** Encoding-change callback: the port's value and the user pointer, when the stream's pictures change size or codec. */
typedef void (*PLAY_ENC_TYPE_CHANGE_CB)(int nPort, void* pUser);
/** Decode-data callback: the port's value, a decoded picture or sound block and its length, the plugin's frame-information record, the user pointer. */
typedef void (*PLAY_DECODE_DATA_CB)(int nPort, void* pBuf, int nSize, void* pFrameInfo, void* pUser);
/** Pre-recording callback: the port's value, the plugin's data, the user pointer. */
typedef void (*PLAY_PRE_RECORD_CB)(int nPort, void* pData, void* pUser);
/** Snapshot callback: the port's value, the path written, 0 or the plugin's error code, a value of the plugin's own, the user pointer. */
typedef void (*PLAY_SNAPSHOT_CB)(int nPort, const char* pszSavePath, int nErrorCode, void* pValue, void* pUser);
/** Digital-zoom callback: the port's value, a value of the plugin's own, the user pointer. */
typedef void (*PLAY_DIGITAL_ZOOM_CB)(int nPort, void* pValue, void* pUser);

/** Bytes of the identification buffer given to Play_Init. */
#define PLAY_PLUGIN_IDENT_LEN 15
/** Bytes of the capability block given to Play_GetPluginAbility. */
#define PLAY_PLUGIN_ABILITY_LEN 360

/** Every entry point, in table order, as
 *  X(slot, Name, return type, (parameter list), (argument names)); the
 *  exported name is Play_ followed by Name. docs/plugin-guide.md tells what
 *  the library passes to each and what it makes of the result. */
/* One line per entry, however long: the table reads as a catalogue. */
/* clang-format off */
#define PLAY_PLUGIN_ENTRY_POINTS(X) \
    X(0, Init, int, (char* pszIdent), (pszIdent)) \
    X(1, Fini, int, (void), ()) \
    X(2, GetPlayHandle, PLAY_PORT, (void), ()) \
    X(3, FreePlayHandle, int, (PLAY_PORT port), (port)) \
    X(4, SetStreamOpenMode, int, (PLAY_PORT port, unsigned int nMode), (port, nMode)) \
    X(5, SetGlobalBaseTime, int, (PLAY_PORT port, TPLAY_BASE_TIME stBaseTime), (port, stBaseTime)) \
    X(6, SetDecodeEngineEx, int, (PLAY_PORT port, int nEngine), (port, nEngine)) \
    X(7, SetDecodeERC, int, (PLAY_PORT port, int nErc), (port, nErc)) \
    X(8, GetDecodeEngine, int, (PLAY_PORT port, void* pEngine), (port, pEngine)) \
    X(9, SetRunTimeInfoCallBackEx, int, (PLAY_PORT port, int nType, void* pfnCallback, void* pUser), (port, nType, pfnCallback, pUser)) \
    X(10, SetDisplayBuf, int, (PLAY_PORT port, unsigned int nCount), (port, nCount)) \
    X(11, OpenStream, int, (PLAY_PORT port, unsigned char* pHead, unsigned int nHeadLen, uint64_t nBufSize), (port, pHead, nHeadLen, nBufSize)) \
    X(12, InputStreamData, int, (PLAY_PORT port, unsigned char* pData, uint64_t nSize), (port, pData, nSize)) \
    X(13, GetSourceBufferRemain, uint64_t, (PLAY_PORT port), (port)) \
    X(14, GetBufferValue, uint64_t, (PLAY_PORT port, int nType), (port, nType)) \
    X(15, ResetSourceBuffer, int, (PLAY_PORT port), (port)) \
    X(16, GetSpecialData, uint64_t, (PLAY_PORT port), (port)) \
    X(17, GetSpecialDataEx, uint64_t, (PLAY_PORT port), (port)) \
    X(18, OpenFile, int, (PLAY_PORT port, const char* pszPath), (port, pszPath)) \
    X(19, GetFilePlayPos, float, (PLAY_PORT port), (port)) \
    X(20, SetFilePlayPos, int, (PLAY_PORT port, float fPos), (port, fPos)) \
    X(21, GetFileTime, uint64_t, (PLAY_PORT port), (port)) \
    X(22, GetFileTotalFrames, uint64_t, (PLAY_PORT port), (port)) \
    X(23, GetFilePlayedFrames, uint64_t, (PLAY_PORT port), (port)) \
    X(24, GetFilePlayedTime, uint64_t, (PLAY_PORT port), (port)) \
    X(25, GetFileCurrentFrame, uint64_t, (PLAY_PORT port), (port)) \
    X(26, SetFileCurrentFrame, int, (PLAY_PORT port, uint64_t nFrame), (port, nFrame)) \
    X(27, FileOneByOneBack, int, (PLAY_PORT port), (port)) \
    X(28, PlayDisplayLostFrames, int, (PLAY_PORT port, int nValue1, int nValue2, int nValue3), (port, nValue1, nValue2, nValue3)) \
    X(29, PlaySetDecodeThreadNum, int, (PLAY_PORT port, int nNum), (port, nNum)) \
    X(30, Play, int, (PLAY_PORT port, void* hWnd), (port, hWnd)) \
    X(31, Stop, int, (PLAY_PORT port), (port)) \
    X(32, Slow, int, (PLAY_PORT port), (port)) \
    X(33, Fast, int, (PLAY_PORT port), (port)) \
    X(34, Pause, int, (PLAY_PORT port, unsigned char bPause), (port, bPause)) \
    X(35, OneByOne, int, (PLAY_PORT port), (port)) \
    X(36, ReversePlay, int, (PLAY_PORT port), (port)) \
    X(37, RefreshPlay, int, (PLAY_PORT port), (port)) \
    X(38, GetCurrentFrameRate, uint64_t, (PLAY_PORT port), (port)) \
    X(39, SetPlayedTimeEx, int, (PLAY_PORT port, uint64_t nTime), (port, nTime)) \
    X(40, GetPictureSize, int, (PLAY_PORT port, void* pWidth, void* pHeight), (port, pWidth, pHeight)) \
    X(41, GetColorParam, int, (PLAY_PORT port, void* pBrightness, void* pContrast, void* pSaturation, void* pHue), (port, pBrightness, pContrast, pSaturation, pHue)) \
    X(42, SetColorParam, int, (PLAY_PORT port, int nBrightness, int nContrast, int nSaturation, int nHue), (port, nBrightness, nContrast, nSaturation, nHue)) \
    X(43, ThrowBFrameNum, int, (PLAY_PORT port, int nNum), (port, nNum)) \
    X(44, PlaySound, int, (PLAY_PORT port), (port)) \
    X(45, StopSound, int, (PLAY_PORT port), (port)) \
    X(46, PlaySoundShare, int, (PLAY_PORT port), (port)) \
    X(47, StopSoundShare, int, (PLAY_PORT port), (port)) \
    X(48, GetVolume, unsigned int, (PLAY_PORT port), (port)) \
    X(49, SetVolume, int, (PLAY_PORT port, int nVolume), (port, nVolume)) \
    X(50, AdjustWaveAudio, int, (PLAY_PORT port, int nCoefficient), (port, nCoefficient)) \
    X(51, SetDDrawDevice, int, (PLAY_PORT port, int nDevice), (port, nDevice)) \
    X(52, SetSecretKey, int, (PLAY_PORT port, int nKeyType, void* pKey, int nKeyLen), (port, nKeyType, pKey, nKeyLen)) \
    X(53, GetSoundStatus, unsigned char, (PLAY_PORT port), (port)) \
    X(54, EnterDigitalZoom, int, (PLAY_PORT port, void* hWnd, PLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser), (port, hWnd, pfnCallback, pUser)) \
    X(55, LeaveDigitalZoom, int, (PLAY_PORT port), (port)) \
    X(56, SetDisplayZoom, int, (PLAY_PORT port, void* pZoom), (port, pZoom)) \
    X(57, StartSnapShot, int, (PLAY_PORT port, const char* pszSavePath, PLAY_SNAPSHOT_CB pfnCallback, void* pUser), (port, pszSavePath, pfnCallback, pUser)) \
    X(58, StopSnapShot, int, (PLAY_PORT port), (port)) \
    X(59, SetDecodeFrameType, int, (PLAY_PORT port, int nType), (port, nType)) \
    X(60, RenderPrivateData, int, (PLAY_PORT port, int nType, unsigned char bRender), (port, nType, bRender)) \
    X(61, RenderPrivateDataEx, int, (PLAY_PORT port, int nType, int nSubType, unsigned char bRender), (port, nType, nSubType, bRender)) \
    X(62, GetLastError, unsigned int, (PLAY_PORT port), (port)) \
    X(63, GetPluginAbility, int, (void* pAbility), (pAbility)) \
    X(64, SetSycGroup, int, (PLAY_PORT port, int nGroup), (port, nGroup)) \
    X(65, FEC_Enable, int, (PLAY_PORT port), (port)) \
    X(66, FEC_Disable, int, (PLAY_PORT port), (port)) \
    X(67, FEC_SetConfig, int, (PLAY_PORT port, int nConfig), (port, nConfig)) \
    X(68, FEC_GetSubPort, int, (PLAY_PORT port, void* pSubPort, int nPlace, int nCorrectType), (port, pSubPort, nPlace, nCorrectType)) \
    X(69, FEC_DelSubPort, int, (PLAY_PORT port, int nSubPort), (port, nSubPort)) \
    X(70, FEC_SetParam, int, (PLAY_PORT port, int nSubPort, void* pParam), (port, nSubPort, pParam)) \
    X(71, FEC_GetParam, int, (PLAY_PORT port, int nSubPort, void* pParam), (port, nSubPort, pParam)) \
    X(72, FEC_SetWnd, int, (PLAY_PORT port, int nSubPort, void* hWnd), (port, nSubPort, hWnd)) \
    X(73, FEC_SetViewParam, int, (PLAY_PORT port, int nSubPort, int nType, float fValue), (port, nSubPort, nType, fValue)) \
    X(74, FEC_GetViewParam, int, (PLAY_PORT port, int nSubPort, int nType, void* pValue), (port, nSubPort, nType, pValue)) \
    X(75, FEC_SetCorrectEffect, int, (PLAY_PORT port, int nSubPort, int nType, float fValue), (port, nSubPort, nType, fValue)) \
    X(76, FEC_SetCallBack, int, (PLAY_PORT port, int nSubPort, void* pfnCallback, void* pUser), (port, nSubPort, pfnCallback, pUser)) \
    X(77, VIE_SetModuConfig, int, (PLAY_PORT port, int nModule, unsigned char bEnable), (port, nModule, bEnable)) \
    X(78, VIE_SetRegion, int, (PLAY_PORT port, int nModule, void* pRegion), (port, nModule, pRegion)) \
    X(79, VIE_GetModuConfig, int, (PLAY_PORT port, void* pConfig), (port, pConfig)) \
    X(80, VIE_SetParaConfig, int, (PLAY_PORT port, void* pConfig), (port, pConfig)) \
    X(81, VIE_GetParaConfig, int, (PLAY_PORT port, void* pConfig), (port, pConfig)) \
    X(82, SetDrawCallback, int, (PLAY_PORT port, PLAY_DRAW_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(83, SetIVSDrawCallback, int, (PLAY_PORT port, PLAY_IVS_DRAW_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(84, SetFileEndCallback, int, (PLAY_PORT port, PLAY_FILE_END_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(85, SetEncTypeChangeCallBack, int, (PLAY_PORT port, PLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(86, SetDecodeDataCallBack, int, (PLAY_PORT port, PLAY_DECODE_DATA_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(87, SetDecodeDataCallBackEx, int, (PLAY_PORT port, PLAY_DECODE_DATA_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(88, SetDisplayCallBackYuv, int, (PLAY_PORT port, void* pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(89, SetPreRecordCallBack, int, (PLAY_PORT port, PLAY_PRE_RECORD_CB pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(90, SetPreRecordInfo, int, (PLAY_PORT port, TPLAY_PRERECORD_INFO stInfo), (port, stInfo)) \
    X(91, SetRotateAngle, int, (PLAY_PORT port, int nAngle), (port, nAngle)) \
    X(92, NotifySyncPosition, int, (PLAY_PORT port), (port)) \
    X(93, SetDisplayRegion, int, (PLAY_PORT port, int nRegion, void* pRect, void* hWnd, unsigned char bEnable), (port, nRegion, pRect, hWnd, bEnable)) \
    X(94, SkipErrorData, int, (PLAY_PORT port, int bSkip), (port, bSkip)) \
    X(95, SetDemuxModel, int, (PLAY_PORT port, int nModel, int nValue), (port, nModel, nValue)) \
    X(96, SR_SetConfig, int, (PLAY_PORT port, int nType, void* pConfig), (port, nType, pConfig)) \
    X(97, SR_GetConfig, int, (PLAY_PORT port, int nType, void* pConfig), (port, nType, pConfig)) \
    X(98, SR_Capture, int, (PLAY_PORT port, int nType, void* pParam), (port, nType, pParam)) \
    X(99, SR_Rotate, int, (PLAY_PORT port, void* pParam), (port, pParam)) \
    X(100, SetEncryptTypeCallBack, int, (PLAY_PORT port, int nType, void* pfnCallback, void* pUser), (port, nType, pfnCallback, pUser)) \
    X(101, SetAdditionDataCallBack, int, (PLAY_PORT port, int nType, void* pfnCallback, void* pUser), (port, nType, pfnCallback, pUser)) \
    X(102, SetRenderNodeCallBack, int, (PLAY_PORT port, int nType, void* pValue, void* pfnCallback, void* pUser), (port, nType, pValue, pfnCallback, pUser)) \
    X(103, SetOverlayPriInfoFlag, int, (PLAY_PORT port, int nType, unsigned char bEnable), (port, nType, bEnable)) \
    X(104, GetJPEG, int, (PLAY_PORT port, void* pBuf, int nBufSize, void* pJpegSize), (port, pBuf, nBufSize, pJpegSize)) \
    X(105, GetBMP, int, (PLAY_PORT port, void* pBuf, int nBufSize, void* pBmpSize), (port, pBuf, nBufSize, pBmpSize)) \
    X(106, ConvertToJpegFile, int, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    X(107, ConvertToBmpFile, int, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    X(108, SetJpegQuality, int, (int nQuality), (nQuality)) \
    X(109, SetDisplayCallBack, int, (PLAY_PORT port, void* pfnCallback, void* pUser), (port, pfnCallback, pUser)) \
    X(110, AutoRefreshPlay, int, (PLAY_PORT port, unsigned char bAutoRefresh, int nInterval), (port, bAutoRefresh, nInterval)) \
    X(111, SetWindowType, int, (PLAY_PORT port, unsigned int nWndType, unsigned int nDecodeType, unsigned int nDisplayEngine), (port, nWndType, nDecodeType, nDisplayEngine)) \
    X(112, GetRenderNode, int, (PLAY_PORT port, int nValue1, int nValue2, int nValue3, void* pValue4, void* pValue5), (port, nValue1, nValue2, nValue3, pValue4, pValue5)) \
    X(113, SetSupplementaryTimeZone, int, (PLAY_PORT port, int nTimeZone), (port, nTimeZone)) \
    X(114, GetSupplementaryTimeZone, int, (PLAY_PORT port, void* pTimeZone), (port, pTimeZone)) \
    X(115, SetStretchPlay, int, (PLAY_PORT port, int nValue1, int nValue2), (port, nValue1, nValue2)) \
    X(116, GetVideoFormat, int, (PLAY_PORT port, void* pFormat), (port, pFormat)) \
    X(117, GetSystemFormat, int, (PLAY_PORT port, void* pFormat), (port, pFormat)) \
    X(118, SetStreamNoPlayEnd, int, (PLAY_PORT port), (port))
/* clang-format on */

/** Entries of PLAY_PLUGIN_ENTRY_POINTS. */
#define PLAY_PLUGIN_ENTRY_POINT_COUNT 119

/** Declares one entry point of PLAY_PLUGIN_ENTRY_POINTS. */
#define TPLAY_PLUGIN_DECLARE_ENTRY(slot, name, ret, params, args) TPLAY_PLUGIN_EXPORT ret Play_##name params;
PLAY_PLUGIN_ENTRY_POINTS(TPLAY_PLUGIN_DECLARE_ENTRY)
#undef TPLAY_PLUGIN_DECLARE_ENTRY

/** Declares the pointer type of one entry point of PLAY_PLUGIN_ENTRY_POINTS:
 *  PFN_Play_Init and so on, for a program that looks an entry point up by
 *  its name. params is the entry point's parenthesised parameter list,
 *  spliced in as it is. */
/* NOLINTNEXTLINE(bugprone-macro-parentheses) */
#define TPLAY_PLUGIN_DECLARE_PFN(slot, name, ret, params, args) typedef ret(*PFN_Play_##name) params;
PLAY_PLUGIN_ENTRY_POINTS(TPLAY_PLUGIN_DECLARE_PFN)
#undef TPLAY_PLUGIN_DECLARE_PFN

#ifdef __cplusplus
}
#endif

#endif /* TOLM_PLAY_PLUGIN_H */
