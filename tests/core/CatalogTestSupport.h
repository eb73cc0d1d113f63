// Catalogs built through the record API for the catalog file tests, and a
// byte builder for the layouts the tests expect.
#pragma once

#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/RecordCodec.h"
#include "core/TreeNode.h"

#include <QByteArray>
#include <string>

// Installs a fresh tree as the catalog tree and closes what is left at the end.
class TCatalogTree {
public:
    // Resets every hook to a default TCatalogHooks before pointing Tree at this object's tree, so
    // a hook set by an earlier test (such as CreateBackupFiles) does not carry over.
    TCatalogTree() {
        CatalogHooks() = TCatalogHooks();
        CatalogHooks().Tree = &Tree;
    }
    ~TCatalogTree() {
        // Deletes the last top-level node on each pass and re-reads Count(), so the loop ends only
        // once the tree is empty.
        while (Tree.Count() > 0)
            DeleteCatalogNode(Tree.Item(Tree.Count() - 1));
        // Resets the hooks again so the global no longer points at this Tree once it is destroyed.
        CatalogHooks() = TCatalogHooks();
    }

    TTreeNode* NewCatalog(const std::string& name) {
        TCatalogRecord* c = NewCatalogRecord();
        // A new catalog starts out unsaved; the writer tests check that a successful write sets
        // this to 0 and that a failed or cancelled save leaves it at 1.
        c->Modified = 1;
        TTreeNode* node = Tree.AddChild(nullptr, name, c);
        // The record and its node point at each other; the writer tests reach records through
        // nodes via Cat, Disk and Folder.
        c->Node = node;
        return node;
    }
    TTreeNode* AddDisk(TTreeNode* catalog, const std::string& name, bool isVirtual = false) {
        TDiskRecord* d = NewDiskRecord();
        if (isVirtual) d->KindFlags |= kfVirtual;
        TTreeNode* node = Tree.AddChild(catalog, name, d);
        d->Node = node;
        return node;
    }
    TTreeNode* AddFolder(TTreeNode* parent, const std::string& name, int64_t size = 0) {
        TFolderRecord* f = NewFolderRecord();
        f->Size = size;
        TTreeNode* node = Tree.AddChild(parent, name, f);
        f->Node = node;
        // Each folder at any depth records the node DiskNodeOf gives for its parent.
        f->DiskNode = DiskNodeOf(parent);
        return node;
    }
    // Creates no tree node: the file record is appended to the singly linked list that starts at
    // owner->Data->Next, and its Node is the owning disk or folder node.
    static TFileRecord* AddFile(TTreeNode* owner, const std::string& name,
                                const std::string& description = {}, int32_t size = 0) {
        TFileRecord* f = NewFileRecord(name);
        f->Node = owner;
        f->Size = size;
        SetRecordText(f->Description, description);
        // Walks the list pointer-to-pointer, so an empty list and a non-empty one are handled
        // alike and files keep the order they were added in.
        TFileRecord** link = &owner->Data->Next;
        while (*link)
            link = &(*link)->Next;
        *link = f;
        // Any owner that is not a disk is cast as a folder, so the owner must be a disk or a
        // folder node and never a catalog.
        if (ItemKind(owner->Data->KindFlags) == ikDisk)
            ++static_cast<TDiskRecord*>(owner->Data)->FileCount;
        else
            ++static_cast<TFolderRecord*>(owner->Data)->FileCount;
        return f;
    }

    TTreeNodes Tree;
};

// These casts are unchecked; the node's Data must really be of the named kind.
inline TCatalogRecord* Cat(TTreeNode* node) {
    return static_cast<TCatalogRecord*>(node->Data);
}
inline TDiskRecord* Disk(TTreeNode* node) {
    return static_cast<TDiskRecord*>(node->Data);
}
inline TFolderRecord* Folder(TTreeNode* node) {
    return static_cast<TFolderRecord*>(node->Data);
}
// Counts the records linked from Data->Next; an empty or not yet loaded list gives 0.
inline int ListLength(TTreeNode* node) {
    int n = 0;
    for (TFileRecord* f = node->Data->Next; f; f = f->Next)
        ++n;
    return n;
}

// Little-endian bytes in the order the format lays them out.
struct TBytes {
    QByteArray B;
    TBytes& U8(int v) {
        B.append(char(v));
        return *this;
    }
    // Low byte first: 0x1234 is written as 0x34 then 0x12.
    TBytes& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    TBytes& I32(int32_t v) {
        // Shifts the value as uint32_t, so -1 comes out as four 0xFF bytes.
        for (int i = 0; i < 4; ++i)
            U8(int((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    TBytes& Raw(const QByteArray& bytes) {
        B.append(bytes);
        return *this;
    }
    // Long puts a 16-bit length before the bytes, and Short puts an 8-bit length before them.
    TBytes& Long(const QByteArray& text) { return U16(int(text.size())).Raw(text); }
    TBytes& Short(const QByteArray& text) { return U8(int(text.size())).Raw(text); }
    // Thirteen bytes: the 12 characters and the literal's terminating NUL, which is why the
    // catalog name's length field starts at offset 13.
    TBytes& Header() { return Raw(QByteArray("Catalog 1.00", 13)); }
};

// A catalog with two categories, a flag name, a real disk with nested
// folders, files with and without descriptions, and a virtual disk.
inline TTreeNode* BuildSampleCatalog(TCatalogTree& t) {
    // Tests index into this layout: the disk's root list holds 2 files, its folders are Alpha,
    // Beta and Gamma in that order, Beta holds 2 files, Alpha-sub holds Deep, and the virtual disk
    // is the second child with 1 file.
    TTreeNode* cat = t.NewCatalog("Sample");
    SetRecordText(Cat(cat)->Description, "Catalog description");
    Cat(cat)->Categories = {{"Music", 1}, {"Text", 7}};
    SetRecordText(Cat(cat)->FlagNames[1], "Important");
    TTreeNode* disk = t.AddDisk(cat, "Disk one");
    Disk(disk)->VolumeLabel.Assign("LABEL");
    Disk(disk)->FileSystem.Assign("ext4");
    Disk(disk)->SerialNumber = 0x1234ABCD;
    Disk(disk)->TotalClusters = 1000;
    Disk(disk)->FreeClusters = 400;
    Disk(disk)->BytesPerSector = 512;
    Disk(disk)->SectorsPerCluster = 8;
    Disk(disk)->LastUpdated = 45000.5;
    t.AddFile(disk, "readme.txt", "Read me first", 1200);
    t.AddFile(disk, "noDesc.bin", "", 77);
    TTreeNode* a = t.AddFolder(disk, "Alpha", 30000);
    t.AddFile(a, "a1", "first", 1);
    TTreeNode* a1 = t.AddFolder(a, "Alpha-sub");
    TTreeNode* a11 = t.AddFolder(a1, "Deep");
    // The size -5 is negative, so a round trip has to keep the sign of the stored size.
    t.AddFile(a11, "deep.dat", "", -5);
    t.AddFolder(a, "Alpha-empty");
    TTreeNode* b = t.AddFolder(disk, "Beta");
    SetRecordText(Folder(b)->Description, "Folder description");
    t.AddFile(b, "b1");
    t.AddFile(b, "b2", "second");
    t.AddFolder(disk, "Gamma");
    TTreeNode* v = t.AddDisk(cat, "Virtual", true);
    SetRecordText(Disk(v)->VirtualRoot, "/home/user/music");
    Disk(v)->LostClusters = 17;
    t.AddFile(v, "song.ogg", "A song");
    return cat;
}
