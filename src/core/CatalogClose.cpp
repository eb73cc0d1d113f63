/*
 * Frees the records behind catalog tree nodes and closes catalogs, taking each freed record out of
 * the three result lists first. FreeRecordChain frees a node's file list and, if asked, its own
 * record. FreeSubtreeRecords applies it children first, and DeleteCatalogNode wraps that between
 * ResetDependentListFlags and RefreshDependentLists, so each list that lost an entry is packed
 * once. CloseCatalog uses the Modified flag and the user's answer to decide whether to save, then
 * deletes the node. CloseAllCatalogs repeats this from the last top-level node until a cancel, and
 * QuerySaveAllCatalogs only asks and saves. The g_listDirty flags are the state these calls share.
 */
#include "core/CatalogClose.h"

#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"

#include <cstdlib>

namespace {

// One per result list (search results, user list, duplicates): an entry of
// that list was cleared since the last reset.
bool g_listDirty[3] = {false, false, false};

// Clears the record's entry in one result list and marks that list dirty; packing waits for
// RefreshDependentLists. Nothing happens when InList says the record is not in the list, when the
// list's window does not exist (count below 0), or when FindInList gives a negative index.
void ClearSlot(TItemHeader* record, int list) {
    if (!InList(record, list)) return;
    const int count = hooks::ResultListCount(list);
    if (count < 0) return;
    const int index =
        FindInList(record, list, count, [list](int i) { return hooks::ResultListAt(list, i); });
    if (index < 0) return;
    hooks::ClearResultListEntry(list, index);
    g_listDirty[list] = true;
}

void ClearSlots(TItemHeader* record, bool keepSlots) {
    // All three lists are visited, because one record may appear in several of them.
    if (keepSlots || hooks::AppClosing()) return;
    for (int list = 0; list < 3; ++list)
        ClearSlot(record, list);
}

// A file list laid out in one block: its records start at the block's
// first byte, so the owner's first file is the block.
void FreeListBlock(TItemHeader* owner, bool keepSlots) {
    // Each description is a separate allocation and is freed here one at a time. The records
    // themselves share the one block freed below, so none of them is freed on its own.
    for (TFileRecord* f = owner->Next; f; f = f->Next) {
        std::free(f->Description);
        f->Description = nullptr;
        ClearSlots(f, keepSlots);
    }
    // owner->Next is the block's first byte, so this one free releases every record in the list.
    std::free(owner->Next);
    owner->Next = nullptr;
}

void FreeFileChain(TItemHeader* owner, bool keepSlots) {
    // A list built as one block (kfListBlock) is freed in one piece. Any other list is a chain of
    // records that were allocated separately.
    if (owner->KindFlags & kfListBlock) {
        if (owner->Next) FreeListBlock(owner, keepSlots);
        return;
    }
    TFileRecord* f = owner->Next;
    // The owner is detached before the walk, so it never points into freed records. next is read
    // before each record is freed.
    owner->Next = nullptr;
    while (f) {
        TFileRecord* next = f->Next;
        ClearSlots(f, keepSlots);
        FreeFileRecord(f);
        f = next;
    }
}

// Children first, then the node's own record; Data is cleared so that no
// deletion handler frees it again.
void FreeSubtreeRecords(TTreeNode* node) {
    for (TTreeNode* child : node->Children())
        FreeSubtreeRecords(child);
    if (node->Data) {
        FreeRecordChain(node, true, false);
        node->Data = nullptr;
    }
}

int AskSave(TTreeNode* catalogNode) {
    return MessageBox(QStringLiteral("Save changes to catalog \"") +
                          QString::fromStdString(catalogNode->Text()) + QStringLiteral("\" ?"),
                      QStringLiteral("Confirm"), TMsgIcon::Question, mbYesNoCancel);
}

bool IsCatalogNode(TTreeNode* node) {
    return node && node->Data && ItemKind(node->Data->KindFlags) == ikCatalog;
}

} // namespace

// Folders and disks lose their file list in every case. FilesLoaded and PartialList go back to 0,
// so a later LoadFileList reads the list from the file again. With freeOwn, the record also leaves
// the result lists, and Data is cleared before the record is freed, so the node never holds a
// freed pointer.
void FreeRecordChain(TTreeNode* node, bool freeOwn, bool keepSlots) {
    if (!node || !node->Data) return;
    TItemHeader* rec = node->Data;
    switch (ItemKind(rec->KindFlags)) {
    case ikFolder: {
        auto* folder = static_cast<TFolderRecord*>(rec);
        folder->FilesLoaded = 0;
        folder->PartialList = 0;
        FreeFileChain(folder, keepSlots);
        if (freeOwn) {
            ClearSlots(folder, keepSlots);
            node->Data = nullptr;
            FreeFolderRecord(folder);
        }
        break;
    }
    case ikDisk: {
        auto* disk = static_cast<TDiskRecord*>(rec);
        disk->FilesLoaded = 0;
        disk->PartialList = 0;
        FreeFileChain(disk, keepSlots);
        if (freeOwn) {
            ClearSlots(disk, keepSlots);
            node->Data = nullptr;
            FreeDiskRecord(disk);
        }
        break;
    }
    case ikCatalog: {
        auto* cat = static_cast<TCatalogRecord*>(rec);
        // For a catalog record only the user-list slot is searched. There is no file list to free.
        if (!keepSlots && !hooks::AppClosing()) ClearSlot(cat, slotUserList);
        if (freeOwn) {
            node->Data = nullptr;
            FreeCatalogRecord(cat);
        }
        break;
    }
    default:
        break;
    }
}

void ResetDependentListFlags() {
    for (bool& dirty : g_listDirty)
        dirty = false;
}

// Packs each list that lost an entry since the last reset, renumbering from slot 0. This happens
// once per list, however many of its entries were cleared.
void RefreshDependentLists() {
    if (hooks::AppClosing()) return;
    for (int list = 0; list < 3; ++list)
        if (g_listDirty[list]) {
            hooks::PackResultList(list, 0);
            g_listDirty[list] = false;
        }
}

void DeleteCatalogNode(TTreeNode* node) {
    if (!node || !node->Owner()) return;
    // The search is stopped before any record it may be reading is freed.
    hooks::StopSearch();
    TTreeNodes& tree = *node->Owner();
    // If node or anything below it is selected, the main list is emptied before those records are
    // freed.
    for (TTreeNode* s = hooks::SelectedNode(); s; s = s->Parent())
        if (s == node) {
            hooks::EmptyMainList();
            break;
        }
    // With no selection, the next sibling is selected, or the parent when node is the last child.
    if (!hooks::SelectedNode()) {
        TTreeNode* next = node->GetNextSibling();
        hooks::SelectNode(next ? next : node->Parent());
    }
    // The flags are reset first, so only entries cleared by this deletion cause a pack. Records
    // are freed before the tree deletes the nodes, which leaves Data null for any deletion
    // handler.
    ResetDependentListFlags();
    FreeSubtreeRecords(node);
    tree.Delete(node);
    RefreshDependentLists();
}

int CloseCatalog(TTreeNode* catalogNode, bool ask) {
    ProcessMessages();
    // The busy text is set only when nothing else is busy, and only then reset at the end, so a
    // caller such as CloseAllCatalogs keeps its own text.
    const bool setBusy = !hooks::IsBusy();
    if (setBusy) SetBusyState(QStringLiteral("Wait, closing catalog..."), 3);
    hooks::LockUpdates(true);
    hooks::EnableResultWindows(false);

    int result = mrCancel;
    if (IsCatalogNode(catalogNode)) {
        auto* cat = static_cast<TCatalogRecord*>(catalogNode->Data);
        // An unmodified catalog gives mrYes with no question asked. A modified catalog with ask
        // false gives mrNo: it is closed without saving.
        if (!cat->Modified)
            result = mrYes;
        else if (ask)
            result = AskSave(catalogNode);
        else
            result = mrNo;
        // A save that fails keeps the catalog open, as Cancel does.
        if (result == mrYes && cat->Modified && !SaveCatalog(catalogNode, false)) result = mrCancel;
        if (result != mrCancel) {
            // The tree is taken before the node is deleted, because catalogNode is gone
            // afterwards.
            hooks::SetLockNextExpand(true);
            catalogNode->SetExpanded(false);
            ProcessMessages();
            TTreeNodes* tree = catalogNode->Owner();
            DeleteCatalogNode(catalogNode);
            // The result windows are closed once the last top-level node is gone.
            if (tree && tree->Count() == 0) hooks::CloseResultWindows();
        }
    }

    // This runs whatever the result, so a cancelled close also releases the lock and re-enables
    // the result windows.
    hooks::LockUpdates(false);
    hooks::EnableResultWindows(true);
    if (!hooks::AppClosing()) {
        hooks::RefillMainList();
        if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    }
    if (setBusy) SetBusyState(QString(), 0);
    return result;
}

// Closes from the last top-level node backwards. Each successful close removes that node, so Count
// shrinks and the loop ends at 0. A cancel, a failed save or a non-catalog node (CloseCatalog
// gives mrCancel for it) stops the loop and leaves the rest open. While the program is closing no
// question is asked, so modified catalogs close with mrNo.
int CloseAllCatalogs(bool ask) {
    const bool setBusy = !hooks::IsBusy();
    if (setBusy) SetBusyState(QStringLiteral("Wait, closing all catalogs..."), 3);
    hooks::LockUpdates(true);
    int result = mrYes;
    TTreeNodes* tree = CatalogHooks().Tree;
    while (tree && tree->Count() > 0) {
        result = CloseCatalog(tree->Item(tree->Count() - 1), ask && !hooks::AppClosing());
        if (result == mrCancel) break;
    }
    if (!hooks::AppClosing() && hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    hooks::UpdateCommands();
    hooks::LockUpdates(false);
    if (setBusy) SetBusyState(QString(), 0);
    return result;
}

// Nothing is closed here, and result keeps the last answer. For example, catalog A answered No and
// then B answered Yes and saved gives mrYes. With no modified catalog, the initial mrYes is
// returned.
int QuerySaveAllCatalogs() {
    TTreeNodes* tree = CatalogHooks().Tree;
    int result = mrYes;
    if (!tree) return result;
    for (int i = 0; i < tree->Count(); ++i) {
        TTreeNode* node = tree->Item(i);
        if (!IsCatalogNode(node) || !static_cast<TCatalogRecord*>(node->Data)->Modified) continue;
        result = AskSave(node);
        if (result == mrCancel) return mrCancel;
        if (result == mrYes && !SaveCatalog(node, false)) return mrCancel;
    }
    return result;
}
