// The user list over a real main window with two catalogs, and the column
// setup of the five record lists through the registry.
#include "results/UserList.h"
#include "core/CatalogReader.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "platform/gui/WindowPlaces.h"
#include "results/ColumnsSetup.h"
#include "results/CompareForm.h"
#include "results/ReportSources.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserListWiring.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {

// Each test opens its own main window through Open() or MakeForm; the fixture only adds the
// revision marker before and, after, checks that destroying the form took the user list and the
// column setup with it.
class TUserListTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
    }
    // The form goes first so the two window globals are already null when the hooks are put back
    // to their defaults for the next test.
    void TearDown() override {
        m_form.reset(); // frees the user list and the column setup with it
        EXPECT_EQ(UserListForm, nullptr);
        EXPECT_EQ(ColumnsForm, nullptr);
        // Put back to default-constructed hooks, so a lambda a test installed, such as the
        // SetCategory one that captures locals by reference, is not left behind after that test
        // ends.
        UserListHooks() = TUserListHooks{};
        ColumnListHooks() = TColumnListHooks{};
        ItemWindowHooks() = TItemWindowHooks{};
        TMainFormTest::TearDown();
    }

    // The window with catalogs "Sample" and "Second", the user list and
    // the column setup installed.
    TMainForm& Open() {
        // Both catalogs are written into the test's own directory from the same sample, so
        // "Sample" and "Second" hold the same names ("Disk one", "Alpha", "Beta", "readme.txt"),
        // and only the catalog tells their records apart.
        TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"), "Sample"),
                                    WriteSampleCatalog(m_dir.File("Second.ctf"), "Second")});
        InstallCatalogCommands(&form);
        InstallItemCommands(form);
        InstallUserList(form);
        return form;
    }
    // Linear search by caption; the first node whose text matches wins, and nullptr comes back
    // when none does.
    TTreeNode* Catalog(const std::string& name) {
        for (int i = 0; i < m_form->Nodes.Count(); ++i)
            if (m_form->Nodes.Item(i)->Text() == name) return m_form->Nodes.Item(i);
        return nullptr;
    }
    // A file record of a catalog's disk root or of one of its folders.
    TFileRecord* File(const std::string& catalog, const std::string& folder,
                      const std::string& name) {
        // Callers name catalogs that Open() created, so the first child, the disk, is dereferenced
        // without a check.
        TTreeNode* disk = Catalog(catalog)->Item(0);
        // Subfolders are loaded only when a folder is named, because Child can find "Alpha" or
        // "Beta" only once the disk's subfolders are in the tree.
        if (!folder.empty()) LoadSubfolders(disk, false, false);
        TTreeNode* owner = folder.empty() ? disk : Child(disk, folder);
        // The file chain is filled on demand, so it is loaded before walking from the owner's
        // record through Next; a name not in the chain gives nullptr.
        LoadFileList(owner);
        for (TFileRecord* f = owner->Data->Next; f; f = f->Next)
            if (f->Name() == name) return f;
        return nullptr;
    }
    // The invariant every change to the list must keep: the record at index i carries
    // ListSlotFor(i) in its user-list slot, and the view shows exactly as many rows as the list
    // holds.
    static void ExpectSlotsFollowIndexes(const TUserListForm& list) {
        for (size_t i = 0; i < list.List.size(); ++i)
            EXPECT_EQ(list.List[i]->ListSlots[slotUserList], ListSlotFor(int(i))) << i;
        EXPECT_EQ(list.UserListView->ItemCount(), int(list.List.size()));
    }
    // Captions are read through the view row by row, so the result shows the list's current sort
    // order and not the order records were added in.
    QStringList Names(const TUserListForm& list) {
        QStringList names;
        for (int row = 0; row < int(list.List.size()); ++row)
            names << GetListItemCaption(list.UserListView, row);
        return names;
    }
};

TEST_F(TUserListTest, AddsFromTheMainListOnceRemovesAndClears) {
    TMainForm& form = Open();
    // The toolbar's Add to User List takes the list's selected rows but "..".
    TTreeNode* beta = Child(Catalog("Sample")->Item(0), "Beta");
    // Selecting Beta lists it in the main list at once; the toolbar button is enabled only after
    // UpdateCommands has looked at the selection and the focused row.
    form.DBTree->SetSelected(beta);
    ASSERT_EQ(form.ListedNode, beta);
    form.ListView->setFocus();
    form.ListView->SelectRange(0, form.ListView->ItemCount() - 1);
    form.ListView->FocusItem(1, false);
    form.UpdateCommands(ucAll);
    QToolButton* add = form.findChild<QToolButton*>(QStringLiteral("ButtonAddList"));
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(UserListForm);
    TUserListForm& list = *UserListForm;
    // All rows were selected, row 0 included, yet only the two files arrive.
    EXPECT_EQ(Names(list), (QStringList{"b1", "b2"}));
    // A drag from the list or the tree is dropped through the same button.
    EXPECT_EQ(UserListDropButton(form.ListView->DetailsView()->viewport()), add);
    EXPECT_EQ(UserListDropButton(form.DBTree), add);
    EXPECT_EQ(UserListDropButton(list.UserListView), nullptr);

    // Records of the other catalog join; one already there is skipped.
    AddRecordsToUserList({File("Second", "", "readme.txt"), File("Second", "Alpha", "a1.doc"),
                          File("Sample", "Beta", "b2"), Catalog("Second")->Item(0)->Data});
    // Four records were offered and b2 was already listed, so three join and the count goes from 2
    // to 5; the expected order sorts "Disk one" ahead of the lowercase names.
    EXPECT_EQ(Names(list), (QStringList{"Disk one", "a1.doc", "b1", "b2", "readme.txt"}));
    ExpectSlotsFollowIndexes(list);
    EXPECT_EQ(list.StatusPanels[0]->text(), "Total items: 5");

    // The same header twice reverses the order; another sorts ascending.
    list.ColumnClick(0);
    // The list was already sorted by column 0, so this single click is the second on that header
    // and reverses all five rows.
    EXPECT_EQ(Names(list), (QStringList{"readme.txt", "b2", "b1", "a1.doc", "Disk one"}));
    ExpectSlotsFollowIndexes(list);
    // Sorting by size puts the disk, which has no size, at one end, so only the four files after
    // it are compared; SortReverse is reset for the new column.
    list.ColumnClick(2); // size: the disk has none
    EXPECT_FALSE(list.SortReverse);
    EXPECT_EQ(Names(list).mid(1), (QStringList{"b1", "b2", "a1.doc", "readme.txt"}));
    ExpectSlotsFollowIndexes(list);

    // Removing rows 1 and 3 renumbers the rest; the removed are free again.
    TItemHeader* removed1 = list.List[1];
    TItemHeader* removed3 = list.List[3];
    list.UserListView->ClearSelection();
    list.UserListView->SelectRange(1, 1);
    list.UserListView->SelectRange(3, 3);
    list.UserListView->FocusItem(3, true);
    // The answer is queued before the click because the confirmation is asked inside DeleteClick;
    // without it the question would get no Yes and nothing would be removed.
    m_messages.Answer(mrYes);
    list.DeleteClick();
    EXPECT_EQ(m_messages.Shown().back().Text, "Remove selected item(s) from the user list?");
    EXPECT_EQ(m_messages.Shown().back().Caption, "Delete items");
    EXPECT_EQ(list.List.size(), 3u);
    EXPECT_EQ(removed1->ListSlots[slotUserList], NoListSlot);
    EXPECT_EQ(removed3->ListSlots[slotUserList], NoListSlot);
    ExpectSlotsFollowIndexes(list);

    // Clear asks, then frees every slot.
    std::vector<TItemHeader*> left = list.List;
    // A No answer must leave all three records; the Yes that follows is taken by Shift+Delete in
    // the view, which asks the clear question and not the delete question.
    m_messages.Answer(mrNo);
    list.ClearClick();
    EXPECT_EQ(list.List.size(), 3u);
    m_messages.Answer(mrYes);
    QTest::keyClick(list.UserListView->DetailsView(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(m_messages.Shown().back().Text, "Remove all items from the user list?");
    EXPECT_TRUE(list.List.empty());
    EXPECT_EQ(list.UserListView->ItemCount(), 0);
    for (TItemHeader* record : left)
        EXPECT_EQ(record->ListSlots[slotUserList], NoListSlot);
    // An empty list disables Clear, and the report source is offered only while at least one
    // record is listed; its first cell is then the name of that record.
    EXPECT_FALSE(list.BtnClear->isEnabled());
    // The report dialog offers the list while it holds records.
    EXPECT_EQ(ReportSource(rsUser).ReportButton, list.BtnReport);
    EXPECT_FALSE(ReportSource(rsUser).Offered());
    AddRecordsToUserList({File("Sample", "Beta", "b1")});
    EXPECT_TRUE(ReportSource(rsUser).Offered());
    EXPECT_EQ(ReportSourceData(ReportSource(rsUser)).CellText(0, 0), "b1");
}

TEST_F(TUserListTest, ClosingACatalogTakesItsRecordsOutAndRenumbers) {
    TMainForm& form = Open();
    // Seven records of both catalogs and of every kind: disk-root files, folder files, a folder, a
    // disk and the root record of "Second".
    AddRecordsToUserList({File("Sample", "", "readme.txt"), File("Second", "", "big.bin"),
                          File("Sample", "Beta", "b1"), File("Second", "Beta", "b2"),
                          Child(Catalog("Sample")->Item(0), "Alpha")->Data,
                          Catalog("Sample")->Item(0)->Data, Catalog("Second")->Data});
    TUserListForm& list = *UserListForm;
    list.show();
    ASSERT_EQ(list.List.size(), 7u);
    std::vector<TItemHeader*> kept;
    // Records of "Second" are found either as its root record or through their disk node; three of
    // the seven pass, in list order.
    for (TItemHeader* record : list.List)
        if (record == Catalog("Second")->Data ||
            DiskNodeOfItem(record) == Catalog("Second")->Item(0))
            kept.push_back(record);
    ASSERT_EQ(kept.size(), 3u);

    // Closing "Sample" must drop its four records, keep the other three in their order and
    // renumber their slots from 0.
    CloseCatalog(Catalog("Sample"), false);
    EXPECT_EQ(list.List, kept);
    ExpectSlotsFollowIndexes(list);
    // Every row still reads (the sanitizer build checks no freed record is
    // touched).
    for (int row = 0; row < int(list.List.size()); ++row)
        for (int column = 0; column < 8; ++column)
            (void)list.UserListView->Model()->data(list.UserListView->Model()->index(row, column),
                                                   Qt::DisplayRole);
    // The window stays open while one catalog is left, and hides once the last one closes.
    EXPECT_TRUE(list.isVisible());
    CloseCatalog(Catalog("Second"), false);
    EXPECT_TRUE(list.List.empty());
    EXPECT_EQ(form.Nodes.Count(), 0);
    EXPECT_FALSE(list.isVisible()); // closed with the last catalog
}

// 40000 records pass the 32768 mark, so the lookups below are sampled on both sides of it and at
// both ends.
TEST_F(TUserListTest, SlotsWrapAt32768AndEveryRecordIsFound) {
    Open();
    TUserListForm& list = *EnsureUserListForm();
    std::vector<TFileRecord*> records;
    // These records belong to no catalog, so the test frees them itself at the end.
    for (int i = 0; i < 40000; ++i)
        records.push_back(NewFileRecord("f"));
    for (TFileRecord* record : records)
        list.AddItem(record);
    EXPECT_EQ(records[39999]->ListSlots[slotUserList], ListSlotFor(39999));
    // FindInList gets only the count and an accessor through the hooks, and must return each
    // record's own index.
    for (int i : {0, 7232, 32767, 32768, 39999})
        EXPECT_EQ(FindInList(records[size_t(i)], slotUserList, hooks::ResultListCount(slotUserList),
                             [](int k) { return hooks::ResultListAt(slotUserList, k); }),
                  i);
    // A moved record takes its source's place.
    TFileRecord* moved = NewFileRecord("moved");
    // Setting an entry through the hook writes the list directly; the original pointer is put back
    // by hand so that the final loop frees exactly the records it made.
    hooks::SetResultListEntry(slotUserList, 32768, moved);
    EXPECT_EQ(list.List[32768], moved);
    list.List[32768] = records[32768];
    FreeFileRecord(moved);
    // Freeing entry 7232 + 32768 through the catalog hooks packs the list.
    hooks::ClearResultListEntry(slotUserList, 40000 - 1);
    hooks::ClearResultListEntry(slotUserList, 7232);
    hooks::PackResultList(slotUserList, 0);
    EXPECT_EQ(list.List.size(), 39998u);
    EXPECT_EQ(list.List[7232], records[7233]);
    EXPECT_EQ(records[7233]->ListSlots[slotUserList], ListSlotFor(7232));
    // The slots are reset and the list emptied before the records are freed, so the list no longer
    // points at any of them when the window is destroyed.
    list.ResetSlots(0);
    list.List.clear();
    for (TFileRecord* record : records)
        FreeFileRecord(record);
}

TEST_F(TUserListTest, ItemDialogsNameTheFileItself) {
    Open();
    TFileRecord* file = File("Sample", "Beta", "b1");
    TItemHeader* folder = Child(Catalog("Sample")->Item(0), "Alpha")->Data;
    AddRecordsToUserList({file, folder});
    TUserListForm& list = *UserListForm;
    TTreeNode* givenNode = nullptr;
    TFileRecord* givenFile = nullptr;
    TExtListView* givenList = nullptr;
    // The set-category dialog as the main window's item commands know it.
    ItemWindowHooks().SetCategory = [&](TExtListView* view, TTreeNode* node, TFileRecord* f) {
        givenList = view;
        givenNode = node;
        givenFile = f;
    };
    // The list sorts what it is given, so the file's row is looked up instead of being assumed.
    const int fileRow = list.List[0] == file ? 0 : 1;
    list.UserListView->FocusItem(fileRow, false);
    list.UpdateButtons(true);
    ASSERT_TRUE(list.BtnSetCat->isEnabled());
    list.BtnSetCat->click();
    EXPECT_EQ(givenList, list.UserListView);
    EXPECT_EQ(givenFile, file);
    // For a file the node stays null and the record itself is passed; the list then has one update
    // request pending.
    EXPECT_EQ(givenNode, nullptr);
    EXPECT_EQ(list.UpdateRequest, 1);

    // Properties likewise; the main window's commands find this list by
    // the button that sent them.
    TFileRecord* propertiesFile = nullptr;
    // An empty optional means the dialog changed nothing.
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode*, TFileRecord* f) {
        propertiesFile = f;
        return std::optional<TItemEdits>();
    };
    list.UpdateButtons(true);
    ASSERT_TRUE(list.BtnProperties->isEnabled());
    list.BtnProperties->click();
    EXPECT_EQ(propertiesFile, file);
    // Any of the list's buttons leads back to its view, and a null sender to no list.
    EXPECT_EQ(ItemWindowHooks().ListOfSender(list.BtnExplorer), list.UserListView);
    EXPECT_EQ(ItemWindowHooks().ListOfSender(nullptr), nullptr);

    // Focusing the folder row turns the call round: its tree node is passed and the file is null.
    list.UserListView->ClearSelection();
    list.UserListView->FocusItem(1 - fileRow, false);
    list.UpdateButtons(true);
    list.SetCategoryClick();
    EXPECT_EQ(givenNode, folder->Node);
    EXPECT_EQ(givenFile, nullptr);
}

// ---------------------------------------------------------------------------
// Column setup

TEST_F(TUserListTest, OpensCentredOnTheMainWindowAndEscClosesIt) {
    // The main window is placed near the screen's corner so that a list centred on the screen
    // could not pass for one centred on the main window.
    TWindowPlacer placer;
    TMainForm& form = Open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Away from the screen's middle, where a window without a place of its
    // own would go.
    form.move(screen.topLeft() + QPoint(40, 40));
    form.resize(700, 500);
    form.show();
    form.activateWindow();
    // The wait matters because the list is centred on the active main window, which must have
    // become active before ShowUserList.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form; }, 5000));

    ShowUserList();
    ASSERT_NE(UserListForm, nullptr);
    ASSERT_TRUE(UserListForm->isVisible());
    const QRect list = UserListForm->frameGeometry();
    // Two pixels of slack for rounding, and the whole frame must stay inside the available screen.
    EXPECT_LE((list.center() - form.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(screen.contains(
        QRect(UserListForm->pos(), UserListForm->size().grownBy(WindowFrame(UserListForm)))));

    QTest::keyClick(UserListForm->UserListView->DetailsView(), Qt::Key_Escape);
    EXPECT_FALSE(UserListForm->isVisible());
    // Shown again where it was.
    ShowUserList();
    // Esc only hides the window, so it comes back at exactly its earlier frame.
    EXPECT_EQ(UserListForm->frameGeometry(), list);
}

TEST(ColumnStateTest, EncodesFiftySixBytesAndRefusesDamage) {
    // After swapping order 0 and 3, byte 0 reads 3 and byte 12 reads 0, so the test expects order
    // entries every 4 bytes and the cleared visible flag 2 at byte 44 + 2.
    TColumnState state = TColumnState::Default();
    std::swap(state.Order[0], state.Order[3]);
    state.Visible[2] = 0;
    const QByteArray bytes = state.Encode();
    ASSERT_EQ(bytes.size(), 56);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[44 + 2], 0);
    EXPECT_EQ(bytes[55], 0);
    EXPECT_EQ(TColumnState::Decode(bytes), state);

    // Damage of four kinds must all be refused: one byte short, one byte long, column 1 at two
    // places, and a column number out of range in the second order entry.
    QByteArray twice = bytes;
    twice[0] = 1; // column 1 at two places
    QByteArray outside = bytes;
    outside[4] = 11;
    for (const QByteArray& damaged : {bytes.left(55), bytes + '\0', twice, outside})
        EXPECT_FALSE(TColumnState::Decode(damaged));
}

TEST_F(TUserListTest, ColumnChoicesOfEveryListSurviveARestart) {
    TMainForm& form = Open();
    ASSERT_TRUE(ColumnsForm);
    EnsureUserListForm();
    // Each list n gets a change of its own, order 0 swapped with n + 1 and the flag at place n + 2
    // cleared, so no two lists can share a state by chance.
    for (int n = 0; n < ColumnListCount; ++n) {
        TColumnState& state = ColumnsForm->States[n];
        std::swap(state.Order[0], state.Order[size_t(n + 1)]);
        state.Visible[size_t(n + 2)] = 0;
        ColumnsForm->ApplyColumns(n);
    }
    // Copied before saving so the comparison after the restart does not read states that saving
    // may have changed.
    TColumnState expected[ColumnListCount];
    for (int n = 0; n < ColumnListCount; ++n)
        expected[n] = ColumnsForm->States[n];
    // Layout 0 is the main list showing disks; the flag is kept by place, so the hidden column is
    // the one at Order[2], and its header section is hidden too.
    ASSERT_EQ(MainListLayout(form.ListView), 0);
    EXPECT_EQ(form.ListView->GetColumnOrder()[0], 1);
    EXPECT_EQ(form.ListView->ColumnWidth(expected[0].Order[2]), 0);
    EXPECT_TRUE(form.ListView->DetailsView()->header()->isSectionHidden(expected[0].Order[2]));

    // Lists 0 and 3 are read back from their views when saved.
    ASSERT_TRUE(ColumnsForm->SaveColumns(-1));
    // Dropping the form frees the user list, so the one after the restart must be built from the
    // stored state.
    m_form.reset();
    ASSERT_EQ(UserListForm, nullptr);

    TMainForm& again = Open();
    for (int n = 0; n < ColumnListCount; ++n)
        EXPECT_EQ(ColumnsForm->States[n], expected[n]) << n;
    // The user list made anew shows its stored layout.
    TUserListForm& list = *EnsureUserListForm();
    // List 3 had places 0 and 4 swapped and place 5 hidden: column 4 leads, the column at place 5
    // is narrowed to zero and its neighbour keeps a width.
    EXPECT_EQ(list.UserListView->GetColumnOrder()[0], 4);
    EXPECT_EQ(list.UserListView->ColumnWidth(expected[3].Order[5]), 0);
    EXPECT_GT(list.UserListView->ColumnWidth(expected[3].Order[6]), 0);

    // List 1 waits until the main list shows files.
    EXPECT_GT(again.ListView->ColumnWidth(expected[1].Order[3]), 0);
    again.DBTree->SetSelected(Catalog("Sample")->Item(0));
    ASSERT_EQ(MainListLayout(again.ListView), 1);
    EXPECT_EQ(again.ListView->GetColumnOrder()[0], 2);
    EXPECT_EQ(again.ListView->ColumnWidth(expected[1].Order[3]), 0);
}

TEST_F(TUserListTest, TheDialogTicksMovesAppliesAndReverts) {
    Open();
    TColumnsForm& dialog = *ColumnsForm;
    TUserListForm& list = *EnsureUserListForm();
    // Picking the row binds the dialog to the list; nothing has been changed yet, so Apply stays
    // disabled.
    dialog.ListBox->setCurrentRow(clUserList);
    ASSERT_EQ(dialog.BoundList, clUserList);
    ASSERT_EQ(dialog.CheckList->count(), 8);
    EXPECT_EQ(dialog.CheckList->item(1)->text(), "Ext");
    EXPECT_FALSE(dialog.ApplyButton->isEnabled());

    // Untick "Ext", move "Name" down one place, apply.
    dialog.CheckList->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(dialog.ApplyButton->isEnabled());
    dialog.CheckList->setCurrentRow(0);
    dialog.DownButton->click();
    EXPECT_EQ(dialog.CheckList->item(0)->text(), "Ext");
    EXPECT_EQ(dialog.CheckList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.CheckList->currentRow(), 1);
    dialog.ApplyButton->click();
    // Applying clears the modified state; the user list now leads with column 1, which stays
    // hidden at width zero.
    EXPECT_FALSE(dialog.Modified());
    EXPECT_EQ(list.UserListView->GetColumnOrder()[0], 1);
    EXPECT_EQ(list.UserListView->ColumnWidth(1), 0);

    // A column shown again fits its caption.
    dialog.CheckList->item(0)->setCheckState(Qt::Checked);
    dialog.CheckList->item(2)->setCheckState(Qt::Unchecked);
    dialog.RevertButton->click();
    EXPECT_EQ(dialog.CheckList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.CheckList->item(2)->checkState(), Qt::Checked);
    dialog.CheckList->item(0)->setCheckState(Qt::Checked);
    dialog.ApplyButton->click();
    EXPECT_GT(list.UserListView->ColumnWidth(1), 0);

    // List 1 while the main list shows disks: the file captions.
    dialog.ListBox->setCurrentRow(clMainFiles);
    EXPECT_EQ(dialog.CheckList->item(1)->text(), "Ext");
    EXPECT_EQ(dialog.BoundView, nullptr);

    // On screen the layouts are not saved.
    dialog.show();
    EXPECT_FALSE(dialog.SaveColumns(-1));
    dialog.hide();
    TRegistryEx reg;
    EXPECT_FALSE(reg.KeyExists(QString::fromLatin1(SettingsKey) + "\\Columns"));
}

} // namespace

namespace {

TEST_F(TUserListTest, TheComparisonAddsItsRecordsAndShowsColumn4OnlyForFiles) {
    Open();
    TFileRecord* file = File("Sample", "Beta", "b1");
    // A single file in list 1; the add button is enabled only after a row is focused and
    // UpdateVerbs has run.
    auto* compare = new TCompareForm;
    CompareForm = compare;
    compare->Compare.Lists[1] = {file};
    compare->ShowList(1);
    compare->CompareListView->FocusItem(0, false);
    compare->UpdateVerbs();
    ASSERT_TRUE(compare->BtnAddList->isEnabled());
    compare->BtnAddList->click();
    ASSERT_TRUE(UserListForm);
    EXPECT_EQ(UserListForm->List, std::vector<TItemHeader*>{file});
    // The comparison view's drops go through its own add button.
    EXPECT_EQ(UserListDropButton(compare->CompareListView->DetailsView()), compare->BtnAddList);

    // Column 4 (the media name) shows only while files are checked.
    ColumnsForm->ApplyColumns(clCompareResults);
    EXPECT_EQ(compare->CompareListView->ColumnWidth(4), 0);
    compare->Compare.Mode = 1;
    ColumnsForm->ApplyColumns(clCompareResults);
    EXPECT_GT(compare->CompareListView->ColumnWidth(4), 0);
    // Once the form is deleted no drop button remains to be found, and a null widget maps to none.
    delete compare;
    EXPECT_EQ(UserListDropButton(nullptr), nullptr);
}

} // namespace

namespace {

TEST_F(TUserListTest, TheSearchResultsAddOnceAndKeepTheirColumnLayout) {
    // Stored before the program starts: the search results without "Time".
    TColumnState stored = TColumnState::Default();
    stored.Visible[4] = 0;
    {
        TRegistryEx reg;
        reg.OpenKey(QString::fromLatin1(SettingsKey) + "\\Columns", true);
        reg.WriteBinary("ListView2", stored.Encode());
        reg.Flush();
    }
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"), "Sample"),
                                WriteSampleCatalog(m_dir.File("Second.ctf"), "Second")});
    InstallCatalogCommands(&form);
    InstallItemCommands(form);
    InstallSearchHooks();
    InstallSearchWindow(&form);
    InstallUserList(form);
    ASSERT_TRUE(SearchForm);
    EXPECT_EQ(SearchForm->FoundList->ColumnWidth(4), 0);

    TFileRecord* b1 = File("Sample", "Beta", "b1");
    TFileRecord* readme = File("Second", "", "readme.txt");
    // b1 is listed before the search so that adding every hit has one duplicate to skip.
    AddRecordsToUserList({b1});
    SearchForm->ByNameCheck->setChecked(true);
    // The pattern "*" matches every record, so b1 of "Sample" and readme.txt of "Second" must both
    // be among the hits.
    SearchForm->NameEdit->setText("*");
    SearchForm->BtnFindClick();
    SearchEngine().WaitForEnd();
    const std::vector<TItemHeader*>& hits = SearchEngine().NormalList.Items();
    ASSERT_NE(std::find(hits.begin(), hits.end(), b1), hits.end());
    ASSERT_NE(std::find(hits.begin(), hits.end(), readme), hits.end());
    // Shown columns fit the hits, not only their captions.
    EXPECT_GE(SearchForm->FoundList->ColumnWidth(7),
              static_cast<QAbstractItemView*>(SearchForm->FoundList->DetailsView())
                  ->sizeHintForColumn(7));
    SearchForm->FoundList->SelectRange(0, SearchForm->FoundList->ItemCount() - 1);
    SearchForm->FoundList->FocusItem(0, false);
    SearchForm->UpdateButtons();
    ASSERT_TRUE(SearchForm->BtnAddList->isEnabled());
    SearchForm->BtnAddList->click();
    TUserListForm& list = *UserListForm;
    // Equal sizes prove b1 was not added twice, since it was already the one record in the list.
    EXPECT_EQ(list.List.size(), hits.size()); // b1 once
    EXPECT_EQ(std::count(list.List.begin(), list.List.end(), b1), 1);
    ExpectSlotsFollowIndexes(list);

    // Closing a catalog takes its records out of both lists.
    CloseCatalog(Catalog("Sample"), false);
    for (TItemHeader* record : list.List)
        EXPECT_EQ(DiskNodeOfItem(record), Catalog("Second")->Item(0));
    ExpectSlotsFollowIndexes(list);
    // The search window and its results are the test's to free; TearDown frees only the form and
    // the hooks.
    delete SearchForm;
    SearchEngine().NormalList.Clear();
}

} // namespace
