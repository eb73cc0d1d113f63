/*
 * Builds an in-memory catalog for the scan tests and runs scans into it. The fixture creates one
 * catalog node and a fake fixed drive whose mount point is a temporary folder. Scan runs a
 * TScanEngine into that catalog node and keeps the notes it reports. CollectItems flattens a
 * scanned disk node into maps keyed by path. FreeCatalogTree releases the records under each
 * top-level node and then clears the tree.
 */
#include "ScanTestSupport.h"

#include "scanner/CatalogAccess.h"

#include <vector>

namespace {

void CollectFolder(TTreeNode* node, const std::string& prefix, TScannedItems& items) {
    // The walk starts at Data->Next: the folder's own record heads the linked list of its file
    // records and is not collected as a file.
    for (TFileRecord* f = node->Data->Next; f; f = f->Next)
        items.Files[prefix + std::string(f->Name())] = f;
    // Paths get "/" only between levels, so a top-level file is keyed "x.txt" and one in folder
    // a/b is keyed "a/b/x.txt". A repeated path overwrites the earlier entry.
    for (TTreeNode* child : node->Children()) {
        const std::string path = prefix + child->Text();
        items.Folders[path] = static_cast<TFolderRecord*>(child->Data);
        CollectFolder(child, path + "/", items);
    }
}

} // namespace

TScannedItems CollectItems(TTreeNode* diskNode) {
    TScannedItems items;
    CollectFolder(diskNode, "", items);
    return items;
}

TScanFixture::TScanFixture() {
    TCatalogRecord* catalog = NewCatalogRecord();
    CatalogNode = Tree.AddChild(nullptr, "Catalog", catalog);
    // The catalog record and its node point at each other.
    catalog->Node = CatalogNode;
    Root = Dir.Path();
    Drive = &Drives.Add(Root, TDriveKind::Fixed, 5);
    Drive->Drive.FsType = QStringLiteral("ext4");
    Drive->Drive.FileSystem = QStringLiteral("ext4");
    Drive->Drive.Label = QStringLiteral("TESTVOL");
    Drive->Drive.Serial = 0x12345678;
    Drive->Space = {4096, 1000000, 500000, 255};
}

TScanFixture::~TScanFixture() {
    FreeCatalogTree(Tree);
}

void FreeCatalogTree(TTreeNodes& tree) {
    std::vector<TTreeNode*> top = tree.TopLevel();
    for (TTreeNode* catalogNode : top) {
        // Children are freed from the last one backwards. The loop ends only because each call
        // removes that child from the node.
        while (catalogNode->Count() > 0)
            scan::FreeBuiltSubtree(catalogNode->Item(catalogNode->Count() - 1));
        FreeCatalogRecord(static_cast<TCatalogRecord*>(catalogNode->Data));
        // Data is nulled before Clear so the tree holds no pointer to a freed record.
        catalogNode->Data = nullptr;
    }
    tree.Clear();
}

TScanOptions TScanFixture::PlainOptions() {
    TScanOptions o;
    o.EjectMediaCheck = false;
    o.IgnoreFilesCheck = false;
    o.IgnoreFoldersCheck = false;
    o.IgnoreRecycleCheck = false;
    return o;
}

bool TScanFixture::Scan(const TScanOptions& options, TTreeNode* update, const std::string& name) {
    TScanEngine engine;
    engine.Options = options;
    engine.CatalogNode = CatalogNode;
    engine.UpdateNode = update;
    engine.DiskName = name;
    const bool ok = engine.ScanDisk(Root, QString());
    Notes = engine.ScanNotes(false);
    ArchiveNotices = engine.ArchiveNotices;
    return ok;
}
