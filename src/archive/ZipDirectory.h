// Where a ZIP archive's central directory lies, found alike by the lister
// and the extractor, so that an archive one of them reads the other reads
// too: the end record, searched backwards from the end of the file as far
// as the longest archive comment its 16-bit length allows; the ZIP64 end
// record when the 32-bit fields overflow; and the first central header, at
// the stored offset or where the directory's size puts it.
//
// End record (22 bytes + comment):     ZIP64 locator (20 bytes, right
//   0  "PK" 05 06                        before the end record):
//   10 entries (16)                      0  "PK" 06 07
//   12 directory size (32)               8  ZIP64 end record's offset
//   16 directory offset (32)           ZIP64 end record ("PK" 06 06):
//   20 comment length (16)               32 entries   40 directory size
//                                        48 directory offset
#pragma once

#include "archive/ArcFile.h"

#include <cstdint>
#include <string>

struct TZipDirectory {
    int64_t Start = 0; // the first central header
    // The directory never runs past it: the end records begin there.
    int64_t End = 0;
    // Added to every stored offset: the self-extractor's offset, or the
    // one the directory's place gives away (a stub put in front of an
    // unchanged archive).
    int64_t Shift = 0;
    uint64_t Promised = 0; // entries the end record promises
    std::string Comment;   // the archive comment, cut to what the file holds
};

enum class TZipDirFind {
    Found,
    NoEndRecord, // none in the file's last 65,557 bytes
    Empty,       // an end record of no entries and no directory (Comment set)
    NoDirectory, // no central header where the directory should begin
};

// sfxOffset: the self-extracting offset when the archive starts there
// (its stored offsets then count from the archive's start), else 0.
TZipDirFind FindZipDirectory(TArcFile& file, int64_t sfxOffset, TZipDirectory& directory);
