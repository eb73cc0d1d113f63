// catscan [--update] [--catalog NAME] OUT.ctf FOLDER
//
// Scans FOLDER as a virtual disk into the catalog OUT.ctf and saves it,
// with the program's own scan engine and the settings of the settings
// store, as the Add Disk command does, headless (archives are looked into
// as the settings say). OUT.ctf is created when
// missing (NAME: the new catalog's name, else the file's base name). With
// --update the disk of the catalog whose virtual root is FOLDER is replaced
// when there is one; otherwise the disk is added. Nothing is ejected. Any
// message the program would show goes to standard error and ends the run
// with exit code 1. An archive that could not be listed is catalogued as a
// plain file and named on standard output ("notice: PATH: reason"), and so
// is one whose listing ended early on damage, catalogued with the members
// listed before it. What
// the scan could not read ("3 folders could not be read") is said on
// standard error without failing. The catalog is locked from reading to
// saving; a catalog another program changed meanwhile is not overwritten
// ("... was changed by another program", exit code 1).
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "platform/Drives.h"
#include "platform/MessageService.h"
#include "scanner/ArchiveScan.h"
#include "scanner/DiskMatching.h"
#include "scanner/ScanEngine.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

class TToolMessages final : public TMessageService {
public:
    bool Failed = false;

    int Show(TMessageRequest& request) override {
        Failed = true;
        QString text = request.Text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return request.Buttons & mbOK ? mrOk : mrCancel;
    }
    bool ShowFileDialog(TFileDialogRequest&) override { return false; }
};

int Usage() {
    std::fprintf(stderr, "usage: catscan [--update] [--catalog NAME] OUT.ctf FOLDER\n");
    return 2;
}

// The virtual disk of the catalog that stands for folder.
TTreeNode* FindVirtualDisk(TTreeNode* catalogNode, const std::string& folder) {
    for (TTreeNode* node : catalogNode->Children()) {
        const auto* disk = static_cast<const TDiskRecord*>(node->Data);
        if (disk && (disk->KindFlags & kfVirtual) && RecordText(disk->VirtualRoot) == folder)
            return node;
    }
    return nullptr;
}

int Run(const QStringList& args) {
    bool update = false;
    QString catalogName;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--update"))
            update = true;
        else if (args[i] == QLatin1String("--catalog") && i + 1 < args.size())
            catalogName = args[++i];
        else if (args[i].startsWith(QLatin1String("--")))
            return Usage();
        else
            rest << args[i];
    }
    if (rest.size() != 2) return Usage();
    const QString out = QFileInfo(rest[0]).absoluteFilePath();
    const QFileInfo folderInfo(rest[1]);
    if (!folderInfo.isDir()) {
        std::fprintf(stderr, "catscan: %s is not a folder\n", rest[1].toUtf8().constData());
        return 1;
    }
    const QString folder = folderInfo.canonicalFilePath();
    const std::optional<TDrive> drive = DriveService().DriveOf(folder);
    if (!drive) {
        std::fprintf(stderr, "catscan: no mounted file system holds %s\n",
                     folder.toUtf8().constData());
        return 1;
    }

    SettingsStore().LoadSettings();
    const TSettings& settings = Settings();

    TToolMessages messages;
    SetMessageService(&messages);
    InstallArchiveScan();
    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    int rc = 0;
    try {
        // Held from reading the catalog to saving it: another catscan (or
        // the program) saving this catalog meanwhile waits, and a save made
        // without the lock is noticed before this one would undo it.
        const TCatalogFileLock lock(out, -1);
        const bool isNew = !QFileInfo::exists(out);
        TTreeNode* catalogNode = nullptr;
        if (!isNew) {
            catalogNode = OpenCatalogFile(tree, out);
        } else {
            TCatalogRecord* catalog = NewCatalogRecord();
            const QString name =
                catalogName.isEmpty() ? QFileInfo(out).completeBaseName() : catalogName;
            catalogNode = tree.AddChild(nullptr, name.toStdString(), catalog);
            catalog->Node = catalogNode;
            catalog->Modified = 1;
        }
        TTreeNode* old = update ? FindVirtualDisk(catalogNode, folder.toStdString()) : nullptr;

        TScanEngine engine;
        engine.Options = ScanOptionsFromSettings(settings, old != nullptr);
        engine.Options.EjectMediaCheck = false; // a folder of a mounted drive: never eject it
        engine.CatalogNode = catalogNode;
        engine.UpdateNode = old;
        engine.DiskName = old && engine.Options.UpdateNameCheck
                              ? old->Text()
                              : VirtualDiskName(folder).toStdString();
        if (!engine.ScanDisk(drive->Root, folder) || messages.Failed)
            throw std::runtime_error(
                "The disk scan was terminated and canceled due to an error "
                "encountered in the process." +
                (engine.ScanError.empty() ? std::string() : " " + engine.ScanError));
        for (const std::string& notice : engine.ArchiveNotices)
            std::printf("notice: %s\n", notice.c_str());
        // What could not be read is said, but does not fail the run.
        for (const QString& note : engine.ScanNotes(false))
            std::fprintf(stderr, "catscan: %s\n", note.toUtf8().constData());
        WriteCatalogFile(catalogNode, out, settings.CreateBackupFiles, isNew);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catscan: %s\n", e.what());
        rc = 1;
    }
    if (messages.Failed) rc = 1;
    while (tree.Count() > 0)
        DeleteCatalogNode(tree.Item(tree.Count() - 1));
    CatalogHooks().Tree = nullptr;
    SetMessageService(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails (EFBIG) and is reported like any
    // other write error, instead of killing the run half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The program's own settings, as the Add Disk command reads them.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartovane?"));
    return Run(app.arguments().mid(1));
}
