#include "mainwindow/CatManager.h"

#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

char* Duplicate(const char* text) {
    return text ? NewRecordText(text) : nullptr;
}

void CopyImages(const TTreeNode* from, TTreeNode* to) {
    to->SetImageIndex(from->ImageIndex());
    to->SetSelectedIndex(from->SelectedIndex());
}

void ClearSlots(TItemHeader* record) {
    for (uint16_t& slot : record->ListSlots)
        slot = NoListSlot;
}

// A moved record takes the place of its source in every result list that
// holds the source; the source leaves the lists.
void RepointSlots(TItemHeader* source, TItemHeader* target) {
    for (int list = 0; list < 3; ++list) {
        if (!InList(source, list)) continue;
        const int count = hooks::ResultListCount(list);
        const int index = count < 0 ? -1 : FindInList(source, list, count, [list](int i) {
            return hooks::ResultListAt(list, i);
        });
        if (index >= 0 && CatalogHooks().SetResultListEntry) {
            hooks::SetResultListEntry(list, index, target);
            target->ListSlots[list] = ListSlotFor(index);
        } else if (index >= 0) {
            // A list that cannot take the moved record loses the entry: it
            // must not keep the source, which is freed with its disk.
            hooks::ClearResultListEntry(list, index);
            hooks::PackResultList(list, index);
            target->ListSlots[list] = NoListSlot;
        } else {
            target->ListSlots[list] = NoListSlot;
        }
        source->ListSlots[list] = NoListSlot;
    }
}

TFileRecord* DuplicateFile(const TFileRecord* file, TTreeNode* owner) {
    // The record and its name, no more: a record made on its own (a scan,
    // an earlier copy) ends right after its name, while FileRecordBytes is
    // the stride of records laid out in one list block.
    const size_t bytes = sizeof(TFileRecord) + file->NameLength + 1;
    auto* copy = static_cast<TFileRecord*>(std::malloc(bytes));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, file, bytes);
    copy->Next = nullptr;
    copy->Node = owner;
    ClearSlots(copy);
    copy->Description = nullptr;
    copy->Description = Duplicate(file->Description);
    return copy;
}

// A disk of millions of files takes a while to copy: the wait window's bar
// moves by the records handled, in steps large enough that the events it
// processes cost nothing next to the copy.
constexpr int ProgressStep = 4096;
int g_progressPending = 0;

void FlushProgress() {
    if (g_progressPending == 0) return;
    const int done = g_progressPending;
    g_progressPending = 0;
    WaitUI().AdvanceWaitProgress(double(done));
}

void Progressed(int records) {
    g_progressPending += records;
    if (g_progressPending >= ProgressStep) FlushProgress();
}

void SetFilesLoaded(TItemHeader* record) {
    if (ItemKind(record->KindFlags) == ikFolder)
        static_cast<TFolderRecord*>(record)->FilesLoaded = 1;
    else if (ItemKind(record->KindFlags) == ikDisk)
        static_cast<TDiskRecord*>(record)->FilesLoaded = 1;
}

} // namespace

double CopyProgressTotal(const TTreeNode* diskNode) {
    if (KindOf(diskNode) != ikDisk) return 0;
    const auto* disk = static_cast<const TDiskRecord*>(diskNode->Data);
    return std::max(0.0, double(disk->TotalFiles)) + std::max(0.0, double(disk->ArchiveFiles)) +
           double(disk->TotalFolders);
}

bool LoadDiskWhole(TTreeNode* diskNode) {
    if (KindOf(diskNode) != ikDisk) return true;
    LoadWholeSubtree(diskNode, true);
    const std::function<bool(const TTreeNode*)> whole = [&](const TTreeNode* node) {
        const TItemHeader* record = node->Data;
        if (!record) return true;
        if (ItemKind(record->KindFlags) == ikDisk &&
            static_cast<const TDiskRecord*>(record)->PartialList)
            return false;
        if (ItemKind(record->KindFlags) == ikFolder &&
            static_cast<const TFolderRecord*>(record)->PartialList)
            return false;
        for (const TTreeNode* child : node->Children())
            if (!whole(child)) return false;
        return true;
    };
    return whole(diskNode);
}

namespace {

// One disk being copied or moved. Its folders are built in a tree of their
// own, which no view follows, and reach the target catalog in one insertion
// once they are all there: a view told of each of a hundred thousand nodes
// as it comes looks each one up among its rows, which takes half a minute
// when the tree shows a disk expanded whole. The source is in memory whole
// before the copy starts, so nothing is read from a file meanwhile.
struct TDiskCopy {
    bool Move = false;
    TTreeNode* DiskNode = nullptr; // the new disk, in the target catalog
    TTreeNodes Building;           // the folders below it until they are attached
    // A move's records in the order they take over the result-list entries
    // of their sources, done once the records are in the catalog tree.
    std::vector<std::pair<TItemHeader*, TItemHeader*>> Moved;
};

// What lies below source copied or moved below target: the new disk node,
// or a folder node of copy.Building.
void CopyFolderContents(TDiskCopy& copy, TTreeNode* source, TTreeNode* target) {
    TItemHeader* from = source->Data;
    TItemHeader* to = target->Data;

    // 1. The file chain. A moved chain changes owner; the source lets go of
    // it at once, so that no file ever hangs from two records.
    if (copy.Move) {
        for (TFileRecord* file = from->Next; file; file = file->Next) {
            file->Node = target;
            Progressed(1);
        }
        from->Next = nullptr;
    } else {
        to->Next = nullptr;
        TFileRecord** tail = &to->Next;
        for (const TFileRecord* file = from->Next; file; file = file->Next) {
            *tail = DuplicateFile(file, target);
            tail = &(*tail)->Next;
            Progressed(1);
        }
        to->KindFlags &= uint8_t(~kfListBlock);
    }

    // 2. The folders below.
    TTreeNode* parent = target == copy.DiskNode ? nullptr : target;
    for (TTreeNode* child : source->Children()) {
        if (KindOf(child) != ikFolder) continue;
        auto* childRecord = static_cast<TFolderRecord*>(child->Data);
        TFolderRecord* record = NewFolderRecord();
        std::memcpy(static_cast<void*>(record), childRecord, sizeof(TFolderRecord));
        record->CachedPath = nullptr;
        record->Description = nullptr;
        record->Description = Duplicate(childRecord->Description);
        record->DiskNode = copy.DiskNode;
        if (!copy.Move) record->Next = nullptr;
        ClearSlots(record);
        TTreeNode* node = copy.Building.AddChild(parent, child->Text(), record);
        record->Node = node;
        CopyImages(child, node);
        Progressed(1);
        CopyFolderContents(copy, child, node);
        record->FilesLoaded = 1;
    }

    // 3. The list slots.
    if (copy.Move) {
        for (int list = 0; list < 3; ++list)
            to->ListSlots[list] = from->ListSlots[list];
        copy.Moved.emplace_back(from, to);
    } else {
        ClearSlots(to);
    }
    SetFilesLoaded(to);
}

} // namespace

void CopyDiskNode(TTreeNode* sourceNode, TTreeNode* newNode, bool move) {
    if (KindOf(sourceNode) != ikDisk || !newNode) return;
    // Whatever is still in the source catalog's file is read now, while the
    // records still belong to that file.
    LoadDiskWhole(sourceNode);

    auto* source = static_cast<TDiskRecord*>(sourceNode->Data);
    TDiskRecord* disk = NewDiskRecord();
    std::memcpy(static_cast<void*>(disk), source, sizeof(TDiskRecord));
    disk->VirtualRoot = nullptr;
    disk->Description = nullptr;
    disk->VirtualRoot = Duplicate(source->VirtualRoot);
    disk->Description = Duplicate(source->Description);
    disk->Node = newNode;
    // A copy is in no result list; a move takes over the source's entries
    // once its records are in place.
    if (!move) ClearSlots(disk);
    newNode->Data = disk;
    CopyImages(sourceNode, newNode);
    newNode->SetText(MakeUniqueDiskName(newNode, sourceNode->Text()));

    TDiskCopy copy;
    copy.Move = move;
    copy.DiskNode = newNode;
    const auto attach = [&copy] {
        copy.DiskNode->Owner()->TakeTopLevel(copy.DiskNode, copy.Building);
        for (const auto& [from, to] : copy.Moved)
            RepointSlots(from, to);
    };
    try {
        CopyFolderContents(copy, sourceNode, newNode);
    } catch (...) {
        // What was made hangs below the new disk, for the caller to delete
        // (a copy) or keep (a move, whose records must not be lost).
        attach();
        g_progressPending = 0;
        throw;
    }
    attach();
    FlushProgress();

    // Nothing of the copy lies in the target's file: it is written whole at
    // the next save, never copied from stored places.
    disk->BlockOffset = -1;
    disk->PartialList = 0;
    SetDiskModified(newNode, true);
}
