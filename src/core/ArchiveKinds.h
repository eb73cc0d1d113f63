// Archive kinds by file extension: which files the scanner opens as
// archives, which kinds can be extracted again, and the temporary files that
// extraction on demand leaves behind until the program ends.
//
// Only names are looked at here; the archive readers and the extraction
// driver sit above the catalog core (scanner/ArchiveExtract.h).
#pragma once

#include <QString>

#include <array>
#include <string_view>

// Archive types by extension; 0 is not an archive.
enum TArchiveExtType : int {
    aeNone = 0,
    aeARC = 1,
    aeARJ = 2,
    aeCAB = 3,
    aeHA = 4,
    aeLHA = 5,
    aeLZH = 6,
    aePAK = 7,
    aeRAR = 8,
    aeZIP = 9,
    aeZOO = 10,
    aeEXE = 11,
    aeTAR = 12,
    aeGZ = 13,
    aeZ = 14,
};
inline constexpr int ArchiveExtTypeCount = 14;

// The extensions of types 1..14 (entry type - 1), upper case, without dot.
extern const std::array<const char*, ArchiveExtTypeCount> ArchiveExtensions;
// The types an extractor exists for (entry type - 1).
extern const std::array<bool, ArchiveExtTypeCount> ArchiveExtractable;

// 1..14 by the file's extension, or 0. Multi-volume extensions count: A07
// is ARJ, R00 RAR, Z01 ZIP.
int GetArchiveType(std::string_view fileName);
// The type is an archive kind that can be extracted.
bool IsArchiveFile(std::string_view fileName);
// The user's choice of archive kinds to look into (the settings).
bool ArchiveSupportEnabled(int type);
// The kinds that keep an archive comment: ARJ, RAR, ZIP and ZOO.
bool ArchiveTypeHoldsComment(int type);

// Files extracted on demand to be removed when the program ends.
QStringList& ExtractedFiles();
// Folders made only to hold such files; the clean-up removes each one that
// is empty by then, the latest made first.
QStringList& ExtractedFolders();
// 1 delete the extracted files at exit, -1 leave them, 0 ask (from the
// settings).
int ExtractCleanupMode();
// Run once when the program ends: drops the names that no longer exist,
// then (asking first in mode 0) deletes the rest and the emptied folders.
void CleanupExtractedFiles();
