// LHA/LZH member headers (levels 0, 1 and 2), read one way for the lister
// and the extractor, so that both take the same header for damage.
//
// Levels 0 and 1:                        Level 2:
//   0  header size (after these 2 bytes)   0  header size (16-bit, all of it)
//   1  header checksum                     2  method id "-lh5-"
//   2  method id "-lh5-"                   7  packed     11 unpacked
//   7  packed (level 1: with the           15 Unix time  19 attribute
//      extended headers)                   20 level      21 CRC-16
//   11 unpacked   15 DOS date-time         23 OS id      24 next size
//   19 attribute  20 level
//   21 name length, name, CRC-16; level 1: OS id and the first extended
//   header's size (last two bytes of the header)
//
// Extended headers (levels 1 and 2): type byte, data, size of the next one
// (16-bit; 0 ends the chain). Type 0 holds the CRC-16 of the whole level 2
// header (taken with the CRC itself zero), type 1 the name, type 2 the
// folder (0xFF separates its parts), type 0x40 the DOS attributes.
//
// A zero byte where a header would start ends the archive; so does the end
// of the file right after a member. Zero bytes and 0x1A after the end are
// padding.
#pragma once

#include "archive/ArcFile.h"

#include <cstdint>
#include <string>

struct TLhaHeader {
    std::string Method; // the five characters of the id, "-lh5-"
    std::string Name;   // folder and name; 0xFF between folders became '\'
    uint8_t Level = 0;
    uint64_t Packed = 0; // the member's data alone (level 1 extended headers left out)
    uint64_t Unpacked = 0;
    uint32_t Time = 0; // DOS date-time; a Unix time at level 2
    uint16_t Crc = 0;
    uint32_t Attr = 0;
    int64_t DataStart = 0;
    int64_t Next = 0; // where the next header starts
};

// What a read found: a header, the end of the archive, or damage given by
// its error code.
constexpr int LhaHeaderRead = 0;
constexpr int LhaArchiveEnd = -1;

// Reads the header at pos. The end: nothing but padding (zero bytes, 0x1A)
// from pos to the end of the file, or nothing at all. Damage: 25136 when
// the level 0/1 checksum or the level 2 CRC fails; 25135 when the file ends
// inside the header or before pos; 25108 when the bytes are no header (a
// zero byte that data follow among them), their sizes do not fit together,
// or a member other than a folder has an empty name (its folder aside).
int ReadLhaHeader(TArcFile& f, int64_t pos, TLhaHeader& h);
