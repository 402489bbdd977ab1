/*
 * Keeps the probe's call log, contract violations, ports with their callback registrations, and
 * the results that tests force or queue. A Play_ call passes through Record, CheckCall, a
 * behaviour method and SetResult; each takes m_mutex for itself, so calls from several threads can
 * interleave between the steps. Callbacks run with m_mutex released, and a count per port of
 * callbacks in flight lets FreePort wait for them. Firing threads sit under a mutex of their own
 * and must be joined before the image is unloaded.
 */
#include "ProbeState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

// A variant changes its defaults at compile time; these are the probe's own.
#ifndef PROBE_VARIANT_NAME
#define PROBE_VARIANT_NAME "probe"
#endif
#ifndef PROBE_DEFAULT_IDENT
#define PROBE_DEFAULT_IDENT "decodeid_zent"
#endif
#ifndef PROBE_DEFAULT_INIT_RESULT
// Also the value Probe_ClearReturn puts back for Play_Init, whose default is stored as a forced
// result.
#define PROBE_DEFAULT_INIT_RESULT 0
#endif
#ifndef PROBE_DEFAULT_NULL_PORT
#define PROBE_DEFAULT_NULL_PORT 0
#endif

namespace probe {

const char* const g_pszVariant = PROBE_VARIANT_NAME;

// Indexed by slot number, so the entry point list has to name its entries in slot order.
const char* const g_apszNames[kSlotCount] = {
#define PROBE_NAME(slot, name, ret, params, args) "Play_" #name,
    PLAY_PLUGIN_ENTRY_POINTS(PROBE_NAME)
#undef PROBE_NAME
};

// Lets the controls, which get a name and not a type, tell at run time whether a slot takes its
// result from the float table or the integer one.
const bool g_abFloatResult[kSlotCount] = {
#define PROBE_FLOAT(slot, name, ret, params, args) std::is_same<ret, float>::value,
    PLAY_PLUGIN_ENTRY_POINTS(PROBE_FLOAT)
#undef PROBE_FLOAT
};

namespace {

// Ports look like pointers above 4 GiB, so a library that keeps a port in 32
// bits hands back a port the probe never gave out. The low 32 bits, which
// callbacks receive, are 0x1010, 0x1020, ...
constexpr uint64_t kPortBase = 0x00005EED00001000ull;
// Port n is kPortBase + 0x10 * n, and n keeps rising, so a freed port's value is not given out
// again and stays recognisable as freed.
constexpr uint64_t kPortStep = 0x10;

// Ports whose callbacks this thread is delivering right now, so that a
// Play_FreePlayHandle made from inside one of them does not wait for itself.
constexpr int kFiringDepth = 16;
// Used as a stack whose valid entries are those below t_iFiringDepth. A port appears once per
// nested delivery, so it can be in here several times.
thread_local uint64_t t_aFiring[kFiringDepth];
thread_local int t_iFiringDepth = 0;

// Starts at 1 because a thread's tag of 0 means that it has none yet.
std::atomic<uint64_t> g_nNextThreadTag{1};
thread_local uint64_t t_nThreadTag = 0;

std::string Hex(uint64_t nValue)
{
    char szBuf[32];
    std::snprintf(szBuf, sizeof szBuf, "0x%llx", static_cast<unsigned long long>(nValue));
    return szBuf;
}

void* AsPtr(uint64_t nValue)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(nValue));
}

// Turns the stored number back into a function of the type that belongs to the slot's kind;
// calling through a different type is undefined, so a new kind needs its own case here. Arguments
// a kind has no place for are dropped: Plain passes just the port and the user pointer.
void CallRegistered(int nSlot, uint64_t nFn, int iPort, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3, void* pUser)
{
    const uintptr_t uFn = static_cast<uintptr_t>(nFn);
    switch (CallbackKind(nSlot)) {
    case ECallbackKind::Draw:
        reinterpret_cast<PLAY_DRAW_CB>(uFn)(iPort, AsPtr(nArg1), pUser);
        break;
    case ECallbackKind::IvsDraw:
        reinterpret_cast<PLAY_IVS_DRAW_CB>(uFn)(iPort, AsPtr(nArg1), AsPtr(nArg2), AsPtr(nArg3), pUser);
        break;
    case ECallbackKind::Plain:
        reinterpret_cast<PLAY_FILE_END_CB>(uFn)(iPort, pUser);
        break;
    case ECallbackKind::DecodeData:
        // The second value is a length in this signature, so it is cut to an int and not passed as
        // a pointer.
        reinterpret_cast<PLAY_DECODE_DATA_CB>(uFn)(iPort, AsPtr(nArg1), static_cast<int>(nArg2), AsPtr(nArg3), pUser);
        break;
    case ECallbackKind::Pointer:
        reinterpret_cast<PLAY_PRE_RECORD_CB>(uFn)(iPort, AsPtr(nArg1), pUser);
        break;
    case ECallbackKind::Snapshot:
        reinterpret_cast<PLAY_SNAPSHOT_CB>(uFn)(iPort, static_cast<const char*>(AsPtr(nArg1)), static_cast<int>(nArg2),
                                                AsPtr(nArg3), pUser);
        break;
    case ECallbackKind::PassThrough:
        reinterpret_cast<PROBE_PASS_THROUGH_CB>(uFn)(iPort, AsPtr(nArg1), AsPtr(nArg2), AsPtr(nArg3), pUser);
        break;
    case ECallbackKind::None:
        break;
    }
}

}  // namespace

// Compares the full name, "Play_" included and case-sensitive. Callers use the -1 for null or
// unknown names to refuse a setting before they index a table with it.
int SlotOf(const char* pszName)
{
    if (pszName == nullptr) {
        return -1;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        if (std::strcmp(g_apszNames[i], pszName) == 0) {
            return i;
        }
    }
    return -1;
}

uint64_t CurrentThreadTag()
{
    // A thread gets its tag the first time it asks, so tags follow the order of first use and not
    // of thread creation.
    if (t_nThreadTag == 0) {
        t_nThreadTag = g_nNextThreadTag.fetch_add(1);
    }
    return t_nThreadTag;
}

CProbeState& CProbeState::Instance()
{
    // Built on first use, which the language makes safe across threads. Its destructor, run at
    // unload or exit, ends the firing threads.
    static CProbeState s_state;
    return s_state;
}

CProbeState::CProbeState()
{
    // No lock is needed, as no other thread can reach the object before its constructor ends.
    RestoreDefaultsLocked();
}

CProbeState::~CProbeState()
{
    // A thread left running would call into an unloaded image.
    JoinFiring(true);
}

// ---- Call log -------------------------------------------------------------

std::size_t CProbeState::Record(int nSlot, const uint64_t* pArgs, int nArgCount, std::vector<uint8_t> vecBlob)
{
    // Filled in before the lock is taken, so threads wait for each other just for the append. The
    // braces zero the result and the unused argument places.
    SRecord stRecord{};
    std::snprintf(stRecord.stCall.szName, sizeof stRecord.stCall.szName, "%s", g_apszNames[nSlot]);
    stRecord.stCall.nSlot = nSlot;
    stRecord.stCall.nArgCount = nArgCount;
    std::copy(pArgs, pArgs + nArgCount, stRecord.stCall.aArgs);
    stRecord.stCall.nThreadTag = CurrentThreadTag();
    stRecord.stCall.nBlobLen = vecBlob.size();
    stRecord.vecBlob = std::move(vecBlob);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecCalls.push_back(std::move(stRecord));
    // Read under the same lock as the append; after unlocking, another thread's call could already
    // have moved the size on.
    return m_vecCalls.size() - 1;
}

void CProbeState::SetResult(std::size_t nIndex, uint64_t nResult)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < m_vecCalls.size()) {  // a Probe_Reset may have run meanwhile
        m_vecCalls[nIndex].stCall.nResult = nResult;
    }
}

// For bytes that exist only after Record has run: Init uses it to log the text it wrote into the
// caller's buffer.
void CProbeState::SetBlob(std::size_t nIndex, std::vector<uint8_t> vecBlob)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < m_vecCalls.size()) {
        m_vecCalls[nIndex].stCall.nBlobLen = vecBlob.size();
        m_vecCalls[nIndex].vecBlob = std::move(vecBlob);
    }
}

void CProbeState::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clears the log and the violations alone; ports, registrations, the init count and the forced
    // results stay.
    m_vecCalls.clear();
    m_vecViolations.clear();
}

int CProbeState::CallCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_vecCalls.size());
}

int CProbeState::GetCall(int nIndex, PROBE_CALL* pCall)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pCall == nullptr || nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_vecCalls.size()) {
        return -1;
    }
    *pCall = m_vecCalls[nIndex].stCall;
    return 0;
}

int64_t CProbeState::GetCallBlob(int nIndex, void* pBuf, uint64_t nBufLen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_vecCalls.size()) {
        return -1;
    }
    const std::vector<uint8_t>& vecBlob = m_vecCalls[nIndex].vecBlob;
    // A null buffer skips the copy, so a caller can ask for the length first. With a 10-byte blob
    // and room for 4, 4 bytes are copied and 10 is returned.
    if (pBuf != nullptr && !vecBlob.empty()) {
        std::memcpy(pBuf, vecBlob.data(), std::min<uint64_t>(nBufLen, vecBlob.size()));
    }
    return static_cast<int64_t>(vecBlob.size());
}

int CProbeState::CountCalls(const char* pszName)
{
    // An unknown name gives -1, which no record carries, so the count is 0 and not an error.
    const int nSlot = SlotOf(pszName);
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_vecCalls.begin(), m_vecCalls.end(),
                                          [nSlot](const SRecord& r) { return r.stCall.nSlot == nSlot; }));
}

// ---- Contract checks ------------------------------------------------------

void CProbeState::AddViolation(std::string strText)
{
    // The caller must already hold m_mutex. Locking here would deadlock, since std::mutex cannot
    // be taken twice by one thread.
    m_vecViolations.push_back(std::move(strText));
}

// Notes violations without stopping the call; the entry point goes on and returns its usual
// result.
void CProbeState::CheckCall(int nSlot, uint64_t nPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string strName = g_apszNames[nSlot];
    // Play_Init is exempt because it is the call that raises the count from 0.
    if (nSlot != kSlot_Init && m_iInitCount == 0) {
        AddViolation(strName + ": called while no Play_Init has succeeded");
    }
    // A null port is passed on purpose by the operations that do not test the
    // port; Play_FreePlayHandle checks its own port.
    if (!TakesPort(nSlot) || nSlot == kSlot_FreePlayHandle || nPort == 0) {
        return;
    }
    const auto it = m_mapPorts.find(nPort);
    if (it == m_mapPorts.end()) {
        AddViolation(strName + ": unknown port " + Hex(nPort));
    } else if (!it->second.bLive) {
        AddViolation(strName +
                     (CallbackKind(nSlot) != ECallbackKind::None ? ": callback registered with freed port "
                                                                 : ": called with freed port ") +
                     Hex(nPort));
    }
}

int CProbeState::ViolationCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_vecViolations.size());
}

int CProbeState::GetViolation(int nIndex, char* pBuf, int nBufLen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_vecViolations.size()) {
        return -1;
    }
    const std::string& strText = m_vecViolations[nIndex];
    if (pBuf != nullptr && nBufLen > 0) {
        // Cuts the text to fit and always terminates it. The returned length leaves out the
        // terminator, so a full copy needs one byte more than that.
        std::snprintf(pBuf, static_cast<std::size_t>(nBufLen), "%s", strText.c_str());
    }
    return static_cast<int>(strText.size());
}

// ---- Entry points with state ----------------------------------------------

int CProbeState::Init(char* pszIdent, std::size_t nCallIndex)
{
    std::vector<uint8_t> vecWritten;
    int iResult = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SInitStep stStep;
        // A queued step is used up by one call and goes before the forced result, which stays in
        // place for the calls after the queue runs dry.
        if (!m_dqInitSteps.empty()) {
            stStep = m_dqInitSteps.front();
            m_dqInitSteps.pop_front();
        } else {
            stStep.iResult = static_cast<int>(m_aForced[kSlot_Init].value_or(PROBE_DEFAULT_INIT_RESULT));
        }
        // Bound by reference, so it has to be used under the lock: SetIdent could replace
        // m_optIdent otherwise.
        const std::optional<std::string>& optIdent = stStep.bCurrentIdent ? m_optIdent : stStep.optIdent;
        if (pszIdent != nullptr && optIdent) {
            // The terminator is written only when it fits: the buffer is all
            // the plugin may touch.
            const std::size_t nLen = std::min<std::size_t>(optIdent->size() + 1, PLAY_PLUGIN_IDENT_LEN);
            // The default text has 13 characters, so 14 bytes go out with the terminator. A text
            // of 15 characters fills the 15 bytes and leaves no room for one.
            std::memcpy(pszIdent, optIdent->c_str(), nLen);
            vecWritten.assign(pszIdent, pszIdent + nLen);
        }
        iResult = stStep.iResult;
        // The text has been written by now whatever the result, so a failing Play_Init can still
        // hand out an identification; just the count depends on success.
        if (iResult == 0) {
            ++m_iInitCount;
        }
    }
    // Done after the block above because SetBlob takes m_mutex itself.
    SetBlob(nCallIndex, std::move(vecWritten));
    return iResult;
}

void CProbeState::Fini()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An extra Play_Fini leaves the count at 0; CheckCall has reported it by then.
    if (m_iInitCount > 0) {
        --m_iInitCount;
        // The last Play_Fini: every port given out must be back by now.
        if (m_iInitCount == 0) {
            for (const uint64_t nPort : m_vecPortOrder) {
                // The lookup adds no entry: NewPort puts a port into both the list and the map,
                // and ForgetFreedPorts takes it out of both.
                if (m_mapPorts[nPort].bLive) {
                    AddViolation("Play_Fini: port " + Hex(nPort) + " never returned");
                }
            }
        }
    }
}

uint64_t CProbeState::NewPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bNullPort) {
        return 0;
    }
    // Raised before use, so the first port ends in 0x1010 and none equals the base itself.
    ++m_nPortsIssued;
    const uint64_t nPort = kPortBase + kPortStep * m_nPortsIssued;
    m_mapPorts[nPort] = SPort{};
    m_vecPortOrder.push_back(nPort);
    return nPort;
}

void CProbeState::FreePort(uint64_t nPort)
{
    // A unique_lock because the wait below must release the mutex; Fire needs it to lower the
    // count being waited for.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (nPort == 0) {
        AddViolation("Play_FreePlayHandle: null port");
        return;
    }
    const auto it = m_mapPorts.find(nPort);
    if (it == m_mapPorts.end()) {
        AddViolation("Play_FreePlayHandle: unknown port " + Hex(nPort));
        return;
    }
    SPort& stPort = it->second;
    if (!stPort.bLive) {
        AddViolation("Play_FreePlayHandle: port " + Hex(nPort) + " freed twice");
        return;
    }
    // Marked freed before the wait: from here on Fire refuses the port, so the number in flight
    // can only fall and the wait can end.
    stPort.bLive = false;
    stPort.mapRegs.clear();
    // No callback may arrive once this returns: wait for those in flight,
    // except the ones this very thread is inside of.
    const int iOwn = static_cast<int>(std::count(t_aFiring, t_aFiring + t_iFiringDepth, nPort));
    // Say this thread frees the port from inside its callback while another thread is in one too:
    // 2 are in flight, iOwn is 1, and the wait ends when the count reaches 1. Waiting for 0 would
    // block this thread on itself.
    m_cvFired.wait(lock, [&stPort, iOwn] { return stPort.iInFlight <= iOwn; });
}

void CProbeState::Register(int nSlot, uint64_t nPort, uint64_t nFn, uint64_t nUser)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapPorts.find(nPort);
    if (it == m_mapPorts.end() || !it->second.bLive) {
        return;  // reported by CheckCall
    }
    // A null function withdraws the registration, after which Fire answers
    // PROBE_FIRE_NOT_REGISTERED.
    if (nFn == 0) {
        it->second.mapRegs.erase(nSlot);
    } else {
        // There is one registration per slot and port; a second one replaces both the function and
        // the user pointer.
        it->second.mapRegs[nSlot] = SRegistration{nFn, nUser};
    }
}

void CProbeState::FillAbility(void* pAbility)
{
    if (pAbility == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies the whole block, so the caller's buffer must be at least as large as m_aAbility.
    std::memcpy(pAbility, m_aAbility.data(), m_aAbility.size());
}

int64_t CProbeState::IntResult(int nSlot, int64_t nDefault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued values come first, then the forced one, then the default. With 5 and 6 queued and 9
    // forced, four calls return 5, 6, 9, 9.
    if (!m_aQueued[nSlot].empty()) {
        const int64_t nValue = m_aQueued[nSlot].front();
        m_aQueued[nSlot].pop_front();
        return nValue;
    }
    return m_aForced[nSlot].value_or(nDefault);
}

float CProbeState::FloatResult(int nSlot, float fDefault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aForcedFloat[nSlot].value_or(fDefault);
}

// ---- Behaviour settings ---------------------------------------------------

void CProbeState::RestoreDefaultsLocked()
{
    // The caller holds m_mutex, except the constructor. Ports, the log and the init count are not
    // touched.
    m_optIdent = std::string(PROBE_DEFAULT_IDENT);
    m_dqInitSteps.clear();
    m_bNullPort = PROBE_DEFAULT_NULL_PORT != 0;
    m_aForced.fill(std::nullopt);
    m_aForcedFloat.fill(std::nullopt);
    for (auto& dqQueued : m_aQueued) {
        dqQueued.clear();
    }
    // Must follow the fill above, which would wipe it.
    m_aForced[kSlot_Init] = PROBE_DEFAULT_INIT_RESULT;
    m_aAbility.fill(0);
    static const char kAbility[] = "probe";
    // Copies the 5 letters without the terminator; the zeros filled in before end the text.
    std::memcpy(m_aAbility.data(), kAbility, sizeof kAbility - 1);
}

void CProbeState::RestoreDefaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    RestoreDefaultsLocked();
}

void CProbeState::SetIdent(const char* pszIdent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null stores no text at all, so Play_Init leaves the buffer alone. An empty string differs:
    // it makes Play_Init write a single terminator.
    m_optIdent = pszIdent != nullptr ? std::optional<std::string>(pszIdent) : std::nullopt;
}

void CProbeState::QueueInit(int nResult, const char* pszIdent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SInitStep stStep;
    stStep.iResult = nResult;
    // Null here means the current identification, which Init looks up when the step is used and
    // not when it is queued.
    stStep.bCurrentIdent = pszIdent == nullptr;
    if (pszIdent != nullptr) {
        stStep.optIdent = std::string(pszIdent);
    }
    m_dqInitSteps.push_back(std::move(stStep));
}

void CProbeState::SetNullPort(bool bNullPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bNullPort = bNullPort;
}

int CProbeState::SetReturn(const char* pszName, int64_t nValue)
{
    const int nSlot = SlotOf(pszName);
    if (nSlot < 0 || nSlot == kSlot_GetPlayHandle) {
        return -1;  // ports come from Probe_SetNullPort
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // An integer given for a float entry point is converted, so 1 is returned as 1.0f; the value
    // is not taken as float bits.
    if (g_abFloatResult[nSlot]) {
        m_aForcedFloat[nSlot] = static_cast<float>(nValue);
    } else {
        m_aForced[nSlot] = nValue;
    }
    return 0;
}

int CProbeState::QueueReturn(const char* pszName, int64_t nValue)
{
    const int nSlot = SlotOf(pszName);
    // Float entry points are refused because FloatResult reads no queue, and ports are made by
    // NewPort.
    if (nSlot < 0 || nSlot == kSlot_GetPlayHandle || g_abFloatResult[nSlot]) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aQueued[nSlot].push_back(nValue);
    return 0;
}

int CProbeState::SetReturnFloat(const char* pszName, float fValue)
{
    const int nSlot = SlotOf(pszName);
    if (nSlot < 0 || !g_abFloatResult[nSlot]) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aForcedFloat[nSlot] = fValue;
    return 0;
}

int CProbeState::ClearReturn(const char* pszName)
{
    const int nSlot = SlotOf(pszName);
    if (nSlot < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Play_Init gets its variant's result back instead of an empty entry, just as
    // RestoreDefaultsLocked sets it.
    m_aForced[nSlot] = nSlot == kSlot_Init ? std::optional<int64_t>(PROBE_DEFAULT_INIT_RESULT) : std::nullopt;
    m_aForcedFloat[nSlot] = std::nullopt;
    return 0;
}

void CProbeState::SetAbility(const void* pData, uint32_t nLen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aAbility.fill(0);
    if (pData != nullptr) {
        // Longer data is cut to the block's size, and shorter data keeps the zeros behind it.
        std::memcpy(m_aAbility.data(), pData, std::min<std::size_t>(nLen, m_aAbility.size()));
    }
}

// ---- Ports and callbacks --------------------------------------------------

int CProbeState::PortState(uint64_t nPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapPorts.find(nPort);
    if (it == m_mapPorts.end()) {
        return PROBE_PORT_UNKNOWN;
    }
    return it->second.bLive ? PROBE_PORT_LIVE : PROBE_PORT_FREED;
}

void CProbeState::ForgetFreedPorts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint64_t> vecKept;
    for (uint64_t nPort : m_vecPortOrder) {
        const auto it = m_mapPorts.find(nPort);
        // A freed port with a callback still in flight is kept, because Fire holds an iterator to
        // its entry and lowers the count through it afterwards.
        if (it->second.bLive || it->second.iInFlight > 0) {
            vecKept.push_back(nPort);
        } else {
            m_mapPorts.erase(it);
        }
    }
    // The list has to shrink together with the map: Fini and LivePorts look its ports up with
    // operator[], which would create entries for missing ones.
    m_vecPortOrder.swap(vecKept);
}

int CProbeState::LivePorts(uint64_t* pPorts, int nMax)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int nLive = 0;
    for (uint64_t nPort : m_vecPortOrder) {
        if (m_mapPorts[nPort].bLive) {
            // Counting goes on after the buffer is full: with 5 live ports and nMax 2, two are
            // written and 5 is returned.
            if (pPorts != nullptr && nLive < nMax) {
                pPorts[nLive] = nPort;
            }
            ++nLive;
        }
    }
    return nLive;
}

int CProbeState::GetRegistration(uint64_t nPort, int nSlot, uint64_t* pFn, uint64_t* pUser)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto itPort = m_mapPorts.find(nPort);
    if (itPort == m_mapPorts.end()) {
        return 0;
    }
    const auto itReg = itPort->second.mapRegs.find(nSlot);
    // A freed port ends here too, since FreePort emptied its registrations. On a 0 the output
    // pointers are left unwritten.
    if (itReg == itPort->second.mapRegs.end()) {
        return 0;
    }
    if (pFn != nullptr) {
        *pFn = itReg->second.nFn;
    }
    if (pUser != nullptr) {
        *pUser = itReg->second.nUser;
    }
    return 1;
}

int CProbeState::Fire(uint64_t nPort, int nSlot, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)
{
    if (nSlot < 0 || nSlot >= kSlotCount || CallbackKind(nSlot) == ECallbackKind::None) {
        return PROBE_FIRE_BAD_SLOT;
    }
    // t_aFiring has 16 places, so a 17th nested delivery on one thread would write past its end.
    if (t_iFiringDepth >= kFiringDepth) {
        return PROBE_FIRE_BAD_SLOT;  // callbacks nested this deep are a test's runaway recursion
    }
    SRegistration stReg;
    // Kept beyond the lock: a std::map iterator survives insertions and the removal of other
    // entries, so new ports do not disturb it.
    std::map<uint64_t, SPort>::iterator itPort;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        itPort = m_mapPorts.find(nPort);
        if (itPort == m_mapPorts.end() || !itPort->second.bLive) {
            return PROBE_FIRE_BAD_PORT;
        }
        const auto itReg = itPort->second.mapRegs.find(nSlot);
        if (itReg == itPort->second.mapRegs.end()) {
            return PROBE_FIRE_NOT_REGISTERED;
        }
        // Copied, because Register may replace the entry, or FreePort clear it, while the callback
        // is running.
        stReg = itReg->second;
        // Raised under the same lock as the live check. Done later, FreePort could see a count of
        // 0 and return just before the callback is called.
        ++itPort->second.iInFlight;
    }
    t_aFiring[t_iFiringDepth++] = nPort;
    // Called with no lock held, since the callback may itself call Play_ entry points, which take
    // m_mutex. It receives the low 32 bits of the port: 0x5EED00001010 arrives as 0x1010.
    CallRegistered(nSlot, stReg.nFn, static_cast<int>(static_cast<uint32_t>(nPort)), nArg1, nArg2, nArg3,
                   AsPtr(stReg.nUser));
    --t_iFiringDepth;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --itPort->second.iInFlight;  // map nodes stay put: ports are never erased
    }
    // Wakes all waiters because threads freeing different ports share this one condition variable;
    // each checks its own port's count again.
    m_cvFired.notify_all();
    return PROBE_FIRE_DELIVERED;
}

int CProbeState::StartFiring(uint64_t nPort, int nSlot, uint64_t nCount, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)
{
    if (nSlot < 0 || nSlot >= kSlotCount || CallbackKind(nSlot) == ECallbackKind::None) {
        return PROBE_FIRE_BAD_SLOT;
    }
    std::lock_guard<std::mutex> lock(m_mutexThreads);
    // The arguments are captured by value as they are gone once StartFiring returns; the object
    // itself outlives the thread because its destructor joins it.
    m_vecThreads.emplace_back([this, nPort, nSlot, nCount, nArg1, nArg2, nArg3] {
        // nCount limits the attempts and not the deliveries: a round that finds no registration
        // uses one up, so JoinFiring can report fewer than nCount.
        for (uint64_t i = 0; nCount == 0 || i < nCount; ++i) {
            if (m_bStopFiring.load()) {
                break;
            }
            const int iFired = Fire(nPort, nSlot, nArg1, nArg2, nArg3);
            if (iFired == PROBE_FIRE_BAD_PORT) {
                break;  // freed: a real plugin stops calling too
            }
            // A missing registration does not end the loop, so a test can clear and set the
            // callback while the thread fires.
            if (iFired == PROBE_FIRE_DELIVERED) {
                m_nDelivered.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    return 0;
}

uint64_t CProbeState::JoinFiring(bool bStop)
{
    std::vector<std::thread> vecThreads;
    {
        std::lock_guard<std::mutex> lock(m_mutexThreads);
        // Moves the threads out under the lock and joins them without it, so StartFiring is not
        // held up for the whole wait. A second call finds the list empty.
        vecThreads.swap(m_vecThreads);
    }
    if (bStop) {
        // Set before joining; a thread with count 0 on a live port would otherwise run on and the
        // join would not return.
        m_bStopFiring.store(true);
    }
    for (std::thread& thread : vecThreads) {
        // This must not be reached from a callback on one of these threads, as a thread cannot
        // join itself.
        thread.join();
    }
    // Lowered after the joins: earlier, a thread might miss the request, and left set it would end
    // the next StartFiring threads before their first callback.
    m_bStopFiring.store(false);
    // Reads and clears the total in one step, so the next join counts from 0.
    return m_nDelivered.exchange(0);
}

}  // namespace probe
