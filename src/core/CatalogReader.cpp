/*
 * Reads catalog files into the tree on demand. OpenCatalogFile checks the signature, reads the
 * catalog header and categories, then each disk header with that disk's first folder level, and
 * keeps the stream open in the catalog record's Reader. Deeper folders are read later by
 * LoadSubfolders or LoadWholeSubtree, when a positive SubfolderOffset says a folder's children are
 * still in the file. LoadFileList reads one list into a single block the first time it is needed.
 * Every structured read goes through TInput, which turns a short read or a read past the current
 * limit into EInvalidCatalog. OpenCatalogs opens names from a dialog, a list or autoload and
 * reports each failure.
 */
#include "core/CatalogReader.h"

#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/ReadAhead.h"
#include "core/RecordCodec.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int32_t ReaderBufferBytes = 16384;
// Decoded texts: a Windows-1252 byte becomes at most 3 bytes of UTF-8.
constexpr size_t MaxDecodedText = 3 * MaxLongStrBytes;
// Smallest disk header: the kind byte and location header up to DiskNameAt, an empty name (2
// bytes), the volume data, an empty label (1), an empty file system (1) and an empty description
// (2).
constexpr int32_t MinDiskHeaderBytes =
    DiskNameAt + 2 + int32_t(VolumeDataBytes) + 1 + 1 + 2; // name, volume, label, fs, description

[[noreturn]] void StructureError() {
    throw EInvalidCatalog(MsgStructureError);
}

// Reads through a catalog's Reader without ever passing limit (the end of
// the block being read, never beyond the file): a read that would, or that
// delivers fewer bytes than asked, is a damaged file.
class TInput {
public:
    TInput(TReadAheadStream& stream, int64_t limit) : m_s(stream), m_limit(limit) {}

    int64_t Pos() const { return m_s.Position(); }
    int64_t Limit() const { return m_limit; }
    void SetLimit(int64_t limit) { m_limit = limit; }
    bool AtEnd() const { return Pos() >= m_limit; }

    void Seek(int64_t pos) {
        // A position equal to the limit is allowed: it is the block's end, where AtEnd stops.
        if (pos < 0 || pos > m_limit) StructureError();
        m_s.Seek(pos);
    }
    void Skip(int64_t count) { Seek(Pos() + count); }
    void Bytes(void* dest, int32_t count) {
        // Checks both that the read stays inside the limit and that the stream delivered every
        // byte asked for.
        if (count < 0 || Pos() + count > m_limit || m_s.Read(dest, count) != count)
            StructureError();
    }
    uint8_t U8() {
        uint8_t v;
        Bytes(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2];
        Bytes(b, 2);
        return GetU16(b);
    }
    int32_t I32() {
        uint8_t b[4];
        Bytes(b, 4);
        return GetI32(b);
    }
    // A LongStr's bytes, valid until the next read of a text.
    std::string_view LongStr() {
        // A length above MaxLongStrBytes is rejected before reading, so a LongStr never overruns
        // m_text.
        const uint16_t n = U16();
        if (n > MaxLongStrBytes) throw EInvalidCatalog(MsgStringTooLong);
        Bytes(m_text, n);
        return {m_text, n};
    }
    std::string_view ShortStr() {
        const uint8_t n = U8();
        Bytes(m_text, n);
        return {m_text, n};
    }
    void SkipLongStr() {
        const uint16_t n = U16();
        if (n > MaxLongStrBytes) throw EInvalidCatalog(MsgStringTooLong);
        Skip(n);
    }

private:
    TReadAheadStream& m_s;
    int64_t m_limit;
    // Shared by every text read, so a returned view is overwritten by the next one. Callers decode
    // it before reading on.
    char m_text[MaxLongStrBytes + 1];
};

std::string Decoded(std::string_view stored, size_t maxBytes = MaxDecodedText) {
    std::string out;
    DecodeStoredText(stored, maxBytes, out);
    return out;
}

char* DecodedText(std::string_view stored) {
    // An empty stored text gives nullptr, not an allocated empty string.
    if (stored.empty()) return nullptr;
    return NewRecordText(Decoded(stored));
}

// Where the disk's block lies in the file the Reader reads: while a save
// rewrites the disk, the old block.
struct TBlock {
    int64_t Base;
    int64_t Length;
};
TBlock BlockOf(const TDiskRecord* disk) {
    const TCatalogSaveState& state = CatalogSaveState();
    // For example, while a save rewrites disk D with OldBlockStart 5000, reads of D's lists and
    // folders use base 5000 rather than D->BlockOffset.
    if (state.InProgress && state.Disk == disk) return {state.OldBlockStart, state.OldBlockLength};
    return {disk->BlockOffset, disk->BlockLength};
}

// A disk added or moved since its catalog was read has no block in the file
// (its offset is -1): everything it holds is in memory, and whatever lies
// in the catalog file belongs to other disks.
bool InFile(const TBlock& block) {
    return block.Base >= 0;
}

struct TDiskDeleter {
    void operator()(TDiskRecord* r) const { FreeDiskRecord(r); }
};

TTreeNode* ReadDiskHeader(TInput& in, TTreeNodes& tree, TTreeNode* catalogNode, int64_t fileSize) {
    const int64_t start = in.Pos();
    const uint8_t kind = in.U8();
    if (ItemKind(kind) != ikDisk) StructureError();
    // The unique_ptr owns the record until it hangs from a tree node, so any throw before AddChild
    // frees it.
    std::unique_ptr<TDiskRecord, TDiskDeleter> disk(NewDiskRecord());
    uint8_t header[LocationHeaderBytes];
    in.Bytes(header, LocationHeaderBytes);
    DecodeLocationHeader(header, *disk);
    // The block must start within 32-bit range, be at least a minimal header long and end inside
    // the file.
    if (start > MaxCatalogFileBytes || disk->BlockLength < MinDiskHeaderBytes ||
        start + disk->BlockLength > fileSize)
        StructureError();
    disk->BlockOffset = int32_t(start);
    // From here on, reads are bounded by this disk's block rather than by the file.
    in.SetLimit(start + disk->BlockLength);
    const std::string name = Decoded(in.LongStr());

    disk->KindFlags = uint8_t(kind | kfInScope);
    // A negative FileListOffset means no list is stored, so the disk counts as loaded.
    disk->FilesLoaded = disk->FileListOffset < 0 ? 1 : 0;
    disk->Modified = 0;
    uint8_t volume[VolumeDataBytes];
    in.Bytes(volume, VolumeDataBytes);
    DecodeVolumeData(volume, *disk);
    disk->VolumeLabel.Assign(Decoded(in.ShortStr(), MaxVolumeLabelBytes));
    disk->FileSystem.Assign(Decoded(in.ShortStr(), MaxFileSystemBytes));
    if (disk->KindFlags & kfVirtual) {
        disk->VirtualRoot = DecodedText(in.LongStr());
        disk->LostClusters = in.I32();
    }
    disk->Description = DecodedText(in.LongStr());
    // The folder section must lie between the end of the header just read and the block's end. For
    // example, a header that ended 120 bytes into the block needs a FolderSectionOffset from 120
    // to BlockLength.
    if (disk->FolderSectionOffset < in.Pos() - start ||
        disk->FolderSectionOffset > disk->BlockLength)
        StructureError();

    TTreeNode* node = tree.AddChild(catalogNode, name, disk.get());
    disk->Node = node;
    disk.release();
    hooks::SetNodeIcons(node);
    return node;
}

void ShowListDamaged(TTreeNode* node) {
    MessageBox(QStringLiteral("Program detected an error while trying to load files in folder \"") +
                   QString::fromStdString(GetItemPath(node, true, true)) +
                   QStringLiteral("\". Catalog file may ") + QStringLiteral("be damaged.") +
                   QStringLiteral("\r\n") +
                   QStringLiteral("Program will try to recover by skipping the rest of ") +
                   QStringLiteral("files in this folder."),
               QStringLiteral("Error Loading Catalog"), TMsgIcon::Error);
}

// Lays out the stored list bytes as file records in one block, sized from
// the entries really there. Returns false when the bytes end in damage; the
// entries before it are kept.
bool BuildFileList(const uint8_t* bytes, size_t length, TItemHeader* owner) {
    // First walk: check every entry and size the block.
    size_t pos = 0, count = 0, total = 0;
    bool whole = true;
    // The walk stops at the first entry whose fields, description length or description would pass
    // length. total is the exact sum of FileRecordBytes for the decoded names, so the block fits
    // every entry counted.
    while (pos < length) {
        const size_t nameLength = bytes[pos];
        const size_t fieldsAt = pos + 1 + nameLength;
        // For example, with nameLength 3 at pos 0 the fields start at 4, and the entry needs 4 +
        // FileFieldsBytes + 2 bytes before its description length can be read.
        if (fieldsAt + FileFieldsBytes + 2 > length) {
            whole = false;
            break;
        }
        const size_t descLength = GetU16(bytes + fieldsAt + FileFieldsBytes);
        const size_t next = fieldsAt + FileFieldsBytes + 2 + descLength;
        if (descLength > MaxLongStrBytes || next > length) {
            whole = false;
            break;
        }
        const std::string_view name(reinterpret_cast<const char*>(bytes + pos + 1), nameLength);
        total += FileRecordBytes(DecodedTextLength(name, MaxNameBytes));
        ++count;
        pos = next;
    }

    // link ends up at the end of any list already hanging from owner, so new records are appended.
    TFileRecord** link = &owner->Next;
    while (*link)
        link = &(*link)->Next;
    // kfListBlock is set again only once a block is allocated, so FreeFileChain frees a list as a
    // block only when it is one.
    owner->KindFlags &= uint8_t(~kfListBlock);
    if (count == 0) return whole;

    auto* block = static_cast<uint8_t*>(std::malloc(total));
    if (!block) throw std::bad_alloc();
    owner->KindFlags |= kfListBlock;
    const uint8_t archiveFlag = owner->KindFlags & kfArchive;
    std::string name;
    size_t place = 0;
    pos = 0;
    // This walk covers only the count entries the first walk checked, so their bounds need no
    // second check.
    for (size_t i = 0; i < count; ++i) {
        const size_t nameLength = bytes[pos];
        DecodeStoredText({reinterpret_cast<const char*>(bytes + pos + 1), nameLength}, MaxNameBytes,
                         name);
        TFileRecord* f = InitFileRecordAt(block + place, name);
        // Each record takes FileRecordBytes of its decoded name, the same amount summed into
        // total, so place never passes total.
        place += FileRecordBytes(f->NameLength);
        f->Node = owner->Node;
        f->KindFlags = uint8_t(ikFile | archiveFlag);
        const uint8_t* fields = bytes + pos + 1 + nameLength;
        DecodeFileFields(fields, *f);
        const size_t descLength = GetU16(fields + FileFieldsBytes);
        if (descLength) {
            f->Description = DecodedText(
                {reinterpret_cast<const char*>(fields + FileFieldsBytes + 2), descLength});
            // The owner is marked as soon as any of its files has a description.
            owner->KindFlags |= kfDescribed;
        }
        *link = f;
        link = &f->Next;
        pos += 1 + nameLength + FileFieldsBytes + 2 + descLength;
    }
    return whole;
}

} // namespace

// Returns true when there is nothing to load or the list was read whole. It returns false only
// when damage was found, after setting PartialList and telling the user.
bool LoadFileList(TTreeNode* node) {
    if (!node || !node->Data) return true;
    TItemHeader* rec = node->Data;
    const uint8_t kind = ItemKind(rec->KindFlags);
    if (kind != ikFolder && kind != ikDisk) return true;
    auto* folder = kind == ikFolder ? static_cast<TFolderRecord*>(rec) : nullptr;
    auto* disk = kind == ikDisk ? static_cast<TDiskRecord*>(rec) : nullptr;
    uint8_t& filesLoaded = folder ? folder->FilesLoaded : disk->FilesLoaded;
    if (filesLoaded != 0) return true;
    TTreeNode* diskNode = DiskNodeOf(node);
    TCatalogRecord* cat = CatalogRecordOf(node);
    if (!diskNode || !cat || !cat->Reader) return true;
    const TBlock block = BlockOf(static_cast<TDiskRecord*>(diskNode->Data));
    const int32_t offset = folder ? folder->FileListOffset : disk->FileListOffset;
    const int32_t length = folder ? folder->FileListLength : disk->FileListLength;
    // Set before reading, so a damaged list is not tried again. A list with no stored bytes, or a
    // disk with no block in the file, also just counts as loaded.
    filesLoaded = 1;
    if (offset < 0 || !InFile(block)) return true;

    TReadAheadStream& reader = *cat->Reader;
    const int64_t fileSize = reader.Size();
    bool whole = false;
    // The list must start past the disk name's offset and lie inside both the block and the file.
    // Otherwise whole stays false and the list is reported damaged.
    if (offset >= DiskNameAt && length >= 0 && int64_t(offset) + length <= block.Length &&
        block.Base + offset + length <= fileSize) {
        // The stored bytes are read into one buffer kept for the next list:
        // a search loads a million lists of one file in a tree of a million
        // folders. Lists above a megabyte get a buffer of their own.
        static thread_local std::vector<uint8_t> kept;
        std::vector<uint8_t> own;
        // For example, a 200-byte list reuses the kept buffer while a 2 MB list gets its own, so
        // the kept buffer never grows past 1 MiB.
        std::vector<uint8_t>& bytes = length <= (1 << 20) ? kept : own;
        if (bytes.size() < size_t(length)) bytes.resize(size_t(length));
        reader.Seek(block.Base + offset);
        const int32_t got = reader.Read(bytes.data(), length);
        // A short read still builds records from the bytes received, but it counts as damage.
        whole = BuildFileList(bytes.data(), size_t(got), rec) && got == length;
    }
    if (!whole) {
        (folder ? folder->PartialList : disk->PartialList) = 1;
        ShowListDamaged(node);
    }
    return whole;
}

namespace {

// Reads the folders below node from its disk's block in the catalog file:
// a disk's first level when the catalog is opened, or the children of a
// folder that are not in memory yet.
void ReadSubfolders(TTreeNode* node, bool allLevels, bool withFiles) {
    auto* folder = ItemKind(node->Data->KindFlags) == ikFolder
                       ? static_cast<TFolderRecord*>(node->Data)
                       : nullptr;
    TTreeNode* diskNode = DiskNodeOf(node);
    TCatalogRecord* cat = CatalogRecordOf(node);
    if (!diskNode || !cat || !cat->Reader) return;
    auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
    const TBlock block = BlockOf(disk);
    if (!InFile(block)) return;
    int minLevel = 1;
    // minLevel is one more than node's depth below the disk. For a folder two levels down the loop
    // runs twice, so minLevel is 3, the level of that folder's children.
    for (TTreeNode* n = node; n != diskNode; n = n->Parent())
        ++minLevel;

    TReadAheadStream& reader = *cat->Reader;
    const int64_t limit = std::min(block.Base + block.Length, reader.Size());
    // Done before the walk is positioned, because LoadFileList seeks the same Reader.
    if (withFiles) LoadFileList(node);
    const int64_t start =
        block.Base + (folder ? folder->SubfolderOffset : disk->FolderSectionOffset);
    // Negating the offset marks the children as read, so LoadSubfolders, which needs a positive
    // offset, will not read them again.
    if (folder) folder->SubfolderOffset = -folder->SubfolderOffset;

    TInput in(reader, limit);
    in.Seek(start);
    TTreeNodes& tree = *node->Owner();
    // The views hear of the level (or the subtree) once.
    TTreeUpdate batch(tree);
    TTreeNode* parent = node;
    TFolderRecord* lastCreated = nullptr;
    int current = minLevel;
    int previous = minLevel - 1;
    uint8_t fields[FolderFieldsBytes];
    // Each pass handles one folder entry. The walk ends at the block end or at the first entry
    // above minLevel, which lies outside node's subtree.
    while (!in.AtEnd()) {
        const int64_t recordAt = in.Pos();
        const uint8_t kindFlags = in.U8();
        if (ItemKind(kindFlags) != ikFolder) StructureError();
        const int level = in.U8();
        if (level == 0) StructureError();
        if (level < minLevel) break;
        // Each folder is one level below the folder before it at most.
        if (level > previous + 1) StructureError();
        previous = level;
        // Fires only when one level is read, since with allLevels current already tracks the
        // deeper level. A created folder with offset 0 whose next entry is one level deeper
        // records where its children start, relative to the block, and is shown as having
        // children.
        if (level == current + 1 && lastCreated && lastCreated->SubfolderOffset == 0) {
            lastCreated->SubfolderOffset = int32_t(recordAt - block.Base);
            lastCreated->Node->SetHasChildren(true);
        }
        // parent climbs back up to the entry's level. For example, current 4 and level 2 climbs
        // two parents.
        if (allLevels)
            while (current > level) {
                parent = parent->Parent();
                --current;
            }
        // Entries of any other level, for example deeper ones when only one level is read, are
        // skipped without being decoded.
        if (level != current) {
            in.SkipLongStr();
            in.Skip(FolderFieldsBytes);
            in.SkipLongStr();
            continue;
        }
        // Decoded copies the name out of TInput's shared buffer before the description is read
        // into it.
        const std::string name = Decoded(in.LongStr());
        in.Bytes(fields, FolderFieldsBytes);
        char* description = DecodedText(in.LongStr());

        TFolderRecord* rec = NewFolderRecord();
        rec->KindFlags = kindFlags;
        DecodeFolderFields(fields, *rec);
        rec->FilesLoaded = rec->FileListOffset < 0 ? 1 : 0;
        rec->Description = description;
        rec->DiskNode = diskNode;
        TTreeNode* child = tree.AddChild(parent, name, rec);
        rec->Node = child;
        hooks::SetNodeIcons(child);
        lastCreated = rec;
        if (withFiles) {
            // LoadFileList seeks the shared Reader, so the position is saved and restored to
            // continue the walk.
            const int64_t here = in.Pos();
            LoadFileList(child);
            in.Seek(here);
        }
        if (allLevels) {
            parent = child;
            // The next folder at level + 1 is created as this folder's child.
            current = level + 1;
        }
    }
}

} // namespace

void LoadSubfolders(TTreeNode* node, bool allLevels, bool withFiles) {
    if (!node || !node->Data) return;
    const uint8_t kind = ItemKind(node->Data->KindFlags);
    if (kind == ikDisk) {
        // A disk's first level is read with its header when the catalog is
        // opened, and a disk added since has all its folders in memory:
        // nothing of a disk's own level is ever read again.
        if (withFiles) LoadFileList(node);
        return;
    }
    // Only folders with a positive offset still have children in the file.
    if (kind != ikFolder || static_cast<TFolderRecord*>(node->Data)->SubfolderOffset <= 0) return;
    ReadSubfolders(node, allLevels, withFiles);
}

void ShowCatalogReadError(const char* what) {
    MessageBox(QString::fromUtf8(what), QStringLiteral("Catalog error"), TMsgIcon::Error);
}

void LoadWholeSubtree(TTreeNode* node, bool withFiles) {
    if (!node || !node->Data) return;
    const uint8_t kind = ItemKind(node->Data->KindFlags);
    if (kind == ikFolder && static_cast<TFolderRecord*>(node->Data)->SubfolderOffset > 0) {
        LoadSubfolders(node, true, withFiles);
        // Folders found below were read whole; only the ones whose children
        // were skipped remain, and none are: all levels were read.
    }
    // A no-op for lists already loaded during the read above, since FilesLoaded is then set. Each
    // child is then handled recursively in the same way.
    if (withFiles) LoadFileList(node);
    for (int i = 0; i < node->Count(); ++i)
        LoadWholeSubtree(node->Item(i), withFiles);
}

TTreeNode* OpenCatalogFile(TTreeNodes& tree, const QString& fileName) {
    auto reader = std::make_unique<TReadAheadStream>(QFile::encodeName(fileName).toStdString(), 0,
                                                     ReaderBufferBytes);
    // Say what a name that is no file at all leads to.
    const uint32_t mode = reader->OpenedIdentity().Mode;
    // Checked on the opened file's mode, so a folder, pipe, socket or device gets its own message
    // instead of a signature error.
    if (S_ISDIR(mode)) throw EInvalidCatalog("This is a folder, not a catalog file!");
    if (S_ISFIFO(mode)) throw EInvalidCatalog("This is a named pipe, not a catalog file!");
    if (S_ISSOCK(mode)) throw EInvalidCatalog("This is a socket, not a catalog file!");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        throw EInvalidCatalog("This is a device, not a catalog file!");
    const int64_t fileSize = reader->Size();
    char signature[CatalogSignatureBytes];
    // The 13 bytes include the signature's zero byte.
    if (reader->Read(signature, CatalogSignatureBytes) != CatalogSignatureBytes ||
        std::memcmp(signature, CatalogSignature, CatalogSignatureBytes) != 0)
        throw EInvalidCatalog(MsgNotACatalog);

    TInput in(*reader, fileSize);
    const std::string name = Decoded(in.LongStr());
    TCatalogRecord* cat = NewCatalogRecord();
    cat->KindFlags = uint8_t(ikCatalog | kfInScope);
    TTreeNode* node = tree.AddChild(nullptr, name, cat);
    cat->Node = node;
    // The stream's ownership passes to the catalog record, and the node exists before the rest is
    // read.
    cat->Reader = reader.release();
    cat->FileName = QFile::encodeName(fileName).toStdString();
    node->SetBold(true);
    hooks::SetNodeIcons(node);
    // Any failure from here deletes the catalog node with every record read so far, then rethrows
    // to the caller.
    try {
        cat->Description = DecodedText(in.LongStr());
        const uint8_t count = in.U8();
        // CategoriesFlagsOnly means no categories but flag names follow; 0 means neither
        // categories nor flag names.
        if (count != CategoriesFlagsOnly)
            for (int i = 0; i < count; ++i) {
                std::string categoryName = Decoded(in.LongStr());
                const uint8_t number = in.U8();
                cat->Categories.push_back({std::move(categoryName), number});
            }
        if (count != 0)
            for (char*& flagName : cat->FlagNames)
                flagName = DecodedText(in.LongStr());

        // Each pass reads one disk's header and first folder level, then seeks to the byte after
        // that disk's block. The limit is widened back to the file's end first, because
        // ReadDiskHeader narrows it to the block.
        while (in.Pos() < fileSize) {
            in.SetLimit(fileSize);
            TTreeNode* diskNode = ReadDiskHeader(in, tree, node, fileSize);
            auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
            ReadSubfolders(diskNode, false, false);
            cat->Reader->Seek(int64_t(disk->BlockOffset) + disk->BlockLength);
        }
    } catch (...) {
        DeleteCatalogNode(node);
        throw;
    }
    node->SetExpanded(true);
    return node;
}

void OpenCatalogs(QStringList* fileList, TOpenSource source) {
    TTreeNodes* tree = CatalogHooks().Tree;
    if (!tree) return;
    QStringList dialogList;
    // A Dialog source or a missing list asks for names first, and a cancelled dialog opens
    // nothing.
    if (source == TOpenSource::Dialog || !fileList) {
        TFileDialogRequest request;
        request.Kind = TFileDialogKind::Open;
        request.Multiple = true;
        request.InitialDir = hooks::CatalogFolder();
        request.Filter = QStringLiteral("Catalog files (*.ctf);;All files (*)");
        if (!Messages().ShowFileDialog(request)) return;
        dialogList =
            request.FileNames.isEmpty() ? QStringList{request.FileName} : request.FileNames;
        fileList = &dialogList;
    }
    const bool autoload = source == TOpenSource::Autoload;
    const bool several = fileList->size() > 1;
    const QString plural = several ? QStringLiteral("s") : QString();
    SetBusyState(QStringLiteral("Loading catalog") + plural + QStringLiteral("..."), 3);
    ProcessMessages();

    bool waitShown = false;
    // i advances only when the entry stays in the list. An autoload entry that is not a catalog,
    // or any missing file, is removed from fileList and the settings are told, so the same i then
    // names the next entry.
    for (int i = 0; i < fileList->size();) {
        const QString entry = fileList->at(i);
        if (FindOpenCatalog(*tree, entry)) {
            // The already-open message is shown only for a single requested file outside autoload.
            if (!autoload && fileList->size() == 1) {
                if (waitShown) WaitUI().HideWaitByProgram();
                MessageBox(QStringLiteral("Catalog file \"") + entry +
                               QStringLiteral("\" is already opened."),
                           QStringLiteral("Catalog is opened"), TMsgIcon::Information);
            }
            ++i;
            continue;
        }
        if (!autoload && !waitShown) {
            ShowWaitWindow(QStringLiteral("Loading catalog") + plural +
                               QStringLiteral(", please wait..."),
                           false, false);
            waitShown = true;
            ProcessMessages();
        }
        try {
            TTreeNode* node = OpenCatalogFile(*tree, entry);
            if (!autoload) hooks::AddRecentCatalog(entry);
            // Only the last entry, when it opens, is selected and refreshes the search scope.
            if (i == fileList->size() - 1) {
                hooks::SelectNode(node);
                if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
            }
        } catch (const EInvalidCatalog& e) {
            MessageBox(entry + QStringLiteral("\n\r") + QString::fromUtf8(e.what()),
                       QStringLiteral("Catalog error"), TMsgIcon::Error);
            hooks::RemoveRecentCatalog(entry);
            if (autoload) {
                fileList->removeAt(i);
                hooks::SettingsChanged();
                continue;
            }
        } catch (const std::exception& e) {
            // Other failures, such as input/output or memory errors, close the wait window and
            // reset waitShown, so the next entry shows it again.
            CloseWaitWindow();
            waitShown = false;
            hooks::RemoveRecentCatalog(entry);
            if (!QFileInfo::exists(entry)) {
                MessageBox(QStringLiteral("Can't open catalog file ") + entry +
                               QStringLiteral(".") + QStringLiteral("\r") +
                               QStringLiteral("This file does not exist."),
                           QStringLiteral("Load error"), TMsgIcon::Error);
                fileList->removeAt(i);
                hooks::SettingsChanged();
                continue;
            }
            MessageBox(QStringLiteral("An error occurred while trying to load catalog file ") +
                           entry + QStringLiteral(".") + QStringLiteral("\r") +
                           QString::fromUtf8(e.what()),
                       QStringLiteral("Load error"), TMsgIcon::Error);
        }
        ++i;
    }
    hooks::UpdateCommands();
    SetBusyState(QString(), 0);
    // Autoload never shows the wait window, so there is none to close.
    if (!autoload) CloseWaitWindow();
}
