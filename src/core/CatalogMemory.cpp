/*
 * Estimates the bytes the open catalogs hold. It walks every tree node and adds the node, its text
 * and its child vector, plus the record the node carries with the texts and file lists that record
 * owns. Capacities are counted rather than sizes, since capacity is what strings and vectors keep
 * allocated.
 */
#include "core/CatalogMemory.h"

#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <cstring>
#include <vector>

namespace {

size_t TextBytes(const char* text) {
    // A null text counts 0; any other text counts its length plus the zero byte.
    return text ? std::strlen(text) + 1 : 0;
}

size_t FileListBytes(const TFileRecord* file) {
    size_t bytes = 0;
    for (; file; file = file->Next)
        bytes += FileRecordBytes(file->NameLength) + TextBytes(file->Description);
    return bytes;
}

size_t RecordBytes(const TItemHeader* record) {
    if (!record) return 0;
    // Catalog records own no file list. Disk and folder records add each file record by its name
    // length plus its description.
    switch (ItemKind(record->KindFlags)) {
    case ikCatalog: {
        const auto* catalog = static_cast<const TCatalogRecord*>(record);
        size_t bytes = sizeof(TCatalogRecord) + TextBytes(catalog->Description) +
                       catalog->FileName.capacity() +
                       catalog->Categories.capacity() * sizeof(TCategory);
        for (const TCategory& category : catalog->Categories)
            bytes += category.Name.capacity();
        for (const char* name : catalog->FlagNames)
            bytes += TextBytes(name);
        return bytes;
    }
    case ikDisk: {
        const auto* disk = static_cast<const TDiskRecord*>(record);
        return sizeof(TDiskRecord) + TextBytes(disk->Description) + TextBytes(disk->VirtualRoot) +
               FileListBytes(disk->Next);
    }
    case ikFolder: {
        const auto* folder = static_cast<const TFolderRecord*>(record);
        return sizeof(TFolderRecord) + TextBytes(folder->Description) +
               TextBytes(folder->CachedPath) + FileListBytes(folder->Next);
    }
    default:
        return 0;
    }
}

} // namespace

size_t CatalogMemoryBytes(const TTreeNodes& tree) {
    size_t bytes = 0;
    // An explicit stack instead of recursion, so a deep tree does not deepen the call stack. The
    // visiting order does not change the sum.
    std::vector<const TTreeNode*> pending(tree.TopLevel().begin(), tree.TopLevel().end());
    while (!pending.empty()) {
        const TTreeNode* node = pending.back();
        pending.pop_back();
        bytes += sizeof(TTreeNode) + node->Text().capacity() +
                 node->Children().capacity() * sizeof(TTreeNode*) + RecordBytes(node->Data);
        pending.insert(pending.end(), node->Children().begin(), node->Children().end());
    }
    return bytes;
}
