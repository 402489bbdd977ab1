#ifndef TOLM_PLUGINMGR_PLUGIN_H
#define TOLM_PLUGINMGR_PLUGIN_H

#include <cstddef>
#include <string>

#include "krt/krt.h"

// One registered decode id and the plugin library that serves it. Destroying
// a module does not unload its library: the owner calls Unload first.
class CPlugin {
public:
    CPlugin() = default;
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    void SetName(const std::string& strName) { m_strName = strName; }
    std::string GetName() const { return m_strName; }
    void SetPath(const std::string& strPath) { m_strPath = strPath; }
    const std::string& GetPath() const { return m_strPath; }

    // 1 when the library at the path is loaded, 0 when it cannot be.
    int Load();
    void Unload();
    // The address of an exported symbol, null when absent or not loaded.
    void* GetSym(const char* pszSymbol);
    // GetSym for each of uCount names, into ppSymbols, under one hold of the lock.
    void GetSyms(const char* const* ppszSymbols, std::size_t uCount, void** ppSymbols);
    bool IsLoaded();

private:
    std::string m_strName;
    std::string m_strPath;
    void* m_hModule = nullptr;
    KRT_Mutex m_mutex;
};

#endif
