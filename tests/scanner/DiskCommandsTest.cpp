// The Add Disk and Update Disk commands with scripted dialogs over a fake
// drive on a temporary folder: a folder added as a virtual disk, updated
// with descriptions carried over, saved, reopened and read back with
// ctfdump; the serial question paths; refusals and failures.
#include "ScanTestSupport.h"
#include "ToolRun.h"

#include "archive/ArcErrors.h"
#include "components/DirTree.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "platform/DirScan.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/ArchiveScan.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/DiskCommands.h"
#include "scanner/SerialAskForm.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

class DiskCommandsTest : public ::testing::Test, public TScanFixture {
protected:
    // Settings go to the test's own store before anything reads them. Eject and hidden-entry
    // skipping are turned off, so every file a test writes is scanned. The commands see the
    // fixture's tree and catalog node, and every dialog they open is handed to Answer.
    void SetUp() override {
        SetSettingsStore(&store);
        {
            TSettings& s = store.Edit();
            s.EjectMediaAfterScan = false;
            s.SkipHiddenFiles = s.SkipHiddenFolders = false;
        }
        CatalogHooks().Tree = &Tree;
        // The lambda reads CatalogNode on each call, so a test that rebuilds the catalog, as
        // SerialQuestionPaths does, is seen without installing the hook again.
        CatalogHooks().SelectedNode = [this] { return CatalogNode; };
        SetDialogRunner([this](QDialog& dialog) { return Answer(dialog); });
    }

    // Deletes the forms the commands left alive and resets every hook and the settings store, so
    // the next test builds new dialogs against default hooks.
    void TearDown() override {
        delete AddDiskForm;
        AddDiskForm = nullptr;
        delete BrowseFolderForm;
        BrowseFolderForm = nullptr;
        SetDialogRunner({});
        AddDiskHooks() = TAddDiskHooks();
        CatalogHooks() = TCatalogHooks();
        SetSettingsStore(nullptr);
    }

    // Answers the dialogs of the command as the test scripted them.
    int Answer(QDialog& dialog) {
        // The form is shown and queued events run first; if it closed itself meanwhile, its own
        // result goes back untouched and no clicks are made.
        if (auto* form = qobject_cast<TAddDiskForm*>(&dialog)) {
            form->show();
            QApplication::processEvents();
            if (!form->isVisible()) return form->result(); // closed by itself
            // statuses gathers the status bar text after each step, so a test can compare the
            // whole sequence the user would see.
            statuses.clear();
            // AddMode 1 is what the add senders produce (see SendersDecideTheMode). The drive
            // button for Root is clicked, then the virtual root box when a folder is scripted; the
            // folder itself comes from the browser branch below.
            if (form->AddMode == 1) {
                form->ButtonFor(Root)->click();
                statuses << form->StatusBar->currentMessage();
                if (!virtualFolder.isEmpty()) {
                    form->VirtualRootCheck->click();
                    statuses << form->StatusBar->currentMessage();
                }
            } else {
                // Update mode clicks nothing; only the status the form opened with is recorded.
                statuses << form->StatusBar->currentMessage();
            }
            // A cancelled form returns 2, the value used here for every dialog that was not
            // accepted.
            if (cancelAddDisk) {
                form->reject();
                return 2;
            }
            // OK may leave the form open when it refuses the choice; a form still visible counts
            // as not accepted (2).
            form->OKBtnClick();
            const int result = form->isVisible() ? 2 : form->result();
            form->hide();
            // afterDialog runs after the form is hidden but before the result reaches the command,
            // so a test can change the drive between the dialog and the scan.
            if (afterDialog) afterDialog();
            return result;
        }
        if (auto* browser = qobject_cast<TBrowseFolderForm*>(&dialog)) {
            // The browser opens the scripted folder in its tree and reports acceptance with 1.
            browser->DirTree->OpenPath(virtualFolder);
            return 1;
        }
        // In SerialQuestionPaths, an answer of 6 leads to one serial written and 7 to none.
        if (qobject_cast<TSerialAskForm*>(&dialog)) {
            ++serialQuestions;
            return serialAnswer;
        }
        // Any other dialog fails the test and is declined with 2.
        ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
        return 2;
    }

    TTestDir settingsDir;
    TSettingsStore store{settingsDir.File("settings.conf")};
    TScriptedMessages messages;
    QString virtualFolder; // chosen as the virtual root when not empty
    bool cancelAddDisk = false;
    std::function<void()> afterDialog;
    // The default 7 is the answer that leaves the serial unwritten in SerialQuestionPaths.
    int serialAnswer = 7;
    int serialQuestions = 0;
    QStringList statuses;
};

// Returns the first entry of a ctfdump JSON list whose "name" equals name, or an empty object, so
// isEmpty() tests for absence.
QJsonObject Child(const QJsonArray& list, const QString& name) {
    for (const QJsonValue& v : list)
        if (v.toObject()["name"].toString() == name) return v.toObject();
    return {};
}

} // namespace

TEST_F(DiskCommandsTest, FolderAsVirtualDiskAddedUpdatedSavedAndReopened) {
    Dir.Write("photos/sunset.jpg", "sun");
    Dir.Write("photos/trip/beach.jpg", "beach");
    Dir.Write("photos/trip/old.jpg", "old");
    Dir.Write("other.txt", "not in the virtual disk");
    // Only the three files under photos belong to the disk; other.txt lies outside the virtual
    // root and must not be scanned.
    virtualFolder = Root + "/photos";

    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    // One status after the drive button and one after ticking the virtual root. The serial shown
    // is the fake drive's.
    EXPECT_EQ(statuses,
              (QStringList{"Hard disk (" + Root + "), Serial num: 1234-5678, not found in catalog",
                           "Virtual Hard disk (" + Root +
                               "), Serial num: 1234-5678, not found in catalog"}));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("|").toStdString();
    ASSERT_EQ(CatalogNode->Count(), 1);
    TTreeNode* disk = Disk();
    EXPECT_EQ(disk->Text(), "photos"); // named after the folder, not the volume
    EXPECT_TRUE(DiskRecord()->KindFlags & kfVirtual);
    EXPECT_EQ(RecordText(DiskRecord()->VirtualRoot), (Root + "/photos").toStdString());
    TScannedItems items = CollectItems(disk);
    // Three files, not four: other.txt is outside the virtual root.
    ASSERT_EQ(items.Files.size(), 3u);
    EXPECT_TRUE(items.Files.count("trip/beach.jpg"));
    EXPECT_EQ(AddDiskForm->ScanCompleted, 1);
    // The drive chosen in the form is remembered as the last one, here the root path of the fake
    // drive.
    EXPECT_EQ(LastDriveLetter, Root);

    // Descriptions given in the catalog survive an update that adds and
    // removes files.
    SetRecordText(items.Files["sunset.jpg"]->Description, "Evening at the lake");
    SetRecordText(items.Files["trip/beach.jpg"]->Description, "Beach");
    items.Folders["trip"]->KindFlags |= kfDescribed; // as the description editor leaves it
    SetRecordText(DiskRecord()->Description, "Summer photos");
    ASSERT_TRUE(QFile::remove(Dir.File("photos/trip/old.jpg")));
    Dir.Write("photos/trip/new.jpg", "new");
    // An update from the tree menu on the disk node opens the form in update mode. The match is
    // confirmed because the virtual root is the same folder.
    MenuAddDiskClick(TAddDiskSender::TreeMenuUpdateDisk, disk);
    EXPECT_EQ(statuses, QStringList{"Virtual Hard disk (" + Root +
                                    "), media match confirmed, ready to update"});
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("|").toStdString();
    ASSERT_EQ(CatalogNode->Count(), 1);
    disk = Disk();
    EXPECT_EQ(disk->Text(), "photos");
    // The disk's own description is carried over, not only its items'.
    EXPECT_STREQ(DiskRecord()->Description, "Summer photos");
    items = CollectItems(disk);
    // Still three files: old.jpg is gone and new.jpg has taken its place.
    EXPECT_EQ(items.Files.size(), 3u);
    EXPECT_FALSE(items.Files.count("trip/old.jpg"));
    ASSERT_TRUE(items.Files.count("trip/new.jpg"));
    EXPECT_STREQ(items.Files["sunset.jpg"]->Description, "Evening at the lake");
    EXPECT_STREQ(items.Files["trip/beach.jpg"]->Description, "Beach");

    // Saved, reopened and read back as the program sees the file.
    const QString file = Dir.File("saved.ctf");
    WriteCatalogFile(CatalogNode, file, false);
    TTreeNodes reopened;
    // Read into a separate tree so the result does not depend on the live catalog;
    // DeleteCatalogNode frees it again.
    TTreeNode* cat = OpenCatalogFile(reopened, file);
    ASSERT_EQ(cat->Count(), 1);
    EXPECT_EQ(cat->Item(0)->Text(), "photos");
    EXPECT_EQ(RecordText(static_cast<TDiskRecord*>(cat->Item(0)->Data)->VirtualRoot),
              (Root + "/photos").toStdString());
    DeleteCatalogNode(cat);

    QByteArray json;
    // ctfdump runs as its own program with the test's settings folder. It must exit with 0, and
    // its output is the JSON parsed below.
    ASSERT_EQ(RunTool("ctfdump", {file}, settingsDir.Path(), &json), 0);
    const QJsonObject dumpDisk =
        QJsonDocument::fromJson(json).object()["disks"].toArray()[0].toObject();
    EXPECT_EQ(dumpDisk["name"].toString(), "photos");
    EXPECT_EQ(dumpDisk["description"].toString(), "Summer photos");
    EXPECT_EQ(dumpDisk["virtualRoot"].toString(), Root + "/photos");
    EXPECT_EQ(Child(dumpDisk["files"].toArray(), "sunset.jpg")["description"].toString(),
              "Evening at the lake");
    // Subfolders appear under "folders", each with its own "files" list.
    const QJsonObject trip = Child(dumpDisk["folders"].toArray(), "trip");
    EXPECT_EQ(Child(trip["files"].toArray(), "beach.jpg")["description"].toString(), "Beach");
    EXPECT_FALSE(Child(trip["files"].toArray(), "new.jpg").isEmpty());
    EXPECT_TRUE(Child(trip["files"].toArray(), "old.jpg").isEmpty());
}

// Every case starts from a new catalog that already holds a scan of the drive. Adding it again
// therefore asks "Update Old Data?", and answering No adds a second disk. The table pairs the two
// settings and the serial answer with the number of questions and whether a serial is written.
TEST_F(DiskCommandsTest, SerialQuestionPaths) {
    Dir.Write("file.txt", "x");
    struct Case {
        const char* name;
        bool allow, ask;
        int answer;
        int questions;
        bool written;
    };
    const Case cases[] = {
        {"asked, yes", true, true, 6, 1, true},
        {"asked, no", true, true, 7, 1, false},
        {"not asked", true, false, 0, 0, true},
        {"not allowed", false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The catalog from the previous case is freed and a new one is built, so every case finds
        // exactly one earlier disk.
        FreeCatalogTree(Tree);
        TCatalogRecord* catalog = NewCatalogRecord();
        CatalogNode = Tree.AddChild(nullptr, "Catalog", catalog);
        catalog->Node = CatalogNode;
        ASSERT_TRUE(Scan(PlainOptions())); // the drive is in the catalog already
        store.Edit().AllowSerialChange = c.allow;
        store.Edit().AskBeforeSerialChange = c.ask;
        Drives.SerialsWritten.clear();
        serialQuestions = 0;
        serialAnswer = c.answer;
        messages.Clear();
        messages.Answer(mrNo); // "Update Old Data?": add as a new disk
        MenuAddDiskClick(TAddDiskSender::ButtonAddDisk, nullptr);
        // One message box in every case: the serial question is a separate dialog, counted by
        // serialQuestions rather than by messages.
        ASSERT_EQ(messages.Shown().size(), 1u) << c.name;
        EXPECT_EQ(messages.Shown()[0].Caption, "Update Old Data?");
        EXPECT_EQ(serialQuestions, c.questions) << c.name;
        EXPECT_EQ(Drives.SerialsWritten.size(), c.written ? 1u : 0u) << c.name;
        EXPECT_EQ(CatalogNode->Count(), 2) << c.name;
        // The proposed name is the matched disk's, made unique.
        EXPECT_EQ(Disk(1)->Text(), "Test (2)") << c.name;
    }
}

// With asking turned off, a serial change would go through unasked. An empty SerialsWritten
// therefore shows that adding a second virtual disk of the same folder does not try to change the
// serial.
TEST_F(DiskCommandsTest, SecondVirtualDiskOfAFolderKeepsTheSerial) {
    Dir.Write("docs/a.txt", "a");
    virtualFolder = Root + "/docs";
    store.Edit().AskBeforeSerialChange = false; // would change it without asking
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    ASSERT_EQ(CatalogNode->Count(), 1);
    messages.Answer(mrNo); // "Update Old Data?": add as a new disk
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(CatalogNode->Count(), 2);
    EXPECT_TRUE(Drives.SerialsWritten.empty());
}

// The runner is replaced to record each form's mode and update node and then cancel. Add senders
// give mode 1 with no node; update senders give mode 0 with the selected disk.
TEST_F(DiskCommandsTest, SendersDecideTheMode) {
    ASSERT_TRUE(Scan(PlainOptions()));
    TTreeNode* disk = Disk();
    CatalogHooks().SelectedNode = [disk] { return disk; };
    std::vector<std::pair<int, TTreeNode*>> seen;
    SetDialogRunner([&](QDialog& dialog) {
        auto& form = static_cast<TAddDiskForm&>(dialog);
        seen.emplace_back(form.AddMode, form.UpdateNode);
        return 2;
    });
    for (TAddDiskSender sender :
         {TAddDiskSender::ButtonAddDisk, TAddDiskSender::MenuAddDisk,
          TAddDiskSender::TreeMenuNewDisk, TAddDiskSender::TreeMenuUpdateDisk,
          TAddDiskSender::ListMenuUpdateDisk})
        MenuAddDiskClick(sender, disk);
    using P = std::pair<int, TTreeNode*>;
    EXPECT_EQ(seen, (std::vector<P>{P(1, nullptr), P(1, nullptr), P(1, nullptr), P(0, disk),
                                    P(0, disk)}));
    // An update needs a disk.
    MenuAddDiskClick(TAddDiskSender::TreeMenuUpdateDisk, CatalogNode);
    // Updating from the catalog node opens no form, so seen still holds only five entries.
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(DiskCommandsTest, RefusalsCancelAndFailure) {
    // While a search runs nothing else happens.
    AddDiskHooks().SearchRunning = [] { return true; };
    // Answers the "Can't Update Data" box that the running search brings up.
    messages.Answer(mrOk);
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Can't Update Data");
    EXPECT_EQ(messages.Shown()[0].Text,
              "Sorry, updating catalog is not possible while search is in progress.\rPlease cancel "
              "the search or wait for search to finish.");
    // The refusal comes before any form is built.
    EXPECT_EQ(AddDiskForm, nullptr);
    AddDiskHooks().SearchRunning = nullptr;

    // Cancel in the dialog scans nothing.
    cancelAddDisk = true;
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    EXPECT_EQ(CatalogNode->Count(), 0);
    cancelAddDisk = false;

    // The dialog is built again when the drives changed.
    Drives.Add("/media/new", TDriveKind::Removable, 13);
    cancelAddDisk = true;
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    // A form built again after the drive list changed has a button for the new drive.
    EXPECT_NE(AddDiskForm->ButtonFor("/media/new"), nullptr);
    cancelAddDisk = false;

    // A drive given up on before the scan: the scan failed, and says so.
    messages.Clear();
    // The drive goes unready between the dialog and the scan. The not-ready box is given up with
    // Cancel and the error box is confirmed; no disk is added.
    afterDialog = [this] { Drive->Ready = false; };
    messages.Answer(mrCancel); // "Drive ... is not ready !"
    messages.Answer(mrOk);
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    ASSERT_EQ(messages.Shown().size(), 2u) << messages.Texts().join("|").toStdString();
    EXPECT_EQ(messages.Shown()[0].Text, "Drive " + Root + " is not ready !");
    EXPECT_EQ(messages.Shown()[1].Caption, "Error");
    EXPECT_EQ(messages.Shown()[1].Icon, TMsgIcon::Error);
    EXPECT_TRUE(messages.Shown()[1].Text.startsWith("The disk scan was terminated and canceled"));
    EXPECT_EQ(CatalogNode->Count(), 0);
}

// Archives that could not be read whole are named when the scan ends, in the
// order of their paths, the scan itself succeeding; a long list is cut short. A scan without such
// an archive says nothing of the last one's.
TEST_F(DiskCommandsTest, ArchivesThatCouldNotBeReadWholeAreNamedWhenTheScanEnds) {
    // Installs the archive reader for this test; the hook is reset at the end.
    InstallArchiveScan();
    struct Case {
        int damaged;
        QString expected; // "" for no box
    };
    // Absolute, because the warning names archives by their absolute path.
    const QString folder = QDir(Root).absolutePath() + "/docs";
    const QString line =
        folder + "/%1.zip: " + QString::fromStdString(ArcErrorMessage(ArcErr::UnknownFileType));
    // Twelve damaged archives: a header, the first ten paths and then a count of the rest (12 - 10
    // = 2). The one-archive text instead ends its single line with a period.
    QString twelve = "12 archives could not be read whole:";
    for (const char* name : {"a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", "a09", "a10"})
        twelve += "\r" + line.arg(name);
    twelve += "\r... and 2 more.";
    for (const Case& c : {Case{1, "1 archive could not be read whole:\r" + line.arg("a01") + "."},
                          Case{12, twelve}, Case{0, ""}}) {
        SCOPED_TRACE(c.damaged);
        QDir(folder).removeRecursively();
        Dir.Write("docs/plain.txt", "plain");
        // Two-digit names (a01…a12), so the order of the paths is also the numeric order.
        for (int i = 1; i <= c.damaged; ++i)
            Dir.Write(QString("docs/a%1.zip").arg(i, 2, 10, QLatin1Char('0')), "no archive here");
        virtualFolder = folder;
        messages.Clear();
        // The same folder stays catalogued from round to round, so from the second round on
        // "Update Old Data?" is answered Yes and the disk count stays at 1.
        messages.Answer(mrYes); // "Update Old Data?" from the second round on
        messages.Answer(mrOk);
        MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
        EXPECT_EQ(CatalogNode->Count(), 1);
        QStringList warnings;
        for (const auto& shown : messages.Shown())
            if (shown.Icon == TMsgIcon::Warning) warnings << shown.Text;
        // The last case, with no damage, expects no warning at all, so nothing from the earlier
        // rounds may leak into it.
        EXPECT_EQ(warnings, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }
    ScanHooks().ScanArchive = nullptr;
}

TEST_F(DiskCommandsTest, FoldersThatCannotBeReadAreSaidWhenTheScanEnds) {
    Dir.Write("docs/secret/a.txt", "a");
    Dir.Write("docs/open/b.txt", "b");
    virtualFolder = Root + "/docs";
    // Opening the folder "secret" fails with EACCES; everything else opens normally.
    SetDirScanFault([](TDirFault kind, const char* name) {
        return kind == TDirFault::OpenFolder && std::string(name) == "secret" ? EACCES : 0;
    });
    messages.Answer(mrOk);
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    EXPECT_EQ(CatalogNode->Count(), 1);
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("|").toStdString();
    // The warning gives only the count of unreadable folders, not their names.
    EXPECT_EQ(messages.Shown()[0].Text, "1 folder could not be read.");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Warning);

    // A folder the scan cannot start from: the error names it and the reason.
    messages.Clear();
    // Now the virtual root itself cannot be opened, which stops the scan.
    SetDirScanFault([](TDirFault kind, const char* name) {
        return kind == TDirFault::OpenFolder && std::string(name) == "docs" ? EIO : 0;
    });
    // The docs disk from the first part matches, so the update question comes first.
    messages.Answer(mrNo); // "Update Old Data?": add as a new disk
    messages.Answer(mrOk);
    MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr);
    SetDirScanFault(nullptr);
    // Still one disk: the failed scan adds nothing.
    EXPECT_EQ(CatalogNode->Count(), 1);
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(messages.Shown().back().Text.endsWith("\r\rCannot read the folder " +
                                                      QDir(Root + "/docs").absolutePath() +
                                                      ": Input/output error"))
        << messages.Texts().join("|").toStdString();
}
