// A catalog tree in memory, a fake drive over a temporary folder and the
// helpers the scan tests share.
#pragma once

#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "platform/FakeDrives.h"
#include "scanner/ScanEngine.h"
#include "support/TestFiles.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Every record of a disk by its path below the disk ("a/b.txt").
struct TScannedItems {
    std::map<std::string, TFileRecord*> Files;
    std::map<std::string, TFolderRecord*> Folders;
};
TScannedItems CollectItems(TTreeNode* diskNode);

// Cancels the scan once the walk has asked for Cancel `after` times (it asks
// at every entry; events are processed at a bounded rate).
class TCancellingWaitUI : public TWaitUI {
public:
    int After = -1;
    mutable int Calls = 0;
    bool ScanCancelRequested() const override { return After >= 0 && ++Calls >= After; }
};

class TScanFixture {
public:
    TScanFixture();
    ~TScanFixture();

    TTestDir Dir;
    TTreeNodes Tree;
    TTreeNode* CatalogNode = nullptr;
    TFakeDriveService Drives;
    TFakeDrive* Drive = nullptr;
    QString Root; // the fake drive's mount point: Dir's path

    // Options for tests: nothing ejected, no source on, nothing skipped.
    static TScanOptions PlainOptions();
    // Scans the whole fake drive as a new disk (or replacing update).
    bool Scan(const TScanOptions& options, TTreeNode* update = nullptr,
              const std::string& name = "Test");
    // What the last Scan said it could not catalogue (TScanEngine::ScanNotes),
    // and the archives it could not read whole, one line each.
    QStringList Notes;
    std::vector<std::string> ArchiveNotices;
    TTreeNode* Disk(int index = 0) const { return CatalogNode->Item(index); }
    TDiskRecord* DiskRecord(int index = 0) const {
        return static_cast<TDiskRecord*>(Disk(index)->Data);
    }
};

// Frees every record of a catalog tree.
void FreeCatalogTree(TTreeNodes& tree);
