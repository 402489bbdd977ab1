/*
 * Wraps the POSIX environment calls, turning a refused set into an exception and an unset variable
 * into nullopt.
 */
#include "Env.h"

#include <cstdlib>
#include <stdexcept>

namespace tolmtest {

void SetEnvVar(const std::string& strName, const std::string& strValue)
{
    // The 1 replaces an existing value.
    if (::setenv(strName.c_str(), strValue.c_str(), 1) != 0) {
        throw std::runtime_error("cannot set environment variable " + strName);
    }
}

void UnsetEnvVar(const std::string& strName)
{
    ::unsetenv(strName.c_str());
}

std::optional<std::string> GetEnvVar(const std::string& strName)
{
    const char* pszValue = std::getenv(strName.c_str());
    if (pszValue == nullptr) {
        return std::nullopt;
    }
    // Copied, since a later setenv may invalidate the pointer.
    return std::string(pszValue);
}

}  // namespace tolmtest
