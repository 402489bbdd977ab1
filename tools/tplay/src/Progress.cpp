/*
 * Paces a status line on standard error: Start sets both times, Due grants at most one write per
 * interval, and End closes the line only if Due ever granted one.
 */
#include "Progress.h"

#include <cstdint>
#include <cstdio>

#include "Common.h"

namespace tplay {

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
}

CProgressLine::CProgressLine() : m_bTerminal(IsTerminal(2)) {}

void CProgressLine::Start(Clock::time_point tStart)
{
    m_tStart = tStart;
    // The first line waits a full interval, so a run under 500 ms shows none.
    m_tLast = tStart;
}

bool CProgressLine::Due(Clock::time_point tNow)
{
    if (!m_bTerminal || tNow - m_tLast < kProgressInterval) {
        return false;
    }
    m_tLast = tNow;
    m_bShown = true;
    return true;
}

std::string CProgressLine::Elapsed(Clock::time_point tNow) const
{
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tStart).count();
    return FormatTime(static_cast<std::uint64_t>(nMs));
}

void CProgressLine::End() const
{
    if (m_bShown) {
        std::fprintf(stderr, "\n");
    }
}

}  // namespace tplay
