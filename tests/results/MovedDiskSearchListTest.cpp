// The search results hold plain record pointers: a disk moved to another
// catalog takes its entries along, a copied one leaves them with its
// source, and deleting the source never leaves an entry on freed records.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatManager.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainWindowHooks.h"
#include "results/SearchEngine.h"

#include <gtest/gtest.h>

namespace {

// Record and node point to each other; a null parent puts the catalog at the top level.
TTreeNode* AddCatalog(TTreeNodes& tree, const std::string& name) {
    TCatalogRecord* cat = NewCatalogRecord();
    TTreeNode* node = tree.AddChild(nullptr, name, cat);
    cat->Node = node;
    return node;
}

// A disk with a folder holding two files.
TTreeNode* AddDisk(TTreeNodes& tree, TTreeNode* catalog) {
    // The disk and folder records are linked to their nodes both ways, as the catalog code
    // expects.
    TDiskRecord* disk = NewDiskRecord();
    TTreeNode* diskNode = tree.AddChild(catalog, "Disk", disk);
    disk->Node = diskNode;
    TFolderRecord* folder = NewFolderRecord();
    folder->DiskNode = diskNode;
    TTreeNode* folderNode = tree.AddChild(diskNode, "Folder", folder);
    folder->Node = folderNode;
    // link points at the slot to fill, starting at folder->Next, so each file is appended to the
    // folder's chain; the files get no nodes of their own and point at the folder node.
    TFileRecord** link = &folder->Next;
    for (const char* name : {"one", "two"}) {
        *link = NewFileRecord(name);
        (*link)->Node = folderNode;
        link = &(*link)->Next;
    }
    return diskNode;
}

TEST(MovedDiskSearchList, EntriesFollowAMoveAndStayWithACopy) {
    // Hooks are saved because this test sets CatalogHooks().Tree and installs the search hooks;
    // they are restored after both runs.
    const TCatalogHooks savedHooks = CatalogHooks();
    const TMainWindowHooks savedWindowHooks = MainWindowHooks();
    const TCommandHooks savedCommandHooks = CommandHooks();
    InstallSearchHooks();
    // Copy runs first, then move, each in a fresh tree.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        TTreeNodes tree;
        CatalogHooks().Tree = &tree;
        TTreeNode* source = AddCatalog(tree, "Source");
        TTreeNode* target = AddCatalog(tree, "Target");
        TTreeNode* disk = AddDisk(tree, source);
        TTreeNode* folder = disk->Item(0);
        // The second file in the chain, "two".
        TFileRecord* file = folder->Data->Next->Next;
        TFoundList& results = SearchEngine().NormalList;
        results.Clear();
        // One entry of each kind: a folder record, a file record reached only through the chain,
        // and the disk record at index 2.
        results.Append(folder->Data);
        results.Append(file);
        results.Append(disk->Data);

        // The target node starts without data; CopyDiskNode gives it the disk's records.
        TTreeNode* arrived = tree.AddChild(target, disk->Text());
        CopyDiskNode(disk, arrived, move);
        if (move) {
            EXPECT_EQ(results.At(0), arrived->Item(0)->Data);
            EXPECT_EQ(results.At(1), file);
            EXPECT_EQ(file->Node, arrived->Item(0));
            EXPECT_EQ(results.At(2), arrived->Data);
            // The disk was the third entry appended, so the slot it records is 2.
            EXPECT_EQ(arrived->Data->ListSlots[slotSearch], 2);
        } else {
            EXPECT_EQ(results.At(0), folder->Data);
            EXPECT_EQ(results.At(2), disk->Data);
            EXPECT_FALSE(InList(arrived->Data, slotSearch));
            EXPECT_FALSE(InList(arrived->Item(0)->Data, slotSearch));
        }

        // The source disk goes, as a move or a delete removes it.
        DeleteCatalogNode(disk);
        // After a move the entries point at the arrived records, so deleting the source disk
        // leaves all three; deleting the arrived disk then removes them. After a copy the three
        // entries were on the source records, so deleting the source empties the list.
        if (move) {
            ASSERT_EQ(results.Count(), 3);
            EXPECT_EQ(results.At(0)->Node->Text(), "Folder");
            EXPECT_EQ(static_cast<TFileRecord*>(results.At(1))->Name(), "two");
            DeleteCatalogNode(arrived);
        }
        EXPECT_EQ(results.Count(), 0);
        DeleteCatalogNode(source);
        DeleteCatalogNode(target);
    }
    // The list is emptied before the hooks are put back, so no entry outlives the trees built
    // here.
    SearchEngine().NormalList.Clear();
    CatalogHooks() = savedHooks;
    MainWindowHooks() = savedWindowHooks;
    CommandHooks() = savedCommandHooks;
}

} // namespace
