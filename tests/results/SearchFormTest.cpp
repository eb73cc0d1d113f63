// The search window over the real main window: criteria pages to captured
// criteria, the checks before a search, the scope tree, results and their
// verbs, and a catalog closed while results are shown.
#include "results/SearchForm.h"
#include "components/ExtListView.h"
#include "core/CatalogClose.h"
#include "core/CatalogReader.h"
#include "core/Utils.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "results/ReportGenForm.h"
#include "results/ReportSources.h"
#include "results/SearchEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

class SearchFormTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
    }
    void TearDown() override {
        delete SearchForm;
        SearchEngine().NormalList.Clear();
        SearchEngine().DuplicatesList.Clear();
        SearchEngine().CurrentSlot = 0;
        TMainFormTest::TearDown();
        CatalogHooks() = TCatalogHooks{};
    }
    TSearchForm& Open() {
        MakeForm({WriteSampleCatalog(m_dir.File("sample.ctf"))});
        InstallSearchHooks();
        InstallSearchWindow(m_form.get());
        ShowSearchWindow();
        return *SearchForm;
    }
    void Find(TSearchForm& f) {
        f.BtnFindClick();
        SearchEngine().WaitForEnd();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (TItemHeader* rec : SearchEngine().NormalList.Items())
            names.emplace_back(ItemName(rec));
        return names;
    }
};

TEST_F(SearchFormTest, TheMainWindowsSearchCommandAndItemVerbs) {
    MakeForm({WriteSampleCatalog(m_dir.File("sample.ctf"))});
    InstallCatalogCommands(m_form.get());
    TItemCommands* commands = InstallItemCommands(*m_form);
    InstallSearchHooks();
    InstallSearchWindow(m_form.get());
    ASSERT_NE(SearchForm, nullptr);
    EXPECT_FALSE(SearchForm->isVisible());
    QAction* search = commands->Action("MenuSearch");
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isEnabled());
    search->trigger();
    EXPECT_TRUE(SearchForm->isVisible());
    // Item commands sent from this window act on its list.
    EXPECT_EQ(ItemWindowHooks().ListOfSender(SearchForm->BtnProperties), SearchForm->FoundList);
    EXPECT_EQ(ItemWindowHooks().ListOfSender(m_form->ListView), nullptr);
    EXPECT_TRUE(SearchVerbHooks().ShowProperties != nullptr);
    // The set-category dialog and the user list come after the search
    // window at start-up: its verbs find them when used.
    ASSERT_TRUE(SearchVerbHooks().SetCategory != nullptr);
    ASSERT_TRUE(SearchVerbHooks().AddToUserList != nullptr);
    TExtListView* categorisedFrom = nullptr;
    ItemWindowHooks().SetCategory = [&](TExtListView* list, TTreeNode*, TFileRecord*) {
        categorisedFrom = list;
    };
    std::vector<TItemHeader*> listed;
    ItemWindowHooks().AddToUserList = [&](const std::vector<TItemHeader*>& r) { listed = r; };
    SearchForm->ByNameCheck->setChecked(true);
    SearchForm->NameEdit->setText("b");
    SearchForm->BtnFindClick();
    SearchEngine().WaitForEnd();
    SearchForm->FoundList->FocusItem(0, true);
    SearchForm->FoundList->SelectRange(0, 0);
    SearchForm->RefreshRequests();
    ASSERT_TRUE(SearchForm->BtnSetCat->isEnabled());
    ASSERT_TRUE(SearchForm->BtnAddList->isEnabled());
    SearchForm->BtnSetCat->click();
    SearchForm->BtnAddList->click();
    EXPECT_EQ(categorisedFrom, SearchForm->FoundList);
    EXPECT_EQ(listed, (std::vector<TItemHeader*>{SearchEngine().NormalList.At(0)}));
    ItemWindowHooks() = TItemWindowHooks{};
    SearchVerbHooks() = TSearchVerbHooks{};
}

TEST_F(SearchFormTest, PagesGiveTheCapturedCriteria) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameCombo->setCurrentIndex(nmExact);
    f.NameEdit->setText("Report.txt");
    f.FileCaseCheck->setChecked(true);
    f.AttrHiddenCheck->setCheckState(Qt::Checked);
    f.AttrReadOnlyCheck->setCheckState(Qt::Unchecked);
    f.ByDescCheck->setChecked(true);
    f.DescCheck1->setChecked(true);
    f.BySizeCheck->setChecked(true);
    f.SizeCombo->setCurrentIndex(smBetween);
    f.SizeValue1->setText("1.5");
    f.SizeUnits1->setCurrentIndex(1);
    f.SizeValue2->setText("3");
    f.SizeUnits2->setCurrentIndex(2);
    f.ByDateCheck->setChecked(true);
    f.DateCombo1->setCurrentIndex(2);
    f.DateCombo2->setCurrentIndex(dmAfter);
    f.DatePicker1->setDate(QDate(2020, 5, 6));
    f.DateAllowTollerance->setChecked(true);
    f.DateTollerance->setValue(3);
    f.TimeCombo1->setCurrentIndex(1);
    f.TimePicker1->setTime(QTime(8, 30));
    f.SearchTypeCombo->setCurrentIndex(1);
    f.FoldersCheck->setChecked(false);
    f.ShowSettingsCheck->setChecked(true);
    f.LimitFoundCheck->setChecked(true);
    f.MaxFoundNum->setValue(7);

    const TCriteriaInput in = f.CaptureInput();
    struct TRow {
        const char* Field;
        QVariant Got, Want;
    } rows[] = {
        {"ByName", in.ByName, true},
        {"NameMode", in.NameMode, int(nmExact)},
        {"NameText", in.NameText, "Report.txt"},
        {"NameCaseSensitive", in.NameCaseSensitive, true},
        {"AttrHidden", in.AttrHidden, int(asSet)},
        {"AttrReadOnly", in.AttrReadOnly, int(asClear)},
        {"AttrArchive", in.AttrArchive, int(asEither)},
        {"ByDescription", in.ByDescription, true},
        {"DescMode", in.DescMode, 1},
        {"SizeMode", in.SizeMode, int(smBetween)},
        {"SizeValue1", in.SizeValue1, "1.5"},
        {"SizeUnit2", in.SizeUnit2, 2},
        {"DateKind", in.DateKind, 2},
        {"DateMode", in.DateMode, int(dmAfter)},
        {"Date1", in.Date1, QDate(2020, 5, 6)},
        {"DateTolerance", in.DateAllowTolerance ? in.DateTolerance : -1, 3},
        {"TimeKind", in.TimeKind, 1},
        {"Time1", in.Time1, QTime(8, 30)},
        {"SearchType", in.SearchType, 1},
        {"SearchFolders", in.SearchFolders, false},
        {"MaxFound", in.MaxFound, 7},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(r.Got.toString(), r.Want.toString()) << r.Field;
    // The pages of the checked groups are shown.
    EXPECT_GE(f.PageControl->indexOf(f.SizeSheet), 0);
    EXPECT_LT(f.PageControl->indexOf(f.CategorySheet), 0);
}

TEST_F(SearchFormTest, FileTypeModeFindsTheTypesExtensions) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameCombo->setCurrentIndex(nmFileType);
    EXPECT_TRUE(f.FileTypeCombo->isVisibleTo(&f));
    EXPECT_FALSE(f.NameEdit->isVisibleTo(&f));
    ASSERT_GT(f.FileTypeCombo->count(), 1);
    EXPECT_EQ(f.FileTypeCombo->itemText(0), "(none)");
    m_messages.Answer(mrNo);
    EXPECT_FALSE(f.CheckCriteria()); // no type chosen
    EXPECT_EQ(m_messages.Shown().back().Caption, "Invalid file type field");
    int text = -1;
    for (int i = 1; i < f.FileTypeCombo->count() && text < 0; ++i)
        if (f.FileTypeCombo->itemData(i).toString().split(QChar(1)).contains(".txt")) text = i;
    ASSERT_GE(text, 0);
    f.FileTypeCombo->setCurrentIndex(text);
    EXPECT_TRUE(f.CaptureInput().FileTypeExtensions.contains(QStringLiteral(".txt\x01")));
    Find(f);
    const std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "readme.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "big.bin"), names.end());
}

TEST_F(SearchFormTest, ChecksBeforeTheSearch) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("*.txt"); // part of a name with a wildcard: a mask
    EXPECT_TRUE(f.CheckCriteria());
    EXPECT_EQ(f.NameCombo->currentIndex(), int(nmMask));
    EXPECT_EQ(f.NameEdit->text(), "*.txt");

    f.NameEdit->clear();
    m_messages.Answer(mrYes);
    EXPECT_TRUE(f.CheckCriteria());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Invalid file mask field");
    EXPECT_TRUE(m_messages.Shown()[0].Text.startsWith(
        "You did not enter what name are you searching for.\rWould you like"));
    EXPECT_FALSE(f.ByNameCheck->isChecked());
    m_messages.Answer(mrOk);
    f.BtnFindClick(); // every group switched off
    EXPECT_EQ(m_messages.Texts().last(), "There is no criteria left to search by.");

    f.BySizeCheck->setChecked(true);
    f.SizeCombo->setCurrentIndex(smEqual);
    f.SizeValue1->setText("12x");
    m_messages.Answer(mrOk);
    EXPECT_FALSE(f.CheckCriteria()); // not a number: refused before the search
    EXPECT_FALSE(f.Searching());
}

TEST_F(SearchFormTest, CategoryNamesOfAllCatalogsInOneList) {
    TSearchForm& f = Open();
    QStringList files{WriteSampleCatalog(m_dir.File("second.ctf"), "Second")};
    OpenCatalogs(&files, TOpenSource::ByName);
    ASSERT_EQ(m_form->Nodes.Count(), 2);
    auto* first = static_cast<TCatalogRecord*>(m_form->Nodes.Item(0)->Data);
    auto* second = static_cast<TCatalogRecord*>(m_form->Nodes.Item(1)->Data);
    first->Categories = {{"Music", 1}, {"Text", 2}};
    second->Categories = {{"Text", 5}};
    // b1 of the first catalog is "Text" (2), b2 of the second is "Text" (5).
    f.CreateCategoryList();
    ASSERT_EQ(f.CategoryList->count(), 2);
    EXPECT_EQ(f.CategoryList->item(1)->text(), "Text");
    f.CategoryList->item(1)->setCheckState(Qt::Checked);
    auto setCategory = [&](int catalog, const char* name, uint8_t number) {
        TTreeNode* beta = Child(m_form->Nodes.Item(catalog)->Item(0), "Beta");
        LoadFileList(beta);
        for (TFileRecord* r = beta->Data->Next; r; r = r->Next)
            if (r->Name() == name) r->CategoryFlags = number;
    };
    setCategory(0, "b1", 2);
    setCategory(1, "b2", 5);
    f.ByCategoryCheck->setChecked(true);
    Find(f);
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b1", "b2"}));

    // A name stays checked while some catalog has it.
    first->Categories = {{"Music", 1}};
    f.CreateCategoryList();
    ASSERT_EQ(f.CategoryList->count(), 2);
    EXPECT_EQ(f.CategoryList->item(1)->checkState(), Qt::Checked);
}

TEST_F(SearchFormTest, ScopeTreeSetsTheDiskFlags) {
    TSearchForm& f = Open();
    ASSERT_EQ(f.CatalogTree->topLevelItemCount(), 1);
    QTreeWidgetItem* cat = f.CatalogTree->topLevelItem(0);
    ASSERT_EQ(cat->childCount(), 1);
    TTreeNode* disk = m_form->Nodes.Item(0)->Item(0);
    EXPECT_EQ(cat->child(0)->checkState(0), Qt::Checked);
    cat->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(disk->Data->KindFlags & kfInScope);
    EXPECT_TRUE(TSearchEngine::ScopeOf(m_form->Nodes).empty());
    f.IncludeBtn->click();
    EXPECT_TRUE(disk->Data->KindFlags & kfInScope);
    EXPECT_EQ(f.CatalogTree->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(SearchFormTest, ResultsLocateRemoveAndClear) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("b");
    Find(f);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"big.bin", "Alpha-sub", "Beta", "b1", "b2"}));
    EXPECT_EQ(f.FoundList->ItemCount(), 5);
    EXPECT_TRUE(f.BtnFind->isEnabled());
    EXPECT_FALSE(f.BtnCancel->isEnabled());

    // Locate: the folder is selected in the tree and the file's row focused.
    const int row = int(std::find(names.begin(), names.end(), "b2") - names.begin());
    f.FoundList->FocusItem(row, false);
    f.LocateFocused();
    TTreeNode* beta = Child(m_form->Nodes.Item(0)->Item(0), "Beta");
    EXPECT_EQ(m_form->SelectedNode(), beta);
    EXPECT_EQ(m_form->GetListItemRecord(m_form->ListView, -1), SearchEngine().NormalList.At(row));

    // The selection's refresh waits for the main window's idle pass.
    f.FoundList->ClearSelection();
    EXPECT_EQ(f.SelectionChanged, 1);
    m_form->AppIdle();
    EXPECT_EQ(f.SelectionChanged, 0);
    EXPECT_FALSE(f.BtnDelete->isEnabled());
    f.FoundList->FocusItem(row, false);

    // Verbs other windows carry out get the focused or the selected records.
    std::vector<TItemHeader*> categorised;
    TItemHeader* described = nullptr;
    SearchVerbHooks().SetCategory = [&](const std::vector<TItemHeader*>& r) { categorised = r; };
    SearchVerbHooks().EditDescription = [&](TItemHeader* r) { described = r; };
    f.FoundList->ClearSelection();
    f.FoundList->FocusItem(row, true);
    f.FoundList->SelectRange(0, 1);
    f.RefreshRequests();
    ASSERT_TRUE(f.BtnSetCat->isEnabled());
    EXPECT_FALSE(f.BtnAddList->isEnabled()); // no user list
    f.BtnSetCat->click();
    EXPECT_EQ(categorised, (std::vector<TItemHeader*>{SearchEngine().NormalList.At(0),
                                                      SearchEngine().NormalList.At(1)}));
    f.BtnEditDesc->click();
    EXPECT_EQ(described, SearchEngine().NormalList.At(row));
    SearchVerbHooks() = TSearchVerbHooks{};
    f.FoundList->ClearSelection();
    f.FoundList->FocusItem(row, false);

    // The Report button opens the report dialog on the search results.
    QString reportTitle;
    bool searchChosen = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(ReportGenForm, nullptr);
        searchChosen = ReportGenForm->Sources[rsSearch]->isChecked();
        reportTitle = ReportGenForm->TitleEdit->text();
        ReportGenForm->reject();
    });
    f.BtnReport->click();
    EXPECT_TRUE(searchChosen);
    EXPECT_EQ(reportTitle, "Search Results");

    f.FoundList->ClearSelection();
    f.FoundList->FocusItem(0, false);
    m_messages.Answer(mrYes);
    QTest::keyClick(f.FoundList->DetailsView(), Qt::Key_Delete);
    EXPECT_EQ(f.FoundList->ItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SearchEngine().NormalList.At(i)->ListSlots[0], i);

    TItemHeader* kept = SearchEngine().NormalList.At(0);
    m_messages.Answer(mrYes);
    QTest::keyClick(f.FoundList->DetailsView(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(m_messages.Shown().back().Caption, "Delete all items");
    EXPECT_EQ(f.FoundList->ItemCount(), 0);
    EXPECT_FALSE(InList(kept, 0));
}

TEST_F(SearchFormTest, ClosingTheCatalogEmptiesTheResults) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("a");
    Find(f);
    EXPECT_GT(f.FoundList->ItemCount(), 0);
    CloseCatalog(m_form->Nodes.Item(0), false);
    EXPECT_EQ(SearchEngine().NormalList.Count(), 0);
    EXPECT_EQ(f.FoundList->ItemCount(), 0);
    EXPECT_EQ(f.CatalogTree->topLevelItemCount(), 0);
}

} // namespace

TEST_F(SearchFormTest, DuplicatesModeHasItsOwnListAndKeys) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("b");
    Find(f);
    const int normalRows = SearchEngine().NormalList.Count();
    ASSERT_GT(normalRows, 0);

    ShowSearchWindow(true);
    EXPECT_EQ(f.windowTitle(), "Duplicates Search");
    EXPECT_EQ(f.ByNameCheck->text(), "Search Duplicates by &Name");
    EXPECT_TRUE(f.ByDescCheck->isHidden());
    EXPECT_FALSE(f.ByDuplicatesLabel->isHidden());
    EXPECT_FALSE(f.SearchTypeCombo->isEnabled());
    EXPECT_EQ(SearchEngine().CurrentSlot, 2);
    EXPECT_EQ(f.FoundList->ItemCount(), 0);
    f.ShowSettingsCheck->setChecked(true);
    EXPECT_EQ(f.PageControl->tabText(f.PageControl->indexOf(f.SettingsSheet)),
              "Duplicates Settings");

    // No key: the message, nothing searched.
    for (QCheckBox* box :
         {f.DuplicateNameCheck, f.DuplicateSizeCheck, f.DuplicateAttrCheck, f.DuplicateDateCheck})
        box->setChecked(false);
    f.ByNameCheck->setChecked(false);
    m_messages.Answer(mrOk);
    f.BtnFindClick();
    EXPECT_FALSE(f.Searching());
    EXPECT_EQ(m_messages.Texts().last(),
              "Please select at least one criteria for duplicate files.");

    // Size alone: items of equal size, whatever their names.
    f.DuplicateSizeCheck->setChecked(true);
    Find(f);
    const TFoundList& dups = SearchEngine().DuplicatesList;
    ASSERT_GE(dups.Count(), 2);
    EXPECT_EQ(f.FoundList->ItemCount(), dups.Count());
    EXPECT_EQ(f.CaptureDuplicateKeys().Name, false);
    EXPECT_EQ(SearchEngine().NormalList.Count(), normalRows);
    // The report prints the groups.
    EXPECT_TRUE(ReportSource(rsSearch).Offered());
    EXPECT_EQ(ReportSource(rsSearch).Records, &SearchEngine().DuplicatesList.Items());

    // Back in normal mode the normal list shows, unchanged.
    ShowSearchWindow(false);
    EXPECT_EQ(f.windowTitle(), "Search");
    EXPECT_EQ(SearchEngine().CurrentSlot, 0);
    EXPECT_EQ(f.FoundList->ItemCount(), normalRows);
    EXPECT_FALSE(f.ByDescCheck->isHidden());
    EXPECT_EQ(ReportSource(rsSearch).Records, &SearchEngine().NormalList.Items());
}
