#include "scanner/CatalogAccess.h"

#include "core/ItemRecords.h"
#include "core/TreeNode.h"

namespace scan {

void LoadSubfolders(TTreeNode* node) {
    (void)node; // stand-in until the catalog reader lands: trees are in memory
}

void LoadFileList(TTreeNode* node) {
    (void)node;
}

void DeleteCatalogNode(TTreeNode* node) {
    FreeBuiltSubtree(node);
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
