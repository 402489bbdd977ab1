#ifndef TOLM_PLUGINMGR_PLUGIN_MGR_H
#define TOLM_PLUGINMGR_PLUGIN_MGR_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "PlayPluginFuncs.h"
#include "corebase/Noncopyable.h"
#include "krt/krt.h"

class CPlugin;

// The registry of decode ids. Each registered decode id has a plugin module;
// it is supported once its plugin is loaded, initialised and accepted, which
// stores its entry-point table. Only the table map is shared with application
// threads; the module map changes only inside TPLAY_Init and TPLAY_Fini.
class CPluginMgr : public Base::CNoncopyable {
public:
    CPluginMgr() = default;
    ~CPluginMgr();

    // Reads the logging configuration, then registers and loads the plugins.
    // 0, or -1 when a module record cannot be allocated.
    int Init();
    int RegisterPlugins();
    // The directory of this library's own file, with its trailing separator;
    // empty when it cannot be had whole (no plugin is then loaded).
    static std::string GetModuleDir();
    static CPlugin* CreatePlugin();
    static void DestroyPlugin(CPlugin* pPlugin);
    int LoadPlugin(const std::string& strDecodeId);
    int UnLoadPlugin(const std::string& strDecodeId);
    void UnloadAll();

    void SetFuncTable(const std::string& strDecodeId, const PLAY_PLUGIN_FUNCS& stTable);
    void RemoveFuncTable(const std::string& strDecodeId);
    int IsSupported(const std::string& strDecodeId);
    // Changes whenever a table is stored or removed: an answer of
    // IsSupported stays true while this stays the same.
    std::uint64_t GetTableGeneration() const { return m_uTableGeneration.load(std::memory_order_acquire); }
    int GetFuncTable(const std::string& strDecodeId, PLAY_PLUGIN_FUNCS& stTable);
    void GetDecodeIdList(std::list<std::string>& lstDecodeId);

private:
    // Transparent comparison: lookups by a caller's string allocate nothing.
    using ModuleMap = std::map<std::string, CPlugin*, std::less<>>;

    // Finalises, unloads and destroys a module and erases its entry.
    void ReleaseModule(ModuleMap::iterator it);

    // Every plugin call asks whether its decode id is still supported; the
    // tables change only at start-up and shut-down, so the askers share the lock.
    KRT_RWMutex m_mutex;
    std::atomic<std::uint64_t> m_uTableGeneration{1};
    ModuleMap m_mapModules;
    std::map<std::string, PLAY_PLUGIN_FUNCS, std::less<>> m_mapFuncTables;
};

#endif
