// The program's own windows over a catalog of about a million files in
// 100,000 folders, as the user meets them right after opening it (runs
// offscreen, with the event loop running as in the program):
//
//   - the first search by the mask "*" (files, folders and disks) from the
//     Find click until the search has ended and the window is painted,
//     then the same search again; beside catsearch --name '*' on the same
//     file (goal: both within 3x);
//   - numpad "*" on the disk node of the tree: every folder expanded and
//     the tree painted (goal: 3 s).
//
//   first_search_bench [ROUNDS [CATALOG]]
//
// Without CATALOG one is written first: one disk of 316 top folders of 316
// subfolders, 10 files each, as a generated test catalog has.
#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "components/WaitForms.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/MainForm.h"
#include "platform/Registry.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"

#include "BenchProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int TopFolders = 316, SubfoldersEach = 316, FilesPerFolder = 10;

void WriteBenchCatalog(const QString& fileName) {
    TCatalogTree t;
    TTreeNode* catNode = t.NewCatalog("Big");
    TTreeNode* diskNode = t.AddDisk(catNode, "Big disk", true);
    TDiskRecord* disk = Disk(diskNode);
    disk->KindFlags |= kfInScope;
    for (int a = 0; a < TopFolders; ++a) {
        TTreeNode* top = t.AddFolder(diskNode, "top" + std::to_string(a));
        for (int b = 0; b < SubfoldersEach; ++b) {
            TTreeNode* sub = t.AddFolder(top, "sub" + std::to_string(b));
            for (int f = 0; f < FilesPerFolder; ++f)
                TCatalogTree::AddFile(sub,
                                      "file" + std::to_string(f) + "_" + std::to_string(b) + ".dat",
                                      {}, (a * 7919 + b * 104729 + f * 1299709) % 5000000);
            disk->TotalFiles += FilesPerFolder;
        }
    }
    disk->TotalFolders = 65535; // the stored count saturates
    WriteCatalogFile(catNode, fileName, false);
}

// Runs the event loop until the running search has ended, as the program
// does while the user waits.
void RunUntilFinished() {
    QEventLoop loop;
    const auto finished = SearchEngine().OnFinished;
    SearchEngine().OnFinished = [&] {
        if (finished) finished();
        loop.quit();
    };
    if (SearchEngine().Searching()) loop.exec();
    SearchEngine().OnFinished = finished;
}

// From the Find click until the search has ended and the window is painted.
double SearchSeconds(TSearchForm& f) {
    const double start = Now();
    f.BtnFindClick();
    RunUntilFinished();
    f.repaint();
    QCoreApplication::processEvents();
    return Now() - start;
}

int CountNodes(const TTreeNode* node, bool expandedOnly) {
    int n = 1;
    if (expandedOnly && node->HasChildren() && !node->Expanded()) return -1000000;
    for (const TTreeNode* child : node->Children())
        n += CountNodes(child, expandedOnly);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (file.isEmpty()) {
        file = dir.filePath("big.ctf");
        WriteBenchCatalog(file);
    }

    // The busy cursor and the message processing of the program's status.
    InstallWaitWindows();
    TMainForm form;
    form.resize(1000, 700);
    form.show();
    form.AppIdle();
    InstallSearchHooks();
    InstallSearchWindow(&form);
    QCoreApplication::processEvents();

    std::vector<double> tool, first, again, expand;
    int expected = 0, folders = 0;
    for (int round = 0; round < rounds; ++round) {
        tool.push_back(RunSeconds({CATSEARCH_PATH, "--name", "*", file.toStdString()}));

        QStringList files{file};
        OpenCatalogs(&files, TOpenSource::ByName);
        QCoreApplication::processEvents();
        TTreeNode* disk = form.Nodes.Item(0)->Item(0);
        ShowSearchWindow();
        TSearchForm& f = *SearchForm;
        f.resize(900, 700);
        f.ByNameCheck->setChecked(true);
        f.NameEdit->setText("*");
        QCoreApplication::processEvents();
        first.push_back(SearchSeconds(f));
        // Every item of the catalog: the disk, its folders (all loaded now)
        // and its files.
        folders = CountNodes(disk, false) - 1;
        expected = 1 + folders + static_cast<TDiskRecord*>(disk->Data)->TotalFiles;
        const int firstHits = f.FoundList->ItemCount();
        again.push_back(SearchSeconds(f));
        if (firstHits != expected || f.FoundList->ItemCount() != expected) {
            std::fprintf(stderr, "the searches found %d and %d of %d items\n", firstHits,
                         f.FoundList->ItemCount(), expected);
            return 1;
        }
        f.ClearList(false);
        f.hide();
        CloseAllCatalogs(false);
        QCoreApplication::processEvents();

        // Expanding the whole disk of a catalog just opened.
        OpenCatalogs(&files, TOpenSource::ByName);
        QCoreApplication::processEvents();
        disk = form.Nodes.Item(0)->Item(0);
        form.DBTree->SetSelected(disk);
        form.DBTree->setFocus();
        QCoreApplication::processEvents();
        const double expandStart = Now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Asterisk, Qt::KeypadModifier,
                        QStringLiteral("*"));
        QApplication::sendEvent(form.DBTree, &press);
        form.repaint();
        QCoreApplication::processEvents();
        expand.push_back(Now() - expandStart);
        if (CountNodes(disk, true) != folders + 1) {
            std::fprintf(stderr, "not every folder is expanded\n");
            return 1;
        }
        CloseAllCatalogs(false);
        QCoreApplication::processEvents();
    }
    const double reference = Median(tool);
    std::printf("%d items found each time, %d rounds (medians)\n", expected, rounds);
    std::printf("catsearch --name '*'                      %7.3f s\n", reference);
    std::printf("first search after opening, in the window %7.3f s  %5.1fx  (goal 3x)\n",
                Median(first), Median(first) / reference);
    std::printf("the same search again                     %7.3f s  %5.1fx  (goal 3x)\n",
                Median(again), Median(again) / reference);
    std::printf("numpad * on the disk: every folder open   %7.3f s         (goal 3 s)\n",
                Median(expand));
    delete SearchForm;
    return 0;
}
