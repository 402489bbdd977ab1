// CProbe: drives the probe play plugin of a stage from a test. It loads the
// plugin file the library loads, so both use one image and one state: set
// behaviour before TPLAY_Init when Play_Init must see it, read the calls after.
// Holding the image also keeps its state (the call log) alive across
// TPLAY_Fini and a later TPLAY_Init.
//
//   tolmtest::CProbe probe("probe");
//   probe.SetReturn("Play_Pause", -1);
//   ... drive the library ...
//   auto calls = probe.Calls("Play_Pause");
//   EXPECT_EQ(probe.LivePorts().front(), calls.at(0).U64(0));
//
// Unknown entry point names throw, so a typo fails the test.
#ifndef TOLM_TEST_PROBE_H
#define TOLM_TEST_PROBE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DynLib.h"
#include "ProbeApi.h"

namespace tolmtest {

// One recorded entry point call (see PROBE_CALL for how values are widened).
struct SProbeCall {
    std::string strName;
    int nSlot = -1;
    std::vector<uint64_t> vecArgs;
    uint64_t nResult = 0;
    uint64_t nThreadTag = 0;
    std::vector<uint8_t> vecBlob;  // by-value records, stream head or data, path text

    uint64_t U64(std::size_t nIndex) const { return vecArgs.at(nIndex); }
    int32_t Int(std::size_t nIndex) const { return static_cast<int32_t>(vecArgs.at(nIndex)); }
    uint32_t UInt(std::size_t nIndex) const { return static_cast<uint32_t>(vecArgs.at(nIndex)); }
    void* Ptr(std::size_t nIndex) const { return reinterpret_cast<void*>(static_cast<uintptr_t>(vecArgs.at(nIndex))); }
    float Float(std::size_t nIndex) const;
    float FloatResult() const;
    std::string BlobText() const { return std::string(vecBlob.begin(), vecBlob.end()); }
};

struct SProbeRegistration {
    uint64_t nFn = 0;
    uint64_t nUser = 0;
};

class CProbe {
public:
    // The plugin of a stage: "probe", "nofini", ...
    explicit CProbe(const std::string& strVariant = "probe");
    // A plugin file anywhere (a stage copied by CopyStage).
    static CProbe FromFile(const std::filesystem::path& pathFile);

    const CDynLib& Lib() const { return m_lib; }
    std::string Variant() const;
    // Whether the image exports the name (entry points differ per variant).
    bool Exports(const char* pszName) const { return m_lib.Has(pszName); }
    // Slot of an entry point name; throws for an unknown one.
    int Slot(const std::string& strEntry) const;

    // ---- Behaviour ----
    void SetIdent(const char* pszIdent) const;  // null: Play_Init writes nothing
    void SetInitResult(int iResult) const { SetReturn("Play_Init", iResult); }
    // The next Play_Init calls, in order (zent, dahua, db33 at start-up).
    void QueueInit(int iResult, const char* pszIdent = nullptr) const;
    void SetNullPort(bool bNullPort) const;
    void SetReturn(const std::string& strEntry, int64_t nValue) const;
    void SetReturnFloat(const std::string& strEntry, float fValue) const;
    // The results of the next calls, one each, before the forced or default one.
    void QueueReturn(const std::string& strEntry, int64_t nValue) const;
    void ClearReturn(const std::string& strEntry) const;
    void SetLastError(uint32_t nCode) const { SetReturn("Play_GetLastError", nCode); }
    void SetAbility(const std::vector<uint8_t>& vecBytes) const;
    void RestoreDefaults() const;

    // ---- Call log ----
    void Reset() const;  // log and violations
    // Drops the freed ports (long runs); a call with one then reads as unknown.
    void ForgetFreedPorts() const;
    int CallCount() const;
    std::vector<SProbeCall> Calls() const;
    std::vector<SProbeCall> Calls(const std::string& strEntry) const;
    int Count(const std::string& strEntry) const;
    // The names of all calls in order, for sequence assertions.
    std::vector<std::string> CallNames() const;
    // The tag calls made on this thread carry.
    uint64_t ThreadTag() const;

    // ---- Ports ----
    int PortState(uint64_t nPort) const;
    bool IsLive(uint64_t nPort) const { return PortState(nPort) == PROBE_PORT_LIVE; }
    std::vector<uint64_t> LivePorts() const;
    // The 32-bit value callbacks receive for a port.
    static int PortValue(uint64_t nPort) { return static_cast<int>(static_cast<uint32_t>(nPort)); }

    // ---- Callbacks ----
    std::optional<SProbeRegistration> Registration(uint64_t nPort, const std::string& strEntry) const;
    // Calls the registered function on this thread; a PROBE_FIRE_ result.
    int Fire(uint64_t nPort, const std::string& strEntry, uint64_t nArg1 = 0, uint64_t nArg2 = 0,
             uint64_t nArg3 = 0) const;
    // A plugin thread fires nCount times (0: until StopFiring or the port is freed).
    void StartFiring(uint64_t nPort, const std::string& strEntry, uint64_t nCount, uint64_t nArg1 = 0,
                     uint64_t nArg2 = 0, uint64_t nArg3 = 0) const;
    uint64_t JoinFiring() const;  // callbacks delivered by the threads
    uint64_t StopFiring() const;

    // ---- Contract ----
    std::vector<std::string> Violations() const;

private:
    struct SFile {};
    CProbe(SFile, const std::filesystem::path& pathFile);
    void Resolve();

    CDynLib m_lib;
    struct SFns {
#define PROBE_FN_MEMBER(ret, name, params) PFN_##name name = nullptr;
        PROBE_CONTROLS(PROBE_FN_MEMBER)
#undef PROBE_FN_MEMBER
    } m_stFns;
};

// An address as the 64-bit value the probe records and fires with.
inline uint64_t ToU64(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}
template <typename TFn>
uint64_t FnToU64(TFn pfn)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pfn));
}

}  // namespace tolmtest

#endif
