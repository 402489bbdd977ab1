/*
 * Walks the loaded modules with dl_iterate_phdr and stops at the first whose path has the wanted
 * ending. The search record carries the ending in and the range out; without a match the range
 * stays empty.
 */
#include "ModuleRange.h"

#include <link.h>

#include <algorithm>

namespace tolmtest {

namespace {

struct SSearch {
    const std::string* pstrPathEnd;
    SModuleRange stRange;
};

int VisitModule(struct dl_phdr_info* pInfo, size_t, void* pData)
{
    auto* pSearch = static_cast<SSearch*>(pData);
    const std::string strName = pInfo->dlpi_name != nullptr ? pInfo->dlpi_name : "";
    const std::string& strEnd = *pSearch->pstrPathEnd;
    if (strName.size() < strEnd.size() || strName.compare(strName.size() - strEnd.size(), strEnd.size(), strEnd) != 0) {
        return 0;
    }
    // Starts inverted, so the first segment sets both ends.
    SModuleRange stRange{UINTPTR_MAX, 0};
    for (int i = 0; i < pInfo->dlpi_phnum; ++i) {
        const ElfW(Phdr)& stHeader = pInfo->dlpi_phdr[i];
        if (stHeader.p_type == PT_LOAD) {
            // Segment addresses are relative to the load base. With base 0x7000, segments at 0
            // (size 0x500) and 0x1000 (size 0x200) give 0x7000 to 0x8200, gap included.
            const std::uintptr_t uBegin = pInfo->dlpi_addr + stHeader.p_vaddr;
            stRange.uBegin = std::min(stRange.uBegin, uBegin);
            stRange.uEnd = std::max(stRange.uEnd, uBegin + stHeader.p_memsz);
        }
    }
    pSearch->stRange = stRange;
    // A non-zero result ends the walk.
    return 1;
}

}  // namespace

SModuleRange FindModuleRange(const std::string& strPathEnd)
{
    SSearch stSearch{&strPathEnd, SModuleRange()};
    dl_iterate_phdr(&VisitModule, &stSearch);
    return stSearch.stRange;
}

}  // namespace tolmtest
