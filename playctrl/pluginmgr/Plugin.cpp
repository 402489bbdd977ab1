#include "Plugin.h"

#include "Platform.h"

int CPlugin::Load()
{
    KRT_Guard guard(m_mutex);
    // An empty path would make the loader search on its own; we only load a
    // library from the path we built.
    m_hModule = m_strPath.empty() ? nullptr : platform::LoadLibraryByPath(m_strPath);
    return m_hModule != nullptr ? 1 : 0;
}

void CPlugin::Unload()
{
    KRT_Guard guard(m_mutex);
    if (m_hModule != nullptr) {
        (void)KRT_UnloadDSo(m_hModule);
        m_hModule = nullptr;
    }
}

void* CPlugin::GetSym(const char* pszSymbol)
{
    KRT_Guard guard(m_mutex);
    return m_hModule != nullptr ? KRT_GetDsoSym(m_hModule, pszSymbol) : nullptr;
}

void CPlugin::GetSyms(const char* const* ppszSymbols, std::size_t uCount, void** ppSymbols)
{
    KRT_Guard guard(m_mutex);
    for (std::size_t i = 0; i < uCount; ++i) {
        ppSymbols[i] = m_hModule != nullptr ? KRT_GetDsoSym(m_hModule, ppszSymbols[i]) : nullptr;
    }
}

bool CPlugin::IsLoaded()
{
    KRT_Guard guard(m_mutex);
    return m_hModule != nullptr;
}
