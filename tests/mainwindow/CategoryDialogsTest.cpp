// Categories and flags of catalogs and items, the properties sheets and the
// disk-space pie, over small catalogs built in memory or written to a file.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/CategoryLogic.h"
#include "mainwindow/ContextHelp.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/PropertiesForm.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds small catalogs in memory over m_tree and makes the category and properties forms for
// them; the catalog hooks are saved in SetUp and restored in TearDown, with Tree pointing at this
// fixture's tree in between.
class TCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHooks = CatalogHooks();
        CatalogHooks() = TCatalogHooks{};
        CatalogHooks().Tree = &m_tree;
        // Forms made here are freed in TearDown before the catalog nodes are deleted.
        CreateCategoryForms(nullptr, &m_tree);
        CreateAdvDiskForm(nullptr);
    }
    void TearDown() override {
        FreePropertiesForms();
        FreeCategoryForms();
        // Always removes item 0, since each delete drops a top-level node and shifts the rest
        // down.
        while (m_tree.Count() > 0)
            DeleteCatalogNode(m_tree.Item(0));
        CatalogHooks() = m_savedHooks;
        // Cases set these main-window hooks; clearing them keeps them from reaching later cases.
        MainWindowHooks().SearchRunning = nullptr;
        MainWindowHooks().ShowHelpContext = nullptr;
    }

    TTreeNode* AddCatalog(const std::string& name, std::vector<TCategory> categories,
                          std::array<const char*, 3> flags = {nullptr, nullptr, nullptr}) {
        // Flag names come as three texts; a null entry is stored as an empty text.
        TCatalogRecord* cat = NewCatalogRecord();
        cat->Categories = std::move(categories);
        for (int i = 0; i < 3; ++i)
            SetRecordText(cat->FlagNames[i], flags[size_t(i)] ? flags[size_t(i)] : "");
        TTreeNode* node = m_tree.AddChild(nullptr, name, cat);
        cat->Node = node;
        return node;
    }
    TTreeNode* AddDisk(TTreeNode* parent, const std::string& name, uint8_t media = 5,
                       int32_t total = 1000, int32_t free = 400) {
        // Each disk uses 512-byte sectors and 8 sectors a cluster, so 4096 bytes a cluster; the
        // defaults give 1000 clusters with 400 free.
        TDiskRecord* disk = NewDiskRecord();
        disk->MediaType = media;
        disk->BytesPerSector = 512;
        disk->SectorsPerCluster = 8;
        disk->TotalClusters = total;
        disk->FreeClusters = free;
        TTreeNode* node = m_tree.AddChild(parent, name, disk);
        disk->Node = node;
        return node;
    }
    TTreeNode* AddFolder(TTreeNode* parent, const std::string& name, uint8_t categoryFlags = 0) {
        TFolderRecord* f = NewFolderRecord();
        f->CategoryFlags = categoryFlags;
        TTreeNode* node = m_tree.AddChild(parent, name, f);
        f->Node = node;
        // The folder records the disk above its parent, found by DiskNodeOf.
        f->DiskNode = DiskNodeOf(parent);
        return node;
    }
    TFileRecord* AddFile(TTreeNode* owner, const std::string& name, uint8_t categoryFlags = 0) {
        TFileRecord* f = NewFileRecord(name);
        f->Node = owner;
        f->CategoryFlags = categoryFlags;
        // Files hang in a chain from the owner's record through Next; walking to the last null
        // link keeps files in the order added. The count goes to the disk or folder record by the
        // owner's kind.
        TFileRecord** link = &owner->Data->Next;
        while (*link)
            link = &(*link)->Next;
        *link = f;
        if (ItemKind(owner->Data->KindFlags) == ikDisk)
            ++static_cast<TDiskRecord*>(owner->Data)->FileCount;
        else
            ++static_cast<TFolderRecord*>(owner->Data)->FileCount;
        return f;
    }
    static TCatalogRecord* Cat(TTreeNode* node) { return static_cast<TCatalogRecord*>(node->Data); }
    // Category numbers in the catalog's stored order.
    static std::vector<int> Numbers(const TCatalogRecord* cat) {
        std::vector<int> n;
        for (const TCategory& c : cat->Categories)
            n.push_back(c.Number);
        return n;
    }
    // -1 when no category has that name.
    static int NumberOf(const TCatalogRecord* cat, const std::string& name) {
        for (const TCategory& c : cat->Categories)
            if (c.Name == name) return c.Number;
        return -1;
    }

    TTreeNodes m_tree;
    TCatalogHooks m_savedHooks;
    TScriptedMessages m_messages;
};

// Each number n becomes a category named "Cat" followed by n.
std::vector<TCategory> Categories(std::initializer_list<int> numbers) {
    std::vector<TCategory> list;
    for (int n : numbers)
        list.push_back({"Cat" + std::to_string(n), uint8_t(n)});
    return list;
}

// ---------------------------------------------------------------------------
// Numbering

TEST(CategoryNumbering, LowestFreeNumberIgnoresTheNewMark) {
    // The lowest number from 1 that no category uses: 3 for {1, 2, 4}, 1 for none.
    EXPECT_EQ(LowestFreeCategoryNumber({1, 2, 4}), 3);
    // A number with NewCategoryMark added counts as its real number, so 1 and 4 are still taken
    // and 3 is the answer.
    EXPECT_EQ(LowestFreeCategoryNumber({1 + NewCategoryMark, 2, 4 + NewCategoryMark}), 3);
    EXPECT_EQ(LowestFreeCategoryNumber({}), 1);
    // All 31 numbers taken, half of them marked: 0 means none is free.
    std::vector<int> all;
    for (int n = 1; n <= 31; ++n)
        all.push_back(n % 2 ? n : n + NewCategoryMark);
    EXPECT_EQ(LowestFreeCategoryNumber(all), 0);

    // A new category deleted again lands in the set by its real number.
    TCategoryBackup b;
    // MarkRemoved strips the mark before setting the bit, so 31 plus the mark and 5 set bits 31
    // and 5.
    b.MarkRemoved(31 + NewCategoryMark);
    b.MarkRemoved(5);
    EXPECT_EQ(b.RemovedCategories, (1u << 31) | (1u << 5));
    EXPECT_TRUE(b.IsRemoved(31));
    EXPECT_FALSE(b.IsRemoved(0));
}

TEST_F(TCategoryTest, AddGivesTheLowestFreeNumberAndStopsAt31) {
    TTreeNode* cat = AddCatalog("A", Categories({1, 2, 4}));
    TCategoriesForm& f = *CategoriesForm;
    f.InitialCatalog = cat;
    f.FormShow();
    f.CategoryEdit->setText("Three");
    f.AddBtnClick();
    EXPECT_TRUE(f.CategoryEdit->text().isEmpty());
    // Three categories plus "Three" plus 27 more fill all 31 numbers; then the edit is disabled
    // with a notice and Add is off.
    for (int i = 0; i < 27; ++i) {
        f.CategoryEdit->setText(QString("N%1").arg(i));
        f.AddBtnClick();
    }
    EXPECT_EQ(f.CategoryList->count(), 31);
    EXPECT_FALSE(f.CategoryEdit->isEnabled());
    EXPECT_EQ(f.CategoryEdit->text(), "(max. number of categories reached)");
    EXPECT_FALSE(f.AddBtn->isEnabled());
    // Accept writes back: "Three" got 3, the gap between 2 and 4, the numbers run from 1 to 31 and
    // the catalog is marked modified.
    f.accept();
    EXPECT_EQ(NumberOf(Cat(cat), "Three"), 3);
    std::vector<int> numbers = Numbers(Cat(cat));
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 31u);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 31);
    EXPECT_EQ(Cat(cat)->Modified, 1);
}

TEST_F(TCategoryTest, DeleteThenAddReusesTheNumberAndOkPurgesTheOldReferences) {
    TTreeNode* cat = AddCatalog("A", Categories({1, 2, 3, 4, 5, 6}), {"Red", nullptr, nullptr});
    TTreeNode* disk = AddDisk(cat, "D");
    TTreeNode* folder = AddFolder(disk, "F", 5 | UserFlag1);
    TFileRecord* five = AddFile(folder, "five", 5 | UserFlag1);
    TFileRecord* six = AddFile(disk, "six", 6 | UserFlag1);
    TCategoriesForm& f = *CategoriesForm;
    // InitialCatalog may be any node of a catalog, here its disk.
    f.InitialCatalog = disk; // any node of the catalog
    f.FormShow();
    f.CategoryList->setCurrentItem(f.CategoryList->findItems("Cat5", Qt::MatchExactly).at(0));
    // Deleting a category in use asks in a Warning box; Yes confirms.
    m_messages.Answer(mrYes);
    f.DeleteBtnClick();
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Warning");
    f.CategoryEdit->setText("Fresh");
    // "Fresh" reuses 5, the lowest free number after the delete.
    f.AddBtnClick();
    f.accept();
    EXPECT_EQ(NumberOf(Cat(cat), "Fresh"), 5);
    // Items of 5 lost it, kept their flag; others kept everything.
    EXPECT_EQ(five->CategoryFlags, UserFlag1);
    EXPECT_EQ(static_cast<TFolderRecord*>(folder->Data)->CategoryFlags, UserFlag1);
    EXPECT_EQ(six->CategoryFlags, 6 | UserFlag1);
    // The disk holding changed records is marked modified.
    EXPECT_EQ(static_cast<TDiskRecord*>(disk->Data)->Modified, 1);
    // A category added and deleted in the same round asks nothing.
    m_messages.Clear();
    f.FormShow();
    f.CategoryEdit->setText("Brief");
    f.AddBtnClick();
    f.CategoryList->setCurrentItem(f.CategoryList->findItems("Brief", Qt::MatchExactly).at(0));
    f.DeleteBtnClick();
    EXPECT_TRUE(m_messages.Shown().empty());
    f.accept();
    EXPECT_EQ(NumberOf(Cat(cat), "Brief"), -1);
}

TEST_F(TCategoryTest, CancelAfterEditsInTwoCatalogsAsksAndRestoresBoth) {
    TTreeNode* a = AddCatalog("A", Categories({1}), {"Red", nullptr, nullptr});
    TTreeNode* b = AddCatalog("B", Categories({2}));
    Cat(b)->Modified = 1;
    TCategoriesForm& f = *CategoriesForm;
    f.InitialCatalog = a;
    f.FormShow();
    f.CategoryEdit->setText("More");
    f.AddBtnClick();
    // FlagEditExit takes the edited flag name into the form.
    f.FlagEdit[0]->setText("Blue");
    f.FlagEditExit(0);
    f.CatalogCombo->setCurrentIndex(1); // written back into A
    f.CatalogComboChange();
    // After the switch A's record already holds two categories.
    EXPECT_EQ(Cat(a)->Categories.size(), 2u);
    // Nothing edited in B: Cancel still has A's edits to discard.
    m_messages.Answer(mrNo);
    // No keeps the form open with its edits, so more can be added.
    f.reject();
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Discard Changes?");
    f.CategoryEdit->setText("Other");
    f.AddBtnClick();
    // Yes discards: A returns to one category, flag Red and unmodified; B, never edited, keeps its
    // modified value of 1.
    m_messages.Answer(mrYes);
    f.reject();
    EXPECT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(Numbers(Cat(a)), std::vector<int>{1});
    EXPECT_STREQ(Cat(a)->FlagNames[0], "Red");
    EXPECT_EQ(Cat(a)->Modified, 0);
    EXPECT_EQ(Numbers(Cat(b)), std::vector<int>{2});
    EXPECT_EQ(Cat(b)->Modified, 1);
}

TEST_F(TCategoryTest, FlagRemovalAsksAndCopyFromAddsMissingNames) {
    TTreeNode* a = AddCatalog("A", Categories({1, 2}), {"Red", nullptr, nullptr});
    TTreeNode* b = AddCatalog("B", {{"Cat2", 1}, {"Other", 3}});
    TTreeNode* disk = AddDisk(a, "D");
    TFileRecord* file = AddFile(disk, "x", 1 | UserFlag1);
    TCategoriesForm& f = *CategoriesForm;
    f.InitialCatalog = a;
    f.FormShow();
    // Only the first flag has a name, so only its Remove All box is on.
    EXPECT_TRUE(f.CopyBtn->isEnabled());
    EXPECT_TRUE(f.RemoveFlags[0]->isEnabled());
    EXPECT_FALSE(f.RemoveFlags[1]->isEnabled());
    // Emptying a named flag: No puts the name back, Yes checks Remove All.
    f.FlagEdit[0]->clear();
    m_messages.Answer(mrNo);
    f.FlagEditExit(0);
    EXPECT_EQ(f.FlagEdit[0]->text(), "Red");
    f.FlagEdit[0]->clear();
    m_messages.Answer(mrYes);
    f.FlagEditExit(0);
    EXPECT_TRUE(f.RemoveFlags[0]->isChecked());
    // Unchecking it again while the name is empty is not allowed.
    f.RemoveFlags[0]->setChecked(false);
    f.RemoveFlagsClick(0);
    EXPECT_TRUE(f.RemoveFlags[0]->isChecked());
    // F1 on "Copy from" opens its own help page.
    int help = 0;
    MainWindowHooks().ShowHelpContext = [&help](int context) { help = context; };
    // A TContextHelp object is alive for the key press; the context number reaches the
    // ShowHelpContext hook.
    TContextHelp contextHelp;
    f.CopyBtn->setFocus();
    QTest::keyClick(f.CopyBtn, Qt::Key_F1);
    EXPECT_EQ(help, 10706);
    // Copying from B adds only "Other"; Cat2 is already in A by name, so the list grows from 2 to
    // 3.
    f.CopyFromCatalogClick(1);
    EXPECT_EQ(f.CategoryList->count(), 3);
    EXPECT_EQ(f.CategoryList->findItems("Other", Qt::MatchExactly).size(), 1);
    // Away to B and back: the removal survives A's next write-back.
    f.CatalogCombo->setCurrentIndex(1);
    f.CatalogComboChange();
    f.CatalogCombo->setCurrentIndex(0);
    f.CatalogComboChange();
    EXPECT_TRUE(f.RemoveFlags[0]->isChecked());
    f.CategoryEdit->setText("Late");
    f.AddBtnClick();
    // On accept "Other" holds 3, flag name 0 is gone, and the file keeps category 1 but loses
    // UserFlag1.
    f.accept();
    EXPECT_EQ(NumberOf(Cat(a), "Other"), 3);
    EXPECT_EQ(Cat(a)->FlagNames[0], nullptr);
    EXPECT_EQ(file->CategoryFlags, 1);
    (void)b;
}

// Deleting a category of a catalog read from a file: every list is looked
// at, and only those that changed stay in memory.
TEST_F(TCategoryTest, PurgeLoadsAndUnloadsListsOfAStoredCatalog) {
    TTestDir dir;
    const QString file = dir.File("cats.ctf");
    {
        TTreeNode* cat = AddCatalog("Stored", Categories({1, 2}), {"Red", nullptr, nullptr});
        TTreeNode* disk = AddDisk(cat, "D");
        AddFile(disk, "root", 2);
        TTreeNode* keep = AddFolder(disk, "Keep");
        AddFile(keep, "k1", 2 | UserFlag1);
        TTreeNode* hit = AddFolder(disk, "Hit");
        TTreeNode* deep = AddFolder(hit, "Deep");
        AddFile(deep, "d1", 1 | UserFlag1);
        AddFile(deep, "d2", 2);
        // Marked modified before writing; the node is then deleted so the catalog comes back only
        // from the file.
        Cat(cat)->Modified = 1;
        WriteCatalogFile(cat, file, false);
        DeleteCatalogNode(cat);
    }
    // Reopened from the file, no file list is in memory yet and Hit has no child nodes loaded.
    TTreeNode* cat = OpenCatalogFile(m_tree, file);
    TTreeNode* disk = cat->Item(0);
    ASSERT_EQ(disk->Count(), 2);
    EXPECT_EQ(static_cast<TDiskRecord*>(disk->Data)->FilesLoaded, 0);

    // A backup of the categories with category 1 marked removed drives the purge.
    TCategoryBackup backup = MakeCategoryBackup(cat);
    backup.MarkRemoved(1);
    // Refused while a search runs.
    MainWindowHooks().SearchRunning = [] { return true; };
    // Refused while a search runs, and nothing is read: Hit still has no children.
    EXPECT_FALSE(PurgeRemovedReferences(backup));
    TTreeNode* hit = disk->Item(0)->Text() == "Hit" ? disk->Item(0) : disk->Item(1);
    EXPECT_EQ(hit->Count(), 0);
    MainWindowHooks().SearchRunning = nullptr;

    TPurgeStats stats;
    ASSERT_TRUE(PurgeRemovedReferences(backup, &stats));
    // Disk, Keep and Deep read (Hit has no files), two gone again.
    EXPECT_EQ(stats.ListsLoaded, 3);
    // Only Deep had a record with category 1, so it stays loaded and changed while the disk's and
    // Keep's lists are dropped again.
    EXPECT_EQ(stats.ListsUnloaded, 2);
    EXPECT_EQ(stats.RecordsChanged, 1);
    EXPECT_EQ(static_cast<TDiskRecord*>(disk->Data)->FilesLoaded, 0);
    ASSERT_EQ(hit->Count(), 1);
    TTreeNode* deep = hit->Item(0);
    auto* deepRecord = static_cast<TFolderRecord*>(deep->Data);
    EXPECT_EQ(deepRecord->FilesLoaded, 1);
    ASSERT_NE(deepRecord->Next, nullptr);
    // d1 loses category 1 and keeps UserFlag1; d2 keeps category 2.
    EXPECT_EQ(deepRecord->Next->CategoryFlags, UserFlag1);
    EXPECT_EQ(deepRecord->Next->Next->CategoryFlags, 2);
    EXPECT_EQ(static_cast<TDiskRecord*>(disk->Data)->Modified, 1);
    EXPECT_EQ(Cat(cat)->Modified, 1);

    // Saved and read again, the change is there and the rest is as it was.
    WriteCatalogFile(cat, file, false);
    DeleteCatalogNode(cat);
    cat = OpenCatalogFile(m_tree, file);
    // Every list of the disk is loaded, so the walk below sees all four files.
    LoadWholeSubtree(cat->Item(0), true);
    std::vector<int> flags;
    // Collects the flags of each node's file chain, then recurses into its children.
    std::function<void(TTreeNode*)> walk = [&](TTreeNode* n) {
        for (TFileRecord* f = n->Data->Next; f; f = f->Next)
            flags.push_back(f->CategoryFlags);
        for (TTreeNode* c : n->Children())
            walk(c);
    };
    walk(cat->Item(0));
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<int>{2, 2, UserFlag1, 2 | UserFlag1}));
}

// ---------------------------------------------------------------------------
// Set category

TEST_F(TCategoryTest, SetCategoryAcrossTwoCatalogsMarksPartialEntries) {
    TTreeNode* a = AddCatalog("A", {{"Photos", 3}, {"Music", 4}}, {"Done", nullptr, nullptr});
    TTreeNode* b = AddCatalog("B", {{"Music", 7}});
    TFileRecord* a1 = AddFile(AddDisk(a, "DA"), "a1", 4);
    TFileRecord* b1 = AddFile(AddDisk(b, "DB"), "b1", 7);
    TFileRecord* b2 = AddFile(b->Item(0), "b2", 7 | UserFlag2);
    TSetCatForm& f = *SetCatForm;
    // Items from two catalogs: A names Photos 3 and Music 4 and the flag Done; B names Music 7 and
    // no flags.
    f.Items = {a1, b1, b2};
    ASSERT_TRUE(f.FormActivate());
    EXPECT_EQ(f.HeadLabel->text(), "Changing Categories and Flags for 3 selected items");
    QStringList texts;
    for (int i = 0; i < f.CategoryList->count(); ++i)
        texts << f.CategoryList->item(i)->text();
    // Categories merge by name; a star marks a name not every item's catalog has, as with Photos
    // and the Done flag.
    EXPECT_EQ(texts, QStringList({"(no category selected)", "* Photos", "Music"}));
    // All share "Music" though its number differs.
    EXPECT_EQ(f.CategoryList->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(f.FlagsList->item(0)->text(), "* Done");
    // Not grayed: a click checks it rather than graying it first.
    EXPECT_FALSE(f.FlagsList->item(0)->flags() & Qt::ItemIsUserTristate);
    EXPECT_FALSE(f.WarningLabel->isHidden());
    // Apply stays off until something changes; the warning shows because of the starred entries.
    EXPECT_FALSE(f.ApplyBtn->isEnabled());

    f.CategoryList->item(1)->setCheckState(Qt::Checked);
    // Checking one category unchecks the other, so only one is chosen.
    EXPECT_EQ(f.CategoryList->item(2)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(f.ApplyBtn->isEnabled());
    // Confirmed: a1 gets Photos as 3; b1's catalog has no Photos, so its category goes to 0; b2
    // keeps UserFlag2.
    m_messages.Answer(mrYes);
    f.ApplyBtnClick();
    EXPECT_EQ(m_messages.Shown().at(0).Caption, "Apply Changes");
    EXPECT_EQ(a1->CategoryFlags, 3);
    EXPECT_EQ(b1->CategoryFlags, 0);
    EXPECT_EQ(b2->CategoryFlags, UserFlag2); // a flag B does not name stays
    EXPECT_EQ(Cat(a)->Modified, 1);
    EXPECT_EQ(Cat(b)->Modified, 1);
}

TEST_F(TCategoryTest, FlagsApplyWithoutCategoryAndGrayedKeepsEachItemsFlag) {
    TTreeNode* a = AddCatalog("A", {}, {"Seen", "Kept", nullptr});
    TTreeNode* disk = AddDisk(a, "D");
    TFileRecord* x = AddFile(disk, "x", UserFlag2);
    TFileRecord* y = AddFile(disk, "y", UserFlag1);
    TSetCatForm& f = *SetCatForm;
    f.Items = {x, y};
    ASSERT_TRUE(f.FormActivate());
    // No categories: the list is off with a notice. Each flag is set on one item only, so both
    // start partly checked and cycle through three states.
    EXPECT_FALSE(f.CategoryList->isEnabled());
    EXPECT_EQ(f.CategoryList->item(0)->text(), "(No categories are defined)");
    ASSERT_EQ(f.FlagsList->count(), 2);
    EXPECT_EQ(f.FlagsList->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(f.FlagsList->item(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(f.FlagsList->item(1)->flags() & Qt::ItemIsUserTristate);
    EXPECT_TRUE(f.WarningLabel->isHidden());
    // Only the first flag set for both; the second stays grayed.
    f.FlagsList->item(0)->setCheckState(Qt::Checked);
    m_messages.Answer(mrYes);
    f.ApplyBtnClick();
    // Flag 1 is added to both; flag 2, still partly checked, leaves each item's own value.
    EXPECT_EQ(x->CategoryFlags, UserFlag1 | UserFlag2);
    EXPECT_EQ(y->CategoryFlags, UserFlag1);
}

TEST_F(TCategoryTest, NothingDefinedOffersToDefineNow) {
    TTreeNode* a = AddCatalog("A", {});
    TFileRecord* x = AddFile(AddDisk(a, "D"), "x");
    TSetCatForm& f = *SetCatForm;
    f.Items = {x};
    m_messages.Answer(mrYes);
    // With nothing defined FormActivate returns false after asking, and Yes sets DefineNow; the
    // heading uses the singular for one item.
    EXPECT_FALSE(f.FormActivate());
    EXPECT_EQ(m_messages.Shown().at(0).Caption, "No Data Defined");
    EXPECT_TRUE(f.DefineNow);
    EXPECT_EQ(f.HeadLabel->text(), "Changing Categories and Flags for 1 selected item");
}

// ---------------------------------------------------------------------------
// Properties

TEST_F(TCategoryTest, EachKindGetsItsSheet) {
    TTreeNode* cat = AddCatalog("C", {{"Docs", 2}}, {nullptr, "Urgent", nullptr});
    TTreeNode* disk = AddDisk(cat, "Disk");
    TTreeNode* folder = AddFolder(disk, "Folder", 2);
    TFileRecord* file = AddFile(folder, "note.txt", 2 | UserFlag2);
    file->Size = 1234;
    TFileRecord* member = AddFile(folder, "packed.bin");
    member->KindFlags |= kfArchive;
    member->Size = 200;
    member->AccessedOrPackedSize = 50;
    // For an archive member these fields hold the CRC and the packed size, as the sheet shows
    // them.
    member->CreatedOrCrc = 0xBEEF12u;
    TPropertiesForm form;
    struct TCase {
        TTreeNode* Node;
        TItemHeader* Record;
        int Sheet;
        const char* Title;
    } cases[] = {{nullptr, file, TPropertiesForm::FileSheet, "Properties"},
                 {folder, nullptr, TPropertiesForm::DirectorySheet, "Folder info"},
                 {disk, nullptr, TPropertiesForm::DiskSheet, "Disk info"},
                 {cat, nullptr, TPropertiesForm::CatalogSheet, "Catalog info"}};
    // Each kind shows only its own sheet, and the current tab carries its title.
    for (const TCase& c : cases) {
        form.LoadItem(c.Node, c.Record);
        EXPECT_EQ(form.ShownSheet(), c.Sheet);
        int visible = 0;
        for (int i = 0; i < form.Pages->count(); ++i)
            visible += form.Pages->isTabVisible(i);
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(form.Pages->tabText(form.Pages->currentIndex()), c.Title);
    }
    form.LoadItem(nullptr, file);
    EXPECT_EQ(form.Value("File Type:").isEmpty(), false);
    EXPECT_EQ(form.CategoryList[0]->currentText(), "Docs");
    // Only the second flag slot has a name, so the menu has one action with Tag 2, checked because
    // the file carries UserFlag2.
    ASSERT_EQ(form.FlagsMenu[0]->actions().size(), 1);
    EXPECT_EQ(form.FlagsMenu[0]->actions()[0]->property("Tag").toInt(), 2);
    EXPECT_TRUE(form.FlagsMenu[0]->actions()[0]->isChecked());
    // Index 0 of the category list is no category; with the flag unchecked too the edits hold 0
    // and the typed description.
    form.CategoryList[0]->setCurrentIndex(0); // (none)
    form.FlagsMenu[0]->actions()[0]->setChecked(false);
    form.Memo[0]->setPlainText("About the note");
    TPropertiesEdits edits = form.Edits();
    EXPECT_EQ(edits.CategoryFlags, 0);
    EXPECT_EQ(edits.Description, "About the note");

    form.LoadItem(nullptr, member);
    // The CRC shows as eight hex digits with leading zeros; 50 packed of 200 gives a ratio of 25
    // %.
    EXPECT_EQ(form.Value("File CRC:"), "00BEEF12");
    EXPECT_EQ(form.Value("Compressed Size:"), "50 B  (ratio: 25 %)");
    // With size 0 no ratio is shown, and a packed size of 0 reads as unknown.
    member->AccessedOrPackedSize = 7;
    member->Size = 0;
    form.LoadItem(nullptr, member);
    EXPECT_EQ(form.Value("Compressed Size:"), "7 B"); // no ratio of nothing
    member->AccessedOrPackedSize = 0;
    form.LoadItem(nullptr, member);
    EXPECT_EQ(form.Value("Compressed Size:"), "(unknown)");

    // Virtual root row only for a virtual disk.
    form.LoadItem(disk, nullptr);
    EXPECT_FALSE(form.RowShown("Virtual Root Folder:"));
    disk->Data->KindFlags |= kfVirtual;
    form.LoadItem(disk, nullptr);
    EXPECT_TRUE(form.RowShown("Virtual Root Folder:"));
}

TEST_F(TCategoryTest, NoCategoriesOrFlagsDisableTheirControls) {
    TTreeNode* cat = AddCatalog("C", {});
    TFileRecord* file = AddFile(AddDisk(cat, "D"), "a");
    TPropertiesForm form;
    form.LoadItem(nullptr, file);
    EXPECT_EQ(form.CategoryList[0]->currentText(), "(no categories defined)");
    EXPECT_FALSE(form.CategoryList[0]->isEnabled());
    // No categories: the list shows a notice and is off, and so is the flags button; the edits
    // carry no category bits and no description value.
    EXPECT_FALSE(form.FlagsBtn[0]->isEnabled());
    EXPECT_EQ(form.Edits().CategoryFlags, 0);
    EXPECT_FALSE(form.Edits().Description.has_value());
}

TEST_F(TCategoryTest, CatalogSheetCountsDisksByMediaGroup) {
    TTreeNode* cat = AddCatalog("C", {});
    // The two disks of media type 10 land in the CD-ROM row: 1000 + 3000 = 4000 clusters of 4096
    // bytes.
    AddDisk(cat, "cd1", 10, 1000, 0);
    AddDisk(cat, "cd2", 10, 3000, 0);
    TTreeNode* v = AddDisk(cat, "virt", 5, 500, 100);
    v->Data->KindFlags |= kfVirtual;
    TPropertiesForm form;
    form.LoadItem(cat, nullptr);
    const double cluster = 512 * 8;
    EXPECT_EQ(form.Value("CD-ROMs:"), "2 (total " + FormatSize(4000 * cluster) + ")");
    // A virtual disk's capacity is its used space.
    EXPECT_EQ(form.Value("Virtual disks:"), "1 (total " + FormatSize(400 * cluster) + ")");
    // Empty groups show 0; labels are matched as the form spells them.
    for (const char* row : {"Hard disks :", "Floppy disks:", "Removable:", "Other:"})
        EXPECT_EQ(form.Value(row), "0") << row;
    // Three disks in all, with 4000 + 400 = 4400 clusters of storage.
    EXPECT_EQ(form.Value("Disks in Catalog:"), "3");
    EXPECT_EQ(form.Value("Total Storage Space:"), FormatSize(4400 * cluster));
}

TEST_F(TCategoryTest, DescriptionWriteBackIsCutOnACharacterBoundary) {
    TTreeNode* cat = AddCatalog("C", {});
    TTreeNode* disk = AddDisk(cat, "D");
    TFileRecord* file = AddFile(disk, "a");
    // Two bytes a character: the limit falls inside none.
    const QString text = "x" + QString(3000, QChar(0xE9));
    ApplyPropertiesEdits(file, std::nullopt, text);
    ASSERT_NE(file->Description, nullptr);
    const std::string stored = file->Description;
    // 1 + 3000 × 2 = 6001 bytes of UTF-8 are cut to 4095 = 1 + 2047 × 2, a whole number of
    // characters; the round trip through QString proves none was split.
    EXPECT_EQ(stored.size(), 4095u);
    EXPECT_EQ(QString::fromUtf8(stored.c_str()).toUtf8().toStdString(), stored);
    // A description sets kfDescribed on the disk and marks it modified; clearing the only
    // description clears the flag again.
    EXPECT_TRUE(disk->Data->KindFlags & kfDescribed);
    EXPECT_EQ(static_cast<TDiskRecord*>(disk->Data)->Modified, 1);
    ApplyPropertiesEdits(file, std::nullopt, QString());
    EXPECT_EQ(file->Description, nullptr);
    EXPECT_FALSE(disk->Data->KindFlags & kfDescribed);
}

// ---------------------------------------------------------------------------
// Disk space

TEST(DiskSpacePie, SlicesAsValues) {
    // Slices are percent and colour; the used colour is the only slice of a full disk and the free
    // colour the only slice of an empty one, free first when both show, and free above capacity
    // counts as 100 % free.
    struct TCase {
        int32_t Total, Free;
        std::vector<std::pair<int, uint32_t>> Slices;
        bool Known;
    } cases[] = {
        {1000, 0, {{100, 0xFF0000}}, true},                  // full
        {1000, 1000, {{100, 0x00D200}}, true},               // empty
        {1000, 750, {{75, 0x00D200}, {25, 0xFF0000}}, true}, // 25 % used
        {0, 0, {}, false},                                   // capacity 0
        {1000, 5000, {{100, 0x00D200}}, true},               // free above capacity
    };
    // One sector a cluster, so the footer's capacity is total × 512 bytes; capacity 0 gives no
    // slices, no used percent and an unknown footer.
    for (const TCase& c : cases) {
        TDiskRecord* disk = NewDiskRecord();
        disk->BytesPerSector = 512;
        disk->SectorsPerCluster = 1;
        disk->TotalClusters = c.Total;
        disk->FreeClusters = c.Free;
        const TDiskSpaceFigures d = DiskSpaceFigures(disk, true);
        std::vector<std::pair<int, uint32_t>> slices;
        for (const TPieSlice& s : d.Slices)
            slices.push_back({s.Value, s.Rgb});
        EXPECT_EQ(slices, c.Slices) << c.Total << "/" << c.Free;
        EXPECT_EQ(d.UsedPercent.has_value(), c.Known);
        EXPECT_EQ(d.Footer, c.Known ? "Total capacity: " + FormatSize(c.Total * 512.0)
                                    : QString("Total capacity: (unknown)"));
        FreeDiskRecord(disk);
    }
}

TEST(DiskSpacePie, LostSpaceOnlyWhenKnownAndNotNegative) {
    TDiskRecord* disk = NewDiskRecord();
    disk->BytesPerSector = 1024;
    disk->SectorsPerCluster = 1;
    disk->TotalClusters = 100;
    disk->FreeClusters = 40; // 60 kB used, no files
    // Lost space is used space minus file sizes: (100 − 40) × 1024 bytes with no files.
    EXPECT_EQ(DiskSpaceFigures(disk, true).LostText, FormatSize(60 * 1024.0));
    // False as the second argument gives unknown, and so does a nonzero ScanFlags.
    EXPECT_EQ(DiskSpaceFigures(disk, false).LostText, "(unknown)");
    disk->ScanFlags = 1;
    EXPECT_EQ(DiskSpaceFigures(disk, true).LostText, "(unknown)");
    disk->ScanFlags = 0;
    // A 100 KiB file exceeds the 60 KiB in use, so the result would be negative and shows as
    // unknown.
    TFileRecord* big = NewFileRecord("big");
    big->Size = 100 * 1024;
    disk->Next = big;
    EXPECT_EQ(DiskSpaceFigures(disk, true).LostText, "(unknown)"); // below zero
    disk->Next = nullptr;
    FreeFileRecord(big);
    FreeDiskRecord(disk);
}

} // namespace
