// Shared pieces of the ".ctf" catalog file: the fixed layout (see
// doc/catalog-format.md), the error types and the text conversion.
//
//   file:       0 "Catalog 1.00\0" (13)  13 name LongStr  .. description LongStr
//               .. categories block      .. disk blocks up to the end of the file
//   disk block (positions relative to the block's first byte):
//               0 KindFlags u8   1 location header (24)   25 disk name LongStr
//               .. volume data (47)   .. label ShortStr   .. file system ShortStr
//               .. [virtual: VirtualRoot LongStr, LostClusters i32]
//               .. description LongStr
//               .. section A: file lists      FolderSectionOffset: section B
//   file entry:   name ShortStr, 18 fixed bytes, description LongStr
//   folder entry: KindFlags u8, level u8, name LongStr, 39 fixed bytes,
//                 description LongStr
#pragma once

#include "platform/MediaNames.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

constexpr char CatalogSignature[] = "Catalog 1.00"; // stored with its zero byte
constexpr int32_t CatalogSignatureBytes = 13;
constexpr int32_t DiskLocationHeaderAt = 1;   // after the kind byte
constexpr int32_t DiskNameAt = 25;            // after kind byte and location header
constexpr uint8_t CategoriesFlagsOnly = 0xFF; // no categories, but flag names
// Smallest stored entries: a name of 0 bytes and an empty description.
constexpr int32_t MinFileEntryBytes = 1 + 18 + 2;
constexpr int32_t MinFolderEntryBytes = 1 + 1 + 2 + 39 + 2;
// Positions in the file are 32-bit: a larger catalog cannot be written.
constexpr int64_t MaxCatalogFileBytes = INT32_MAX;
constexpr int MaxFolderLevel = 255;

// Messages of a damaged or foreign file.
extern const char* const MsgNotACatalog;    // "This is not a valid catalog file!"
extern const char* const MsgStructureError; // "Internal catalog structure error detected."
extern const char* const MsgStringTooLong;  // "String data too long!"

// The file is not a catalog or is damaged: the "corrupt" category, kept apart
// from input/output failures so that commands can tell the user which.
class EInvalidCatalog : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A catalog cannot be written as asked (too big, too deep, disk full...).
class ECatalogWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stored bytes to the UTF-8 the records keep: valid UTF-8 as it is, anything
// else as Windows-1252 (catalogs written on Windows). The result is cut to
// maxBytes at a character boundary.
void DecodeStoredText(std::string_view stored, size_t maxBytes, std::string& out);
// Length DecodeStoredText would give, without building the text.
size_t DecodedTextLength(std::string_view stored, size_t maxBytes);

// Finding things in the catalog tree.
class TTreeNode;
class TTreeNodes;
struct TCatalogRecord;
struct TDiskRecord;
class QString;
// The catalog node above node (or node itself); nullptr when none.
TTreeNode* CatalogNodeOf(TTreeNode* node);
TCatalogRecord* CatalogRecordOf(TTreeNode* node);
// The disk node at or above node; nullptr for a catalog node.
TTreeNode* DiskNodeOf(TTreeNode* node);
// The path two names must share to be the same file: links resolved, also
// for a file that does not exist yet (its folder resolved, and a link to it
// followed). Names are compared case-sensitively, as the file system does.
QString CanonicalCatalogPath(const QString& fileName);
// The name a save to fileName writes: for a symbolic link, the name at the
// end of its chain of links, which need not exist yet; any other name as it
// is. Empty for a loop of links.
QString FollowLinks(const QString& fileName);
// The open catalog whose file is fileName, or nullptr.
TTreeNode* FindOpenCatalog(TTreeNodes& tree, const QString& fileName,
                           const TTreeNode* except = nullptr);

// Shared by the writer and the reader while a save runs: folder levels of
// the disk being rewritten that are not yet in memory are read from the old
// file, relative to that disk's old block start.
struct TCatalogSaveState {
    bool InProgress = false;
    const TDiskRecord* Disk = nullptr;
    int32_t OldBlockStart = 0;
    int32_t OldBlockLength = 0;
};
TCatalogSaveState& CatalogSaveState();
