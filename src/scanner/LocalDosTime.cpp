/*
 * Converts Unix times to packed local DOS date-times, caching the local UTC offset per hour in
 * 1024 slots indexed by hour modulo 1024. Hours whose two sampled offsets differ fall back to
 * FileTimeToDosDateTime for every time.
 */
#include "scanner/LocalDosTime.h"

#include "core/Utils.h"

#include <algorithm>
#include <ctime>

namespace {

// The same bounds FileTimeToDosDateTime puts on a time before converting.
constexpr int64_t MaxUnixTime = 140LL * 366 * 86400;

// tm_gmtoff is seconds east of UTC with daylight saving included; false only when localtime_r
// fails.
bool LocalOffset(int64_t t, int32_t& offset) {
    const time_t tt = time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return false;
    offset = int32_t(tm.tm_gmtoff);
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    // Example: z = 0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1, year
    // 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

TLocalDosTime::TLocalDosTime() {
    // Hour -1 never matches, because clamped times give hours of 0 or more.
    m_slots.fill(TSlot{-1, 0, false});
}

uint32_t TLocalDosTime::Convert(int64_t unixTime) {
    const int64_t t = std::clamp<int64_t>(unixTime, 0, MaxUnixTime);
    const int64_t hour = t / 3600;
    TSlot& slot = m_slots[size_t(hour) % m_slots.size()];
    if (slot.Hour != hour) {
        int32_t first = 0, last = 0;
        if (!LocalOffset(hour * 3600, first) || !LocalOffset(hour * 3600 + 3599, last))
            return FileTimeToDosDateTime(unixTime);
        slot = TSlot{hour, first, first != last};
    }
    if (slot.Mixed) return FileTimeToDosDateTime(unixTime);
    const int64_t local = t + slot.Offset;
    // Floor division: local = -3600 (t = 0, offset -3600) gives days = -1 and seconds = 82800, so
    // the date is 1969-12-31 at 23:00.
    const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t seconds = local - days * 86400;
    TDosDateTime dt{};
    CivilFromDays(days, dt.Year, dt.Month, dt.Day);
    dt.Hour = int(seconds / 3600);
    dt.Minute = int(seconds / 60 % 60);
    dt.Second = int(seconds % 60);
    return PackDosDateTime(dt);
}
