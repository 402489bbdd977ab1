// The exports that take the call gate and hand their arguments to the
// controller's operation of the same name.
#include "CallGate.h"
#include "Log.h"
#include "ControllerKinds.h"
#include "ControllerOperations.h"
#include "TolmPlayctrl.h"
#include "tolm_playctrl.h"

using gate::Gated;
using gate::KStatus;

namespace {

// The call gate's kind for each kind of controller result, one line each.
// clang-format off
template <class TKind> struct CGateOf;
// CGateOf has no general definition, so a controller kind without a line here fails to compile
// instead of getting a wrong failure value.
template <> struct CGateOf<controlkind::CStatus> { using Type = gate::KStatus; };
template <> struct CGateOf<controlkind::CCount> { using Type = gate::KCount; };
template <> struct CGateOf<controlkind::CVolume> { using Type = gate::KVolume; };
template <> struct CGateOf<controlkind::CPosition> { using Type = gate::KFloat; };
template <> struct CGateOf<controlkind::CBoolTrue> { using Type = gate::KBool; };
template <> struct CGateOf<controlkind::CBoolZero> { using Type = gate::KBool; };
// The one status kind here that answers 0 before initialisation, though it still answers -1 when
// an exception escapes.
template <> struct CGateOf<controlkind::CFormat> { using Type = gate::KFormat; };
// clang-format on

}  // namespace

extern "C" {

// Builds one export from one entry of the operation list. params and names arrive with their
// parentheses: prefix TPLAY, op Stop, params (int iPlayHandle) and names (iPlayHandle) give
// TPLAY_Stop(int iPlayHandle), which calls GetPlayctrl().Stop(iPlayHandle). kind picks both the
// return type and the gate kind, start picks kStoreOk or kStoreZero, and check is not used here.
#define TOLM_DEFINE_EXPORT(prefix, op, kind, start, check, params, names)                         \
    TPLAY_API controlkind::C##kind::Type prefix##_##op params                                     \
    {                                                                                             \
        return Gated<CGateOf<controlkind::C##kind>::Type>([&] { return GetPlayctrl().op names; }, \
                                                          gate::kStore##start);                   \
    }
TOLM_CONTROLLER_OPERATIONS(TOLM_DEFINE_EXPORT)
#undef TOLM_DEFINE_EXPORT

TPLAY_API int TPLAY_GetPlayHandle(const char* pszDecodeId)
{
    // Capturing by reference is fine in these exports, as the gate runs the body before it
    // returns.
    return Gated<KStatus>([&] { return GetPlayctrl().GetPlayHandle(pszDecodeId); });
}

TPLAY_API int TPLAY_FreePlayHandle(int iPlayHandle)
{
    return Gated<KStatus>([&] { return GetPlayctrl().FreePlayHandle(iPlayHandle); });
}

TPLAY_API int TPLAY_OpenFile(int iPlayHandle, const char* pszFileName)
{
    return Gated<KStatus>([&] { return GetPlayctrl().OpenFile(iPlayHandle, pszFileName); });
}

TPLAY_API int TPLAY_SaveFile(int iPlayHandle, const char* pszFileName)
{
    return Gated<KStatus>([&] { return GetPlayctrl().SaveFile(iPlayHandle, pszFileName); });
}

TPLAY_API int TPLAY_OpenStream(int iPlayHandle, unsigned char* pMediaHead, int iMediaHeadLen, uint64_t nBufSize)
{
    return Gated<KStatus>([&] {
        return GetPlayctrl().OpenStream(iPlayHandle, pMediaHead, static_cast<unsigned int>(iMediaHeadLen), nBufSize);
    });
}

TPLAY_API int TPLAY_InputStreamData(int iPlayHandle, unsigned char* pData, uint64_t nSize)
{
    // Tested ahead of the gate only so that the refused chunk gets a log line; the result is the
    // same -1 the gate would give.
    if (!gate::IsInitialized()) {
        TOLM_LOG_DEBUG("ZENTANA_InputData fail, iPlayHandle:%d, nBufSize:%llu", iPlayHandle,
                       static_cast<unsigned long long>(nSize));
        return -1;
    }
    return Gated<KStatus>([&] { return GetPlayctrl().InputStreamData(iPlayHandle, pData, nSize); });
}

TPLAY_API int TPLAY_InputTransformData(int iPlayHandle, int nDataType, unsigned char* pData, uint64_t nSize)
{
    return Gated<KStatus>([&] {
        return GetPlayctrl().InputTransformData(iPlayHandle, static_cast<unsigned int>(nDataType), pData, nSize);
    });
}

// No gate: before TPLAY_Init the handle table is empty and the call fails
// as for an unknown handle.
TPLAY_API int TPLAY_SetFrameAnalyzeParam(int iPlayHandle, int nParserBufSize, int nHeaderBufSize, int nCacheBufSize,
                                         int nHeaderDataType, int nChunkSize, unsigned char bEnable)
{
    // The last error is still reset to TPLAY_OK first. Before TPLAY_Init a caller cannot read the
    // code stored by the failure, since TPLAY_GetLastError then answers TPLAY_ERR_NOT_INIT.
    return gate::Ungated<KStatus>([&] {
        return GetPlayctrl().SetFrameAnalyzeParam(iPlayHandle, nParserBufSize, nHeaderBufSize, nCacheBufSize,
                                                  nHeaderDataType, nChunkSize, bEnable);
    });
}

TPLAY_API int TPlay_SR_Rotate(int iPlayHandle, void* pParam)
{
    // Forwards to the other export rather than to the controller, so both spellings share one gate
    // pass, result and last error.
    return TPLAY_SR_Rotate(iPlayHandle, pParam);
}

// Answers TPLAY_ERR_NOT_INIT as its result while the library is not initialised.
TPLAY_API int TPLAY_GetSdkAbility(TPLAY_SDK_ABILITY* pstAbility)
{
    // TPLAY_ERR_NOT_INIT is positive as an int (239609652), so callers must compare the result
    // with 0; a test for negative values would miss it.
    return Gated<gate::KAbility>([&] { return GetPlayctrl().GetSdkAbility(pstAbility); });
}

}  // extern "C"
