// The RAR extraction library's interface, over the libraries this system
// has: RAR 5 archives go to libarchive, RAR 2.x to 4 to libunarr. The six
// calls, their records and result codes are those the archive components
// rely on; names keep the library's spelling.
#pragma once

#include <cstdint>

constexpr int ERAR_SUCCESS = 0;
constexpr int ERAR_END_ARCHIVE = 10;
constexpr int ERAR_NO_MEMORY = 11;
constexpr int ERAR_BAD_DATA = 12;
constexpr int ERAR_BAD_ARCHIVE = 13;
constexpr int ERAR_UNKNOWN_FORMAT = 14;
constexpr int ERAR_EOPEN = 15;
constexpr int ERAR_ECREATE = 16;
constexpr int ERAR_ECLOSE = 17;
constexpr int ERAR_EREAD = 18;
constexpr int ERAR_EWRITE = 19;
constexpr int ERAR_SMALL_BUF = 20;
constexpr int ERAR_UNKNOWN = 21;
constexpr int ERAR_MISSING_PASSWORD = 22; // encrypted, and no password can be given
constexpr int ERAR_BAD_PASSWORD = 24;

constexpr int RAR_OM_LIST = 0;
constexpr int RAR_OM_EXTRACT = 1;

constexpr int RAR_SKIP = 0;
constexpr int RAR_TEST = 1;
constexpr int RAR_EXTRACT = 2;

constexpr int RAR_VOL_ASK = 0;    // the next volume is missing
constexpr int RAR_VOL_NOTIFY = 1; // the next volume was opened

struct RAROpenArchiveData {
    const char* ArcName = nullptr;
    unsigned int OpenMode = RAR_OM_LIST;
    unsigned int OpenResult = 0;
    char* CmtBuf = nullptr;
    unsigned int CmtBufSize = 0;
    unsigned int CmtSize = 0;
    unsigned int CmtState = 0;
};

struct RARHeaderData {
    char ArcName[260] = {};
    char FileName[260] = {}; // UTF-8, "\" or "/" separators as stored
    unsigned int Flags = 0;  // 0x20: a folder entry
    uint64_t PackSize = 0;   // 0 where the library does not tell it
    uint64_t UnpSize = 0;
    unsigned int HostOS = 0;
    unsigned int FileCRC = 0;  // 0 where the library does not tell it
    unsigned int FileTime = 0; // packed DOS date-time, local time
    unsigned int UnpVer = 0;
    unsigned int Method = 0;
    unsigned int FileAttr = 0; // DOS attribute bits (0x10 folder, 0x01 read-only)
    char* CmtBuf = nullptr;
    unsigned int CmtBufSize = 0;
    unsigned int CmtSize = 0;
    unsigned int CmtState = 0;
};

using RARHandle = void*;
// Return 1 to go on, 0 to stop (the data callback's 0 ends the member
// with ERAR_UNKNOWN).
using RARChangeVolProc = int (*)(char* arcName, int mode);
using RARProcessDataProc = int (*)(unsigned char* address, int size);

// Volume sets are read in both namings (x.rar, x.r00, x.r01... and
// x.part1.rar, x.part2.rar...). The volume-change callback hears of every
// further volume opened (RAR_VOL_NOTIFY) and of every missing one
// (RAR_VOL_ASK; a return of 0 stops, anything else looks once more). A
// member whose volume is missing fails with ERAR_EOPEN. Extracted data are
// checked against the header's size (ERAR_EREAD when short) and CRC
// (ERAR_BAD_DATA); a failed output is removed. A block the library hands
// out that is longer than what is left of its member is ERAR_BAD_DATA and
// never passed on. Once the library failed on a member of a solid set, no
// more data are read: every later member gives ERAR_BAD_DATA. An archive
// opened to list (RAR_OM_LIST) reads no data at all, RAR_SKIP included. Encrypted members and
// archives with encrypted headers give ERAR_MISSING_PASSWORD: neither
// library decrypts RAR data.
//
// Every header's CRC is checked (RAR 2-4 headers as the archive lister
// checks them, Rar4Blocks.h). A header that fails it, one that cannot
// be read as its kind, and a volume that ends early end the walk: the
// members before it are reported, then RARReadHeader gives ERAR_BAD_DATA
// (a header CRC error; FileName holds the member's name where the rest of
// the header still gives it, else ""), ERAR_BAD_ARCHIVE (a header that is
// none) or ERAR_EREAD (cut short), again on every later call.
//
// Opens an archive; nullptr on failure with OpenResult set (to one of the
// codes above when the first volume is damaged before its first member).
RARHandle RAROpenArchive(RAROpenArchiveData* data);
int RARCloseArchive(RARHandle handle);
// 0 while headers remain, ERAR_END_ARCHIVE at the end, else an error.
int RARReadHeader(RARHandle handle, RARHeaderData* header);
// Operation RAR_SKIP, RAR_TEST or RAR_EXTRACT; with RAR_EXTRACT the member
// is written below destPath under its stored path (never outside it, never
// through a linked folder), or to destName when that is given. A file
// already at that place is replaced, never written through; a volume of
// the set is never written over (ERAR_ECREATE).
int RARProcessFile(RARHandle handle, int operation, const char* destPath, const char* destName);
void RARSetChangeVolProc(RARHandle handle, RARChangeVolProc proc);
void RARSetProcessDataProc(RARHandle handle, RARProcessDataProc proc);
