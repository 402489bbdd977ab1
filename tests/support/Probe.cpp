/*
 * Turns a test's requests into calls of the plugin's exported control functions and turns the raw
 * answers into C++ values. Both constructors load an image and then run Resolve, which fills the
 * function table m_stFns that the other methods call through. Where a control function reports
 * refusal by a code, the setters turn that code into std::invalid_argument. Methods that address
 * an entry point by number get it from Slot, so an unknown name throws before the request reaches
 * the plugin.
 */
#include "Probe.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Stage.h"

namespace tolmtest {

float SProbeCall::Float(std::size_t nIndex) const
{
    // The float travels as a bit pattern in the low 32 bits, so it is copied and not converted:
    // 0x3F800000 gives 1.0f, where a numeric cast would give 1065353216. An index past the
    // recorded arguments throws std::out_of_range.
    const uint32_t nBits = static_cast<uint32_t>(vecArgs.at(nIndex));
    float fValue = 0;
    std::memcpy(&fValue, &nBits, sizeof fValue);
    return fValue;
}

float SProbeCall::FloatResult() const
{
    // Same bit copy as in Float, taken from the low half of the result; it has meaning only for an
    // entry point that returns a float.
    const uint32_t nBits = static_cast<uint32_t>(nResult);
    float fValue = 0;
    std::memcpy(&fValue, &nBits, sizeof fValue);
    return fValue;
}

CProbe::CProbe(const std::string& strVariant) : m_lib(PluginPath(StageDir(strVariant)))
{
    Resolve();
}

CProbe::CProbe(SFile, const std::filesystem::path& pathFile) : m_lib(pathFile)
{
    Resolve();
}

CProbe CProbe::FromFile(const std::filesystem::path& pathFile)
{
    return CProbe(SFile{}, pathFile);
}

void CProbe::Resolve()
{
// Expands once for each entry of PROBE_CONTROLS, the list that also declares the members of SFns.
// A control added there gets its member and its lookup together, with the member name doubling as
// the export name.
#define PROBE_FN_RESOLVE(ret, name, params) m_stFns.name = m_lib.Fn<PFN_##name>(#name);
    PROBE_CONTROLS(PROBE_FN_RESOLVE)
#undef PROBE_FN_RESOLVE
}

std::string CProbe::Variant() const
{
    return m_stFns.Probe_Variant();
}

int CProbe::Slot(const std::string& strEntry) const
{
    const int nSlot = m_stFns.Probe_SlotOf(strEntry.c_str());
    // A negative slot is the plugin's answer for a name it does not know; it must not reach the
    // calls that take a slot.
    if (nSlot < 0) {
        throw std::invalid_argument("no entry point named " + strEntry);
    }
    return nSlot;
}

void CProbe::SetIdent(const char* pszIdent) const
{
    m_stFns.Probe_SetIdent(pszIdent);
}

void CProbe::QueueInit(int iResult, const char* pszIdent) const
{
    m_stFns.Probe_QueueInit(iResult, pszIdent);
}

void CProbe::SetNullPort(bool bNullPort) const
{
    m_stFns.Probe_SetNullPort(bNullPort ? 1 : 0);
}

void CProbe::SetReturn(const std::string& strEntry, int64_t nValue) const
{
    if (m_stFns.Probe_SetReturn(strEntry.c_str(), nValue) != 0) {
        throw std::invalid_argument("cannot force the result of " + strEntry);
    }
}

void CProbe::QueueReturn(const std::string& strEntry, int64_t nValue) const
{
    if (m_stFns.Probe_QueueReturn(strEntry.c_str(), nValue) != 0) {
        throw std::invalid_argument("cannot queue results of " + strEntry);
    }
}

void CProbe::SetReturnFloat(const std::string& strEntry, float fValue) const
{
    if (m_stFns.Probe_SetReturnFloat(strEntry.c_str(), fValue) != 0) {
        throw std::invalid_argument(strEntry + " has no float result");
    }
}

void CProbe::ClearReturn(const std::string& strEntry) const
{
    if (m_stFns.Probe_ClearReturn(strEntry.c_str()) != 0) {
        throw std::invalid_argument("no entry point named " + strEntry);
    }
}

void CProbe::SetAbility(const std::vector<uint8_t>& vecBytes) const
{
    m_stFns.Probe_SetAbility(vecBytes.data(), static_cast<uint32_t>(vecBytes.size()));
}

void CProbe::RestoreDefaults() const
{
    m_stFns.Probe_RestoreDefaults();
}

void CProbe::Reset() const
{
    m_stFns.Probe_Reset();
}

void CProbe::ForgetFreedPorts() const
{
    m_stFns.Probe_ForgetFreedPorts();
}

int CProbe::CallCount() const
{
    return m_stFns.Probe_CallCount();
}

std::vector<SProbeCall> CProbe::Calls() const
{
    std::vector<SProbeCall> vecCalls;
    PROBE_CALL stCall{};
    // The log only grows, so reading up to a bad index gets every call.
    for (int i = 0; m_stFns.Probe_GetCall(i, &stCall) == 0; ++i) {
        SProbeCall call;
        call.strName = stCall.szName;
        call.nSlot = stCall.nSlot;
        // Copies just the nArgCount arguments in use, so U64 and the other accessors throw for an
        // argument the call did not have.
        call.vecArgs.assign(stCall.aArgs, stCall.aArgs + stCall.nArgCount);
        call.nResult = stCall.nResult;
        call.nThreadTag = stCall.nThreadTag;
        // The blob is fetched by a separate call and needs its room first; nBlobLen from the
        // record just read gives the size.
        call.vecBlob.resize(static_cast<std::size_t>(stCall.nBlobLen));
        m_stFns.Probe_GetCallBlob(i, call.vecBlob.data(), call.vecBlob.size());
        vecCalls.push_back(std::move(call));
    }
    return vecCalls;
}

std::vector<SProbeCall> CProbe::Calls(const std::string& strEntry) const
{
    // Looked up before the log is read, so a misspelt name throws instead of giving an empty list.
    // The entries are then moved out of the temporary full copy that Calls() returns.
    const int nSlot = Slot(strEntry);
    std::vector<SProbeCall> vecCalls;
    for (SProbeCall& call : Calls()) {
        if (call.nSlot == nSlot) {
            vecCalls.push_back(std::move(call));
        }
    }
    return vecCalls;
}

int CProbe::Count(const std::string& strEntry) const
{
    // The slot itself is dropped; the call is here for its exception, which keeps a misspelt name
    // from being counted.
    Slot(strEntry);
    return m_stFns.Probe_CountCalls(strEntry.c_str());
}

std::vector<std::string> CProbe::CallNames() const
{
    std::vector<std::string> vecNames;
    PROBE_CALL stCall{};
    for (int i = 0; m_stFns.Probe_GetCall(i, &stCall) == 0; ++i) {
        vecNames.emplace_back(stCall.szName);
    }
    return vecNames;
}

uint64_t CProbe::ThreadTag() const
{
    return m_stFns.Probe_ThreadTag();
}

int CProbe::PortState(uint64_t nPort) const
{
    return m_stFns.Probe_PortState(nPort);
}

std::vector<uint64_t> CProbe::LivePorts() const
{
    // A first call without a buffer asks how many ports there are, a second one fills the buffer.
    std::vector<uint64_t> vecPorts(static_cast<std::size_t>(m_stFns.Probe_LivePorts(nullptr, 0)));
    const int nLive = m_stFns.Probe_LivePorts(vecPorts.data(), static_cast<int>(vecPorts.size()));
    // The number can change between the two calls. With room for 3, an answer of 2 cuts the list
    // to 2, and an answer of 5 leaves it at 3, the ports there was room for.
    vecPorts.resize(std::min(vecPorts.size(), static_cast<std::size_t>(nLive)));
    return vecPorts;
}

std::optional<SProbeRegistration> CProbe::Registration(uint64_t nPort, const std::string& strEntry) const
{
    SProbeRegistration stReg;
    // Zero means that nothing was found here, unlike in the setters, where zero means success.
    if (m_stFns.Probe_GetRegistration(nPort, Slot(strEntry), &stReg.nFn, &stReg.nUser) == 0) {
        return std::nullopt;
    }
    return stReg;
}

int CProbe::Fire(uint64_t nPort, const std::string& strEntry, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3) const
{
    return m_stFns.Probe_FireCallback(nPort, Slot(strEntry), nArg1, nArg2, nArg3);
}

void CProbe::StartFiring(uint64_t nPort, const std::string& strEntry, uint64_t nCount, uint64_t nArg1, uint64_t nArg2,
                         uint64_t nArg3) const
{
    if (m_stFns.Probe_StartFiring(nPort, Slot(strEntry), nCount, nArg1, nArg2, nArg3) != 0) {
        throw std::invalid_argument(strEntry + " registers no callback");
    }
}

uint64_t CProbe::JoinFiring() const
{
    return m_stFns.Probe_JoinFiring();
}

uint64_t CProbe::StopFiring() const
{
    return m_stFns.Probe_StopFiring();
}

std::vector<std::string> CProbe::Violations() const
{
    std::vector<std::string> vecTexts;
    for (int i = 0;; ++i) {
        // Called without a buffer, it gives the text's length, or a negative number once the index
        // is past the last violation, which ends the loop.
        const int nLen = m_stFns.Probe_GetViolation(i, nullptr, 0);
        if (nLen < 0) {
            break;
        }
        // One more byte holds the terminator and is cut off again after the copy: a text of 5
        // characters uses a buffer of 6 and ends as a string of 5.
        std::string strText(static_cast<std::size_t>(nLen) + 1, '\0');
        m_stFns.Probe_GetViolation(i, strText.data(), nLen + 1);
        strText.resize(static_cast<std::size_t>(nLen));
        vecTexts.push_back(std::move(strText));
    }
    return vecTexts;
}

}  // namespace tolmtest
