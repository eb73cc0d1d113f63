/*
 * Converts among archive kinds, their names and families, and three timestamp forms: packed DOS
 * date-time, Unix seconds, and a day count from 30 December 1899 whose fraction is the time of
 * day. DaysFromCivil and CivilFromDays convert between a calendar date and that day count in both
 * directions, and every timestamp conversion goes through one of them. ValidDate screens the DOS
 * fields before they are converted. Packing into DOS form clamps to the range DOS can hold, while
 * formatting does not clamp.
 */
#include "archive/ArcTypes.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Indexed by the enumeration's value, so the entries must stay in the enumeration's order; sizing
// the array by ArcTypeCount ties it to the enumeration's length.
constexpr const char* TypeNames[ArcTypeCount] = {
    "NA",     "Unsupported", "FileError", "Unknown", "ARJ", "ArjExe", "ARC",    "ArcExe",    "BH",
    "BHExe",  "CAB",         "GZip",      "HA",      "LHA", "LhaExe", "LZH",    "LzhExe",    "PAK",
    "PakExe", "RAR",         "RarExe",    "TAR",     "ZIP", "ZipExe", "Zip250", "Zip250Exe", "ZOO",
};

// Days from 30 December 1899 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so February and its leap day end the year, and January and
    // February belong to the year before. Example: 1980-01-01 gives 29221, the value of
    // DosEpochDateTime.
    y -= m <= 2;
    // A 400-year era holds 146097 days; subtracting 399 first makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Gives the day of the March-based year: (153 * month index + 2) / 5 counts the days before
    // each month of the 31/30 pattern that starts in March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Undoes the offsets that DaysFromCivil adds, so CivilFromDays(DaysFromCivil(y, m, d)) gives
    // back y, m and d.
    z -= 25569;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 were counted in the previous March-based year, so they move forward one year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool ValidDate(int y, int m, int d) {
    static const int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Rejects day 0 and months 0 or 13 to 15, all of which the DOS bit fields can hold.
    if (m < 1 || m > 12 || d < 1) return false;
    int days = MonthDays[m - 1];
    // Gregorian leap rule: 2000 is a leap year and 2100 is not.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) days = 29;
    return d <= days;
}

} // namespace

const char* ArcTypeName(TArcType type) {
    auto i = static_cast<int>(type);
    // The underlying type is unsigned, so only the upper bound needs checking.
    return i < ArcTypeCount ? TypeNames[i] : "Unknown";
}

bool IsZipKind(TArcType t) {
    return t == TArcType::ZIP || t == TArcType::ZipExe || t == TArcType::Zip250 ||
           t == TArcType::Zip250Exe;
}
bool IsArjKind(TArcType t) {
    return t == TArcType::ARJ || t == TArcType::ArjExe;
}
bool IsArcKind(TArcType t) {
    return t == TArcType::ARC || t == TArcType::ArcExe;
}
bool IsPakKind(TArcType t) {
    return t == TArcType::PAK || t == TArcType::PakExe;
}
bool IsLhaKind(TArcType t) {
    return t == TArcType::LHA || t == TArcType::LhaExe || t == TArcType::LZH ||
           t == TArcType::LzhExe;
}
bool IsRarKind(TArcType t) {
    return t == TArcType::RAR || t == TArcType::RarExe;
}
bool IsBhKind(TArcType t) {
    return t == TArcType::BH || t == TArcType::BHExe;
}
bool IsExeKind(TArcType t) {
    switch (t) {
    case TArcType::ArjExe:
    case TArcType::ArcExe:
    case TArcType::BHExe:
    case TArcType::LhaExe:
    case TArcType::LzhExe:
    case TArcType::PakExe:
    case TArcType::RarExe:
    case TArcType::ZipExe:
    case TArcType::Zip250Exe:
        return true;
    default:
        return false;
    }
}

TDateTime DosDateTimeToDateTime(uint32_t dos) {
    const int date = static_cast<int>(dos >> 16);
    const int time = static_cast<int>(dos & 0xFFFF);
    // The date is in the high word: year - 1980 in bits 9 to 15, month in bits 5 to 8, day in bits
    // 0 to 4. The time is in the low word: hours in bits 11 to 15, minutes in bits 5 to 10, and
    // halved seconds in bits 0 to 4. Example: 2000-06-15 13:45:30 packs as date 10447 and time
    // 28079.
    const int y = 1980 + ((date >> 9) & 0x7F);
    const int m = (date >> 5) & 0x0F;
    const int d = date & 0x1F;
    const int hh = (time >> 11) & 0x1F;
    const int mm = (time >> 5) & 0x3F;
    const int ss = (time & 0x1F) * 2;
    // The fields can hold hours up to 31, minutes up to 63 and seconds up to 62, so each is
    // checked as well as the date.
    if (dos == 0 || !ValidDate(y, m, d) || hh > 23 || mm > 59 || ss > 59) return DosEpochDateTime;
    return static_cast<double>(DaysFromCivil(y, m, d)) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

uint32_t DateTimeToDosDateTime(TDateTime dt) {
    if (std::isnan(dt)) return 0;
    // Clamps into the range the 7-bit year field holds, 1980 to 2107, so the year shift can
    // neither go negative nor overflow.
    if (dt < DosEpochDateTime) dt = DosEpochDateTime;
    const double maxDay = static_cast<double>(DaysFromCivil(2107, 12, 31)) + 86399.0 / 86400.0;
    if (dt > maxDay) dt = maxDay;
    int64_t day = static_cast<int64_t>(std::floor(dt));
    int64_t secs = std::llround((dt - static_cast<double>(day)) * 86400.0);
    // Rounding a time just before midnight can give 86400 seconds. It is held at 23:59:59 instead
    // of moving to the next day, which could pass the 2107 limit.
    if (secs >= 86400) {
        secs = 86399;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
    const uint32_t time = static_cast<uint32_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) |
                                                ((secs % 60) / 2));
    return (date << 16) | time;
}

TDateTime UnixTimeToDateTime(int64_t unixTime) {
    std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    // localtime_r is the reentrant POSIX call. The result is local wall-clock time, so the
    // machine's time zone offset, daylight saving included, is applied. A time it cannot convert
    // gives 1 January 1980.
    if (!localtime_r(&t, &tm)) return DosEpochDateTime;
    return static_cast<double>(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) +
           (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

uint32_t UnixTimeToDosDateTime(int64_t unixTime) {
    return DateTimeToDosDateTime(UnixTimeToDateTime(unixTime));
}

std::string FormatDateTime(TDateTime dt) {
    if (std::isnan(dt)) dt = DosEpochDateTime;
    int64_t day = static_cast<int64_t>(std::floor(dt));
    int64_t secs = std::llround((dt - static_cast<double>(day)) * 86400.0);
    // Unlike the DOS packing, a time rounded up to midnight moves to the next day here, since no
    // range limit applies.
    if (secs >= 86400) {
        ++day;
        secs -= 86400;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                  static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60),
                  static_cast<int>(secs % 60));
    return buf;
}
