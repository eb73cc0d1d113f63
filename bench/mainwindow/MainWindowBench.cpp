// The main window over a catalog of about a million files in 100,000
// folders: opening the catalog and showing its first level, and selecting a
// folder that holds 100,000 files until its list is shown. The catalog is
// written once through the writer into a temporary folder; each run opens
// it afresh, so the file lists come from the file, as they do for the user.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/MainForm.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int TopFolders = 100;
constexpr int SubfoldersEach = 999;     // 100 + 99,900 = 100,000 folders
constexpr int FilesPerFolder = 9;       // in every folder but the big one
constexpr int BigFolderFiles = 100'000; // "Folder 0" holds these directly
constexpr int Runs = 5;

long g_files = 0;

void AddFiles(TTreeNode* owner, int count) {
    TFileRecord** link = &owner->Data->Next;
    for (int i = 0; i < count; ++i, ++g_files) {
        TFileRecord* f = NewFileRecord("file_" + std::to_string(g_files) + ".dat");
        f->Node = owner;
        f->Size = int32_t(g_files * 37 % 100000);
        f->Modified = uint32_t(0x5A000000 + (g_files & 0xFFFF));
        f->Attributes = 0x20;
        if (g_files % 10 == 0)
            SetRecordText(f->Description, "Description of file " + std::to_string(g_files));
        *link = f;
        link = &f->Next;
    }
    static_cast<TFolderRecord*>(owner->Data)->FileCount = count;
}

QString WriteBenchCatalog(const QString& fileName) {
    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    TCatalogRecord* cat = NewCatalogRecord();
    cat->Modified = 1;
    TTreeNode* catNode = tree.AddChild(nullptr, "Bench", cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
    disk->Node = diskNode;
    auto addFolder = [&](TTreeNode* parent, const std::string& name, int files) {
        TFolderRecord* f = NewFolderRecord();
        f->Attributes = 0x10;
        TTreeNode* node = tree.AddChild(parent, name, f);
        f->Node = node;
        f->DiskNode = diskNode;
        f->Size = 10000LL * 1000;
        AddFiles(node, files);
        return node;
    };
    for (int t = 0; t < TopFolders; ++t) {
        TTreeNode* top = addFolder(diskNode, "Folder " + std::to_string(t),
                                   t == 0 ? BigFolderFiles : FilesPerFolder);
        for (int s = 0; s < SubfoldersEach; ++s)
            addFolder(top, "Sub " + std::to_string(s), FilesPerFolder);
    }
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks().Tree = nullptr;
    return fileName;
}

double Ms(QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void Report(const char* what, std::vector<double> ms, double limit) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-46s min %7.1f ms  median %7.1f ms  max %7.1f ms  (limit %.0f ms)\n", what,
                ms.front(), ms[ms.size() / 2], ms.back(), limit);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));

    QElapsedTimer timer;
    timer.start();
    const QString file = WriteBenchCatalog(dir.filePath("bench.ctf"));
    std::printf("catalog: %ld files, %d folders, %lld bytes, written in %.1f s\n", g_files,
                TopFolders * (SubfoldersEach + 1), (long long)QFileInfo(file).size(),
                Ms(timer) / 1000);

    TMainForm form;
    form.resize(1000, 700);
    form.show();
    form.AppIdle();
    QCoreApplication::processEvents();

    std::vector<double> open, list;
    for (int run = 0; run < Runs; ++run) {
        // Open and show the first level: the catalog listed with its disk,
        // the disk expanded to its 100 folders in the tree, all painted.
        timer.restart();
        QStringList files{file};
        OpenCatalogs(&files, TOpenSource::ByName);
        TTreeNode* catalog = form.Nodes.Item(0);
        TTreeNode* disk = catalog->Item(0);
        form.DBTree->expand(form.TreeModel->IndexOf(disk));
        form.repaint();
        QCoreApplication::processEvents();
        open.push_back(Ms(timer));
        if (disk->Count() != TopFolders || form.ListView->ItemCount() != 1) {
            std::fprintf(stderr, "unexpected first level\n");
            return 1;
        }

        // Select the folder of 100,000 files until its list is painted.
        TTreeNode* big = disk->Item(0);
        for (TTreeNode* child : disk->Children())
            if (child->Text() == "Folder 0") big = child;
        timer.restart();
        form.DBTree->SetSelected(big);
        form.repaint();
        QCoreApplication::processEvents();
        list.push_back(Ms(timer));
        if (form.ListView->ItemCount() != BigFolderFiles + SubfoldersEach + 1) {
            std::fprintf(stderr, "unexpected list of %d rows\n", form.ListView->ItemCount());
            return 1;
        }

        CloseAllCatalogs(false);
        QCoreApplication::processEvents();
    }
    Report("open and show the first level", open, 500);
    Report("select a folder of 100,000 files (listed)", list, 500);
    return 0;
}
