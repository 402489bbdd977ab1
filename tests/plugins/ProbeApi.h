/*
 * The test-only controls of the probe play plugin: exported C functions named
 * Probe_*, shared by the plugin and the test harness that drives it.
 *
 * PROBE_CONTROLS(X) lists every control as X(ReturnType, Name, (parameters)),
 * so the plugin defines them and the harness resolves them from one list.
 * Entry point names ("Play_Pause") and slots are those of tolm_play_plugin.h.
 */
#ifndef TOLM_TEST_PROBE_API_H
#define TOLM_TEST_PROBE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Most arguments an entry point takes (Play_GetRenderNode, Play_ConvertTo*). */
#define PROBE_MAX_ARGS 8
/* Room for the longest entry point name and its terminator. */
#define PROBE_NAME_LEN 40

/* One recorded entry point call. Arguments are widened to 64 bits: signed
 * integers sign-extended, unsigned ones and 8-bit values zero-extended,
 * pointers as addresses, floats as their 32 bits. By-value records are 0 in
 * aArgs; their bytes are the call's blob. */
typedef struct PROBE_CALL {
    char szName[PROBE_NAME_LEN];
    int32_t nSlot;
    int32_t nArgCount;
    uint64_t aArgs[PROBE_MAX_ARGS];
    uint64_t nResult;    /* widened like the arguments; float results as bits */
    uint64_t nThreadTag; /* Probe_ThreadTag() of the calling thread */
    uint64_t nBlobLen;   /* bytes of the blob, read with Probe_GetCallBlob */
} PROBE_CALL;

/* Probe_PortState */
#define PROBE_PORT_UNKNOWN 0
#define PROBE_PORT_LIVE 1
#define PROBE_PORT_FREED 2

/* Probe_FireCallback */
#define PROBE_FIRE_DELIVERED 0
#define PROBE_FIRE_NOT_REGISTERED 1 /* no function registered (or cleared) */
#define PROBE_FIRE_BAD_PORT (-1)    /* port unknown or freed: nothing may be called */
#define PROBE_FIRE_BAD_SLOT (-2)    /* the slot registers no callback */

/* How the probe calls a callback handed through the library unchanged
 * (Play_SetRunTimeInfoCallBackEx, Play_FEC_SetCallBack, Play_SetDisplayCallBackYuv,
 * Play_SetEncryptTypeCallBack, Play_SetAdditionDataCallBack,
 * Play_SetRenderNodeCallBack, Play_SetDisplayCallBack): their real signatures
 * belong to the plugin, so a test that fires one registers a function of this
 * type. */
typedef void (*PROBE_PASS_THROUGH_CB)(int nPort, void* pValue1, void* pValue2, void* pValue3, void* pUser);

/* One line per entry, however long: the table reads as a catalogue. */
/* clang-format off */
#define PROBE_CONTROLS(X) \
    /* Variant name this image was built as ("probe", "nofini", ...). */ \
    X(const char*, Probe_Variant, (void)) \
    /* Forget the call log and the contract violations; behaviour stays. */ \
    X(void, Probe_Reset, (void)) \
    /* Behaviour (identification, returns, null port, ability) back to the variant's defaults. */ \
    X(void, Probe_RestoreDefaults, (void)) \
    /* Slot of an entry point name, -1 when there is none. */ \
    X(int, Probe_SlotOf, (const char* pszName)) \
    /* Tag of the calling thread as calls record it: unique per thread. */ \
    X(uint64_t, Probe_ThreadTag, (void)) \
    \
    /* Text Play_Init writes: at most 15 bytes, its terminator included when it fits. Null: writes nothing. */ \
    X(void, Probe_SetIdent, (const char* pszIdent)) \
    /* Behaviour of the next Play_Init calls, one entry each, before the defaults apply again. Null ident: the current one. */ \
    X(void, Probe_QueueInit, (int nResult, const char* pszIdent)) \
    /* Non-zero: Play_GetPlayHandle returns null. */ \
    X(void, Probe_SetNullPort, (int bNullPort)) \
    /* Forced result of an entry point, converted to its return type. 0, or -1 for an unknown name or Play_GetPlayHandle. */ \
    X(int, Probe_SetReturn, (const char* pszName, int64_t nValue)) \
    /* Forced result of a float entry point (Play_GetFilePlayPos); -1 for any other. */ \
    X(int, Probe_SetReturnFloat, (const char* pszName, float fValue)) \
    /* Results of the next calls of an integer entry point, one each, before the forced or default result applies again. 0, or -1 as Probe_SetReturn. */ \
    X(int, Probe_QueueReturn, (const char* pszName, int64_t nValue)) \
    /* Back to the entry point's default result. */ \
    X(int, Probe_ClearReturn, (const char* pszName)) \
    /* Content of the capability block: the first bytes given, zeros after. */ \
    X(void, Probe_SetAbility, (const void* pData, uint32_t nLen)) \
    \
    X(int, Probe_CallCount, (void)) \
    /* 0, or -1 for an index out of range. */ \
    X(int, Probe_GetCall, (int nIndex, PROBE_CALL* pCall)) \
    /* Copies up to nBufLen bytes of the call's blob; returns its full length, -1 for a bad index. */ \
    X(int64_t, Probe_GetCallBlob, (int nIndex, void* pBuf, uint64_t nBufLen)) \
    X(int, Probe_CountCalls, (const char* pszName)) \
    \
    X(int, Probe_PortState, (uint64_t nPort)) \
    /* Forgets the freed ports, so a long run keeps only the live ones; a later call with one reads as an unknown port. */ \
    X(void, Probe_ForgetFreedPorts, (void)) \
    /* Live ports, oldest first; copies up to nMax and returns how many there are. */ \
    X(int, Probe_LivePorts, (uint64_t* pPorts, int nMax)) \
    /* 1 and the function and user pointer registered for port and slot, or 0. */ \
    X(int, Probe_GetRegistration, (uint64_t nPort, int nSlot, uint64_t* pFn, uint64_t* pUser)) \
    /* Calls the function registered for port and slot on this thread; a PROBE_FIRE_ result. */ \
    X(int, Probe_FireCallback, (uint64_t nPort, int nSlot, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)) \
    /* Starts a plugin thread that fires nCount times (0: until stopped), ending early once the port is freed. 0 or PROBE_FIRE_BAD_SLOT. */ \
    X(int, Probe_StartFiring, (uint64_t nPort, int nSlot, uint64_t nCount, uint64_t nArg1, uint64_t nArg2, uint64_t nArg3)) \
    /* Waits for every firing thread to end; returns the callbacks they delivered since the last join or stop. */ \
    X(uint64_t, Probe_JoinFiring, (void)) \
    /* As Probe_JoinFiring, but asks the threads to end first. */ \
    X(uint64_t, Probe_StopFiring, (void)) \
    \
    X(int, Probe_ViolationCount, (void)) \
    /* Copies the description, terminated and cut to nBufLen; returns its full length, -1 for a bad index. */ \
    X(int, Probe_GetViolation, (int nIndex, char* pBuf, int nBufLen))
/* clang-format on */

#define PROBE_DECLARE_PFN(ret, name, params) typedef ret(*PFN_##name) params;
PROBE_CONTROLS(PROBE_DECLARE_PFN)
#undef PROBE_DECLARE_PFN

#ifdef __cplusplus
}
#endif

#endif /* TOLM_TEST_PROBE_API_H */
