// The plugin operations that only check, call one entry point and turn its
// result into theirs, one row each:
//   OP(Method, Entry point (Play_ + name), Check, Result, (parameters), (arguments))
// Check: an enumerator of CPlayPlugin::ECheck (PlayPlugin.h), the test before
// the call; its name says what a null port does. Result: a convention of
// PluginResults.h (plugincall::C + name), how the entry point's value becomes
// the method's value and its type; a plugin failure also stores the plugin's
// code.
// Operations with state of their own (Play, Stop, snapshots, digital zoom,
// the deferred settings, the callbacks the instance trampolines, stream and
// file handling) are written out in PlayPlugin.cpp.
#ifndef TOLM_PLUGININSTANCE_PLUGIN_OPERATIONS_H
#define TOLM_PLUGININSTANCE_PLUGIN_OPERATIONS_H

// One line per operation, however long: the table reads as a catalogue.
// clang-format off
#define PLAY_PLUGIN_OPERATIONS(OP) \
    OP(SetGlobalBaseTime, SetGlobalBaseTime, kPortRequired, Status, (TPLAY_BASE_TIME stBaseTime), (stBaseTime)) \
    OP(SetDecodeEngineEx, SetDecodeEngineEx, kPortRequired, Status, (int nEngine), (nEngine)) \
    OP(SetDecodeERC, SetDecodeERC, kPortRequired, Status, (int nErc), (nErc)) \
    OP(GetDecodeEngine, GetDecodeEngine, kPortRequired, Status, (void* pEngine), (pEngine)) \
    OP(SetRunTimeInfoCallBack, SetRunTimeInfoCallBackEx, kPortRequired, LowByteOne, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(GetSourceBufferRemain, GetSourceBufferRemain, kPortRequired, Count, (), ()) \
    OP(GetBufferValue, GetBufferValue, kPortRequired, Count, (int nType), (nType)) \
    OP(ResetSourceBuffer, ResetSourceBuffer, kPortRequired, StatusAsIs, (), ()) \
    OP(GetSpecialData, GetSpecialData, kPortRequired, Count, (), ()) \
    OP(GetSpecialDataEx, GetSpecialDataEx, kPortRequired, Count, (), ()) \
    OP(GetFilePlayPos, GetFilePlayPos, kPortRequired, Position, (), ()) \
    OP(SetFilePlayPos, SetFilePlayPos, kPortRequired, StatusAsIs, (float fPos), (fPos)) \
    OP(GetFileTime, GetFileTime, kPortRequired, Count, (), ()) \
    OP(GetFileTotalFrames, GetFileTotalFrames, kPortRequired, Count, (), ()) \
    OP(GetFilePlayedFrames, GetFilePlayedFrames, kPortRequired, Count, (), ()) \
    OP(GetFilePlayedTime, GetFilePlayedTime, kPortRequired, Count, (), ()) \
    OP(GetFileCurrentFrame, GetFileCurrentFrame, kPortRequired, Count, (), ()) \
    OP(SetFileCurrentFrame, SetFileCurrentFrame, kPortRequired, StatusAsIs, (uint64_t nFrame), (nFrame)) \
    OP(FileOneByOneBack, FileOneByOneBack, kPortRequired, StatusAsIs, (), ()) \
    OP(PlayDisplayLostFrames, PlayDisplayLostFrames, kPortRequired, StatusAsIs, (int nValue1, int nValue2, int nValue3), (nValue1, nValue2, nValue3)) \
    OP(PlaySetDecodeThreadNum, PlaySetDecodeThreadNum, kPortRequired, StatusAsIs, (int nNum), (nNum)) \
    OP(Slow, Slow, kPortRequired, StatusAsIs, (), ()) \
    OP(Fast, Fast, kPortRequired, StatusAsIs, (), ()) \
    OP(Pause, Pause, kPortRequired, StatusAsIs, (unsigned char bPause), (bPause)) \
    OP(OneByOne, OneByOne, kPortRequired, StatusAsIs, (), ()) \
    OP(ReversePlay, ReversePlay, kPortRequired, StatusAsIs, (), ()) \
    OP(RefreshPlay, RefreshPlay, kPortRequired, StatusAsIs, (), ()) \
    OP(GetCurrentFrameRate, GetCurrentFrameRate, kPortRequired, Count, (), ()) \
    OP(GetVideoFormat, GetVideoFormat, kPortRequired, PluginCode, (void* pFormat), (pFormat)) \
    OP(GetSystemFormat, GetSystemFormat, kPortRequired, PluginCode, (void* pFormat), (pFormat)) \
    OP(SetPlayedTimeEx, SetPlayedTimeEx, kPortRequired, StatusAsIs, (uint64_t nTime), (nTime)) \
    OP(GetPictureSize, GetPictureSize, kPortRequired, StatusAsIs, (void* pWidth, void* pHeight), (pWidth, pHeight)) \
    OP(GetColorParam, GetColorParam, kPortRequired, StatusAsIs, (void* pBrightness, void* pContrast, void* pSaturation, void* pHue), (pBrightness, pContrast, pSaturation, pHue)) \
    OP(SetColorParam, SetColorParam, kPortRequired, StatusAsIs, (int nBrightness, int nContrast, int nSaturation, int nHue), (nBrightness, nContrast, nSaturation, nHue)) \
    OP(ThrowBFrameNum, ThrowBFrameNum, kPortRequired, StatusAsIs, (int nNum), (nNum)) \
    OP(PlaySound, PlaySound, kPortRequired, StatusAsIs, (), ()) \
    OP(StopSound, StopSound, kPortRequired, StatusAsIs, (), ()) \
    OP(PlaySoundShare, PlaySoundShare, kPortRequired, StatusAsIs, (), ()) \
    OP(StopSoundShare, StopSoundShare, kPortRequired, StatusAsIs, (), ()) \
    OP(GetVolume, GetVolume, kPortRequired, Volume, (), ()) \
    OP(SetVolume, SetVolume, kPortRequired, StatusAsIs, (int nVolume), (nVolume)) \
    OP(AdjustWaveAudio, AdjustWaveAudio, kPortRequired, StatusAsIs, (int nCoefficient), (nCoefficient)) \
    OP(SetDDrawDevice, SetDDrawDevice, kPortRequired, StatusAsIs, (int nDevice), (nDevice)) \
    OP(SetSecretKey, SetSecretKey, kPortRequired, StatusAsIs, (int nKeyType, void* pKey, int nKeyLen), (nKeyType, pKey, nKeyLen)) \
    OP(GetSoundStatus, GetSoundStatus, kPortRequired, Byte, (), ()) \
    OP(LeaveDigitalZoom, LeaveDigitalZoom, kPortRequired, StatusAsIs, (), ()) \
    OP(SetDisplayZoom, SetDisplayZoom, kPortRequired, StatusAsIs, (void* pZoom), (pZoom)) \
    OP(SetDecodeFrameType, SetDecodeFrameType, kPortRequired, StatusAsIs, (int nType), (nType)) \
    OP(SkipErrorData, SkipErrorData, kPortRequired, StatusAsIs, (int bSkip), (bSkip)) \
    OP(SetDemuxModel, SetDemuxModel, kPortRequired, StatusAsIs, (int nModel, int nValue), (nModel, nValue)) \
    OP(RenderPrivateData, RenderPrivateData, kPortRequired, StatusAsIs, (int nType, unsigned char bRender), (nType, bRender)) \
    OP(RenderPrivateDataEx, RenderPrivateDataEx, kPortRequired, StatusAsIs, (int nType, int nSubType, unsigned char bRender), (nType, nSubType, bRender)) \
    OP(GetPluginAbility, GetPluginAbility, kNoPortArg, StatusAsIs, (void* pAbility), (pAbility)) \
    OP(SetSycGroup, SetSycGroup, kPortRequired, StatusAsIs, (int nGroup), (nGroup)) \
    OP(FEC_Enable, FEC_Enable, kNullPortOk, StatusAsIs, (), ()) \
    OP(FEC_Disable, FEC_Disable, kNullPortOk, StatusAsIs, (), ()) \
    OP(FEC_SetConfig, FEC_SetConfig, kNullPortOk, StatusAsIs, (int nConfig), (nConfig)) \
    OP(FEC_GetSubPort, FEC_GetSubPort, kNullPortOk, StatusAsIs, (void* pSubPort, int nPlace, int nCorrectType), (pSubPort, nPlace, nCorrectType)) \
    OP(FEC_DelSubPort, FEC_DelSubPort, kNullPortOk, StatusAsIs, (int nSubPort), (nSubPort)) \
    OP(FEC_SetParam, FEC_SetParam, kNullPortOk, StatusAsIs, (int nSubPort, void* pParam), (nSubPort, pParam)) \
    OP(FEC_GetParam, FEC_GetParam, kNullPortOk, StatusAsIs, (int nSubPort, void* pParam), (nSubPort, pParam)) \
    OP(FEC_SetWnd, FEC_SetWnd, kNullPortOk, StatusAsIs, (int nSubPort, void* hWnd), (nSubPort, hWnd)) \
    OP(FEC_SetViewParam, FEC_SetViewParam, kNullPortOk, StatusAsIs, (int nSubPort, int nType, float fValue), (nSubPort, nType, fValue)) \
    OP(FEC_GetViewParam, FEC_GetViewParam, kNullPortOk, StatusAsIs, (int nSubPort, int nType, void* pValue), (nSubPort, nType, pValue)) \
    OP(FEC_SetCorrectEffect, FEC_SetCorrectEffect, kNullPortOk, StatusAsIs, (int nSubPort, int nType, float fValue), (nSubPort, nType, fValue)) \
    OP(FEC_SetCallBack, FEC_SetCallBack, kNullPortOk, StatusAsIs, (int nSubPort, void* pfnCallback, void* pUser), (nSubPort, pfnCallback, pUser)) \
    OP(VIE_SetModuConfig, VIE_SetModuConfig, kNullPortOk, StatusAsIs, (int nModule, unsigned char bEnable), (nModule, bEnable)) \
    OP(VIE_SetRegion, VIE_SetRegion, kNullPortOk, StatusAsIs, (int nModule, void* pRegion), (nModule, pRegion)) \
    OP(VIE_GetModuConfig, VIE_GetModuConfig, kNullPortOk, StatusAsIs, (void* pConfig), (pConfig)) \
    OP(VIE_SetParaConfig, VIE_SetParaConfig, kNullPortOk, StatusAsIs, (void* pConfig), (pConfig)) \
    OP(VIE_GetParaConfig, VIE_GetParaConfig, kNullPortOk, StatusAsIs, (void* pConfig), (pConfig)) \
    OP(SetDisplayCallBackYUV, SetDisplayCallBackYuv, kNullPortNoOp, StatusAsIs, (void* pfnCallback, void* pUser), (pfnCallback, pUser)) \
    OP(SetPreRecordInfo, SetPreRecordInfo, kNullPortNoOp, StatusAsIs, (TPLAY_PRERECORD_INFO stInfo), (stInfo)) \
    OP(SR_SetConfig, SR_SetConfig, kNullPortOk, StatusAsIs, (int nType, void* pConfig), (nType, pConfig)) \
    OP(SR_GetConfig, SR_GetConfig, kNullPortOk, StatusAsIs, (int nType, void* pConfig), (nType, pConfig)) \
    OP(SR_Capture, SR_Capture, kNullPortOk, StatusAsIs, (int nType, void* pParam), (nType, pParam)) \
    OP(SR_Rotate, SR_Rotate, kNullPortOk, StatusAsIs, (void* pParam), (pParam)) \
    OP(SetRotateAngle, SetRotateAngle, kNullPortOk, StatusAsIs, (int nAngle), (nAngle)) \
    OP(NotifySyncPosition, NotifySyncPosition, kNullPortOk, StatusAsIs, (), ()) \
    OP(SetDisplayRegion, SetDisplayRegion, kNullPortOk, StatusAsIs, (int nRegion, void* pRect, void* hWnd, unsigned char bEnable), (nRegion, pRect, hWnd, bEnable)) \
    OP(SetEncryptTypeCallBack, SetEncryptTypeCallBack, kNullPortErrNoPort, StatusAsIs, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(SetAdditionDataCallBack, SetAdditionDataCallBack, kNullPortErrNoPort, StatusAsIs, (int nType, void* pfnCallback, void* pUser), (nType, pfnCallback, pUser)) \
    OP(SetRenderNodeCallBack, SetRenderNodeCallBack, kNullPortErrNoPort, StatusAsIs, (int nType, void* pValue, void* pfnCallback, void* pUser), (nType, pValue, pfnCallback, pUser)) \
    OP(SetOverlayPriInfoFlag, SetOverlayPriInfoFlag, kNullPortErrNoPort, StatusAsIs, (int nType, unsigned char bEnable), (nType, bEnable)) \
    OP(GetJPEG, GetJPEG, kNullPortErrNoPort, StatusAsIs, (void* pBuf, int nBufSize, void* pJpegSize), (pBuf, nBufSize, pJpegSize)) \
    OP(GetBMP, GetBMP, kNullPortErrNoPort, StatusAsIs, (void* pBuf, int nBufSize, void* pBmpSize), (pBuf, nBufSize, pBmpSize)) \
    OP(ConvertToJpegFile, ConvertToJpegFile, kNoPortArg, StatusAsIs, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(ConvertToBmpFile, ConvertToBmpFile, kNoPortArg, StatusAsIs, (void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(SetJpegQuality, SetJpegQuality, kNoPortArg, StatusAsIs, (int nQuality), (nQuality)) \
    OP(RegisterDisplayCallBack, SetDisplayCallBack, kNullPortErrNoPort, StatusAsIs, (void* pfnCallback, void* pUser), (pfnCallback, pUser)) \
    OP(AutoRefreshPlay, AutoRefreshPlay, kNullPortOk, StatusAsIs, (unsigned char bAutoRefresh, int nInterval), (bAutoRefresh, nInterval)) \
    OP(GetRenderNode, GetRenderNode, kNullPortOk, StatusAsIs, (int nValue1, int nValue2, int nValue3, void* pValue4, void* pValue5), (nValue1, nValue2, nValue3, pValue4, pValue5)) \
    OP(SetSupplementaryTimeZone, SetSupplementaryTimeZone, kNullPortOk, StatusAsIs, (int nTimeZone), (nTimeZone)) \
    OP(GetSupplementaryTimeZone, GetSupplementaryTimeZone, kNullPortOk, StatusAsIs, (void* pTimeZone), (pTimeZone)) \
    OP(SetStretchPlay, SetStretchPlay, kNullPortOk, StatusAsIs, (int nValue1, int nValue2), (nValue1, nValue2)) \
    OP(SetStreamNoPlayEnd, SetStreamNoPlayEnd, kNullPortOk, StatusAsIs, (), ())
// clang-format on

#endif
