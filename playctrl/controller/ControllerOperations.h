// The exports that pass the call gate, find the handle's plugin instance and
// hand it their arguments, one row each:
//   OP(Prefix, Operation, Kind, Gate store, Pointer check, (parameters), (their names))
// The export is Prefix_Operation; the controller operation of the same name
// takes the same parameters and hands those after the play handle to the
// plugin instance's operation of the same name. Kinds of result:
//   Status    0 when the instance returned 0, else -1
//   Count     the instance's value (0 is failure)
//   Volume    the instance's value (0xFFFFFFFF is failure)
//   Position  the instance's value (-1.0 is failure)
//   BoolTrue  true when the instance returned true (1)
//   BoolZero  true when the instance returned 0
//   Format    0 when the instance returned 0, else -1
// Gate store: the last error the gate leaves for a call that succeeds, Ok
// (TPLAY_OK) or Zero (0). Pointer check: the pointers that must not be null
// (TPLAY_ERR_PARAM, tested after the handle is found), or true.
// Written out elsewhere: handle creation and release, stream and file
// opening, input, the capability query, SaveFile (its path is tested before
// the handle), SetFrameAnalyzeParam (no gate) and TPlay_SR_Rotate.
#ifndef TOLM_CONTROLLER_CONTROLLER_OPERATIONS_H
#define TOLM_CONTROLLER_CONTROLLER_OPERATIONS_H

// One line per operation, however long: the table reads as a catalogue.
// clang-format off
#define TOLM_CONTROLLER_OPERATIONS(OP) \
    /* Stream set-up and decoding */ \
    OP(TPLAY, SetStreamOpenMode, Status, Ok, true, (int iPlayHandle, int nMode), (iPlayHandle, nMode)) \
    OP(TPLAY, SetGlobalBaseTime, Status, Ok, true, (int iPlayHandle, TPLAY_BASE_TIME stBaseTime), (iPlayHandle, stBaseTime)) \
    OP(TPLAY, SetDecodeEngineEx, Status, Ok, true, (int iPlayHandle, int nEngine), (iPlayHandle, nEngine)) \
    OP(TPLAY, SetDecodeERC, Status, Ok, true, (int iPlayHandle, int nErc), (iPlayHandle, nErc)) \
    OP(TPLAY, GetDecodeEngine, Status, Ok, true, (int iPlayHandle, void* pEngine), (iPlayHandle, pEngine)) \
    OP(TPLAY, SetDisplayBuf, Status, Ok, true, (int iPlayHandle, int nCount), (iPlayHandle, nCount)) \
    OP(TPLAY, PlayDisplayLostFrames, Status, Ok, true, (int iPlayHandle, int nValue1, int nValue2, int nValue3), (iPlayHandle, nValue1, nValue2, nValue3)) \
    OP(TPLAY, PlaySetDecodeThreadNum, Status, Ok, true, (int iPlayHandle, int nNum), (iPlayHandle, nNum)) \
    OP(TPLAY, ThrowBFrameNum, Status, Ok, true, (int iPlayHandle, int nNum), (iPlayHandle, nNum)) \
    OP(TPLAY, SetDecodeFrameType, Status, Ok, true, (int iPlayHandle, int nType), (iPlayHandle, nType)) \
    /* The 8-bit flag reaches the instance as a 32-bit integer of the same value. */ \
    OP(TPLAY, SkipErrorData, Status, Ok, true, (int iPlayHandle, unsigned char bSkip), (iPlayHandle, bSkip)) \
    OP(TPLAY, SetDemuxModel, Status, Ok, true, (int iPlayHandle, int nModel, int nValue), (iPlayHandle, nModel, nValue)) \
    OP(TPLAY, SetSycGroup, Status, Ok, true, (int iPlayHandle, int nGroup), (iPlayHandle, nGroup)) \
    OP(TPLAY, SetStreamNoPlayEnd, Status, Zero, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetSupplementaryTimeZone, Status, Zero, true, (int iPlayHandle, int nTimeZone), (iPlayHandle, nTimeZone)) \
    OP(TPLAY, GetSupplementaryTimeZone, Status, Zero, true, (int iPlayHandle, void* pTimeZone), (iPlayHandle, pTimeZone)) \
    /* Source buffer */ \
    OP(TPLAY, GetSourceBufferRemain, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetBufferValue, Count, Ok, true, (int iPlayHandle, int nType), (iPlayHandle, nType)) \
    OP(TPLAY, ResetSourceBuffer, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetSpecialData, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetSpecialDataEx, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    /* Recording */ \
    OP(TPLAY, CloseSaveFile, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPlay, SetPreRecordCallBack, Status, Ok, true, (int iPlayHandle, TPLAY_PRE_RECORD_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPlay, SetPreRecordInfo, Status, Ok, true, (int iPlayHandle, TPLAY_PRERECORD_INFO stInfo), (iPlayHandle, stInfo)) \
    /* File position */ \
    OP(TPLAY, GetFilePlayPos, Position, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetFilePlayPos, Status, Ok, true, (int iPlayHandle, float fPos), (iPlayHandle, fPos)) \
    OP(TPLAY, GetFileTime, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetFileTotalFrames, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetFilePlayedFrames, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetFilePlayedTime, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetFileCurrentFrame, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetFileCurrentFrame, Status, Ok, true, (int iPlayHandle, uint64_t nFrame), (iPlayHandle, nFrame)) \
    OP(TPLAY, FileOneByOneBack, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetPlayedTimeEx, Status, Ok, true, (int iPlayHandle, uint64_t nTime), (iPlayHandle, nTime)) \
    /* Playback */ \
    OP(TPLAY, Play, Status, Ok, true, (int iPlayHandle, void* hWnd), (iPlayHandle, hWnd)) \
    OP(TPLAY, Stop, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, Slow, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, Fast, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, Pause, Status, Ok, true, (int iPlayHandle, unsigned char bPause), (iPlayHandle, bPause)) \
    OP(TPLAY, OneByOne, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, ReversePlay, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, RefreshPlay, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, AutoRefreshPlay, BoolZero, Zero, true, (int iPlayHandle, unsigned char bAutoRefresh, int nInterval), (iPlayHandle, bAutoRefresh, nInterval)) \
    /* The plugin's entry point is given the port alone. */ \
    OP(TPLAY, NotifySyncPosition, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetStretchPlay, Status, Zero, true, (int iPlayHandle, int nValue1, int nValue2), (iPlayHandle, nValue1, nValue2)) \
    /* Stream information */ \
    OP(TPLAY, GetCurrentFrameRate, Count, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetVideoFormat, Format, Ok, true, (int iPlayHandle, void* pFormat), (iPlayHandle, pFormat)) \
    OP(TPLAY, GetSystemFormat, Format, Ok, true, (int iPlayHandle, void* pFormat), (iPlayHandle, pFormat)) \
    OP(TPLAY, GetPictureSize, Status, Ok, pWidth && pHeight, (int iPlayHandle, int* pWidth, int* pHeight), (iPlayHandle, pWidth, pHeight)) \
    /* Display */ \
    OP(TPLAY, GetColorParam, Status, Ok, pBrightness && pContrast && pSaturation && pHue, (int iPlayHandle, int* pBrightness, int* pContrast, int* pSaturation, int* pHue), (iPlayHandle, pBrightness, pContrast, pSaturation, pHue)) \
    OP(TPLAY, SetColorParam, Status, Ok, true, (int iPlayHandle, int nBrightness, int nContrast, int nSaturation, int nHue), (iPlayHandle, nBrightness, nContrast, nSaturation, nHue)) \
    OP(TPLAY, SetDDrawDevice, Status, Ok, true, (int iPlayHandle, int nDevice), (iPlayHandle, nDevice)) \
    OP(TPLAY, EnterDigitalZoom, Status, Ok, true, (int iPlayHandle, void* hWnd, TPLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser), (iPlayHandle, hWnd, pfnCallback, pUser)) \
    OP(TPLAY, LeaveDigitalZoom, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetDisplayZoom, Status, Ok, pZoom, (int iPlayHandle, void* pZoom), (iPlayHandle, pZoom)) \
    OP(TPLAY, SetDisplayRegion, Status, Ok, true, (int iPlayHandle, int nRegion, void* pRect, void* hWnd, unsigned char bEnable), (iPlayHandle, nRegion, pRect, hWnd, bEnable)) \
    OP(TPLAY, SetRotateAngle, Status, Ok, true, (int iPlayHandle, int nAngle), (iPlayHandle, nAngle)) \
    OP(TPLAY, RenderPrivateData, Status, Ok, true, (int iPlayHandle, int nType, unsigned char bRender), (iPlayHandle, nType, bRender)) \
    OP(TPLAY, RenderPrivateDataEx, Status, Ok, true, (int iPlayHandle, int nType, int nSubType, unsigned char bRender), (iPlayHandle, nType, nSubType, bRender)) \
    OP(TPLAY, SetOverlayPriInfoFlag, Status, Ok, true, (int iPlayHandle, int nType, unsigned char bEnable), (iPlayHandle, nType, bEnable)) \
    OP(TPLAY, SetWindowType, Status, Zero, true, (int iPlayHandle, int nWndType, int nDecodeType, int nDisplayEngine), (iPlayHandle, nWndType, nDecodeType, nDisplayEngine)) \
    OP(TPLAY, GetRenderNode, BoolZero, Zero, true, (int iPlayHandle, int nValue1, int nValue2, int nValue3, void* pValue4, void* pValue5), (iPlayHandle, nValue1, nValue2, nValue3, pValue4, pValue5)) \
    /* Audio */ \
    OP(TPLAY, PlaySound, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, StopSound, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, PlaySoundShare, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, StopSoundShare, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetVolume, Volume, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, SetVolume, Status, Ok, true, (int iPlayHandle, int nVolume), (iPlayHandle, nVolume)) \
    OP(TPLAY, AdjustWaveAudio, Status, Ok, true, (int iPlayHandle, int nCoefficient), (iPlayHandle, nCoefficient)) \
    OP(TPLAY, GetSoundStatus, BoolTrue, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    /* Snapshots and pictures */ \
    OP(TPLAY, StartSnapShot, Status, Ok, pszSavePath, (int iPlayHandle, const char* pszSavePath, TPLAY_SNAPSHOT_CB pfnCallback, void* pUser), (iPlayHandle, pszSavePath, pfnCallback, pUser)) \
    OP(TPLAY, StopSnapShot, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, GetJPEG, Status, Ok, true, (int iPlayHandle, void* pBuf, int nBufSize, void* pJpegSize), (iPlayHandle, pBuf, nBufSize, pJpegSize)) \
    OP(TPLAY, GetBMP, Status, Ok, true, (int iPlayHandle, void* pBuf, int nBufSize, void* pBmpSize), (iPlayHandle, pBuf, nBufSize, pBmpSize)) \
    OP(TPLAY, ConvertToJpegFile, Status, Ok, true, (int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (iPlayHandle, pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(TPLAY, ConvertToBmpFile, Status, Ok, true, (int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile), (iPlayHandle, pBuf, nSize, nWidth, nHeight, nType, pszFile)) \
    OP(TPLAY, SetJpegQuality, Status, Ok, true, (int iPlayHandle, int nQuality), (iPlayHandle, nQuality)) \
    /* Callback registration */ \
    OP(TPLAY, SetDrawCallback, Status, Ok, true, (int iPlayHandle, TPLAY_DRAW_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetIVSDrawCallback, Status, Ok, true, (int iPlayHandle, TPLAY_IVS_DRAW_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetTransFormatCallback, Status, Ok, true, (int iPlayHandle, TPLAY_TRANS_FORMAT_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetFileEndCallback, Status, Ok, pfnCallback, (int iPlayHandle, TPLAY_FILE_END_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetEncTypeChangeCallBack, Status, Ok, pfnCallback, (int iPlayHandle, TPLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetDecodeDataCallBack, Status, Ok, pfnCallback, (int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetDisplayCallBackYUV, Status, Ok, pfnCallback, (int iPlayHandle, void* pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetDecodeDataCallBackEx, Status, Ok, pfnCallback, (int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetEncryptTypeCallBack, Status, Ok, true, (int iPlayHandle, int nType, void* pfnCallback, void* pUser), (iPlayHandle, nType, pfnCallback, pUser)) \
    OP(TPLAY, SetAdditionDataCallBack, Status, Ok, true, (int iPlayHandle, int nType, void* pfnCallback, void* pUser), (iPlayHandle, nType, pfnCallback, pUser)) \
    OP(TPLAY, SetRenderNodeCallBack, Status, Ok, true, (int iPlayHandle, int nType, void* pValue, void* pfnCallback, void* pUser), (iPlayHandle, nType, pValue, pfnCallback, pUser)) \
    OP(TPLAY, RegisterDisplayCallBack, BoolZero, Zero, true, (int iPlayHandle, void* pfnCallback, void* pUser), (iPlayHandle, pfnCallback, pUser)) \
    OP(TPLAY, SetRunTimeInfoCallBack, BoolTrue, Ok, pfnCallback, (int iPlayHandle, int nType, void* pfnCallback, void* pUser), (iPlayHandle, nType, pfnCallback, pUser)) \
    /* Stream decryption */ \
    OP(TPLAY, SetSecretKey, Status, Ok, pKey, (int iPlayHandle, int nKeyType, void* pKey, int nKeyLen), (iPlayHandle, nKeyType, pKey, nKeyLen)) \
    /* Fisheye correction */ \
    OP(TPLAY, FEC_Enable, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, FEC_Disable, Status, Ok, true, (int iPlayHandle), (iPlayHandle)) \
    OP(TPLAY, FEC_SetConfig, Status, Ok, true, (int iPlayHandle, int nConfig), (iPlayHandle, nConfig)) \
    OP(TPLAY, FEC_GetSubPort, Status, Ok, pSubPort, (int iPlayHandle, void* pSubPort, int nPlace, int nCorrectType), (iPlayHandle, pSubPort, nPlace, nCorrectType)) \
    OP(TPLAY, FEC_DelSubPort, Status, Ok, true, (int iPlayHandle, int nSubPort), (iPlayHandle, nSubPort)) \
    OP(TPLAY, FEC_SetParam, Status, Ok, pParam, (int iPlayHandle, int nSubPort, void* pParam), (iPlayHandle, nSubPort, pParam)) \
    OP(TPLAY, FEC_GetParam, Status, Ok, pParam, (int iPlayHandle, int nSubPort, void* pParam), (iPlayHandle, nSubPort, pParam)) \
    OP(TPLAY, FEC_SetWnd, Status, Ok, true, (int iPlayHandle, int nSubPort, void* hWnd), (iPlayHandle, nSubPort, hWnd)) \
    OP(TPLAY, FEC_GetViewParam, Status, Ok, true, (int iPlayHandle, int nSubPort, int nType, void* pValue), (iPlayHandle, nSubPort, nType, pValue)) \
    OP(TPLAY, FEC_SetViewParam, Status, Ok, true, (int iPlayHandle, int nSubPort, int nType, float fValue), (iPlayHandle, nSubPort, nType, fValue)) \
    OP(TPLAY, FEC_SetCorrectEffect, Status, Ok, true, (int iPlayHandle, int nSubPort, int nType, float fValue), (iPlayHandle, nSubPort, nType, fValue)) \
    OP(TPLAY, FEC_SetCallBack, Status, Ok, true, (int iPlayHandle, int nSubPort, void* pfnCallback, void* pUser), (iPlayHandle, nSubPort, pfnCallback, pUser)) \
    /* Video image enhancement */ \
    OP(TPLAY, VIE_SetModuConfig, Status, Ok, true, (int iPlayHandle, int nModule, unsigned char bEnable), (iPlayHandle, nModule, bEnable)) \
    OP(TPLAY, VIE_SetRegion, Status, Ok, true, (int iPlayHandle, int nModule, void* pRegion), (iPlayHandle, nModule, pRegion)) \
    OP(TPLAY, VIE_GetModuConfig, Status, Ok, true, (int iPlayHandle, void* pConfig), (iPlayHandle, pConfig)) \
    OP(TPLAY, VIE_SetParaConfig, Status, Ok, true, (int iPlayHandle, void* pConfig), (iPlayHandle, pConfig)) \
    OP(TPLAY, VIE_GetParaConfig, Status, Ok, true, (int iPlayHandle, void* pConfig), (iPlayHandle, pConfig)) \
    /* Super resolution */ \
    OP(TPLAY, SR_SetConfig, Status, Ok, true, (int iPlayHandle, int nType, void* pConfig), (iPlayHandle, nType, pConfig)) \
    OP(TPLAY, SR_GetConfig, Status, Ok, true, (int iPlayHandle, int nType, void* pConfig), (iPlayHandle, nType, pConfig)) \
    OP(TPLAY, SR_Capture, Status, Ok, true, (int iPlayHandle, int nType, void* pParam), (iPlayHandle, nType, pParam)) \
    OP(TPLAY, SR_Rotate, Status, Ok, true, (int iPlayHandle, void* pParam), (iPlayHandle, pParam))
// clang-format on

#endif
