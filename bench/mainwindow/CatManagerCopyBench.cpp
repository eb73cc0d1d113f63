// catman_copy_bench [FILE] [ROUNDS]: the catalog manager's Copy of a disk
// of about a million files in 100,000 folders into a new catalog, through
// the manager's own button over the shown main window (offscreen), against
// a full ctfdump of the same file (which reads every folder and file list).
// The copy is timed twice: of a disk never browsed, and of a disk the main
// tree shows expanded whole (every folder a row of the view). Each run
// opens the catalog afresh, so the copy reads the disk from the file as it
// does for the user; it is timed from the click until the event queue is
// empty and the main window's idle pass has run. Prints the median of each
// and the ratios (the goal: the copy within 3 times ctfdump).
//
// FILE: a catalog of one disk; without it (or empty) one is written into a
// temporary folder (316 top folders of 316 subfolders of 10 files each, the
// first file of each folder described).
// --copy [--expanded] FILE: one copy and exit (for whole-process timing and
// profiling).
#include "components/WaitForms.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "core/TreeNode.h"
#include "mainwindow/CatManagerForm.h"
#include "mainwindow/MainForm.h"

#include "WindowBench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int TopFolders = 316;
constexpr int SubfoldersEach = 316;
constexpr int FilesPerFolder = 10;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString WriteBenchCatalog(const QString& fileName) {
    TCatalogTree t;
    TTreeNode* catNode = t.NewCatalog("Big");
    TTreeNode* diskNode = t.AddDisk(catNode, "Big disk");
    TDiskRecord* disk = Disk(diskNode);
    disk->BytesPerSector = 512;
    disk->SectorsPerCluster = 8;
    long files = 0;
    for (int top = 0; top < TopFolders; ++top) {
        TTreeNode* topNode = t.AddFolder(diskNode, "top" + std::to_string(top));
        for (int sub = 0; sub < SubfoldersEach; ++sub) {
            const std::string name = "sub" + std::to_string(sub);
            TTreeNode* subNode = t.AddFolder(topNode, name);
            for (int i = 0; i < FilesPerFolder; ++i, ++files)
                t.AddFile(subNode, "file" + std::to_string(i) + "_" + name + ".dat",
                          i == 0 ? "desc " + std::to_string(files) : std::string(),
                          int32_t(files * 7919 % 5000000));
        }
    }
    disk->TotalFiles = int32_t(files);
    disk->TotalFolders = 65535;
    WriteCatalogFile(catNode, fileName, false);
    return fileName;
}

void Settle(TMainForm& form) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    form.AppIdle();
}

// Opens fileName, adds a new catalog as the New Catalog command does, and
// copies the disk across with the manager's Copy button; the copy's wall
// time in milliseconds (negative on failure). Closes both catalogs after.
double ManagerCopy(TMainForm& form, TCatManagerForm& manager, const QString& fileName,
                   bool expanded, long* copiedFolders = nullptr) {
    QStringList files{fileName};
    OpenCatalogs(&files, TOpenSource::ByName);
    if (form.Nodes.Count() != 1) return -1;
    TTreeNode* source = form.Nodes.Item(0);
    if (expanded && source->Count()) {
        // As after the user expanded every folder of the disk: the main
        // tree shows all of them.
        LoadWholeSubtree(source->Item(0), false);
        form.DBTree->expandRecursively(form.TreeModel->IndexOf(source->Item(0)));
    }
    TCatalogRecord* record = NewCatalogRecord();
    TTreeNode* target = form.Nodes.AddChild(nullptr, "Copy", record);
    record->Node = target;
    hooks::SetNodeIcons(target);
    target->SetBold(true);
    form.DBTree->SetSelected(source);
    Settle(form);
    manager.hide();
    manager.show();
    Settle(form);
    if (manager.CatalogCombo2->currentText() != QStringLiteral("Copy") ||
        !manager.CopyBtn->isEnabled())
        return -1;

    QElapsedTimer timer;
    timer.start();
    manager.CopyBtn->click();
    Settle(form);
    const double ms = double(timer.nsecsElapsed()) / 1e6;

    const bool ok = target->Count() == 1;
    if (ok && copiedFolders) {
        long folders = 0;
        std::vector<const TTreeNode*> pending{target->Item(0)};
        while (!pending.empty()) {
            const TTreeNode* n = pending.back();
            pending.pop_back();
            folders += n->Count();
            pending.insert(pending.end(), n->Children().begin(), n->Children().end());
        }
        *copiedFolders = folders;
    }
    manager.hide();
    CloseAllCatalogs(false);
    Settle(form);
    return ok ? ms : -1;
}

double DumpRun(const QString& fileName) {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral(CTFDUMP_PATH), {fileName});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UsePrivateSettings(dir);
    InstallWaitWindows();

    QStringList args = app.arguments().mid(1);
    const bool once = !args.isEmpty() && args[0] == QLatin1String("--copy");
    if (once) args.removeFirst();
    const bool onceExpanded = !args.isEmpty() && args[0] == QLatin1String("--expanded");
    if (onceExpanded) args.removeFirst();
    QString fileName = args.value(0);
    const int rounds = std::max(1, args.value(1, QStringLiteral("5")).toInt());
    if (fileName.isEmpty()) {
        std::printf("writing the catalog...\n");
        std::fflush(stdout);
        fileName = WriteBenchCatalog(dir.filePath("big.ctf"));
    }
    fileName = QFileInfo(fileName).absoluteFilePath();
    if (!QFileInfo::exists(fileName)) {
        std::fprintf(stderr, "no such catalog\n");
        return 2;
    }

    auto* form = new TMainForm;
    form->resize(1000, 700);
    form->show();
    form->AppIdle();
    QCoreApplication::processEvents();
    auto* manager = new TCatManagerForm(*form);

    long folders = 0;
    if (once) {
        const double ms = ManagerCopy(*form, *manager, fileName, onceExpanded, &folders);
        std::printf("copy %.1f ms, %ld folders\n", ms, folders);
        delete manager;
        delete form;
        return ms < 0 ? 1 : 0;
    }

    std::vector<double> fresh, expanded, dump;
    for (int round = 0; round <= rounds; ++round) {
        const double c = ManagerCopy(*form, *manager, fileName, false, &folders);
        const double e = ManagerCopy(*form, *manager, fileName, true);
        const double d = DumpRun(fileName);
        if (c < 0 || e < 0 || d < 0) {
            std::fprintf(stderr, "a run failed (copy %.0f, expanded %.0f, ctfdump %.0f)\n", c, e,
                         d);
            return 1;
        }
        if (round == 0) continue; // warm-up
        fresh.push_back(c);
        expanded.push_back(e);
        dump.push_back(d);
    }
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("%-30s median %8.1f ms (min %.1f, max %.1f)\n", what, Median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    std::printf("%s: %ld folders copied\n", fileName.toUtf8().constData(), folders);
    line("copy, disk never browsed", fresh);
    line("copy, disk expanded in tree", expanded);
    line("ctfdump", dump);
    std::printf("ratio copy/ctfdump %.2f, expanded %.2f (goal at most 3.00)\n",
                Median(fresh) / Median(dump), Median(expanded) / Median(dump));
    delete manager;
    delete form;
    return 0;
}
