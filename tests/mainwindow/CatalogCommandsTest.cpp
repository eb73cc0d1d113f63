/*
 * Drives the catalog commands of the main window against a fake host, scripted message boxes and a
 * scripted edit form, so each command runs without real dialogs. The fixture points the registry
 * at a file in a temporary folder and wires the catalog hooks for folder, selection and command
 * updates to the fake host before it builds a TCatalogCommands over that host. Its destructor
 * resets the main-window, catalog and command hooks, keeping only the tree pointer. Saved catalogs
 * are checked by running the CTFDUMP tool and reading its JSON output. The cases cover naming new
 * catalogs, saving (also through symbolic links), closing, removing and renaming disks, the
 * recent-file list, refusals while a search runs, and which commands are enabled.
 */
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainWindowHooks.h"

#include "FakeCommandHost.h"
#include "ScriptedEditForm.h"
#include "components/MRUFileList.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "platform/Registry.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>

#include <map>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Every refusal during a running search ends with this suffix; the search case compares each box
// text with its own text plus this, so the leading carriage return belongs to the expected text.
const QString PleaseCancel =
    QStringLiteral("\rPlease cancel the search or wait for search to finish.");

// The catalog file as the dump tool prints it.
QByteArray DumpText(const QString& fileName) {
    // Runs the dump tool named by the CTFDUMP macro on the file and waits up to 30 seconds;
    // failures are EXPECT rather than ASSERT, so a failed run still returns its output and the
    // case goes on.
    QProcess dump;
    dump.start(QStringLiteral(CTFDUMP), {fileName});
    EXPECT_TRUE(dump.waitForFinished(30000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return dump.readAllStandardOutput();
}

// Parses the dump as JSON and takes the name of each entry of its "disks" array in file order;
// output that is not a JSON object yields an empty object and so an empty list, which fails the
// comparison instead of crashing.
QStringList DiskNames(const QString& fileName) {
    QStringList names;
    const QJsonObject catalog = QJsonDocument::fromJson(DumpText(fileName)).object();
    for (const QJsonValue& disk : catalog["disks"].toArray())
        names << disk.toObject()["name"].toString();
    return names;
}

// Texts of the top-level nodes in tree order, which here are the open catalogs.
QStringList TopTexts(const TTreeNodes& tree) {
    QStringList texts;
    for (const TTreeNode* node : tree.TopLevel())
        texts << QString::fromStdString(node->Text());
    return texts;
}

class CatalogCommandsTest : public ::testing::Test {
protected:
    // The registry moves to a file in the test folder before anything reads settings, and
    // selection hooks go to the fake host, so the catalog code and the host share one selection;
    // commands is built last, once every hook it can reach is set.
    CatalogCommandsTest() {
        SetRegistryFile(dir.File("registry.conf"));
        CommandHooks() = TCommandHooks();
        TCatalogHooks& h = CatalogHooks();
        // Catalog code asking for its folder gets the test's temporary folder.
        h.CatalogFolder = [this] { return dir.Path(); };
        // No backup files unless a case turns them on, as the symbolic-link case does.
        h.CreateBackupFiles = [] { return false; };
        h.SelectNode = [this](TTreeNode* node) { host.Select(node); };
        h.SelectedNode = [this] { return host.Selected; };
        // Goes through the commands pointer, so it refreshes all command groups only while a
        // commands object exists.
        h.UpdateCommands = [this] { commands->UpdateCommands(cgAll); };
        commands = std::make_unique<TCatalogCommands>(host);
    }
    ~CatalogCommandsTest() override {
        // The commands object goes first, while the hooks it was built with still point at live
        // members.
        commands.reset();
        MainWindowHooks() = TMainWindowHooks();
        // Nothing may call into the host once it is gone.
        TTreeNodes* tree = CatalogHooks().Tree;
        CatalogHooks() = TCatalogHooks();
        CatalogHooks().Tree = tree;
        CommandHooks() = TCommandHooks();
        // Detaches the registry from the folder's file before the folder member is destroyed after
        // this body.
        SetRegistryFile({});
    }

    // A saved catalog of the given disks, opened and selected.
    TTreeNode* SavedCatalog(const std::string& name, std::initializer_list<std::string> disks,
                            const QString& file) {
        // Adds one disk per name in the order given, selects the catalog and saves it through the
        // main-menu Save; the answer is queued first because saving a never-saved catalog opens a
        // file dialog that takes it.
        TTreeNode* node = cat.NewCatalog(name);
        for (const std::string& disk : disks)
            cat.AddDisk(node, disk);
        host.Select(node);
        messages.AnswerFile(file);
        commands->MenuSaveClick(MainMenuItem);
        EXPECT_FALSE(Cat(node)->Modified);
        return node;
    }

    // Temporary folder holding the registry file and every catalog these cases write.
    TTestDir dir;
    TCatalogTree cat;
    // Built on cat.Tree, so it must be declared after cat; members are constructed in declaration
    // order.
    TFakeCommandHost host{cat.Tree};
    TScriptedMessages messages;
    // Held by pointer so the recent-list case can destroy and rebuild the commands as on a
    // restart.
    std::unique_ptr<TCatalogCommands> commands;
};

} // namespace

TEST_F(CatalogCommandsTest, NewProposesTheFirstFreeCatalogName) {
    TScriptedEditForm edit;
    // AcceptProposal makes the edit form take the proposed name; it is queued once for each New
    // click.
    edit.AcceptProposal();
    commands->MenuNewClick();
    edit.AcceptProposal();
    commands->MenuNewClick();
    // The second New proposes Catalog2 because Catalog1 exists by then; both are added in order.
    EXPECT_EQ(TopTexts(cat.Tree), QStringList({"Catalog1", "Catalog2"}));
    ASSERT_EQ(edit.Shown().size(), 2u);
    EXPECT_EQ(edit.Shown()[0].Caption, "New Catalog");
    EXPECT_EQ(edit.Shown()[0].Prompt, "Enter a name for the new catalog:");
    EXPECT_EQ(edit.Shown()[1].Text, "Catalog2");

    // The new catalog: bold, selected, never saved, unmodified, no lists.
    TTreeNode* node = cat.Tree.Item(1);
    EXPECT_EQ(host.Selected, node);
    EXPECT_TRUE(host.TreeActive);
    EXPECT_TRUE(node->Bold());
    TCatalogRecord* record = Cat(node);
    EXPECT_EQ(record->Node, node);
    EXPECT_EQ(record->KindFlags, ikCatalog);
    EXPECT_EQ(record->Modified, 0);
    EXPECT_TRUE(record->FileName.empty());
    EXPECT_EQ(record->Reader, nullptr);
    for (uint16_t slot : record->ListSlots)
        EXPECT_EQ(slot, NoListSlot);

    // Cancel adds nothing.
    edit.Answer(std::nullopt);
    commands->MenuNewClick();
    EXPECT_EQ(cat.Tree.Count(), 2);

    // Whole, case-sensitive names.
    TTreeNodes other;
    other.AddChild(nullptr, "Catalog1");
    other.AddChild(nullptr, "Catalog3");
    EXPECT_EQ(ProposeCatalogName(other), "Catalog2");
    TTreeNodes lower;
    lower.AddChild(nullptr, "catalog1");
    lower.AddChild(nullptr, "Catalog10");
    EXPECT_EQ(ProposeCatalogName(lower), "Catalog1");
}

TEST_F(CatalogCommandsTest, SaveAsksForTheFirstNameOnlyAndSaveAsWritesAnEqualCopy) {
    TScriptedEditForm edit;
    edit.Answer(QString("Music"));
    commands->MenuNewClick();
    TTreeNode* catalog = host.Selected;
    TTreeNode* disk = cat.AddDisk(catalog, "CD 1");
    TTreeNode* folder = cat.AddFolder(disk, "Albums");
    TCatalogTree::AddFile(folder, "track.mp3", "first track", 1234);
    // Marking the folder's disk modified also marks its catalog, as the next two checks show.
    SetDiskModified(folder, true);
    EXPECT_TRUE(Cat(catalog)->Modified);
    EXPECT_TRUE(Disk(disk)->Modified);

    // Save with only a folder selected saves the catalog above it.
    host.Select(folder);
    const QString first = dir.File("music.ctf");
    messages.AnswerFile(first);
    commands->MenuSaveClick(MainMenuItem);
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].FileName, "Music");
    EXPECT_EQ(messages.Dialogs()[0].Kind, TFileDialogKind::Save);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_FALSE(Cat(catalog)->Modified);

    // Now it has a file: saved again without a question.
    host.Select(catalog);
    // DBTreeEditing allows the in-place edit and DBTreeEdited returns the name the node ends with;
    // the rename marks the catalog modified again.
    ASSERT_TRUE(commands->DBTreeEditing(disk));
    EXPECT_EQ(commands->DBTreeEdited(disk, "CD One"), "CD One");
    EXPECT_TRUE(Cat(catalog)->Modified);
    // A tool-button click saves like the menu Save; with a file name known no dialog appears, so
    // the dialog count stays at one.
    commands->MenuSaveClick(ToolButton);
    EXPECT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_FALSE(Cat(catalog)->Modified);
    EXPECT_EQ(DiskNames(first), QStringList({"CD One"}));

    // Save As (Tag 2) asks, writes a second file with the same contents.
    const QString second = dir.File("copy.ctf");
    messages.AnswerFile(second);
    // A menu sender with Tag 2 is Save As: it asks for a file although one is known, writes there,
    // and the catalog then refers to the new file.
    commands->MenuSaveClick({TSenderKind::MenuItem, 2});
    EXPECT_EQ(messages.Dialogs().size(), 2u);
    ASSERT_TRUE(QFile::exists(second));
    const QByteArray dump = DumpText(first);
    EXPECT_TRUE(dump.contains("first track"));
    // Identical dumps show the copy has the same disks, names and descriptions as the first file.
    EXPECT_EQ(DumpText(second), dump);
    EXPECT_EQ(QString::fromStdString(Cat(catalog)->FileName), second);
}

// A new catalog saved at a name that is a symbolic link: the file the link
// leads to is written (made when it does not exist yet) and the link stays;
// a link that cannot lead to a catalog file is refused with what it is.
TEST_F(CatalogCommandsTest, SavingANewCatalogAtALinkWritesWhereTheLinkLeads) {
    struct TCase {
        const char* Title;
        const char* LinkTarget; // as stored in the link
        const char* Written;    // the file that receives the catalog, or none
        const char* Refusal;    // the start of the box's text when refused
    };
    const TCase cases[] = {
        {"link to an existing file", "sub/real.ctf", "sub/real.ctf", nullptr},
        {"dangling link, folder exists", "sub/new.ctf", "sub/new.ctf", nullptr},
        {"dangling link through another link", "chain.ctf", "sub/chained.ctf", nullptr},
        {"dangling link, folder missing", "missing/new.ctf", nullptr,
         "This is a link to a file in a folder that does not exist"},
        {"loop of links", "loop.ctf", nullptr, "This is a loop of symbolic links"},
    };
    // Backups on, so the checks below can show that a .BAK appears only beside a target file that
    // already existed.
    CatalogHooks().CreateBackupFiles = [] { return true; };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // A fresh folder per case keeps the links of one case out of the next.
        TTestDir files;
        ASSERT_TRUE(QDir().mkpath(files.File("sub")));
        const QByteArray old = "old contents";
        files.Write("sub/real.ctf", old);
        // chain.ctf is a dangling link to sub/chained.ctf, so when link.ctf points at chain.ctf it
        // leads through two links to a file not yet made.
        ASSERT_EQ(::symlink("sub/chained.ctf", files.StdFile("chain.ctf").c_str()), 0);
        // loop.ctf points back at link.ctf; when link.ctf points at loop.ctf the two form a cycle.
        ASSERT_EQ(::symlink("link.ctf", files.StdFile("loop.ctf").c_str()), 0);
        const QString link = files.File("link.ctf");
        // Targets are stored relative, so each resolves against the folder that holds link.ctf.
        ASSERT_EQ(::symlink(c.LinkTarget, link.toLocal8Bit().constData()), 0);
        // Files in sub before the save, to prove a refused save adds or changes none.
        const QStringList before = QDir(files.File("sub")).entryList(QDir::Files);

        TScriptedEditForm edit;
        edit.Answer(QString("Links"));
        commands->MenuNewClick();
        TTreeNode* catalog = host.Selected;
        cat.AddDisk(catalog, "CD 1");
        SetCatalogModified(catalog, true);
        messages.Clear();
        messages.AnswerFile(link);
        // For a refusal the error box is answered OK and the file dialog that follows is
        // cancelled, which ends the save with no file chosen.
        if (c.Refusal) {
            messages.Answer(mrOk);
            messages.CancelFile();
        }
        commands->MenuSaveClick(MainMenuItem);

        // The link is still the same link.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // symLinkTarget gives an absolute path, so it is compared with the absolute form of the
        // relative target; an equal target proves the save did not replace the link.
        EXPECT_EQ(QFile::symLinkTarget(link),
                  QFileInfo(files.File(c.LinkTarget)).absoluteFilePath());
        if (c.Refusal) {
            ASSERT_EQ(messages.Shown().size(), 1u);
            EXPECT_EQ(messages.Shown()[0].Caption, "File create error");
            EXPECT_TRUE(messages.Shown()[0].Text.startsWith(c.Refusal))
                << messages.Shown()[0].Text.toStdString();
            // A refused save leaves the catalog modified and without a file name, and the real
            // file keeps its old contents.
            EXPECT_TRUE(Cat(catalog)->Modified);
            EXPECT_TRUE(Cat(catalog)->FileName.empty());
            EXPECT_EQ(QDir(files.File("sub")).entryList(QDir::Files), before);
            EXPECT_EQ(ReadAll(files.File("sub/real.ctf")), old);
        } else {
            EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join('|').toStdString();
            EXPECT_FALSE(Cat(catalog)->Modified);
            // The catalog keeps the link's path as its file name, not the path the link leads to.
            EXPECT_EQ(QString::fromStdString(Cat(catalog)->FileName), link);
            EXPECT_EQ(DiskNames(files.File(c.Written)), QStringList({"CD 1"}));
            // A backup only of a file that was there, beside it; no
            // temporary file left in either folder.
            QStringList expected = before;
            // The written file joins the expected listing only if it was not there before; in the
            // existing-file case the old contents go to real.BAK, the extension replaced.
            if (!expected.contains(QFileInfo(c.Written).fileName()))
                expected << QFileInfo(c.Written).fileName();
            if (QLatin1String(c.Written) == QLatin1String("sub/real.ctf")) {
                EXPECT_EQ(ReadAll(files.File("sub/real.BAK")), old);
                expected << "real.BAK";
            }
            expected.sort();
            // Hidden entries are listed too, so a leftover temporary file starting with a dot
            // would show up here.
            EXPECT_EQ(QDir(files.File("sub")).entryList(QDir::Files | QDir::Hidden), expected);
            // The top folder must still hold just the three links, chain.ctf among them even where
            // it dangles.
            EXPECT_EQ(QDir(files.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList({"chain.ctf", "link.ctf", "loop.ctf"}));

            // Saved again after a change: through the link, with the
            // check for another program's change finding none.
            ASSERT_TRUE(commands->DBTreeEditing(catalog->Item(0)));
            commands->DBTreeEdited(catalog->Item(0), "CD One");
            commands->MenuSaveClick(MainMenuItem);
            EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join('|').toStdString();
            EXPECT_FALSE(Cat(catalog)->Modified);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_EQ(DiskNames(link), QStringList({"CD One"}));
        }
        // Closing the catalog before the next case keeps one catalog in the shared tree at a time.
        CloseCatalog(catalog, false);
    }
}

TEST_F(CatalogCommandsTest, CloseAllAsksOnceThenForEachModifiedCatalog) {
    TTreeNode* a = cat.NewCatalog("A");
    cat.NewCatalog("B");
    // New catalogs start modified; C is cleared, so only A and B raise a save question.
    TTreeNode* c = cat.NewCatalog("C");
    Cat(c)->Modified = 0;
    host.Select(a);

    // Cancel at the first confirmation closes nothing and asks nothing more.
    messages.Answer(mrCancel);
    commands->MenuCloseAllClick();
    EXPECT_EQ(cat.Tree.Count(), 3);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text, "About to close all opened catalogs. Please confirm.");
    EXPECT_EQ(messages.Shown()[0].Caption, "Confirm closing");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Question);
    EXPECT_EQ(messages.Shown()[0].Buttons, unsigned(mbOKCancel));

    messages.Clear();
    // OK, then No for each modified catalog; the questions come for B before A, from the last
    // catalog to the first, and C closes without one.
    messages.Answer(mrOk);
    messages.Answer(mrNo);
    messages.Answer(mrNo);
    commands->MenuCloseAllClick();
    EXPECT_EQ(cat.Tree.Count(), 0);
    EXPECT_EQ(messages.Texts(),
              QStringList({"About to close all opened catalogs. Please confirm.",
                           "Save changes to catalog \"B\" ?", "Save changes to catalog \"A\" ?"}));
    // With no catalog left, the states computed after closing disable Close All.
    EXPECT_FALSE(commands->LastStates().Enabled.at("MenuCloseAll"));
}

TEST_F(CatalogCommandsTest, CloseTakesTheCatalogAboveTheSelection) {
    TTreeNode* a = cat.NewCatalog("A");
    // A is unmodified, so closing it asks nothing; with its disk selected, Close walks up to
    // catalog A and leaves B.
    Cat(a)->Modified = 0;
    TTreeNode* disk = cat.AddDisk(a, "D");
    cat.NewCatalog("B");
    host.Select(disk);
    commands->MenuCloseClick(MainMenuItem);
    EXPECT_EQ(TopTexts(cat.Tree), QStringList({"B"}));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(CatalogCommandsTest, RemovedDiskIsGoneFromTheSavedFile) {
    const QString file = dir.File("three.ctf");
    TTreeNode* catalog = SavedCatalog("Three", {"Alpha", "Beta", "Gamma"}, file);
    TTreeNode* beta = catalog->Item(1);
    int scopeRebuilds = 0; // the search window's catalog tree forgets removed disks
    // A search window is reported present, so each removal triggers one scope rebuild, counted
    // here.
    CatalogHooks().SearchWindowExists = [] { return true; };
    CatalogHooks().RebuildSearchScope = [&] { ++scopeRebuilds; };

    // From the tree, answered Cancel: nothing happens.
    host.Select(beta);
    // Cancel at the Warning box leaves all three disks and the saved, unmodified state.
    messages.Answer(mrCancel);
    commands->TreeMenuDeleteDiskClick();
    EXPECT_EQ(catalog->Count(), 3);
    EXPECT_FALSE(Cat(catalog)->Modified);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "Please confirm removing all data for disk \"Beta\" from the catalog.");
    EXPECT_EQ(messages.Shown()[0].Caption, "Delete disk");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(messages.Shown()[0].Buttons, unsigned(mbOKCancel));

    // OK removes Beta, marks the catalog modified and reports one tree change to the host.
    messages.Answer(mrOk);
    commands->TreeMenuDeleteDiskClick();
    EXPECT_EQ(catalog->Count(), 2);
    EXPECT_TRUE(Cat(catalog)->Modified);
    EXPECT_EQ(host.TreeChanges, 1);

    // From the list: the row goes too.
    host.Select(catalog);
    // After Beta's removal Gamma is item 1; focusing its record makes the list the source of the
    // delete, so list row 1 goes as well.
    host.FocusRecord(catalog->Item(1)->Data); // Gamma
    messages.Answer(mrOk);
    commands->ListMenuDeleteDiskClick();
    EXPECT_EQ(host.RemovedRows, std::vector<int>({1}));
    ASSERT_EQ(catalog->Count(), 1);
    // Two removals, two rebuilds of the search scope.
    EXPECT_EQ(scopeRebuilds, 2);

    // Save writes to the known file without a dialog; only Alpha remains in it.
    commands->MenuSaveClick(MainMenuItem);
    EXPECT_EQ(DiskNames(file), QStringList({"Alpha"}));
}

TEST_F(CatalogCommandsTest, RenamedDisksGetUniqueNamesAndAreSaved) {
    const QString file = dir.File("rename.ctf");
    TTreeNode* catalog = SavedCatalog("Disks", {"Backup", "Backup 2", "Photos"}, file);
    TTreeNode* photos = catalog->Item(2);

    // Only disks and catalogs are edited.
    TTreeNode* folder = cat.AddFolder(photos, "Raw");
    EXPECT_FALSE(commands->DBTreeEditing(folder));
    EXPECT_TRUE(commands->DBTreeEditing(photos));
    EXPECT_TRUE(commands->DBTreeEditing(catalog));

    // An empty text keeps the name and marks nothing.
    EXPECT_EQ(commands->DBTreeEdited(photos, ""), "Photos");
    EXPECT_FALSE(Cat(catalog)->Modified);

    // A sibling's name gets a number; "Backup 2" is no clash for "Backup".
    EXPECT_EQ(commands->DBTreeEdited(photos, "Backup"), "Backup (2)");
    EXPECT_TRUE(Disk(photos)->Modified);
    EXPECT_TRUE(Cat(catalog)->Modified);
    EXPECT_EQ(host.SortedParents, std::vector<TTreeNode*>({catalog}));

    // In the list of the catalog.
    host.Select(catalog);
    // Item 1 is "Backup 2"; its list row renames like the tree: empty keeps the name, and "Backup
    // (2)" is taken by the renamed Photos, so it becomes "Backup (3)".
    host.FocusRecord(catalog->Item(1)->Data);
    EXPECT_TRUE(commands->ListViewEditing(host.Focused));
    EXPECT_EQ(commands->ListViewEdited(host.Focused, ""), "Backup 2");
    EXPECT_EQ(commands->ListViewEdited(host.Focused, "Backup (2)"), "Backup (3)");

    // The catalog's own name.
    EXPECT_EQ(commands->DBTreeEdited(catalog, "All disks"), "All disks");
    // One save stores both disk renames and the catalog's new name, read back from the dump in
    // tree order.
    commands->MenuSaveClick(MainMenuItem);
    EXPECT_EQ(DiskNames(file), QStringList({"Backup", "Backup (3)", "Backup (2)"}));
    EXPECT_EQ(QJsonDocument::fromJson(DumpText(file)).object()["name"].toString(), "All disks");
}

TEST_F(CatalogCommandsTest, RenameMenuPicksTheNodeToEdit) {
    TTreeNode* catalog = cat.NewCatalog("C");
    TTreeNode* disk = cat.AddDisk(catalog, "D");
    TTreeNode* folder = cat.AddFolder(disk, "F");

    // Tag 0 from a menu targets the catalog above the selection and selects it; Tag 1 targets the
    // disk above. Both end as in-place edits recorded in EditedNodes.
    host.Select(folder);
    commands->MenuRenameItemClick({TSenderKind::MenuItem, 0});
    EXPECT_EQ(host.Selected, catalog);
    host.Select(folder);
    commands->MenuRenameItemClick({TSenderKind::MenuItem, 1});
    EXPECT_EQ(host.EditedNodes, std::vector<TTreeNode*>({catalog, disk}));

    host.EditedNodes.clear();
    host.Select(catalog);
    // TreeActive sends the main-menu Rename to the tree; a focused list record then sends it to
    // that list row, recorded in EditedRows.
    host.TreeActive = true;
    commands->MenuRenameItemClick(MainMenuItem); // the selected catalog
    host.FocusRecord(disk->Data);                // the list shows disks
    commands->MenuRenameItemClick(MainMenuItem);
    host.Select(folder);
    commands->MenuRenameItemClick(MainMenuItem); // the disk above
    EXPECT_EQ(host.EditedNodes, std::vector<TTreeNode*>({catalog, disk}));
    EXPECT_EQ(host.EditedRows, std::vector<int>({0}));
}

TEST_F(CatalogCommandsTest, RecentListNewestFirstSurvivesARestartAndDropsMissingFiles) {
    const QString a = dir.File("a.ctf"), b = dir.File("b.ctf");
    SavedCatalog("A", {"one"}, a);
    SavedCatalog("B", {"two"}, b);
    // Both catalogs are closed so the opens below start from an empty tree.
    CloseAllCatalogs(false);

    QMenu fileMenu;
    fileMenu.addAction("E&xit");
    // Recent entries go into the given File menu, each carrying the MRUItemTag property.
    commands->CreateRecentList(&fileMenu);
    QStringList list{a};
    // Each open by name puts its file at the top of the recent list, so opening a then b gives b
    // first.
    OpenCatalogs(&list, TOpenSource::ByName);
    list = {b};
    OpenCatalogs(&list, TOpenSource::ByName);
    EXPECT_EQ(commands->RecentList()->Items(), QStringList({b, a}));
    QStringList captions;
    for (QAction* action : fileMenu.actions())
        if (action->property("Tag").toInt() == MRUItemTag && !action->isSeparator())
            captions << action->text();
    ASSERT_EQ(captions.size(), 2);
    // Captions are numbered with an accelerator, "&1 " for the newest, followed by the path.
    EXPECT_TRUE(captions[0].startsWith("&1 ") && captions[0].endsWith("b.ctf"));
    CloseAllCatalogs(false);

    // Restart: the list comes back from the registry.
    commands.reset();
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey) + "\\MRUList", false));
        EXPECT_EQ(reg.ReadString("F0"), b);
    }
    // A new commands object reads the same list back, with room for four entries.
    commands = std::make_unique<TCatalogCommands>(host);
    TMRUFileList* recent = commands->CreateRecentList(&fileMenu);
    EXPECT_EQ(recent->Items(), QStringList({b, a}));
    EXPECT_EQ(recent->Maximum(), 4);

    // Choosing an entry opens it; a missing one leaves the list.
    recent->ClickItem(2);
    EXPECT_EQ(TopTexts(cat.Tree), QStringList({"A"}));
    EXPECT_EQ(recent->Items(), QStringList({a, b}));
    EXPECT_GE(host.FileListSorts, 1);
    // With b's file deleted, choosing its entry, now second, shows a Load error and drops it from
    // the list.
    ASSERT_TRUE(QFile::remove(b));
    messages.Answer(mrOk);
    recent->ClickItem(2);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Load error");
    EXPECT_EQ(recent->Items(), QStringList({a}));
}

TEST_F(CatalogCommandsTest, EveryChangingCommandRefusesWhileASearchRuns) {
    const QString file = dir.File("s.ctf");
    TTreeNode* catalog = SavedCatalog("S", {"Disk"}, file);
    TTreeNode* disk = catalog->Item(0);
    // Marked modified so Save and Close would have work to do if they ran.
    Cat(catalog)->Modified = 1;
    MainWindowHooks().SearchRunning = [] { return true; };
    QMenu fileMenu;
    // An entry for the recent list, so choosing item 1 has a file to open.
    commands->CreateRecentList(&fileMenu)->AddItem(0, file);

    TScriptedEditForm edit; // never shown
    // Any box without a scripted answer gets OK, so a command that ran past its check would not
    // stall on a question.
    messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    struct TCase {
        std::function<void()> Run;
        QString Text, Caption;
    };
    const QString updating = "Sorry, updating catalog is not possible while search is in progress.";
    const QString opening = "Sorry, opening catalog is not possible while search is in progress.";
    const QString closing = "You can not close catalog(s) because search for files is in progress.";
    const QString removing = "Sorry, removing disk is not allowed while search is in progress.";
    // Each case pairs a command with the box text and caption it must show; the edit cases also
    // check the edit is refused or the old name returned.
    const std::vector<TCase> cases = {
        {[&] { commands->MenuNewClick(); }, updating, "Can't Update Data"},
        {[&] { commands->MenuOpenClick(); }, opening, "Can't Open Catalog"},
        {[&] { commands->RecentList()->ClickItem(1); }, opening, "Can't Open Catalog"},
        {[&] { commands->MenuSaveClick(MainMenuItem); },
         "Sorry, can't save catalog while search is in progress.", "Can't Save Catalog"},
        {[&] { commands->MenuCloseClick(MainMenuItem); }, closing, "Can't close catalog"},
        {[&] { commands->MenuCloseAllClick(); }, closing, "Can't close catalog"},
        {[&] {
             host.Select(disk);
             commands->TreeMenuDeleteDiskClick();
         },
         removing, "Can't remove disk"},
        {[&] {
             host.Select(catalog);
             host.FocusRecord(disk->Data);
             commands->ListMenuDeleteDiskClick();
         },
         removing, "Can't remove disk"},
        {[&] { EXPECT_FALSE(commands->DBTreeEditing(disk)); }, updating, "Can't Update Data"},
        {[&] { EXPECT_EQ(commands->DBTreeEdited(disk, "New"), "Disk"); }, updating,
         "Can't Update Data"},
        {[&] {
             host.Select(catalog);
             host.FocusRecord(disk->Data);
             EXPECT_FALSE(commands->ListViewEditing(host.Focused));
         },
         updating, "Can't Update Data"},
    };
    // Boxes are cleared and the catalog reselected before each case, since some cases change the
    // selection; each must show exactly one Information box and no file dialog.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        messages.Clear();
        host.Select(catalog);
        cases[i].Run();
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].Text, cases[i].Text + PleaseCancel);
        EXPECT_EQ(messages.Shown()[0].Caption, cases[i].Caption);
        EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Information);
        EXPECT_TRUE(messages.Dialogs().empty());
    }
    // After all cases the tree, the disk, its name and the list rows are as before.
    EXPECT_EQ(TopTexts(cat.Tree), QStringList({"S"}));
    EXPECT_EQ(catalog->Count(), 1);
    EXPECT_EQ(disk->Text(), "Disk");
    EXPECT_TRUE(edit.Shown().empty());
    EXPECT_TRUE(host.RemovedRows.empty());
}

TEST_F(CatalogCommandsTest, ItemCommandsFollowTheTarget) {
    // Only names ending in .zip pass the archive hook, so the .cab folder is the archive that
    // cannot be extracted.
    CommandHooks().IsArchiveFile = [](const QString& name) { return name.endsWith(".zip"); };
    TTreeNode* catalog = cat.NewCatalog("C");
    TTreeNode* disk = cat.AddDisk(catalog, "D");
    TTreeNode* folder = cat.AddFolder(disk, "F");
    TFileRecord* file = TCatalogTree::AddFile(folder, "f.txt");
    TTreeNode* zip = cat.AddFolder(folder, "a.zip");
    // Both archive folders and their members carry kfArchive; they differ only by name.
    Folder(zip)->KindFlags |= kfArchive;
    TFileRecord* zipMember = TCatalogTree::AddFile(zip, "m.txt");
    zipMember->KindFlags |= kfArchive;
    TTreeNode* cab = cat.AddFolder(folder, "b.cab");
    Folder(cab)->KindFlags |= kfArchive;
    TFileRecord* cabMember = TCatalogTree::AddFile(cab, "n.txt");
    cabMember->KindFlags |= kfArchive;

    // Each command has a button and a menu item, and both must carry the same state.
    const std::vector<std::string> commandsShown = {"Back",    "ExportDesc", "Explorer",
                                                    "Compare", "Launch",     "View",
                                                    "AddList", "SetCat",     "Extract"};
    const std::map<std::string, std::pair<const char*, const char*>> names = {
        {"Back", {"ButtonBack", "MenuBackLevel"}},
        {"ExportDesc", {"MenuExportDesc", "MenuExportDesc"}},
        {"Explorer", {"ButtonExplorer", "MenuOpenExplorer"}},
        {"Compare", {"ButtonCompare", "MenuCompare"}},
        {"Launch", {"ButtonLaunch", "MenuLaunchFile"}},
        {"View", {"ButtonView", "MenuViewFile"}},
        {"AddList", {"ButtonAddList", "MenuAddUser"}},
        {"SetCat", {"ButtonSetCat", "MenuSetCat"}},
        {"Extract", {"ButtonExtract", "MenuExtractTo"}},
    };
    struct TCase {
        const char* What;
        std::function<void()> Setup;
        std::set<std::string> Enabled;
    };
    // The returned setup captures node by value, since the parameter is gone when the case runs
    // later; host is reached through the captured this.
    auto inTree = [&](TTreeNode* node) {
        return [&, node] {
            host.Select(node);
            host.TreeActive = true;
        };
    };
    auto inList = [&](TTreeNode* node, const TItemHeader* record) {
        return [&, node, record] {
            host.Select(node);
            host.FocusRecord(record);
        };
    };
    // Cases run in order on the same nodes, so a user-list slot set in one case stays set for
    // those after it.
    const std::vector<TCase> cases = {
        {"nothing selected", inTree(nullptr), {}},
        {"catalog", inTree(catalog), {}},
        {"disk", inTree(disk), {"Back", "ExportDesc", "Explorer", "Compare", "AddList"}},
        {"folder",
         inTree(folder),
         {"Back", "ExportDesc", "Explorer", "Compare", "AddList", "SetCat"}},
        {"archive folder",
         inTree(zip),
         {"Back", "ExportDesc", "Explorer", "Launch", "AddList", "SetCat", "Extract"}},
        {"file",
         inList(folder, file),
         {"Back", "ExportDesc", "Explorer", "Launch", "View", "AddList", "SetCat"}},
        {"member of an extractable archive",
         inList(zip, zipMember),
         {"Back", "ExportDesc", "Launch", "View", "AddList", "SetCat", "Extract"}},
        {"member of an archive that cannot be extracted",
         inList(cab, cabMember),
         {"Back", "ExportDesc", "AddList", "SetCat"}},
        {"the \"..\" row: the parent, but no selected record counts",
         [&] {
             // Focusing the back row keeps the folder as target, so level and location commands
             // stay on while those needing a selected record are off.
             host.Select(folder);
             host.FocusBackRow();
         },
         {"Back", "ExportDesc", "Explorer", "Compare"}},
        {"disk row already in the user list",
         [&] {
             // With the catalog selected there is no level to go back to; slot 0 marks the disk as
             // already in the user list, so AddList is off too.
             host.Select(catalog);
             host.FocusRecord(disk->Data);
             disk->Data->ListSlots[slotUserList] = 0;
         },
         {"ExportDesc", "Explorer", "Compare"}},
        {"several rows: one file is enough",
         [&] {
             // The focused zip folder is already in the user list, yet with rows 0, 1 and 3
             // selected the file commands are on.
             host.Select(folder);
             host.FocusRecord(zip->Data);
             zip->Data->ListSlots[slotUserList] = 0;
             host.SelectedRows = {0, 1, 3};
         },
         {"Back", "ExportDesc", "Explorer", "Launch", "AddList", "SetCat", "Extract"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Setup();
        // States for the item group only.
        const TCommandStates states = commands->ComputeCommandStates(cgItem);
        for (const std::string& command : commandsShown) {
            const auto [button, item] = names.at(command);
            const bool expected = c.Enabled.count(command) > 0;
            EXPECT_EQ(states.Enabled.at(button), expected) << command;
            EXPECT_EQ(states.Enabled.at(item), expected) << command;
        }
        EXPECT_EQ(states.Enabled.count("MenuClose"), 0u); // group 1 untouched
    }
}

TEST_F(CatalogCommandsTest, CatalogCommandsNeedACatalogAndAWindow) {
    // Actions parented to the host's root are found by object name and set by UpdateCommands.
    auto add = [&](const char* name) {
        auto* action = new QAction(&host.Root);
        action->setObjectName(name);
        return action;
    };
    QAction* close = add("MenuClose");
    QAction* search = add("ButtonSearch");
    QAction* rename = add("MenuRenameItem");
    QAction* details = add("MenuDetails");
    bool hidden = false;
    CommandHooks().HideSearchWindow = [&] { hidden = true; };

    // With no catalog open, Close and Search are off, the hook hides the search window and Details
    // is off for an empty list.
    commands->UpdateCommands(cgAll);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(commands->LastStates().Enabled.at("MenuSearch"));
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(details->isEnabled()); // an empty list

    TTreeNode* catalog = cat.NewCatalog("C");
    TTreeNode* disk = cat.AddDisk(catalog, "D");
    host.Select(catalog);
    host.TreeActive = true;
    commands->UpdateCommands(cgAll);
    EXPECT_TRUE(close->isEnabled());
    // A state that is on still leaves the action disabled until the command is made available;
    // ButtonSearch is enabled only after SetCommandAvailable and a new update.
    EXPECT_TRUE(commands->LastStates().Enabled.at("ButtonSearch"));
    EXPECT_FALSE(search->isEnabled()); // no search window yet
    SetCommandAvailable("ButtonSearch", true);
    commands->UpdateCommands(cgCatalog);
    EXPECT_TRUE(search->isEnabled());
    SetCommandAvailable("ButtonSearch", false);
    EXPECT_TRUE(rename->isEnabled());
    // With the tree active the Rename caption names the catalog; Details is on and checked.
    EXPECT_EQ(rename->text(), "Rena&me Catalog");
    EXPECT_TRUE(details->isEnabled());
    EXPECT_TRUE(details->isChecked());

    // Duplicates only while no normal search runs.
    CommandHooks().NormalSearchRunning = [] { return true; };
    EXPECT_FALSE(commands->ComputeCommandStates(cgCatalog).Enabled.at("MenuDuplicates"));
    // A null hook counts as no normal search running.
    CommandHooks().NormalSearchRunning = nullptr;
    EXPECT_TRUE(commands->ComputeCommandStates(cgCatalog).Enabled.at("MenuDuplicates"));

    // The list active: renaming is about disks.
    host.FocusRecord(disk->Data);
    commands->UpdateCommands(cgCatalog);
    EXPECT_EQ(rename->text(), "Rena&me Disk");
    EXPECT_TRUE(rename->isEnabled());

    // Nothing changes under an update lock.
    host.Allowed = false;
    // With Allowed false the update leaves actions as they were, so Rename stays enabled though
    // nothing is selected.
    host.Select(nullptr);
    commands->UpdateCommands(cgAll);
    EXPECT_TRUE(rename->isEnabled());
}

TEST_F(CatalogCommandsTest, MainMenuEntriesCarryTheirTags) {
    QMenu file;
    QAction* open = file.addAction("&Open...");
    open->setObjectName("MenuOpen");
    int oldHandler = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++oldHandler; });
    file.addSeparator();
    file.addAction("E&xit");
    // AddMenuEntries builds the catalog entries around the existing Open action and keeps the
    // separator and Exit at the end, as the name list shows.
    commands->AddMenuEntries(&file);

    QStringList names;
    for (const QAction* action : file.actions())
        names << action->objectName();
    EXPECT_EQ(names, QStringList({"MenuNewCat", "MenuOpen", "MenuSave", "MenuSaveAs", "MenuClose",
                                  "MenuCloseAll", "MenuRenameItem", "MenuCatalogInfo", "", ""}));
    for (const QAction* action : file.actions())
        if (!action->objectName().isEmpty()) {
            // Named entries carry Tag 3 and Save As carries 2, the Tag that MenuSaveClick treats
            // as Save As.
            EXPECT_EQ(action->property("Tag").toInt(), action->objectName() == "MenuSaveAs" ? 2 : 3)
                << action->objectName().toStdString();
        }
    // SenderOf reads the Tag from an action; no sender gives the Other kind.
    EXPECT_EQ(SenderOf(file.actions()[3]).Tag, 2);
    EXPECT_EQ(SenderOf(nullptr).Kind, TSenderKind::Other);

    // The taken-over entry runs the command, not its old handler.
    messages.CancelFile();
    open->trigger();
    EXPECT_EQ(oldHandler, 0);
    EXPECT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(host.FileListSorts, 1);

    // The New entry through the menu.
    TScriptedEditForm edit;
    edit.AcceptProposal();
    file.actions()[0]->trigger();
    EXPECT_EQ(TopTexts(cat.Tree), QStringList({"Catalog1"}));
}

TEST_F(CatalogCommandsTest, ModifiedFlagsWalkUpToDiskAndCatalog) {
    TTreeNode* catalog = cat.NewCatalog("C");
    Cat(catalog)->Modified = 0;
    TTreeNode* disk = cat.AddDisk(catalog, "D");
    TTreeNode* deep = cat.AddFolder(cat.AddFolder(disk, "A"), "B");

    SetDiskModified(catalog, true); // no disk above a catalog
    EXPECT_FALSE(Cat(catalog)->Modified);
    SetDiskModified(deep, true);
    EXPECT_TRUE(Disk(disk)->Modified);
    EXPECT_TRUE(Cat(catalog)->Modified);
    // Clearing the catalog flag from deep inside leaves the disk flag set.
    SetCatalogModified(deep, false);
    EXPECT_FALSE(Cat(catalog)->Modified);
    EXPECT_TRUE(Disk(disk)->Modified);
    SetDiskModified(nullptr, true); // nothing to mark, no crash
    SetCatalogModified(nullptr, true);
}
