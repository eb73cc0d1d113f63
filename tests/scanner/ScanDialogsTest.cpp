// The small dialogs of the scan: serial question, folder browser, disk
// chooser and the check-files dialog.
#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "core/CatalogHooks.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "platform/FakeDrives.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/DiskSelectForm.h"
#include "scanner/SerialAskForm.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Runs all four combinations of Yes/No and the "don't ask again" box. Yes returns 6 and No returns
// 7, and AllowSerialChange ends up on every time. AskBeforeSerialChange is cleared only by Yes
// with the box ticked, and that is also the only case that marks the store as modified.
TEST(SerialAsk, DontAskAgainOnlyWithYes) {
    TTestDir dir;
    TSettingsStore store(dir.File("s.conf"));
    // Settings() reads through this globally installed store, which lives on this stack frame, so
    // it is uninstalled again before the test returns.
    SetSettingsStore(&store);
    struct Case {
        bool yes, dontAsk;
        int result;
        bool askAfter;
    };
    for (const Case c : {Case{true, false, 6, true}, Case{true, true, 6, false},
                         Case{false, false, 7, true}, Case{false, true, 7, true}}) {
        // Each case starts from asking switched on and an unmodified store, so the Modified
        // expectation reflects only this case's click.
        store.Edit().AskBeforeSerialChange = true;
        store.Modified = false;
        // A fresh form per case, so the unchecked box seen next is the dialog's own starting state
        // and not a leftover from the previous case.
        TSerialAskForm form;
        form.show();
        EXPECT_FALSE(form.DontAskCheck->isChecked());
        form.DontAskCheck->setChecked(c.dontAsk);
        (c.yes ? form.YesButton : form.NoButton)->click();
        EXPECT_EQ(form.result(), c.result);
        // "No" never turns on changing serial numbers without asking.
        EXPECT_EQ(Settings().AskBeforeSerialChange, c.askAfter) << c.yes << c.dontAsk;
        EXPECT_TRUE(Settings().AllowSerialChange);
        EXPECT_EQ(store.Modified, !c.askAfter);
    }
    SetSettingsStore(nullptr);
}

// Fixture shared by the folder-browser tests. It registers the temporary folder as a fixed drive,
// creates a/full/inner and b, then shows a writable form locked to that drive.
class BrowseFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        drives.Add(dir.Path(), TDriveKind::Fixed).Drive.Label = "";
        // a/full holds nothing but an empty folder, which the delete test uses to show that a
        // nested empty folder still counts as content.
        QDir(dir.Path()).mkpath("a/full/inner");
        QDir(dir.Path()).mkpath("b");
        form = std::make_unique<TBrowseFolderForm>();
        form->ReadOnlyMode = false;
        form->LockToDrive(dir.Path());
        form->show();
    }

    // Paths read back this way end in a slash, as every expectation below shows.
    QString Selected() const { return form->DirTree->GetSelectedPath(); }

    TTestDir dir;
    TFakeDriveService drives;
    // Captures message boxes instead of showing them; a test that expects a box queues its answer
    // with Answer before the action that raises it.
    TScriptedMessages messages;
    std::unique_ptr<TBrowseFolderForm> form;
};

// Opening a path that does not exist leaves the previous selection in place. The ReadOnlyMode and
// ShowCustomCheck flags set after showing take effect only when FormActivate runs.
TEST_F(BrowseFolderTest, OpenPathAndModes) {
    form->DirTree->OpenPath(dir.Path() + "/a/full");
    EXPECT_EQ(Selected(), dir.Path() + "/a/full/");
    form->DirTree->OpenPath(dir.Path() + "/missing");
    EXPECT_EQ(Selected(), dir.Path() + "/a/full/");
    EXPECT_FALSE(form->NewFolderBtn->isHidden());
    EXPECT_TRUE(form->CustomCheckBox->isHidden());
    form->ReadOnlyMode = true;
    form->ShowCustomCheck = true;
    form->FormActivate();
    EXPECT_TRUE(form->NewFolderBtn->isHidden());
    EXPECT_TRUE(form->RenameBtn->isHidden());
    EXPECT_TRUE(form->DeleteBtn->isHidden());
    EXPECT_FALSE(form->CustomCheckBox->isHidden());
}

// A second new folder in the same parent gets the " (1)" suffix, and after EndEdit(false) the new
// folder is the selection under its default name.
TEST_F(BrowseFolderTest, NewFolderTwiceThenRename) {
    form->DirTree->OpenPath(dir.Path() + "/b");
    form->NewFolderBtnClick();
    EXPECT_TRUE(QDir(dir.File("b/New Folder")).exists());
    EXPECT_TRUE(form->Editing());
    form->EndEdit(false);
    EXPECT_EQ(Selected(), dir.Path() + "/b/New Folder/");
    form->DirTree->OpenPath(dir.Path() + "/b");
    form->NewFolderBtnClick();
    EXPECT_TRUE(QDir(dir.File("b/New Folder (1)")).exists());
    form->EndEdit(false);

    // The edit ends in a rename on disk.
    QStandardItem* node = form->DirTree->TreeModel()->itemFromIndex(form->DirTree->currentIndex());
    // FinishRename renames the folder on disk, changes the node's text and moves the selection to
    // the new path, all in one call.
    form->FinishRename(node, "Renamed");
    EXPECT_TRUE(QDir(dir.File("b/Renamed")).exists());
    EXPECT_FALSE(QDir(dir.File("b/New Folder (1)")).exists());
    EXPECT_EQ(node->text(), "Renamed");
    EXPECT_EQ(Selected(), dir.Path() + "/b/Renamed/");
    // Onto an existing name the system refuses; the node keeps its name.
    messages.Answer(mrOk);
    form->FinishRename(node, "New Folder");
    EXPECT_EQ(messages.Texts(), QStringList{"Operating system has denied renaming this folder"});
    EXPECT_EQ(node->text(), "Renamed");
    EXPECT_TRUE(QDir(dir.File("b/Renamed")).exists());
}

// Text typed into the tree's own line editor is committed when the dialog is accepted, so folder b
// becomes c on disk and in the selection.
TEST_F(BrowseFolderTest, EditByTypingRenames) {
    form->DirTree->OpenPath(dir.Path() + "/b");
    form->RenameBtnClick();
    ASSERT_TRUE(form->Editing());
    auto* line = form->DirTree->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setText("c");
    form->accept(); // OK ends the edit and keeps it
    EXPECT_TRUE(QDir(dir.File("c")).exists());
    EXPECT_EQ(Selected(), dir.Path() + "/c/");
}

// Delete refuses folders with any content. After a successful delete the selection moves to the
// previous sibling, or to the parent when there is none.
TEST_F(BrowseFolderTest, DeleteOnlyEmptyFolders) {
    // A folder holding only an empty folder is not empty.
    form->DirTree->OpenPath(dir.Path() + "/a/full");
    messages.Answer(mrOk);
    form->DeleteBtnClick();
    EXPECT_EQ(messages.Texts(), QStringList{"Selected folder is not empty, deleting denied!"});
    EXPECT_TRUE(QDir(dir.File("a/full")).exists());

    form->DirTree->OpenPath(dir.Path() + "/a/full/inner");
    form->DeleteBtnClick();
    EXPECT_FALSE(QDir(dir.File("a/full/inner")).exists());
    EXPECT_EQ(Selected(), dir.Path() + "/a/full/"); // no sibling: the parent

    form->DirTree->OpenPath(dir.Path() + "/b");
    QDir(dir.Path()).mkpath("b2");
    form->DeleteBtnClick();
    EXPECT_FALSE(QDir(dir.File("b")).exists());
    EXPECT_EQ(Selected(), dir.Path() + "/a/"); // the previous sibling (b2 was never read)
}

namespace {

// Lets unique_ptr release records through FreeDiskRecord, pairing with the NewDiskRecord that
// creates them.
struct DiskDeleter {
    void operator()(TDiskRecord* d) const { FreeDiskRecord(d); }
};

} // namespace

// The chooser lists candidates in the order given. Clicks on column 2 sort ascending, then
// reverse, then sort ascending again, with SortReversed tracking the direction. The hint and New
// buttons are checked at the end.
TEST(DiskChooser, ColumnClicksSortAndReverse) {
    TTreeNodes tree;
    TTreeNode* cat = tree.AddChild(nullptr, "Cat");
    // Declared before the form so the form, destroyed first, never outlives the records it points
    // at.
    std::vector<std::unique_ptr<TDiskRecord, DiskDeleter>> disks;
    TDiskSelectForm form;
    for (const char* name : {"Beta", "Alpha", "Gamma"}) {
        disks.emplace_back(NewDiskRecord());
        // The node's Data points at the record and the record's Node points back at the node.
        disks.back()->Node = tree.AddChild(cat, name, disks.back().get());
        disks.back()->VolumeLabel.Assign(name);
        form.DiskCandidates.push_back(disks.back().get());
    }
    // Reads column 0 of every row in display order.
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < form.DisksListView->ItemCount(); ++i)
            out << form.CellText(i, 0);
        return out;
    };
    form.FormShow();
    EXPECT_EQ(names(), (QStringList{"Beta", "Alpha", "Gamma"}));
    EXPECT_EQ(form.FocusedDisk(), disks[0].get());
    EXPECT_EQ(form.CellText(0, 2), "Beta");
    form.ColumnClick(2);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Gamma"}));
    form.ColumnClick(2);
    EXPECT_EQ(names(), (QStringList{"Gamma", "Beta", "Alpha"}));
    EXPECT_TRUE(form.SortReversed);
    form.ColumnClick(2);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Gamma"}));

    TScriptedMessages messages;
    messages.Answer(mrOk);
    form.HintBtnClick();
    EXPECT_EQ(messages.Shown().at(0).Caption, "Hint on updating disks");
    EXPECT_TRUE(messages.Shown().at(0).Text.contains(
        "select \"Update Disk Data\" from its object menu. \r"));
    form.NewBtn->click();
    EXPECT_EQ(form.result(), TDiskSelectForm::kAddAsNew);
    // Empties the tree while the records its nodes point at still exist; the vector frees the
    // records afterwards.
    tree.Clear();
}

// Builds two catalogs with two disks each plus one catalog without disks. It points the catalog
// hooks at this tree, with the selection on the first child of tree.Item(1), then builds the form.
class CheckFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"One", "Two"}) {
            TTreeNode* cat = tree.AddChild(nullptr, name);
            tree.AddChild(cat, std::string(name) + " disk 1");
            tree.AddChild(cat, std::string(name) + " disk 2");
        }
        tree.AddChild(nullptr, "Empty catalog");
        CatalogHooks().Tree = &tree;
        // The form takes this node's parent as the current catalog, so that catalog starts
        // checked.
        CatalogHooks().SelectedNode = [this] { return tree.Item(1)->Item(0); };
        form.FormShow();
    }
    // Restores default hooks so no later test calls a lambda that captured this destroyed fixture.
    void TearDown() override { CatalogHooks() = TCatalogHooks(); }

    QTreeWidgetItem* Cat(int i) { return form.CatalogTree->topLevelItem(i); }

    TTreeNodes tree;
    TCheckFilesForm form;
};

// The test covers three state rules. A catalog checked on some disks reads csSome and shows as
// partially checked. Toggling a partial catalog checks all its disks. Include is disabled once
// everything is checked, and Exclude clears everything and disables Search and Exclude.
TEST_F(CheckFilesTest, StatesFollowDisksAndCatalogs) {
    ASSERT_EQ(form.CatalogTree->topLevelItemCount(), 2); // a catalog without disks is left out
    EXPECT_EQ(form.CurrentCatalog, tree.Item(1));
    EXPECT_EQ(TCheckFilesForm::State(Cat(0)), TCheckFilesForm::csUnchecked);
    EXPECT_EQ(TCheckFilesForm::State(Cat(1)), TCheckFilesForm::csChecked);
    EXPECT_EQ(TCheckFilesForm::State(Cat(1)->child(1)), TCheckFilesForm::csChecked);
    EXPECT_TRUE(form.IncludeBtn->isEnabled());
    EXPECT_TRUE(form.BtnSearch->isEnabled());

    // One disk of an unchecked catalog: the catalog is dimmed; back again: unchecked.
    form.ToggleCatalogState(Cat(0)->child(0));
    EXPECT_EQ(TCheckFilesForm::State(Cat(0)), TCheckFilesForm::csSome);
    EXPECT_EQ(Cat(0)->checkState(0), Qt::PartiallyChecked);
    form.ToggleCatalogState(Cat(0)->child(0));
    EXPECT_EQ(TCheckFilesForm::State(Cat(0)), TCheckFilesForm::csUnchecked);
    // A dimmed catalog toggled becomes checked with all its disks.
    form.ToggleCatalogState(Cat(0)->child(1));
    form.ToggleCatalogState(Cat(0));
    EXPECT_EQ(TCheckFilesForm::State(Cat(0)->child(0)), TCheckFilesForm::csChecked);
    // By now both catalogs and all four disks are checked, so nothing is left to include.
    EXPECT_FALSE(form.IncludeBtn->isEnabled());

    form.ExcludeBtn->click();
    for (int i = 0; i < 2; ++i)
        for (QTreeWidgetItem* item : {Cat(i), Cat(i)->child(0), Cat(i)->child(1)})
            EXPECT_EQ(TCheckFilesForm::State(item), TCheckFilesForm::csUnchecked);
    EXPECT_FALSE(form.BtnSearch->isEnabled());
    EXPECT_FALSE(form.ExcludeBtn->isEnabled());
    form.IncludeBtn->click();
    EXPECT_EQ(TCheckFilesForm::State(Cat(0)->child(1)), TCheckFilesForm::csChecked);
    EXPECT_TRUE(form.BtnSearch->isEnabled());

    // A click on the check box and the space bar toggle too.
    Cat(1)->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(TCheckFilesForm::State(Cat(1)), TCheckFilesForm::csSome);
    form.CatalogTree->setCurrentItem(Cat(1)->child(0));
    QTest::keyClick(form.CatalogTree, Qt::Key_Space);
    EXPECT_EQ(TCheckFilesForm::State(Cat(1)), TCheckFilesForm::csChecked);
}

// On a folder that exists, Search adds the trailing slash and accepts with result 1. On a missing
// folder it shows the "Invalid folder" box and does not accept.
TEST_F(CheckFilesTest, SourceFolderIsValidated) {
    TTestDir dir;
    TScriptedMessages messages;
    EXPECT_EQ(form.SourceDir->text(), ProgramFolder());
    form.SourceDir->setText(dir.Path());
    form.BtnSearchClick();
    EXPECT_EQ(form.SourceDir->text(), dir.Path() + "/");
    EXPECT_EQ(form.result(), 1);
    // The result is reset so the failing search can show that it leaves the result at 0.
    form.setResult(0);
    form.SourceDir->setText(dir.File("gone"));
    messages.Answer(mrOk);
    form.BtnSearchClick();
    EXPECT_EQ(form.result(), 0);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Invalid folder");
    EXPECT_EQ(messages.Shown()[0].Text, "Folder \"" + dir.File("gone") + "/\" does not exist!");
}

// Browse opens the folder browser through the dialog runner. The stub stands in for the user: it
// checks the title and the starting selection, picks x/y and returns 1, and the form then copies
// the chosen path with its slash.
TEST_F(CheckFilesTest, BrowseStartsAtTheSourceFolder) {
    TTestDir dir;
    TFakeDriveService drives;
    drives.Add(dir.Path(), TDriveKind::Fixed);
    QDir(dir.Path()).mkpath("x/y");
    form.SourceDir->setText(dir.Path() + "/x/");
    QString started;
    SetDialogRunner([&](QDialog& dialog) {
        auto& browser = static_cast<TBrowseFolderForm&>(dialog);
        EXPECT_EQ(browser.windowTitle(), "Select location of files to check:");
        started = browser.DirTree->GetSelectedPath();
        browser.DirTree->OpenPath(dir.Path() + "/x/y");
        return 1;
    });
    form.BrowseBtnClick();
    // Restores the default runner so later dialogs really run.
    SetDialogRunner({});
    EXPECT_EQ(started, dir.Path() + "/x/");
    EXPECT_EQ(form.SourceDir->text(), dir.Path() + "/x/y/");
    // Browse leaves its form in this global; it is deleted and nulled so later tests start without
    // it.
    delete BrowseFolderForm;
    BrowseFolderForm = nullptr;
}
