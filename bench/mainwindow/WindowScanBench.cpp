// window_scan_bench [FOLDER] [ROUNDS]: the scan of a folder as a virtual
// disk through the window (the main window shown offscreen with its tree
// model, the scan progress window over it, events processed as the scan
// goes) against catscan scanning the same folder headless. Both read the
// same warm tree; the first round of each is a warm-up. Prints the median
// of each and their ratio (the goal: the window within 1.3 times catscan).
// --window FOLDER: one window scan and exit (for whole-process timing).
#include "components/WaitForms.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormCommands.h"
#include "platform/Drives.h"
#include "platform/Registry.h"
#include "scanner/ScanEngine.h"
#include "settings/Settings.h"

#include "WindowBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One scan of folder into a new catalog of the shown window, as the Add
// Disk command runs it; returns milliseconds, negative on failure.
double WindowScan(TMainForm& form, const QString& folder, long& files) {
    const std::optional<TDrive> drive = DriveService().DriveOf(folder);
    if (!drive) return -1;
    TCatalogRecord* catalog = NewCatalogRecord();
    TTreeNode* catNode = form.Nodes.AddChild(nullptr, "Bench", catalog);
    catalog->Node = catNode;
    form.DBTree->SetSelected(catNode);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    {
        TScanEngine engine;
        engine.Options = ScanOptionsFromSettings(Settings(), false);
        engine.Options.EjectMediaCheck = false;
        engine.CatalogNode = catNode;
        engine.DiskName = QDir(folder).dirName().toStdString();
        const TWaitUpdateGuard progress;
        ok = engine.ScanDisk(drive->Root, folder);
    }
    QCoreApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    files =
        ok && catNode->Count() ? static_cast<TDiskRecord*>(catNode->Item(0)->Data)->TotalFiles : 0;
    DeleteCatalogNode(catNode);
    QCoreApplication::processEvents();
    return ok ? ms : -1;
}

double CatscanRun(const QString& catscan, const QString& out, const QString& folder) {
    QFile::remove(out);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(catscan, {out, folder});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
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
    const bool once = !args.isEmpty() && args[0] == QLatin1String("--window");
    if (once) args.removeFirst();
    const QString folder = QFileInfo(args.value(0, QStringLiteral("/usr"))).canonicalFilePath();
    const int rounds = std::max(1, args.value(1, QStringLiteral("5")).toInt());
    if (folder.isEmpty()) {
        std::fprintf(stderr, "no such folder\n");
        return 2;
    }

    auto* form = new TMainForm;
    InstallCatalogCommands(form);
    SettingsStore().LoadSettings();
    InstallDiskCommands(*form);
    form->resize(1000, 700);
    form->show();
    form->AppIdle();
    QCoreApplication::processEvents();

    long files = 0;
    if (once) {
        const double ms = WindowScan(*form, folder, files);
        delete form;
        return ms < 0 ? 1 : 0;
    }

    const QString catscan = QStringLiteral(CATSCAN_PATH);
    const QString out = dir.filePath("bench.ctf");
    std::vector<double> window, tool;
    for (int round = 0; round <= rounds; ++round) {
        const double w = WindowScan(*form, folder, files);
        const double t = CatscanRun(catscan, out, folder);
        if (w < 0 || t < 0) {
            std::fprintf(stderr, "a scan failed (window %.0f, catscan %.0f)\n", w, t);
            return 1;
        }
        if (round == 0) continue; // warm-up
        window.push_back(w);
        tool.push_back(t);
    }
    const double mw = Median(window), mt = Median(tool);
    std::printf("%s: %ld files\n", folder.toUtf8().constData(), files);
    std::printf("window scan  median %8.1f ms (min %.1f, max %.1f)\n", mw,
                *std::min_element(window.begin(), window.end()),
                *std::max_element(window.begin(), window.end()));
    std::printf("catscan      median %8.1f ms (min %.1f, max %.1f)\n", mt,
                *std::min_element(tool.begin(), tool.end()),
                *std::max_element(tool.begin(), tool.end()));
    std::printf("ratio window/catscan %.2f (goal at most 1.30)\n", mw / mt);
    delete form;
    return 0;
}
