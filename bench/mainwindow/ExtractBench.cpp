// extract_bench [ROUNDS]: Extract To of every member of a 200 MB TAR (2,000
// members of 100 KB), selected in the main list, through the window's own
// command (the main window shown offscreen, the archive scanned into a
// catalog, its rows selected, the folder browser answered with a new
// folder) against `tar -x` of the same archive into a new folder. The first
// round of each is a warm-up. Prints the median of each and their ratio
// (the goal: the window within 1.5 times tar).
#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "components/WaitForms.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormCommands.h"
#include "platform/Drives.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "scanner/ArchiveScan.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/ScanEngine.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Members = 2000;
constexpr int MemberBytes = 100 * 1024;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every box the command shows is a failure of the run: counted, answered OK.
class TCountingMessages final : public TMessageService {
public:
    int Shown = 0;
    int Show(TMessageRequest& request) override {
        ++Shown;
        std::fprintf(stderr, "message: %s\n", request.Text.toUtf8().constData());
        return mrOk;
    }
    bool ShowFileDialog(TFileDialogRequest&) override { return false; }
};

// The archive: members of varied bytes, written by tar.
bool MakeTar(const QString& work, const QString& tarPath) {
    const QString src = work + QStringLiteral("/src");
    if (!QDir().mkpath(src)) return false;
    QStringList names;
    QByteArray data(MemberBytes, '\0');
    uint32_t x = 12345;
    for (int i = 0; i < Members; ++i) {
        for (char& c : data) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        const QString name = QStringLiteral("member-%1.dat").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(src + u'/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
        names << name;
    }
    QProcess tar;
    tar.setWorkingDirectory(src);
    tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-cf"), tarPath} + names);
    if (!tar.waitForFinished(-1) || tar.exitCode() != 0) return false;
    return QDir(src).removeRecursively();
}

// Milliseconds of one Extract To of every row of the listed archive into a
// new folder out; negative when not every member came out.
double WindowExtract(TMainForm& form, TItemCommands& commands, const QString& out) {
    QDir().mkpath(out);
    SetDialogRunner([&out](QDialog& dialog) {
        auto& browser = static_cast<TBrowseFolderForm&>(dialog);
        browser.DirTree->OpenPath(out);
        browser.CustomCheckBox->setChecked(false);
        return 1;
    });
    form.ListView->FocusItem(1, false); // row 0 is ".."
    form.ListView->SelectRange(0, form.ListView->ItemCount() - 1);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    commands.MenuExtractToClick(commands.Action("ListMenuExtractTo"));
    QCoreApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    SetDialogRunner({});
    const qsizetype written = QDir(out).entryList(QDir::Files).size();
    QDir(out).removeRecursively();
    return written == Members ? ms : -1;
}

double TarExtract(const QString& tarPath, const QString& out) {
    QDir().mkpath(out);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("tar"), {QStringLiteral("-xf"), tarPath, QStringLiteral("-C"), out});
    const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype written = QDir(out).entryList(QDir::Files).size();
    QDir(out).removeRecursively();
    return ok && written == Members ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    QTemporaryDir dir;
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    InstallWaitWindows();
    TCountingMessages messages;
    SetMessageService(&messages);

    const QString media = QDir(dir.path()).canonicalPath() + QStringLiteral("/media");
    const QString tarPath = media + QStringLiteral("/big.tar");
    if (!QDir().mkpath(media) || !MakeTar(dir.path(), tarPath)) {
        std::fprintf(stderr, "cannot make the archive\n");
        return 1;
    }

    auto* form = new TMainForm;
    InstallCatalogCommands(form);
    SettingsStore().LoadSettings();
    SettingsStore().Edit().TempFolder = dir.path();
    TItemCommands* commands = InstallItemCommands(*form);
    InstallArchiveScan();
    form->resize(1000, 700);
    form->show();
    form->AppIdle();
    QCoreApplication::processEvents();

    // The folder with the archive, scanned as a virtual disk.
    const std::optional<TDrive> drive = DriveService().DriveOf(media);
    if (!drive) return 1;
    TCatalogRecord* catalog = NewCatalogRecord();
    TTreeNode* catNode = form->Nodes.AddChild(nullptr, "Bench", catalog);
    catalog->Node = catNode;
    {
        TScanEngine engine;
        engine.Options = ScanOptionsFromSettings(Settings(), false);
        engine.Options.EjectMediaCheck = false;
        engine.CatalogNode = catNode;
        engine.DiskName = "media";
        if (!engine.ScanDisk(drive->Root, media)) return 1;
    }
    TTreeNode* disk = catNode->Count() ? catNode->Item(0) : nullptr;
    TTreeNode* archive = disk && disk->Count() ? disk->Item(0) : nullptr;
    if (!archive || archive->Text() != "big.tar") {
        std::fprintf(stderr, "the archive was not catalogued\n");
        return 1;
    }
    form->DBTree->SetSelected(archive);
    form->DBTreeChange(nullptr, archive);
    QCoreApplication::processEvents();
    if (form->ListView->ItemCount() < Members) {
        std::fprintf(stderr, "the list shows %d rows\n", form->ListView->ItemCount());
        return 1;
    }
    form->ListView->setFocus();

    std::vector<double> window, tool;
    for (int round = 0; round <= rounds; ++round) {
        const double w = WindowExtract(*form, *commands, dir.filePath("out-window"));
        const double t = TarExtract(tarPath, dir.filePath("out-tar"));
        if (w < 0 || t < 0 || messages.Shown) {
            std::fprintf(stderr, "an extraction failed (window %.0f, tar %.0f)\n", w, t);
            return 1;
        }
        if (round == 0) continue; // warm-up
        window.push_back(w);
        tool.push_back(t);
        std::printf("round %d: window %.1f ms, tar %.1f ms\n", round, w, t);
    }
    const double mw = Median(window), mt = Median(tool);
    std::printf("%d members, %.1f MB\n", Members, double(Members) * MemberBytes / 1e6);
    std::printf("window Extract To  median %8.1f ms (min %.1f, max %.1f)\n", mw,
                *std::min_element(window.begin(), window.end()),
                *std::max_element(window.begin(), window.end()));
    std::printf("tar -x             median %8.1f ms (min %.1f, max %.1f)\n", mt,
                *std::min_element(tool.begin(), tool.end()),
                *std::max_element(tool.begin(), tool.end()));
    std::printf("ratio window/tar %.2f (goal at most 1.50)\n", mw / mt);
    delete form;
    return 0;
}
