// The search window over the real main window: criteria pages to captured
// criteria, the checks before a search, the scope tree, results and their
// verbs, and a catalog closed while results are shown.
#include "results/SearchForm.h"
#include "archive/Extractors.h"
#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "components/ListSelection.h"
#include "core/CatalogClose.h"
#include "core/CatalogReader.h"
#include "core/Media.h"
#include "core/Utils.h"
#include "core/VolumeInfo.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "platform/FakeDrives.h"
#include "platform/gui/WindowPlaces.h"
#include "results/ReportGenForm.h"
#include "results/ReportSources.h"
#include "results/SearchEngine.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "settings/Settings.h"
#include "support/FixedClock.h"
#include "support/ShellDouble.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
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

// The search window has no parent: it may outlive the main window it was
// made for, and then neither its report source nor its own end reach that
// window (run under the address sanitizer too).
TEST_F(SearchFormTest, OutlivesTheMainWindowItWasMadeFor) {
    Open();
    const TItemHeader* back = m_form->TextOptions().BackRecord;
    EXPECT_EQ(ReportSource(rsSearch).TextOptions().BackRecord, back);
    m_form.reset();
    EXPECT_EQ(ReportSource(rsSearch).TextOptions().BackRecord, nullptr);
    delete SearchForm;
    EXPECT_EQ(SearchForm, nullptr);
}

TEST_F(SearchFormTest, FirstOpensWithAResultListOfUsefulHeight) {
    TSearchForm& f = Open();
    ASSERT_TRUE(f.isVisible());
    EXPECT_GE(f.PageControl->height(), f.PageControl->minimumSizeHint().height());
    // The first search shows about fifteen rows of results below the
    // criteria (the window was 520 high with room for five), and the whole
    // window stays on the screen. So it does when the list's height was left
    // on a taller screen: the list gives way.
    const QRect screen = f.screen()->availableGeometry();
    const struct {
        const char* Case;
        int ListHeight; // 0: the window's own
        int Rows;
    } cases[] = {{"first search", 0, 12}, {"height from a taller screen", screen.height(), 4}};
    const QWidget* viewport = f.FoundList->DetailsView()->viewport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        f.BtnNew->click();
        ASSERT_FALSE(f.FoundList->isVisible());
        if (c.ListHeight > 0) f.CurrentArea().ListHeight = c.ListHeight;
        PlaceNewWindow(&f, nullptr); // centred, as the window opens
        f.ByNameCheck->setChecked(true);
        f.NameEdit->setText("b");
        Find(f);
        EXPECT_TRUE(WaitUntil([&] { return f.FoundList->isVisible(); }, 2000));
        EXPECT_GE(viewport->height() / f.FoundList->fontMetrics().height(), c.Rows);
        EXPECT_TRUE(WaitUntil([&] { return screen.contains(f.frameGeometry()); }, 2000))
            << f.frameGeometry().top() << ".." << f.frameGeometry().bottom() << " on "
            << screen.top() << ".." << screen.bottom();
    }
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

// Name modes chosen one after another, with what is typed after each, and
// Enter: the search takes what the field shows, in the mode the combo shows.
// A wildcard name switches the mode to the file mask and keeps its text.
TEST_F(SearchFormTest, NameModeSwitchesSearchWhatTheFieldShows) {
    TSearchForm& f = Open();
    f.ByNameCheck->setChecked(true);
    constexpr int FindNow = -1;
    struct TStep {
        int Mode;         // a name mode, or FindNow (Enter in the field)
        const char* Text; // typed over the field; nullptr: left as it is
    };
    const struct {
        std::vector<TStep> Steps;
        int Mode;
        QString Shown;
        std::set<std::string> Hits;
    } cases[] = {
        // A mask typed, then a wildcard name in mode 0: the new text is searched.
        {{{nmMask, "*.doc"}, {nmPart, "rea*"}}, nmMask, "rea*", {"readme.txt"}},
        // ... and the mask mode keeps it: the replaced mask never comes back.
        {{{nmMask, "*.doc"},
          {nmPart, "rea*"},
          {FindNow, nullptr},
          {nmPart, nullptr},
          {nmMask, nullptr}},
         nmMask,
         "rea*",
         {"readme.txt"}},
        {{{nmExact, "b1"}, {nmMask, "b?"}}, nmMask, "b?", {"b1", "b2"}},
        {{{nmMask, "*.txt"}, {nmExact, "beta"}}, nmExact, "beta", {"Beta"}},
        {{{nmPart, "alpha"}, {nmExtension, "*.bin"}}, nmMask, "*.bin", {"big.bin"}},
        {{{nmExact, "b?"}}, nmMask, "b?", {"b1", "b2"}},
        // Each mode keeps its own text.
        {{{nmExtension, "txt,doc"}, {nmPart, "deep"}, {nmExtension, nullptr}},
         nmExtension,
         "txt,doc",
         {"readme.txt", "a1.doc"}},
        {{{nmExtension, "txt"}, {nmPart, "gam"}}, nmPart, "gam", {"Gamma"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown.toStdString());
        f.NewSearchClick();
        f.ByNameCheck->setChecked(true);
        for (const TStep& step : c.Steps) {
            if (step.Mode == FindNow) {
                QTest::keyClick(f.NameEdit, Qt::Key_Return);
                SearchEngine().WaitForEnd();
                continue;
            }
            f.NameCombo->setCurrentIndex(step.Mode);
            if (!step.Text) continue;
            QTest::keyClick(f.NameEdit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f.NameEdit, QString::fromUtf8(step.Text));
        }
        QTest::keyClick(f.NameEdit, Qt::Key_Return);
        SearchEngine().WaitForEnd();
        EXPECT_EQ(f.NameCombo->currentIndex(), c.Mode);
        EXPECT_EQ(f.NameEdit->text(), c.Shown);
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.Hits);
    }
}

// The result area shows from the first search on; each list keeps its own
// height and maximised state, and the window is sized to give the list its
// height.
TEST_F(SearchFormTest, EachListKeepsItsHeightAndMaximisedState) {
    TSearchForm& f = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    auto listShows = [&](int height) {
        return WaitUntil(
            [&] { return f.FoundList->isVisible() && f.FoundList->height() == height; }, 2000);
    };
    // Before any search only the criteria show, and only the width changes.
    EXPECT_FALSE(f.FoundList->isVisible());
    EXPECT_EQ(f.minimumHeight(), f.maximumHeight());
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("b");
    Find(f);
    const int first = f.CurrentArea().ListHeight;
    EXPECT_GE(first, TSearchForm::MinListHeight);
    EXPECT_TRUE(listShows(first));
    // The user's height is the list's.
    f.resize(f.width(), f.height() + 40);
    EXPECT_TRUE(listShows(first + 40));
    EXPECT_EQ(f.CurrentArea().ListHeight, first + 40);
    // Maximised: the criteria give way and the list keeps its height.
    QTest::mouseClick(f.BtnMaximize, Qt::LeftButton);
    EXPECT_FALSE(f.PageControl->isVisible());
    EXPECT_FALSE(f.BtnFind->isVisible());
    EXPECT_TRUE(listShows(first + 40));
    // The duplicates list has its own state: no rows, no result area yet.
    ShowSearchWindow(true);
    EXPECT_TRUE(f.PageControl->isVisible());
    EXPECT_FALSE(f.FoundList->isVisible());
    EXPECT_FALSE(f.BtnMaximize->isChecked());
    ShowSearchWindow(false);
    EXPECT_TRUE(f.BtnMaximize->isChecked());
    EXPECT_FALSE(f.PageControl->isVisible());
    EXPECT_TRUE(listShows(first + 40));
    QTest::mouseClick(f.BtnMaximize, Qt::LeftButton);
    EXPECT_TRUE(f.PageControl->isVisible());
    EXPECT_TRUE(listShows(first + 40));
    // However small the window is made, the list keeps 100 pixels, and so
    // does its remembered height.
    f.resize(f.width(), 50);
    EXPECT_TRUE(listShows(TSearchForm::MinListHeight));
    EXPECT_EQ(f.CurrentArea().ListHeight, TSearchForm::MinListHeight);
    // New Search hides the area again.
    f.BtnNew->click();
    EXPECT_FALSE(f.FoundList->isVisible());
    EXPECT_EQ(f.minimumHeight(), f.maximumHeight());
}

// A catalog of three folders of 20,000 files with long names, of a byte
// each but for the third folder's of some 18.5 MB: a search of it hands its
// hits over in several steps.
QString WriteLongNamesCatalog(const QString& fileName) {
    const TCatalogHooks saved = CatalogHooks();
    TTreeNodes tree;
    CatalogHooks() = TCatalogHooks{};
    CatalogHooks().Tree = &tree;
    TCatalogRecord* cat = NewCatalogRecord();
    TTreeNode* catNode = tree.AddChild(nullptr, "Long", cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
    disk->Node = diskNode;
    for (int d = 0; d < 3; ++d) {
        TFolderRecord* folder = NewFolderRecord();
        TTreeNode* node = tree.AddChild(diskNode, "F" + std::to_string(d), folder);
        folder->Node = node;
        folder->DiskNode = diskNode;
        TFileRecord** link = &folder->Next;
        for (int i = 0; i < 20000; ++i) {
            const int number = d * 20000 + i;
            *link = NewFileRecord("a-rather-long-file-name-" + std::to_string(number) + ".txt");
            (*link)->Node = node;
            (*link)->Size = d == 2 ? 19398656 + number : 1;
            link = &(*link)->Next;
        }
        folder->FileCount = 20000;
    }
    disk->TotalFiles = 60000;
    disk->TotalFolders = 3;
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks() = saved;
    return fileName;
}

// Columns that fit their texts are fitted to the first hits and keep their
// widths while the search runs, and after a search that finds nothing; a
// sort widens those too narrow for the rows it brings into view and narrows
// none. The header shows the list's sort as the main list does.
TEST_F(SearchFormTest, ResultColumnsKeepTheirWidthsAndShowTheSort) {
    MakeForm({WriteLongNamesCatalog(m_dir.File("long.ctf"))});
    InstallSearchHooks();
    InstallSearchWindow(m_form.get());
    ShowSearchWindow();
    TSearchForm& f = *SearchForm;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // As the column setup leaves them on an empty list: captions only.
    for (int i = 0; i < f.FoundList->ColumnCount(); ++i) {
        TListColumn column = f.FoundList->Columns()[size_t(i)];
        column.Width = -2;
        f.FoundList->SetColumn(i, column);
    }
    SetupListColumns(*f.FoundList);
    const int nameWidth =
        f.FoundList->fontMetrics().horizontalAdvance("a-rather-long-file-name-0.txt");
    ASSERT_LT(f.FoundList->ColumnWidth(0), nameWidth);
    int narrowWhileSearching = 0, statusesWithRows = 0;
    const auto windowStatus = SearchEngine().OnStatus;
    SearchEngine().OnStatus = [&](int checked, int total) {
        windowStatus(checked, total);
        if (!f.Searching() || f.FoundList->ItemCount() < 100) return;
        ++statusesWithRows;
        if (f.FoundList->ColumnWidth(0) < nameWidth) ++narrowWhileSearching;
    };
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("long");
    Find(f);
    SearchEngine().OnStatus = windowStatus;
    EXPECT_GT(statusesWithRows, 0);
    EXPECT_EQ(narrowWhileSearching, 0);
    const int fitted = f.FoundList->ColumnWidth(0);
    EXPECT_GE(fitted, nameWidth);

    QHeaderView* header = f.FoundList->DetailsView()->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), -1); // unsorted after a search
    // The user goes to the last hit, one of the largest files, and widens
    // the extension column beyond its texts.
    f.FoundList->FocusItem(f.FoundList->ItemCount() - 1, false);
    const int userWidth = f.FoundList->ColumnWidth(1) + 100;
    const int sizeFitted = f.FoundList->ColumnWidth(2);
    header->resizeSection(1, userWidth);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        // Where the column is now: the sort may have widened those before it.
        const QPoint sizeColumn(header->sectionViewportPosition(2) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeColumn);
        EXPECT_TRUE(WaitUntil(
            [&] {
                return header->sortIndicatorSection() == 2 && header->sortIndicatorOrder() == order;
            },
            2000))
            << order;
        EXPECT_EQ(SearchEngine().NormalList.SortKey, 2);
    }
    EXPECT_TRUE(SearchEngine().NormalList.Reverse);
    // The largest files are in view now: their sizes show whole.
    const QAbstractItemView* details = f.FoundList->DetailsView();
    EXPECT_GT(f.FoundList->ColumnWidth(2), sizeFitted);
    EXPECT_GE(f.FoundList->ColumnWidth(2), details->sizeHintForColumn(2));
    EXPECT_EQ(f.FoundList->ColumnWidth(1), userWidth);
    const int sorted = f.FoundList->ColumnWidth(0);

    // Nothing found: the columns stay as they were.
    f.NameEdit->setText("nothing-like-this");
    m_messages.Answer(mrOk); // "No hits"
    Find(f);
    EXPECT_EQ(f.FoundList->ItemCount(), 0);
    EXPECT_EQ(f.FoundList->ColumnWidth(0), sorted);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

// Statuses come at every hand-over of the search; the window shows its
// texts and its row count (each new count lays the whole list out again) at
// once for the first rows, then no more often than a person reads them: with
// the clock standing still, only the first rows and the end.
TEST_F(SearchFormTest, TheListAndItsStatusRefreshNoFasterThanTheyAreRead) {
    MakeForm({WriteLongNamesCatalog(m_dir.File("long.ctf"))});
    InstallSearchHooks();
    InstallSearchWindow(m_form.get());
    ShowSearchWindow();
    TSearchForm& f = *SearchForm;
    TFixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    int statuses = 0, refreshes = 0;
    QAbstractItemModel* rows = f.FoundList->DetailsView()->model();
    const auto counted = [&] { refreshes += f.Searching() ? 1 : 0; };
    QObject::connect(rows, &QAbstractItemModel::modelReset, &f, counted);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &f, counted);
    const auto windowStatus = SearchEngine().OnStatus;
    SearchEngine().OnStatus = [&](int checked, int total) {
        ++statuses;
        windowStatus(checked, total);
    };
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("long");
    Find(f);
    SearchEngine().OnStatus = windowStatus;
    EXPECT_GT(statuses, 2);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(f.FoundList->ItemCount(), 60000);
    EXPECT_EQ(f.StatusPanels[0]->text(), QStringLiteral("Items in list: 60000"));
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

    // Include All and Exclude All only while some catalog is not in the
    // state they set; a second catalog makes the states mixed.
    QStringList files{WriteSampleCatalog(m_dir.File("second.ctf"), "Second")};
    OpenCatalogs(&files, TOpenSource::ByName);
    f.CreateCatalogTree();
    ASSERT_EQ(f.CatalogTree->topLevelItemCount(), 2);
    const struct {
        Qt::CheckState First, Second;
        bool Include, Exclude;
    } cases[] = {
        {Qt::Checked, Qt::Checked, false, true},
        {Qt::Unchecked, Qt::Checked, true, true},
        {Qt::Unchecked, Qt::Unchecked, true, false},
    };
    for (const auto& c : cases) {
        f.CatalogTree->topLevelItem(0)->child(0)->setCheckState(0, c.First);
        f.CatalogTree->topLevelItem(1)->child(0)->setCheckState(0, c.Second);
        EXPECT_EQ(f.IncludeBtn->isEnabled(), c.Include) << c.First << c.Second;
        EXPECT_EQ(f.ExcludeBtn->isEnabled(), c.Exclude) << c.First << c.Second;
    }
    QTest::mouseClick(f.IncludeBtn, Qt::LeftButton);
    EXPECT_FALSE(f.IncludeBtn->isEnabled());
    QTest::mouseClick(f.ExcludeBtn, Qt::LeftButton);
    EXPECT_FALSE(f.ExcludeBtn->isEnabled());
    EXPECT_TRUE(f.IncludeBtn->isEnabled());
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

// A sort by a header click and its reverse move the rows, not the choice:
// the records selected and focused before stay so, the status tells of the
// focused one, and Delete removes what the user chose.
TEST_F(SearchFormTest, SortingKeepsTheSelectedRecords) {
    TSearchForm& f = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.ByNameCheck->setChecked(true);
    f.NameEdit->setText("b");
    Find(f);
    ASSERT_EQ(f.FoundList->ItemCount(), 5);
    auto rowOf = [](const char* name) {
        const TFoundList& list = SearchEngine().NormalList;
        for (int row = 0; row < list.Count(); ++row)
            if (ItemName(list.At(row)) == name) return row;
        return -1;
    };
    QTreeView* view = f.FoundList->DetailsView();
    auto clickRow = [&](const char* name, Qt::KeyboardModifiers modifiers) {
        const QRect rect = view->visualRect(view->model()->index(rowOf(name), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
    };
    clickRow("big.bin", {});
    clickRow("b2", Qt::ControlModifier);
    QHeaderView* header = view->header();
    const QPoint nameColumn(header->sectionViewportPosition(0) + 5, header->height() / 2);
    const int b2Before = rowOf("b2");
    bool moved = false;
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameColumn);
        moved = moved || rowOf("b2") != b2Before;
        std::set<std::string> selected;
        for (TItemHeader* rec : f.SelectedRecords())
            selected.emplace(ItemName(rec));
        EXPECT_EQ(selected, (std::set<std::string>{"big.bin", "b2"}));
        EXPECT_EQ(f.FoundList->GetFocusedIndex(), rowOf("b2"));
        EXPECT_TRUE(WaitUntil([&] { return f.StatusPanels[1]->text().endsWith("/Beta/b2"); }, 2000))
            << f.StatusPanels[1]->text().toStdString();
    }
    EXPECT_TRUE(moved);
    m_messages.Answer(mrYes);
    QTest::keyClick(view, Qt::Key_Delete);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"Alpha-sub", "Beta", "b1"}));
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

namespace {

// Results that lie on a fake drive: the item commands reach the shell.
class SearchVerbsTest : public SearchFormTest {
protected:
    void SetUp() override {
        SearchFormTest::SetUp();
        ForgetMediaTypes();
        m_media.Write("a.txt", "a");
        m_media.Write("Docs/note.txt", "note");
        TFakeDrive& d = m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        d.Drive.Label = "MEDIA";
        d.Drive.Serial = 0x1234ABCD;
        TMainForm& form = MakeForm();
        InstallCatalogCommands(&form);
        InstallItemCommands(form);
        InstallSearchHooks();
        InstallSearchWindow(&form);
        ShowSearchWindow();
        TCatalogRecord* cat = NewCatalogRecord();
        TTreeNode* catalog = form.Nodes.AddChild(nullptr, "Media", cat);
        cat->Node = catalog;
        TDiskRecord* disk = NewDiskRecord();
        InitDiskRecord(m_media.Path(), disk);
        disk->MediaType = 5;
        m_disk = form.Nodes.AddChild(catalog, "Media disk", disk);
        disk->Node = m_disk;
        m_file = AddFile(m_disk, "a.txt");
        m_docs = AddFolder("Docs", 0);
        m_note = AddFile(m_docs, "note.txt");
        m_tar = AddFolder("license.tar", kfArchive);
        m_member = AddFile(m_tar, "LICENSE", kfArchive);
        for (TItemHeader* rec :
             {static_cast<TItemHeader*>(m_file), m_docs->Data, static_cast<TItemHeader*>(m_note),
              static_cast<TItemHeader*>(m_member)})
            SearchEngine().NormalList.Append(rec);
        SearchForm->ListChanged();
    }
    void TearDown() override {
        SetDialogRunner({});
        ItemWindowHooks() = TItemWindowHooks{};
        SearchVerbHooks() = TSearchVerbHooks{};
        SearchFormTest::TearDown();
        ForgetMediaTypes();
    }
    TFileRecord* AddFile(TTreeNode* owner, const std::string& name, uint8_t flags = 0) {
        TFileRecord* f = NewFileRecord(name);
        f->Node = owner;
        f->KindFlags |= flags;
        TFileRecord** link = &owner->Data->Next;
        while (*link)
            link = &(*link)->Next;
        *link = f;
        return f;
    }
    TTreeNode* AddFolder(const std::string& name, uint8_t flags) {
        TFolderRecord* f = NewFolderRecord();
        f->Attributes = 0x10;
        f->KindFlags |= flags;
        TTreeNode* node = m_form->Nodes.AddChild(m_disk, name, f);
        f->Node = node;
        f->DiskNode = m_disk;
        hooks::SetNodeIcons(node); // as a catalog read gives them
        return node;
    }
    void Focus(int row) {
        SearchForm->FoundList->ClearSelection();
        SearchForm->FoundList->FocusItem(row, true);
        SearchForm->FoundList->SelectRange(row, row);
        SearchForm->RefreshRequests();
        SearchForm->UpdateButtons();
    }
    QString OnMedia(const QString& name) { return QDir(m_media.Path()).filePath(name); }

    TTestDir m_media;
    TFakeDriveService m_drives;
    TShellDouble m_shell;
    TTreeNode *m_disk = nullptr, *m_docs = nullptr, *m_tar = nullptr;
    TFileRecord *m_file = nullptr, *m_note = nullptr, *m_member = nullptr;
};

} // namespace

TEST_F(SearchVerbsTest, ExplorerViewAndLaunchReachTheShell) {
    TSearchForm& f = *SearchForm;
    Focus(0);
    ASSERT_TRUE(f.BtnLaunch->isEnabled());
    ASSERT_TRUE(f.BtnView->isEnabled());
    ASSERT_TRUE(f.BtnExplorer->isEnabled());
    EXPECT_FALSE(f.BtnExtract->isEnabled());
    f.BtnLaunch->click();
    EXPECT_EQ(m_shell.Opened, QStringList{OnMedia("a.txt")});
    SettingsStore().Edit().UseExternalViewer = true;
    SettingsStore().Edit().ExternalViewer = "/usr/bin/some-viewer";
    f.BtnView->click();
    ASSERT_EQ(m_shell.Started.size(), 1u);
    EXPECT_EQ(m_shell.Started[0].second, QStringList{OnMedia("a.txt")});

    // A folder opens in the explorer and is neither viewed nor launched.
    Focus(1);
    EXPECT_FALSE(f.BtnView->isEnabled());
    EXPECT_FALSE(f.BtnLaunch->isEnabled());
    m_shell.Opened.clear();
    f.BtnExplorer->click();
    EXPECT_EQ(m_shell.Opened, QStringList{OnMedia("Docs")});

    // The popup runs the same commands on the row it was opened on.
    Focus(2);
    auto* popup = f.findChild<QMenu*>("FoundListPopup");
    ASSERT_NE(popup, nullptr);
    SettingsStore().Edit().FileDoubleClickAction = fdcLaunch;
    emit f.FoundList->DetailsView()->customContextMenuRequested(QPoint(1, 1));
    QAction* launch = popup->findChild<QAction*>("SearchLaunchMenu");
    ASSERT_NE(launch, nullptr);
    EXPECT_TRUE(launch->isEnabled());
    EXPECT_EQ(popup->defaultAction(), launch);
    popup->hide();
    m_shell.Opened.clear();
    launch->trigger();
    popup->findChild<QAction*>("SearchExplorerMenu")->trigger();
    EXPECT_EQ(m_shell.Opened, (QStringList{OnMedia("Docs/note.txt"), OnMedia("Docs")}));
}

TEST_F(SearchVerbsTest, DoubleClickEnterAndStatusPanelFollowTheSettings) {
    TSearchForm& f = *SearchForm;
    int properties = 0;
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode*, TFileRecord*) {
        ++properties;
        return std::optional<TItemEdits>();
    };
    SyncItemCommandAvailability();
    const struct {
        int action, row;
        QString opened; // empty: the properties, or nothing
        int properties;
    } cases[] = {
        {fdcLaunch, 0, OnMedia("a.txt"), 0},
        {fdcLaunch, 1, OnMedia("Docs"), 0},
        {fdcExplorer, 2, OnMedia("Docs"), 0},
        {fdcView, 1, {}, 1},
        {fdcProperties, 0, {}, 1},
        {fdcNothing, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action * 10 + c.row);
        SettingsStore().Edit().FileDoubleClickAction = c.action;
        Focus(c.row);
        m_shell.Opened.clear();
        properties = 0;
        f.RunDoubleClickAction();
        EXPECT_EQ(m_shell.Opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(properties, c.properties);
    }
    // Enter runs it from the list; Alt+Enter and the path's panel show the properties.
    SettingsStore().Edit().FileDoubleClickAction = fdcLaunch;
    Focus(0);
    m_shell.Opened.clear();
    properties = 0;
    QTest::keyClick(f.FoundList->DetailsView(), Qt::Key_Return);
    EXPECT_EQ(m_shell.Opened, QStringList{OnMedia("a.txt")});
    QTest::keyClick(f.FoundList->DetailsView(), Qt::Key_Return, Qt::AltModifier);
    QTest::mouseClick(f.StatusPanels[1], Qt::LeftButton);
    EXPECT_EQ(properties, 2);
}

TEST_F(SearchVerbsTest, ArchiveMemberIsExtracted) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no archive fixtures";
    if (!NewExtractor(TArcType::TAR)) GTEST_SKIP() << "no TAR extractor in this build";
    ASSERT_TRUE(QFile::copy(fixtures + "/archives/tar/license.tar", m_media.File("license.tar")));
    QDir().mkpath(m_media.File("out"));
    SetDialogRunner([&](QDialog& dialog) {
        static_cast<TBrowseFolderForm&>(dialog).DirTree->OpenPath(m_media.File("out"));
        return 1;
    });
    Focus(3);
    EXPECT_FALSE(SearchForm->BtnExplorer->isEnabled());
    ASSERT_TRUE(SearchForm->BtnExtract->isEnabled());
    SearchForm->BtnExtract->click();
    EXPECT_EQ(QFileInfo(m_media.File("out/LICENSE")).size(), 11357);
    EXPECT_TRUE(m_messages.Shown().empty());
}

// Every item of the popup, chosen with the mouse on the row it was opened on,
// runs its verb through the main window's commands.
TEST_F(SearchVerbsTest, PopupItemsRunTheirVerbsOnTheRow) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(SearchForm));
    int properties = 0;
    TFileRecord* categorised = nullptr;
    std::vector<TItemHeader*> listed;
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode*, TFileRecord*) {
        ++properties;
        return std::optional<TItemEdits>();
    };
    // The dialogs belong to the main window, which comes forward with them.
    auto mainForward = [&] {
        m_form->show();
        m_form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    };
    ItemWindowHooks().DescriptionAssistant = [&](TTreeNode*, TFileRecord*, const QString&) {
        mainForward();
        return std::optional<QString>(QStringLiteral("described"));
    };
    ItemWindowHooks().SetCategory = [&](TExtListView* list, TTreeNode*, TFileRecord* file) {
        mainForward();
        EXPECT_EQ(list, SearchForm->FoundList);
        categorised = file;
    };
    ItemWindowHooks().AddToUserList = [&](const std::vector<TItemHeader*>& r) { listed = r; };
    SyncItemCommandAvailability();
    SettingsStore().Edit().UseExternalViewer = true;
    SettingsStore().Edit().ExternalViewer = "/usr/bin/some-viewer";
    const struct {
        const char* Item;
        int Row;
        std::function<bool()> Done;
    } cases[] = {
        {"SearchEditDescMenu", 0,
         [&] { return RecordText(m_file->Description) == std::string_view("described"); }},
        {"SearchPropertiesMenu", 1, [&] { return properties == 1; }},
        {"SearchSetCatMenu", 2, [&] { return categorised == m_note; }},
        {"SearchAddListMenu", 0, [&] { return listed == std::vector<TItemHeader*>{m_file}; }},
        {"SearchLaunchMenu", 0, [&] { return m_shell.Opened == QStringList{OnMedia("a.txt")}; }},
        {"SearchViewMenu", 2,
         [&] {
             return m_shell.Started.size() == 1 &&
                    m_shell.Started[0].second == QStringList{OnMedia("Docs/note.txt")};
         }},
        {"SearchExplorerMenu", 1,
         [&] {
             return m_shell.Opened == QStringList{OnMedia("a.txt"), OnMedia("Docs")};
         }},
        {"SearchLocateMenu", 1, [&] { return m_form->SelectedNode() == m_docs; }},
        {"SearchRemoveMenu", 3, [&] { return SearchForm->FoundList->ItemCount() == 3; }},
    };
    m_messages.Answer(mrYes); // the removal's question
    auto* popup = SearchForm->findChild<QMenu*>("FoundListPopup");
    ASSERT_NE(popup, nullptr);
    QTreeView* view = SearchForm->FoundList->DetailsView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        Focus(c.Row);
        // Through the window, as the platform sends it: the press also asks
        // for the context menu.
        const QPoint at = view->viewport()->mapTo(
            SearchForm, view->visualRect(view->model()->index(c.Row, 0)).center());
        QTest::mouseClick(SearchForm->windowHandle(), Qt::RightButton, {}, at);
        ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }, 2000));
        QAction* action = popup->findChild<QAction*>(c.Item);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
        EXPECT_TRUE(WaitUntil(c.Done, 2000));
        EXPECT_FALSE(popup->isVisible());
        // The user goes on in the search window.
        if (c.Row != 1 || std::string_view(c.Item) != "SearchLocateMenu") {
            EXPECT_TRUE(WaitUntil([] { return SearchForm->isActiveWindow(); }, 2000));
        }
    }
}

// The view-style buttons, the rows' icons in each style, the selection
// summary and a double click on a free part of the window.
TEST_F(SearchVerbsTest, ViewStylesSelectionSummaryAndFreeAreaDoubleClick) {
    TSearchForm& f = *SearchForm;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.FoundList->ViewStyle(), vsReport);
    const std::pair<QToolButton*, TViewStyle> styles[] = {{f.ButtonLargeIcon, vsIcon},
                                                          {f.ButtonList, vsList},
                                                          {f.ButtonSmallIcon, vsSmallIcon},
                                                          {f.ButtonDetails, vsReport}};
    for (const auto& [button, style] : styles) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.FoundList->ViewStyle(), style);
        EXPECT_TRUE(button->isChecked());
        // Each row shows its icon as the view paints it: the file types
        // first met here add theirs to the main window's image lists.
        QAbstractItemView* view = f.FoundList->ActiveView();
        view->viewport()->grab();
        for (int row = 0; row < f.FoundList->ItemCount(); ++row) {
            const QVariant icon = view->model()->index(row, 0).data(Qt::DecorationRole);
            EXPECT_FALSE(icon.value<QIcon>().isNull()) << "style " << style << ", row " << row;
        }
    }
    // The third panel sums the selection once the idle pass has run.
    m_file->Size = 1000;
    m_note->Size = 24;
    Focus(0);
    f.FoundList->SelectRange(0, 2);
    m_form->AppIdle();
    EXPECT_TRUE(f.StatusPanels[2]->text().startsWith("Selected: 3 items, "))
        << f.StatusPanels[2]->text().toStdString();
    // A free part of the window (its margin) maximises it and restores it.
    const QPoint margin(2, f.height() / 2);
    ASSERT_EQ(f.childAt(margin), nullptr);
    QTest::mouseDClick(&f, Qt::LeftButton, {}, margin);
    EXPECT_TRUE(WaitUntil([&] { return f.isMaximized(); }, 2000));
    QTest::mouseDClick(&f, Qt::LeftButton, {}, margin);
    EXPECT_TRUE(WaitUntil([&] { return !f.isMaximized(); }, 2000));
}
