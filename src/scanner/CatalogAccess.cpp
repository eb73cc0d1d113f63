#include "scanner/CatalogAccess.h"

#include "core/CatalogClose.h"
#include "core/CatalogReader.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <stdexcept>
#include <vector>

namespace scan {

void LoadSubfolders(TTreeNode* node) {
    ::LoadSubfolders(node, false, false);
}

void LoadFileList(TTreeNode* node) {
    // A list read only in part would carry over only part of the old
    // descriptions; the scan fails instead, leaving everything as it was.
    if (!::LoadFileList(node))
        throw std::runtime_error("file list of the catalog could not be read");
}

void DeleteCatalogNode(TTreeNode* node) {
    ::DeleteCatalogNode(node);
}

void FreeBuiltSubtree(TTreeNode* node) {
    if (!node) return;
    // Children first, from the last, so that no node outlives its records.
    std::vector<TTreeNode*> stack{node};
    std::vector<TTreeNode*> order;
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (TTreeNode* child : n->Children())
            stack.push_back(child);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TItemHeader* record = (*it)->Data;
        (*it)->Data = nullptr;
        if (!record) continue;
        TFileRecord* file = record->Next;
        while (file) {
            TFileRecord* next = file->Next;
            FreeFileRecord(file);
            file = next;
        }
        record->Next = nullptr;
        if (ItemKind(record->KindFlags) == ikFolder)
            FreeFolderRecord(static_cast<TFolderRecord*>(record));
        else if (ItemKind(record->KindFlags) == ikDisk)
            FreeDiskRecord(static_cast<TDiskRecord*>(record));
    }
    node->Owner()->Delete(node);
}

} // namespace scan
