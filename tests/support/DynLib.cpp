/*
 * Opens the image in the constructor, passes the handle on by move and answers lookups from it
 * until Unload gives it up. A null handle marks an object that was moved from or unloaded.
 */
#include "DynLib.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "Stage.h"
#include "krt/krt.h"

namespace tolmtest {

CDynLib::CDynLib(const std::filesystem::path& pathFile) : m_pathFile(pathFile)
{
    m_pHandle = KRT_LoadDso(ToUtf8(m_pathFile).c_str());
    if (m_pHandle == nullptr) {
        std::error_code ec;
        // With the error_code overload a failed check cannot throw in place of the error below; it
        // counts as no such file.
        const bool bExists = std::filesystem::exists(m_pathFile, ec);
        throw std::runtime_error("cannot load " + ToUtf8(m_pathFile) +
                                 (bExists ? " (the file exists)" : " (no such file: is the stage built?)"));
    }
}

CDynLib::CDynLib(CDynLib&& other) noexcept
    : m_pathFile(std::move(other.m_pathFile)), m_pHandle(std::exchange(other.m_pHandle, nullptr))
{
}

CDynLib& CDynLib::operator=(CDynLib&& other) noexcept
{
    m_pathFile = std::move(other.m_pathFile);
    m_pHandle = std::exchange(other.m_pHandle, nullptr);
    return *this;
}

void* CDynLib::Sym(const char* pszName) const
{
    return m_pHandle != nullptr ? KRT_GetDsoSym(m_pHandle, pszName) : nullptr;
}

void* CDynLib::Require(const char* pszName) const
{
    // Without this check an unloaded library would be reported as a missing export.
    if (m_pHandle == nullptr) {
        throw std::runtime_error(std::string("looking up ") + pszName + " in unloaded " + ToUtf8(m_pathFile));
    }
    void* pSym = Sym(pszName);
    if (pSym == nullptr) {
        throw std::runtime_error(std::string("export ") + pszName + " not found in " + ToUtf8(m_pathFile));
    }
    return pSym;
}

int CDynLib::Unload()
{
    // The handle is cleared whatever the runtime returns, so later lookups fail instead of using
    // it.
    return KRT_UnloadDSo(std::exchange(m_pHandle, nullptr));
}

}  // namespace tolmtest
