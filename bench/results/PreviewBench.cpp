// The print preview of a user list of about a million files, through the
// program's own windows: a generated catalog opened in the main window, a
// search for "*", every hit added to the user list, the report dialog opened
// from the user list's Report button and "Print Preview" pressed. Prints the
// time until the first page shows, the time until the last page is
// produced, the process's memory (VmRSS) before, at its highest while the
// pages are produced, and after the preview is closed. Plain timing program
// (runs offscreen):
//   QT_QPA_PLATFORM=offscreen ./build-rel/bench/results/preview_bench [catalog.ctf]
// A catalog named that does not exist (or, without a name, a temporary one)
// is written first: 1,000,000 files in 100,000 folders.
#include "app/ProgramWindows.h"
#include "components/ExtListView.h"
#include "components/WaitForms.h"
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"
#include "mainwindow/MainForm.h"
#include "platform/Registry.h"
#include "results/PreviewForm.h"
#include "results/ReportGenForm.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserList.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int Folders = 100'000;
constexpr int FilesPerFolder = 10;

// Names of many lengths, as a disk of photos, documents and programs has.
std::string FileName(long n) {
    static const char* const stems[] = {"IMG_", "report ", "setup-", "track ", "a", "backup_"};
    static const char* const extensions[] = {".jpg", ".docx", ".tar.gz", ".mp3", ".c", ".bak"};
    std::string name(stems[n % 6]);
    name += std::to_string((n * 7919) % 1000003);
    if (n % 7 == 0) name += " (final version, reviewed)";
    if (n % 13 == 0) name += '_' + std::to_string(n * 31);
    return name + extensions[(n / 6) % 6];
}

std::string Description(long n) {
    std::string text("Kept for the ");
    text += std::to_string(n);
    return text + " run";
}

void WriteCatalog(const QString& fileName) {
    TCatalogTree t;
    TTreeNode* catalog = t.NewCatalog("Bench");
    TTreeNode* disk = t.AddDisk(catalog, "Disk");
    Disk(disk)->KindFlags |= kfInScope;
    long n = 0;
    TTreeNode* top = nullptr;
    for (int folder = 0; folder < Folders; ++folder) {
        if (folder % 1000 == 0) top = t.AddFolder(disk, "Projects " + std::to_string(folder));
        TTreeNode* node = t.AddFolder(top, "Folder " + std::to_string(folder));
        for (int i = 0; i < FilesPerFolder; ++i, ++n) {
            TFileRecord* file = TCatalogTree::AddFile(node, FileName(n),
                                                      n % 10 == 0 ? Description(n) : std::string(),
                                                      int32_t(n * 104729 % 900000000));
            file->Modified = uint32_t(0x50000000 + (n % 5000) * 0x10000 + n % 0x8000);
        }
    }
    Disk(disk)->TotalFiles = int32_t(n);
    WriteCatalogFile(catalog, fileName, false);
}

// The process's resident memory now, in MiB.
double RssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    const QString catalog = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("bench.ctf");
    if (!QFile::exists(catalog)) WriteCatalog(catalog);
    InstallWaitWindows();
    {
        // Not a first run: no setup wizard.
        const uint8_t revision = SettingsRevision;
        TRegistryEx registry;
        registry.OpenKey(QString::fromLatin1(SettingsKey), true);
        registry.WriteBinaryData(QStringLiteral("RevisionMarker"), &revision, 1);
    }

    TMainForm form(QStringList{catalog});
    InstallProgramWindows(form);
    SettingsStore().Edit().ShowTipsAtStartup = false;
    form.show();
    form.AppIdle();
    if (form.Nodes.Count() == 0) {
        std::fprintf(stderr, "the catalog did not open\n");
        return 1;
    }

    // Every file found and added to the user list, as the user does it.
    ShowSearchWindow();
    TSearchForm& search = *SearchForm;
    search.ByNameCheck->setChecked(true);
    search.NameEdit->setText("*");
    search.DisksCheck->setChecked(false);
    search.FoldersCheck->setChecked(false);
    search.BtnFindClick();
    SearchEngine().WaitForEnd();
    QCoreApplication::processEvents();
    const int hits = search.FoundList->ItemCount();
    search.FoundList->SelectRange(0, hits - 1);
    search.UpdateButtons();
    search.BtnAddList->click();
    ShowUserList();
    search.hide();
    QCoreApplication::processEvents();
    const int rows = int(UserListForm->List.size());

    double before = 0, peak = 0, after = 0, firstPage = -1, lastPage = -1;
    int pages = 0;
    QElapsedTimer clock;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!PreviewForm) return;
        peak = std::max(peak, RssMiB());
        if (firstPage < 0 && PreviewForm->isVisible() && PreviewForm->PageCount > 0)
            firstPage = Seconds(clock);
        if (firstPage >= 0 && lastPage < 0 && !PreviewForm->Generating()) {
            lastPage = Seconds(clock);
            pages = PreviewForm->PageCount;
            // Paged to the end, as the user looks at the last page.
            PreviewForm->BtnLastPage->click();
            PreviewForm->repaint();
            QTest::keyClick(PreviewForm, Qt::Key_Escape);
        }
    });
    // The report dialog is modal: the preview is pressed from inside it.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            if (!ReportGenForm) return;
            before = RssMiB();
            watch.start(5);
            clock.start();
            ReportGenForm->PreviewButton->click();
            watch.stop();
            QCoreApplication::processEvents();
            after = RssMiB();
            ReportGenForm->reject();
        });
    });
    UserListForm->BtnReport->click();

    std::printf("print preview of the user list, %d rows (%d hits): %d pages\n", rows, hits, pages);
    std::printf("  first page shown after        %7.2f s  (goal 2 s)\n", firstPage);
    std::printf("  last page produced after      %7.2f s\n", lastPage);
    std::printf("  memory before the preview     %7.0f MiB\n", before);
    std::printf("  memory at most while produced %7.0f MiB  (%+.0f MiB, %.0f bytes a row; goal "
                "300)\n",
                peak, peak - before, (peak - before) * 1048576.0 / std::max(rows, 1));
    std::printf("  memory after the preview      %7.0f MiB  (%+.0f MiB; goal within 50)\n", after,
                after - before);
    FreeUserListForm();
    delete SearchForm;
    SearchEngine().NormalList.Clear();
    return firstPage < 0 || lastPage < 0 ? 1 : 0;
}
