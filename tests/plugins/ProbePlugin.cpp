// The probe play plugin: every Play_* entry point, generated from the entry
// point list, records its call and behaves as the Probe_ controls set; the
// controls themselves follow at the end.
#include <cstring>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ProbeState.h"

// Which entry points leave the image is the variant's export list (see
// cmake/ProbeExports.cmake), so they are all marked visible here. A Windows
// build exports them through the list alone; only the controls, present in
// every variant, are marked for export in the source.
#if defined(_WIN32)
#define PROBE_ENTRY
#define PROBE_CONTROL __declspec(dllexport)
#else
#define PROBE_ENTRY __attribute__((visibility("default")))
#define PROBE_CONTROL __attribute__((visibility("default")))
#endif

namespace probe {
namespace {

// A float holds 0.5 exactly, so a test can compare the result without a tolerance.
constexpr float kDefaultPlayPos = 0.5f;
constexpr int64_t kDefaultLastError = 0x5A5A0001;
constexpr int64_t kDefaultVolume = 50;

// Brings an argument or result into the 64-bit form of the call log, chosen by type at compile
// time: an int of -1 becomes 0xFFFFFFFFFFFFFFFF, an unsigned 8-bit 0xFF stays 0xFF.
template <typename T>
uint64_t ToArg(const T& value)
{
    if constexpr (std::is_same_v<T, float>) {
        uint32_t nBits = 0;
        // Copies the bits instead of converting the value: 0.5f is logged as 0x3F000000, where a
        // cast would give 0.
        std::memcpy(&nBits, &value, sizeof nBits);
        return nBits;
    } else if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<uint64_t>(value);  // sign-extends signed values
    } else {
        return 0;  // a record by value: its bytes go to the blob
    }
}

void AppendBytes(std::vector<uint8_t>& vecBlob, const void* pData, std::size_t nLen)
{
    // A null pointer adds nothing even with a non-zero length, so the blob can be shorter than the
    // length argument of the same call.
    if (pData != nullptr && nLen != 0) {
        const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
        vecBlob.insert(vecBlob.end(), pBytes, pBytes + nLen);
    }
}

// Takes class types alone, since scalars and pointers are already in the argument array. The bytes
// are copied raw, padding included, so this suits plain records without owned memory.
template <typename T>
void AppendRecord(std::vector<uint8_t>& vecBlob, const T& value)
{
    if constexpr (std::is_class_v<T>) {
        AppendBytes(vecBlob, &value, sizeof value);
    }
}

// The bytes behind a call: records passed by value, the stream head and data,
// the path texts.
template <int kSlot, typename... Args>
std::vector<uint8_t> BlobOf(const Args&... args)
{
    // The bytes are copied while the caller is still inside the call, because it may reuse or
    // release its buffers once the entry point returns.
    std::vector<uint8_t> vecBlob;
    (AppendRecord(vecBlob, args), ...);
    // The slot is tested at compile time because for other signatures arguments 1 and 2 need not
    // exist or be a pointer and a length.
    if constexpr (kSlot == kSlot_OpenStream || kSlot == kSlot_InputStreamData) {
        const auto tupArgs = std::tie(args...);
        AppendBytes(vecBlob, std::get<1>(tupArgs), static_cast<std::size_t>(std::get<2>(tupArgs)));
    } else if constexpr (kSlot == kSlot_OpenFile || kSlot == kSlot_StartSnapShot) {
        const char* pszText = std::get<1>(std::tie(args...));
        if (pszText != nullptr) {
            // The terminator is left out, so the blob's length is the text's length. An empty text
            // and a null one both give an empty blob; the logged pointer tells them apart.
            AppendBytes(vecBlob, pszText, std::strlen(pszText));
        }
    }
    return vecBlob;
}

template <typename Ret>
int64_t DefaultResult(int nSlot)
{
    switch (nSlot) {
    case kSlot_GetLastError:
        return kDefaultLastError;
    case kSlot_GetVolume:
        return kDefaultVolume;
    case kSlot_GetSoundStatus:
        return 1;
    case kSlot_SetRunTimeInfoCallBackEx:
        return 1;  // its low byte 1 is success
    default:
        // A uint64_t result marks a value query, so 1 reads as success there, while for the other
        // entry points 0 does.
        return std::is_same_v<Ret, uint64_t> ? 1 : 0;  // a value query's 0 is a failure
    }
}

// Decides whether a registration takes effect. For Play_SetRunTimeInfoCallBackEx the low byte
// alone counts: 0x101 is a success, 0x100 is not.
template <typename Ret>
bool Succeeded(int nSlot, Ret result)
{
    if (nSlot == kSlot_SetRunTimeInfoCallBackEx) {
        return (static_cast<uint64_t>(result) & 0xFF) == 1;
    }
    return result == 0;
}

// Carries out one entry point's behaviour. The choice is made with if constexpr so that each
// branch has to compile just for its own signature; args... fits Init, for instance, but not most
// other slots.
template <int kSlot, typename Ret, typename... Args>
Ret Behave(CProbeState& state, std::size_t nIndex, uint64_t nPort, const uint64_t* pArgs, Args... args)
{
    if constexpr (kSlot == kSlot_Init) {
        return state.Init(args..., nIndex);
    } else if constexpr (kSlot == kSlot_GetPlayHandle) {
        return reinterpret_cast<Ret>(static_cast<uintptr_t>(state.NewPort()));
    } else if constexpr (std::is_same_v<Ret, float>) {
        return state.FloatResult(kSlot, kDefaultPlayPos);
    } else {
        // The result is settled before the state changes. Fini, FreePort and FillAbility then run
        // whatever result a test has forced; a registration alone depends on it.
        const Ret result = static_cast<Ret>(state.IntResult(kSlot, DefaultResult<Ret>(kSlot)));
        if constexpr (kSlot == kSlot_Fini) {
            state.Fini();
        } else if constexpr (kSlot == kSlot_FreePlayHandle) {
            // This can block until callbacks running on other threads for the port have returned.
            state.FreePort(nPort);
        } else if constexpr (kSlot == kSlot_GetPluginAbility) {
            state.FillAbility(args...);
        } else if constexpr (CallbackKind(kSlot) != ECallbackKind::None) {
            // Every registration ends in (function, user pointer); a refused
            // registration changes nothing.
            constexpr std::size_t nArgs = sizeof...(Args);
            if (Succeeded(kSlot, result)) {
                // For arguments (port, function, user) nArgs is 3, so these are pArgs[1] and
                // pArgs[2]. An entry point whose registration ends differently would store the
                // wrong values.
                state.Register(kSlot, nPort, pArgs[nArgs - 2], pArgs[nArgs - 1]);
            }
        }
        return result;
    }
}

// The path of each Play_ call: log it, check it against the contract, act, then fill in the
// result. Logging first keeps the log in order of entry, so calls made from a callback come after
// the call they run inside. No lock is held between the steps.
template <int kSlot, typename Ret, typename... Args>
Ret Enter(Args... args)
{
    static_assert(sizeof...(Args) <= PROBE_MAX_ARGS, "PROBE_CALL holds too few arguments");
    CProbeState& state = CProbeState::Instance();
    // The extra 0 keeps the array from having length zero when an entry point takes no arguments;
    // it is not counted in the recorded argument count.
    const uint64_t aArgs[sizeof...(Args) + 1] = {ToArg(args)..., 0};
    const std::size_t nIndex = state.Record(kSlot, aArgs, static_cast<int>(sizeof...(Args)), BlobOf<kSlot>(args...));
    uint64_t nPort = 0;
    if constexpr (TakesPort(kSlot)) {
        // Where an entry point takes a port, it is the first argument; for the others the port
        // stays 0 and is not looked up.
        nPort = aArgs[0];
    }
    // Has to come before Behave: the last Play_Fini lowers the init count to 0, and a later check
    // would report that very call as made without a Play_Init.
    state.CheckCall(kSlot, nPort);
    const Ret result = Behave<kSlot, Ret>(state, nIndex, nPort, aArgs, args...);
    // Until this line the logged result is 0, so a call that is still running shows 0 to a test
    // reading the log.
    state.SetResult(nIndex, ToArg(result));
    return result;
}

}  // namespace
}  // namespace probe

extern "C" {

// params and args arrive with their own parentheses, so args directly after the template name
// forms the call. The slot is a template argument, which lets Enter resolve its branches at
// compile time.
#define PROBE_DEFINE_ENTRY(slot, name, ret, params, args) \
    PROBE_ENTRY ret Play_##name params                    \
    {                                                     \
        return probe::Enter<slot, ret> args;              \
    }
PLAY_PLUGIN_ENTRY_POINTS(PROBE_DEFINE_ENTRY)
#undef PROBE_DEFINE_ENTRY

using probe::CProbeState;

PROBE_CONTROL const char* Probe_Variant(void)
{
    return probe::g_pszVariant;
}
PROBE_CONTROL void Probe_Reset(void)
{
    CProbeState::Instance().Reset();
}
PROBE_CONTROL void Probe_ForgetFreedPorts(void)
{
    CProbeState::Instance().ForgetFreedPorts();
}
PROBE_CONTROL void Probe_RestoreDefaults(void)
{
    CProbeState::Instance().RestoreDefaults();
}
PROBE_CONTROL int Probe_SlotOf(const char* pszName)
{
    return probe::SlotOf(pszName);
}
PROBE_CONTROL uint64_t Probe_ThreadTag(void)
{
    return probe::CurrentThreadTag();
}

PROBE_CONTROL void Probe_SetIdent(const char* pszIdent)
{
    CProbeState::Instance().SetIdent(pszIdent);
}
PROBE_CONTROL void Probe_QueueInit(int nResult, const char* pszIdent)
{
    CProbeState::Instance().QueueInit(nResult, pszIdent);
}
PROBE_CONTROL void Probe_SetNullPort(int bNullPort)
{
    CProbeState::Instance().SetNullPort(bNullPort != 0);
}
PROBE_CONTROL int Probe_SetReturn(const char* pszName, int64_t nValue)
{
    return CProbeState::Instance().SetReturn(pszName, nValue);
}
PROBE_CONTROL int Probe_QueueReturn(const char* pszName, int64_t nValue)
{
    return CProbeState::Instance().QueueReturn(pszName, nValue);
}
PROBE_CONTROL int Probe_SetReturnFloat(const char* pszName, float fValue)
{
    return CProbeState::Instance().SetReturnFloat(pszName, fValue);
}
PROBE_CONTROL int Probe_ClearReturn(const char* pszName)
{
    return CProbeState::Instance().ClearReturn(pszName);
}
PROBE_CONTROL void Probe_SetAbility(const void* pData, uint32_t nLen)
{
    CProbeState::Instance().SetAbility(pData, nLen);
}

PROBE_CONTROL int Probe_CallCount(void)
{
    return CProbeState::Instance().CallCount();
}
PROBE_CONTROL int Probe_GetCall(int nIndex, PROBE_CALL* pCall)
{
    return CProbeState::Instance().GetCall(nIndex, pCall);
}
PROBE_CONTROL int64_t Probe_GetCallBlob(int nIndex, void* pBuf, uint64_t nBufLen)
{
    return CProbeState::Instance().GetCallBlob(nIndex, pBuf, nBufLen);
}
PROBE_CONTROL int Probe_CountCalls(const char* pszName)
{
    return CProbeState::Instance().CountCalls(pszName);
}

PROBE_CONTROL int Probe_PortState(uint64_t nPort)
{
    return CProbeState::Instance().PortState(nPort);
}
PROBE_CONTROL int Probe_LivePorts(uint64_t* pPorts, int nMax)
{
    return CProbeState::Instance().LivePorts(pPorts, nMax);
}
PROBE_CONTROL int Probe_GetRegistration(uint64_t nPort, int nSlot, uint64_t* pFn, uint64_t* pUser)
{
    return CProbeState::Instance().GetRegistration(nPort, nSlot, pFn, pUser);
}
PROBE_CONTROL int Probe_FireCallback(uint64_t nPort, int nSlot, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)
{
    return CProbeState::Instance().Fire(nPort, nSlot, nArg1, nArg2, nArg3);
}
PROBE_CONTROL int Probe_StartFiring(uint64_t nPort, int nSlot, uint64_t nCount, uint64_t nArg1, uint64_t nArg2,
                                    uint64_t nArg3)
{
    return CProbeState::Instance().StartFiring(nPort, nSlot, nCount, nArg1, nArg2, nArg3);
}
PROBE_CONTROL uint64_t Probe_JoinFiring(void)
{
    // Without a stop request, a thread started with count 0 ends just when its port is freed, so
    // this call waits until then.
    return CProbeState::Instance().JoinFiring(false);
}
PROBE_CONTROL uint64_t Probe_StopFiring(void)
{
    // Raises the stop flag first, so endless firing threads finish after the callback they are in.
    return CProbeState::Instance().JoinFiring(true);
}

PROBE_CONTROL int Probe_ViolationCount(void)
{
    return CProbeState::Instance().ViolationCount();
}
PROBE_CONTROL int Probe_GetViolation(int nIndex, char* pBuf, int nBufLen)
{
    return CProbeState::Instance().GetViolation(nIndex, pBuf, nBufLen);
}

}  // extern "C"

// The definitions above must match the list the harness resolves them by.
#define PROBE_CHECK_CONTROL(ret, name, params) \
    static_assert(std::is_same_v<decltype(&name), PFN_##name>, #name " differs from ProbeApi.h");
// Compares each control's address type with its PFN_ typedef. A control that is listed but not
// defined above fails to compile here as well, because the header declares the typedefs and not
// the functions.
PROBE_CONTROLS(PROBE_CHECK_CONTROL)
#undef PROBE_CHECK_CONTROL
