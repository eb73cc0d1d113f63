/*
 * Tests the dialog that adds a new disk to a catalog or updates one already in it. The fixture
 * builds fake drives and a tree of two catalogs, and installs hooks for the selected node and the
 * media prompt. Open builds the form, prepares it and shows it. Clicks on drive buttons then match
 * the inserted medium against catalogued disks, and OKBtnClick asks the questions that follow.
 * Message boxes are answered by scripted messages, and the modal chooser and folder browser are
 * replaced by per-test dialog runners that inspect them and return a result code. TearDown resets
 * every hook and frees the records in an order that keeps the tree's pointers valid.
 */
#include "scanner/AddDiskForm.h"

#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "components/MediaForm.h"
#include "core/CatalogHooks.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/VolumeInfo.h"
#include "platform/FakeDrives.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/DiskSelectForm.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The status line shows a serial as two groups of four hex digits: 0x1234ABCD becomes "1234-ABCD",
// and the data drive's 0x0BADF00D becomes "0BAD-F00D".
constexpr uint32_t kStickSerial = 0x1234ABCD;

class AddDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetMediaTypes();
        // The settings store lives in the test directory, so Settings() and store.Edit() share one
        // file per test.
        SetSettingsStore(&store);
        // Three drives in all: a labelled removable stick, the root "/" without a label, and the
        // test directory as a fixed disk labelled DATA. Tests that add drives add them after
        // these.
        TFakeDrive& stick = drives.Add("/media/stick", TDriveKind::Removable, mtRemovable);
        stick.Drive.Label = "STICK";
        stick.Drive.Serial = kStickSerial;
        // With an empty label, the button caption falls back to the mount path "/".
        drives.Add("/", TDriveKind::Fixed, mtHardDisk).Drive.Label = "";
        TFakeDrive& data = drives.Add(dir.Path(), TDriveKind::Fixed, mtHardDisk);
        data.Drive.Label = "DATA";
        data.Drive.Serial = 0x0BADF00D;

        catalog = NewCatalogRecord();
        // Both catalogs are top-level nodes, in this order, so in the dialog's catalog list index
        // 1 is "Other".
        catNode = tree.AddChild(nullptr, "My catalog", catalog);
        otherCatalog = NewCatalogRecord();
        otherNode = tree.AddChild(nullptr, "Other", otherCatalog);
        CatalogHooks().Tree = &tree;
        // The lambda reads selected when it is called, so a test sets selected before Open for it
        // to take effect.
        CatalogHooks().SelectedNode = [this] { return selected; };
        // The media prompt, when it comes, is cancelled.
        SetMediaFormRunner([this](TMediaForm&) {
            // Counts each media prompt and returns 2. When an update cannot find its medium, the
            // form then closes with result 2.
            ++mediaPrompts;
            return 2;
        });
    }

    void TearDown() override {
        // The form goes first, because it holds UpdateNode and disk records that point into the
        // tree freed below.
        form.reset();
        AddDiskHooks() = TAddDiskHooks();
        CatalogHooks() = TCatalogHooks();
        SetMediaFormRunner({});
        SetDialogRunner({});
        // The folder browser is a global created on first use; deleting it and nulling the pointer
        // makes the next test build a fresh one.
        delete BrowseFolderForm;
        BrowseFolderForm = nullptr;
        // The nodes are cleared before the records they point to are freed.
        tree.Clear();
        for (TDiskRecord* d : disks)
            FreeDiskRecord(d);
        FreeCatalogRecord(catalog);
        FreeCatalogRecord(otherCatalog);
        SetSettingsStore(nullptr);
    }

    // A disk as the drive at root would be catalogued now.
    TTreeNode* CatalogueDisk(const QString& root, const char* name, TTreeNode* parent = nullptr) {
        // InitDiskRecord reads the drive mounted at root as it is now, so the record has its label
        // and serial and matches when that drive is clicked. The node link and the disks list let
        // the form find the disk and let TearDown free it.
        TDiskRecord* disk = NewDiskRecord();
        InitDiskRecord(root, disk);
        disks.push_back(disk);
        TTreeNode* node = tree.AddChild(parent ? parent : catNode, name, disk);
        disk->Node = node;
        return node;
    }

    // AddMode 1 adds a disk and 0 updates UpdateNode. Each call replaces the previous form, so a
    // reference returned earlier is dangling after the next Open. processEvents lets layout and
    // show events run before geometry and visibility are checked.
    TAddDiskForm& Open(uint8_t addMode = 1, TTreeNode* updateNode = nullptr) {
        form = std::make_unique<TAddDiskForm>();
        form->AddMode = addMode;
        form->UpdateNode = updateNode;
        form->PrepareForm(nullptr);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    void Click(const QString& root) {
        // The ASSERT returns only from this helper, so the test goes on after a missing button,
        // though the failure is still reported.
        TDriveButton* b = form->ButtonFor(root);
        ASSERT_NE(b, nullptr) << root.toStdString();
        b->click();
    }

    QString Status() const { return form->StatusBar->currentMessage(); }

    TTestDir dir;
    // dir is declared before store, so it is built first and its File path is ready when store is
    // initialised.
    TSettingsStore store{dir.File("settings.conf")};
    TFakeDriveService drives;
    TScriptedMessages messages;
    TTreeNodes tree;
    TCatalogRecord* catalog = nullptr;
    TCatalogRecord* otherCatalog = nullptr;
    TTreeNode* catNode = nullptr;
    TTreeNode* otherNode = nullptr;
    TTreeNode* selected = nullptr;
    int mediaPrompts = 0;
    std::vector<TDiskRecord*> disks;
    std::unique_ptr<TAddDiskForm> form;
};

} // namespace

TEST_F(AddDiskTest, OneButtonPerDriveWithCaptionHintAndKey) {
    TAddDiskForm& f = Open();
    // One button per fake drive from SetUp.
    ASSERT_EQ(f.DriveButtons.size(), 3u);
    TDriveButton* stick = f.ButtonFor("/media/stick");
    EXPECT_EQ(stick->Caption, "STICK");
    // The shortcut is the caption's first letter: "STICK" gives S.
    EXPECT_EQ(stick->Shortcut, QChar('S'));
    EXPECT_TRUE(stick->toolTip().startsWith("Removable drive (/media/stick)"));
    EXPECT_EQ(f.ButtonFor("/")->Caption, "/");
    EXPECT_TRUE(f.ButtonFor("/")->Shortcut.isNull()); // "/" has no letter to press
    EXPECT_EQ(f.ButtonFor("/")->toolTip(), "Hard disk (/)");
    EXPECT_EQ(f.windowTitle(), "Add New Disk");
    EXPECT_EQ(Status(), "No drive selected");
    EXPECT_FALSE(f.OKBtn->isEnabled());
    EXPECT_TRUE(f.ImportDescCombo->isHidden());
    EXPECT_EQ(f.KeepCurrentCheck->text(),
              "Import existing descriptions from other disks in the catalog");
    // DrivesChanged compares the drive service with the drives the form was prepared with, so
    // adding a CD afterwards turns it true.
    EXPECT_FALSE(f.DrivesChanged());
    drives.Add("/media/cd", TDriveKind::CDROM, mtCDROM);
    EXPECT_TRUE(f.DrivesChanged());
}

TEST_F(AddDiskTest, SelectingANewMediumAndDeselectingIt) {
    selected = otherNode;
    TAddDiskForm& f = Open();
    // With no disk to update, the catalog is the one the hook reports as selected.
    EXPECT_EQ(f.SelectedCatalog(), otherNode);
    Click("/media/stick");
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/media/stick"));
    EXPECT_TRUE(f.OKBtn->isEnabled());
    // No properties dialog to show the disk in: Disk Info is not offered.
    EXPECT_TRUE(f.DiskInfoBtn->isHidden());
    EXPECT_FALSE(f.DiskInfoBtn->isEnabled());
    EXPECT_TRUE(f.EjectMediaCheck->isEnabled()); // a stick can be ejected
    // The label is turned into a name with only its first letter capital: "STICK" becomes "Stick",
    // as "DATA" becomes "Data" further down.
    EXPECT_EQ(f.DiskName->text(), "Stick");
    EXPECT_EQ(f.UpdateNode, nullptr);
    EXPECT_EQ(Status(),
              "Removable drive (/media/stick), Serial num: 1234-ABCD, not found in catalog");
    // A second click on the same drive deselects it.
    Click("/media/stick");
    EXPECT_EQ(f.CurrentButton, nullptr);
    EXPECT_FALSE(f.ButtonFor("/media/stick")->isChecked());
    EXPECT_FALSE(f.OKBtn->isEnabled());
    EXPECT_TRUE(f.DiskName->text().isEmpty());
    EXPECT_EQ(Status(), "No drive selected");
}

TEST_F(AddDiskTest, DriveNotReadyAsksAndGivesUp) {
    // Ready false makes the click ask about the drive; Cancel then leaves no drive selected and
    // the button unchecked.
    drives.Get("/media/stick")->Ready = false;
    TAddDiskForm& f = Open();
    messages.Answer(mrCancel);
    Click("/media/stick");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text, "Drive /media/stick is not ready !");
    EXPECT_EQ(f.CurrentButton, nullptr);
    EXPECT_FALSE(f.ButtonFor("/media/stick")->isChecked());
}

TEST_F(AddDiskTest, OneMatchAsksUpdateOldData) {
    TTreeNode* old = CatalogueDisk("/media/stick", "Holiday stick");
    SetRecordText(static_cast<TDiskRecord*>(old->Data)->Description, "pictures");
    selected = catNode;
    // Each answer gets a fresh form and the same match, so the three outcomes of the question are
    // compared from one starting state.
    for (int answer : {mrCancel, mrNo, mrYes}) {
        TAddDiskForm& f = Open();
        Click("/media/stick");
        EXPECT_EQ(f.UpdateNode, old);
        EXPECT_EQ(f.DiskName->text(), "Holiday stick"); // KeepOldDiskName is on
        // The old disk's description is carried into the record of the disk being added.
        EXPECT_STREQ(f.NewDiskInfo->Description, "pictures");
        EXPECT_EQ(
            Status(),
            "Removable drive (/media/stick), Serial num: 1234-ABCD, already exists in catalog");
        // Clearing the messages first makes Shown()[0] the question that OK asks.
        messages.Clear();
        messages.Answer(answer);
        f.OKBtnClick();
        ASSERT_GE(messages.Shown().size(), 1u);
        const TMessageRequest& box = messages.Shown()[0];
        EXPECT_EQ(box.Caption, "Update Old Data?");
        EXPECT_EQ(box.Text,
                  "Disk with the same serial number, label and capacity is\ralready in the "
                  "catalog as \"Holiday stick\". \r\rWould you like to update the disk "
                  "currently in the catalog?\r(selecting \"No\" will add a new disk to the "
                  "catalog)");
        EXPECT_EQ(box.Buttons, unsigned(mbYesNoCancel));
        if (answer == mrCancel) {
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.UpdateNode, old);
        } else if (answer == mrNo) {
            EXPECT_EQ(f.result(), 1);
            EXPECT_EQ(f.UpdateNode, nullptr);
            EXPECT_EQ(f.AddMode, 1);
        } else {
            // Yes with "copy descriptions" off turns it on for the disk being updated.
            EXPECT_EQ(f.result(), 1);
            // Yes switches the dialog to updating the matched disk.
            EXPECT_EQ(f.AddMode, 0);
            EXPECT_TRUE(f.KeepCurrentCheck->isChecked());
            // Copy was off, so index 0 is chosen here; the next test, with copy on, gets index 1.
            EXPECT_EQ(f.ImportDescCombo->currentIndex(), 0);
        }
        // One catalogued disk matched, and its serial needs no change.
        EXPECT_EQ(f.SameDiskCount, 1);
        EXPECT_EQ(f.ChangeSerial, 0);
    }
}

TEST_F(AddDiskTest, YesWithCopyOnTakesAllDisks) {
    CatalogueDisk("/media/stick", "Old");
    TAddDiskForm& f = Open();
    Click("/media/stick");
    f.KeepCurrentCheck->setChecked(true);
    messages.Answer(mrYes);
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    // With copy already on, Yes chooses import from all disks, index 1 of the combo.
    EXPECT_EQ(f.ImportDescCombo->currentIndex(), 1);
}

TEST_F(AddDiskTest, WithoutKeepOldNameTheLabelStays) {
    // With KeepOldDiskName off, the disk still matches but the name comes from the label rather
    // than from the catalogued disk.
    store.Edit().KeepOldDiskName = false;
    CatalogueDisk("/media/stick", "Holiday stick");
    TAddDiskForm& f = Open();
    Click("/media/stick");
    EXPECT_NE(f.UpdateNode, nullptr);
    EXPECT_EQ(f.DiskName->text(), "Stick");
}

TEST_F(AddDiskTest, CatalogChoiceRedoesTheMatch) {
    // The disk is catalogued only in Other, so with My catalog selected the first click finds no
    // match.
    CatalogueDisk("/media/stick", "In other", otherNode);
    selected = catNode;
    TAddDiskForm& f = Open();
    Click("/media/stick");
    EXPECT_EQ(f.UpdateNode, nullptr);
    f.DatabaseList->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the form's
    // handler for a user's choice.
    emit f.DatabaseList->activated(1);
    ASSERT_NE(f.UpdateNode, nullptr);
    EXPECT_EQ(f.UpdateNode->Text(), "In other");
    EXPECT_TRUE(Status().endsWith("already exists in catalog"));
}

TEST_F(AddDiskTest, UpdateStaysInTheDisksCatalog) {
    TTreeNode* old = CatalogueDisk("/media/stick", "Stick", otherNode);
    selected = catNode; // the selection is in another catalog
    TAddDiskForm& f = Open(0, old);
    // When updating, the catalog is the one holding the disk, whatever is selected in the tree.
    EXPECT_EQ(f.SelectedCatalog(), otherNode);
}

TEST_F(AddDiskTest, SeveralMatchesOpenTheChooser) {
    TTreeNode* a = CatalogueDisk("/media/stick", "First");
    TTreeNode* b = CatalogueDisk("/media/stick", "Second");
    // A disk on another drive, so that the chooser is seen to list only the two matches.
    CatalogueDisk("/", "Unrelated");
    std::vector<QString> listed;
    int answer = TDiskSelectForm::kCancel;
    SetDialogRunner([&](QDialog& dialog) {
        auto* chooser = qobject_cast<TDiskSelectForm*>(&dialog);
        EXPECT_NE(chooser, nullptr);
        // Returning 2 for any other dialog keeps the runner from using a null pointer after the
        // failed expectation.
        if (!chooser) return 2;
        chooser->FormShow();
        listed.clear();
        for (int i = 0; i < chooser->DisksListView->ItemCount(); ++i)
            listed.push_back(chooser->CellText(i, 0));
        // Row 1 is "Second", so the kUpdate answer below picks b, not the first match.
        chooser->DisksListView->FocusItem(1, false);
        return answer;
    });
    TAddDiskForm& f = Open();
    Click("/media/stick");
    // Before OK, the first of the two matches is taken as the disk to update.
    EXPECT_EQ(f.UpdateNode, a);
    ASSERT_EQ(f.DiskCandidates.size(), 2u);

    f.OKBtnClick(); // Cancel keeps the dialog open
    EXPECT_EQ(listed, (std::vector<QString>{"First", "Second"}));
    EXPECT_TRUE(f.isVisible());

    answer = TDiskSelectForm::kAddAsNew;
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    EXPECT_EQ(f.UpdateNode, nullptr);
    // Both matching disks are counted, even though the medium is added as new.
    EXPECT_EQ(f.SameDiskCount, 2);

    TAddDiskForm& g = Open();
    Click("/media/stick");
    answer = TDiskSelectForm::kUpdate;
    // Copy is off in this form, so choosing update brings the question about losing descriptions;
    // Yes goes on.
    messages.Answer(mrYes); // descriptions will be lost: proceed
    g.OKBtnClick();
    EXPECT_EQ(g.result(), 1);
    EXPECT_EQ(g.UpdateNode, b);
    EXPECT_EQ(messages.Shown().at(0).Text,
              "You did not choose to import existing descriptions for the disk you\r\nare "
              "updating. All existing descriptions will be lost! Proceed?");
}

TEST_F(AddDiskTest, UpdateModeShowsFittingDrivesAndConfirmsTheMedium) {
    // The HD and DD diskettes are both 3.5", so both drives fit the disk being updated. Only
    // /media/floppy carries its label and serial.
    TFakeDrive& floppy = drives.Add("/media/floppy", TDriveKind::Removable, mtFloppy35HD);
    floppy.Drive.Label = "DISK1";
    floppy.Drive.Serial = 7;
    drives.Add("/media/floppy2", TDriveKind::Removable, mtFloppy35DD).Drive.Label = "OTHER";
    TTreeNode* old = CatalogueDisk("/media/floppy", "Disk one");
    // With copy on from the settings, OK below asks only about the mismatch, never about losing
    // descriptions.
    store.Edit().KeepCurrentDescriptions = true;
    TAddDiskForm& f = Open(0, old);
    // The medium is mounted, so no prompt to insert it is shown.
    EXPECT_EQ(mediaPrompts, 0);
    EXPECT_EQ(f.windowTitle(), "Update Disk");
    EXPECT_FALSE(f.ImportDescCombo->isHidden());
    EXPECT_TRUE(f.KeepCurrentCheck->isChecked());
    // Every 3.5" diskette drive fits a 3.5" diskette; nothing else does.
    EXPECT_FALSE(f.ButtonFor("/media/floppy")->isHidden());
    EXPECT_FALSE(f.ButtonFor("/media/floppy2")->isHidden());
    EXPECT_TRUE(f.ButtonFor("/")->isHidden());
    EXPECT_TRUE(f.ButtonFor("/media/stick")->isHidden());
    EXPECT_FALSE(f.EmptyDriveLabel->isVisibleTo(&f));
    // The medium was found where it is mounted.
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/media/floppy"));
    EXPECT_EQ(f.UpdateNode, old);
    EXPECT_EQ(Status(), "Floppy 3.5\" HD (/media/floppy), media match confirmed, ready to update");
    // Another diskette is not the one being updated.
    Click("/media/floppy2");
    EXPECT_EQ(f.UpdateNode, old);
    EXPECT_EQ(Status(),
              "Floppy 3.5\" DD (/media/floppy2), does NOT match the media selected for update");
    // No keeps the dialog open; Yes then accepts with the old disk still the one to update.
    messages.Answer(mrNo);
    f.OKBtnClick();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(messages.Shown().at(0).Caption, "Warning");
    EXPECT_EQ(messages.Shown().at(0).Text,
              "Properties of selected media do not match properties of the disk you are "
              "updating!\rThis may be right if you have formatted media since it has been last "
              "catalogued.\r\rAre you sure you want to replace data for \"Disk one\" with the "
              "selected media?");
    messages.Answer(mrYes);
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    EXPECT_EQ(f.UpdateNode, old);
}

TEST_F(AddDiskTest, UpdateWithoutMediumClosesAtOnce) {
    TTreeNode* old = CatalogueDisk("/media/stick", "Stick");
    // The serial no longer matches, so no mounted medium is the disk, and the media prompt comes
    // up.
    drives.Get("/media/stick")->Drive.Serial = 1; // another stick is in
    TAddDiskForm& f = Open(0, old);
    // The runner cancels the prompt, so the form closes with result 2 without ever being shown.
    EXPECT_EQ(mediaPrompts, 1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), 2);
}

TEST_F(AddDiskTest, UpdateMatchAndLossOfDescriptions) {
    TTreeNode* old = CatalogueDisk("/media/stick", "Stick");
    store.Edit().KeepCurrentDescriptions = false;
    TAddDiskForm& f = Open(0, old);
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/media/stick"));
    EXPECT_EQ(Status(), "Removable drive (/media/stick), media match confirmed, ready to update");
    EXPECT_FALSE(f.OptionsPanel->isVisibleTo(&f));
    // No to the loss question does not close the dialog. It opens the options panel with Advanced
    // pressed, so copy can be ticked; after that, OK goes through without asking again, one
    // message in all.
    messages.Answer(mrNo);
    f.OKBtnClick();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.OptionsPanel->isVisibleTo(&f));
    EXPECT_TRUE(f.AdvancedBtn->isChecked());
    f.KeepCurrentCheck->setChecked(true);
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    EXPECT_EQ(messages.Shown().size(), 1u);
}

TEST_F(AddDiskTest, NoFittingDriveShowsTheEmptyLabel) {
    // No drive is of the tape's type, so in update mode every button is hidden and the empty label
    // shows.
    TTreeNode* old = CatalogueDisk("/media/stick", "Tape");
    static_cast<TDiskRecord*>(old->Data)->MediaType = mtTape;
    // The form is prepared but not shown, so visibility is read with isVisibleTo rather than
    // isVisible.
    form = std::make_unique<TAddDiskForm>();
    form->AddMode = 0;
    form->UpdateNode = old;
    form->PrepareForm(nullptr);
    EXPECT_TRUE(form->EmptyDriveLabel->isVisibleTo(form.get()));
    const int oneRow = form->DriveArea->height();
    form->AddMode = 1;
    for (int i = 0; i < 12; ++i)
        drives.Add(QStringLiteral("/media/m%1").arg(i), TDriveKind::Fixed);
    form = std::make_unique<TAddDiskForm>();
    form->PrepareForm(nullptr);
    EXPECT_FALSE(form->EmptyDriveLabel->isVisibleTo(form.get()));
    EXPECT_GT(form->DriveArea->height(), oneRow); // 15 drives on an 800-pixel-wide screen or less
}

TEST_F(AddDiskTest, OptionsFromAndToTheSettings) {
    {
        // Set in a block so the edits are done before the form reads the settings.
        TSettings& s = store.Edit();
        s.SetDescSourceEnabled(dsFileIdDiz, true);
        s.SetDescSourceEnabled(dsArchiveComment, false);
        s.BrowseInsideArchives = false;
        s.EjectMediaAfterScan = false;
    }
    TAddDiskForm& f = Open();
    EXPECT_TRUE(f.ImportDizCheck->isChecked());
    EXPECT_FALSE(f.ImportCommentCheck->isChecked());
    EXPECT_FALSE(f.BrowseArchiveCheck->isChecked());
    EXPECT_FALSE(f.EjectMediaCheck->isChecked());
    EXPECT_FALSE(f.KeepCurrentCheck->isChecked());
    EXPECT_FALSE(f.DefaultCheck->isChecked());
    // Browsing inside archives is off, so the archive options below it are disabled.
    EXPECT_FALSE(f.ArchiveDescOnly->isEnabled());
    EXPECT_FALSE(f.ArchiveQuickScan->isEnabled()); // add mode
    // A checked comment box checks browsing; unchecking browsing unchecks it.
    f.ImportCommentCheck->click();
    EXPECT_TRUE(f.BrowseArchiveCheck->isChecked());
    EXPECT_TRUE(f.ArchiveDescOnly->isEnabled());
    f.BrowseArchiveCheck->click();
    EXPECT_FALSE(f.ImportCommentCheck->isChecked());
    f.ImportCommentCheck->click();

    // OK with "Save as default" writes the boxes back.
    store.Modified = false;
    Click("/media/stick");
    f.DefaultCheck->setChecked(true);
    f.EjectMediaCheck->setChecked(true);
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    // Hiding the form after OK keeps it from staying on screen while the next Open replaces it.
    f.hide();
    EXPECT_TRUE(store.Modified);
    EXPECT_TRUE(Settings().EjectMediaAfterScan);
    EXPECT_TRUE(Settings().DescSourceEnabled(dsArchiveComment));
    EXPECT_TRUE(Settings().BrowseInsideArchives);

    // Cancel writes nothing.
    store.Modified = false;
    TAddDiskForm& g = Open();
    g.DefaultCheck->setChecked(true);
    g.EjectMediaCheck->setChecked(false);
    // reject writes nothing even with Save as default checked, so EjectMediaAfterScan keeps the
    // true saved above.
    g.reject();
    EXPECT_FALSE(store.Modified);
    EXPECT_TRUE(Settings().EjectMediaAfterScan);
}

TEST_F(AddDiskTest, DriveKeysSelectDrives) {
    TAddDiskForm& f = Open();
    f.DiskName->setFocus();
    // A plain letter typed into the name is the name's.
    QTest::keyClick(f.DiskName, Qt::Key_S);
    EXPECT_EQ(f.CurrentButton, nullptr);
    QTest::keyClick(f.DiskName, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/media/stick"));
    // On the catalog list a plain key is enough; Ctrl is not a drive key.
    QTest::keyClick(f.DatabaseList, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/media/stick"));
    QTest::keyClick(f.DatabaseList, Qt::Key_D);
    EXPECT_EQ(f.CurrentButton, f.ButtonFor(dir.Path()));
}

TEST_F(AddDiskTest, VirtualRootFromTheFolderBrowser) {
    QDir(dir.Path()).mkpath("photos/2020");
    QString chosen = dir.Path() + "/photos";
    QString lockedTo;
    QString openedAt;
    bool rootExpanded = false;
    // The runner records how the browser was opened: the drive it is locked to, the path it starts
    // at and whether the root is expanded. It then cancels with 2 when chosen is empty, or opens
    // chosen and accepts with 1.
    SetDialogRunner([&](QDialog& dialog) {
        auto* browser = qobject_cast<TBrowseFolderForm*>(&dialog);
        EXPECT_NE(browser, nullptr);
        if (!browser) return 2;
        EXPECT_EQ(browser->windowTitle(), "Select virtual root folder");
        EXPECT_TRUE(browser->ReadOnlyMode);
        // Only the selected drive is offered, opened at its root, expanded.
        TDirTree* tree = browser->DirTree;
        lockedTo = tree->SelectDrive;
        EXPECT_EQ(tree->TreeModel()->rowCount(), 1);
        openedAt = tree->GetSelectedPath();
        rootExpanded = tree->isExpanded(tree->TreeModel()->index(0, 0));
        if (chosen.isEmpty()) return 2;
        tree->OpenPath(chosen);
        return 1;
    });
    TAddDiskForm& f = Open();
    // The folder is looked for on the selected drive: none, no browser.
    EXPECT_FALSE(f.VirtualRootCheck->isEnabled());

    Click(dir.Path());
    ASSERT_TRUE(f.VirtualRootCheck->isEnabled());
    f.VirtualRootCheck->click();
    EXPECT_EQ(lockedTo, dir.Path());
    // The browser starts at the drive's root, with a trailing slash.
    EXPECT_EQ(openedAt, dir.Path() + "/");
    EXPECT_TRUE(rootExpanded);
    // The picked folder is kept with a trailing slash.
    const QString root = dir.Path() + "/photos/";
    EXPECT_EQ(f.CurrentButton, f.ButtonFor(dir.Path()));
    EXPECT_EQ(f.CurrentButton->VirtualRoot, root);
    EXPECT_TRUE(f.VirtualRootCheck->isChecked());
    EXPECT_TRUE(f.VirtualRootLabel->isEnabled());
    EXPECT_EQ(f.VirtualRootLabel->text(), root);
    EXPECT_EQ(f.DiskName->text(), "photos");      // the folder's name, not the volume's
    EXPECT_FALSE(f.EjectMediaCheck->isEnabled()); // a hard disk is not ejected
    // A virtual disk is marked "Virtual" before the drive kind, and keeps the drive's serial.
    EXPECT_EQ(Status(), "Virtual Hard disk (" + dir.Path() +
                            "), Serial num: 0BAD-F00D, not found in catalog");
    // Closed, the browser is free of the drive again.
    EXPECT_TRUE(GetBrowseFolderForm().DirTree->SelectDrive.isEmpty());

    // Opened again, it starts at the root, not at the last folder picked.
    f.VirtualRootCheck->click(); // unchecks
    EXPECT_TRUE(f.CurrentButton->VirtualRoot.isEmpty());
    openedAt.clear();
    f.VirtualRootCheck->click();
    EXPECT_EQ(openedAt, dir.Path() + "/");
    EXPECT_EQ(f.CurrentButton->VirtualRoot, root);
    f.VirtualRootCheck->click(); // unchecks

    // From the "/" drive a folder of another drive cannot be picked: the
    // choice stays on "/" and the drive stays selected.
    Click("/");
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/"));
    f.VirtualRootCheck->click();
    EXPECT_EQ(lockedTo, "/");
    EXPECT_EQ(f.CurrentButton, f.ButtonFor("/"));
    EXPECT_TRUE(f.CurrentButton->VirtualRoot.isEmpty());
    EXPECT_TRUE(f.ButtonFor(dir.Path())->VirtualRoot.isEmpty());
    EXPECT_FALSE(f.VirtualRootCheck->isChecked());

    // The drive's root itself means the whole drive.
    Click(dir.Path());
    // The drive's root as the folder clears the virtual root: the label reads "(none)" and the
    // name goes back to the label's "Data".
    chosen = dir.Path();
    f.VirtualRootCheck->click();
    EXPECT_TRUE(f.CurrentButton->VirtualRoot.isEmpty());
    EXPECT_FALSE(f.VirtualRootCheck->isChecked());
    EXPECT_EQ(f.VirtualRootLabel->text(), "(none)");
    EXPECT_EQ(f.DiskName->text(), "Data");
    // Cancel in the browser: none either.
    chosen.clear();
    f.VirtualRootCheck->click();
    EXPECT_FALSE(f.VirtualRootCheck->isChecked());
    // Deselecting the drive disables the check box again.
    Click(dir.Path());
    EXPECT_EQ(f.CurrentButton, nullptr);
    EXPECT_FALSE(f.VirtualRootCheck->isEnabled());
}

TEST_F(AddDiskTest, VirtualDiskMatchesItsFolder) {
    QDir(dir.Path()).mkpath("photos");
    // The disk is catalogued on the data drive and marked virtual, with the photos folder as its
    // root.
    TTreeNode* node = CatalogueDisk(dir.Path(), "Photos");
    auto* disk = static_cast<TDiskRecord*>(node->Data);
    disk->KindFlags |= kfVirtual;
    SetRecordText(disk->VirtualRoot, (dir.Path() + "/photos/").toStdString());
    SetDialogRunner([&](QDialog& dialog) {
        static_cast<TBrowseFolderForm&>(dialog).DirTree->OpenPath(dir.Path() + "/photos");
        return 1;
    });
    TAddDiskForm& f = Open();
    Click(dir.Path());
    // The whole drive is not the virtual disk; picking the disk's folder then makes it match.
    EXPECT_EQ(f.UpdateNode, nullptr); // a whole drive is not the virtual disk
    f.VirtualRootCheck->click();
    EXPECT_EQ(f.UpdateNode, node);

    // Updating it: the drive holding the folder is found, and its button
    // gets the disk's folder.
    TAddDiskForm& g = Open(0, node);
    EXPECT_EQ(g.CurrentButton, g.ButtonFor(dir.Path()));
    EXPECT_EQ(g.CurrentButton->VirtualRoot, dir.Path() + "/photos/");
    EXPECT_TRUE(g.VirtualRootCheck->isChecked());
    EXPECT_TRUE(g.MediaMatches());
    EXPECT_EQ(Status(),
              "Virtual Hard disk (" + dir.Path() + "), media match confirmed, ready to update");
}

// The status line is never cut: whatever a drive's text, the dialog is
// wide enough for it. A status bar keeps 6 pixels on the left and 12 on the
// right of its message.
TEST_F(AddDiskTest, StatusLineShowsWhole) {
    // A long mount path makes the longest status text among these drives.
    drives.Add("/media/alice/Holiday photos 2024", TDriveKind::Removable, mtRemovable).Drive.Label =
        "HOLIDAY";
    TTreeNode* old = CatalogueDisk("/media/stick", "Holiday stick");
    const auto fits = [this](const char* what) {
        QApplication::processEvents();
        const int text = form->StatusBar->fontMetrics().horizontalAdvance(Status());
        // 18 is the 6 and 12 pixels the status bar keeps around its message, so the text must fit
        // in the width minus 18.
        EXPECT_LE(text, form->StatusBar->width() - 18) << what << ": " << Status().toStdString();
    };
    TAddDiskForm& f = Open();
    fits("no drive");
    Click("/media/stick");
    EXPECT_TRUE(Status().endsWith("already exists in catalog"));
    fits("found");
    // The width once a drive is selected; the longer text of the next drive must not change it.
    const int width = f.width();
    Click("/media/alice/Holiday photos 2024");
    EXPECT_TRUE(Status().endsWith("not found in catalog"));
    fits("long mount point");
    // The dialog was wide enough from the start: it does not jump.
    EXPECT_EQ(f.width(), width);
    // The stick's disk is updated from another drive, so the status gives the mismatch message
    // with the long path.
    TAddDiskForm& g = Open(0, old);
    Click("/media/alice/Holiday photos 2024");
    EXPECT_EQ(g.CurrentButton, g.ButtonFor("/media/alice/Holiday photos 2024"));
    EXPECT_TRUE(Status().endsWith("does NOT match the media selected for update"));
    fits("update");
}

TEST_F(AddDiskTest, DriveCaptionsShowWholeUnderTheirButtons) {
    drives.Add("/mnt/common", TDriveKind::Fixed, mtHardDisk).Drive.Label = "";
    drives.Add("/media/alice/Holiday photos", TDriveKind::Removable, mtRemovable).Drive.Label = "";
    drives.Add("/run/media/alice/0A1B-2C3D", TDriveKind::Removable, mtRemovable).Drive.Label = "";
    drives.Add("/srv/backup", TDriveKind::Remote, mtNetwork).Drive.Label = "BACKUP_VOLUME_2024";
    // Too long for two lines in the widest column: it takes three.
    drives.Add("/mnt/sandbox/testing/model_tools_env/v1/python", TDriveKind::Fixed, mtHardDisk)
        .Drive.Label = "";
    // The last in the list, so that its two lines are in the last row.
    drives.Add("/var/run/media/bob/External disk", TDriveKind::Removable, mtRemovable).Drive.Label =
        "";
    TAddDiskForm& f = Open();
    // The three drives from SetUp and the six added here.
    ASSERT_EQ(f.DriveButtons.size(), 9u);
    QList<QRect> taken;
    for (TDriveButton* b : f.DriveButtons) {
        const QString caption = b->Caption;
        // Every character of the caption is shown, only broken into lines.
        QString shown = b->Label->text();
        // Underline tags mark the shortcut letter, and <br> breaks the caption into lines.
        // Removing them, decoding &amp; and dropping spaces on both sides gives the caption's
        // characters, whatever spaces a line break dropped.
        shown.remove(QStringLiteral("<u>")).remove(QStringLiteral("</u>"));
        shown.replace(QStringLiteral("<br>"), QString());
        shown.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QString expected = caption;
        expected.remove(QLatin1Char(' '));
        shown.remove(QLatin1Char(' '));
        EXPECT_TRUE(shown.startsWith(expected))
            << caption.toStdString() << " shown as " << b->Label->text().toStdString();
        EXPECT_FALSE(b->Label->text().contains(QChar(0x2026))) << caption.toStdString();
        // The label's text fits it, and no label runs into another caption
        // or button.
        EXPECT_LE(b->Label->sizeHint().width(), b->Label->width()) << caption.toStdString();
        EXPECT_LE(b->Label->sizeHint().height(), b->Label->height()) << caption.toStdString();
        const QRect label = b->Label->geometry();
        // Each label lies inside the drive area, and none touches the labels and buttons placed
        // before it.
        EXPECT_TRUE(f.DriveArea->rect().contains(label)) << caption.toStdString();
        for (const QRect& other : taken)
            EXPECT_FALSE(label.intersects(other)) << caption.toStdString();
        // Both the label and its button are added, so a later label overlapping either one fails.
        taken << label << b->geometry();
    }
}
