// Archive kinds as detection reports them. The order is fixed: other code
// indexes tables by it. `...Exe` kinds are archives found inside an
// executable. Detection never yields LZH or LzhExe; the readers treat them
// like LHA.
#pragma once

#include <cstdint>
#include <string>

enum class TArcType : uint8_t {
    NA, // no archive file set
    Unsupported,
    FileError, // cannot be opened, or shorter than 6 bytes
    Unknown,   // no signature recognised
    ARJ,
    ArjExe,
    ARC,
    ArcExe,
    BH,
    BHExe,
    CAB,
    GZip,
    HA,
    LHA,
    LhaExe,
    LZH,
    LzhExe,
    PAK,
    PakExe,
    RAR,
    RarExe,
    TAR,
    ZIP,
    ZipExe,
    Zip250,
    Zip250Exe,
    ZOO,
};

constexpr int ArcTypeCount = static_cast<int>(TArcType::ZOO) + 1;

// The kind's name as spelled in the enumeration ("ZipExe", "Unknown", ...).
const char* ArcTypeName(TArcType type);

// Families: the reader that handles a kind, whatever its Exe or 250 variant.
bool IsZipKind(TArcType type);
bool IsArjKind(TArcType type);
bool IsArcKind(TArcType type); // ARC and ArcExe (not PAK)
bool IsPakKind(TArcType type);
bool IsLhaKind(TArcType type); // LHA, LhaExe, LZH, LzhExe
bool IsRarKind(TArcType type);
bool IsBhKind(TArcType type);
// True for the kinds found inside executables.
bool IsExeKind(TArcType type);

// How a stored timestamp is kept: the DOS packed date-time and the day count
// the callers use (days since 30 December 1899, fraction = time of day).
using TDateTime = double;
constexpr TDateTime DosEpochDateTime = 29221.0; // 1 January 1980

// Packed DOS date-time (date in the high word) to a day count. An invalid
// or zero value gives 1 January 1980.
TDateTime DosDateTimeToDateTime(uint32_t dosDateTime);
// Day count to a packed DOS date-time (clamped to 1980..2107); 0 when the
// value cannot be represented (NaN).
uint32_t DateTimeToDosDateTime(TDateTime dateTime);
// Seconds since 1970 (UTC) to local time as a day count, and as a packed
// DOS date-time (clamped to the DOS range).
TDateTime UnixTimeToDateTime(int64_t unixTime);
uint32_t UnixTimeToDosDateTime(int64_t unixTime);
// Day count to "YYYY-MM-DD HH:MM:SS".
std::string FormatDateTime(TDateTime dateTime);
