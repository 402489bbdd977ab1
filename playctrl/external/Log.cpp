#include "Log.h"

#include <cstring>

namespace tolm {

std::string QualifiedFunctionName(const char* pszPrettyFunction)
{
    // The name ends where the parameter list opens and starts after the
    // return type (the last space before it).
    const char* pszOpen = std::strchr(pszPrettyFunction, '(');
    const char* pszEnd = pszOpen != nullptr ? pszOpen : pszPrettyFunction + std::strlen(pszPrettyFunction);
    const char* pszBegin = pszEnd;
    while (pszBegin > pszPrettyFunction && pszBegin[-1] != ' ' && pszBegin[-1] != '*' && pszBegin[-1] != '&') {
        --pszBegin;
    }
    return std::string(pszBegin, pszEnd);
}

}  // namespace tolm
