/*
 * Implements the main window: a splitter with the catalog tree on the left and a virtual list of
 * records on the right, plus a status bar, menus and two timers. A tree selection change leads to
 * FillList. FillList builds ListItems from the selected node's subnodes and file chain, sorts them
 * and sets the list's item count; the list then asks ListViewVMGetItemInfo for each cell's text
 * and image. Other record lists register in m_lists to share that cell routine and the image
 * lists. Much of the work goes through hook tables: CatalogHooks lets the catalog code reach the
 * tree and the list, and MainWindowHooks lets optional parts add dialogs, toolbars and searches,
 * each called only when set. Start-up opening, auto-save, deferred drops and handovers run from
 * AppIdle. Closing passes through FormCloseQuery, FormClose and the destructor, which empties the
 * hooks before the views and the tree go.
 */
#include "mainwindow/MainForm.h"

#include "components/SplitterEx.h"
#include "components/WaitForms.h"
#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/IdleHandler.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/StatusBar.h"
#include "mainwindow/WindowPos.h"
#include "platform/FileType.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "platform/gui/WindowPlaces.h"
#include "resources/ProgramImages.h"
#include "settings/Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <utility>

// Set by the constructor and cleared by the destructor; the free list routines at the end of the
// file return nothing while it is null.
TMainForm* MainForm = nullptr;

// A function-local static, so the table exists on first use even without a main window; every
// unset entry is tested before it is called.
TMainWindowHooks& MainWindowHooks() {
    static TMainWindowHooks hooks;
    return hooks;
}

namespace {

// The list update waits this long after the last key release in the tree.
constexpr int ListRefillDelayMs = 500;
// Memory the catalogs and lists hold above which closing shows the
// shutting-down notice.
constexpr size_t ShutdownNoticeBytes = 614400;
// Passes (pending events, then 10 ms) a search gets to answer Cancel.
constexpr int SearchCancelPasses = 200;

// Shown both when Open is chosen and when a handover arrives during a search.
const char* const SearchBusyOpenText =
    "Sorry, opening catalog is not possible while search is in progress.\r"
    "Please cancel the search or wait for search to finish.";

struct TColumnDef {
    const char* Caption;
    Qt::Alignment Align;
};
// The main list's two column sets: disks while a catalog is listed, files while a disk or folder
// is.
const TColumnDef DiskColumns[7] = {
    {"Disk name", Qt::AlignLeft},   {"Media type", Qt::AlignLeft},
    {"Volume Name", Qt::AlignLeft}, {"Capacity", Qt::AlignRight},
    {"Free space", Qt::AlignRight}, {"Last Updated", Qt::AlignRight},
    {"Description", Qt::AlignLeft},
};
const TColumnDef FileColumns[7] = {
    {"Filename", Qt::AlignLeft},    {"Ext", Qt::AlignLeft},   {"Size", Qt::AlignRight},
    {"Date", Qt::AlignRight},       {"Time", Qt::AlignRight}, {"Attr", Qt::AlignHCenter},
    {"Description", Qt::AlignLeft},
};

// The kind of a node's record, or 0 for a null node or a node without a record.
uint8_t KindOfNode(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

bool IsNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

// Copies the icons in index order, so image indexes into the list stay valid in the views.
std::vector<QIcon> IconsOf(const TIconImageList& list) {
    std::vector<QIcon> icons;
    icons.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        icons.push_back(list.Icon(i));
    return icons;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TMainForm::TMainForm(const QStringList& commandLine, QWidget* parent)
    : TGradientForm(parent), CommandLineCatalogs(commandLine) {
    MainForm = this;
    setWindowTitle(QStringLiteral("Cartovane?"));
    // The single-instance check finds the program by its socket; the name
    // is kept for window managers and tests.
    setObjectName(QStringLiteral("Cartovane? WndClass"));
    // Kept with a trailing slash so that file names can be appended directly, as for HelpFile.
    ProgramDir = QCoreApplication::applicationDirPath();
    if (!ProgramDir.endsWith(u'/')) ProgramDir += u'/';
    setAcceptDrops(true);
    HelpFile = ProgramDir + QStringLiteral("Cartovane.hlp");

    SetGradientColors(64);
    // The caption hook draws the title through OnGradientPaint.
    OnCaptionPaint = [this](QPainter& canvas, QRect& rect, bool active) {
        return OnGradientPaint(canvas, rect, active);
    };
    BuildControls();
    InstallMainToolbar(*this);
    // The idle handler drives AppIdle; the destructor deletes it first.
    m_idle = new TIdleHandler([this] { AppIdle(); }, this);

    SmallIcons = std::make_unique<TIconImageList>(QSize(16, 16));
    LargeIcons = std::make_unique<TIconImageList>(QSize(32, 32));
    IconList = std::make_unique<TIconList>(LargeIcons.get(), SmallIcons.get());
    // Pushes copies of the small icons to the tree model, and of both sizes to the main list and
    // every registered list, so the views see icons added later.
    auto pushImages = [this] {
        TreeModel->SetImages(IconsOf(*SmallIcons));
        GiveListImages(ListView);
        for (const auto& entry : m_lists)
            GiveListImages(entry.first);
    };
    pushImages();
    // A new file type adds its icon to the large list, then to the small
    // one: the views follow once both have it.
    SmallIcons->OnChange = pushImages;

    // The ".." record: a folder that belongs to no tree branch.
    m_backRecord = NewFolderRecord();
    m_backRecord->KindFlags = ikFolder;
    m_backRecord->Attributes = 0x10;
    // The ".." record lives in a private one-node tree, so it has a node with text and images
    // without being part of the catalog tree.
    m_backNode = m_backTree.AddChild(nullptr, "..", m_backRecord);
    m_backNode->SetImageIndex(IconList->Fixed(fiBack));
    m_backNode->SetSelectedIndex(IconList->Fixed(fiBack));
    m_backRecord->Node = m_backNode;
    // Idle starts true; from here on the busy-state hook keeps it equal to "flags are 0".
    Idle = true;

    RegisterCatalogFileType({}, ProgramIconSvg());
    SortState = TMainSortState{};
    // Sorting finds the ".." record and the column texts through CompareEnv, which the destructor
    // resets.
    CompareEnv().BackRecord = m_backRecord;
    CompareEnv().ItemText = [this](const TItemHeader* item, int columnId) {
        return ItemColumnText(item, columnId, TextOptions());
    };
    InstallHooks();

    CheckRevisionMarker();
    ReadWindowPos();
    UpdateCommands(ucAll);
    SetBusyState(QString(), 0);
}

TMainForm::~TMainForm() {
    // No idle pass may run while the window comes apart (closing catalogs
    // processes pending events).
    delete m_idle;
    m_idle = nullptr;
    // The description tips watch every event of the program: they go while
    // this is still a whole main window.
    delete DescriptionHints();
    Closing = true;
    hide();
    LockUpdates(false);
    // Catalogs close here only if some remain open; AppClosing is reported to the catalog code
    // through its hook.
    if (Nodes.Count() > 0) {
        AppClosing = true;
        CloseAllCatalogs(false);
    }
    SaveWindowPos();

    // The global hooks hold lambdas that capture this window, so they are emptied before the
    // members those lambdas reach are destroyed.
    SetBusyStateHook(nullptr);
    SetWaitMainWindow(nullptr);
    CatalogHooks() = TCatalogHooks{};
    CompareEnv() = TCompareEnv{};
    ListItems.clear();
    // The views and the model go before the tree they show.
    for (QObject*& watched : m_watched) {
        // The filters come off before the central widget is deleted, so no event from a dying
        // widget reaches eventFilter.
        watched->removeEventFilter(this);
        watched = nullptr;
    }
    // The list's callback captures this window and is cleared before the widget goes.
    ListView->OnVMGetItemInfo = nullptr;
    delete centralWidget();
    delete TreeModel;
    TreeModel = nullptr;
    // The ".." record's node link is cleared before the record is freed and its private tree
    // emptied.
    m_backRecord->Node = nullptr;
    FreeFolderRecord(m_backRecord);
    m_backTree.Clear();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildControls() {
    resize(722, 432);
    // The panes resize live; neither falls under 30 pixels.
    auto* splitter = new TSplitterEx(Qt::Horizontal, this);
    splitter->SetMinSize(30);
    splitter->setHandleWidth(2);
    splitter->SetDragUpdate(true);
    GrabBar = splitter;
    DBTree = new THETreeView(GrabBar);
    TreeModel = new TCatalogTreeModel(&Nodes, this);
    DBTree->SetTreeModel(TreeModel);
    DBTree->setFocusPolicy(Qt::StrongFocus);
    ListView = new TExtListView(GrabBar);
    GrabBar->addWidget(DBTree);
    GrabBar->addWidget(ListView);
    GrabBar->setStretchFactor(1, 1);
    // The tree starts at 220 pixels and the list at 500, and only the list takes extra width
    // (stretch 1).
    GrabBar->setSizes({220, 500});
    setCentralWidget(GrabBar);

    // Panel 0 shows the catalog state, panel 1 the node or item caption and panel 2 the selection
    // summary; panel 1 stretches twice as much as panel 2.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setMinimumWidth(i == 0 ? 70 : 120);
        statusBar()->addWidget(StatusPanels[i], i == 1 ? 2 : (i == 2 ? 1 : 0));
    }

    // The timer repeats, but every path that handles it stops it first. Each key release in the
    // tree restarts it, and FocusOut or a mouse press settles it early.
    ListUpdateTimer = new QTimer(this);
    ListUpdateTimer->setSingleShot(false);
    ListUpdateTimer->setInterval(ListRefillDelayMs);
    connect(ListUpdateTimer, &QTimer::timeout, this, [this] { ListUpdateTimerTimeout(); });
    AutoSaveTimer = new QTimer(this);
    // The timeout only raises a flag; AppIdle does the saving when no search runs.
    connect(AutoSaveTimer, &QTimer::timeout, this, [this] { AutoSaveDue = true; });

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    MenuOpen = file->addAction(QStringLiteral("&Open..."), this, [this] {
        if (SearchRunning()) {
            MessageBox(QString::fromLatin1(SearchBusyOpenText),
                       QStringLiteral("Can't Open Catalog"), TMsgIcon::Information);
            return;
        }
        OpenCatalogs(nullptr, TOpenSource::Dialog);
    });
    MenuOpen->setShortcut(QKeySequence::Open);
    // Save and Close act on the catalog above the selected node; with no selection, nothing is
    // saved or closed.
    MenuSave = file->addAction(QStringLiteral("&Save"), this, [this] {
        if (TTreeNode* cat = CatalogNodeOf(SelectedNode())) SaveCatalog(cat, false);
        UpdateCommands(ucAll);
        UpdateStatusBar();
    });
    MenuSave->setShortcut(QKeySequence::Save);
    MenuClose = file->addAction(QStringLiteral("&Close"), this, [this] {
        if (TTreeNode* cat = CatalogNodeOf(SelectedNode())) CloseCatalog(cat, true);
        UpdateCommands(ucAll);
    });
    file->addSeparator();
    MenuExit = file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    MenuExit->setObjectName(QStringLiteral("MenuExit"));
    MenuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Each action's index is cast to TViewStyle, so this order follows that enum.
    const char* const styles[4] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Details"};
    auto* styleGroup = new QActionGroup(this);
    for (int i = 0; i < 4; ++i) {
        MenuViewStyles[i] = view->addAction(QString::fromLatin1(styles[i]), this,
                                            [this, i] { ListView->SetViewStyle(TViewStyle(i)); });
        MenuViewStyles[i]->setCheckable(true);
        styleGroup->addAction(MenuViewStyles[i]);
    }
    MenuViewStyles[vsReport]->setChecked(true);
    view->addSeparator();
    MenuBackLevel = view->addAction(QStringLiteral("&Back"), this, [this] { ButtonBackClick(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    MenuTips = help->addAction(QStringLiteral("&Tip of the Day..."), this, [] {
        if (MainWindowHooks().ShowTipOfDay) MainWindowHooks().ShowTipOfDay();
    });
    QAction* about = help->addAction(QStringLiteral("&About..."), this, [] {
        if (MainWindowHooks().ShowAbout) MainWindowHooks().ShowAbout();
    });
    about->setObjectName(QStringLiteral("MenuAbout"));
    // Offered only once the about box is there.
    auto enableAbout = [about] { about->setEnabled(bool(MainWindowHooks().ShowAbout)); };
    enableAbout();
    connect(help, &QMenu::aboutToShow, this, enableAbout);

    DBTree->OnChange = [this](TTreeNode* node) { DBTreeChange(DBTree, node); };
    DBTree->OnExpanding = [this](TTreeNode* node) { DBTreeExpanding(node); };
    DBTree->OnExpandingAll = [this](TTreeNode* node) { DBTreeExpandingAll(node); };
    ListView->OnVMGetItemInfo = [this](TExtListView* sender, int item, int subItem, int mask,
                                       int& image, int& param, int& state, int& indent,
                                       QString& text) {
        ListViewVMGetItemInfo(sender, item, subItem, mask, image, param, state, indent, text);
    };
    ListView->OnColumnClick = [this](TExtListView*, int column) { ListViewColumnClick(column); };
    ListView->OnVMFindItem = [this](TExtListView* sender, const TVMFindInfo& info, int& found) {
        found = ListViewVMFindItem(sender, info.Text, info.Start);
    };
    // A selection change only marks the list, so AppIdle updates the commands or the status bar
    // once per burst of changes. The cursor position is kept as the drag start.
    ListView->OnSelectionChanged = [this](TExtListView*) {
        m_dragStartPoint = QCursor::pos();
        ListChangePending = true;
    };
    ListView->OnItemActivate = [this](TExtListView*) {
        // Opening a folder, disk or catalog row shows its contents.
        TItemHeader* item = GetListItemRecord(ListView, -1);
        if (!item) return;
        if (item == m_backRecord) {
            ButtonBackClick();
        } else if (ItemKind(item->KindFlags) != ikFile && item->Node) {
            DBTree->SetSelected(item->Node);
            DBTreeChange(DBTree, item->Node);
            ListView->setFocus();
        }
    };

    // A double click in the tree counts as entering it (commands follow).
    connect(DBTree, &QAbstractItemView::doubleClicked, this, [this] { TreeOrListEnter(DBTree); });
    // Four watched objects: the tree and its viewport, then the two list views. eventFilter tells
    // the tree from the list by these slots, and the destructor removes the filters through them.
    m_watched[0] = DBTree;
    m_watched[1] = DBTree->viewport();
    m_watched[2] = ListView->DetailsView();
    m_watched[3] = ListView->IconView();
    for (QObject* watched : m_watched)
        watched->installEventFilter(this);
}

// Gives the catalog code its view of this window. Each lambda captures this, so the destructor
// resets the table.
void TMainForm::InstallHooks() {
    TCatalogHooks& h = CatalogHooks();
    h.Tree = &Nodes;
    h.CreateBackupFiles = [] { return Settings().CreateBackupFiles; };
    h.CatalogFolder = [] { return Settings().CatalogFolder; };
    h.SettingsChanged = [] { SettingsStore().Modified = true; };
    h.AddRecentCatalog = [](const QString& name) {
        if (MainWindowHooks().AddRecentCatalog) MainWindowHooks().AddRecentCatalog(name);
    };
    h.RemoveRecentCatalog = [](const QString& name) {
        if (MainWindowHooks().RemoveRecentCatalog) MainWindowHooks().RemoveRecentCatalog(name);
    };
    h.SetNodeIcons = [this](TTreeNode* node) { SetNodeIcons(node); };
    h.AppClosing = [this] { return AppClosing; };
    h.IsBusy = [this] { return !Idle; };
    // The catalog code's hold flag is the inverse of LockUpdates' release argument: hold=true
    // takes a lock.
    h.LockUpdates = [this](bool hold) { LockUpdates(!hold); };
    h.SetLockNextExpand = [this](bool on) { LockNextExpand = on; };
    h.SelectedNode = [this] { return SelectedNode(); };
    h.SelectNode = [this](TTreeNode* node) { DBTree->SetSelected(node); };
    h.EmptyMainList = [this] {
        ListItems.clear();
        ListView->SetItemCount(0);
        ListedNode = nullptr;
    };
    // No sender forces a rebuild even while the same node is listed.
    h.RefillMainList = [this] { DBTreeChange(nullptr, SelectedNode()); };
    h.UpdateCommands = [this] { UpdateCommands(ucAll); };
    // Always answers that no search window exists.
    h.SearchWindowExists = [] { return false; };

    SetWaitMainWindow(this);
    // Every busy-state change passes through here. Flags 0 means idle and restores the status bar;
    // any other value shows the text in panel 1. Once Closing is set, only Idle is updated.
    SetBusyStateHook([this](const QString& text, int flags) {
        Idle = flags == 0;
        if (Closing) return;
        if (MainWindowHooks().UpdateBusyLight) MainWindowHooks().UpdateBusyLight();
        if (flags == 0)
            UpdateStatusBar();
        else
            StatusPanels[1]->setText(text);
    });
}

// Folders get the closed and open folder pair, and archive folders the zip pair; catalogs and
// disks use one image for both states.
void TMainForm::SetNodeIcons(TTreeNode* node) {
    if (!node || !node->Data) return;
    int image = IconList->Fixed(fiClosedFolder), selected = IconList->Fixed(fiOpenFolder);
    switch (ItemKind(node->Data->KindFlags)) {
    case ikCatalog:
        image = selected = IconList->Fixed(fiCatalog);
        break;
    case ikDisk: {
        const auto* disk = static_cast<const TDiskRecord*>(node->Data);
        image = selected = IconList->GetDriveIcon(disk->MediaType, disk->KindFlags);
        break;
    }
    case ikFolder:
        if (node->Data->KindFlags & kfArchive) {
            image = IconList->Fixed(fiZipFolder);
            selected = IconList->Fixed(fiZipOpenFolder);
        }
        break;
    default:
        break;
    }
    node->SetImageIndex(image);
    node->SetSelectedIndex(selected);
}

// ---------------------------------------------------------------------------
// Settings, placement and showing

void TMainForm::CheckRevisionMarker() {
    RevisionMarkerFound = SettingsStore().CheckRevisionMarker();
}

void TMainForm::ReadWindowPos() {
    if (MainWindowHooks().LoadToolbarPositions) MainWindowHooks().LoadToolbarPositions();
    TRegistryEx reg;
    // Without a stored position, the window keeps its design size and the default sort and view.
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey))) return;
    const std::optional<QByteArray> bytes = reg.ReadBinary(QStringLiteral("WindowPos"));
    const std::optional<TMainWindowPos> pos =
        bytes ? TMainWindowPos::Decode(*bytes) : std::optional<TMainWindowPos>();
    if (!pos) return;
    // Bounds fitted to the screens present; a size without area keeps the
    // design bounds.
    RestoreWindowBounds(this, {pos->Left, pos->Top, pos->Width, pos->Height});
    // The tree width is clamped to the window width, and the list gets at least one pixel.
    const int tree = std::clamp(pos->TreeWidth, 0, std::max(0, width()));
    GrabBar->setSizes({tree, std::max(1, width() - tree)});
    // A stored view style past the known styles is ignored.
    if (pos->ViewStyle <= vsReport) {
        ListView->SetViewStyle(TViewStyle(pos->ViewStyle));
        MenuViewStyles[pos->ViewStyle]->setChecked(true);
    }
    SortState.DiskSortKey = pos->DiskSortKey();
    SortState.FileSortKey = pos->FileSortKey();
    SortState.ReverseSort = pos->ReverseSort();
}

void TMainForm::SaveWindowPos() {
    if (MainWindowHooks().SaveToolbarPositions) MainWindowHooks().SaveToolbarPositions();
    TRegistryEx reg;
    if (!reg.OpenKey(QString::fromLatin1(SettingsKey), false)) return;
    // Maximized, minimized or full-screen state is cleared first, so that the normal bounds are
    // the ones read and stored.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        setWindowState(Qt::WindowNoState);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize maxSize = screen ? screen->availableGeometry().size() : QSize();
    // Without any screen, BoundsToStore gets an invalid QSize, whose width and height are -1.
    const QRect bounds =
        BoundsToStore(QRect(x(), y(), width(), height()), maxSize.width(), maxSize.height());
    TMainWindowPos pos;
    pos.Left = bounds.left();
    pos.Top = bounds.top();
    pos.Width = bounds.width();
    pos.Height = bounds.height();
    const QList<int> sizes = GrabBar->sizes();
    pos.TreeWidth = sizes.isEmpty() ? 0 : sizes.first();
    pos.ViewStyle = uint8_t(ListView->ViewStyle());
    // The two sort keys and the reverse flag are packed into one byte.
    pos.SortByte = TMainWindowPos::PackSort(SortState.DiskSortKey, SortState.FileSortKey,
                                            SortState.ReverseSort);
    reg.WriteBinary(QStringLiteral("WindowPos"), pos.Encode());
    reg.Flush();
}

// Runs once, on the first show: it copies settings into fields, applies the auto-save settings and
// puts up the disk columns with their layout.
void TMainForm::FormShow() {
    ParentItemShown = Settings().ShowParentFolderItem;
    FormattedSizes = Settings().FormattedSizes;
    DisableSmoothExpand = Settings().DisableSmoothExpand;
    CompareEnv().ArchiveFolderSort = !Settings().SortArchivesAsFolders;
    if (MainWindowHooks().ApplySettings) MainWindowHooks().ApplySettings();
    ApplyAutoSaveSettings();
    SetListColumns(true);
    // Layout 0 is the disk set and 1 the file set, chosen through m_listTag.
    ApplyColumnLayout(m_listTag == ikCatalog ? 0 : 1);
    UpdateSortIndicator();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// sender == this marks the start-up call from AppIdle, as opposed to a menu choice.
void TMainForm::MenuSetupWizardClick(QObject* sender) {
    if (!MainWindowHooks().RunSetupWizard) return;
    const bool openSettings = MainWindowHooks().RunSetupWizard(sender == this);
    if (openSettings && MainWindowHooks().OpenSettings) MainWindowHooks().OpenSettings();
}

// ---------------------------------------------------------------------------
// Idle work

void TMainForm::AppIdle() {
    TMainWindowHooks& hooks = MainWindowHooks();
    // The first idle pass, once the window is up, does the start-up work. It opens the
    // command-line catalogs, then autoloads, runs the setup wizard when no revision marker was
    // found, and shows the tip of the day.
    if (FirstIdle) {
        FirstIdle = false;
        if (hooks.InstallHintHandlers) hooks.InstallHintHandlers();
        if (!CommandLineCatalogs.isEmpty()) {
            if (hooks.SplashText) hooks.SplashText(QStringLiteral("Opening listed catalogs..."));
            QStringList list = CommandLineCatalogs;
            OpenCatalogs(&list, TOpenSource::ByName);
        }
        // Autoload runs only when no catalog is open after the command-line step.
        if (Settings().AutoloadOnStartup && Nodes.Count() == 0) {
            if (hooks.SplashText) hooks.SplashText(QStringLiteral("Autoloading catalogs..."));
            QStringList list = Settings().AutoloadCatalogs;
            OpenCatalogs(&list, TOpenSource::Autoload);
            // Catalogs that failed to open leave the list.
            if (list != Settings().AutoloadCatalogs) SettingsStore().Edit().AutoloadCatalogs = list;
        }
        if (hooks.SplashText) hooks.SplashText(QStringLiteral("Done."));
        if (!RevisionMarkerFound) MenuSetupWizardClick(this);
        if (Settings().ShowTipsAtStartup && hooks.ShowTipOfDay) hooks.ShowTipOfDay();
        UpdateCommands(ucAll);
        return;
    }

    // Saving and opening change records and nodes a search may be reading:
    // both wait until no search runs.
    const bool searching = SearchRunning();
    if (AutoSaveDue && !searching) {
        ApplyAutoSaveSettings();
        AutoSaveNow();
    }
    // Each idle pass drops all update locks, so a lock taken by a key press never outlives the
    // pass.
    UpdateLock = 0;
    if (!m_pendingDrops.isEmpty() && !searching) {
        QStringList files;
        files.swap(m_pendingDrops);
        OpenCatalogs(&files, TOpenSource::ByName);
    }
    // Handovers wait for an idle, enabled window with no modal dialog or popup open. std::exchange
    // empties the queue before opening, so handovers queued meanwhile wait for the next pass.
    if (!m_pendingHandovers.isEmpty() && Idle && isEnabled() &&
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        const QList<int> numbers = std::exchange(m_pendingHandovers, {});
        for (const int n : numbers)
            WMOpenParams(n);
    }
    // Cancels any pending keyboard refill. With a focused row the item commands update; otherwise
    // only the status bar does.
    if (ListChangePending) {
        ListUpdateTimer->stop();
        ListChangePending = false;
        if (ListView->GetFocusedIndex() >= 0)
            UpdateCommands(ucItem);
        else
            UpdateStatusBar();
    }
    if (hooks.DeferredDragStart) {
        hooks.DeferredDragStart(true);
        hooks.DeferredDragStart(false);
    }
    if (hooks.RefreshResultWindows) hooks.RefreshResultWindows();
}

void TMainForm::ApplyAutoSaveSettings() {
    // Minutes to milliseconds; an interval of 0 keeps the timer stopped.
    const int interval = Settings().AutoSaveInterval * 60000;
    // The interval is set only when it changed, so an unchanged setting does not restart the
    // countdown.
    if (interval != AutoSaveIntervalMs) {
        AutoSaveTimer->setInterval(interval);
        AutoSaveIntervalMs = interval;
    }
    // Clearing the flag here means each timeout leads to one save.
    AutoSaveDue = false;
    if (Settings().AutoSaveCatalogs && interval > 0)
        AutoSaveTimer->start();
    else
        AutoSaveTimer->stop();
}

void TMainForm::AutoSaveNow() {
    SetBusyState(QStringLiteral("Starting AutoSave..."), 3);
    for (int i = 0; i < Nodes.Count(); ++i) {
        TTreeNode* node = Nodes.Item(i);
        // Only nodes whose record is a modified catalog are saved.
        if (KindOfNode(node) == ikCatalog && static_cast<TCatalogRecord*>(node->Data)->Modified)
            SaveCatalog(node, false);
    }
    SetBusyState(QString(), 0);
}

// A counter, not a flag: each hold adds one and each release takes one away, never below zero;
// AppIdle resets it to zero.
void TMainForm::LockUpdates(bool release) {
    if (!release)
        ++UpdateLock;
    else if (UpdateLock > 0)
        --UpdateLock;
}

bool TMainForm::SearchRunning() const {
    // False when no search part is installed.
    return MainWindowHooks().SearchRunning && MainWindowHooks().SearchRunning();
}

// ---------------------------------------------------------------------------
// Handover, drops and closing

void TMainForm::WMOpenParams(int n) {
    // With ReadHandover unset, or an empty handover, nothing opens.
    QStringList list = ReadHandover ? ReadHandover(n) : QStringList();
    if (list.isEmpty()) return;
    if (SearchRunning()) {
        MessageBox(QString::fromLatin1(SearchBusyOpenText), QStringLiteral("Can't Open Catalog"),
                   TMsgIcon::Information);
        return;
    }
    OpenCatalogs(&list, TOpenSource::ByName);
}

// Handovers are only queued here; AppIdle opens them once the window can show dialogs.
void TMainForm::QueueOpenParams(int n) {
    m_pendingHandovers << n;
}

void TMainForm::WMDropFiles(const QStringList& files) {
    QStringList open;
    int invalid = 0;
    for (const QString& name : files) {
        // Only the ctf extension counts, in any letter case; every other name is counted for the
        // message.
        if (QFileInfo(name).suffix().toLower() == QStringLiteral("ctf"))
            open << name;
        else
            ++invalid;
    }
    // When at least one catalog was dropped, the other files are ignored without a message.
    if (!open.isEmpty()) {
        OpenDroppedOrHanded(open);
    } else if (invalid > 0) {
        raise();
        activateWindow();
        MessageBox(
            invalid == 1
                ? QStringLiteral("Sorry, the file you dropped does not seem to be a catalog file.")
                : QStringLiteral("Sorry, none of files you just dropped is a valid catalog file."),
            QStringLiteral("Invalid file"), TMsgIcon::Information);
    }
}

void TMainForm::OpenDroppedOrHanded(QStringList files) {
    // A running search reads the tree: the catalogs open once it has ended.
    if (SearchRunning()) {
        // The files wait in m_pendingDrops, and AppIdle opens them once no search runs.
        m_pendingDrops << files;
        return;
    }
    OpenCatalogs(&files, TOpenSource::ByName);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted; the extension check happens on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->acceptProposedAction();
    // Opening shows windows of its own: not inside the drag's event.
    QTimer::singleShot(0, this, [this, files] { WMDropFiles(files); });
}

// A running search is asked to cancel, then gets up to 200 passes of pending events plus 10 ms,
// about two seconds. If it is still running after that, closing is refused.
bool TMainForm::FormCloseQuery() {
    if (SearchRunning()) {
        if (MainWindowHooks().CancelSearch) MainWindowHooks().CancelSearch();
        for (int pass = 0; pass < SearchCancelPasses && SearchRunning(); ++pass) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        if (SearchRunning()) {
            StatusPanels[1]->clear();
            MessageBox(
                QStringLiteral("There is search in progress and it does not respond to cancel "
                               "command.\rPlease cancel the search manually and then exit the "
                               "program."),
                QStringLiteral("Search in progress"), TMsgIcon::Warning);
            return false;
        }
    }
    // A save that fails answers Cancel too: the program stays open with the
    // catalog still modified.
    if (QuerySaveAllCatalogs() == mrCancel) {
        // The program stays open: one update lock is released and the commands are refreshed.
        LockUpdates(true);
        StatusPanels[1]->clear();
        UpdateCommands(ucAll);
        return false;
    }
    return true;
}

bool TMainForm::ShutdownNoticeNeeded() const {
    return HeapMeter().BytesInUse() > ShutdownNoticeBytes;
}

// Hides the window first, then empties the result windows and quits help. Pending events run
// before every catalog closes.
void TMainForm::FormClose() {
    SetBusyState(QStringLiteral("Preparing to close the program..."), 3);
    hide();
    AppClosing = true;
    if (ShutdownNoticeNeeded() && MainWindowHooks().ShowShuttingDownNotice)
        MainWindowHooks().ShowShuttingDownNotice();
    if (MainWindowHooks().HideAndEmptyResultWindows) MainWindowHooks().HideAndEmptyResultWindows();
    if (MainWindowHooks().QuitHelp) MainWindowHooks().QuitHelp();
    QCoreApplication::processEvents();
    CloseAllCatalogs(false);
}

// A refusal from FormCloseQuery keeps the window open; otherwise the catalogs close before the
// event is accepted.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// ---------------------------------------------------------------------------
// Tree and list

TTreeNode* TMainForm::SelectedNode() const {
    return DBTree ? DBTree->Selected() : nullptr;
}

// WholeDescription stays false, so the main list shortens descriptions.
TItemTextOptions TMainForm::TextOptions() const {
    TItemTextOptions options;
    options.FormattedSizes = FormattedSizes;
    options.BackRecord = m_backRecord;
    return options;
}

// The columns are rebuilt only when the set changes or the list has none, so staying within a set
// keeps its widths. m_listTag records the set: ikCatalog for disks, ikDisk for files. New columns
// start 100 pixels wide.
void TMainForm::SetListColumns(bool disks) {
    const TColumnDef* defs = nullptr;
    if (disks && (m_listTag != ikCatalog || ListView->ColumnCount() == 0)) {
        defs = DiskColumns;
        m_listTag = ikCatalog;
    } else if (!disks && (m_listTag == ikCatalog || ListView->ColumnCount() == 0)) {
        defs = FileColumns;
        m_listTag = ikDisk;
    }
    if (!defs) return;
    std::vector<TListColumn> columns;
    for (int i = 0; i < 7; ++i)
        columns.push_back({QString::fromLatin1(defs[i].Caption), 100, defs[i].Align});
    ListView->SetColumns(columns);
}

// Bundles the callbacks the sort code needs; it is built anew for each sort, and every callback
// captures this.
TSortHooks TMainForm::SortHooks() {
    TSortHooks hooks;
    hooks.SelectedNode = [this] { return SelectedNode(); };
    hooks.ListItems = [this]() -> std::vector<TItemHeader*>& { return ListItems; };
    hooks.SaveSelection = [this] { SaveListSelection(*ListView, ListItems, m_selectionMemory); };
    hooks.RestoreSelection = [this] {
        RestoreListSelection(*ListView, ListItems, m_selectionMemory);
    };
    hooks.RepaintList = [this] { ListView->Invalidate(); };
    hooks.TreeNodeCount = [this] { return Nodes.NodeCount(); };
    hooks.SortNodeChildren = [this](TTreeNode* node,
                                    const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
        DBTree->SortChildren(node, compare);
    };
    hooks.UpdateSortCommands = [this] { UpdateCommands(ucSort); };
    return hooks;
}

void TMainForm::FillList(TTreeNode* node) {
    // A nil node stands for the selected one: resolve it before the
    // comparison, or a list already showing it would be built again.
    if (!node) node = SelectedNode();
    if (!node && Nodes.Count() == 0 && m_listTag != ikCatalog && ListView->ColumnCount() > 0) {
        // The last catalog closed: the list is as at start-up, with the
        // disk columns.
        StoreColumnLayout(1);
        SetListColumns(true);
        ApplyColumnLayout(0);
        UpdateSortIndicator();
    }
    // When this node is already listed, nothing is done; DBTreeChange clears ListedNode first when
    // it must force a rebuild.
    if (node == ListedNode) return;
    ListedNode = node;
    ++m_fillCount;

    SetBusyState(QStringLiteral("Loading files..."), 2);
    // Only the list is held back while it is rebuilt. Held back on the whole
    // window, a repaint request handled meanwhile (sorting passes pending
    // events on) would be dropped and the window would paint nothing more
    // until some other event forced it.
    ListView->setUpdatesEnabled(false);
    ListView->SetItemCount(0);
    ListItems.clear();
    // oldTag remembers the column set, so a stored layout is applied only after the set switches.
    const int oldTag = m_listTag;
    ParentItemShown = Settings().ShowParentFolderItem;

    if (node && node->Data) {
        const uint8_t kind = ItemKind(node->Data->KindFlags);
        // The widths and order of the set being left are stored before the columns may change.
        StoreColumnLayout(m_listTag == ikCatalog ? 0 : 1);
        SetListColumns(kind == ikCatalog);
        m_listTag = kind;
        // Files of a folder or disk are loaded on demand before the chain at Data->Next is read.
        if (kind == ikFolder || kind == ikDisk) ReadShowingErrors([&] { LoadFileList(node); });

        const TFileRecord* first = kind == ikFolder || kind == ikDisk ? node->Data->Next : nullptr;
        const int32_t fileCount =
            kind == ikFolder ? static_cast<TFolderRecord*>(node->Data)->FileCount
            : kind == ikDisk ? static_cast<TDiskRecord*>(node->Data)->FileCount
                             : 0;
        // Room for the subnodes, the files and the ".." row; a negative file count counts as zero.
        ListItems.reserve(size_t(node->Count()) + size_t(std::max(fileCount, 0)) + 1);

        // The ".." row takes the folder's date, and its description names the parent: "Back to X
        // (folder)" below a folder, otherwise "Back to root of X".
        if (kind == ikFolder && ParentItemShown) {
            const auto* folder = static_cast<const TFolderRecord*>(node->Data);
            const TTreeNode* parent = node->Parent();
            m_backRecord->Modified = folder->Modified;
            const std::string parentText = parent ? parent->Text() : std::string();
            m_backDescription = KindOfNode(parent) == ikFolder
                                    ? "Back to " + parentText + " (folder)"
                                    : "Back to root of " + parentText;
            SetRecordText(m_backRecord->Description, m_backDescription);
            ListItems.push_back(m_backRecord);
        }
        for (TTreeNode* child : node->Children())
            if (child->Data) ListItems.push_back(child->Data);
        // Before sorting, the order is the ".." row, then the subnodes, then the files.
        for (const TFileRecord* file = first; file; file = file->Next)
            ListItems.push_back(const_cast<TFileRecord*>(file));
    } else {
        // With no node or no record, the list stays empty and the column set is unchanged.
        m_listTag = oldTag;
    }

    // Sorting happens before the item count is set, so the view never shows the rows unsorted.
    SortFileList(SortState, SortHooks(), true);
    ListView->SetItemCountEx(int(ListItems.size()), icNoScroll);

    if (node && node->Data) {
        // After a switch of column set, that set's stored layout comes back; within the same set,
        // only SetupListColumns runs.
        if (m_listTag != oldTag) {
            ApplyColumnLayout(m_listTag == ikCatalog ? 0 : 1);
        } else {
            SetupListColumns(*ListView);
        }
    }

    // ButtonBackClick sets FocusAfterFill to the record it leaves, which is then focused and
    // scrolled into view in the parent's list. It is cleared whether or not it was found.
    if (FocusAfterFill) {
        const auto it = std::find(ListItems.begin(), ListItems.end(), FocusAfterFill);
        if (it != ListItems.end()) {
            const int row = int(it - ListItems.begin());
            ListView->FocusItem(row, false);
            ListView->MakeVisible(row);
        }
        FocusAfterFill = nullptr;
    }
    UpdateSortIndicator();
    ListView->setUpdatesEnabled(true);
    ProcessMessages();
    SetBusyState(QString(), 0);
}

// A column-layout hook, when installed, replaces the in-memory TListColumnLayouts;
// ApplyColumnLayout follows the same rule.
void TMainForm::StoreColumnLayout(int layout) {
    if (MainWindowHooks().StoreColumnLayout)
        MainWindowHooks().StoreColumnLayout(layout, ListView);
    else
        m_columnLayouts.Store(layout, *ListView);
}

void TMainForm::ApplyColumnLayout(int layout) {
    if (MainWindowHooks().ApplyColumnLayout)
        MainWindowHooks().ApplyColumnLayout(layout, ListView);
    else
        m_columnLayouts.Apply(layout, *ListView);
}

void TMainForm::ListViewColumnClick(int column) {
    // The free ListViewColumnClick function does the sorting; the :: prefix picks it over this
    // member.
    TSortHooks hooks = SortHooks();
    ::ListViewColumnClick(SortState, hooks, column, int(ListItems.size()));
    UpdateSortIndicator();
    // The header flips its own arrow after reporting the click: the sort's
    // state is shown again once the click is done.
    QTimer::singleShot(0, this, [this] { UpdateSortIndicator(); });
}

void TMainForm::UpdateSortIndicator() {
    QHeaderView* header = ListView->DetailsView()->header();
    // A sort key past the visible columns passes -1, which hides the indicator.
    const int key = GetSortKey(SortState, SelectedNode());
    header->setSortIndicatorShown(true);
    header->setSortIndicator(key < ListView->ColumnCount() ? key : -1,
                             SortState.ReverseSort ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TMainForm::DBTreeChange(QObject* sender, TTreeNode* node) {
    // The tree called while updates are locked, as when a navigation key is held, so the refill is
    // deferred. An active timer restarts, pushing the refill back another 500 ms; an inactive one
    // waits for the key release to start it.
    if (sender && !UpdatesAllowed()) {
        if (ListUpdateTimer->isActive()) ListUpdateTimer->start(ListRefillDelayMs);
        return;
    }
    m_dragStartPoint = QCursor::pos();
    DBTree->viewport()->update();
    // A folder's subfolders are loaded before listing, so the list and the tree both have them.
    if (KindOfNode(node) == ikFolder)
        ReadShowingErrors([&] { LoadSubfolders(node, false, false); });
    // No sender means a forced refresh: ListedNode is cleared so FillList rebuilds.
    if (!sender) ListedNode = nullptr;
    FillList(node);
    UpdateCommands(ucCatalog | ucItem | ucSort);
    if (MainWindowHooks().UpdateSortButtons) MainWindowHooks().UpdateSortButtons();
}

void TMainForm::DBTreeExpanding(TTreeNode* node) {
    if (KindOfNode(node) == ikFolder) {
        SetBusyState(QStringLiteral("Loading subfolders..."), 3);
        ProcessMessages();
        ReadShowingErrors([&] { LoadSubfolders(node, false, false); });
        SetBusyState(QString(), 0);
    }
    // Qt repaints an expansion once; nothing to hold back.
    LockNextExpand = false;
}

void TMainForm::DBTreeExpandingAll(TTreeNode* node) {
    // The status of one folder's expansion, shown once for the whole subtree:
    // each of its own costs a round trip to the display.
    SetBusyState(QStringLiteral("Loading subfolders..."), 3);
    ProcessMessages();
    ReadShowingErrors([&] { LoadWholeSubtree(node, false); });
    SetBusyState(QString(), 0);
    LockNextExpand = false;
}

// Releases the lock the navigation key took and refills only if the selection differs from what is
// listed; ListChangePending then makes AppIdle update the commands.
void TMainForm::ListUpdateTimerTimeout() {
    ListUpdateTimer->stop();
    LockUpdates(true);
    TTreeNode* selected = SelectedNode();
    if (selected != ListedNode) DBTreeChange(nullptr, selected);
    ListChangePending = true;
}

// Leaving the tree runs a pending refill at once instead of waiting for the timer.
void TMainForm::DBTreeExit() {
    if (ListUpdateTimer->isActive() && UpdatesAllowed()) ListUpdateTimerTimeout();
}

void TMainForm::TreeOrListEnter(QWidget* control) {
    // Entering the list with no focused row focuses the first one.
    if (control == ListView && ListView->ItemCount() > 0 && ListView->GetFocusedIndex() < 0)
        ListView->FocusItem(0, ListView->MouseSetFocus);
    if (control == ListView) ListView->MouseSetFocus = false;
    UpdateCommands(ucItem);
    if (MainWindowHooks().UpdateSortButtons) MainWindowHooks().UpdateSortButtons();
}

void TMainForm::ButtonBackClick() {
    TTreeNode* selected = SelectedNode();
    // The top level of the tree has nowhere to go back to.
    if (!selected || !selected->Parent()) return;
    TTreeNode* parent = selected->Parent();
    if (KindOfNode(parent) == ikFolder)
        ReadShowingErrors([&] { LoadSubfolders(parent, false, false); });
    // The record being left is focused in the parent's list after the refill.
    FocusAfterFill = selected->Data;
    // The widget that had focus gets it back once the tree selection has moved.
    QWidget* focused = QApplication::focusWidget();
    FillList(parent);
    DBTree->SetSelected(parent);
    UpdateCommands(ucCatalog | ucItem | ucSort);
    if (focused) focused->setFocus();
}

// groups is a bit mask of ucSort, ucCatalog and ucItem; the hook, when set, gets the same mask.
void TMainForm::UpdateCommands(int groups) {
    TTreeNode* selected = SelectedNode();
    if (groups & ucSort) UpdateSortIndicator();
    if (groups & (ucCatalog | ucItem)) {
        MenuBackLevel->setEnabled(selected && selected->Parent());
        TTreeNode* catalog = CatalogNodeOf(selected);
        MenuClose->setEnabled(catalog != nullptr);
        // Save is enabled only for a modified catalog.
        MenuSave->setEnabled(catalog && static_cast<TCatalogRecord*>(catalog->Data)->Modified);
    }
    if (MainWindowHooks().UpdateCommands) MainWindowHooks().UpdateCommands(groups);
}

void TMainForm::UpdateStatusBar() {
    if (Closing) return;
    // A status bar hook, when set, replaces all of the default text.
    if (MainWindowHooks().UpdateStatusBar) {
        MainWindowHooks().UpdateStatusBar();
        return;
    }
    TTreeNode* selected = SelectedNode();
    // With a focused list row, panels 1 and 2 show its caption and the selection summary;
    // otherwise panel 1 shows the tree node's text.
    const bool listFocused = ListView->ActiveView()->hasFocus() && ListView->GetFocusedIndex() >= 0;
    if (!listFocused) {
        StatusPanels[2]->clear();
        StatusPanels[1]->setText(selected ? QString::fromStdString(selected->Text()) : QString());
    } else {
        StatusPanels[1]->setText(GetListItemCaption(ListView, -1));
        StatusPanels[2]->setText(GetSelectionSummary(*ListView, ListItems, m_backRecord));
    }
    TTreeNode* catalog = CatalogNodeOf(selected);
    // Panel 0 reads "Empty" without a catalog, otherwise "Modified" or "Loaded".
    StatusPanels[0]->setText(!catalog ? QStringLiteral("Empty")
                             : static_cast<TCatalogRecord*>(catalog->Data)->Modified
                                 ? QStringLiteral("Modified")
                                 : QStringLiteral("Loaded"));
    MenuSave->setEnabled(catalog && static_cast<TCatalogRecord*>(catalog->Data)->Modified);
}

void TMainForm::ListViewVMGetItemInfo(TExtListView* sender, int item, int subItem, int mask,
                                      int& image, int& param, int& state, int& indent,
                                      QString& text) {
    (void)state;
    // The outputs are reset first, so an unknown sender or an out-of-range row leaves an empty
    // cell with no image.
    image = -1;
    text.clear();
    if (mask & vmParam) param = 0;
    if (mask & vmIndent) indent = 0;
    std::vector<TItemHeader*>* list = nullptr;
    TRecordListKind kind = TRecordListKind::MainList;
    if (sender == ListView) {
        list = &ListItems;
    } else if (auto it = m_lists.find(sender); it != m_lists.end()) {
        list = it->second.List;
        kind = it->second.Kind;
    }
    // Records of other lists travel as pointers, which an int cannot hold:
    // the sort asks for their texts through ItemColumnText directly.
    if (!list || item < 0 || size_t(item) >= list->size()) return;
    TItemHeader* record = (*list)[size_t(item)];
    if (mask & vmText)
        text = ItemColumnText(record, ColumnIdOf(kind, subItem, record), TextOptions());
    if (mask & vmImage) image = ItemImageIndex(record, IconList.get());
}

// A prefix search over the same vector the list shows; -1 for an unknown view or an empty list.
int TMainForm::ListViewVMFindItem(TExtListView* sender, const QString& text, int start) {
    std::vector<TItemHeader*>* list = sender == ListView ? &ListItems : nullptr;
    if (auto it = m_lists.find(sender); !list && it != m_lists.end()) list = it->second.List;
    if (!list || list->empty()) return -1;
    return FindNextByPrefix(*list, text, start);
}

void TMainForm::RegisterRecordList(TExtListView* view, TRecordListKind kind,
                                   std::vector<TItemHeader*>* list) {
    m_lists[view] = {kind, list};
    // Registered lists reuse this window's cell routine.
    view->OnVMGetItemInfo = [this](TExtListView* sender, int item, int subItem, int mask,
                                   int& image, int& param, int& state, int& indent, QString& text) {
        ListViewVMGetItemInfo(sender, item, subItem, mask, image, param, state, indent, text);
    };
    // The routine's image indexes are into this window's image lists.
    GiveListImages(view);
}

void TMainForm::GiveListImages(TExtListView* view) {
    if (!SmallIcons || !LargeIcons) return;
    view->SetSmallImages(IconsOf(*SmallIcons));
    view->SetLargeImages(IconsOf(*LargeIcons));
}

void TMainForm::UnregisterRecordList(TExtListView* view) {
    m_lists.erase(view);
}

TItemHeader* TMainForm::GetListItemRecord(TExtListView* view, int row) {
    if (!view) return nullptr;
    std::vector<TItemHeader*>* list = view == ListView ? &ListItems : nullptr;
    if (auto it = m_lists.find(view); !list && it != m_lists.end()) list = it->second.List;
    if (!list) return nullptr;
    // A negative row means the focused row.
    if (row < 0) row = view->GetFocusedIndex();
    return row >= 0 && size_t(row) < list->size() ? (*list)[size_t(row)] : nullptr;
}

QString TMainForm::GetListItemCaption(TExtListView* view, int row) {
    if (!view) return {};
    if (row < 0) row = view->GetFocusedIndex();
    if (row < 0) return {};
    int image = -1, param = 0, state = 0, indent = 0;
    QString text;
    // The caption is the column 0 text, built by the same routine the view uses.
    ListViewVMGetItemInfo(view, row, 0, vmText, image, param, state, indent, text);
    return text;
}

// ---------------------------------------------------------------------------
// Keys and focus of the tree and the list

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Compared by pointer only: a watched widget may be half destroyed.
    const bool inTree = watched == m_watched[0] || watched == m_watched[1];
    const bool inList = watched == m_watched[2] || watched == m_watched[3];
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrlPageUp =
            key->key() == Qt::Key_PageUp && (key->modifiers() & Qt::ControlModifier);
        if (inTree) {
            // A navigation key takes an update lock, so DBTreeChange defers the refill until the
            // key release's timer or the next idle pass releases it.
            if (IsNavigationKey(key->key())) LockUpdates(false);
            if (key->key() == Qt::Key_Backspace || ctrlPageUp) {
                // Backspace moves the selection to the parent, as in a tree
                // control of the desktop.
                TTreeNode* selected = SelectedNode();
                // Returning true keeps the tree from also handling the key.
                if (selected && selected->Parent()) DBTree->SetSelected(selected->Parent());
                return true;
            }
            if (key->key() == Qt::Key_Escape && MenuBackLevel->isEnabled()) {
                ButtonBackClick();
                return true;
            }
        } else if (inList) {
            // In the list, Backspace, Escape and Ctrl+PageUp all go up a level when Back is
            // enabled.
            if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape || ctrlPageUp) &&
                MenuBackLevel->isEnabled()) {
                ButtonBackClick();
                return true;
            }
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats presses and releases; only the real release counts.
        if (inTree && !key->isAutoRepeat()) {
            UpdateStatusBar();
            // Each real release restarts the 500 ms countdown, so a run of key presses leads to
            // one refill.
            ListUpdateTimer->start(ListRefillDelayMs);
        }
        break;
    }
    case QEvent::FocusIn:
        if (inTree) TreeOrListEnter(DBTree);
        if (inList) TreeOrListEnter(ListView);
        break;
    case QEvent::FocusOut:
        // Losing focus runs any pending tree refill at once.
        if (inTree) DBTreeExit();
        break;
    case QEvent::MouseButtonPress:
        if (inTree) {
            // A click refills at once; a pending keyboard refill is void.
            ListUpdateTimer->stop();
        }
        break;
    default:
        break;
    }
    // Every event not consumed earlier in this filter continues to the base filter.
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// List-view routines

int GetFocusedListIndex(const TExtListView* view) {
    // These free wrappers accept a null view and out-of-range rows; the record and caption
    // wrappers go through MainForm and return nothing while it is unset.
    return view ? view->GetFocusedIndex() : -1;
}

void FocusListItem(TExtListView* view, int row, bool focusOnly) {
    if (view && row >= 0 && row < view->ItemCount()) view->FocusItem(row, focusOnly);
}

void ClearListItemState(TExtListView* view, int row) {
    if (view && row >= 0 && row < view->ItemCount()) view->ClearItemState(row);
}

TItemHeader* GetListItemRecord(TExtListView* view, int row) {
    return MainForm ? MainForm->GetListItemRecord(view, row) : nullptr;
}

QString GetListItemCaption(TExtListView* view, int row) {
    return MainForm ? MainForm->GetListItemCaption(view, row) : QString();
}

int ListViewHitTest(const TExtListView* view, const QPoint& point) {
    return view ? view->HitTest(point) : -1;
}
