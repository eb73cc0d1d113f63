// Tiny record lists for the report tests: a catalog with one disk holding a
// folder, an archive shown as a folder and three files, listed the way the
// main list lists a folder (with its ".." entry first).
#pragma once

#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/ItemText.h"
#include "results/ReportSources.h"
#include "support/QtPrinters.h"

#include <QLocale>

#include <vector>

struct TReportCatalog {
    TTreeNodes tree;
    TTreeNodes backTree;
    TCatalogRecord* catalog = NewCatalogRecord();
    TDiskRecord* disk = NewDiskRecord();
    TFolderRecord* back = NewFolderRecord(); // the ".." entry
    TFolderRecord* folder = NewFolderRecord();
    TFolderRecord* archive = NewFolderRecord();
    std::vector<TFileRecord*> files;
    TTreeNode* diskNode = nullptr;
    TTreeNode* folderNode = nullptr;
    std::vector<TItemHeader*> list;

    TReportCatalog() {
        catalog->KindFlags = ikCatalog;
        TTreeNode* catalogNode = tree.AddChild(nullptr, "Archive", catalog);
        catalog->Node = catalogNode;
        disk->KindFlags = ikDisk;
        disk->MediaType = mtCDROM;
        disk->BytesPerSector = 512;
        disk->SectorsPerCluster = 8;
        disk->TotalClusters = 256; // 1 MB
        disk->FreeClusters = 128;
        diskNode = tree.AddChild(catalogNode, "Photos", disk);
        disk->Node = diskNode;
        folder->KindFlags = ikFolder;
        folder->Size = int64_t(1536) * 10000;
        folderNode = tree.AddChild(diskNode, "Docs", folder);
        folder->Node = folderNode;
        folder->DiskNode = diskNode;
        archive->KindFlags = ikFolder | kfArchive;
        archive->Size = int64_t(2048) * 10000;
        TTreeNode* archiveNode = tree.AddChild(folderNode, "old.zip", archive);
        archive->Node = archiveNode;
        archive->DiskNode = diskNode;
        back->KindFlags = ikFolder;
        back->Node = backTree.AddChild(nullptr, "..", back);
        AddFile("a,b.txt", 5, "");
        AddFile("big.bin", 1234567, "First line\r\nSecond line");
        AddFile("notes", 0, "Plain");
    }
    ~TReportCatalog() {
        for (TFileRecord* file : files)
            FreeFileRecord(file);
        FreeFolderRecord(back);
        FreeFolderRecord(archive);
        FreeFolderRecord(folder);
        FreeDiskRecord(disk);
        FreeCatalogRecord(catalog);
    }
    void AddFile(const char* name, int32_t size, const char* description) {
        TFileRecord* file = NewFileRecord(name);
        file->KindFlags = ikFile;
        file->Size = size;
        file->Modified = PackDosDateTime({2020, 12, 31, 23, 58, 10});
        file->Node = folderNode;
        if (*description) SetRecordText(file->Description, description);
        files.push_back(file);
    }
    // The folder's contents as the main list shows them.
    std::vector<TItemHeader*>& FolderList() {
        list = {back, archive};
        for (TFileRecord* file : files)
            list.push_back(file);
        return list;
    }
    TReportSource Source() {
        TReportSource source;
        source.Records = &list;
        source.Kind = TRecordListKind::MainList;
        source.TextOptions = [this] {
            TItemTextOptions options;
            options.BackRecord = back;
            return options;
        };
        return source;
    }
};

// Both passes over a source at once: the measures and every line.
struct TPreparedReport {
    TReportMeasures Measures;
    std::vector<TReportLine> Lines;
};
inline TPreparedReport PrepareReport(const TReportSourceData& source,
                                     const std::vector<TReportColumn>& columns,
                                     const QString& title) {
    TPreparedReport report;
    report.Measures = MeasureReport(source, columns);
    TReportLineReader reader(source, columns, title, report.Measures.Records);
    for (TReportLine line; reader.Next(line);)
        report.Lines.push_back(line);
    return report;
}

// Column ids of the main list's file columns: 0 name, 2 size, 6 description.
inline std::vector<TReportColumn> NameSizeDescription() {
    return {{QStringLiteral("Name"), 0, Qt::AlignLeft},
            {QStringLiteral("Size"), 2, Qt::AlignRight},
            {QStringLiteral("Description"), 6, Qt::AlignLeft}};
}

// Dates and numbers as an English (United States) user sees them.
class TEnglishLocale {
public:
    TEnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TEnglishLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};
