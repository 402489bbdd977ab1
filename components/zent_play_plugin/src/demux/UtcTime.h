// Wall-clock times as streams and containers write them.
#ifndef ZPP_UTC_TIME_H
#define ZPP_UTC_TIME_H

#include <cstdint>

namespace zpp {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t nYear, unsigned nMonth, unsigned nDay);
// An ISO 8601 UTC time as containers write creation_time
// ("2024-05-01T10:00:00.000000Z", fraction and zone letter optional), in
// microseconds since 1970; false when it is not one.
bool ParseUtcTime(const char* psz, std::int64_t& nUs);

}  // namespace zpp

#endif
