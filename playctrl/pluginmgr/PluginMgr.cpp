#include "PluginMgr.h"

#include <cstring>
#include <memory>
#include <new>

#include "Log.h"
#include "Platform.h"
#include "Plugin.h"
#include "qlog/QLog.h"

namespace {

// Every decode id is served by the same plugin library, loaded once per id.
const char* const kPluginLibrary = "play_plugins/zent_play_plugin/zent_play_plugin.dll";
const char* const kRegistrationList[] = {"zent", "dahua", "db33"};

// What the "zent" family's plugin writes into the identification buffer.
const char kZentIdent[] = "decodeid_zent";

bool NeedsIdentification(const std::string& strDecodeId)
{
    return strDecodeId == "zent" || strDecodeId == "db33";
}

}  // namespace

CPluginMgr::~CPluginMgr()
{
    // The last TPLAY_Fini has unloaded everything; modules left behind by a
    // process that never called it are freed, their libraries stay loaded.
    for (auto& entry : m_mapModules) {
        DestroyPlugin(entry.second);
    }
}

int CPluginMgr::Init()
{
    (void)qlog::CTpConfig::ReadConfigFile();
    return RegisterPlugins() == 0 ? 0 : -1;
}

int CPluginMgr::RegisterPlugins()
{
    const std::string strModuleDir = GetModuleDir();
    for (const char* pszDecodeId : kRegistrationList) {
        // Owned here until the map holds it: a failing allocation on the way
        // (its name, its path, the map's node) must not lose it.
        std::unique_ptr<CPlugin> upPlugin(CreatePlugin());
        if (!upPlugin) {
            UnloadAll();
            return -1;
        }
        CPlugin* const pPlugin = upPlugin.get();
        pPlugin->SetName(pszDecodeId);
        // Without the library's own directory the path stays empty and the
        // module is never loaded.
        if (!strModuleDir.empty()) {
            pPlugin->SetPath(strModuleDir + kPluginLibrary);
        }
        // A start-up without the teardown before it (the count went below
        // zero) finds the module still there: release it rather than lose it.
        const auto itOld = m_mapModules.find(pPlugin->GetName());
        if (itOld != m_mapModules.end()) {
            ReleaseModule(itOld);
        }
        CPlugin*& pSlot = m_mapModules[pPlugin->GetName()];
        pSlot = upPlugin.release();
        (void)LoadPlugin(pPlugin->GetName());
    }
    return 0;
}

std::string CPluginMgr::GetModuleDir()
{
    std::string strDir;
    if (!platform::GetOwnModuleDir(strDir)) {
        strDir.clear();
    }
    return strDir;
}

CPlugin* CPluginMgr::CreatePlugin()
{
    return new (std::nothrow) CPlugin();
}

void CPluginMgr::DestroyPlugin(CPlugin* pPlugin)
{
    delete pPlugin;
}

int CPluginMgr::LoadPlugin(const std::string& strDecodeId)
{
    PLAY_PLUGIN_FUNCS stTable;
    const auto it = m_mapModules.find(strDecodeId);
    if (it == m_mapModules.end() || it->second == nullptr) {
        return -1;
    }
    CPlugin* pPlugin = it->second;
    if (pPlugin->Load() == 0) {
        return -1;
    }
    // Every name in one pass over the module, in entry-point order.
    static const char* const s_apszNames[] = {
#define PLAY_PLUGIN_NAME(slot, name, ret, params, args) "Play_" #name,
        PLAY_PLUGIN_ENTRY_POINTS(PLAY_PLUGIN_NAME)
#undef PLAY_PLUGIN_NAME
    };
    void* apSymbols[sizeof(s_apszNames) / sizeof(s_apszNames[0])];
    pPlugin->GetSyms(s_apszNames, sizeof(s_apszNames) / sizeof(s_apszNames[0]), apSymbols);
    std::size_t uAt = 0;
#define PLAY_PLUGIN_RESOLVE(slot, name, ret, params, args) \
    stTable.pfn##name = reinterpret_cast<PFN_Play_##name>(apSymbols[uAt++]);
    PLAY_PLUGIN_ENTRY_POINTS(PLAY_PLUGIN_RESOLVE)
#undef PLAY_PLUGIN_RESOLVE
    if (stTable.pfnInit == nullptr || stTable.pfnFini == nullptr) {
        return -1;
    }
    std::unique_ptr<char[]> pIdent(new (std::nothrow) char[PLAY_PLUGIN_IDENT_LEN]());
    if (!pIdent) {
        return -1;
    }
    if (stTable.pfnInit(pIdent.get()) != 0) {
        return -1;
    }
    try {
        SetFuncTable(strDecodeId, stTable);
    } catch (const std::bad_alloc&) {
        // Not registered, so nothing would ever finish it.
        (void)stTable.pfnFini();
        throw;
    }
    if (NeedsIdentification(strDecodeId) && KRT_Strncmp(pIdent.get(), kZentIdent, sizeof(kZentIdent) - 1) != 0) {
        // Copy the id first: erasing the module destroys the string it names.
        const std::string strId(strDecodeId);
        (void)UnLoadPlugin(strId);
        pPlugin->Unload();
        DestroyPlugin(pPlugin);
        m_mapModules.erase(strId);
        TOLM_LOG_INFO("Plugin Load failed, pszProcName:%s!", strId.c_str());
        return -1;
    }
    TOLM_LOG_INFO("Plugin Load Success, pszProcName:%s!", strDecodeId.c_str());
    return 0;
}

int CPluginMgr::UnLoadPlugin(const std::string& strDecodeId)
{
    PLAY_PLUGIN_FUNCS stTable;
    if (GetFuncTable(strDecodeId, stTable) != 1 || stTable.pfnFini == nullptr) {
        return 0;
    }
    RemoveFuncTable(strDecodeId);
    (void)stTable.pfnFini();
    TOLM_LOG_INFO("pfnPluginUnloadCB, Plugin Unload Success, pszProcName:%s!", strDecodeId.c_str());
    return 0;
}

void CPluginMgr::ReleaseModule(ModuleMap::iterator it)
{
    CPlugin* pPlugin = it->second;
    if (pPlugin != nullptr) {
        (void)UnLoadPlugin(it->first);
        pPlugin->Unload();
        DestroyPlugin(pPlugin);
    }
    m_mapModules.erase(it);
}

void CPluginMgr::UnloadAll()
{
    while (!m_mapModules.empty()) {
        ReleaseModule(m_mapModules.begin());
    }
}

void CPluginMgr::SetFuncTable(const std::string& strDecodeId, const PLAY_PLUGIN_FUNCS& stTable)
{
    KRT_WriteGuard guard(m_mutex);
    m_mapFuncTables.erase(strDecodeId);
    m_mapFuncTables.emplace(strDecodeId, stTable);
    m_uTableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void CPluginMgr::RemoveFuncTable(const std::string& strDecodeId)
{
    KRT_WriteGuard guard(m_mutex);
    const auto it = m_mapFuncTables.find(strDecodeId);
    if (it != m_mapFuncTables.end()) {
        m_mapFuncTables.erase(it);
    }
    m_uTableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int CPluginMgr::IsSupported(const std::string& strDecodeId)
{
    KRT_ReadGuard guard(m_mutex);
    return m_mapFuncTables.find(strDecodeId) != m_mapFuncTables.end() ? 1 : 0;
}

int CPluginMgr::GetFuncTable(const std::string& strDecodeId, PLAY_PLUGIN_FUNCS& stTable)
{
    KRT_ReadGuard guard(m_mutex);
    const auto it = m_mapFuncTables.find(strDecodeId);
    if (it == m_mapFuncTables.end()) {
        return 0;
    }
    stTable = it->second;
    return 1;
}

void CPluginMgr::GetDecodeIdList(std::list<std::string>& lstDecodeId)
{
    KRT_ReadGuard guard(m_mutex);
    for (const auto& entry : m_mapFuncTables) {
        lstDecodeId.push_back(entry.first);
    }
}
