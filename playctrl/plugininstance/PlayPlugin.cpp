/*
 * Drives one playback port of a decoder plugin on behalf of the application, through a table of
 * function pointers obtained from the plugin manager. InitPlayHandle publishes the table, asks the
 * plugin for a port and binds the two; operations then check entry, port and plugin support before
 * calling, and put failures into the error manager. Application callbacks are kept in slots, while
 * the plugin is given static trampolines with the instance as user data, so they can be set before
 * a port exists. Recording works on its own file under m_mutexSave, and reads the media heads
 * guarded by m_mutexHead. FreePlayHandle stops what is running while the port is still bound, and
 * only then gives the port up.
 */
#include "PlayPlugin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ErrorMgr.h"
#include "Log.h"
#include "PackParse.h"
#include "PluginCall.h"
#include "PluginMgr.h"
#include "Singletons.h"
#include "tolm_playctrl.h"

using plugincall::CStatus;
using plugincall::CStatusAsIs;

namespace {

// Record file paths longer than this are refused.
constexpr std::size_t kMaxSavePathLen = 1040;
// Open flags of a record file: read, write, create, truncate.
constexpr int kSaveFileFlags = KRT_FILE_READ | KRT_FILE_WRITE | KRT_FILE_CREATE | KRT_FILE_TRUNCATE;
static_assert(kSaveFileFlags == 23, "record files are opened with the flags 23");

// Compares the raw bytes of the two tables, so equality means the same entry addresses throughout.
// A false mismatch in SharedFuncs would only cost one more copy of the table.
bool SameFuncs(const PLAY_PLUGIN_FUNCS& stOne, const PLAY_PLUGIN_FUNCS& stOther)
{
    return std::memcmp(&stOne, &stOther, sizeof(stOne)) == 0;
}

// The one copy of stTable that every instance bound to the same plugin load
// shares: however many instances there are, a call reads its entry from a
// line the others keep in cache. A copy goes with the last instance that had
// it, so unloading and loading plugins again leaves nothing behind.
std::shared_ptr<const PLAY_PLUGIN_FUNCS> SharedFuncs(const PLAY_PLUGIN_FUNCS& stTable)
{
    // Function-local statics, so the list and its lock are common to all instances and are set up
    // on first use.
    static KRT_Mutex s_mutex;
    static std::vector<std::weak_ptr<const PLAY_PLUGIN_FUNCS>> s_vecTables;
    KRT_Guard guard(s_mutex);
    // Entries whose last owner has gone are dropped on each call, which keeps the list from
    // growing with repeated plugin loads.
    s_vecTables.erase(std::remove_if(s_vecTables.begin(), s_vecTables.end(),
                                     [](const auto& wpTable) { return wpTable.expired(); }),
                      s_vecTables.end());
    for (const auto& wpTable : s_vecTables) {
        // lock() can still give null after the purge above: owners let go of their tables without
        // taking s_mutex, so the last one may leave between the two steps.
        std::shared_ptr<const PLAY_PLUGIN_FUNCS> spTable = wpTable.lock();
        if (spTable && SameFuncs(*spTable, stTable)) {
            return spTable;
        }
    }
    // This allocation and the push_back below may throw std::bad_alloc, which PublishFuncs
    // catches. If the push_back throws, spFound frees the copy on the way out.
    auto spFound = std::make_shared<const PLAY_PLUGIN_FUNCS>(stTable);
    s_vecTables.push_back(spFound);
    return spFound;
}

}  // namespace

CPlayPlugin::CPlayPlugin() = default;

// A failure here does not fail the construction: the object exists without a port, the reason is
// in the error manager, and calls that need a port are refused by the availability check.
CPlayPlugin::CPlayPlugin(const std::string& strDecodeId) : m_strPluginName(strDecodeId)
{
    if (InitPlayHandle() == -1) {
        TOLM_LOG_INFO("InitPlayHandle failed in CPlayPlugin::CPlayPlugin()");
    }
}

CPlayPlugin::~CPlayPlugin()
{
    // The owner returns the port before the last reference goes; the plugin
    // is not called from here (the library may be unloading; m_port abandons
    // a port still bound), and the record file gets no trailing head.
    if (m_hSaveFile != KRT_INVALID_FILE) {
        (void)KRT_CloseFile(m_hSaveFile);
        m_hSaveFile = KRT_INVALID_FILE;
    }
    if (m_hPackParser != nullptr) {
        (void)ZENTANA_Destroy(m_hPackParser);
        m_hPackParser = nullptr;
    }
}

// Keeps the manager's last answer in one atomic word: the table generation shifted left by one,
// with the answer in the lowest bit. Supported at generation 5 is stored as (5 << 1) | 1 = 11;
// later 11 >> 1 = 5 matches and 11 & 1 gives true without a lock. At generation 6 the match fails
// and the manager is asked again. With both parts in one word, a reader cannot pair an answer with
// the wrong generation.
bool CPlayPlugin::IsPluginSupported() const
{
    CPluginMgr& pluginMgr = GetPluginMgr();
    // Read before the manager is asked. If the table changes in between, the answer is stored
    // under the older generation and the next call asks afresh; reading it afterwards could mark
    // an outdated answer as current.
    const std::uint64_t uGeneration = pluginMgr.GetTableGeneration();
    const std::uint64_t uKept = Words().uSupportedAt.load(std::memory_order_relaxed);
    if ((uKept >> 1) == uGeneration) {
        return (uKept & 1) != 0;
    }
    // Only the slow path takes this lock, which keeps m_strPluginName unchanged while the manager
    // looks it up.
    KRT_Guard guard(m_mutexName);
    const bool bSupported = pluginMgr.IsSupported(m_strPluginName) == 1;
    Words().uSupportedAt.store((uGeneration << 1) | (bSupported ? 1 : 0), std::memory_order_relaxed);
    return bSupported;
}

// The two pointer tests come first, so the support lookup is skipped when the call could not be
// made anyway. Sets no error, which lets GetLastError use it without disturbing the stored code.
bool CPlayPlugin::IsAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort) const
{
    return pfnEntry != nullptr && (!bNeedPort || port != nullptr) && IsPluginSupported();
}

bool CPlayPlugin::CheckAvailable(const void* pfnEntry, PLAY_PORT port, bool bNeedPort) const
{
    if (IsAvailable(pfnEntry, port, bNeedPort)) {
        return true;
    }
    // Missing entry, missing port and unsupported plugin all give this one code. On success the
    // stored error is left as it was.
    GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
    return false;
}

// Copies the plugin's own error code into the error manager. When the plugin cannot be asked,
// GetLastError gives TPLAY_ERR_PLUGIN and that is stored instead.
std::uint32_t CPlayPlugin::StorePluginError()
{
    const std::uint32_t uCode = GetLastError();
    GetErrorMgr().SetLastError(uCode);
    return uCode;
}

// Gives 0 with a port bound, or -1 with the reason in the error manager. m_mutexPort is held
// throughout, including the plugin call that creates the port, so two threads cannot both bind
// one.
int CPlayPlugin::InitPlayHandle()
{
    COwnedGuard guard(m_mutexPort);
    if (m_port.Current() != nullptr) {
        // Bound by a call on another thread meanwhile: its port and table stay.
        GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
        return -1;
    }
    // A local copy, so the table lookup and the binding made below use the same id even if the
    // decode id changes meanwhile.
    const std::string strDecodeId = GetPluginName();
    // Value-initialised, so the entries read as null where the lookup fills nothing in.
    PLAY_PLUGIN_FUNCS stTable = PLAY_PLUGIN_FUNCS();
    const bool bFound = GetPluginMgr().GetFuncTable(strDecodeId, stTable) == 1;
    // Current even when no port comes of it: calls that need none use it.
    if (!PublishFuncs(stTable)) {
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    if (!bFound || stTable.pfnGetPlayHandle == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
        return -1;
    }
    const PLAY_PORT port = stTable.pfnGetPlayHandle();
    if (port == nullptr) {
        // What GetLastError gives without a port.
        GetErrorMgr().SetLastError(TPLAY_ERR_PLUGIN);
        return -1;
    }
    CPortBinding* const pBinding = new (std::nothrow) CPortBinding(strDecodeId, stTable.pfnFreePlayHandle, port);
    // The binding is what would have returned the port later. Without one the port has to go back
    // here, through the plugin's own entry.
    if (pBinding == nullptr) {
        if (stTable.pfnFreePlayHandle != nullptr) {
            (void)stTable.pfnFreePlayHandle(port);
        }
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    // The binding goes in before the handle is published. The release store comes last, so a
    // thread that reads the new m_hPort with acquire order also sees the table and the binding
    // behind it.
    m_port.Install(pBinding);
    m_hPort.store(port, std::memory_order_release);
    return 0;
}

// Published when the lookup yields an empty table: calls then find null entries and are refused,
// and no reader needs a test for a missing table. It is static, so it needs no owner in
// m_vecFuncTables.
const PLAY_PLUGIN_FUNCS CPlayPlugin::s_stNoFuncs = PLAY_PLUGIN_FUNCS();

// Readers take the table through a raw pointer without a lock, so a table that was once published
// must outlive its replacement. m_vecFuncTables therefore only gains owners here and keeps the
// older ones. Publishing table A, then B, then A again leaves two entries, since SharedFuncs hands
// back the A that is still owned and the search finds it.
bool CPlayPlugin::PublishFuncs(const PLAY_PLUGIN_FUNCS& stTable)
{
    TOLM_ASSERT_HELD(m_mutexPort);
    const PLAY_PLUGIN_FUNCS* pFound = &s_stNoFuncs;
    if (!SameFuncs(stTable, s_stNoFuncs)) {
        try {
            std::shared_ptr<const PLAY_PLUGIN_FUNCS> spTable = SharedFuncs(stTable);
            pFound = spTable.get();
            if (std::find(m_vecFuncTables.begin(), m_vecFuncTables.end(), spTable) == m_vecFuncTables.end()) {
                // Ownership is taken before the pointer is published below. If this throws, the
                // table that was current stays current.
                m_vecFuncTables.push_back(std::move(spTable));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    m_pHot->pFuncs.store(pFound, std::memory_order_release);
    return true;
}

void CPlayPlugin::ClearPriMediaHead()
{
    // Declared before the guard and so destroyed after it: the old head is freed once m_mutexHead
    // is released.
    std::unique_ptr<unsigned char[]> pOld;
    KRT_Guard guard(m_mutexHead);
    pOld.swap(m_pPriMediaHead);
    m_uPriMediaHeadLen = 0;
}

// The stops come first because Stop and StopSnapShot call the plugin and need the port still
// bound. Their results are ignored: the port is given up even if the plugin refuses to stop.
void CPlayPlugin::FreePlayHandle()
{
    ClearPriMediaHead();
    if (m_bPlaying == 1) {
        (void)Stop();
    }
    if (m_bSaving == 1) {
        (void)CloseSaveFile();
    }
    if (m_bSnapShot == 1) {
        (void)StopSnapShot();
    }
    // From here on the deferred setters only keep their values again, as they test m_bStreamOpened
    // before calling the plugin.
    m_bFileOpened = 0;
    m_bPlaying = 0;
    m_bSaving = 0;
    m_bSnapShot = 0;
    m_bStreamOpened = 0;
    // Asked of the plugin the port came from, whatever the decode id has
    // become since. The port is returned here, or by the last call still
    // using it on another thread.
    // Held across the taking away, so the port goes back after the lock,
    // when this hold lets go.
    const CPortHolder::CHeld held = m_port.Hold();
    {
        COwnedGuard guard(m_mutexPort);
        const CPortBinding* pCurrent = m_port.Current();
        // A binding that cannot be released stays installed and m_hPort keeps its value. Both are
        // changed under the one lock, so they do not disagree once it is free.
        if (pCurrent != nullptr && pCurrent->CanRelease()) {
            m_port.TakeAway();
            m_hPort.store(nullptr, std::memory_order_release);
        }
    }
}

void CPlayPlugin::ReleasePlayHandle()
{
    // Late calls from the plugin then reach no application function.
    m_slotDraw.ClearFunctions();
    m_slotFileEnd.ClearFunctions();
    m_slotEncTypeChange.ClearFunctions();
    m_slotDecodeData.ClearFunctions();
    // Comes after the slots are emptied, so a draw, file end, encoding change or decode callback
    // that the plugin makes while it is being stopped already finds no function.
    FreePlayHandle();
}

// Asks the plugin for its code and gives TPLAY_ERR_PLUGIN when it cannot be asked. Nothing is
// written to the error manager; callers that want the code kept store it themselves.
std::uint32_t CPlayPlugin::GetLastError()
{
    // The table and the port are taken together and held until the return, so another thread
    // giving up the port cannot have it returned in the middle of the call.
    const SPortInUse use = AcquirePort();
    if (!IsAvailable(reinterpret_cast<const void*>(use.funcs.pfnGetLastError), use.Port())) {
        return TPLAY_ERR_PLUGIN;
    }
    return use.funcs.pfnGetLastError(use.Port());
}

// ---- Deferred settings: kept, and forwarded once the stream is open ----

int CPlayPlugin::SetStreamOpenMode(unsigned int nMode)
{
    // Kept before the test, so the newest value is there whether or not it is forwarded. A failing
    // forward does not bring the old value back.
    m_uStreamOpenMode = nMode;
    if (m_bStreamOpened != 1) {
        return 0;
    }
    return Call<ECheck::kPortRequired, CStatus>(&PLAY_PLUGIN_FUNCS::pfnSetStreamOpenMode)(nMode);
}

int CPlayPlugin::SetDisplayBuf(unsigned int nCount)
{
    m_uDisplayBuf = nCount;
    if (m_bStreamOpened != 1) {
        return 0;
    }
    return Call<ECheck::kPortRequired, CStatus>(&PLAY_PLUGIN_FUNCS::pfnSetDisplayBuf)(nCount);
}

int CPlayPlugin::SetWindowType(unsigned int nWndType, unsigned int nDecodeType, unsigned int nDisplayEngine)
{
    m_enWndType = nWndType;
    m_uDecodeType = nDecodeType;
    m_uDisplayEngin = nDisplayEngine;
    if (m_bStreamOpened != 1) {
        return 0;
    }
    return Call<ECheck::kNullPortOk, CStatusAsIs>(&PLAY_PLUGIN_FUNCS::pfnSetWindowType)(nWndType, nDecodeType,
                                                                                        nDisplayEngine);
}

// ---- Operations with state ----

int CPlayPlugin::Play(void* hWnd)
{
    const int iResult = Call<ECheck::kPortRequired, CStatusAsIs>(&PLAY_PLUGIN_FUNCS::pfnPlay)(hWnd);
    // Set only on success, since FreePlayHandle uses the flag to decide whether Stop is needed.
    if (iResult == 0) {
        m_bPlaying = 1;
    }
    return iResult;
}

int CPlayPlugin::Stop()
{
    // Done even when the plugin cannot be called.
    m_bPlaying = 0;
    // The private head goes too: a recording started after Stop begins without one until
    // SetPriMediaHead supplies it again.
    ClearPriMediaHead();
    return Call<ECheck::kPortRequired, CStatus>(&PLAY_PLUGIN_FUNCS::pfnStop)();
}

int CPlayPlugin::StartSnapShot(const char* pszSavePath, TPLAY_SNAPSHOT_CB pfnCallback, void* pUser)
{
    // Checked before the slot is touched, so a request that cannot reach the plugin leaves the
    // earlier callback in place.
    if (!CheckAvailable(reinterpret_cast<const void*>(Funcs().pfnStartSnapShot), GetPort())) {
        return -1;
    }
    // Filled before the plugin is called, because the snapshot callback may come before that call
    // returns. The plugin gets this object as its user data; the application's pUser stays in the
    // slot.
    m_slotSnap.Set(pfnCallback, pUser);
    const int iResult = Call<ECheck::kPortRequired, CStatusAsIs>(
        &PLAY_PLUGIN_FUNCS::pfnStartSnapShot)(pszSavePath, &SnapshotCallback, this);
    if (iResult == 0) {
        m_bSnapShot = 1;
    }
    return iResult;
}

int CPlayPlugin::StopSnapShot()
{
    // Cleared whatever the plugin answers, so FreePlayHandle does not ask for the same stop again.
    m_bSnapShot = 0;
    return Call<ECheck::kPortRequired, CStatusAsIs>(&PLAY_PLUGIN_FUNCS::pfnStopSnapShot)();
}

int CPlayPlugin::EnterDigitalZoom(void* hWnd, TPLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser)
{
    if (!CheckAvailable(reinterpret_cast<const void*>(Funcs().pfnEnterDigitalZoom), GetPort())) {
        return -1;
    }
    // Same order as in StartSnapShot: availability, then the slot, then the plugin, so that an
    // early callback finds the new function.
    m_slotDigitalZoom.Set(pfnCallback, pUser);
    return Call<ECheck::kPortRequired, CStatusAsIs>(&PLAY_PLUGIN_FUNCS::pfnEnterDigitalZoom)(hWnd, &DigitalZoomCallback,
                                                                                             this);
}

// ---- Files ----

int CPlayPlugin::OpenFile(const char* pszPath)
{
    // One acquisition serves both the check and the call, so the entry and the port belong
    // together.
    const SPortInUse use = AcquirePort();
    if (!CheckAvailable(reinterpret_cast<const void*>(use.funcs.pfnOpenFile), use.Port())) {
        return -1;
    }
    const int iResult = use.funcs.pfnOpenFile(use.Port(), pszPath);
    if (iResult != 0) {
        const std::uint32_t uCode = GetLastError();
        GetErrorMgr().SetLastError(uCode);
        TOLM_LOG_WARN(uCode, "pfnOpenFile fail in OpenFile");
        return iResult;
    }
    m_bFileOpened = 1;
    // Callbacks set before there was a port were only kept in their slots; setting them again now
    // registers them with the plugin. The file end result is ignored, since with no function set
    // SetFileEndCallback gives -1 here.
    const auto stFileEnd = m_slotFileEnd.Get();
    (void)SetFileEndCallback(stFileEnd.pfn, stFileEnd.pUser);
    // A failed registration leaves the file open; the later ones are not tried.
    const auto stDraw = m_slotDraw.Get();
    if (stDraw.pfn != nullptr && SetDrawCallback(stDraw.pfn, stDraw.pUser) != 0) {
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "SetDrawCallback fail in OpenFile");
        return 0;
    }
    const auto stEncType = m_slotEncTypeChange.Get();
    if (stEncType.pfn != nullptr && SetEncTypeChangeCallBack(stEncType.pfn, stEncType.pUser) != 0) {
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "SetEncTypeChangeCallBack fail in OpenFile");
        return 0;
    }
    const auto stDecode = m_slotDecodeData.Get(kDecodeData);
    if (stDecode.pfn != nullptr && SetDecodeDataCallBack(stDecode.pfn, stDecode.pUser) != 0) {
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "SetDecodeDataCallBack fail in OpenFile");
        return 0;
    }
    return 0;
}

// ---- Recording ----

int CPlayPlugin::SaveFile(const char* pszPath)
{
    // The lock covers the test and the opening: two threads never both start
    // a recording, and none starts while a write is in progress.
    COwnedGuard guard(m_mutexSave);
    if (m_bSaving == 1) {
        GetErrorMgr().SetLastError(TPLAY_ERR_ALREADY_SAVING);
        return -1;
    }
    if (pszPath == nullptr) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PARAM);
        return -1;
    }
    // The terminator is not counted: a path of 1040 characters passes, one of 1041 is refused. All
    // tests stand before the opening because that already empties an existing file.
    if (std::strlen(pszPath) > kMaxSavePathLen) {
        GetErrorMgr().SetLastError(TPLAY_ERR_PATH_TOO_LONG);
        return -1;
    }
    const KRT_FILE hFile = KRT_OpenFile(pszPath, kSaveFileFlags, 0);
    if (hFile == KRT_INVALID_FILE) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "Open file:%s failed, error code:%d!", pszPath, KRT_GetLastError());
        return -1;
    }
    // A record file without its media head could not be played: a failed
    // write closes it again and no recording runs.
    bool bHeadWritten = true;
    // Taken right after the failed write, as closing the file could replace the library's last
    // error before it is logged.
    int iError = 0;
    {
        // Nested inside m_mutexSave; CloseSaveFile takes the two in the same order through
        // GetAnalyzeInfo. Code holding m_mutexHead must not go on to take m_mutexSave, or two
        // threads could wait for each other.
        KRT_Guard guardHead(m_mutexHead);
        // With no private head nothing is written here and the recording still starts.
        if (m_uPriMediaHeadLen > 0 && KRT_WriteFile(hFile, m_pPriMediaHead.get(), m_uPriMediaHeadLen, nullptr) != 0) {
            bHeadWritten = false;
            iError = KRT_GetLastError();
        }
    }
    if (!bHeadWritten) {
        (void)KRT_CloseFile(hFile);
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        TOLM_LOG_WARN(TPLAY_ERR_FILE, "Write file:%s failed, error code:%d!", pszPath, iError);
        return -1;
    }
    // Object state changes only once the file is open and its head written, so the failures above
    // leave no half-started recording.
    m_hSaveFile = hFile;
    m_bRecordStarted = 0;
    m_bSaving = 1;
    return 0;
}

int CPlayPlugin::CloseSaveFile()
{
    COwnedGuard guard(m_mutexSave);
    // Not recording counts as success, so closing twice does no harm.
    if (m_bSaving != 1) {
        return 0;
    }
    int iResult = 0;
    if (m_hSaveFile == KRT_INVALID_FILE) {
        GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
        iResult = -1;
    } else {
        // A trailing head that does not reach the file is a failure.
        const TPLAY_MEDIA_HEAD stTrailer = GetAnalyzeInfo().stSysMediaHead;
        // The trailer is the system media head as last set by SetAnalyzeInfo, copied under its
        // lock so that the write itself does not hold m_mutexHead.
        if (KRT_WriteFile(m_hSaveFile, &stTrailer, sizeof(TPLAY_MEDIA_HEAD), nullptr) != 0) {
            GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
            iResult = -1;
        }
        // The close stands first in the condition, so it runs even when the trailer failed; the
        // second test only avoids reporting a second error.
        if (KRT_CloseFile(m_hSaveFile) != 0 && iResult == 0) {
            GetErrorMgr().SetLastError(TPLAY_ERR_FILE);
            iResult = -1;
        }
        m_hSaveFile = KRT_INVALID_FILE;
    }
    // Reached after failures as well, so a bad close does not keep SaveFile answering that a
    // recording is already running.
    m_bSaving = 0;
    return iResult;
}

// ---- Callbacks ----

template <class TPfnEntry, class TTrampoline>
int CPlayPlugin::RegisterTrampoline(TPfnEntry PLAY_PLUGIN_FUNCS::*pmEntry, TTrampoline pfnTrampoline, bool bRegister)
{
    // The plugin only learns of the trampoline and this object. The application's function stays
    // in its slot, which the caller has already filled, so a callback arriving during the
    // registration finds it.
    const SPortInUse use = AcquirePort();
    const PLAY_PORT port = use.Port();
    if (port == nullptr) {
        return 0;  // kept; registered when a stream or file opens
    }
    const TPfnEntry pfnEntry = use.funcs.*pmEntry;
    if (!CheckAvailable(reinterpret_cast<const void*>(pfnEntry), port)) {
        return -1;
    }
    // Clearing passes null for the user data too, so the plugin is not left with a pointer to this
    // object from this registration.
    const int iResult = bRegister ? pfnEntry(port, pfnTrampoline, this) : pfnEntry(port, nullptr, nullptr);
    if (iResult != 0) {
        StorePluginError();
    }
    return iResult;
}

int CPlayPlugin::SetDrawCallback(TPLAY_DRAW_CB pfnCallback, void* pUser)
{
    m_slotDraw.Set(pfnCallback, pUser);
    // A null function stops the calls: the plugin is given nothing to call.
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetDrawCallback, &DrawCallback, pfnCallback != nullptr);
}

int CPlayPlugin::SetIVSDrawCallback(TPLAY_IVS_DRAW_CB pfnCallback, void* pUser)
{
    m_slotIVSDraw.Set(pfnCallback, pUser);
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetIVSDrawCallback, &IVSDrawCallback, pfnCallback != nullptr);
}

int CPlayPlugin::SetFileEndCallback(TPLAY_FILE_END_CB pfnCallback, void* pUser)
{
    m_slotFileEnd.Set(pfnCallback, pUser);
    const PLAY_PORT port = GetPort();
    if (port == nullptr) {
        return 0;
    }
    if (!CheckAvailable(reinterpret_cast<const void*>(Funcs().pfnSetFileEndCallback), port)) {
        return -1;
    }
    // With a port bound, a null function gives -1 and the plugin is not called. The slot is
    // already empty by then, so a trampoline registered earlier goes on being called but passes
    // nothing on.
    if (pfnCallback == nullptr) {
        return -1;
    }
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetFileEndCallback, &FileEndCallback, true);
}

int CPlayPlugin::SetEncTypeChangeCallBack(TPLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUser)
{
    m_slotEncTypeChange.Set(pfnCallback, pUser);
    // Registered even for a null function: the trampoline then finds an empty slot and returns
    // without calling anyone.
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetEncTypeChangeCallBack, &EncTypeChangeCallBack, true);
}

int CPlayPlugin::SetDecodeDataCallBack(TPLAY_DECODE_DATA_CB pfnCallback, void* pUser)
{
    // The plain and the extended callback have separate entries in one slot, so setting one does
    // not replace the other.
    m_slotDecodeData.Set(pfnCallback, pUser, kDecodeData);
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetDecodeDataCallBack, &DecodeDataCallBack, true);
}

int CPlayPlugin::SetDecodeDataCallBackEx(TPLAY_DECODE_DATA_CB pfnCallback, void* pUser)
{
    m_slotDecodeData.Set(pfnCallback, pUser, kDecodeDataEx);
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetDecodeDataCallBackEx, &DecodeDataCallBackEx, true);
}

int CPlayPlugin::SetPreRecordCallBack(TPLAY_PRE_RECORD_CB pfnCallback, void* pUser)
{
    m_slotPreRecord.Set(pfnCallback, pUser);
    return RegisterTrampoline(&PLAY_PLUGIN_FUNCS::pfnSetPreRecordCallBack, &PreRecordCallBack, true);
}

int CPlayPlugin::SetTransFormatCallback(TPLAY_TRANS_FORMAT_CB pfnCallback, void* pUser)
{
    // Waits for a delivery on another thread to end, so that the previous
    // function is not running once this returns; from inside a delivery on
    // this thread it goes on at once, and the change holds from the next one.
    CReentryGuard guard(m_mutexTrans);
    m_slotTransFormat.Set(pfnCallback, pUser);
    if (pfnCallback == nullptr) {
        return 0;
    }
    // The application gets the media head at once, on its own thread and with m_mutexTrans held.
    // If its callback sets a new function from inside, the guard sees that this thread is already
    // the holder and does not lock again.
    if (m_bTransInput == 1 || m_bStreamOpened == 1) {
        unsigned char* pHead = nullptr;
        int iLen = 0;
        if (GetMediaHeadAfterTransInfo(&pHead, &iLen) == 0) {
            // Without any head the lookup still succeeds, and the function is called with a null
            // pointer and length 0.
            pfnCallback(GetPlayHandle(), TPLAY_TRANS_MEDIA_HEAD, pHead, static_cast<unsigned int>(iLen), pUser);
        } else {
            // The function stays set and the result is still 0; only the stored error tells that
            // the head was not delivered.
            TOLM_LOG_WARN(TPLAY_ERR_MEDIA_HEAD, "GetMediaHeadAfterTransInfo failed!");
            GetErrorMgr().SetLastError(TPLAY_ERR_MEDIA_HEAD);
        }
        // The buffer lives only for the call above, so the application has to copy what it wants
        // to keep. Null is accepted after a failure.
        FreeMediaHead(pHead);
    }
    // The next parsed packet first brings the header packet and the cache.
    m_bTransLive = 0;
    return 0;
}

// ---- Trampolines ----

template <class TFn, std::size_t N, class... TArgs>
void CPlayPlugin::CallApplication(void* pInstance, CCallbackSlot<TFn, N> CPlayPlugin::*pSlot, std::size_t uIndex,
                                  TArgs... args)
{
    CPlayPlugin* pSelf = static_cast<CPlayPlugin*>(pInstance);
    if (pSelf == nullptr) {
        return;
    }
    // A local copy of function and user pointer, so the function tested for null is the one
    // called, even if another thread changes the slot meanwhile.
    const auto stEntry = (pSelf->*pSlot).Get(uIndex);
    if (stEntry.pfn != nullptr) {
        // The application gets this object's own handle, not the number the plugin passed to the
        // trampoline, and its own user pointer last.
        stEntry.pfn(pSelf->GetPlayHandle(), args..., stEntry.pUser);
    }
}

void CPlayPlugin::DrawCallback(int, void* hDc, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotDraw, 0, hDc);
}

void CPlayPlugin::IVSDrawCallback(int, void* pValue1, void* pValue2, void* pValue3, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotIVSDraw, 0, pValue1, pValue2, pValue3);
}

void CPlayPlugin::FileEndCallback(int, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotFileEnd, 0);
}

void CPlayPlugin::EncTypeChangeCallBack(int, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotEncTypeChange, 0);
}

void CPlayPlugin::DecodeDataCallBack(int, void* pBuf, int nSize, void* pFrameInfo, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotDecodeData, kDecodeData, pBuf, nSize, pFrameInfo);
}

void CPlayPlugin::DecodeDataCallBackEx(int, void* pBuf, int nSize, void* pFrameInfo, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotDecodeData, kDecodeDataEx, pBuf, nSize, pFrameInfo);
}

void CPlayPlugin::PreRecordCallBack(int, void* pData, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotPreRecord, 0, pData);
}

void CPlayPlugin::SnapshotCallback(int nPort, const char* pszSavePath, int nErrorCode, void* pValue, void* pInstance)
{
    TOLM_LOG_PLUGIN_INFO("[iPlayHandle=%d,iErrorcode=%d,pUserData=%p] CPlayPlugin::SnapshotCallback called.", nPort,
                         nErrorCode, pInstance);
    // Guards only the %s in the log; a null path is still handed on to the application.
    if (pszSavePath != nullptr) {
        TOLM_LOG_PLUGIN_INFO("[iPlayHandle=%d,pSavePath=%s] CPlayPlugin::SnapshotCallback called.", nPort, pszSavePath);
    }
    CPlayPlugin* pSelf = static_cast<CPlayPlugin*>(pInstance);
    // Lets the log line below name a function. CallApplication reads the slot again, so a function
    // cleared in between is not called.
    if (pSelf == nullptr || pSelf->m_slotSnap.Get().pfn == nullptr) {
        return;
    }
    TOLM_LOG_PLUGIN_INFO("[iPlayHandle=%d,m_fSnapCallback=%p] CPlayPlugin::SnapshotCallback called.", nPort,
                         reinterpret_cast<void*>(pSelf->m_slotSnap.Get().pfn));
    CallApplication(pInstance, &CPlayPlugin::m_slotSnap, 0, pszSavePath, nErrorCode, pValue);
}

void CPlayPlugin::DigitalZoomCallback(int, void* pValue, void* pInstance)
{
    CallApplication(pInstance, &CPlayPlugin::m_slotDigitalZoom, 0, pValue);
}

// ---- Media head ----

void CPlayPlugin::SetAnalyzeInfo(const STREAM_ANALYZE_INFO& stInfo)
{
    KRT_Guard guard(m_mutexHead);
    m_stAnalyzeInfo = stInfo;
}

STREAM_ANALYZE_INFO CPlayPlugin::GetAnalyzeInfo() const
{
    KRT_Guard guard(m_mutexHead);
    return m_stAnalyzeInfo;
}

int CPlayPlugin::SetPriMediaHead(const unsigned char* pHead, int iLen)
{
    // The old head goes first, whatever follows: a null or empty head simply clears it, and a
    // failed allocation leaves none rather than an outdated one.
    ClearPriMediaHead();
    if (iLen == 0 || pHead == nullptr) {
        return 0;
    }
    std::unique_ptr<unsigned char[]> pCopy;
    // A negative length is kept away from the cast, where it would become a huge size. It leaves
    // pCopy empty and ends as an allocation error.
    if (iLen > 0) {
        pCopy.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(iLen)]);
    }
    if (!pCopy) {
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    std::memcpy(pCopy.get(), pHead, static_cast<std::size_t>(iLen));
    // Allocation and copy are done before the lock, and the pointer changes together with its
    // length under it. A head that another thread set meanwhile is swapped into pCopy and freed
    // after the guard.
    KRT_Guard guard(m_mutexHead);
    m_pPriMediaHead.swap(pCopy);
    m_uPriMediaHeadLen = static_cast<std::uint32_t>(iLen);
    return 0;
}

int CPlayPlugin::GetMediaHeadAfterTransInfo(unsigned char** ppMediaHead, int* pLen)
{
    KRT_Guard guard(m_mutexHead);
    // Worked on as a copy, so the format replaced below does not change the stored analysis.
    TPLAY_MEDIA_HEAD stHead = m_stAnalyzeInfo.stSysMediaHead;
    if (stHead.nSystemFormat == mediahead::kSystemFormatRtpC200) {
        stHead.nSystemFormat = mediahead::kSystemFormatC200;
    }
    *ppMediaHead = nullptr;
    unsigned char* pBuf = nullptr;
    if (!mediahead::IsPrivateFlag(reinterpret_cast<const unsigned char*>(&stHead))) {
        // No system media head: the private head is handed on as it is.
        *pLen = static_cast<int>(m_uPriMediaHeadLen);
        // No head at all is a success with a null buffer and length 0, so callers must accept that
        // pair.
        if (*pLen <= 0) {
            *pLen = 0;
            return 0;
        }
        pBuf = new (std::nothrow) unsigned char[static_cast<std::size_t>(*pLen)];
        if (pBuf != nullptr) {
            std::memcpy(pBuf, m_pPriMediaHead.get(), static_cast<std::size_t>(*pLen));
        }
    } else {
        // The result is the system head followed by room for the stream head. With a stream head
        // length of 40 and a private head of 24 bytes, 24 are copied and 16 zeros follow; of a
        // private head of 60 bytes only the first 40 are taken.
        const std::size_t uStreamHeadLen = stHead.nStreamHeadLen;
        *pLen = static_cast<int>(uStreamHeadLen) + mediahead::kSysMediaHeadLen;
        // Zero-filled: a private head shorter than the stream head it stands
        // for leaves zeros after it, never stale memory.
        pBuf = new (std::nothrow) unsigned char[static_cast<std::size_t>(*pLen)]();
        if (pBuf != nullptr) {
            std::memcpy(pBuf, &stHead, mediahead::kSysMediaHeadLen);
            if (uStreamHeadLen > 0 && m_pPriMediaHead) {
                std::memcpy(pBuf + mediahead::kSysMediaHeadLen, m_pPriMediaHead.get(),
                            std::min<std::size_t>(uStreamHeadLen, m_uPriMediaHeadLen));
            }
        }
    }
    // On this path the output pointer is null, but the length may already hold the size that was
    // wanted, so callers must go by the result.
    if (pBuf == nullptr) {
        TOLM_LOG_WARN(TPLAY_ERR_ALLOC, "new chMediaHead failed in GetMediaHeadAfterTransInfo");
        GetErrorMgr().SetLastError(TPLAY_ERR_ALLOC);
        return -1;
    }
    *ppMediaHead = pBuf;
    return 0;
}

// Counterpart of the new[] in GetMediaHeadAfterTransInfo, whose buffers belong to the caller. Null
// is allowed.
void CPlayPlugin::FreeMediaHead(unsigned char* pMediaHead)
{
    delete[] pMediaHead;
}
