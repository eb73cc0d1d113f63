// One ARJ header read and checked, for the lister and the extractor alike,
// so that both take and refuse the same headers.
//
//   0  60 EA             2  basic header size (0 ends the archive)
//   4  first header size (30, 34 or 46 in real files)
//   5  version made      6  version needed    7  host OS
//   8  flags             9  method            10 file type
//   12 date-time         16 packed     20 unpacked     24 CRC-32
//   4 + first header size: name, zero-terminated, then the comment
//   4 + basic header size: the basic header's CRC-32 (4), then extended
//   headers, each a 16-bit size (0 ends them), its bytes and a CRC-32 (4).
#pragma once

#include "archive/ArcFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct TArjHeader {
    std::vector<uint8_t> Basic; // from the id on: 4 + basic header size bytes
    std::string Name;
    std::string Comment;
    int64_t DataStart = 0; // after the extended headers
    bool End = false;      // size 0: the end of the archive

    uint8_t VersionMade() const { return Basic[5]; }
    uint8_t VersionNeeded() const { return Basic[6]; }
    uint8_t HostOs() const { return Basic[7]; }
    uint8_t Flags() const { return Basic[8]; }
    uint8_t Method() const { return Basic[9]; }
    uint8_t FileType() const { return Basic[10]; }
    uint32_t Time() const { return GetU32(Basic.data() + 12); }
    uint32_t Packed() const { return GetU32(Basic.data() + 16); }
    uint32_t Unpacked() const { return GetU32(Basic.data() + 20); }
    uint32_t Crc() const { return GetU32(Basic.data() + 24); }
    int64_t DataEnd() const { return DataStart + int64_t(Packed()); }
};

// What reading a header found.
enum class TArjRead {
    Ok,        // a header (or the end marker, End set)
    Nothing,   // no byte at all at the position
    Short,     // the file ends inside the header
    NotHeader, // no 60 EA there, or sizes no header has
    // The basic header fails its CRC-32. The header is read as it stands
    // all the same, DataStart left 0 when it cannot be.
    BadCrc,
};

inline constexpr size_t ArjMaxBasicHeader = 2600;

TArjRead ReadArjHeader(TArcFile& file, int64_t pos, TArjHeader& header);

// Whether a main header read at pos leads to the members: a sound one, or
// one that fails only its CRC and whose sizes still lead past it (said as
// 25136; each member's header has a CRC of its own, so a wrong size here
// leads to no valid one). An end marker is no main header. The lister and
// the extractor take the same main headers.
bool ArjMainHeaderTaken(TArjRead read, const TArjHeader& main, int64_t pos);

// The error code of what reading found, 0 for a header: 25136 for one that
// fails its CRC, 25108 for none; the codes for a header cut short and for
// no byte at all are the caller's (the lister and the extractor say those
// differently).
int ArjReadError(TArjRead read, int cutShort, int nothing);
