#include "Env.h"

#include <cstdlib>
#include <stdexcept>

#include "krt/krt_win.h"

namespace tolmtest {

namespace {

std::wstring Wide(const std::string& str)
{
    std::wstring strWide;
    if (!KRT_Utf8ToWide(str.c_str(), strWide)) {
        throw std::runtime_error("not UTF-8: " + str);
    }
    return strWide;
}

}  // namespace

// The C runtime's calls keep its own copy of the environment, which getenv
// reads, in step with the process's.
void SetEnvVar(const std::string& strName, const std::string& strValue)
{
    // The C runtime takes an empty value for a removal: the nearest there is.
    if (::_wputenv_s(Wide(strName).c_str(), Wide(strValue).c_str()) != 0) {
        throw std::runtime_error("cannot set environment variable " + strName);
    }
}

void UnsetEnvVar(const std::string& strName)
{
    (void)::_wputenv_s(Wide(strName).c_str(), L"");
}

std::optional<std::string> GetEnvVar(const std::string& strName)
{
    const wchar_t* pszValue = ::_wgetenv(Wide(strName).c_str());
    if (pszValue == nullptr) {
        return std::nullopt;
    }
    std::string strValue;
    if (!KRT_WideToUtf8(pszValue, strValue)) {
        return std::nullopt;
    }
    return strValue;
}

}  // namespace tolmtest
