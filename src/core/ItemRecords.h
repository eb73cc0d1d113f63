// The four catalog records. Catalog, disk and folder records are the Data of
// one tree node each; file records hang from their folder or disk as a singly
// linked list. All begin with TItemHeader, so any record pointer held by a
// result list is classified by its KindFlags.
//
// The records are plain structs allocated with malloc and freed explicitly;
// nothing here is written to a file as raw bytes (see RecordCodec.h).
#pragma once

#include "platform/MediaNames.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class TTreeNode;
class TReadAheadStream;

// Item kinds, bits 0-2 of KindFlags.
constexpr uint8_t ikFile = 1;
constexpr uint8_t ikFolder = 2;
constexpr uint8_t ikDisk = 3;
constexpr uint8_t ikCatalog = 4;

// Flag bits 3-7 of KindFlags.
constexpr uint8_t kfDescribed = 0x08; // folder, disk: a file of its own list has a description
constexpr uint8_t kfArchive = 0x10; // file, folder: inside an archive; disk: capacity not compared
constexpr uint8_t kfInScope = 0x20; // disk, catalog: included in the search scope
constexpr uint8_t kfListBlock = 0x40; // folder, disk: file list held as one block
constexpr uint8_t kfVirtual = 0x80;   // disk: a folder catalogued as a disk

// The three result lists a record can be in.
constexpr int slotSearch = 0;
constexpr int slotUserList = 1;
constexpr int slotDuplicates = 2;
constexpr uint16_t NoListSlot = 0xFFFF;

// CategoryFlags: bits 0-4 category 1..31 (0 none), bits 5-7 user flags 1..3.
constexpr uint8_t CategoryMask = 0x1F;
constexpr uint8_t UserFlag1 = 0x20;
constexpr uint8_t UserFlag2 = 0x40;
constexpr uint8_t UserFlag3 = 0x80;

// Text limits of the catalog format, in bytes.
constexpr size_t MaxNameBytes = kMaxCatalogNameBytes;
constexpr size_t MaxLongStrBytes = 4096;
constexpr size_t MaxVolumeLabelBytes = 33;
constexpr size_t MaxFileSystemBytes = 8;

struct TFileRecord;

struct TItemHeader {
    // file: next file of the same list; folder, disk: first file of its own
    // list (nil when empty or not loaded); catalog: nil.
    TFileRecord* Next;
    // file: node of the folder or disk owning the list; others: own node.
    TTreeNode* Node;
    uint16_t ListSlots[3];
    uint8_t KindFlags;
};

// A length-prefixed text of at most N bytes, as the records keep labels and
// file names.
template <size_t N> struct TShortString {
    uint8_t Length;
    char Chars[N];

    std::string_view View() const { return {Chars, Length}; }
    std::string Str() const { return std::string(View()); }
    void Clear() { Length = 0; }
    // Keeps at most N bytes, cut at a UTF-8 character boundary.
    void Assign(std::string_view text);
};

struct TFileRecord : TItemHeader {
    char* Description;             // own malloc'ed zero-terminated block, nil when none
    uint32_t CreatedOrCrc;         // DOS date-time; archive member: CRC-32
    uint32_t Modified;             // DOS date-time
    uint32_t AccessedOrPackedSize; // DOS date-time; archive member: packed size
    int32_t Size;                  // stored 32 bits; read as unsigned (see FileSize)
    uint8_t Attributes;
    uint8_t CategoryFlags;
    int16_t IconIndex; // -1 until looked up; never stored
    uint8_t NameLength;
    // The name's bytes follow the struct, zero-terminated.

    std::string_view Name() const { return {NameData(), NameLength}; }
    const char* NameData() const { return reinterpret_cast<const char*>(this + 1); }
    char* NameData() { return reinterpret_cast<char*>(this + 1); }
    // The size as the format keeps it: unsigned 32 bits.
    uint32_t FileSize() const { return uint32_t(Size); }
};

// Bytes a file record with a name of nameLength bytes takes, rounded up so
// that records laid one after another in a block stay aligned.
constexpr size_t FileRecordBytes(size_t nameLength) {
    return (sizeof(TFileRecord) + nameLength + 1 + alignof(TFileRecord) - 1) &
           ~(alignof(TFileRecord) - 1);
}

struct TFolderRecord : TItemHeader {
    uint8_t FilesLoaded;
    // 1 when the stored file list was damaged and read only in part: the
    // writer then keeps the stored list instead of the part in memory.
    uint8_t PartialList;
    int32_t SubfolderOffset;
    int32_t FileListOffset;
    int32_t FileListLength;
    int32_t FileCount;
    int32_t DescriptionBytes;
    int64_t Size; // bytes x 10000
    uint8_t Attributes;
    uint32_t Created;
    uint32_t Modified;
    uint32_t Accessed;
    uint8_t SpareByte;
    uint8_t CategoryFlags;
    char* CachedPath;    // never stored
    TTreeNode* DiskNode; // never stored
    char* Description;
};

struct TDiskRecord : TItemHeader {
    uint8_t FilesLoaded;
    uint8_t Modified;
    uint8_t PartialList; // as for folders, for the root list
    int32_t BlockOffset; // never stored
    // Location header (24 bytes in the file).
    int32_t BlockLength;
    int32_t FolderSectionOffset;
    int32_t FileListOffset;
    int32_t FileListLength;
    int32_t FileCount;
    int32_t DescriptionBytes;
    // Volume data (47 bytes in the file).
    uint8_t MediaType;
    uint8_t ScanFlags;
    uint8_t Reserved1[2];
    uint32_t BytesPerSector;
    uint32_t SectorsPerCluster;
    uint32_t MaxFileNameLength;
    int32_t TotalFiles;
    int32_t ArchiveFiles;
    uint16_t TotalFolders;
    int32_t TotalClusters;
    int32_t FreeClusters;
    double LastUpdated;
    uint32_t SerialNumber;
    uint8_t Reserved2;
    // The rest.
    int32_t LostClusters;
    TShortString<MaxVolumeLabelBytes> VolumeLabel;
    TShortString<MaxFileSystemBytes> FileSystem;
    char* VirtualRoot;
    char* Description;
};

// A named category of a catalog; Number is 1 to 31.
struct TCategory {
    std::string Name;
    uint8_t Number;
};

// Few of these exist, so it is an ordinary C++ object (made with new).
struct TCatalogRecord : TItemHeader {
    uint8_t Modified = 0;
    char* Description = nullptr;
    TReadAheadStream* Reader = nullptr; // owned; nil for a catalog never saved
    std::vector<TCategory> Categories;  // in the order the catalog keeps them
    char* FlagNames[3] = {nullptr, nullptr, nullptr};
    std::string FileName; // empty for a new catalog
};

// Kind and flag byte.
constexpr uint8_t ItemKind(uint8_t kindFlags) {
    return kindFlags & 7;
}
constexpr bool ItemKindIs(uint8_t kindFlags, uint8_t value) {
    return value <= 7 ? ItemKind(kindFlags) == value : (kindFlags & value) != 0;
}
void SetItemKindOrFlag(TItemHeader* record, uint8_t value, bool on);
// Sets a folder's or disk's described flag (0x08) exactly when one of its
// own files has a description, as a catalog read back from its file is
// marked: a search by description passes over lists without the mark. Other
// records are left alone.
void RecomputeDescribedFlag(TItemHeader* owner);

// List slots.
inline bool InList(const TItemHeader* record, int slot) {
    return !(record->ListSlots[slot] & 0x8000);
}
// Index of record in a list of length count whose entries are read by at(i),
// trying ListSlot, then +32768 and so on within the list; -1 when absent.
template <class At> int FindInList(const TItemHeader* record, int slot, int count, At at) {
    const uint16_t s = record->ListSlots[slot];
    if (s & 0x8000) return -1;
    for (int i = s; i < count; i += 0x8000)
        if (at(i) == record) return i;
    return -1;
}
inline uint16_t ListSlotFor(int index) {
    return uint16_t(index & 0x7FFF);
}

// Builders: every field set, list slots 0xFFFF, strings nil.
TFileRecord* NewFileRecord(std::string_view name);
TFolderRecord* NewFolderRecord();
TDiskRecord* NewDiskRecord();
TCatalogRecord* NewCatalogRecord();

// Placement builder for file records laid out in one block: writes a fresh
// record at memory (FileRecordBytes(name.size()) bytes).
TFileRecord* InitFileRecordAt(void* memory, std::string_view name);

// Texts owned by records: malloc'ed, zero-terminated; nullptr for empty.
char* NewRecordText(std::string_view text);
void FreeRecordText(char*& text);
void SetRecordText(char*& field, std::string_view text);
inline std::string_view RecordText(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}
// The description field of a record of any kind; nullptr for no record or
// an unknown kind.
char** DescriptionField(TItemHeader* record);
inline std::string_view ItemDescription(const TItemHeader* record) {
    char** field = DescriptionField(const_cast<TItemHeader*>(record));
    return field ? RecordText(*field) : std::string_view();
}

// Frees records that are not in a block. The caller unhooks them first.
void FreeFileRecord(TFileRecord* record);
void FreeFolderRecord(TFolderRecord* record);
void FreeDiskRecord(TDiskRecord* record);
void FreeCatalogRecord(TCatalogRecord* record);

template <size_t N> void TShortString<N>::Assign(std::string_view text) {
    text = CutAtCharBoundary(text, N);
    Length = uint8_t(text.size());
    std::memcpy(Chars, text.data(), text.size());
}
