// ZOO's archive header and directory entries, read one way for the lister
// and the extractor, so that both take the same entry for damage.
//
// Archive header:                      Directory entry:
//   20 tag FDC4A7DC                      0  tag FDC4A7DC  4 type  5 method
//   24 first entry    28 minus first     6  next entry    10 data offset
//   35 comment offset 39 comment length  14 DOS date  16 time  18 CRC-16
//                                        20 unpacked  24 packed
//                                        28 version made  29 needed
//                                        30 deleted (0 or 1)
//                                        32 comment offset
//                                        36 comment length  38 name (13)
//   Type 2 entries: 51 variable part length, 54 CRC-16 of the whole entry
//   (taken with these two bytes zero); at 56 the variable part: long-name
//   length, folder length, long name, folder.
//
// Every archive ends with a terminating entry whose next pointer is 0.
// Deleted entries stay in the chain.
#pragma once

#include "archive/ArcFile.h"

#include <cstdint>
#include <string>

struct TZooArchiveHeader {
    int64_t First = 0; // the first directory entry
    uint32_t CommentPos = 0;
    uint16_t CommentLength = 0;
};

struct TZooEntry {
    uint8_t Type = 0;
    uint8_t Method = 0;
    int64_t Next = 0; // the next entry; 0 in the terminating entry
    int64_t DataStart = 0;
    uint32_t DosTime = 0; // date in the high word
    uint16_t Crc = 0;
    uint32_t Unpacked = 0;
    uint32_t Packed = 0;
    uint8_t VersionMadeBy = 0;
    uint8_t VersionNeeded = 0;
    bool Deleted = false;
    uint32_t CommentPos = 0;
    uint16_t CommentLength = 0;
    std::string Name; // the long name below its folder, when the entry has them
};

// What a read found: an entry of the chain (a member or a deleted one),
// the terminating entry, or damage given by its error code.
constexpr int ZooEntryRead = 0;
constexpr int ZooChainEnd = -1;

// Reads the archive header at offset 0: ZooEntryRead, 25135 when the file
// ends inside it, 25108 when it is no ZOO header.
int ReadZooArchiveHeader(TArcFile& f, TZooArchiveHeader& header);

// Reads the directory entry at pos. Damage: 25135 when the file ends
// before the entry does (a pointer that leads past the end of the file
// included), 25108 when the bytes there are no entry (no tag, a member's
// entry of a type other than 1 or 2, a deleted flag other than 0 or 1),
// 25136 when a type 2 entry fails its CRC. A
// terminating entry cut short by the end of the file is still the end:
// archivers write it so. Where Next leads is the caller's to judge.
int ReadZooEntry(TArcFile& f, int64_t pos, TZooEntry& entry);
