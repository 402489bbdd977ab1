// CProbeState: everything the probe plugin remembers, shared by its entry
// points (which record and behave) and its Probe_ controls (which set the
// behaviour and read the record). One instance per loaded image; the library
// loads the same file once per decode id, so all of them share it.
#ifndef TOLM_TEST_PROBE_STATE_H
#define TOLM_TEST_PROBE_STATE_H

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What leaves this plugin is its export list's choice, not the header's.
#ifndef TPLAY_PLUGIN_EXPORT
#define TPLAY_PLUGIN_EXPORT
#endif
#include "tolm_play_plugin.h"
#include "ProbeApi.h"

namespace probe {

enum ESlot {
#define PROBE_SLOT_ENUM(slot, name, ret, params, args) kSlot_##name = slot,
    PLAY_PLUGIN_ENTRY_POINTS(PROBE_SLOT_ENUM)
#undef PROBE_SLOT_ENUM
        kSlotCount = PLAY_PLUGIN_ENTRY_POINT_COUNT
};

// How a registered callback is called; the plugin passes the port value first
// and the user pointer last, with the kind's own arguments between.
enum class ECallbackKind { None, Draw, IvsDraw, Plain, DecodeData, Pointer, Snapshot, PassThrough };

constexpr ECallbackKind CallbackKind(int nSlot)
{
    switch (nSlot) {
    case kSlot_SetDrawCallback:
        return ECallbackKind::Draw;
    case kSlot_SetIVSDrawCallback:
        return ECallbackKind::IvsDraw;
    case kSlot_SetFileEndCallback:
    case kSlot_SetEncTypeChangeCallBack:
        return ECallbackKind::Plain;
    case kSlot_SetDecodeDataCallBack:
    case kSlot_SetDecodeDataCallBackEx:
        return ECallbackKind::DecodeData;
    case kSlot_SetPreRecordCallBack:
    case kSlot_EnterDigitalZoom:
        return ECallbackKind::Pointer;
    case kSlot_StartSnapShot:
        return ECallbackKind::Snapshot;
    case kSlot_SetRunTimeInfoCallBackEx:
    case kSlot_FEC_SetCallBack:
    case kSlot_SetDisplayCallBackYuv:
    case kSlot_SetEncryptTypeCallBack:
    case kSlot_SetAdditionDataCallBack:
    case kSlot_SetRenderNodeCallBack:
    case kSlot_SetDisplayCallBack:
        return ECallbackKind::PassThrough;
    default:
        return ECallbackKind::None;
    }
}

// Entry points that take no port as their first argument.
constexpr bool TakesPort(int nSlot)
{
    switch (nSlot) {
    case kSlot_Init:
    case kSlot_Fini:
    case kSlot_GetPlayHandle:
    case kSlot_GetPluginAbility:
    case kSlot_ConvertToJpegFile:
    case kSlot_ConvertToBmpFile:
    case kSlot_SetJpegQuality:
        return false;
    default:
        return true;
    }
}

extern const char* const g_pszVariant;
extern const char* const g_apszNames[kSlotCount];
extern const bool g_abFloatResult[kSlotCount];

int SlotOf(const char* pszName);
uint64_t CurrentThreadTag();

class CProbeState {
public:
    static CProbeState& Instance();
    ~CProbeState();
    CProbeState(const CProbeState&) = delete;
    CProbeState& operator=(const CProbeState&) = delete;

    // Call log. Record returns the index that SetResult and SetBlob complete.
    std::size_t Record(int nSlot, const uint64_t* pArgs, int nArgCount, std::vector<uint8_t> vecBlob);
    void SetResult(std::size_t nIndex, uint64_t nResult);
    void SetBlob(std::size_t nIndex, std::vector<uint8_t> vecBlob);
    void Reset();
    int CallCount();
    int GetCall(int nIndex, PROBE_CALL* pCall);
    int64_t GetCallBlob(int nIndex, void* pBuf, uint64_t nBufLen);
    int CountCalls(const char* pszName);

    // Contract checks run on every entry point call before it behaves.
    void CheckCall(int nSlot, uint64_t nPort);
    int ViolationCount();
    int GetViolation(int nIndex, char* pBuf, int nBufLen);

    // Behaviour of the entry points with state.
    int Init(char* pszIdent, std::size_t nCallIndex);
    void Fini();
    uint64_t NewPort();
    void FreePort(uint64_t nPort);
    void Register(int nSlot, uint64_t nPort, uint64_t nFn, uint64_t nUser);
    void FillAbility(void* pAbility);
    // Forced or default result of an entry point; nothing for a float one.
    int64_t IntResult(int nSlot, int64_t nDefault);
    float FloatResult(int nSlot, float fDefault);

    // Behaviour settings.
    void RestoreDefaults();
    void SetIdent(const char* pszIdent);
    void QueueInit(int nResult, const char* pszIdent);
    void SetNullPort(bool bNullPort);
    int SetReturn(const char* pszName, int64_t nValue);
    int SetReturnFloat(const char* pszName, float fValue);
    int QueueReturn(const char* pszName, int64_t nValue);
    int ClearReturn(const char* pszName);
    void SetAbility(const void* pData, uint32_t nLen);

    // Ports and callbacks.
    int PortState(uint64_t nPort);
    void ForgetFreedPorts();
    int LivePorts(uint64_t* pPorts, int nMax);
    int GetRegistration(uint64_t nPort, int nSlot, uint64_t* pFn, uint64_t* pUser);
    int Fire(uint64_t nPort, int nSlot, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3);
    int StartFiring(uint64_t nPort, int nSlot, uint64_t nCount, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3);
    uint64_t JoinFiring(bool bStop);

private:
    CProbeState();

    struct SRecord {
        PROBE_CALL stCall;
        std::vector<uint8_t> vecBlob;
    };
    struct SRegistration {
        uint64_t nFn = 0;
        uint64_t nUser = 0;
    };
    struct SPort {
        bool bLive = true;
        int iInFlight = 0;  // callbacks being delivered right now
        std::map<int, SRegistration> mapRegs;
    };
    struct SInitStep {
        int iResult = 0;
        bool bCurrentIdent = true;
        std::optional<std::string> optIdent;
    };

    void AddViolation(std::string strText);
    void RestoreDefaultsLocked();

    std::mutex m_mutex;
    std::condition_variable m_cvFired;  // an in-flight callback returned

    std::vector<SRecord> m_vecCalls;
    std::vector<std::string> m_vecViolations;

    std::optional<std::string> m_optIdent;
    std::deque<SInitStep> m_dqInitSteps;
    bool m_bNullPort = false;
    std::array<std::optional<int64_t>, kSlotCount> m_aForced;
    std::array<std::optional<float>, kSlotCount> m_aForcedFloat;
    std::array<std::deque<int64_t>, kSlotCount> m_aQueued;
    std::array<uint8_t, PLAY_PLUGIN_ABILITY_LEN> m_aAbility{};

    int m_iInitCount = 0;  // successful Play_Init calls not yet matched by Play_Fini
    uint64_t m_nPortsIssued = 0;
    std::map<uint64_t, SPort> m_mapPorts;
    std::vector<uint64_t> m_vecPortOrder;

    // Firing threads have their own lock: joining them under m_mutex would
    // keep them from finishing.
    std::mutex m_mutexThreads;
    std::vector<std::thread> m_vecThreads;
    std::atomic<bool> m_bStopFiring{false};
    std::atomic<uint64_t> m_nDelivered{0};
};

}  // namespace probe

#endif
