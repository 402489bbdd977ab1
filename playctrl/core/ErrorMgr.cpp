#include "ErrorMgr.h"

#include "Platform.h"

void CErrorMgr::SetLastError(std::uint32_t uCode)
{
    const std::uint32_t uTid = platform::GetCurrentThreadId();
    KRT_Guard guard(m_mutex);
    m_mapLastError[uTid] = uCode;
}

std::uint32_t CErrorMgr::GetLastError()
{
    KRT_Guard guard(m_mutex);
    const auto it = m_mapLastError.find(platform::GetCurrentThreadId());
    if (it == m_mapLastError.end()) {
        return 0;
    }
    const std::uint32_t uCode = it->second;
    it->second = 0;
    return uCode;
}

void CErrorMgr::Clear()
{
    KRT_Guard guard(m_mutex);
    m_mapLastError.clear();
}

std::size_t CErrorMgr::GetEntryCount()
{
    KRT_Guard guard(m_mutex);
    return m_mapLastError.size();
}
