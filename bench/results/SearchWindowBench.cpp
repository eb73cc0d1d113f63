// The search window showing a million results: a name mask of "*" over a
// catalog of a million files in 100,000 folders, from the search's end until
// the list has its row count and has painted its first screen, and a sort of
// the results by name. Plain timing program (runs offscreen):
//   QT_QPA_PLATFORM=offscreen ./build/bench/results/search_window_bench
#include "components/ExtListView.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/MainForm.h"
#include "platform/Registry.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int TopFolders = 100;
constexpr int SubfoldersEach = 999; // 100,000 folders
constexpr int FilesPerFolder = 10;  // 1,000,000 files
constexpr int Runs = 3;

// Builds the catalog in memory on a local tree registered in CatalogHooks, writes it to fileName,
// then deletes the nodes and clears the hook, because leaving Tree pointing at this local tree
// would leave it dangling once the function returns.
QString WriteBenchCatalog(const QString& fileName) {
    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    TCatalogRecord* cat = NewCatalogRecord();
    cat->Modified = 1;
    TTreeNode* catNode = tree.AddChild(nullptr, "Bench", cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    disk->KindFlags |= kfInScope;
    TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
    disk->Node = diskNode;
    // n counts files across every folder, so each file gets its own index for its name and size.
    long n = 0;
    auto addFolder = [&](TTreeNode* parent, const std::string& name) {
        TFolderRecord* f = NewFolderRecord();
        f->Attributes = 0x10;
        TTreeNode* node = tree.AddChild(parent, name, f);
        f->Node = node;
        f->DiskNode = diskNode;
        // link always points at the slot that takes the next record: first f->Next, then each new
        // record's Next. Files therefore chain in creation order without walking the list.
        TFileRecord** link = &f->Next;
        // Names are file_ plus (n*7919)%1000003. For example, n=0,1,2 give file_0, file_7919 and
        // file_15838, and as strings file_15838 sorts before file_7919.
        for (int i = 0; i < FilesPerFolder; ++i, ++n) {
            // Names in no particular order, so the sort has work to do.
            TFileRecord* r = NewFileRecord("file_" + std::to_string((n * 7919) % 1000003) + ".dat");
            r->Node = node;
            // Sizes stay below 100,000; for example, n=3 gives 111.
            r->Size = int32_t(n * 37 % 100000);
            *link = r;
            link = &r->Next;
        }
        f->FileCount = FilesPerFolder;
        return node;
    };
    for (int t = 0; t < TopFolders; ++t) {
        TTreeNode* top = addFolder(diskNode, "Folder " + std::to_string(t));
        for (int s = 0; s < SubfoldersEach; ++s)
            addFolder(top, "Sub " + std::to_string(s));
    }
    // After the loops, n is 100,000 folders times 10 files, which is 1,000,000.
    disk->TotalFiles = int32_t(n);
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks().Tree = nullptr;
    return fileName;
}

// Converts nanoseconds to milliseconds; for example, 2,500,000 ns is 2.5 ms.
double Ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the samples by value so sorting leaves the caller's vector alone. With Runs = 3 the median
// is ms[1]. The limit is only printed, never enforced.
void Report(const char* what, std::vector<double> ms, double limit) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s min %7.1f ms  median %7.1f ms  max %7.1f ms  (limit %.0f ms)\n", what,
                ms.front(), ms[ms.size() / 2], ms.back(), limit);
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so the offscreen default must be set
    // before it. A caller's own choice is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Registry and XDG data both point into the temporary folder, which QTemporaryDir removes when
    // main returns.
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    const QString file = WriteBenchCatalog(dir.filePath("bench.ctf"));

    TMainForm form;
    form.show();
    form.AppIdle();
    InstallSearchHooks();
    InstallSearchWindow(&form);
    QCoreApplication::processEvents();

    std::vector<double> show, sort, search;
    for (int run = 0; run < Runs; ++run) {
        QStringList files{file};
        // Each run reopens the catalog because the end of every run closes all catalogs.
        OpenCatalogs(&files, TOpenSource::ByName);
        ShowSearchWindow();
        TSearchForm& f = *SearchForm;
        f.resize(900, 700);
        // A name mask of "*" with disks and folders left out matches only file records, giving the
        // exact count checked below.
        f.ByNameCheck->setChecked(true);
        f.NameEdit->setText("*");
        f.DisksCheck->setChecked(false);
        f.FoldersCheck->setChecked(false);
        QCoreApplication::processEvents();

        QElapsedTimer total, end;
        // The original handler is wrapped so that `end` starts the moment the search finishes. It
        // is restored after the run, since the wrapper captures this iteration's local timer.
        const auto finished = SearchEngine().OnFinished;
        SearchEngine().OnFinished = [&] {
            end.start();
            finished();
        };
        total.start();
        f.BtnFindClick();
        // Blocks until the search ends. The repaint then forces the first screen to paint
        // synchronously, so it is inside both timings.
        SearchEngine().WaitForEnd();
        f.repaint();
        QCoreApplication::processEvents();
        // Both timers are read at the same moment: show runs from the search's end, search from
        // the click.
        show.push_back(Ms(end));
        search.push_back(Ms(total));
        SearchEngine().OnFinished = finished;
        // A wrong result count exits with 1, so a broken run never prints timings.
        if (f.FoundList->ItemCount() != TopFolders * (SubfoldersEach + 1) * FilesPerFolder) {
            std::fprintf(stderr, "unexpected %d results\n", f.FoundList->ItemCount());
            return 1;
        }

        QElapsedTimer timer;
        timer.start();
        // Column 0 is the name column sorted here. The timing includes the repaint of the sorted
        // list.
        f.ColumnClick(0);
        f.repaint();
        QCoreApplication::processEvents();
        sort.push_back(Ms(timer));

        // Clearing the list and closing the catalogs lets the next run start from the same state.
        f.ClearList(false);
        CloseAllCatalogs(false);
        QCoreApplication::processEvents();
    }
    Report("search \"*\" over 1,000,000 files, to the end", search, 0);
    Report("from the end until the list shows 1,000,000 rows", show, 500);
    Report("sort 1,000,000 results by name", sort, 1000);
    delete SearchForm;
    return 0;
}
