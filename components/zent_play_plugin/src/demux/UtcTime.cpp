/*
 * Turns calendar dates and ISO 8601 text into counts from 1970, using integer arithmetic alone.
 */
#include "demux/UtcTime.h"

#include <cstdio>

namespace zpp {

// Works in eras of 400 years (146097 days). 1970-01-01 counts as year 1969 from March: era 4, year
// 369 of it, day 306, so 584388 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t nYear, unsigned nMonth, unsigned nDay)
{
    // Years counted from March, so the leap day ends its year.
    nYear -= nMonth <= 2 ? 1 : 0;
    const std::int64_t nEra = (nYear >= 0 ? nYear : nYear - 399) / 400;
    const std::int64_t nYoe = nYear - nEra * 400;
    const std::int64_t nDoy = (153 * (nMonth + (nMonth > 2 ? -3 : 9)) + 2) / 5 + nDay - 1;
    const std::int64_t nDoe = nYoe * 365 + nYoe / 4 - nYoe / 100 + nDoy;
    return nEra * 146097 + nDoe - 719468;
}

bool ParseUtcTime(const char* psz, std::int64_t& nUs)
{
    if (psz == nullptr) {
        return false;
    }
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0, nUsed = 0;
    // %n is not counted in the result, so six means every field was read. Second 60 admits a leap
    // second.
    if (std::sscanf(psz, "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond,
                    &nUsed) != 6 ||
        nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour > 23 || nMinute > 59 || nSecond > 60) {
        return false;
    }
    std::int64_t nFraction = 0;
    const char* p = psz + nUsed;
    if (*p == '.') {
        // ".5" adds 500000. From the seventh digit on the scale is 0, so further digits add
        // nothing.
        std::int64_t nScale = 100000;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            nFraction += (*p - '0') * nScale;
            nScale /= 10;
        }
    }
    const std::int64_t nDays = DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay));
    nUs = ((nDays * 24 + nHour) * 60 + nMinute) * 60 * 1000000 + std::int64_t{nSecond} * 1000000 + nFraction;
    return true;
}

}  // namespace zpp
