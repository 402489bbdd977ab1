// The plugin operations that only check, call one entry point and turn its
// result into theirs, one row each:
//   OP(Method, Entry point (Play_ + name), Check, Result, (parameters), (arguments))
// Checks, before the call:
//   A  the registry supports the decode id, the entry point is present, the port is set
//   N  as A, but the port is not tested and is passed as it is, null included
//   X  as N, and the entry point takes no port
//   Z  a null port fails first with TPLAY_ERR_NO_PORT; then as N
//   C  a null port returns 0 at once, calling nothing; then as A
// A failed check stores TPLAY_ERR_PLUGIN. Results (entry point's value ->
// method's value; a plugin failure also stores the plugin's code):
//   S  0 -> 0, else -1                 P  0 -> 0, else the entry point's value
//   V  value; 0 is failure             U  value; 0xFFFFFFFF is failure
//   B  8-bit value; 0 is failure       F  value; -1.0 is failure
//   E  0 -> 0, else the plugin's code  T  low byte 1 -> true, else false
// Operations with state of their own (Play, Stop, snapshots, digital zoom,
// the deferred settings, the callbacks the instance trampolines, stream and
// file handling) are written out in PlayPlugin.cpp.
#ifndef TOLM_PLUGININSTANCE_PLUGIN_OPERATIONS_H
#define TOLM_PLUGININSTANCE_PLUGIN_OPERATIONS_H

#define PLAY_PLUGIN_OPERATIONS(OP) \
    OP(SetGlobalBaseTime, SetGlobalBaseTime, A, S, (TPLAY_BASE_TIME stBaseTime), (stBaseTime)) \
    OP(SetDecodeEngineEx, SetDecodeEngineEx, A, S, (int nEngine), (nEngine)) \
    OP(SetDecodeERC, SetDecodeERC, A, S, (int nErc), (nErc)) \
    OP(GetDecodeEngine, GetDecodeEngine, A, S, (void* pEngine), (pEngine)) \
    OP(SetRunTimeInfoCallBack, SetRunTimeInfoCallBackEx, A, T, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(GetSourceBufferRemain, GetSourceBufferRemain, A, V, (), ()) \
    OP(GetBufferValue, GetBufferValue, A, V, (int nType), (nType)) \
    OP(ResetSourceBuffer, ResetSourceBuffer, A, P, (), ()) \
    OP(GetSpecialData, GetSpecialData, A, V, (), ()) \
    OP(GetSpecialDataEx, GetSpecialDataEx, A, V, (), ()) \
    OP(GetFilePlayPos, GetFilePlayPos, A, F, (), ()) \
    OP(SetFilePlayPos, SetFilePlayPos, A, P, (float fPos), (fPos)) \
    OP(GetFileTime, GetFileTime, A, V, (), ()) \
    OP(GetFileTotalFrames, GetFileTotalFrames, A, V, (), ()) \
    OP(GetFilePlayedFrames, GetFilePlayedFrames, A, V, (), ()) \
    OP(GetFilePlayedTime, GetFilePlayedTime, A, V, (), ()) \
    OP(GetFileCurrentFrame, GetFileCurrentFrame, A, V, (), ()) \
    OP(SetFileCurrentFrame, SetFileCurrentFrame, A, P, (uint64_t nFrame), (nFrame)) \
    OP(FileOneByOneBack, FileOneByOneBack, A, P, (), ()) \
    OP(PlayDisplayLostFrames, PlayDisplayLostFrames, A, P, (int nValue1, int nValue2, int nValue3), (nValue1, nValue2, nValue3)) \
    OP(PlaySetDecodeThreadNum, PlaySetDecodeThreadNum, A, P, (int nNum), (nNum)) \
    OP(Slow, Slow, A, P, (), ()) \
    OP(Fast, Fast, A, P, (), ()) \
    OP(Pause, Pause, A, P, (unsigned char bPause), (bPause)) \
    OP(OneByOne, OneByOne, A, P, (), ()) \
    OP(ReversePlay, ReversePlay, A, P, (), ()) \
    OP(RefreshPlay, RefreshPlay, A, P, (), ()) \
    OP(GetCurrentFrameRate, GetCurrentFrameRate, A, V, (), ()) \
    OP(GetVideoFormat, GetVideoFormat, A, E, (void* pFormat), (pFormat)) \
    OP(GetSystemFormat, GetSystemFormat, A, E, (void* pFormat), (pFormat)) \
    OP(SetPlayedTimeEx, SetPlayedTimeEx, A, P, (uint64_t nTime), (nTime)) \
    OP(GetPictureSize, GetPictureSize, A, P, (void* pWidth, void* pHeight), (pWidth, pHeight)) \
    OP(GetColorParam, GetColorParam, A, P, (void* pBrightness, void* pContrast, void* pSaturation, void* pHue), (pBrightness, pContrast, pSaturation, pHue)) \
    OP(SetColorParam, SetColorParam, A, P, (int nBrightness, int nContrast, int nSaturation, int nHue), (nBrightness, nContrast, nSaturation, nHue)) \
    OP(ThrowBFrameNum, ThrowBFrameNum, A, P, (int nNum), (nNum)) \
    OP(PlaySound, PlaySound, A, P, (), ()) \
    OP(StopSound, StopSound, A, P, (), ()) \
    OP(PlaySoundShare, PlaySoundShare, A, P, (), ()) \
    OP(StopSoundShare, StopSoundShare, A, P, (), ()) \
    OP(GetVolume, GetVolume, A, U, (), ()) \
    OP(SetVolume, SetVolume, A, P, (int nVolume), (nVolume)) \
    OP(AdjustWaveAudio, AdjustWaveAudio, A, P, (int nCoefficient), (nCoefficient)) \
    OP(SetDDrawDevice, SetDDrawDevice, A, P, (int nDevice), (nDevice)) \
    OP(SetSecretKey, SetSecretKey, A, P, (int nKeyType, void* pKey, int nKeyLen), (nKeyType, pKey, nKeyLen)) \
    OP(GetSoundStatus, GetSoundStatus, A, B, (), ()) \
    OP(LeaveDigitalZoom, LeaveDigitalZoom, A, P, (), ()) \
    OP(SetDisplayZoom, SetDisplayZoom, A, P, (void* pZoom), (pZoom)) \
    OP(SetDecodeFrameType, SetDecodeFrameType, A, P, (int nType), (nType)) \
    OP(SkipErrorData, SkipErrorData, A, P, (int bSkip), (bSkip)) \
    OP(SetDemuxModel, SetDemuxModel, A, P, (int nModel, int nValue), (nModel, nValue)) \
    OP(RenderPrivateData, RenderPrivateData, A, P, (int nType, unsigned char bRender), (nType, bRender)) \
    OP(RenderPrivateDataEx, RenderPrivateDataEx, A, P, (int nType, int nSubType, unsigned char bRender), (nType, nSubType, bRender)) \
    OP(GetPluginAbility, GetPluginAbility, X, P, (void* pAbility), (pAbility)) \
    OP(SetSycGroup, SetSycGroup, A, P, (int nGroup), (nGroup)) \
    OP(FEC_Enable, FEC_Enable, N, P, (), ()) \
    OP(FEC_Disable, FEC_Disable, N, P, (), ()) \
    OP(FEC_SetConfig, FEC_SetConfig, N, P, (int nConfig), (nConfig)) \
    OP(FEC_GetSubPort, FEC_GetSubPort, N, P, (void* pSubPort, int nPlace, int nCorrectType), (pSubPort, nPlace, nCorrectType)) \
    OP(FEC_DelSubPort, FEC_DelSubPort, N, P, (int nSubPort), (nSubPort)) \
    OP(FEC_SetParam, FEC_SetParam, N, P, (int nSubPort, void* pParam), (nSubPort, pParam)) \
    OP(FEC_GetParam, FEC_GetParam, N, P, (int nSubPort, void* pParam), (nSubPort, pParam)) \
    OP(FEC_SetWnd, FEC_SetWnd, N, P, (int nSubPort, void* hWnd), (nSubPort, hWnd)) \
    OP(FEC_SetViewParam, FEC_SetViewParam, N, P, (int nSubPort, int nType, float fValue), (nSubPort, nType, fValue)) \
    OP(FEC_GetViewParam, FEC_GetViewParam, N, P, (int nSubPort, int nType, void* pValue), (nSubPort, nType, pValue)) \
    OP(FEC_SetCorrectEffect, FEC_SetCorrectEffect, N, P, (int nSubPort, int nType, float fValue), (nSubPort, nType, fValue)) \
    OP(FEC_SetCallBack, FEC_SetCallBack, N, P, (int nSubPort, void* pfnCallback, void* pUser), (nSubPort, pfnCallback, pUser)) \
    OP(VIE_SetModuConfig, VIE_SetModuConfig, N, P, (int nModule, unsigned char bEnable), (nModule, bEnable)) \
    OP(VIE_SetRegion, VIE_SetRegion, N, P, (int nModule, void* pRegion), (nModule, pRegion)) \
    OP(VIE_GetModuConfig, VIE_GetModuConfig, N, P, (void* pConfig), (pConfig)) \
    OP(VIE_SetParaConfig, VIE_SetParaConfig, N, P, (void* pConfig), (pConfig)) \
    OP(VIE_GetParaConfig, VIE_GetParaConfig, N, P, (void* pConfig), (pConfig)) \
    OP(SetDisplayCallBackYUV, SetDisplayCallBackYuv, C, P, (void* pfnCallback, void* pUser), (pfnCallback, pUser)) \
    OP(SetPreRecordInfo, SetPreRecordInfo, C, P, (TPLAY_PRERECORD_INFO stInfo), (stInfo)) \
    OP(SR_SetConfig, SR_SetConfig, N, P, (int nType, void* pConfig), (nType, pConfig)) \
    OP(SR_GetConfig, SR_GetConfig, N, P, (int nType, void* pConfig), (nType, pConfig)) \
    OP(SR_Capture, SR_Capture, N, P, (int nType, void* pParam), (nType, pParam)) \
    OP(SR_Rotate, SR_Rotate, N, P, (void* pParam), (pParam)) \
    OP(SetRotateAngle, SetRotateAngle, N, P, (int nAngle), (nAngle)) \
    OP(NotifySyncPosition, NotifySyncPosition, N, P, (), ()) \
    OP(SetDisplayRegion, SetDisplayRegion, N, P, (int nRegion, void* pRect, void* hWnd, unsigned char bEnable), (nRegion, pRect, hWnd, bEnable)) \
    OP(SetEncryptTypeCallBack, SetEncryptTypeCallBack, Z, P, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(SetAdditionDataCallBack, SetAdditionDataCallBack, Z, P, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(SetRenderNodeCallBack, SetRenderNodeCallBack, Z, P, (int nType, void* pValue, void* pfnCallback, void* pUser), (nType, pValue, pfnCallback, pUser)) \
    OP(SetOverlayPriInfoFlag, SetOverlayPriInfoFlag, Z, P, (int nType, unsigned char bEnable), (nType, bEnable)) \
    OP(GetJPEG, GetJPEG, Z, P, (void* pBuf, int nBufSize, void* pJpegSize), (pBuf, nBufSize, pJpegSize)) \
    OP(GetBMP, GetBMP, Z, P, (void* pBuf, int nBufSize, void* pBmpSize), (pBuf, nBufSize, pBmpSize)) \
    OP(ConvertToJpegFile, ConvertToJpegFile, X, P, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(ConvertToBmpFile, ConvertToBmpFile, X, P, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(SetJpegQuality, SetJpegQuality, X, P, (int nQuality), (nQuality)) \
    OP(RegisterDisplayCallBack, SetDisplayCallBack, Z, P, (void* pfnCallback, void* pUser), (pfnCallback, pUser)) \
    OP(AutoRefreshPlay, AutoRefreshPlay, N, P, (unsigned char bAutoRefresh, int nInterval), (bAutoRefresh, nInterval)) \
    OP(GetRenderNode, GetRenderNode, N, P, (int nValue1, int nValue2, int nValue3, void* pValue4, void* pValue5), (nValue1, nValue2, nValue3, pValue4, pValue5)) \
    OP(SetSupplementaryTimeZone, SetSupplementaryTimeZone, N, P, (int nTimeZone), (nTimeZone)) \
    OP(GetSupplementaryTimeZone, GetSupplementaryTimeZone, N, P, (void* pTimeZone), (pTimeZone)) \
    OP(SetStretchPlay, SetStretchPlay, N, P, (int nValue1, int nValue2), (nValue1, nValue2)) \
    OP(SetStreamNoPlayEnd, SetStreamNoPlayEnd, N, P, (), ())

// The method's return type for each result code.
#define PLAY_RESULT_TYPE_S int
#define PLAY_RESULT_TYPE_P int
#define PLAY_RESULT_TYPE_V uint64_t
#define PLAY_RESULT_TYPE_U unsigned int
#define PLAY_RESULT_TYPE_B unsigned char
#define PLAY_RESULT_TYPE_F float
#define PLAY_RESULT_TYPE_E int
#define PLAY_RESULT_TYPE_T bool

#endif
