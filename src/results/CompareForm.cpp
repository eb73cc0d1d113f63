/*
 * Runs the two comparisons between a catalog and real files and shows their results: a catalogued
 * disk or folder against the same place on a medium, and a folder on disk against the checked
 * catalogs and disks. RunCompareWithMedia and RunCheckFiles build a TCompareForm on the stack,
 * point the global CompareForm at it, fill its TMediaCompare through CompareToMedia or
 * CompareFilesToCatalog, and open it with ShowModal only when there is something to show. The
 * window shows one result list at a time in a virtual list view whose cells come from CellText and
 * CellImage, while the toolbar, popup and keys act on the focused catalog record through the main
 * window's item commands. Closing or destroying the window ends ShowModal's local event loop; the
 * destructor saves the column layout and withdraws the view from the main window, the user list
 * and the report sources.
 */
#include "results/CompareForm.h"

#include "components/ExtListView.h"
#include "components/FormPlacement.h"
#include "components/IconList.h"
#include "components/RecordDrag.h"
#include "components/SmallControls.h"
#include "components/ToolbarPositions.h"
#include "components/Toolbars.h"
#include "components/WaitForms.h"
#include "components/WidgetUtils.h"
#include "components/WindowOwners.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogReader.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/ItemText.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/Drives.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "results/ColumnsSetup.h"
#include "results/ReportGenForm.h"
#include "results/ReportSources.h"
#include "results/UserList.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/FoldedNames.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanOptions.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

// Points at the form while a Run function's stack object lives; the destructor resets it to
// nullptr only when it still points at that form.
TCompareForm* CompareForm = nullptr;

namespace {

// Catalog names are stored as UTF-8 bytes; every text the window shows goes through ShownName
// here.
QString Utf8(std::string_view text) {
    return ShownName(text);
}

// Without a main window, sizes are shown unformatted.
bool FormattedSizes() {
    return MainForm && MainForm->FormattedSizes;
}

// A stored date of 0 means no date and shows as an empty cell rather than as a converted zero.
QString DateText(uint32_t value) {
    return value == 0 ? QString() : FileDateToText(value);
}

// The walk keeps out of "New files" what a scan of the folder's volume
// would leave out, with the attributes that scan would read, and tells
// names apart by case where that volume does.
void ReadAsTheScan(TMediaCompare& compare, const std::optional<TDrive>& drive) {
    // When the folder's drive is unknown, both flags stay false: attributes are not read the FAT
    // way and names are compared with case.
    compare.Skips = ScanSkipsFromSettings(Settings());
    compare.FatAttributes = drive && FileSystemKeepsFatAttributes(drive->FsType);
    compare.IgnoreCase = drive && FileSystemIgnoresCase(drive->FsType);
}

// Names found on a volume that ignores case are shown as the scan would
// record them there; they are compared without regard to case anyway.
void FixNewFileNames(TMediaCompare& compare) {
    // On a volume that keeps case, names are left exactly as read.
    if (!compare.IgnoreCase) return;
    for (TMediaFileRecord& file : compare.NewFiles)
        file.Name = FixNameCase(QString::fromUtf8(file.Name.data(), qsizetype(file.Name.size())))
                        .toStdString();
}

// Gives "1 file" for one and the plural for every other count, 0 included, e.g. "0 files" or "3
// files".
QString CountText(int count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

} // namespace

// ---------------------------------------------------------------------------
// The counters panel

TWaitCompareForm::TWaitCompareForm()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    // The panel has no parent and no frame and stays on top, so it shows while every other window
    // is disabled by CompareToMedia.
    setObjectName(QStringLiteral("WaitCompareForm"));
    auto* frame = new QVBoxLayout(this);
    WaitLabel = new QLabel(this);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));
    frame->addWidget(WaitLabel);
    auto* grid = new QGridLayout;
    // Adds a caption in column 0 and a right-aligned counter starting at "0" in column 1 of grid
    // row r, and hands back the counter so UpdateCounters can rewrite it.
    auto row = [&](int r, const QString& caption, const char* name) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        auto* value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(70);
        grid->addWidget(value, r, 1);
        return value;
    };
    NewLabel = row(0, QStringLiteral("New Files:"), "NewLabel");
    ChangedLabel = row(1, QStringLiteral("Changed Files:"), "ChangedLabel");
    DeletedLabel = row(2, QStringLiteral("Deleted Files:"), "DeletedLabel");
    SameLabel = row(3, QStringLiteral("Unchanged Files:"), "SameLabel");
    frame->addLayout(grid);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    frame->addWidget(CancelBtn, 0, Qt::AlignHCenter);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // As the wait window says it: at once, while the comparison stops.
        Cancelled = true;
        CancelBtn->setEnabled(false);
        WaitLabel->setText(QStringLiteral("Canceled..."));
        // repaint rather than update, so the text changes before control goes back to the busy
        // comparison loop.
        WaitLabel->repaint();
    });
}

// ---------------------------------------------------------------------------
// The window

TCompareForm::TCompareForm(QWidget* parent) : QMainWindow(parent, OwnedWindowFlags()) {
    setObjectName(QStringLiteral("CompareForm"));
    setProperty("HelpContext", 5029); // F1 opens the manual's page on comparing
    setWindowTitle(QStringLiteral("Compare to Media"));
    // The form lives on the stack of RunCompareWithMedia or RunCheckFiles, so closing must not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(640, 420);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);

    TopPanel = new QWidget(central);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QGridLayout(TopPanel);
    top->setContentsMargins(4, 4, 4, 4);
    IconImage = new QLabel(TopPanel);
    IconImage->setObjectName(QStringLiteral("IconImage"));
    IconImage->setFixedSize(32, 32);
    NameLabel = new QLabel(TopPanel);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setWordWrap(true);
    ItemsCombo = new QComboBox(TopPanel);
    ItemsCombo->setObjectName(QStringLiteral("ItemsCombo"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), TopPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    top->addWidget(IconImage, 0, 0, 2, 1);
    top->addWidget(NameLabel, 0, 1);
    top->addWidget(ItemsCombo, 1, 1);
    top->addWidget(CloseBtn, 1, 2);
    top->setColumnStretch(1, 1);
    layout->addWidget(TopPanel);

    CompareListView = new TExtListView(central);
    CompareListView->setObjectName(QStringLiteral("CompareListView"));
    CompareListView->SetExtendedStyles(lvxFullRowSelect | lvxHeaderDragDrop);
    // Seven columns, numbered 0 to 6 in CellText and SortShownList: name, extension, size, date,
    // media name, folder, description.
    CompareListView->SetColumns({{QStringLiteral("File or Folder"), 180},
                                 {QStringLiteral("Ext"), 45},
                                 {QStringLiteral("Item Size"), 90, Qt::AlignRight},
                                 {QStringLiteral("Item Date"), 120},
                                 {QStringLiteral("Media Name"), 100},
                                 {QStringLiteral("Folder"), 160},
                                 {QStringLiteral("Description"), 200}});
    layout->addWidget(CompareListView, 1);
    TabSet = new QTabBar(central);
    TabSet->setObjectName(QStringLiteral("TabSet"));
    // Tabs sit below the list; FillListChoice makes one tab per result list, in the same order as
    // the combo box entries.
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setDrawBase(false);
    layout->addWidget(TabSet);
    setCentralWidget(central);

    CompareDockTop = new TDock97(this, QStringLiteral("CompareDockTop"), dpTop);
    CompareDockLeft = new TDock97(this, QStringLiteral("CompareDockLeft"), dpLeft);
    CompareDockBottom = new TDock97(this, QStringLiteral("CompareDockBottom"), dpBottom);
    CompareDockRight = new TDock97(this, QStringLiteral("CompareDockRight"), dpRight);
    // The toolbar starts in the top dock; RegLoadToolbarPositions at the end of the constructor
    // may move it to where the user left it.
    CompareToolbar = new TToolbar97(this, QStringLiteral("CompareToolbar"), CompareDockTop);
    CompareToolbar->DefaultDock = CompareDockTop;
    CompareToolbar->SetCaption(QStringLiteral("Toolbar"));
    // Each style button only switches the list view's display style; none of these go into
    // m_verbs, so UpdateVerbs never disables them.
    auto styleButton = [this](const QString& name, const QString& text, TViewStyle style) {
        auto* button = new QToolButton(CompareToolbar);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(text);
        CompareToolbar->addWidget(button);
        connect(button, &QToolButton::clicked, this,
                [this, style] { CompareListView->SetViewStyle(style); });
    };
    styleButton(QStringLiteral("BtnLargeIcons"), QStringLiteral("Large Icons"), vsIcon);
    styleButton(QStringLiteral("BtnSmallIcons"), QStringLiteral("Small Icons"), vsSmallIcon);
    styleButton(QStringLiteral("BtnList"), QStringLiteral("List"), vsList);
    styleButton(QStringLiteral("BtnDetails"), QStringLiteral("Details"), vsReport);
    // The verbs act on the focused catalog record, as in the main window.
    auto verb = [this](const char* name, const QString& text, auto action) {
        auto* button = new QToolButton(CompareToolbar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(text);
        CompareToolbar->addWidget(button);
        connect(button, &QToolButton::clicked, this, [button, action] {
            if (button->isEnabled()) action(button);
        });
        m_verbs.push_back(button);
        return button;
    };
    BtnLocate = verb("BtnLocate", QStringLiteral("Locate"), [this](QObject*) {
        if (TItemCommands* commands = ItemCommands()) commands->GoToItem(FocusedRecord());
    });
    BtnProperties = verb("BtnProperties", QStringLiteral("Properties"),
                         [this](QObject*) { RunRecordDialog(false); });
    BtnEditDesc = verb("BtnEditDesc", QStringLiteral("Description"),
                       [this](QObject*) { RunRecordDialog(true); });
    BtnView = verb("BtnView", QStringLiteral("View"), [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuViewClick(sender);
    });
    BtnLaunch = verb("BtnLaunch", QStringLiteral("Launch"), [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuLaunchClick(sender);
    });
    BtnExplorer = verb("BtnExplorer", QStringLiteral("Open Folder"), [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuOpenExplorerClick(sender);
    });
    BtnExtract = verb("BtnExtract", QStringLiteral("Extract"), [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuExtractToClick(sender);
    });
    // Collects the records of every selected row, clipped to the list's size, and hands them to
    // the user list; the new-files list has no catalog records, so nothing is added from it.
    BtnAddList = verb("BtnAddList", QStringLiteral("Add to User List"), [this](QObject*) {
        std::vector<TItemHeader*> records;
        if (ShownList == clNew) return;
        const auto& list = Compare.Lists[size_t(ShownList)];
        CompareListView->ForEachSelectedRange([&](int first, int last) {
            for (int row = first; row <= last && row < int(list.size()); ++row)
                records.push_back(list[size_t(row)]);
        });
        AddRecordsToUserList(records);
    });
    BtnSetCat =
        verb("BtnSetCat", QStringLiteral("Category"), [this](QObject*) { SetCategoryClick(); });
    BtnSetCat->setToolTip(QStringLiteral("Set Category and Flags"));
    // A drag from the list onto the user list adds as the button does.
    CompareListView->SetOnStartDrag([this](TExtListView* list, QAbstractItemView* view) {
        // Shown modally, the window shuts every other window off from input,
        // drops included: for the drag's length the user list counts as one
        // of its own, which the modality lets through.
        QPointer<QWindow> userList =
            UserListForm && UserListForm->isVisible() ? UserListForm->windowHandle() : nullptr;
        QPointer<QWindow> owner = userList ? userList->transientParent() : nullptr;
        // Only a modal comparison window re-parents the user list, and the old transient parent is
        // restored after ExecRowDrag returns, whether or not it was null.
        if (userList && isModal()) userList->setTransientParent(windowHandle());
        ExecRowDrag(list, view);
        if (userList) userList->setTransientParent(owner);
    });
    // Registers the view with the user list's drop handling, paired with BtnAddList; the
    // destructor undoes it.
    RegisterUserListDropSource(CompareListView, BtnAddList);
    BtnReport = new QToolButton(CompareToolbar);
    BtnReport->setObjectName(QStringLiteral("BtnReport"));
    BtnReport->setText(QStringLiteral("Report"));
    BtnReport->setToolTip(QStringLiteral("Make a report of the list"));
    CompareToolbar->addWidget(BtnReport);
    // The Report button stays out of m_verbs: its enabled state is not tied to the shown list
    // holding catalog records.
    connect(BtnReport, &QToolButton::clicked, this, [this] { ButtonPrintClick(BtnReport); });
    // The buttons show the program's images, as the main toolbar does; the
    // names stay as hints.
    const std::tuple<const char*, const char*, const char*> glyphs[] = {
        {"BtnLargeIcons", "view-list-icons", "ButtonLargeIcon"},
        {"BtnSmallIcons", "view-grid", "ButtonSmallIcon"},
        {"BtnList", "view-list-compact", "ButtonList"},
        {"BtnDetails", "view-list-details", "ButtonDetails"},
        {"BtnLocate", "edit-find", "BtnTarget"},
        {"BtnProperties", "document-properties", "ButtonProperties"},
        {"BtnEditDesc", "accessories-text-editor", "ButtonEditDesc"},
        {"BtnSetCat", "bookmark-new", "ButtonSetCat"},
        {"BtnView", "document-print-preview", "ButtonView"},
        {"BtnLaunch", "system-run", "ButtonLaunch"},
        {"BtnExplorer", "folder-open", "ButtonExplorer"},
        {"BtnExtract", "document-save-as", "ButtonExtract"},
        {"BtnAddList", "list-add", "ButtonAddList"},
        {"BtnReport", "document-print", "ButtonPrint"}};
    for (const auto& [name, icon, glyph] : glyphs)
        if (auto* button = CompareToolbar->findChild<QToolButton*>(QString::fromLatin1(name)))
            button->setIcon(ToolbarButtonIcon(icon, glyph));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        // Three panels: total count, focused item and selection; only the middle one takes the
        // spare width.
        StatusBar->addWidget(StatusPanels[i], i == 1 ? 1 : 0);
    }
    setStatusBar(StatusBar);

    UpdateTimer = new QTimer(this);
    // While a media comparison runs, the counters panel is refreshed every 100 ms from
    // Compare.Tally; the timer is started by the ProcessEvents callback and stopped when the
    // comparison ends.
    UpdateTimer->setInterval(100);
    connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateCounters(); });
    // Keeps the window within the size limits set for the comparison window.
    MinMax = MakeFormLimits(this, TLimitedWindow::Compare);

    InstallCellTexts();
    // Type-ahead search: finds the next row from info.Start whose name starts with the typed text,
    // in the new-files records by their Name or in the shown catalog list.
    CompareListView->OnVMFindItem = [this](TExtListView*, const TVMFindInfo& info, int& found) {
        if (ShownList == clNew)
            found = FindNextByPrefix(Compare.NewFiles, info.Text, info.Start,
                                     [](const TMediaFileRecord& r) { return r.Name; });
        else
            found = FindNextByPrefix(Compare.Lists[size_t(ShownList)], info.Text, info.Start);
    };
    CompareListView->OnColumnClick = [this](TExtListView*, int column) {
        // Negative column numbers are ignored; any other click sorts the shown list by that
        // column.
        if (column >= 0) SortShownList(column);
    };
    CompareListView->OnSelectionChanged = [this](TExtListView*) {
        UpdateStatusBar();
        UpdateVerbs();
    };
    // The combo box and the tab bar are two ways to pick the same list; ShowList keeps them in
    // step.
    connect(ItemsCombo, &QComboBox::activated, this, [this](int index) { ShowList(index); });
    connect(TabSet, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) ShowList(index);
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);

    // Until the user placed it, it opens over the main window, whole on the
    // screen (TWindowPlacer): centred here, before it has its shown size,
    // it could reach past the screen's edge.
    LoadFormPlacement(this, QStringLiteral("CompareWndPos"));
    // Keys, popup and toolbar positions come after all buttons exist, since they refer to the
    // buttons by pointer or name.
    InstallKeys();
    BuildPopup();
    RegLoadToolbarPositions(this, QString::fromLatin1(SettingsKey));
}

TCompareForm::~TCompareForm() {
    // The column layout of the comparison list, as the user left it.
    if (ColumnsForm) ColumnsForm->SaveColumns(clCompareResults);
    UnregisterUserListDropSource(CompareListView);
    if (MainForm) MainForm->UnregisterRecordList(CompareListView);
    // A report source may still point at this view after the form is gone; each of the two
    // comparison sources is cleared only if it names this view, so a source set by another window
    // is kept.
    for (int source : {int(rsCompareMedia), int(rsCheckFiles)})
        if (ReportSource(source).View == CompareListView) ClearReportSource(source);
    if (CompareForm == this) CompareForm = nullptr;
    // The counters panel has no parent, so it is deleted by hand.
    delete m_wait;
}

// Mode 0 names the four media-comparison lists, any other mode the three file-check lists; the
// index is clamped to 0..3, so -1 gives the first name and 7 the last, which for the file check is
// empty.
QString TCompareForm::ListName(int mode, int list) {
    static const char* const media[] = {"New files", "Same files", "Changed files",
                                        "Deleted files"};
    static const char* const files[] = {"New files", "Found files", "Found, but changed", ""};
    return QString::fromLatin1((mode == 0 ? media : files)[list < 0 ? 0 : list > 3 ? 3 : list]);
}

// Longer texts for the combo box, with the same mode choice and clamping as ListName.
QString TCompareForm::ListDescription(int mode, int list) {
    static const char* const media[] = {"New files on media, not yet in the catalog",
                                        "Files that did not change since last cataloguing",
                                        "Files that have changed since last cataloguing",
                                        "Deleted files since last cataloguing"};
    static const char* const files[] = {
        "Files not found in selected catalog", "Files found to be the same as in selected catalog",
        "Files found in the catalog, but only matching file name", ""};
    return QString::fromLatin1((mode == 0 ? media : files)[list < 0 ? 0 : list > 3 ? 3 : list]);
}

void TCompareForm::UpdateCounters() {
    // Only while the counters panel exists; outside a media comparison nothing is updated.
    if (!m_wait) return;
    m_wait->NewLabel->setText(QString::number(Compare.Tally[clNew]));
    m_wait->SameLabel->setText(QString::number(Compare.Tally[clSame]));
    m_wait->ChangedLabel->setText(QString::number(Compare.Tally[clChanged]));
    m_wait->DeletedLabel->setText(QString::number(Compare.Tally[clDeleted]));
}

// Rebuilds the combo box and tabs for lists 0 to LastList with their counts, clears every sorted
// mark and the sort column, then shows the first list; called once a comparison has finished.
void TCompareForm::FillListChoice() {
    ItemsCombo->clear();
    while (TabSet->count() > 0)
        TabSet->removeTab(0);
    for (int i = 0; i <= LastList; ++i) {
        const int count = Compare.Count(i);
        // E.g. five new files in a media comparison give "New files on media, not yet in the
        // catalog (5 files)" here and "  New files (5)  " as the tab.
        ItemsCombo->addItem(ListDescription(Mode(), i) + QStringLiteral(" (") + CountText(count) +
                            u')');
        TabSet->addTab(QStringLiteral("  ") + ListName(Mode(), i) + QStringLiteral(" (") +
                       QString::number(count) + QStringLiteral(")  "));
    }
    ListSorted.fill(false);
    // With no sort column, the first click on any column sorts ascending.
    m_sortColumn = -1;
    ShowList(0);
}

void TCompareForm::CompareToMedia() {
    // A media comparison has four lists, numbered 0 to 3.
    LastList = 3;
    setWindowTitle(QStringLiteral("Compare to Media"));
    UpdateTimer->stop();
    if (!m_wait) m_wait = new TWaitCompareForm;
    // Every other window is disabled while the comparison runs so that only the panel's Cancel
    // button takes input; the disabler is declared before the TClose guard and so outlives it.
    TWindowDisabler disabler;
    disabler.DisableOthers(m_wait);
    m_wait->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_wait->move(screen->availableGeometry().center() - m_wait->rect().center());
    m_wait->show();
    // The callbacks keep a QPointer, so they stop touching the panel once it is gone; Cancelled
    // then reports true and the comparison ends.
    QPointer<TWaitCompareForm> wait = m_wait;
    Compare.SetStatus = [wait](const QString& text) {
        if (wait) wait->WaitLabel->setText(text);
    };
    Compare.Cancelled = [wait] { return !wait || wait->Cancelled; };
    // The counters timer is started only during Phase 1 and only once; every call also lets queued
    // events, such as a Cancel click, run.
    Compare.ProcessEvents = [this] {
        if (Compare.Phase == 1 && !UpdateTimer->isActive()) UpdateTimer->start();
        QApplication::processEvents();
    };
    Compare.AdvanceProgress = nullptr;
    // Where Explorer, View and Launch find the medium's folders too.
    const std::string root = MediaFolderPath(CompareNode, DriveLetter).toStdString();
    // Stops the timer and deletes the panel on every way out of this function, a thrown exception
    // included.
    struct TClose {
        TCompareForm* Form;
        ~TClose() {
            Form->UpdateTimer->stop();
            delete Form->m_wait;
        }
    } close{this};
    const std::optional<TDrive> drive = DriveService().DriveOf(QString::fromStdString(root));
    // Reads the scan settings and drive flags before the comparison, since the walk uses them to
    // choose what goes into "New files".
    ReadAsTheScan(Compare, drive);
    Compare.CompareToMedia(CompareNode, root);
    // Runs after the comparison so that NewFiles holds the names to fix.
    FixNewFileNames(Compare);
    // A last refresh, so the panel shows the final counts until it is deleted.
    UpdateCounters();
    FillListChoice();
}

void TCompareForm::CompareFilesToCatalog(TCheckFilesForm& dialog) {
    // A file check has three lists: not found, found and found but changed.
    LastList = 2;
    setWindowTitle(QStringLiteral("Compare Files To Catalog"));
    UpdateTimer->stop();
    // The three checks decide which of size, date and attributes must match for a found file to
    // count as the same.
    Compare.SameSize = dialog.SameSizeCheck->isChecked();
    Compare.SameDate = dialog.SameDateCheck->isChecked();
    Compare.SameAttr = dialog.SameAttrCheck->isChecked();
    Compare.IncludeSubfolders = IncludeSubfolders;

    // The checked catalogs whole, the checked disks of partly checked ones.
    std::vector<TTreeNode*> nodes;
    double planned = 0;
    QTreeWidget* tree = dialog.CatalogTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* catalog = tree->topLevelItem(i);
        // A catalog left unchecked is skipped; a fully checked one is compared whole; a partly
        // checked one adds only its checked disks.
        const int state = TCheckFilesForm::State(catalog);
        if (state == TCheckFilesForm::csUnchecked) continue;
        TTreeNode* node = TCheckFilesForm::NodeOf(catalog);
        if (!node) continue;
        // The planned total is the sum of TotalFiles and ArchiveFiles of every disk that will be
        // compared, e.g. disks of 1200 and 300 files with 50 archive files give 1550; it sets the
        // wait window's progress maximum.
        auto addPlanned = [&planned](const TTreeNode* disk) {
            if (disk && disk->Data && ItemKind(disk->Data->KindFlags) == ikDisk) {
                const auto* d = static_cast<const TDiskRecord*>(disk->Data);
                planned += double(d->TotalFiles) + double(d->ArchiveFiles);
            }
        };
        if (state == TCheckFilesForm::csChecked) {
            nodes.push_back(node);
            for (int d = 0; d < node->Count(); ++d)
                addPlanned(node->Item(d));
            continue;
        }
        for (int d = 0; d < catalog->childCount(); ++d) {
            QTreeWidgetItem* disk = catalog->child(d);
            if (TCheckFilesForm::State(disk) != TCheckFilesForm::csChecked) continue;
            if (TTreeNode* diskNode = TCheckFilesForm::NodeOf(disk)) {
                nodes.push_back(diskNode);
                addPlanned(diskNode);
            }
        }
    }
    WaitUI().SetWaitProgressMax(planned);
    Compare.SetStatus = [](const QString& text) { WaitUI().SetWaitText(text); };
    Compare.Cancelled = [] { return WaitUI().WaitCancelled(); };
    // Here the progress and cancelling go through the shared wait window that RunCheckFiles
    // opened, not through the counters panel.
    Compare.ProcessEvents = [] { ProcessMessages(); };
    Compare.AdvanceProgress = [](double delta) { WaitUI().AdvanceWaitProgress(delta); };
    std::string folder = SourceFolder.toStdString();
    // Trailing slashes are cut but a lone "/" is kept: "/home/a//" becomes "/home/a", while "/"
    // stays as it is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::optional<TDrive> drive = DriveService().DriveOf(QString::fromStdString(folder));
    ReadAsTheScan(Compare, drive);
    Compare.CompareFilesToCatalog(nodes, folder);
    FixNewFileNames(Compare);
    FillListChoice();
}

QString TCompareForm::CellText(int item, int column) const {
    // New files come from the medium, not the catalog, and have only name, extension, size and
    // date; other columns are empty.
    if (ShownList == clNew) {
        if (item < 0 || item >= int(Compare.NewFiles.size())) return {};
        const TMediaFileRecord& r = Compare.NewFiles[size_t(item)];
        switch (column) {
        case 0:
            return Utf8(r.Name);
        case 1:
            return GetExtNoDot(Utf8(r.Name));
        case 2:
            return SizeText(double(r.Size), FormattedSizes());
        case 3:
            return DateText(r.Time);
        default:
            return {};
        }
    }
    const auto& list = Compare.Lists[size_t(ShownList)];
    // Rows past the list's end, null entries and records that are neither files nor folders all
    // give empty cells.
    if (item < 0 || item >= int(list.size()) || !list[size_t(item)]) return {};
    const TItemHeader* record = list[size_t(item)];
    const uint8_t kind = ItemKind(record->KindFlags);
    if (kind != ikFile && kind != ikFolder) return {};
    const TTreeNode* disk = DiskNodeOfItem(record);
    // For a file the path is taken from its own node, for a folder from its node's parent.
    const TTreeNode* owner = kind == ikFile ? record->Node : record->Node->Parent();
    switch (column) {
    case 0:
        return Utf8(CompareNameOf(record));
    case 1:
        return GetExtNoDot(Utf8(CompareNameOf(record)));
    case 2:
        // A file's size is in bytes; a folder's Size is divided by 10000 before it is shown, e.g.
        // 25000000 shows as 2500 bytes.
        return kind == ikFile
                   ? SizeText(double(static_cast<const TFileRecord*>(record)->FileSize()),
                              FormattedSizes())
                   : SizeText(double(static_cast<const TFolderRecord*>(record)->Size) / 10000.0,
                              FormattedSizes());
    case 3:
        return DateText(kind == ikFile ? static_cast<const TFileRecord*>(record)->Modified
                                       : static_cast<const TFolderRecord*>(record)->Modified);
    case 4:
        return disk ? Utf8(disk->Text()) : QString();
    case 5:
        return owner ? Utf8(GetItemPath(owner, true, false)) : QString();
    case 6: {
        const char* d = kind == ikFile ? static_cast<const TFileRecord*>(record)->Description
                                       : static_cast<const TFolderRecord*>(record)->Description;
        return d ? ListDescriptionText(d) : QString();
    }
    default:
        return {};
    }
}

// Icons of new files are made on first display from the file name and cached in IconIndex, where a
// negative value means not yet made; without a main window none is made and 0 is returned.
int TCompareForm::CellImage(int item) {
    TIconList* icons = MainForm ? MainForm->IconList.get() : nullptr;
    if (ShownList == clNew) {
        if (item < 0 || item >= int(Compare.NewFiles.size())) return 0;
        TMediaFileRecord& r = Compare.NewFiles[size_t(item)];
        if (r.IconIndex < 0 && icons) r.IconIndex = int16_t(icons->AddIcon(Utf8(r.Name)));
        return std::max<int>(r.IconIndex, 0);
    }
    const auto& list = Compare.Lists[size_t(ShownList)];
    if (item < 0 || item >= int(list.size()) || !list[size_t(item)]) return 0;
    // Negative image indexes are shown as image 0.
    return std::max(ItemImageIndex(list[size_t(item)], icons), 0);
}

void TCompareForm::ShowList(int list) {
    // The index is clamped to 0..LastList, so any caller may pass an out-of-range number.
    list = std::clamp(list, 0, LastList);
    ShownList = list;
    // Both controls are set only when they show another list, keeping the combo box and the tab
    // bar on the same list whichever one was used.
    if (ItemsCombo->currentIndex() != list) ItemsCombo->setCurrentIndex(list);
    if (TabSet->currentIndex() != list) TabSet->setCurrentIndex(list);
    // The main window serves the records of the catalog lists to the verbs.
    if (MainForm) {
        if (list == clNew) {
            MainForm->UnregisterRecordList(CompareListView);
            // The window's own records; their icons are the main window's.
            MainForm->GiveListImages(CompareListView);
        } else {
            // Registering hands the main window a pointer to the shown list vector, so item
            // commands on this view find their records there.
            MainForm->RegisterRecordList(CompareListView, TRecordListKind::Other,
                                         &Compare.Lists[size_t(list)]);
        }
        // The window's own texts, not the main list's.
        InstallCellTexts();
    }
    // The view is virtual: it holds only a row count and asks CellText and CellImage for each
    // visible cell.
    CompareListView->SetItemCount(Compare.Count(list));
    if (Compare.Count(list) > 0) CompareListView->FocusItem(0, false);
    // The lists differ in what their columns hold (new files have no
    // folder): each is fitted to its own rows in view.
    SetupListColumns(*CompareListView);
    UpdateVerbs();
    UpdateStatusBar();
}

void TCompareForm::InstallCellTexts() {
    CompareListView->OnVMGetItemInfo = [this](TExtListView*, int item, int sub, int, int& image,
                                              int&, int&, int&, QString& text) {
        text = CellText(item, sub);
        if (sub == 0) image = CellImage(item);
    };
}

// Null for the new-files list, when no row is focused or when the focused row lies past the list's
// end.
TItemHeader* TCompareForm::FocusedRecord() const {
    if (ShownList == clNew) return nullptr;
    const auto& list = Compare.Lists[size_t(ShownList)];
    const int row = CompareListView->GetFocusedIndex();
    return row >= 0 && size_t(row) < list.size() ? list[size_t(row)] : nullptr;
}

void TCompareForm::RunRecordDialog(bool description) {
    TItemCommands* commands = ItemCommands();
    TItemHeader* record = FocusedRecord();
    if (!commands || !record) return;
    // A file record is passed as the file with no node; any other record is passed by its node
    // with no file.
    TFileRecord* file =
        ItemKind(record->KindFlags) == ikFile ? static_cast<TFileRecord*>(record) : nullptr;
    TTreeNode* node = file ? nullptr : record->Node;
    if (description)
        commands->EditItemDescription(node, file);
    else
        commands->ShowItemProperties(node, file);
    // The dialog may change what the rows show, so the whole view is repainted.
    CompareListView->Invalidate();
    // The dialogs belong to the main window, raised with them.
    raise();
    activateWindow();
}

void TCompareForm::UpdateVerbs() {
    // "New files" are not catalog records; deleted files are not on the medium.
    const bool records = ShownList != clNew && Compare.Count(ShownList) > 0 && ItemCommands();
    for (QToolButton* button : m_verbs)
        button->setEnabled(records);
    BtnExplorer->setEnabled(records && ShownList != clDeleted);
    // Set Category needs the hook that opens its dialog.
    BtnSetCat->setEnabled(records && ItemWindowHooks().SetCategory != nullptr);
    // The lists hold files and archives: a file is viewed, an archive the
    // program reads is extracted.
    const TItemHeader* focused = records ? FocusedRecord() : nullptr;
    // A folder record counts as an archive when its node's name is one IsArchiveFile accepts; only
    // then is Extract enabled.
    const bool archive = focused && ItemKind(focused->KindFlags) == ikFolder && focused->Node &&
                         IsArchiveFile(focused->Node->Text());
    BtnView->setEnabled(focused && ItemKind(focused->KindFlags) == ikFile);
    BtnExtract->setEnabled(archive);
}

void TCompareForm::SetCategoryClick() {
    TItemHeader* record = FocusedRecord();
    const auto& dialog = ItemWindowHooks().SetCategory;
    if (!record || !dialog) return;
    // The dialog takes the list's selected rows; a file is named by its
    // record, anything else by its node.
    const bool file = ItemKind(record->KindFlags) == ikFile;
    // The dialog works on all selected rows of the view; the focused record only picks which kind
    // of argument it is given.
    dialog(CompareListView, file ? nullptr : record->Node,
           file ? static_cast<TFileRecord*>(record) : nullptr);
    CompareListView->Invalidate();
    // Category and flags may show in the user list and the main window too, so both are refreshed.
    if (UserListForm) UserListForm->UserListView->Invalidate();
    if (MainForm) MainForm->UpdateCommands(ucItem);
    raise();
    activateWindow();
}

void TCompareForm::BuildPopup() {
    CompareListPopup = new QMenu(this);
    CompareListPopup->setObjectName(QStringLiteral("CompareListPopup"));
    // Each menu entry is tied to a toolbar button; the pairs are kept so the entries can copy the
    // buttons' enabled state when the menu opens.
    const struct {
        const char* Name;
        const char* Text;
        QToolButton* Button;
    } items[] = {
        {"CompareLocateMenu", "Locate in Catalog", BtnLocate},
        {"CompareEditDescMenu", "Edit Description", BtnEditDesc},
        {"ComparePropertiesMenu", "Properties", BtnProperties},
        {"CompareSetCatMenu", "Set Category and Flags", BtnSetCat},
        {"CompareExplorerMenu", "Open Folder", BtnExplorer},
        {"CompareViewMenu", "View File", BtnView},
        {"CompareLaunchMenu", "Launch File", BtnLaunch},
        {"CompareExtractMenu", "Extract To...", BtnExtract},
        {"CompareAddListMenu", "Add to User List", BtnAddList},
        {"CompareReportMenu", "Report...", BtnReport},
    };
    std::vector<std::pair<QAction*, QToolButton*>> actions;
    for (const auto& item : items) {
        // A separator goes before the category entry and before the report entry, splitting the
        // menu into three groups.
        if (item.Button == BtnSetCat || item.Button == BtnReport) CompareListPopup->addSeparator();
        QAction* action = CompareListPopup->addAction(QString::fromLatin1(item.Text));
        action->setObjectName(QString::fromLatin1(item.Name));
        // The click goes through the button: one place decides what runs.
        connect(action, &QAction::triggered, item.Button, [b = item.Button] {
            if (b->isEnabled()) b->click();
        });
        actions.emplace_back(action, item.Button);
    }
    // The list view shows rows through a details view and an icon view; both get the same popup.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(CompareListView->DetailsView()),
                                    static_cast<QAbstractItemView*>(CompareListView->IconView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view, actions](const QPoint& at) {
                    // The buttons' state is brought up to date first, since the focus may have
                    // changed without a selection signal.
                    UpdateVerbs();
                    for (const auto& [action, button] : actions)
                        action->setEnabled(button->isEnabled());
                    CompareListPopup->popup(view->viewport()->mapToGlobal(at));
                });
    }
}

void TCompareForm::SortShownList(int column) {
    const int count = Compare.Count(ShownList);
    // With fewer than two rows there is nothing to sort, and a click does not change the sort
    // direction either.
    if (count < 2) return;
    // Clicking the same column again reverses the order; a new column always starts ascending.
    m_sortDescending = column == m_sortColumn ? !m_sortDescending : false;
    m_sortColumn = column;
    SetBusyState(QStringLiteral("Sorting ") + QString::number(count) +
                     QStringLiteral(" files, please wait..."),
                 3);
    // Keys once, then a stable sort of the row order.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::vector<QString> texts(static_cast<size_t>(count));
    std::vector<double> numbers(static_cast<size_t>(count));
    // Size and date compare as numbers, every other column as text without regard to case.
    const bool numeric = column == 2 || column == 3;
    for (int i = 0; i < count; ++i) {
        if (!numeric) {
            texts[size_t(i)] = CellText(i, column);
            continue;
        }
        double value = 0;
        if (ShownList == clNew) {
            const TMediaFileRecord& r = Compare.NewFiles[size_t(i)];
            value = column == 2 ? double(r.Size) : double(r.Time);
        } else if (const TItemHeader* rec = Compare.Lists[size_t(ShownList)][size_t(i)]) {
            if (ItemKind(rec->KindFlags) == ikFile) {
                const auto* f = static_cast<const TFileRecord*>(rec);
                value = column == 2 ? double(f->FileSize()) : double(f->Modified);
            } else if (ItemKind(rec->KindFlags) == ikFolder) {
                const auto* f = static_cast<const TFolderRecord*>(rec);
                // Folder sizes are divided by 10000 as in CellText, so files and folders sort on
                // the same scale.
                value = column == 2 ? double(f->Size) / 10000.0 : double(f->Modified);
            }
        }
        numbers[size_t(i)] = value;
    }
    const bool down = m_sortDescending;
    // c is -1, 0 or 1; equal keys give false both ways, so the stable sort keeps their earlier
    // order. E.g. ascending sizes 5, 3, 5 give rows 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int c;
        if (numeric)
            c = numbers[size_t(a)] < numbers[size_t(b)] ? -1
                                                        : numbers[size_t(a)] > numbers[size_t(b)];
        else
            c = texts[size_t(a)].compare(texts[size_t(b)], Qt::CaseInsensitive);
        return down ? c > 0 : c < 0;
    });
    // The row order is applied by rebuilding the vector; new files are moved, catalog lists hold
    // pointers and are copied.
    if (ShownList == clNew) {
        std::vector<TMediaFileRecord> sorted;
        sorted.reserve(order.size());
        for (int i : order)
            sorted.push_back(std::move(Compare.NewFiles[size_t(i)]));
        Compare.NewFiles = std::move(sorted);
    } else {
        auto& list = Compare.Lists[size_t(ShownList)];
        std::vector<TItemHeader*> sorted;
        sorted.reserve(order.size());
        for (int i : order)
            sorted.push_back(list[size_t(i)]);
        list = std::move(sorted);
    }
    // Marks the shown list as sorted; FillListChoice clears every mark when a new comparison is
    // shown.
    ListSorted[size_t(ShownList)] = true;
    SetBusyState(QString(), 0);
    CompareListView->Invalidate();
    UpdateStatusBar();
}

void TCompareForm::UpdateStatusBar() {
    const int count = Compare.Count(ShownList);
    StatusPanels[0]->setText(QStringLiteral("Total files: ") + QString::number(count));
    const int focused = CompareListView->GetFocusedIndex();
    QString focusText;
    int selected = 0;
    double bytes = 0;
    // For a new file the focus panel shows name, size and date; for a catalog record it shows its
    // folder path joined to its name with one slash.
    if (ShownList == clNew) {
        if (focused >= 0 && focused < count) {
            const TMediaFileRecord& r = Compare.NewFiles[size_t(focused)];
            focusText = Utf8(r.Name) + QStringLiteral("\t (file), ") +
                        SizeText(double(r.Size), FormattedSizes()) + QStringLiteral(", ") +
                        DateText(r.Time);
        }
        CompareListView->ForEachSelectedRange([&](int first, int last) {
            for (int i = first; i <= last && i < count; ++i) {
                ++selected;
                // Selected ranges are clipped to the row count, so rows past the list's end are
                // neither counted nor summed.
                bytes += double(Compare.NewFiles[size_t(i)].Size);
            }
        });
    } else {
        const auto& list = Compare.Lists[size_t(ShownList)];
        if (focused >= 0 && focused < count && list[size_t(focused)]) {
            QString folder = CellText(focused, 5);
            if (!folder.endsWith(u'/')) folder += u'/';
            focusText = folder + CellText(focused, 0);
        }
        CompareListView->ForEachSelectedRange([&](int first, int last) {
            for (int i = first; i <= last && i < count; ++i) {
                ++selected;
                if (list[size_t(i)])
                    bytes += double(ReportItemTotal(list[size_t(i)], nullptr).Size) / 10000.0;
            }
        });
    }
    StatusPanels[1]->setText(focusText);
    StatusPanels[2]->setText(QStringLiteral("Selected: ") + QString::number(selected) +
                             (selected == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
                             QStringLiteral(", ") + SizeText(bytes, FormattedSizes()));
}

void TCompareForm::FormShow() {
    // The compared node's name in double quotes, or empty without a node.
    const QString quoted = CompareNode ? u'"' + Utf8(CompareNode->Text()) + u'"' : QString();
    // A folder catalogued as a disk is compared with its own folder: name it.
    QString drive = DriveLetter;
    // Starting from the compared node, the walk goes up to its disk; a disk flagged kfVirtual is a
    // catalogued folder, and its folder path replaces the drive in the text.
    if (CompareNode && Mode() == 0) {
        const TTreeNode* disk = CompareNode;
        while (disk && disk->Data && ItemKind(disk->Data->KindFlags) != ikDisk)
            disk = disk->Parent();
        if (disk && disk->Data && (disk->Data->KindFlags & kfVirtual))
            drive = MediaFolderPath(disk, DriveLetter);
    }
    // The file check names the source folder and shows the closed-folder icon; the media texts
    // below are not used.
    if (Mode() == 1) {
        NameLabel->setText(QStringLiteral("Checking if files at \"") + SourceFolder +
                           QStringLiteral("\" are present in selected catalogs or disks:"));
        if (MainForm && MainForm->LargeIcons)
            IconImage->setPixmap(
                MainForm->LargeIcons->Pixmap(MainForm->IconList->Fixed(fiClosedFolder)));
        return;
    }
    if (CompareNode && ItemKind(CompareNode->Data->KindFlags) == ikDisk) {
        const auto* disk = static_cast<const TDiskRecord*>(CompareNode->Data);
        QString word = GetMediaTypeName(disk->MediaType, disk->KindFlags);
        // The media type name is lowercased in the sentence, except for media types 10 and 12,
        // which keep the case GetMediaTypeName gives.
        if (disk->MediaType != 10 && disk->MediaType != 12) word = word.toLower();
        NameLabel->setText(QStringLiteral("Comparing ") + word + u' ' + quoted +
                           QStringLiteral(" in catalog with contents of drive ") + drive);
    } else {
        NameLabel->setText(QStringLiteral("Comparing folder ") + quoted +
                           QStringLiteral(" in catalog with the same folder on drive ") + drive);
    }
    if (MainForm && MainForm->LargeIcons && CompareNode)
        IconImage->setPixmap(MainForm->LargeIcons->Pixmap(std::max(CompareNode->ImageIndex(), 0)));
}

void TCompareForm::ShowModal() {
    FormShow();
    // The source for this window's mode is filled in and the other mode's is cleared, so the
    // report dialog is offered at most one comparison source.
    TReportSource& source = ReportSource(Mode() == 0 ? rsCompareMedia : rsCheckFiles);
    ClearReportSource(Mode() == 0 ? rsCheckFiles : rsCompareMedia);
    source.View = CompareListView;
    source.Kind = TRecordListKind::Other;
    source.Count = [this] { return Compare.Count(ShownList); };
    source.CellText = [this](int record, int column) { return CellText(record, column); };
    // New files have no catalog record: their total is built here as a file, with the size
    // multiplied by 10000 to match ReportItemTotal's scale, e.g. 2500 bytes give 25000000.
    source.Total = [this](int record) {
        if (ShownList == clNew)
            return TReportItemTotal{rkFile, int64_t(Compare.NewFiles[size_t(record)].Size) * 10000};
        return ReportItemTotal(Compare.Lists[size_t(ShownList)][size_t(record)], nullptr);
    };
    // The report is offered for this list only while the window is visible.
    source.Offered = [this] { return isVisible(); };
    source.Title = [this] {
        return (Mode() == 0 ? QStringLiteral("Compare To Media Results: ")
                            : QStringLiteral("Compare Files to Catalog Results: ")) +
               ListName(Mode(), ShownList);
    };
    source.ReportButton = BtnReport;

    // The comparison list's stored column layout is put onto the view before the window first
    // shows.
    if (ColumnsForm) ColumnsForm->ApplyColumns(clCompareResults);
    setWindowModality(Qt::ApplicationModal);
    // The caller's function does not return until the window closes; the local loop ends on
    // closeEvent through m_closeLoop, or on destruction.
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_closeLoop = &loop;
    show();
    CompareListView->setFocus();
    loop.exec();
    // Cleared so a later close does not reach the finished loop.
    m_closeLoop = nullptr;
}

void TCompareForm::closeEvent(QCloseEvent* event) {
    // Placement and toolbar positions are saved on every close, before the base class handles the
    // event.
    SaveFormPlacement(this, QStringLiteral("CompareWndPos"));
    RegSaveToolbarPositions(this, QString::fromLatin1(SettingsKey));
    QMainWindow::closeEvent(event);
    // Quitting the loop lets ShowModal, and with it the Run function, return.
    if (m_closeLoop) m_closeLoop->quit();
}

void TCompareForm::InstallKeys() {
    // The window's keys come before its controls'.
    auto key = [this](const QKeySequence& sequence, auto action) {
        auto* shortcut = new QShortcut(sequence, this);
        // WindowShortcut makes the keys work wherever the focus is inside this window.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown),
        [this] { ShowList((ShownList + 1) % (LastList + 1)); });
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp),
        [this] { ShowList((ShownList + LastList) % (LastList + 1)); });
    // These keys go through the buttons, so a disabled button ignores its key as well.
    BindButtonKeys(this, {{QKeySequence(Qt::CTRL | Qt::Key_R), BtnReport},
                          {QKeySequence(Qt::CTRL | Qt::Key_T), BtnLocate},
                          {QKeySequence(Qt::CTRL | Qt::Key_E), BtnEditDesc},
                          {QKeySequence(Qt::CTRL | Qt::Key_P), BtnProperties},
                          {QKeySequence(Qt::ALT | Qt::Key_Return), BtnProperties},
                          {QKeySequence(Qt::Key_F4), BtnProperties},
                          {QKeySequence(Qt::CTRL | Qt::Key_I), BtnView},
                          {QKeySequence(Qt::CTRL | Qt::Key_L), BtnAddList}});
}

// ---------------------------------------------------------------------------
// The commands

namespace {

bool RefuseWhileSearching() {
    // With no search hook set, or no search running, the comparison goes ahead.
    if (!MainWindowHooks().SearchRunning || !MainWindowHooks().SearchRunning()) return false;
    MessageBox(QStringLiteral("You can not compare while search for files is in "
                              "progress.\rPlease cancel the search or wait for search "
                              "to finish."),
               QStringLiteral("Search in progress"), TMsgIcon::Warning, mbOK);
    return true;
}

} // namespace

// Returns -1 when there is no node, a search is running, the user cancelled or the catalog could
// not be read; otherwise the number of new, changed and deleted files. E.g. 2 new, 0 changed and 1
// deleted give 3 and the window is shown; 0 shows nothing.
int RunCompareWithMedia(TTreeNode* node, const QString& driveRoot) {
    if (!node || RefuseWhileSearching()) return -1;
    TCompareForm form(MainForm);
    // The form is on this function's stack; its destructor resets CompareForm when the function
    // returns.
    CompareForm = &form;
    form.CompareNode = node;
    form.DriveLetter = driveRoot;
    // A catalog that cannot give the node's data ends the comparison: what
    // was not read would show as new files and as nothing deleted.
    try {
        form.CompareToMedia();
    } catch (const ECompareCanceled&) {
        return -1;
    } catch (const std::exception& e) {
        // The catalog read error is shown to the user and nothing is shown of the comparison.
        ShowCatalogReadError(e.what());
        return -1;
    }
    const int changes =
        form.Compare.Count(clNew) + form.Compare.Count(clChanged) + form.Compare.Count(clDeleted);
    // The work is done: the window is no longer busy while the user reads.
    SetBusyState(QString(), 0);
    if (changes > 0) form.ShowModal();
    return changes;
}

void RunCheckFiles() {
    if (RefuseWhileSearching()) return;
    TCheckFilesForm dialog(MainForm);
    // Any result other than 1 from the dialog ends the check without comparing.
    if (dialog.exec() != 1) return;
    TCompareForm form(MainForm);
    CompareForm = &form;
    form.SourceFolder = dialog.SourceDir->text();
    // The first character of the source folder serves as the drive text.
    form.DriveLetter = form.SourceFolder.left(1);
    form.IncludeSubfolders = dialog.SubfoldersCheck->isChecked();
    // A read error is kept until the wait window has closed at the end of the block below, then
    // shown.
    std::optional<std::string> readError;
    {
        TWaitWindowGuard wait(QStringLiteral("Loading catalog data, please wait..."), true, true);
        SetBusyState(QStringLiteral("Checking if files exist in the catalog, please wait"), 2);
        try {
            form.CompareFilesToCatalog(dialog);
        } catch (const ECompareCanceled&) {
            // A cancel clears the busy state here, since the return skips the reset after the try.
            SetBusyState(QString(), 0);
            return;
        } catch (const std::exception& e) {
            // Told once the wait window has gone, as for the comparison.
            readError = e.what();
        }
        SetBusyState(QString(), 0);
    }
    if (readError) {
        ShowCatalogReadError(readError->c_str());
        return;
    }
    // Only the new, found and changed lists are counted; with none of them holding a row, the user
    // is told no files were found and the window is not shown.
    if (form.Compare.Count(clNew) + form.Compare.Count(clSame) + form.Compare.Count(clChanged) ==
        0) {
        MessageBox(QStringLiteral("No files were found at specified location (\"") +
                       form.SourceFolder + QStringLiteral("\")."),
                   QStringLiteral("No files found"), TMsgIcon::Information, mbOK);
        return;
    }
    form.ShowModal();
}
