// CDynLib: a dynamic library loaded through the runtime library, as the play
// control library loads its plugins. Missing files and names throw
// std::runtime_error, which fails the running test with the path or name.
//
// The destructor does not unload: plugin threads may still run code of the
// image, and each test runs in its own process anyway. Unload() is explicit.
#ifndef TOLM_TEST_DYN_LIB_H
#define TOLM_TEST_DYN_LIB_H

#include <filesystem>
#include <string>

namespace tolmtest {

class CDynLib {
public:
    explicit CDynLib(const std::filesystem::path& pathFile);
    CDynLib(CDynLib&& other) noexcept;
    CDynLib& operator=(CDynLib&& other) noexcept;
    CDynLib(const CDynLib&) = delete;
    CDynLib& operator=(const CDynLib&) = delete;
    ~CDynLib() = default;

    // Address of an exported name, or null.
    void* Sym(const char* pszName) const;
    bool Has(const char* pszName) const { return Sym(pszName) != nullptr; }
    // Address of an exported name; throws when it is missing.
    void* Require(const char* pszName) const;
    // Typed: lib.Fn<decltype(&TPLAY_Init)>("TPLAY_Init").
    template <typename TFn>
    TFn Fn(const char* pszName) const
    {
        return reinterpret_cast<TFn>(Require(pszName));
    }

    // Drops this reference (KRT_UnloadDSo); 0 or -1 as the runtime reports.
    int Unload();
    bool IsLoaded() const { return m_pHandle != nullptr; }
    const std::filesystem::path& Path() const { return m_pathFile; }

private:
    std::filesystem::path m_pathFile;
    void* m_pHandle = nullptr;
};

}  // namespace tolmtest

#endif
