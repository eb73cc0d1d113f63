/*
 * The search window: criteria pages, a result list and a status bar, linked to the program's one
 * search engine. Find reads the widgets into a TCriteriaInput, checks and prepares it, and starts
 * the engine on the disks whose scope flag is set. While the worker runs, the engine calls
 * OnStatus, OnListPacked and OnFinished on the GUI thread. The list is virtual: it shows the
 * engine's CurrentList by row count, so ListChanged is the one place that brings the view in line
 * with the list. InstallSearchWindow creates the single SearchForm and chains its hooks in front
 * of the main window's; each hook tests SearchForm for null first.
 */
#include "results/SearchForm.h"

#include "components/DiskAnimation.h"
#include "components/ExtListView.h"
#include "components/FormPlacement.h"
#include "components/ListSelection.h"
#include "components/RecordDrag.h"
#include "components/Toolbars.h"
#include "components/WidgetUtils.h"
#include "components/WindowOwners.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogHooks.h"
#include "core/ItemCompare.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/ItemText.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"
#include "platform/Seams.h"
#include "platform/gui/WindowPlaces.h"
#include "results/ColumnsSetup.h"
#include "results/ReportGenForm.h"
#include "results/ReportSources.h"
#include "results/SearchEngine.h"
#include "settings/Settings.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <set>

// The one search window. InstallSearchWindow creates it and the destructor clears it; every hook
// and ShowSearchWindow tests it for null before using it.
TSearchForm* SearchForm = nullptr;

namespace {

// Caption of the name row, indexed by NameCombo's mode. NamePageChanged clamps the index to 0..4,
// so a mode of -1 (no entry chosen) shows the first caption.
const char* const NameLabels[5] = {
    "Search for:", "File Mask:", "File Name:", "Extension:", "File Type:"};

// Adds the items in the order given, so an entry's index is its position in the list; other code
// compares these indexes with nm*, sm* and dm* values.
QComboBox* Combo(QWidget* parent, std::initializer_list<const char*> items) {
    auto* combo = new QComboBox(parent);
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    return combo;
}

// Indexes 0..3 are Bytes to GB for every unit box; only the tolerance box (SizeUnits3) gets TB as
// index 4.
QComboBox* Units(QWidget* parent, bool withTB) {
    QComboBox* combo = Combo(parent, {"Bytes", "KB", "MB", "GB"});
    if (withTB) combo->addItem(QStringLiteral("TB"));
    return combo;
}

// A tristate attribute box: unchecked gives asClear, checked gives asSet, and the partial state
// gives asEither. ResetCriteria sets every box to partial.
uint8_t AttrState(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Unchecked:
        return asClear;
    case Qt::Checked:
        return asSet;
    default:
        return asEither;
    }
}

// Texts of the checked entries in list order; the list is empty when nothing is checked.
QStringList CheckedNames(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) names << list->item(i)->text();
    return names;
}

// Reads back the node pointer that CreateCatalogTree stored under Qt::UserRole; the result is null
// for an item that has none.
TTreeNode* NodeOfItem(const QTreeWidgetItem* item) {
    return static_cast<TTreeNode*>(item->data(0, Qt::UserRole).value<void*>());
}

// Properties or the description editor of the main window for a result.
void RunItemDialogOn(TItemHeader* rec, bool description) {
    // Does nothing without the main window's item commands or without a record.
    TItemCommands* commands = ItemCommands();
    if (!rec || !commands) return;
    // A file is passed as its file record with a null node; a folder, disk or catalog is passed as
    // its node with a null file record.
    const bool file = ItemKind(rec->KindFlags) == ikFile;
    TTreeNode* node = file ? nullptr : rec->Node;
    TFileRecord* fileRecord = file ? static_cast<TFileRecord*>(rec) : nullptr;
    if (description)
        commands->EditItemDescription(node, fileRecord);
    else
        commands->ShowItemProperties(node, fileRecord);
}

// A record inside an archive the program can read members of.
bool InReadableArchive(const TItemHeader* rec) {
    // ArchiveNodeOf gives null for a record outside an archive, so such a record yields false; the
    // archive's name then decides whether its members can be read.
    const TTreeNode* archive = ArchiveNodeOf(rec);
    return archive && IsArchiveFile(archive->Text());
}

// The item command a verb of this window runs; sender lets the command
// find this window's list.
void RunItemCommand(void (TItemCommands::*command)(QObject*), QObject* sender) {
    // Calls the member function through its pointer. Without item commands the verb does nothing.
    if (TItemCommands* commands = ItemCommands()) (commands->*command)(sender);
}

void SetScopeFlag(TTreeNode* node, bool on) {
    // Sets or clears kfInScope on the node's record; a null node or a node without a record is
    // skipped. CreateCatalogTree reads this flag back for the check marks.
    if (node && node->Data) SetItemKindOrFlag(node->Data, kfInScope, on);
}

} // namespace

// Qt::Window keeps the form a top-level window even when it has a parent.
TSearchForm::TSearchForm(TMainForm* mainForm, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(mainForm) {
    setObjectName(QStringLiteral("SearchForm"));
    setProperty("HelpContext", 5010); // F1 opens the manual's page on searching
    setWindowTitle(QStringLiteral("Search"));
    // Closing the main window ends the program even while this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    // BuildPages and BuildResults must both run before ResetCriteria. ResetCriteria touches
    // widgets from both, such as the criteria boxes, FoundList through UpdateButtons, and
    // CurrentArea.
    BuildPages();
    BuildResults();
    ResetCriteria();
    // Returns the list height saved with the placement; zero or less when nothing was saved.
    int32_t listHeight = LoadFormPlacement(this, QStringLiteral("SearchWndPos"));
    // The list's height as last left, else what the window's height leaves,
    // and at first some 16 rows.
    if (listHeight <= 0) {
        // With the list squeezed to zero height, sizeHint measures the rest of the window, so
        // height() minus it is the room left for the list. The floor is 16 rows of font height
        // plus 4; a font 16 pixels high gives 16 × 20 = 320.
        FoundList->setFixedHeight(0);
        listHeight = std::max(height() - sizeHint().height(), 16 * (fontMetrics().height() + 4));
        // Restores the list's real limits after the measurement.
        FoundList->setMinimumHeight(MinListHeight);
        FoundList->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Both result areas start at the same height, never below MinListHeight.
    for (TResultArea& area : m_areas)
        area.ListHeight = std::max(MinListHeight, int(listHeight));
    LayoutResultArea();
    // The timer defers a status that SearchStatus held back. On timeout it shows the newest
    // numbers, and only while a search still runs.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    connect(m_statusTimer, &QTimer::timeout, this, [this] {
        if (Searching()) ShowSearchStatus(m_statusChecked, m_statusTotal);
    });
    // The engine outlives this window. These callbacks capture this, so the destructor sets them
    // back to null.
    SearchEngine().OnStatus = [this](int checked, int total) { SearchStatus(checked, total); };
    SearchEngine().OnFinished = [this] { SearchThreadTerminate(); };
    // A packed list shifts its rows, but the view needs a refresh only when that list is the one
    // shown.
    SearchEngine().OnListPacked = [this](int slot) {
        if (slot == SearchEngine().CurrentSlot) ListChanged();
    };
}

// The report source is detached only when it still points at this window's list.
TSearchForm::~TSearchForm() {
    if (ReportSource(rsSearch).View == FoundList) ClearReportSource(rsSearch);
    // Cancel comes first, while the callbacks are still set; they are cleared after it so the
    // engine calls nothing on a destroyed window.
    SearchEngine().Cancel();
    SearchEngine().OnStatus = nullptr;
    SearchEngine().OnFinished = nullptr;
    SearchEngine().OnListPacked = nullptr;
    if (m_main) m_main->UnregisterRecordList(FoundList);
    // The criteria pages not shown as tabs have no parent to take them along.
    for (QWidget* sheet : {MainSheet, NameSheet, DescSheet, CategorySheet, SizeSheet, DateSheet,
                           LimitSheet, SettingsSheet})
        if (sheet && !sheet->parent()) delete sheet;
    // Leaves the global alone when it already names another window.
    if (SearchForm == this) SearchForm = nullptr;
}

// The window keeps no search flag of its own; the engine's state is the only one.
bool TSearchForm::Searching() const {
    return SearchEngine().Searching();
}

// ---------------------------------------------------------------------------
// Building

void TSearchForm::BuildPages() {
    // The tabs are rebuilt by ShowPages from the group checkboxes. The pages below are created
    // without a parent and get one only when added as a tab, so the destructor deletes the ones
    // never shown.
    PageControl = new QTabWidget(this);

    MainSheet = new QWidget;
    auto* main = new QVBoxLayout(MainSheet);
    auto* what = new QGroupBox(QStringLiteral("Search for these items:"), MainSheet);
    auto* whatRow = new QHBoxLayout(what);
    FilesCheck = new QCheckBox(QStringLiteral("&Files"), what);
    FoldersCheck = new QCheckBox(QStringLiteral("F&olders"), what);
    DisksCheck = new QCheckBox(QStringLiteral("Dis&ks"), what);
    for (QCheckBox* box : {FilesCheck, FoldersCheck, DisksCheck})
        whatRow->addWidget(box);
    main->addWidget(what);
    auto* typeRow = new QHBoxLayout;
    // Both buttons share MainSheet as their parent, so Qt makes them exclusive.
    NormalSearchCheck = new QRadioButton(QStringLiteral("Search for &Items"), MainSheet);
    DuplicateSearchCheck =
        new QRadioButton(QStringLiteral("Search for D&uplicate Items"), MainSheet);
    NormalSearchCheck->setChecked(true);
    typeRow->addWidget(NormalSearchCheck);
    typeRow->addWidget(DuplicateSearchCheck);
    typeRow->addStretch();
    main->addLayout(typeRow);
    // Toggled fires once for each change of the duplicates button. SetupSearchDialog then switches
    // the list, the pages and the enabled controls to the mode.
    connect(DuplicateSearchCheck, &QRadioButton::toggled, this, [this] { SetupSearchDialog(); });
    // Index 0 asks for all conditions and index 1 for any; CaptureInput passes the index on as
    // SearchType.
    SearchTypeCombo = Combo(MainSheet, {"All conditions must be fulfilled",
                                        "At least one condition must be fulfilled"});
    main->addWidget(SearchTypeCombo);
    ByNameCheck = new QCheckBox(QStringLiteral("Search by &Name or Attributes"), MainSheet);
    ByDescCheck = new QCheckBox(QStringLiteral("Search by &Descriptions"), MainSheet);
    ByCategoryCheck = new QCheckBox(QStringLiteral("Search by &Categories"), MainSheet);
    BySizeCheck = new QCheckBox(QStringLiteral("Search by Item &Size"), MainSheet);
    ByDateCheck = new QCheckBox(QStringLiteral("Search by Item Da&te"), MainSheet);
    ShowLimitCheck = new QCheckBox(QStringLiteral("&Limit search to specific disks"), MainSheet);
    ShowSettingsCheck = new QCheckBox(QStringLiteral("Show &Advanced Search Settings"), MainSheet);
    for (QCheckBox* box : {ByNameCheck, ByDescCheck, ByCategoryCheck, BySizeCheck, ByDateCheck,
                           ShowLimitCheck, ShowSettingsCheck}) {
        main->addWidget(box);
        // Each group checkbox rebuilds the tabs and the buttons before its page is brought
        // forward.
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            ShowPages();
            UpdateButtons();
            // Checking a group shows its page.
            QWidget* page = box == ByNameCheck       ? NameSheet
                            : box == ByDescCheck     ? DescSheet
                            : box == ByCategoryCheck ? CategorySheet
                            : box == BySizeCheck     ? SizeSheet
                            : box == ByDateCheck     ? DateSheet
                            : box == ShowLimitCheck  ? LimitSheet
                                                     : SettingsSheet;
            // ShowPages has already run, so indexOf sees the new set of tabs. A page left out,
            // such as a size page in duplicates mode, is not selected.
            if (!on || PageControl->indexOf(page) < 0) return;
            PageControl->setCurrentWidget(page);
            // The name page focuses its mode combo. Other pages focus the first widget after the
            // page in the focus chain, and only when that widget lies inside the page.
            if (QWidget* first = page == NameSheet ? NameCombo : page->nextInFocusChain();
                first && page->isAncestorOf(first))
                first->setFocus();
        });
    }
    // The kind boxes take part only in the test that enables Find.
    for (QCheckBox* box : {FilesCheck, FoldersCheck, DisksCheck})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    ByDuplicatesLabel = new QLabel(QStringLiteral("Check the upper checkbox to only search for "
                                                  "duplicate items that match by name or file "
                                                  "mask."),
                                   MainSheet);
    ByDuplicatesLabel->setWordWrap(true);
    ByDuplicatesLabel->hide();
    // Inserted just above ByDescCheck, so the hint sits under the name box; SetupSearchDialog
    // shows it only in duplicates mode.
    main->insertWidget(main->indexOf(ByDescCheck), ByDuplicatesLabel);
    main->addStretch();

    NameSheet = new QWidget;
    auto* name = new QGridLayout(NameSheet);
    // The order must match the nm* values: CheckCriteria and NamePageChanged compare indexes with
    // nmMask, nmPart, nmExact and nmFileType. m_nameTexts keeps a text for indexes 0..3 only.
    NameCombo = Combo(NameSheet, {"Part of Filename", "File Mask (wildcards)", "Exact Filename",
                                  "File Extension", "File Type"});
    FileTypeCombo = new QComboBox(NameSheet);
    FileTypeCombo->hide();
    NameLabel = new QLabel(QString::fromLatin1(NameLabels[0]), NameSheet);
    NameEdit = new QLineEdit(NameSheet);
    FileCaseCheck = new QCheckBox(QStringLiteral("Case sensitive search"), NameSheet);
    name->addWidget(NameCombo, 0, 0, 1, 2);
    name->addWidget(NameLabel, 1, 0);
    name->addWidget(NameEdit, 1, 1);
    // FileTypeCombo and NameEdit share one grid cell; NamePageChanged shows one of the two.
    name->addWidget(FileTypeCombo, 1, 1);
    name->addWidget(FileCaseCheck, 2, 1);
    auto* attrs = new QGroupBox(QStringLiteral("Attributes"), NameSheet);
    auto* attrRow = new QHBoxLayout(attrs);
    AttrArchiveCheck = new QCheckBox(QStringLiteral("Archive"), attrs);
    AttrHiddenCheck = new QCheckBox(QStringLiteral("Hidden"), attrs);
    AttrSystemCheck = new QCheckBox(QStringLiteral("System"), attrs);
    AttrReadOnlyCheck = new QCheckBox(QStringLiteral("Read only"), attrs);
    for (QCheckBox* box : {AttrArchiveCheck, AttrHiddenCheck, AttrSystemCheck, AttrReadOnlyCheck}) {
        // The partial state lets the attribute match either way (asEither in AttrState).
        box->setTristate(true);
        attrRow->addWidget(box);
    }
    name->addWidget(attrs, 3, 0, 1, 2);
    name->setRowStretch(4, 1);
    // Enter in the name field starts the search just as Find does.
    connect(NameEdit, &QLineEdit::returnPressed, this, [this] { BtnFindClick(); });
    connect(NameCombo, &QComboBox::currentIndexChanged, this,
            [this](int mode) { NamePageChanged(mode); });

    DescSheet = new QWidget;
    auto* desc = new QVBoxLayout(DescSheet);
    // CaptureInput maps these to DescMode 1 (any description), 2 (text) and 3 (none).
    DescCheck1 = new QRadioButton(QStringLiteral("Find items with any description"), DescSheet);
    DescCheck2 =
        new QRadioButton(QStringLiteral("Find items with this text in description:"), DescSheet);
    DescCheck3 = new QRadioButton(QStringLiteral("Find items without description"), DescSheet);
    DescEdit = new QLineEdit(DescSheet);
    DescCaseCheck = new QCheckBox(QStringLiteral("Case sensitive search"), DescSheet);
    connect(DescEdit, &QLineEdit::returnPressed, this, [this] { BtnFindClick(); });
    desc->addWidget(DescCheck1);
    desc->addWidget(DescCheck2);
    desc->addWidget(DescEdit);
    desc->addWidget(DescCaseCheck);
    desc->addWidget(DescCheck3);
    desc->addStretch();
    // The choice decides whether the text field and its case box can be used.
    for (QRadioButton* r : {DescCheck1, DescCheck2, DescCheck3})
        connect(r, &QRadioButton::toggled, this, [this] { OtherPagesChanged(); });

    CategorySheet = new QWidget;
    auto* cat = new QGridLayout(CategorySheet);
    cat->addWidget(new QLabel(QStringLiteral("Categories:"), CategorySheet), 0, 0);
    cat->addWidget(new QLabel(QStringLiteral("Flags:"), CategorySheet), 0, 1);
    CategoryList = new QListWidget(CategorySheet);
    FlagsList = new QListWidget(CategorySheet);
    cat->addWidget(CategoryList, 1, 0);
    cat->addWidget(FlagsList, 1, 1);
    cat->setColumnStretch(0, 3);
    cat->setColumnStretch(1, 2);

    SizeSheet = new QWidget;
    auto* size = new QGridLayout(SizeSheet);
    // Index 0 means no size was chosen, which CheckCriteria refuses. Indexes from smBetween on
    // need a second value, which OtherPagesChanged shows.
    SizeCombo = Combo(
        SizeSheet, {"(none)", "Equal To", "Smaller Than", "Larger Than", "Between", "Not Between"});
    SizeValue1 = new QLineEdit(SizeSheet);
    SizeValue2 = new QLineEdit(SizeSheet);
    SizeValue3 = new QLineEdit(SizeSheet);
    SizeUnits1 = Units(SizeSheet, false);
    SizeUnits2 = Units(SizeSheet, false);
    // Only the tolerance unit box offers TB.
    SizeUnits3 = Units(SizeSheet, true);
    SizeAndLabel = new QLabel(QStringLiteral("and"), SizeSheet);
    SizeAllowTollerance = new QCheckBox(QStringLiteral("Allow tolerance of"), SizeSheet);
    size->addWidget(SizeCombo, 0, 0);
    size->addWidget(SizeValue1, 0, 1);
    size->addWidget(SizeUnits1, 0, 2);
    size->addWidget(SizeAndLabel, 1, 0, Qt::AlignRight);
    size->addWidget(SizeValue2, 1, 1);
    size->addWidget(SizeUnits2, 1, 2);
    size->addWidget(SizeAllowTollerance, 2, 0);
    size->addWidget(SizeValue3, 2, 1);
    size->addWidget(SizeUnits3, 2, 2);
    size->setRowStretch(3, 1);
    connect(SizeCombo, &QComboBox::currentIndexChanged, this, [this] { OtherPagesChanged(); });
    connect(SizeAllowTollerance, &QCheckBox::toggled, this, [this] { OtherPagesChanged(); });

    DateSheet = new QWidget;
    auto* date = new QGridLayout(DateSheet);
    DateCombo1 = Combo(DateSheet, {"(none)", "Created", "Modified", "Accessed"});
    DateCombo2 = Combo(DateSheet, {"On", "Before", "After", "Between", "Not Between"});
    DatePicker1 = new QDateEdit(DateSheet);
    DatePicker2 = new QDateEdit(DateSheet);
    for (QDateEdit* picker : {DatePicker1, DatePicker2}) {
        picker->setCalendarPopup(true);
        picker->setDateRange(QDate(1980, 1, 1), QDate(2107, 12, 31));
    }
    DateAllowTollerance = new QCheckBox(QStringLiteral("Allow tolerance of"), DateSheet);
    DateTollerance = new QSpinBox(DateSheet);
    // The tolerances are whole days (0..99) and whole minutes (0..1440, a full day).
    DateTollerance->setRange(0, 99);
    DateTollerance->setSuffix(QStringLiteral(" days"));
    // Time compares only the creation or modification time; there is no accessed entry.
    TimeCombo1 = Combo(DateSheet, {"(none)", "Created", "Modified"});
    TimeCombo2 = Combo(DateSheet, {"At", "Before", "After", "Between", "Not Between"});
    TimePicker1 = new QTimeEdit(DateSheet);
    TimePicker2 = new QTimeEdit(DateSheet);
    TimeAllowTollerance = new QCheckBox(QStringLiteral("Allow tolerance of"), DateSheet);
    TimeTollerance = new QSpinBox(DateSheet);
    TimeTollerance->setRange(0, 1440);
    TimeTollerance->setSuffix(QStringLiteral(" minutes"));
    date->addWidget(DateCombo1, 0, 0);
    date->addWidget(DateCombo2, 0, 1);
    date->addWidget(DatePicker1, 0, 2);
    date->addWidget(DatePicker2, 1, 2);
    date->addWidget(DateAllowTollerance, 2, 1);
    date->addWidget(DateTollerance, 2, 2);
    date->addWidget(TimeCombo1, 3, 0);
    date->addWidget(TimeCombo2, 3, 1);
    date->addWidget(TimePicker1, 3, 2);
    date->addWidget(TimePicker2, 4, 2);
    date->addWidget(TimeAllowTollerance, 5, 1);
    date->addWidget(TimeTollerance, 5, 2);
    date->setRowStretch(6, 1);
    // Only the mode combos and tolerance boxes change which controls show or are enabled, so only
    // they are connected.
    for (QComboBox* c : {DateCombo2, TimeCombo2})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { OtherPagesChanged(); });
    for (QCheckBox* c : {DateAllowTollerance, TimeAllowTollerance})
        connect(c, &QCheckBox::toggled, this, [this] { OtherPagesChanged(); });

    LimitSheet = new QWidget;
    auto* limit = new QGridLayout(LimitSheet);
    // CreateCatalogTree fills this tree; user changes go to LimitItemChanged, which writes the
    // scope flags.
    CatalogTree = new QTreeWidget(LimitSheet);
    CatalogTree->setHeaderHidden(true);
    IncludeBtn = new QPushButton(QStringLiteral("&Include All"), LimitSheet);
    ExcludeBtn = new QPushButton(QStringLiteral("E&xclude All"), LimitSheet);
    limit->addWidget(CatalogTree, 0, 0, 3, 1);
    limit->addWidget(IncludeBtn, 0, 1);
    limit->addWidget(ExcludeBtn, 1, 1);
    connect(CatalogTree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { LimitItemChanged(item); });
    connect(IncludeBtn, &QPushButton::clicked, this, [this] { EnableEntireCatalogTree(true); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { EnableEntireCatalogTree(false); });

    SettingsSheet = new QWidget;
    auto* settings = new QGridLayout(SettingsSheet);
    LimitFoundCheck = new QCheckBox(QStringLiteral("Stop searching when found"), SettingsSheet);
    MaxFoundNum = new QSpinBox(SettingsSheet);
    // The search limit runs from 1 to 1,000,000 and starts at 1000. CaptureInput passes 0 while
    // the limit box is unchecked.
    MaxFoundNum->setRange(1, 1000000);
    MaxFoundNum->setValue(1000);
    ClearResultsCheck =
        new QCheckBox(QStringLiteral("Clear &previous search results"), SettingsSheet);
    NormalSearchGroup = new QGroupBox(QStringLiteral("Normal Search Settings"), SettingsSheet);
    auto* normal = new QHBoxLayout(NormalSearchGroup);
    // The two controls are moved into the normal-search group, which SetupSearchDialog hides in
    // duplicates mode.
    LimitFoundCheck->setParent(NormalSearchGroup);
    MaxFoundNum->setParent(NormalSearchGroup);
    normal->addWidget(LimitFoundCheck);
    normal->addWidget(MaxFoundNum);
    normal->addStretch();
    DuplicateSearchGroup =
        new QGroupBox(QStringLiteral("Duplicates Search Settings"), SettingsSheet);
    auto* dup = new QGridLayout(DuplicateSearchGroup);
    DuplicateNameCheck = new QCheckBox(QStringLiteral("Name"), DuplicateSearchGroup);
    DuplicateSizeCheck = new QCheckBox(QStringLiteral("Size"), DuplicateSearchGroup);
    DuplicateAttrCheck = new QCheckBox(QStringLiteral("Attributes"), DuplicateSearchGroup);
    DuplicateDateCheck = new QCheckBox(QStringLiteral("Date and Time"), DuplicateSearchGroup);
    DuplicateArchivesCheck =
        new QCheckBox(QStringLiteral("Don't search for duplicates inside compressed files"),
                      DuplicateSearchGroup);
    // By default duplicates match by name and size and skip archive contents.
    DuplicateNameCheck->setChecked(true);
    DuplicateSizeCheck->setChecked(true);
    DuplicateArchivesCheck->setChecked(true);
    dup->addWidget(DuplicateNameCheck, 0, 0);
    dup->addWidget(DuplicateSizeCheck, 0, 1);
    dup->addWidget(DuplicateAttrCheck, 1, 0);
    dup->addWidget(DuplicateDateCheck, 1, 1);
    dup->addWidget(DuplicateArchivesCheck, 2, 0, 1, 2);
    DuplicateSearchGroup->hide();
    settings->addWidget(NormalSearchGroup, 0, 0, 1, 2);
    settings->addWidget(DuplicateSearchGroup, 1, 0, 1, 2);
    settings->addWidget(ClearResultsCheck, 2, 0, 1, 2);
    settings->setRowStretch(3, 1);
    // By default a new search empties the list before it starts; unchecked, new hits are added
    // after the old ones.
    ClearResultsCheck->setChecked(true);
}

void TSearchForm::BuildResults() {
    BtnFind = new QPushButton(QStringLiteral("&Find"), this);
    BtnCancel = new QPushButton(QStringLiteral("C&ancel"), this);
    BtnNew = new QPushButton(QStringLiteral("&New Search"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    // As the default button, Find also runs on Enter in fields that do not handle it themselves.
    BtnFind->setDefault(true);
    connect(BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnNew, &QPushButton::clicked, this, [this] { NewSearchClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });

    BtnTarget = new QPushButton(QStringLiteral("Locate in Catalog"), this);
    BtnDelete = new QPushButton(QStringLiteral("Remove from List"), this);
    BtnClear = new QPushButton(QStringLiteral("Clear"), this);
    BtnReport = new QPushButton(QStringLiteral("Report"), this);
    BtnAddList = new QPushButton(QStringLiteral("Add to User List"), this);
    BtnEditDesc = new QPushButton(QStringLiteral("Edit Description"), this);
    BtnSetCat = new QPushButton(QStringLiteral("Set Category and Flags"), this);
    BtnProperties = new QPushButton(QStringLiteral("Properties"), this);
    // The verbs go through SearchVerbHooks, which InstallSearchWindow fills only when the main
    // window offers item commands. Without them UpdateButtons keeps these buttons disabled.
    connect(BtnAddList, &QPushButton::clicked, this, [this] {
        if (SearchVerbHooks().AddToUserList) SearchVerbHooks().AddToUserList(SelectedRecords());
    });
    connect(BtnEditDesc, &QPushButton::clicked, this, [this] {
        // Row -1 asks for the focused record, as everywhere in this window.
        TItemHeader* rec = m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
        if (rec && SearchVerbHooks().EditDescription) SearchVerbHooks().EditDescription(rec);
        // The description column may have changed, so the rows are repainted before the window
        // comes back to the front.
        ListChanged();
        BackToFront();
    });
    connect(BtnSetCat, &QPushButton::clicked, this, [this] {
        if (SearchVerbHooks().SetCategory) SearchVerbHooks().SetCategory(SelectedRecords());
        // The category dialog can change what the status and buttons show, so the next
        // RefreshRequests updates them.
        SelectionChanged = 1;
        ListChanged();
        BackToFront();
    });
    connect(BtnProperties, &QPushButton::clicked, this, [this] {
        TItemHeader* rec = m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
        if (rec && SearchVerbHooks().ShowProperties) SearchVerbHooks().ShowProperties(rec);
        BackToFront();
    });
    connect(BtnReport, &QPushButton::clicked, this, [this] { ButtonPrintClick(BtnReport); });
    BtnExplorer = new QPushButton(QStringLiteral("Open Folder"), this);
    BtnView = new QPushButton(QStringLiteral("View File"), this);
    BtnLaunch = new QPushButton(QStringLiteral("Launch File"), this);
    BtnExtract = new QPushButton(QStringLiteral("Extract To..."), this);
    // The keys the buttons' hints name (the result list's own keys are in
    // eventFilter).
    BindButtonKeys(this, {{QKeySequence(Qt::CTRL | Qt::Key_R), BtnReport},
                          {QKeySequence(Qt::CTRL | Qt::Key_P), BtnProperties},
                          {QKeySequence(Qt::CTRL | Qt::Key_E), BtnEditDesc},
                          {QKeySequence(Qt::CTRL | Qt::Key_I), BtnView},
                          {QKeySequence(Qt::CTRL | Qt::Key_L), BtnAddList}});
    // The button is the command's sender. The ListOfSender hook set in InstallSearchWindow walks
    // up from it to this window and so finds FoundList rather than the main list.
    const std::pair<QPushButton*, void (TItemCommands::*)(QObject*)> itemVerbs[] = {
        {BtnExplorer, &TItemCommands::MenuOpenExplorerClick},
        {BtnView, &TItemCommands::MenuViewClick},
        {BtnLaunch, &TItemCommands::MenuLaunchClick},
        {BtnExtract, &TItemCommands::MenuExtractToClick}};
    for (const auto& [button, command] : itemVerbs)
        connect(button, &QPushButton::clicked, this,
                [button = button, command = command] { RunItemCommand(command, button); });
    BtnMaximize = new QPushButton(QStringLiteral("Maximize Found List"), this);
    BtnStayOnTop = new QPushButton(QStringLiteral("Stay On Top"), this);
    BtnMaximize->setCheckable(true);
    BtnStayOnTop->setCheckable(true);
    // By name the menus find the pictures of the buttons they stand for.
    const std::pair<QPushButton*, const char*> names[] = {
        {BtnFind, "BtnFind"},         {BtnCancel, "BtnCancel"},
        {BtnNew, "BtnNew"},           {BtnClose, "BtnClose"},
        {BtnTarget, "BtnTarget"},     {BtnDelete, "BtnDelete"},
        {BtnClear, "BtnClear"},       {BtnReport, "BtnReport"},
        {BtnAddList, "BtnAddList"},   {BtnEditDesc, "BtnEditDesc"},
        {BtnSetCat, "BtnSetCat"},     {BtnProperties, "BtnProperties"},
        {BtnExplorer, "BtnExplorer"}, {BtnView, "BtnView"},
        {BtnLaunch, "BtnLaunch"},     {BtnExtract, "BtnExtract"},
        {BtnMaximize, "BtnMaximize"}, {BtnStayOnTop, "BtnStayOnTop"}};
    // Names are given before the glyph loop below empties the texts.
    for (const auto& [button, name] : names)
        button->setObjectName(QLatin1String(name));
    // LayoutResultArea sets the check state itself while m_layingOut is true. Without this guard
    // the call would feed back into Maximized and lay out again.
    connect(BtnMaximize, &QPushButton::toggled, this, [this](bool down) {
        // The list fills the window while the button is down; each list
        // keeps its own state.
        if (m_layingOut) return;
        CurrentArea().Maximized = down;
        LayoutResultArea();
    });
    // The button's state is passed on directly; no other code in this file sets it.
    connect(BtnStayOnTop, &QPushButton::toggled, this, [this](bool on) { SetStayOnTop(this, on); });
    connect(BtnTarget, &QPushButton::clicked, this, [this] { LocateFocused(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { RemoveSelected(true); });
    connect(BtnClear, &QPushButton::clicked, this, [this] { ClearList(true); });

    // The list's view styles; details at first.
    const std::tuple<QToolButton**, const char*, const char*, const char*, TViewStyle> styles[] = {
        {&ButtonLargeIcon, "ButtonLargeIcon", "Large", "View Large Icons", vsIcon},
        {&ButtonList, "ButtonList", "List", "View List", vsList},
        {&ButtonSmallIcon, "ButtonSmallIcon", "Small", "View Small Icons", vsSmallIcon},
        {&ButtonDetails, "ButtonDetails", "Details", "View Details", vsReport}};
    // The group makes the four style buttons exclusive: one is down at a time.
    auto* styleGroup = new QButtonGroup(this);
    // The tuple holds the address of each member, so the loop creates the button and stores it in
    // the right field.
    for (const auto& [button, name, text, hint, style] : styles) {
        *button = new QToolButton(this);
        // The main window's pictures of the same four styles.
        (*button)->setIcon(MainToolbarIcon(name));
        (*button)->setText(QString::fromLatin1(text));
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setToolTip(QString::fromLatin1(hint));
        (*button)->setCheckable(true);
        (*button)->setAutoRaise(true);
        // Each button passes its captured style to the list.
        styleGroup->addButton(*button);
        connect(*button, &QToolButton::clicked, this,
                [this, style = style] { FoundList->SetViewStyle(style); });
    }
    // Details is the style checked at the start.
    ButtonDetails->setChecked(true);

    FoundList = new TExtListView(this);
    // The list keeps this much however small the window becomes.
    FoundList->setMinimumHeight(MinListHeight);
    // Nine columns; each entry is a caption, a width and an optional alignment.
    FoundList->SetColumns({{QStringLiteral("Name"), 180},
                           {QStringLiteral("Ext"), 45},
                           {QStringLiteral("Size"), 80, Qt::AlignRight},
                           {QStringLiteral("Date"), 80},
                           {QStringLiteral("Time"), 60},
                           {QStringLiteral("Disk"), 100},
                           {QStringLiteral("Media"), 90},
                           {QStringLiteral("Path"), 200},
                           {QStringLiteral("Description"), 200}});
    // The main window reads this list's records through the registered storage. SetupSearchDialog
    // registers again with the storage of the mode's list.
    if (m_main)
        m_main->RegisterRecordList(FoundList, TRecordListKind::SearchResults,
                                   SearchEngine().NormalList.Storage());
    // The engine's list keeps the sort, so a header click sorts the records, not the view.
    FoundList->OnColumnClick = [this](TExtListView*, int column) { ColumnClick(column); };
    // A selection of many rows changes often while the user drags: the
    // refresh waits for the idle handler.
    FoundList->OnSelectionChanged = [this](TExtListView*) { SelectionChanged = 1; };
    // Activation, by double-click, runs the same action as Enter in eventFilter.
    FoundList->OnItemActivate = [this](TExtListView*) { RunDoubleClickAction(); };
    // Rows dragged onto the user list are added as the Add button adds them.
    FoundList->SetOnStartDrag(ExecRowDrag);
    // The result list's popup: the verbs this window has.
    auto* popup = new QMenu(this);
    // Only the Locate and Remove entries have shortcuts; the other entries reach their verbs
    // through the buttons.
    popup->setObjectName(QStringLiteral("FoundListPopup"));
    QAction* locate =
        popup->addAction(QStringLiteral("Locate in Catalog"), this, [this] { LocateFocused(); });
    // Ctrl+T is also caught in eventFilter while a list view has the focus.
    locate->setObjectName(QStringLiteral("SearchLocateMenu"));
    locate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The item commands, each beside the button that carries it.
    std::vector<std::pair<QAction*, QPushButton*>> popupVerbs = {{locate, BtnTarget}};
    // Each entry is an object name, a caption and the button that carries the verb.
    const std::tuple<const char*, const char*, QPushButton*> menuVerbs[] = {
        {"SearchEditDescMenu", "Edit Description", BtnEditDesc},
        {"SearchPropertiesMenu", "Properties", BtnProperties},
        {"SearchSetCatMenu", "Set Category and Flags", BtnSetCat},
        {"SearchExplorerMenu", "Open Folder", BtnExplorer},
        {"SearchViewMenu", "View File", BtnView},
        {"SearchLaunchMenu", "Launch File", BtnLaunch},
        {"SearchExtractMenu", "Extract To...", BtnExtract},
        {"SearchAddListMenu", "Add to User List", BtnAddList}};
    for (const auto& [name, text, button] : menuVerbs) {
        // A separator divides the entries for the focused record from those that act on the
        // selection and the file.
        if (button == BtnSetCat) popup->addSeparator();
        QAction* action = popup->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        // The click goes through the button: one place decides what runs.
        connect(action, &QAction::triggered, button, [b = button] {
            // Clicks only an enabled button, so an entry can act only when its button could.
            if (b->isEnabled()) b->click();
        });
        // The pairs are kept so that each popup copies its buttons' enabled states.
        popupVerbs.emplace_back(action, button);
    }
    popup->addSeparator();
    // Remove calls RemoveSelected directly but is enabled like BtnDelete, through popupVerbs.
    QAction* remove = popup->addAction(QStringLiteral("Remove from List"), this,
                                       [this] { RemoveSelected(true); });
    remove->setObjectName(QStringLiteral("SearchRemoveMenu"));
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    popupVerbs.emplace_back(remove, BtnDelete);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FoundList->DetailsView()),
                                    static_cast<QAbstractItemView*>(FoundList->IconView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The popup first brings the buttons up to date with the selection. Each entry copies its
        // button's state, and the entry of the double-click verb is shown as the default.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view, popup, popupVerbs](const QPoint& at) {
                    RefreshRequests();
                    UpdateButtons();
                    QAction* byDefault = nullptr;
                    for (const auto& [action, button] : popupVerbs) {
                        action->setEnabled(button->isEnabled());
                        if (button == DoubleClickButton()) byDefault = action;
                    }
                    popup->setDefaultAction(byDefault);
                    popup->popup(view->viewport()->mapToGlobal(at));
                });
    }
    // Both views pass their key presses to eventFilter, where the list's own shortcuts are
    // handled.
    FoundList->DetailsView()->installEventFilter(this);
    FoundList->IconView()->installEventFilter(this);

    StatusBar = new QStatusBar(this);
    // Panel 0 gets no stretch and a minimum width; panels 1 and 2 share the rest 65 to 35.
    // UpdateStatus fills them with the count, the focused path and the selection summary.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusBar->addWidget(StatusPanels[i], i == 0 ? 0 : (i == 1 ? 65 : 35));
    }
    StatusPanels[0]->setMinimumWidth(220);
    // A click on the focused record's path opens its properties.
    StatusPanels[1]->installEventFilter(this);

    // One width for the column of buttons, also while the pages are hidden.
    int width = 0;
    // The widest hint among the four buttons becomes the width of all of them, so the column keeps
    // its width whichever buttons are hidden.
    for (QPushButton* b : {BtnFind, BtnCancel, BtnNew, BtnClose})
        width = std::max(width, b->sizeHint().width());
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BtnFind, BtnCancel, BtnNew, BtnClose})
        b->setFixedWidth(width);
    for (QPushButton* b : {BtnFind, BtnCancel, BtnNew})
        buttons->addWidget(b);
    // Spins below the buttons while a search runs.
    Animation = new TDiskAnimation(TDiskAnimation::akScan, this);
    // Hidden until BtnFindClick starts a search; LayoutResultArea hides it again while the
    // criteria are hidden.
    Animation->hide();
    buttons->addWidget(Animation, 0, Qt::AlignHCenter);
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    auto* top = new QHBoxLayout;
    top->addStretch(0); // keeps the buttons at the right while the pages are hidden
    top->addWidget(PageControl, 1);
    top->addLayout(buttons);
    auto* verbs = new QHBoxLayout;
    // A row of small buttons with the program's images, as the main
    // window's toolbar has them; the full name is the hint.
    const std::tuple<QPushButton*, const char*, const char*> glyphs[] = {
        {BtnTarget, "edit-find", "BtnTarget"},
        {BtnEditDesc, "accessories-text-editor", "ButtonEditDesc"},
        {BtnProperties, "document-properties", "ButtonProperties"},
        {BtnSetCat, "bookmark-new", "ButtonSetCat"},
        {BtnAddList, "list-add", "ButtonAddList"},
        {BtnDelete, "list-remove", "BtnDelete"},
        {BtnExplorer, "folder-open", "ButtonExplorer"},
        {BtnView, "document-print-preview", "ButtonView"},
        {BtnLaunch, "system-run", "ButtonLaunch"},
        {BtnExtract, "document-save-as", "ButtonExtract"},
        {BtnClear, "edit-clear", "BtnClear"},
        {BtnReport, "document-print", "ButtonPrint"},
        {BtnStayOnTop, "go-top", "BtnStayOnTop"},
        {BtnMaximize, "view-fullscreen", "BtnMaximize"}};
    // The caption moves into the hint and the button shows only its icon. The popup captions are
    // fixed texts, so they do not depend on this.
    for (const auto& [button, icon, glyph] : glyphs) {
        button->setToolTip(button->text());
        button->setText(QString());
        button->setIcon(ToolbarButtonIcon(icon, glyph));
        button->setFlat(true);
    }
    for (QPushButton* b : {BtnTarget, BtnEditDesc, BtnProperties, BtnSetCat, BtnExplorer, BtnView,
                           BtnLaunch, BtnExtract, BtnAddList, BtnDelete, BtnClear, BtnReport})
        verbs->addWidget(b);
    verbs->addStretch();
    verbs->addWidget(BtnStayOnTop);
    verbs->addWidget(BtnMaximize);
    // The view styles first; the row is one widget, hidden with the list.
    int at = 0;
    // The four style buttons go in front of the verbs, followed by an 8-pixel gap.
    for (QToolButton* b : {ButtonLargeIcon, ButtonList, ButtonSmallIcon, ButtonDetails})
        verbs->insertWidget(at++, b);
    verbs->insertSpacing(at, 8);
    verbs->setContentsMargins(0, 0, 0, 0);
    m_verbsRow = new QWidget(this);
    m_verbsRow->setLayout(verbs);
    // Top to bottom: pages and buttons, the verbs row, the list (which takes the spare height) and
    // the status bar. LayoutResultArea hides the last three while the result area is not shown.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_verbsRow);
    layout->addWidget(FoundList, 1);
    layout->addWidget(StatusBar);
}

// ---------------------------------------------------------------------------
// Criteria

void TSearchForm::ShowPages() {
    // The tab set is rebuilt from scratch each time, in a fixed order, with the main page always
    // first; the current page is kept when it stays.
    QWidget* current = PageControl->currentWidget();
    while (PageControl->count() > 0)
        PageControl->removeTab(0);
    PageControl->addTab(MainSheet, QStringLiteral("What to Search for"));
    const std::pair<QCheckBox*, std::pair<QWidget*, const char*>> pages[] = {
        {ByNameCheck, {NameSheet, "by Name or Type"}},
        {ByDescCheck, {DescSheet, "by Description"}},
        {ByCategoryCheck, {CategorySheet, "by Category"}},
        {BySizeCheck, {SizeSheet, "by Item Size"}},
        {ByDateCheck, {DateSheet, "by Item Date"}},
        {ShowLimitCheck, {LimitSheet, "Limit Search"}},
        {ShowSettingsCheck, {SettingsSheet, "Search Settings"}},
    };
    // The duplicate search filters by name only.
    const bool dup = DuplicatesMode();
    // In duplicates mode the description, category, size and date pages are left out while their
    // boxes stay checked, so switching back to the normal mode brings them back.
    for (const auto& [box, page] : pages) {
        if (!box->isChecked()) continue;
        if (dup && (box == ByDescCheck || box == ByCategoryCheck || box == BySizeCheck ||
                    box == ByDateCheck))
            continue;
        // In duplicates mode the settings page holds the duplicate keys, so its caption changes.
        const char* caption = dup && box == ShowSettingsCheck ? "Duplicates Settings" : page.second;
        PageControl->addTab(page.first, QString::fromLatin1(caption));
    }
    // When the page that was current is gone, the tab widget keeps the selection it made itself.
    if (current && PageControl->indexOf(current) >= 0) PageControl->setCurrentWidget(current);
}

// The edit text belongs to the mode that was shown: it is saved under the old mode and the new
// mode's text is loaded. After ResetCriteria the old mode is -1, so nothing is saved. For example,
// with mode 0 showing "report", a switch to mode 1 stores "report" at [0] and loads [1].
void TSearchForm::NamePageChanged(int mode) {
    if (m_lastNameMode >= 0 && m_lastNameMode < 4) m_nameTexts[m_lastNameMode] = NameEdit->text();
    if (mode >= 0 && mode < 4) NameEdit->setText(m_nameTexts[mode]);
    m_lastNameMode = mode;
    // Clamped because the combo may report -1.
    NameLabel->setText(QString::fromLatin1(NameLabels[std::clamp(mode, 0, 4)]));
    // Case sensitivity is offered only for part-of-name and exact matches; CaptureInput ignores
    // the box while it is disabled.
    FileCaseCheck->setEnabled(mode == nmPart || mode == nmExact);
    const bool fileType = mode == nmFileType;
    // File types are read the first time the mode is chosen. GetRegisteredExtensions always adds a
    // "(none)" entry, so this runs once.
    if (fileType && FileTypeCombo->count() == 0) GetRegisteredExtensions();
    FileTypeCombo->setVisible(fileType);
    NameEdit->setVisible(!fileType);
    FileCaseCheck->setVisible(!fileType);
}

void TSearchForm::OtherPagesChanged() {
    // Only the modes from smBetween on (Between and Not Between, the last two entries) need a
    // second value.
    const bool twoSizes = SizeCombo->currentIndex() >= smBetween;
    SizeValue2->setVisible(twoSizes);
    SizeUnits2->setVisible(twoSizes);
    SizeAndLabel->setVisible(twoSizes);
    SizeValue3->setEnabled(SizeAllowTollerance->isChecked());
    SizeUnits3->setEnabled(SizeAllowTollerance->isChecked());
    // The same rule applies to dates and times: from dmBetween on, a second picker shows.
    DatePicker2->setVisible(DateCombo2->currentIndex() >= dmBetween);
    TimePicker2->setVisible(TimeCombo2->currentIndex() >= dmBetween);
    DateTollerance->setEnabled(DateAllowTollerance->isChecked());
    TimeTollerance->setEnabled(TimeAllowTollerance->isChecked());
    // The text and its case box are used only by the "this text" mode.
    DescEdit->setEnabled(DescCheck2->isChecked());
    DescCaseCheck->setEnabled(DescCheck2->isChecked());
}

// The kind boxes are all checked again; the limit and settings boxes keep their state.
void TSearchForm::ResetCriteria() {
    for (QCheckBox* box : {FilesCheck, FoldersCheck, DisksCheck})
        box->setChecked(true);
    SearchTypeCombo->setCurrentIndex(0);
    for (QCheckBox* box : {ByNameCheck, ByDescCheck, ByCategoryCheck, BySizeCheck, ByDateCheck})
        box->setChecked(false);
    for (QString& text : m_nameTexts)
        text.clear();
    // Clearing the stored texts and forgetting the mode comes first, so the index change below
    // saves no old text. The direct call covers an index that was 0 already, when no signal fires.
    m_lastNameMode = -1;
    NameCombo->setCurrentIndex(0);
    NamePageChanged(0);
    NameEdit->clear();
    if (FileTypeCombo->count() > 0) FileTypeCombo->setCurrentIndex(0);
    FileCaseCheck->setChecked(false);
    for (QCheckBox* box : {AttrArchiveCheck, AttrHiddenCheck, AttrSystemCheck, AttrReadOnlyCheck})
        box->setCheckState(Qt::PartiallyChecked);
    DescCheck2->setChecked(true);
    DescEdit->clear();
    DescCaseCheck->setChecked(false);
    SizeCombo->setCurrentIndex(0);
    for (QLineEdit* e : {SizeValue1, SizeValue2, SizeValue3})
        e->setText(QStringLiteral("0"));
    for (QComboBox* c : {SizeUnits1, SizeUnits2, SizeUnits3})
        c->setCurrentIndex(0);
    SizeAllowTollerance->setChecked(false);
    DateCombo1->setCurrentIndex(0);
    DateCombo2->setCurrentIndex(0);
    TimeCombo1->setCurrentIndex(0);
    TimeCombo2->setCurrentIndex(0);
    DatePicker1->setDate(QDate::currentDate());
    DatePicker2->setDate(QDate::currentDate());
    DateTollerance->setValue(0);
    TimeTollerance->setValue(0);
    DateAllowTollerance->setChecked(false);
    TimeAllowTollerance->setChecked(false);
    // Brings visibility and enabled states in line with the values just set.
    OtherPagesChanged();
    ShowPages();
    // The area shows only while the current list has rows.
    CurrentArea().Shown = SearchEngine().CurrentList().Count() > 0;
    UpdateButtons();
}

TCriteriaInput TSearchForm::CaptureInput() const {
    TCriteriaInput in;
    in.SearchFiles = FilesCheck->isChecked();
    in.SearchFolders = FoldersCheck->isChecked();
    in.SearchDisks = DisksCheck->isChecked();
    in.SearchType = uint8_t(SearchTypeCombo->currentIndex());
    // 0 when the limit box is off; a duplicate search gets 0 below as well.
    in.MaxFound = LimitFoundCheck->isChecked() ? MaxFoundNum->value() : 0;
    in.ByName = ByNameCheck->isChecked();
    // A combo with no entry chosen reports -1, which is stored as 0.
    in.NameMode = uint8_t(std::max(NameCombo->currentIndex(), 0));
    in.NameText = NameEdit->text();
    // Index 0 is "(none)", which leaves the extensions empty. Otherwise the item's data holds the
    // list built by GetRegisteredExtensions.
    if (in.NameMode == nmFileType && FileTypeCombo->currentIndex() > 0)
        in.FileTypeExtensions = FileTypeCombo->currentData().toString();
    // The case box counts only while it is enabled: in part or exact mode and with the name page
    // shown.
    in.NameCaseSensitive = FileCaseCheck->isEnabled() && FileCaseCheck->isChecked();
    in.AttrArchive = AttrState(AttrArchiveCheck);
    in.AttrHidden = AttrState(AttrHiddenCheck);
    in.AttrSystem = AttrState(AttrSystemCheck);
    in.AttrReadOnly = AttrState(AttrReadOnlyCheck);
    in.ByDescription = ByDescCheck->isChecked();
    // The radio buttons are exclusive; when the first and third are both off, the text mode is
    // taken.
    in.DescMode = DescCheck1->isChecked() ? 1 : DescCheck3->isChecked() ? 3 : 2;
    in.DescText = DescEdit->text();
    in.DescCaseSensitive = DescCaseCheck->isEnabled() && DescCaseCheck->isChecked();
    in.ByCategory = ByCategoryCheck->isChecked();
    in.CheckedCategories = CheckedNames(CategoryList);
    in.CheckedFlags = CheckedNames(FlagsList);
    in.BySize = BySizeCheck->isChecked();
    in.SizeMode = uint8_t(std::max(SizeCombo->currentIndex(), 0));
    // Sizes pass as raw text; PrepareCriteria reads them, and BtnFindClick shows what it made of
    // them.
    in.SizeValue1 = SizeValue1->text();
    in.SizeValue2 = SizeValue2->text();
    in.SizeTolerance = SizeValue3->text();
    in.SizeUnit1 = SizeUnits1->currentIndex();
    in.SizeUnit2 = SizeUnits2->currentIndex();
    in.SizeToleranceUnit = SizeUnits3->currentIndex();
    in.SizeAllowTolerance = SizeAllowTollerance->isChecked();
    in.ByDate = ByDateCheck->isChecked();
    in.DateKind = uint8_t(std::max(DateCombo1->currentIndex(), 0));
    in.DateMode = uint8_t(std::max(DateCombo2->currentIndex(), 0));
    in.Date1 = DatePicker1->date();
    in.Date2 = DatePicker2->date();
    in.DateAllowTolerance = DateAllowTollerance->isChecked();
    in.DateTolerance = DateTollerance->value();
    in.TimeKind = uint8_t(std::max(TimeCombo1->currentIndex(), 0));
    in.TimeMode = uint8_t(std::max(TimeCombo2->currentIndex(), 0));
    in.Time1 = TimePicker1->time();
    in.Time2 = TimePicker2->time();
    in.TimeAllowTolerance = TimeAllowTollerance->isChecked();
    in.TimeTolerance = TimeTollerance->value();
    // A duplicate search filters only by name and kind. The other groups are switched off here
    // whatever their boxes say, and the attributes match either way.
    if (DuplicatesMode()) {
        in.SearchType = 0;
        in.MaxFound = 0;
        in.AttrArchive = in.AttrHidden = in.AttrSystem = in.AttrReadOnly = asEither;
        in.ByDescription = in.ByCategory = in.BySize = in.ByDate = false;
    }
    return in;
}

// Only the checked keys take part in matching. The engine refuses a search with none of them and
// tells the user.
TDuplicateKeys TSearchForm::CaptureDuplicateKeys() const {
    TDuplicateKeys keys;
    keys.Name = DuplicateNameCheck->isChecked();
    keys.Size = DuplicateSizeCheck->isChecked();
    keys.Attributes = DuplicateAttrCheck->isChecked();
    keys.Date = DuplicateDateCheck->isChecked();
    keys.SkipArchiveContents = DuplicateArchivesCheck->isChecked();
    return keys;
}

bool TSearchForm::DuplicatesMode() const {
    return DuplicateSearchCheck->isChecked();
}

void TSearchForm::SetupSearchDialog() {
    const bool dup = DuplicatesMode();
    // The selected rows belong to the list shown so far, so the selection is cleared before the
    // other list appears.
    FoundList->ClearSelection();
    ByNameCheck->setText(dup ? QStringLiteral("Search Duplicates by &Name")
                             : QStringLiteral("Search by &Name or Attributes"));
    setWindowTitle(dup ? QStringLiteral("Duplicates Search") : QStringLiteral("Search"));
    for (QCheckBox* box : {ByDescCheck, ByCategoryCheck, BySizeCheck, ByDateCheck})
        box->setVisible(!dup);
    ByDuplicatesLabel->setVisible(dup);
    NormalSearchGroup->setVisible(!dup);
    DuplicateSearchGroup->setVisible(dup);
    SearchTypeCombo->setEnabled(!dup);
    LimitFoundCheck->setEnabled(!dup);
    MaxFoundNum->setEnabled(!dup);
    for (QCheckBox* box : {AttrArchiveCheck, AttrHiddenCheck, AttrSystemCheck, AttrReadOnlyCheck})
        box->setEnabled(!dup);
    TFoundList& list = dup ? SearchEngine().DuplicatesList : SearchEngine().NormalList;
    // The engine's current list follows the mode only while no search runs; during a search the
    // list being filled stays current.
    if (!Searching()) SearchEngine().CurrentSlot = list.Slot();
    if (m_main)
        m_main->RegisterRecordList(FoundList, TRecordListKind::SearchResults, list.Storage());
    // The report's search source is the list the window shows.
    if (ReportSource(rsSearch).View == FoundList) ReportSource(rsSearch).Records = list.Storage();
    // Setting the count to 0 first makes ListChanged see a new count, unless the new list is empty
    // too, so the view rebuilds its rows instead of only repainting the old ones.
    FoundList->SetItemCount(0);
    ShowPages();
    ListChanged();
    // Each list shows with its own rows, sort, height and maximised state.
    LayoutResultArea();
}

// Brings the page forward when it is a tab and focuses the bad control, then asks. Yes unchecks
// the group, whose toggled handler rebuilds the tabs and buttons, and returns true so the check
// goes on; No returns false and the search does not start.
bool TSearchForm::AskDisable(QWidget* page, QWidget* control, QCheckBox* group,
                             const QString& field, const QString& problem) {
    if (PageControl->indexOf(page) >= 0) PageControl->setCurrentWidget(page);
    control->setFocus();
    const int answer = MessageBox(problem + QStringLiteral("\rWould you like to disable this "
                                                           "search criteria?"),
                                  QStringLiteral("Invalid ") + field + QStringLiteral(" field"),
                                  TMsgIcon::Error, mbYesNo);
    if (answer != mrYes) return false;
    group->setChecked(false);
    return true;
}

bool TSearchForm::CheckCriteria() {
    // In file type mode, index 0 ("(none)") or an empty combo means no type was chosen.
    if (ByNameCheck->isChecked() && NameCombo->currentIndex() == nmFileType) {
        if (FileTypeCombo->currentIndex() <= 0 &&
            !AskDisable(NameSheet, FileTypeCombo, ByNameCheck, QStringLiteral("file type"),
                        QStringLiteral("You did not enter what file type are you searching for.")))
            return false;
    } else if (ByNameCheck->isChecked()) {
        const QString now = NameEdit->text();
        const int mode = NameCombo->currentIndex();
        // A name with * or ? in another mode switches to mask mode.
        if (mode != nmMask && (now.contains(QLatin1Char('*')) || now.contains(QLatin1Char('?')))) {
            // A wildcard name is a mask: the text moves with the mode and
            // replaces the mask the mode remembered.
            m_nameTexts[nmMask] = now;
            // m_nameTexts[nmMask] is set before the switch, so NamePageChanged, which saves the
            // old mode's text and loads the mask's, shows the same text. For example, "*.txt" in
            // mode 0 is stored at [0], and [1] loads "*.txt" back.
            NameCombo->setCurrentIndex(nmMask);
        }
        // CleanMask works on a copy; only its verdict is used.
        QString mask = now;
        // Read after the possible switch, so a wildcard name is checked as a mask.
        const bool isMask = NameCombo->currentIndex() == nmMask;
        // Field names for the message title, indexed by mode 0..3.
        const char* const fields[4] = {"item name", "file mask", "item name", "extension"};
        const QString field =
            QString::fromLatin1(fields[std::clamp(NameCombo->currentIndex(), 0, 3)]);
        if (now.isEmpty()) {
            if (!AskDisable(NameSheet, NameEdit, ByNameCheck, field,
                            QStringLiteral("You did not enter what name are you searching for.")))
                return false;
        } else if (isMask && !CleanMask(mask)) {
            if (!AskDisable(NameSheet, NameEdit, ByNameCheck, field,
                            QStringLiteral("The DOS File Mask is not valid.")))
                return false;
        }
    }
    // In duplicates mode CaptureInput switches off the description, size and date groups, so their
    // prompts are skipped.
    if (DuplicatesMode()) {
        // Only the name filters duplicates; the other groups wait unused.
        const QString problem = CheckCriteriaValues(CaptureInput());
        // An empty text from CheckCriteriaValues means every value could be read.
        if (!problem.isEmpty()) {
            MessageBox(problem, QStringLiteral("Invalid search criteria"), TMsgIcon::Error);
            return false;
        }
        return true;
    }
    // An empty text is refused only in the "this text" mode, the one mode where DescEdit is
    // enabled.
    if (ByDescCheck->isChecked() && DescEdit->isEnabled() && DescEdit->text().isEmpty() &&
        !AskDisable(DescSheet, DescEdit, ByDescCheck, QStringLiteral("description"),
                    QStringLiteral("You did not enter what description are you searching for.")))
        return false;
    // Index 0 is "(none)".
    if (BySizeCheck->isChecked() && SizeCombo->currentIndex() <= 0 &&
        !AskDisable(SizeSheet, SizeCombo, BySizeCheck, QStringLiteral("size"),
                    QStringLiteral("You did not select what size are you looking for.")))
        return false;
    // The date group needs a date or a time to compare; both at "(none)" is refused.
    if (ByDateCheck->isChecked() && DateCombo1->currentIndex() <= 0 &&
        TimeCombo1->currentIndex() <= 0 &&
        !AskDisable(DateSheet, DateCombo1, ByDateCheck, QStringLiteral("date or time"),
                    QStringLiteral("You did not select what date or time are you looking for.")))
        return false;
    // Values the search could not read are refused here, before it starts.
    const QString problem = CheckCriteriaValues(CaptureInput());
    if (!problem.isEmpty()) {
        MessageBox(problem, QStringLiteral("Invalid search criteria"), TMsgIcon::Error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Searching

void TSearchForm::BtnFindClick() {
    // A second search cannot start while one runs.
    if (Searching()) return;
    if (!CheckCriteria()) {
        UpdateButtons();
        return;
    }
    // CheckCriteria may have unchecked groups through AskDisable, so Find is enabled again only
    // when some group or the duplicates mode is left.
    UpdateButtons();
    if (!BtnFind->isEnabled()) {
        MessageBox(QStringLiteral("There is no criteria left to search by."),
                   QStringLiteral("No criteria defined"), TMsgIcon::Information);
        return;
    }
    // Without a catalog tree there is nothing to search.
    TTreeNodes* tree = CatalogHooks().Tree;
    if (!tree) return;
    // Without a limit, every disk is put in scope. This writes the flags into the records, so the
    // limit page shows every disk included afterwards.
    if (!ShowLimitCheck->isChecked()) EnableEntireCatalogTree(true);
    // Clears the mode's list; SetupSearchDialog made it current while no search ran.
    if (ClearResultsCheck->isChecked()) ClearList(false);
    TCriteriaInput in = CaptureInput();
    // PrepareCriteria may rewrite the size texts and units in `in`.
    const TSearchCriteria criteria = PrepareCriteria(in);
    // GetSizeValue may have moved a unit down a step: show what was used.
    SizeValue1->setText(in.SizeValue1);
    // The size fields and units now show what PrepareCriteria used.
    SizeValue2->setText(in.SizeValue2);
    SizeValue3->setText(in.SizeTolerance);
    SizeUnits1->setCurrentIndex(in.SizeUnit1);
    SizeUnits2->setCurrentIndex(in.SizeUnit2);
    SizeUnits3->setCurrentIndex(in.SizeToleranceUnit);
    TFoundList& list = DuplicatesMode() ? SearchEngine().DuplicatesList : SearchEngine().NormalList;
    // A new search fills the list unsorted; the header drops its arrow through
    // UpdateSortIndicator.
    list.SortKey = NoSortKey;
    list.Reverse = false;
    // Columns fitted to an empty list show their captions only: the first
    // hits fit them once, and they keep their widths while the search runs.
    m_fitOnFirstRows = list.Count() == 0;
    // The area is shown before the start so that the first status finds the list visible.
    if (!CurrentArea().Shown) {
        CurrentArea().Shown = true;
        LayoutResultArea();
    }
    if (DuplicatesMode()) {
        if (!SearchEngine().StartDuplicates(criteria, CaptureDuplicateKeys(),
                                            TSearchEngine::ScopeOf(*tree)))
            return;
    } else if (!SearchEngine().Start(criteria, TSearchEngine::ScopeOf(*tree))) {
        // The engine refused the search: no animation and no progress bar are shown.
        return;
    }
    // The animation shows only while the criteria pages are visible, that is, while the list is
    // not maximised.
    Animation->setVisible(PageControl->isVisible());
    Animation->Start();
    Progress = new QProgressBar(StatusBar);
    // The bar counts in thousandths; ShowSearchStatus sets checked × 1000 / total.
    Progress->setRange(0, 1000);
    StatusBar->addWidget(Progress, 100);
    UpdateButtons();
    // The main window's commands are brought up to date now that a search runs.
    hooks::UpdateCommands();
    FoundList->setFocus();
}

void TSearchForm::BtnCancelClick() {
    // UpdateButtons enables the button again only while a search runs, so it stays off once this
    // search has ended.
    BtnCancel->setEnabled(false);
    SearchEngine().Cancel();
}

void TSearchForm::SearchStatus(int checked, int total) {
    // The newest numbers are stored, so a deferred showing uses them rather than those of the call
    // that was held back.
    m_statusChecked = checked;
    m_statusTotal = total;
    // Hits that the view does not show yet are shown at once, so the first rows appear without
    // waiting for the timer.
    const bool firstRows = FoundList->ItemCount() == 0 && SearchEngine().CurrentList().Count() > 0;
    // With nothing shown yet the age counts as a full interval, so the first status shows at once.
    const qint64 shownAgo =
        m_statusShownAt.isValid() ? m_statusShownAt.msecsTo(Clock().Now()) : StatusRefreshMs;
    // Within the interval the showing waits for the timer. A status shown 30 ms ago sets the timer
    // to StatusRefreshMs minus 30; an active timer is left running. A negative age, a clock set
    // back, shows at once.
    if (!firstRows && shownAgo >= 0 && shownAgo < StatusRefreshMs) {
        if (!m_statusTimer->isActive()) m_statusTimer->start(int(StatusRefreshMs - shownAgo));
        return;
    }
    ShowSearchStatus(checked, total);
}

void TSearchForm::ShowSearchStatus(int checked, int total) {
    // A direct showing makes a pending deferred one needless.
    m_statusTimer->stop();
    m_statusShownAt = Clock().Now();
    // Picks up the rows the engine has appended since the last showing.
    ListChanged();
    if (m_fitOnFirstRows && FoundList->ItemCount() > 0) {
        FitColumns();
        // Fitted while the first rows fill the view, kept from then on.
        const QTreeView* view = FoundList->DetailsView();
        // Columns fit again at each showing until the bottom pixel row of the viewport holds an
        // item, that is, until the first rows fill the view; from then on the widths stay.
        m_fitOnFirstRows = !view->indexAt(QPoint(0, view->viewport()->height() - 1)).isValid();
    }
    // 64-bit arithmetic: 3,000,000 items checked × 1000 would overflow an int. For example, 250 of
    // 1000 gives 250, a quarter of the bar.
    if (Progress && total > 0) Progress->setValue(int(int64_t(checked) * 1000 / total));
    const TSearchEngine& engine = SearchEngine();
    // In a duplicate search, checked counts grouping progress once grouping runs; before that,
    // while candidates are collected, only their number is shown.
    if (engine.CurrentSlot == 2 && engine.Grouping())
        StatusPanels[0]->setText(
            QStringLiteral("Duplicates: %1 of %2").arg(engine.HitCount()).arg(checked));
    else if (engine.CurrentSlot == 2)
        StatusPanels[0]->setText(
            QStringLiteral("Collecting all items: %1").arg(engine.Candidates()));
    else
        StatusPanels[0]->setText(QStringLiteral("Searched %1 of %2 items, found %3")
                                     .arg(checked)
                                     .arg(total)
                                     .arg(engine.HitCount()));
    // The bar paints at once; the text with it, so both tell of one moment
    // while the walk keeps the event loop busy.
    StatusPanels[0]->repaint();
}

void TSearchForm::SearchThreadTerminate() {
    // The timer and timestamp are reset, so the next search shows its first status at once.
    m_statusTimer->stop();
    m_statusShownAt = QDateTime();
    Animation->Stop();
    Animation->hide();
    // Deleting the bar removes it from the status bar.
    delete Progress;
    Progress = nullptr;
    // Not searching any more, ListChanged also fills the status panels.
    ListChanged();
    // The final fit covers all rows, whatever the first rows set.
    m_fitOnFirstRows = false;
    FitColumns();
    // -1 when the search added nothing. Otherwise the first new row gets the focus and is scrolled
    // into view.
    const int first = SearchEngine().FirstNewHit();
    if (first >= 0) {
        FoundList->ClearSelection();
        FoundList->FocusItem(first, false);
        FoundList->MakeVisible(first);
    } else if (FoundList->ItemCount() > 0 && FoundList->GetFocusedIndex() < 0) {
        FoundList->FocusItem(0, true);
    }
    UpdateButtons();
    UpdateStatus();
    // The scope tree and categories froze while the search ran (LimitItemChanged and
    // RebuildSearchScope skip then), so they are rebuilt now.
    CreateCatalogTree();
    CreateCategoryList();
    hooks::UpdateCommands();
    FoundList->setFocus();
    // A stopped search, such as after Cancel, gives no message.
    if (SearchEngine().HitCount() == 0 && !SearchEngine().WasStopped())
        MessageBox(QStringLiteral("Sorry, no items were found to match your criteria."),
                   QStringLiteral("No hits"), TMsgIcon::Information);
}

void TSearchForm::NewSearchClick() {
    // Clears the current list; ResetCriteria then hides the area because the list is empty, and
    // the layout applies that.
    ClearList(false);
    ResetCriteria();
    PageControl->setCurrentWidget(MainSheet);
    LayoutResultArea();
}

// ---------------------------------------------------------------------------
// Scope tree and categories

void TSearchForm::CreateCatalogTree() {
    // m_fillingTree silences LimitItemChanged, since setting check states below emits itemChanged.
    m_fillingTree = true;
    CatalogTree->clear();
    if (TTreeNodes* tree = CatalogHooks().Tree)
        for (TTreeNode* cat : tree->TopLevel()) {
            // Catalogs without children get no entry.
            if (cat->Count() == 0) continue;
            auto* catItem = new QTreeWidgetItem(CatalogTree, {QString::fromStdString(cat->Text())});
            catItem->setData(0, Qt::UserRole, QVariant::fromValue<void*>(cat));
            // With auto tristate a catalog's check state follows its disks: all, none or some
            // checked.
            catItem->setFlags(catItem->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            for (TTreeNode* disk : cat->Children()) {
                // Only disk children are listed; other kinds are skipped.
                if (!disk->Data || ItemKind(disk->Data->KindFlags) != ikDisk) continue;
                auto* diskItem =
                    new QTreeWidgetItem(catItem, {QString::fromStdString(disk->Text())});
                diskItem->setData(0, Qt::UserRole, QVariant::fromValue<void*>(disk));
                diskItem->setFlags(diskItem->flags() | Qt::ItemIsUserCheckable);
                // Each mark comes from the record's kfInScope flag, so the tree always shows the
                // scope that Start will use.
                diskItem->setCheckState(0, (disk->Data->KindFlags & kfInScope) ? Qt::Checked
                                                                               : Qt::Unchecked);
            }
            catItem->setExpanded(true);
        }
    m_fillingTree = false;
    UpdateButtons();
}

void TSearchForm::LimitItemChanged(QTreeWidgetItem* item) {
    // Changes made while the tree is being filled are not the user's.
    if (m_fillingTree) return;
    TTreeNode* node = NodeOfItem(item);
    if (!node) return;
    // A click during a search changes no flag; rebuilding from the records takes the mark back.
    if (Searching()) {
        // The scope stays as the running search took it.
        CreateCatalogTree();
        return;
    }
    // Qt passes a catalog's new state on to its disks, so the catalog's flag and each child's flag
    // are written from their marks.
    if (!item->parent()) {
        SetScopeFlag(node, item->checkState(0) == Qt::Checked);
        for (int i = 0; i < item->childCount(); ++i)
            SetScopeFlag(NodeOfItem(item->child(i)), item->child(i)->checkState(0) == Qt::Checked);
    } else {
        // For a disk, its own flag is written and the catalog's flag is set only when the catalog
        // is fully checked. With two disks of which one is checked, the catalog is partial and its
        // flag is cleared.
        SetScopeFlag(node, item->checkState(0) == Qt::Checked);
        SetScopeFlag(NodeOfItem(item->parent()), item->parent()->checkState(0) == Qt::Checked);
    }
    UpdateButtons();
}

// Every catalog and each of its disk children get the flag; the tree is then rebuilt from the
// records.
void TSearchForm::EnableEntireCatalogTree(bool include) {
    if (TTreeNodes* tree = CatalogHooks().Tree)
        for (TTreeNode* cat : tree->TopLevel()) {
            SetScopeFlag(cat, include);
            for (TTreeNode* disk : cat->Children())
                if (disk->Data && ItemKind(disk->Data->KindFlags) == ikDisk)
                    SetScopeFlag(disk, include);
        }
    CreateCatalogTree();
}

void TSearchForm::CreateCategoryList() {
    // std::set removes duplicate names and sorts them, so a name used by several catalogs appears
    // once.
    std::set<QString> categories, flags;
    if (TTreeNodes* tree = CatalogHooks().Tree)
        for (TTreeNode* node : tree->TopLevel()) {
            if (!node->Data || ItemKind(node->Data->KindFlags) != ikCatalog) continue;
            const auto* cat = static_cast<const TCatalogRecord*>(node->Data);
            for (const TCategory& c : cat->Categories)
                categories.insert(QString::fromStdString(c.Name));
            // Null and empty flag names are skipped.
            for (const char* f : cat->FlagNames)
                if (f && *f) flags.insert(QString::fromUtf8(f));
        }
    // An entry keeps its check mark while some catalog has the name.
    auto refill = [](QListWidget* list, const std::set<QString>& names) {
        // The check marks are kept by name across the rebuild, so an entry keeps its mark while
        // some catalog still has the name.
        std::set<QString> checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) checked.insert(list->item(i)->text());
        list->clear();
        for (const QString& name : names) {
            auto* item = new QListWidgetItem(name, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(checked.count(name) ? Qt::Checked : Qt::Unchecked);
        }
    };
    refill(CategoryList, categories);
    refill(FlagsList, flags);
    // With no categories or flags anywhere the group is switched off; unchecking it removes its
    // tab through the toggled handler.
    const bool any = !categories.empty() || !flags.empty();
    if (!any) ByCategoryCheck->setChecked(false);
    ByCategoryCheck->setEnabled(any);
}

// ---------------------------------------------------------------------------
// Results

void TSearchForm::ListChanged() {
    const int count = SearchEngine().CurrentList().Count();
    // A new row count rebuilds the virtual view; the same count only repaints it, which covers
    // edited rows.
    if (FoundList->ItemCount() != count)
        FoundList->SetItemCount(count);
    else
        FoundList->Invalidate();
    UpdateSortIndicator();
    // The first rows bring the hidden area into view.
    if (count > 0 && !CurrentArea().Shown) {
        CurrentArea().Shown = true;
        LayoutResultArea();
    }
    UpdateButtons();
    // During a search panel 0 shows progress, so the list panels wait for the end.
    if (!Searching()) UpdateStatus();
}

void TSearchForm::BackToFront() {
    // The item dialogs belong to the main window, which the window manager
    // raises with them: the user goes on where the verb was chosen.
    raise();
    // activateWindow gives the keyboard focus back to this window.
    activateWindow();
}

void TSearchForm::UpdateSortIndicator() {
    const TFoundList& list = SearchEngine().CurrentList();
    QHeaderView* header = FoundList->DetailsView()->header();
    header->setSortIndicatorShown(true);
    // A key that is no column index, such as the key left after BtnFindClick, passes -1, which
    // shows no arrow.
    header->setSortIndicator(list.SortKey < FoundList->ColumnCount() ? list.SortKey : -1,
                             list.Reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TSearchForm::FitColumns() {
    // An empty list keeps its widths; fitting it would size the columns to their captions only.
    if (FoundList->ItemCount() > 0) SetupListColumns(*FoundList);
}

void TSearchForm::LayoutResultArea() {
    const TResultArea& area = CurrentArea();
    // m_layingOut stops the maximise toggle and resizeEvent from reacting to the changes made
    // here.
    m_layingOut = true;
    // Maximised counts only while the area is shown.
    BtnMaximize->setChecked(area.Shown && area.Maximized);
    // The criteria give way to the list while it is maximised.
    const bool criteria = !(area.Shown && area.Maximized);
    // The criteria pages and their buttons hide while the list is maximised.
    PageControl->setVisible(criteria);
    for (QPushButton* b : {BtnFind, BtnCancel, BtnNew})
        b->setVisible(criteria);
    // The animation shows only while the criteria show and a search runs.
    Animation->setVisible(criteria && Searching());
    for (QWidget* w :
         {m_verbsRow, static_cast<QWidget*>(FoundList), static_cast<QWidget*>(StatusBar)})
        w->setVisible(area.Shown);
    // The heights the rest of the window asks for, with the list at its own
    // height and at its least (nested layouts know of hidden parts only once
    // the window's layout is activated).
    layout()->activate();
    // Two measurements with the list at fixed heights: at its stored height gives the height
    // wanted, at MinListHeight gives the least. A hidden area needs no list, so both are the same.
    FoundList->setFixedHeight(area.ListHeight);
    const int wanted = sizeHint().height();
    FoundList->setFixedHeight(MinListHeight);
    const int least = area.Shown ? sizeHint().height() : wanted;
    // The list is free to stretch again after the measurements.
    FoundList->setMaximumHeight(QWIDGETSIZE_MAX);
    // Without the list only the width can change; the row of buttons keeps
    // the width it needs, shown or not, so the window keeps its width too.
    setMaximumHeight(area.Shown ? QWIDGETSIZE_MAX : wanted);
    // The window can shrink until the list reaches MinListHeight.
    setMinimumHeight(least);
    const QMargins margins = layout()->contentsMargins();
    // The width covers the verbs row plus the margins even while that row is hidden.
    setMinimumWidth(std::max(minimumSizeHint().width(), m_verbsRow->minimumSizeHint().width() +
                                                            margins.left() + margins.right()));
    // A maximised or full-screen window keeps the size the window manager gave it.
    if (!isMaximized() && !isFullScreen()) {
        const QScreen* shown = isVisible() ? screen() : nullptr;
        // A window not yet shown has no screen to fit; it just takes the height wanted.
        if (!shown) {
            resize(width(), wanted);
        } else {
            // The window stays whole on its screen, frame included: the list
            // gives way to a screen too low for it (its height is kept for
            // a taller one), and the window moves as little as it must.
            const QRect free = shown->availableGeometry();
            // The frame is added so the whole window, title bar included, has to fit.
            const QMargins frame = WindowFrame(this);
            const int frameWidth = frame.left() + frame.right();
            const int frameHeight = frame.top() + frame.bottom();
            // The height is clamped between least and what the screen leaves. For example, wanted
            // 700, least 400, screen 680 high and frame 30 gives min(700, 650) = 650. ListHeight
            // itself is not changed, so a taller screen gets 700 back.
            const int fits = std::max(least, std::min(wanted, free.height() - frameHeight));
            const QPoint outer =
                MoveOntoArea(geometry().x() - frame.left(), geometry().y() - frame.top(),
                             width() + frameWidth, fits + frameHeight, free);
            // MoveOntoArea placed the outer rectangle; the frame offset turns it back into the
            // window's own geometry.
            setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), QSize(width(), fits)));
        }
    }
    m_layingOut = false;
}

void TSearchForm::LocateFocused() {
    TItemHeader* rec = m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
    // Needs the focused record and the main window.
    if (!rec || !m_main) return;
    // A file is shown in its folder's list; a folder or disk is selected in
    // the tree.
    TTreeNode* node = rec->Node;
    if (!node) return;
    // Selecting the file's node and refilling the main list shows the file's folder. Its rows are
    // then scanned for the same record pointer, and the matching row is focused. When no row
    // matches, only the folder shows.
    if (ItemKind(rec->KindFlags) == ikFile) {
        hooks::SelectNode(node);
        hooks::RefillMainList();
        for (int row = 0; row < m_main->ListView->ItemCount(); ++row)
            if (m_main->GetListItemRecord(m_main->ListView, row) == rec) {
                m_main->ListView->ClearSelection();
                m_main->ListView->FocusItem(row, false);
                m_main->ListView->MakeVisible(row);
                break;
            }
    } else {
        // A folder or disk is selected as a node in the tree; the main list then shows its
        // contents.
        hooks::SelectNode(node);
        hooks::RefillMainList();
    }
    // Brings the main window to the front to show where the record is.
    BringToFront(m_main);
}

void TSearchForm::RemoveSelected(bool ask) {
    // Nothing happens without a selection: no question is asked.
    if (FoundList->SelectedCount() == 0) return;
    if (ask && MessageBox(QStringLiteral("Remove selected item(s) from the found list?"),
                          QStringLiteral("Confirm"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    std::vector<int> rows;
    // Collects the row numbers from each selected range.
    FoundList->ForEachSelectedRange([&rows](int first, int last) {
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
    });
    // The selection is cleared before the rows go, so it does not point at rows that have moved
    // up.
    FoundList->ClearSelection();
    SearchEngine().CurrentList().RemoveRows(rows);
    ListChanged();
}

void TSearchForm::ClearList(bool ask) {
    if (ask && MessageBox(QStringLiteral("Remove all items from the found list?"),
                          QStringLiteral("Delete all items"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    // The text shows while a long list is being cleared.
    StatusPanels[0]->setText(QStringLiteral("Clearing file list..."));
    FoundList->ClearSelection();
    // Clears only the list of the current mode; the other list is kept.
    SearchEngine().CurrentList().Clear();
    ListChanged();
}

void TSearchForm::ColumnClick(int column) {
    // The header turns its arrow on a click: the list's own sort is shown
    // again once the click is done (also when the click sorted nothing).
    QTimer::singleShot(0, this, [this] { UpdateSortIndicator(); });
    // A click beside the columns opens the column setup on this list.
    if (column < 0 && ColumnsForm) ColumnsForm->Execute(clSearchResults);
    // While a search runs the list is not sorted, since rows are still being appended.
    if (column < 0 || Searching()) return;
    TFoundList& list = SearchEngine().CurrentList();
    StatusPanels[0]->setText(QStringLiteral("Sorting..."));
    // The selection belongs to the records, not to the rows they leave.
    TListSelectionMemory selection;
    // The selection is saved by record and restored onto the rows where those records end up.
    SaveListSelection(*FoundList, list.Items(), selection);
    // Clicking the sorted column again reverses the rows in place and flips Reverse. Another
    // column sorts ascending by that column.
    if (list.SortKey == column) {
        list.Reverse = !list.Reverse;
        ReverseItemList(*list.Storage(), nullptr);
    } else {
        list.SortKey = uint8_t(column);
        list.Reverse = false;
        TSortContext context;
        context.SortListKind = slkSearchResults;
        context.SortColumn = column;
        context.SortKey = uint8_t(column);
        SortItemList(*list.Storage(), context);
    }
    // Packs the list before the view reads its new order.
    list.Pack(0);
    ListChanged();
    RestoreListSelection(*FoundList, list.Items(), selection);
    // Sorting moved the selection and focus, so buttons and status are updated now.
    RefreshRequests();
    // Other rows are in view now: a fitting column too narrow for them grows.
    WidenListColumns(*FoundList);
}

void TSearchForm::UpdateButtons() {
    // Every button state is derived from scratch, so any change can simply call this again.
    const bool searching = Searching();
    const bool anyGroup = ByNameCheck->isChecked() || ByDescCheck->isChecked() ||
                          ByCategoryCheck->isChecked() || BySizeCheck->isChecked() ||
                          ByDateCheck->isChecked();
    const bool anyKind =
        FilesCheck->isChecked() || FoldersCheck->isChecked() || DisksCheck->isChecked();
    // Duplicates mode needs no group; the normal mode needs at least one group and at least one
    // kind.
    BtnFind->setEnabled(!searching && (DuplicatesMode() || (anyGroup && anyKind)));
    // The mode cannot change while a search fills one of the lists.
    NormalSearchCheck->setEnabled(!searching);
    DuplicateSearchCheck->setEnabled(!searching);
    BtnCancel->setEnabled(searching);
    BtnNew->setEnabled(!searching);
    // Rows are counted in the view, which ListChanged keeps equal to the list.
    const bool rows = FoundList->ItemCount() > 0;
    BtnClear->setEnabled(rows);
    BtnReport->setEnabled(rows);
    BtnDelete->setEnabled(rows && FoundList->SelectedCount() > 0);
    const bool focused = FoundList->GetFocusedIndex() >= 0;
    const bool selected = FoundList->SelectedCount() > 0;
    BtnTarget->setEnabled(focused);
    const TSearchVerbHooks& verbs = SearchVerbHooks();
    // The main window's commands carry these out: only while it offers them.
    const bool viaItems = ItemCommands() != nullptr;
    // Each verb needs a record, the hook InstallSearchWindow set and, when the main window offers
    // item commands, that command currently enabled there.
    BtnEditDesc->setEnabled(focused && verbs.EditDescription != nullptr &&
                            (!viaItems || CommandAvailable("ButtonEditDesc")));
    BtnProperties->setEnabled(focused && verbs.ShowProperties != nullptr &&
                              (!viaItems || CommandAvailable("ButtonProperties")));
    BtnSetCat->setEnabled(selected && verbs.SetCategory != nullptr &&
                          (!viaItems || ItemWindowHooks().SetCategory != nullptr));
    BtnAddList->setEnabled(selected && verbs.AddToUserList != nullptr &&
                           (!viaItems || ItemWindowHooks().AddToUserList != nullptr));
    // The item commands by the main window's rules for a focused record.
    TItemHeader* rec = focused && m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
    // The verbs follow the focused record only: its kind and whether it lies inside an archive.
    const uint8_t kind = rec ? ItemKind(rec->KindFlags) : 0;
    const bool inArchive = rec && (rec->KindFlags & kfArchive);
    // Launch works on a file outside an archive, on a file inside a readable archive, or on a
    // folder inside an archive.
    const bool launch = rec && ((kind == ikFile && (!inArchive || InReadableArchive(rec))) ||
                                (kind == ikFolder && inArchive));
    // Open Folder works for anything but a catalog or a file inside an archive.
    BtnExplorer->setEnabled(viaItems && rec && kind != ikCatalog &&
                            !(kind == ikFile && inArchive) && CommandAvailable("ButtonExplorer"));
    BtnLaunch->setEnabled(viaItems && launch && CommandAvailable("ButtonLaunch"));
    BtnView->setEnabled(viaItems && launch && kind == ikFile && CommandAvailable("ButtonView"));
    bool extract = false;
    // Extract needs a selected record in a readable archive; the scan stops at the first one. The
    // focused record counts too.
    if (viaItems && CommandAvailable("ButtonExtract"))
        for (TItemHeader* r : SelectedRecords())
            if ((extract = InReadableArchive(r))) break;
    BtnExtract->setEnabled(
        extract || (viaItems && CommandAvailable("ButtonExtract") && InReadableArchive(rec)));
    // Each only while some catalog is not in the state it sets.
    bool allIncluded = true, allExcluded = true;
    // With no catalog listed, both flags stay true and both buttons are off.
    for (int i = 0; i < CatalogTree->topLevelItemCount(); ++i) {
        const Qt::CheckState state = CatalogTree->topLevelItem(i)->checkState(0);
        allIncluded = allIncluded && state == Qt::Checked;
        allExcluded = allExcluded && state == Qt::Unchecked;
    }
    // Include All is offered while some catalog is not fully included; Exclude All while some
    // catalog is not fully excluded.
    IncludeBtn->setEnabled(!searching && !allIncluded);
    ExcludeBtn->setEnabled(!searching && !allExcluded);
}

QPushButton* TSearchForm::DoubleClickButton() const {
    TItemHeader* rec = m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
    // Without a focused record there is no default verb.
    if (!rec) return nullptr;
    const uint8_t kind = ItemKind(rec->KindFlags);
    // The user's double-click setting picks the button; the caller clicks it only if it is
    // enabled.
    switch (Settings().FileDoubleClickAction) {
    case fdcProperties:
        return BtnProperties;
    case fdcExplorer:
        return BtnExplorer;
    case fdcLaunch:
        // A folder or disk opens as a folder.
        return kind == ikFile ? BtnLaunch : BtnExplorer;
    case fdcView:
        // What cannot be viewed shows its properties.
        return kind == ikFile || (kind == ikFolder && ArchiveNodeOf(rec) == rec->Node)
                   ? BtnView
                   : BtnProperties;
    // Any other setting runs nothing.
    default:
        return nullptr;
    }
}

void TSearchForm::RunDoubleClickAction() {
    // The pending selection change is applied first, so the button state matches the rows under
    // the pointer.
    RefreshRequests();
    UpdateButtons();
    // An action whose button is disabled is skipped, with no message.
    if (QPushButton* button = DoubleClickButton(); button && button->isEnabled()) button->click();
}

void TSearchForm::UpdateStatus() {
    // During a search panel 0 belongs to the progress text.
    if (Searching()) return;
    StatusPanels[0]->setText(QStringLiteral("Items in list: ") +
                             QString::number(SearchEngine().CurrentList().Count()));
    TItemHeader* rec = m_main ? m_main->GetListItemRecord(FoundList, -1) : nullptr;
    QString path;
    // Example: the node's path "/Docs" and file "a.txt" give "/Docs/a.txt". A path already ending
    // in "/" gets no second slash. A folder or disk shows its node's path alone.
    if (rec && rec->Node) {
        const bool file = ItemKind(rec->KindFlags) == ikFile;
        path = QString::fromStdString(GetItemPath(rec->Node, true, true));
        if (file)
            path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                    QString::fromUtf8(ItemName(rec).data(), qsizetype(ItemName(rec).size()));
    }
    StatusPanels[1]->setText(path);
    // The summary is worked out from the records of the selected rows.
    StatusPanels[2]->setText(
        GetSelectionSummary(*FoundList, SearchEngine().CurrentList().Items(), nullptr));
}

// One set of verbs for the program, created on first use; InstallSearchWindow fills it.
TSearchVerbHooks& SearchVerbHooks() {
    static TSearchVerbHooks hooks;
    return hooks;
}

std::vector<TItemHeader*> TSearchForm::SelectedRecords() const {
    std::vector<TItemHeader*> records;
    const TFoundList& list = SearchEngine().CurrentList();
    FoundList->ForEachSelectedRange([&](int first, int last) {
        // Rows past the end of the list are skipped, and so are rows without a record.
        for (int row = first; row <= last && row < list.Count(); ++row)
            if (list.At(row)) records.push_back(list.At(row));
    });
    return records;
}

void TSearchForm::RefreshRequests() {
    // SelectionChanged is set by the list and by verbs. The buttons and status are worked out once
    // per batch of changes, here, instead of on each change.
    if (!SelectionChanged) return;
    SelectionChanged = 0;
    UpdateButtons();
    UpdateStatus();
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event) {
    // A click on the path panel opens the focused record's properties when that verb is available;
    // the click is consumed either way.
    if (watched == StatusPanels[1] && event->type() == QEvent::MouseButtonRelease) {
        UpdateButtons();
        if (BtnProperties->isEnabled()) BtnProperties->click();
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        (watched == FoundList->DetailsView() || watched == FoundList->IconView())) {
        auto* key = static_cast<QKeyEvent*>(event);
        RefreshRequests(); // the keys follow the selection as it is now
        // The keypad modifier is dropped, so keypad Enter and Delete count as the main keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Shift+Delete clears the whole list after asking; Delete alone removes the selected rows.
        if (key->key() == Qt::Key_Delete && mods == Qt::ShiftModifier && BtnClear->isEnabled()) {
            ClearList(true);
            return true;
        }
        if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier && BtnDelete->isEnabled()) {
            RemoveSelected(true);
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter runs the double-click action; Alt+Enter or F4 opens the properties.
        if (enter && mods == Qt::NoModifier) {
            RunDoubleClickAction();
            return true;
        }
        if (((enter && mods == Qt::AltModifier) ||
             (key->key() == Qt::Key_F4 && mods == Qt::NoModifier)) &&
            BtnProperties->isEnabled()) {
            BtnProperties->click();
            return true;
        }
        if (key->key() == Qt::Key_T && mods == Qt::ControlModifier && BtnTarget->isEnabled()) {
            LocateFocused();
            return true;
        }
    }
    // Keys not handled here go on to the view.
    return QWidget::eventFilter(watched, event);
}

void TSearchForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // While a search runs, showing the window does not lay it out again.
    if (!Searching()) LayoutResultArea();
}

void TSearchForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has placed the list already: its height is the user's.
    TResultArea& area = CurrentArea();
    // Only a height the user gave counts: not one this window set in LayoutResultArea, and not
    // while the list is hidden.
    if (!m_layingOut && area.Shown && !FoundList->isHidden())
        area.ListHeight = std::max(MinListHeight, FoundList->height());
}

void TSearchForm::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click on the bare background toggles between maximised and normal; a double-click
    // on a child widget goes on as usual.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TSearchForm::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window, which only hides it, as closeEvent does.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSearchForm::GetRegisteredExtensions() {
    // The desktop's file types: each description once, with every extension
    // of the types that carry it ("." + extension + 0x01 each).
    StatusPanels[0]->setText(QStringLiteral("Scanning for registered file types..."));
    // The map is keyed by description, so the combo lists the types sorted by description, each
    // once.
    std::map<QString, QString> types;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        const QString description = type.comment();
        // Types without a description or without suffixes are left out.
        if (description.isEmpty() || type.suffixes().isEmpty()) continue;
        QString& list = types[description];
        for (const QString& suffix : type.suffixes()) {
            // Two types may share a description and suffix; the contains test keeps each key once.
            // For suffixes "htm" and "html" the list is ".htm", QChar(1), ".html", QChar(1).
            const QString key = QLatin1Char('.') + suffix + QChar(1);
            if (!list.contains(key)) list += key;
        }
    }
    FileTypeCombo->clear();
    // Entry 0, "(none)", is what CaptureInput and CheckCriteria treat as no file type chosen.
    FileTypeCombo->addItem(QStringLiteral("(none)"));
    for (const auto& [description, extensions] : types)
        FileTypeCombo->addItem(description, extensions);
    // Replaces the scanning text with the normal status.
    UpdateStatus();
}

void TSearchForm::SavePlacement() {
    // The list's height goes with the placement: the window may be closed
    // while its result area is hidden.
    SaveFormPlacement(this, QStringLiteral("SearchWndPos"), m_areas[0].ListHeight);
}

void TSearchForm::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; a running search goes on.
    SavePlacement();
    // The search window's placement and list height were saved just before.
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Installation

void InstallSearchWindow(TMainForm* mainForm) {
    // The window is created once; a later call only wires the hooks again.
    if (!SearchForm) SearchForm = new TSearchForm(mainForm);
    // The results are the report's source 1.
    TReportSource& report = ReportSource(rsSearch);
    // The report reads this window's rows and the normal list's records; SetupSearchDialog
    // switches Records when the mode changes.
    report.View = SearchForm->FoundList;
    report.Records = SearchEngine().NormalList.Storage();
    report.Kind = TRecordListKind::SearchResults;
    // The main window is held through a QPointer, so once it is gone the default text options are
    // used.
    report.TextOptions = [mainForm = QPointer<TMainForm>(mainForm)] {
        return mainForm ? mainForm->TextOptions() : TItemTextOptions();
    };
    // A report is offered only after a search, with rows in the list.
    report.Offered = [] {
        return SearchForm && !SearchForm->Searching() && SearchEngine().CurrentList().Count() > 0;
    };
    report.ReportButton = SearchForm->BtnReport;
    if (mainForm && ItemCommands()) {
        // The main window's Search command and button, and the item commands
        // acting on the focused result when they come from this window.
        TItemWindowHooks& item = ItemWindowHooks();
        // Search sets the normal mode, Duplicates the duplicates mode.
        item.Search = [](bool duplicates) { ShowSearchWindow(duplicates); };
        // Each hook below keeps the hook installed before it and passes on what is not this
        // window's. ListOfSender walks up the parents from the sender; reaching this window gives
        // FoundList.
        auto listOf = item.ListOfSender;
        item.ListOfSender = [listOf](QObject* sender) -> TExtListView* {
            for (QObject* o = sender; SearchForm && o; o = o->parent())
                if (o == SearchForm) return SearchForm->FoundList;
            return listOf ? listOf(sender) : nullptr;
        };
        auto refreshRows = item.RefreshResultRows;
        // Rows edited elsewhere may be on show here too, so the list repaints after the earlier
        // hook has run.
        item.RefreshResultRows = [refreshRows](TItemHeader* record) {
            if (refreshRows) refreshRows(record);
            if (SearchForm) SearchForm->FoundList->Invalidate();
        };
        auto activeDialog = item.ActiveResultWindowItemDialog;
        item.ActiveResultWindowItemDialog = [activeDialog, mainForm](bool description) {
            // When this window is active the dialog is this window's concern, and true is returned
            // even without a focused record. Otherwise the earlier hook decides.
            if (SearchForm && SearchForm->isActiveWindow()) {
                TItemHeader* rec = mainForm->GetListItemRecord(SearchForm->FoundList, -1);
                if (!rec) return true;
                RunItemDialogOn(rec, description);
                return true;
            }
            return activeDialog ? activeDialog(description) : false;
        };
        // The main window's command states are updated for the hooks just set.
        SyncItemCommandAvailability();
        hooks::UpdateCommands();
        TSearchVerbHooks& verbs = SearchVerbHooks();
        verbs.EditDescription = [](TItemHeader* rec) { RunItemDialogOn(rec, true); };
        verbs.ShowProperties = [](TItemHeader* rec) { RunItemDialogOn(rec, false); };
        // The set-category dialog is one of the long-lived windows made
        // after this: the verb asks for it when used, not when installed.
        verbs.SetCategory = [mainForm](const std::vector<TItemHeader*>&) {
            // The category dialog acts on the focused record; the records passed in are not used.
            TItemHeader* rec = mainForm->GetListItemRecord(SearchForm->FoundList, -1);
            if (!rec || !ItemWindowHooks().SetCategory) return;
            const bool file = ItemKind(rec->KindFlags) == ikFile;
            ItemWindowHooks().SetCategory(SearchForm->FoundList, file ? nullptr : rec->Node,
                                          file ? static_cast<TFileRecord*>(rec) : nullptr);
        };
        // The records go on to the user list unchanged.
        verbs.AddToUserList = [](const std::vector<TItemHeader*>& records) {
            if (ItemWindowHooks().AddToUserList) ItemWindowHooks().AddToUserList(records);
        };
    } else if (mainForm) {
        // Without the item commands: a Search item of the File menu.
        QAction* command = mainForm->findChild<QAction*>(QStringLiteral("MenuSearch"));
        // When the main window has no Search action, one is added to the menu holding Exit, just
        // above Exit, with a separator, using Ctrl+F and F3.
        if (!command && mainForm->MenuExit) {
            for (QObject* object : mainForm->MenuExit->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(object)) {
                    command = new QAction(QStringLiteral("&Search..."), mainForm);
                    command->setObjectName(QStringLiteral("MenuSearch"));
                    command->setShortcuts(
                        {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)});
                    menu->insertAction(mainForm->MenuExit, command);
                    menu->insertSeparator(mainForm->MenuExit);
                    break;
                }
        }
        // The action opens the window in the mode it last had.
        if (command) QObject::connect(command, &QAction::triggered, [] { ShowSearchWindow(); });
        SetCommandAvailable("MenuSearch", true);
        SetCommandAvailable("ButtonSearch", true);
        hooks::UpdateCommands();
    }
    TCatalogHooks& h = CatalogHooks();
    // The catalog code asks through these hooks. The scope rebuild is skipped while a search runs,
    // as LimitItemChanged does.
    h.SearchWindowExists = [] { return SearchForm != nullptr; };
    h.RebuildSearchScope = [] {
        if (!SearchForm || SearchForm->Searching()) return;
        SearchForm->CreateCatalogTree();
        SearchForm->CreateCategoryList();
    };
    h.EnableResultWindows = [](bool enable) {
        if (SearchForm) SearchForm->setEnabled(enable);
    };
    h.CloseResultWindows = [] {
        // Closing a catalog hides the window but keeps it.
        if (SearchForm) SearchForm->hide();
    };
    CommandHooks().HideSearchWindow = [] {
        if (SearchForm) SearchForm->hide();
    };
    // The earlier refresh runs first, then this window applies its pending selection change.
    auto refresh = MainWindowHooks().RefreshResultWindows;
    MainWindowHooks().RefreshResultWindows = [refresh] {
        if (refresh) refresh();
        if (SearchForm) SearchForm->RefreshRequests();
    };
    auto hideAndEmpty = MainWindowHooks().HideAndEmptyResultWindows;
    MainWindowHooks().HideAndEmptyResultWindows = [hideAndEmpty] {
        // The placement is saved only while the window shows, so a hidden window's saved place is
        // not overwritten.
        if (SearchForm && SearchForm->isVisible()) SearchForm->SavePlacement();
        if (SearchForm) SearchForm->hide();
        if (hideAndEmpty) hideAndEmpty();
    };
}

void ShowSearchWindow(bool duplicates) {
    if (!SearchForm) return;
    // A running search keeps its mode.
    if (!SearchForm->Searching())
        (duplicates ? SearchForm->DuplicateSearchCheck : SearchForm->NormalSearchCheck)
            ->setChecked(true);
    // Checking a radio button that was already checked emits nothing, so SetupSearchDialog runs
    // only on a real change of mode.
    ShowSearchWindow();
}

void ShowSearchWindow() {
    if (!SearchForm) return;
    // Without a search running, the scope tree and the category lists are rebuilt from the
    // catalogs as they are now.
    if (!SearchForm->Searching()) {
        SearchForm->CreateCatalogTree();
        SearchForm->CreateCategoryList();
    }
    // Shows the window, brings it to the front and gives it the keyboard focus.
    SearchForm->show();
    SearchForm->raise();
    SearchForm->activateWindow();
}
