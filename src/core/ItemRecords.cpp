/*
 * Allocates, initializes and frees the item records (files, folders, disks and catalogs) and their
 * heap text fields. File, folder and disk records come from malloc and must go back through the
 * matching Free function, while catalog records use new and delete. InitHeader gives every record
 * no link, no node and no list slots, with its kind in the low three bits of KindFlags.
 * SetItemKindOrFlag and RecomputeDescribedFlag then edit those bits.
 */
#include "core/ItemRecords.h"

#include "core/ReadAhead.h"

#include <cstdlib>
#include <new>

namespace {

// Turns a failed malloc into std::bad_alloc, so no New function ever returns a null record.
void* AllocOrThrow(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void InitHeader(TItemHeader* h, uint8_t kindFlags) {
    h->Next = nullptr;
    h->Node = nullptr;
    h->ListSlots[0] = h->ListSlots[1] = h->ListSlots[2] = NoListSlot;
    h->KindFlags = kindFlags;
}

} // namespace

// A value from 0 to 7 replaces the kind bits and ignores on. For example, KindFlags 0x0A with
// value 3 gives 0x0B. A larger value is a flag mask that is first cleared, then set only when on
// is true.
void SetItemKindOrFlag(TItemHeader* record, uint8_t value, bool on) {
    if (value <= 7) {
        record->KindFlags = uint8_t((record->KindFlags & ~7u) | value);
        return;
    }
    record->KindFlags &= uint8_t(~value);
    if (on) record->KindFlags |= value;
}

// Only folders and disks carry kfDescribed. It is set when any file in the owner's Next chain has
// a non-empty description, and the loop stops at the first one found.
void RecomputeDescribedFlag(TItemHeader* owner) {
    const uint8_t kind = ItemKind(owner->KindFlags);
    if (kind != ikFolder && kind != ikDisk) return;
    bool described = false;
    for (const TFileRecord* file = owner->Next; file && !described; file = file->Next)
        described = file->Description && *file->Description;
    SetItemKindOrFlag(owner, kfDescribed, described);
}

// memory must hold sizeof(TFileRecord) plus the cut name plus one byte for the terminating NUL.
// The name is cut here too, so direct callers get the same bound as NewFileRecord.
TFileRecord* InitFileRecordAt(void* memory, std::string_view name) {
    name = CutAtCharBoundary(name, MaxNameBytes);
    auto* r = static_cast<TFileRecord*>(memory);
    InitHeader(r, ikFile);
    r->Description = nullptr;
    r->CreatedOrCrc = 0;
    r->Modified = 0;
    r->AccessedOrPackedSize = 0;
    r->Size = 0;
    r->Attributes = 0;
    r->CategoryFlags = 0;
    r->IconIndex = -1;
    r->NameLength = uint8_t(name.size());
    std::memcpy(r->NameData(), name.data(), name.size());
    r->NameData()[name.size()] = '\0';
    return r;
}

TFileRecord* NewFileRecord(std::string_view name) {
    // Cutting before sizing keeps the allocation equal to what InitFileRecordAt copies.
    name = CutAtCharBoundary(name, MaxNameBytes);
    return InitFileRecordAt(AllocOrThrow(sizeof(TFileRecord) + name.size() + 1), name);
}

TFolderRecord* NewFolderRecord() {
    auto* r = static_cast<TFolderRecord*>(AllocOrThrow(sizeof(TFolderRecord)));
    InitHeader(r, ikFolder);
    r->FilesLoaded = 1;
    r->PartialList = 0;
    r->SubfolderOffset = 0;
    r->FileListOffset = -1;
    r->FileListLength = -1;
    r->FileCount = 0;
    r->DescriptionBytes = 0;
    r->Size = 0;
    r->Attributes = 0;
    r->Created = r->Modified = r->Accessed = 0;
    r->SpareByte = 0;
    r->CategoryFlags = 0;
    r->CachedPath = nullptr;
    r->DiskNode = nullptr;
    r->Description = nullptr;
    return r;
}

TDiskRecord* NewDiskRecord() {
    auto* r = static_cast<TDiskRecord*>(AllocOrThrow(sizeof(TDiskRecord)));
    InitHeader(r, uint8_t(ikDisk | kfInScope));
    r->FilesLoaded = 1;
    r->Modified = 1;
    r->PartialList = 0;
    r->BlockOffset = -1;
    r->BlockLength = 0;
    r->FolderSectionOffset = 0;
    r->FileListOffset = -1;
    r->FileListLength = -1;
    r->FileCount = 0;
    r->DescriptionBytes = 0;
    r->MediaType = 0;
    r->ScanFlags = 0;
    r->Reserved1[0] = r->Reserved1[1] = 0;
    r->BytesPerSector = 0;
    r->SectorsPerCluster = 0;
    r->MaxFileNameLength = 0;
    r->TotalFiles = 0;
    r->ArchiveFiles = 0;
    r->TotalFolders = 0;
    r->TotalClusters = 0;
    r->FreeClusters = 0;
    r->LastUpdated = 0;
    r->SerialNumber = 0;
    r->Reserved2 = 0;
    r->LostClusters = 0;
    r->VolumeLabel.Clear();
    r->FileSystem.Clear();
    r->VirtualRoot = nullptr;
    r->Description = nullptr;
    return r;
}

TCatalogRecord* NewCatalogRecord() {
    // Uses new, unlike the other kinds, so only FreeCatalogRecord's delete may release it.
    auto* r = new TCatalogRecord;
    InitHeader(r, ikCatalog);
    return r;
}

// Empty text yields nullptr, so a record never holds an allocated empty string.
char* NewRecordText(std::string_view text) {
    if (text.empty()) return nullptr;
    auto* p = static_cast<char*>(AllocOrThrow(text.size() + 1));
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// Takes the field by reference and nulls it, so a second call frees nothing.
void FreeRecordText(char*& text) {
    std::free(text);
    text = nullptr;
}

// Gives callers the address of the kind's Description pointer to pass to SetRecordText. Returns
// nullptr for a null record or an unknown kind.
char** DescriptionField(TItemHeader* record) {
    if (!record) return nullptr;
    switch (ItemKind(record->KindFlags)) {
    case ikFile:
        return &static_cast<TFileRecord*>(record)->Description;
    case ikFolder:
        return &static_cast<TFolderRecord*>(record)->Description;
    case ikDisk:
        return &static_cast<TDiskRecord*>(record)->Description;
    case ikCatalog:
        return &static_cast<TCatalogRecord*>(record)->Description;
    default:
        return nullptr;
    }
}

// Copies before freeing the old text. If the allocation throws, field is left unchanged.
void SetRecordText(char*& field, std::string_view text) {
    char* fresh = NewRecordText(text);
    std::free(field);
    field = fresh;
}

void FreeFileRecord(TFileRecord* record) {
    if (!record) return;
    std::free(record->Description);
    std::free(record);
}

void FreeFolderRecord(TFolderRecord* record) {
    if (!record) return;
    std::free(record->CachedPath);
    std::free(record->Description);
    std::free(record);
}

void FreeDiskRecord(TDiskRecord* record) {
    if (!record) return;
    std::free(record->VirtualRoot);
    std::free(record->Description);
    std::free(record);
}

// Besides the description, owns the reader and each flag name, which are all released before the
// record.
void FreeCatalogRecord(TCatalogRecord* record) {
    if (!record) return;
    delete record->Reader;
    std::free(record->Description);
    for (char*& name : record->FlagNames)
        std::free(name);
    delete record;
}
