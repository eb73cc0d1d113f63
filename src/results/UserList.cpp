/*
 * Keeps a user-built list of catalog records in a window with a toolbar, a popup menu and a
 * three-part status bar. Each record in List stores its own index in ListSlots[slotUserList];
 * AddItem uses that slot to skip records already listed, and PackList renumbers the slots after
 * every sort or removal. Most verbs call hooks that other windows fill in through UserListHooks,
 * and a missing hook disables its button. Records dragged in from a registered source window are
 * added by clicking that source's own add button. The window is created once by
 * EnsureUserListForm; closing it only hides it.
 */
#include "results/UserList.h"

#include "components/FormPlacement.h"
#include "components/RecordDrag.h"
#include "components/SmallControls.h"
#include "components/ToolbarPositions.h"
#include "components/Toolbars.h"
#include "components/WidgetUtils.h"
#include "components/WindowOwners.h"
#include "core/ArchiveKinds.h"
#include "core/ItemCompare.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/ItemText.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "results/ColumnsSetup.h"
#include "results/ReportGenForm.h"
#include "results/ReportSources.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// Set by the first window built and cleared by its destructor. Every free function here goes
// through it.
TUserListForm* UserListForm = nullptr;

// Filled by other windows. An empty hook keeps its verb's button disabled, and Offered, when set,
// can veto any tag.
TUserListHooks& UserListHooks() {
    static TUserListHooks hooks;
    return hooks;
}

namespace {

// Tags index Buttons and match the toolbar positions, with 5, 7, 16 and 19 taken by separators.
// Tags up to tagDetails are the checkable view-style buttons.
enum : int {
    tagLargeIcon = 1,
    tagList = 2,
    tagSmallIcon = 3,
    tagDetails = 4,
    tagReport = 6,
    tagTarget = 8,
    tagEditDesc = 9,
    tagProperties = 10,
    tagSetCat = 11,
    tagExplorer = 12,
    tagView = 13,
    tagLaunch = 14,
    tagExtract = 15,
    tagDelete = 17,
    tagClear = 18,
    tagStayOnTop = 20,
};

struct TButtonDef {
    const char* Name;
    int Tag;
    const char* Hint;
    const char* Popup; // the popup item's text, or nullptr
    const char* Icon;
    const char* Glyph; // the program's own image, where the theme has none
};

// In toolbar order; nullptr names are separators.
const TButtonDef ButtonDefs[] = {
    {"ButtonLargeIcon", tagLargeIcon, "View Large Icons", nullptr, "view-list-icons",
     "ButtonLargeIcon"},
    {"ButtonList", tagList, "View List", nullptr, "view-list-compact", "ButtonList"},
    {"ButtonSmallIcon", tagSmallIcon, "View Small Icons", nullptr, "view-grid", "ButtonSmallIcon"},
    {"ButtonDetails", tagDetails, "View Details", nullptr, "view-list-details", "ButtonDetails"},
    {nullptr, 5, nullptr, nullptr, nullptr, nullptr},
    {"BtnReport", tagReport, "Generate Report", nullptr, "document-print", "ButtonPrint"},
    {nullptr, 7, nullptr, nullptr, nullptr, nullptr},
    {"BtnTarget", tagTarget, "Locate in Catalog", "Locate in Catalog", "edit-find", "BtnTarget"},
    {"BtnEditDesc", tagEditDesc, "Edit Description", "Edit Description", "accessories-text-editor",
     "ButtonEditDesc"},
    {"BtnProperties", tagProperties, "Item Properties", "Properties", "document-properties",
     "ButtonProperties"},
    {"BtnSetCat", tagSetCat, "Set Category and Flags", "Set Category and Flags", "bookmark-new",
     "ButtonSetCat"},
    {"BtnExplorer", tagExplorer, "Open Folder", "Open Folder", "folder-open", "ButtonExplorer"},
    {"BtnView", tagView, "View File in ASCII Viewer", "View File", "document-print-preview",
     "ButtonView"},
    {"BtnLaunch", tagLaunch, "Launch File in Associated Program", "Launch File", "system-run",
     "ButtonLaunch"},
    {"BtnExtract", tagExtract, "Extract from Compressed File", "Extract To...", "document-save-as",
     "ButtonExtract"},
    {nullptr, 16, nullptr, nullptr, nullptr, nullptr},
    {"BtnDelete", tagDelete, "Delete selected item(s)", "Remove from List", "list-remove",
     "BtnDelete"},
    {"BtnClear", tagClear, "Clear User List", nullptr, "edit-clear", "BtnClear"},
    {nullptr, 19, nullptr, nullptr, nullptr, nullptr},
    {"BtnStayOnTop", tagStayOnTop, "Stay On Top", nullptr, "go-top", "BtnStayOnTop"},
};

// The toolbar's view-style buttons by tag: large icons, list, small icons,
// report.
TViewStyle StyleOfTag(int tag) {
    // Every tag that is not one of the first three, tagDetails included, maps to the report
    // (details) style.
    switch (tag) {
    case tagLargeIcon:
        return vsIcon;
    case tagList:
        return vsList;
    case tagSmallIcon:
        return vsSmallIcon;
    default:
        return vsReport;
    }
}

// The archive a record lies in: the outermost archive folder above it.
const TTreeNode* OwningArchive(const TItemHeader* record) {
    // Walks up from the record's node while each node is an archive folder. The last one reached
    // is the outermost of that unbroken chain. If the starting node is not an archive folder, the
    // result is nullptr.
    const TTreeNode* archive = nullptr;
    for (const TTreeNode* node = record ? record->Node : nullptr; node; node = node->Parent()) {
        if (!node->Data || ItemKind(node->Data->KindFlags) != ikFolder ||
            !(node->Data->KindFlags & kfArchive))
            break;
        archive = node;
    }
    return archive;
}

bool InArchive(const TItemHeader* record) {
    // A catalog or disk carrying kfArchive does not count. Only files and folders do.
    return record && (record->KindFlags & kfArchive) &&
           (ItemKind(record->KindFlags) == ikFile || ItemKind(record->KindFlags) == ikFolder);
}

// A folder that stands for an archive (or lies in one).
bool ArchiveFolder(const TItemHeader* record) {
    return record && ItemKind(record->KindFlags) == ikFolder && (record->KindFlags & kfArchive);
}

// QPointer fields read null once their widget is gone. UnregisterUserListDropSource then purges
// such entries.
struct TDropSource {
    QPointer<QWidget> Source;
    QPointer<QAbstractButton> AddButton;
};
std::vector<TDropSource>& DropSources() {
    static std::vector<TDropSource> sources;
    return sources;
}

void MainCommands(int groups) {
    // The hook takes precedence. Without it the main window updates its own commands, and with
    // neither nothing happens.
    if (const auto& hook = UserListHooks().UpdateMainCommands)
        hook(groups);
    else if (MainForm)
        MainForm->UpdateCommands(groups);
}

void SearchRequest(int level) {
    if (const auto& hook = UserListHooks().SearchUpdateRequest) hook(level);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TUserListForm::TUserListForm(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    // Known as the program's user list from the start: the column setup
    // finds the list through it while the window is built.
    if (!UserListForm) UserListForm = this;
    setObjectName(QStringLiteral("UserListForm"));
    setProperty("HelpContext", 5012); // F1 opens the manual's page on the user list
    setWindowTitle(QStringLiteral("User List"));
    // Closing this window does not count toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(560, 320);

    UserListView = new TExtListView(this);
    UserListView->setObjectName(QStringLiteral("UserListView"));
    UserListView->setToolTip(QString());
    UserListView->SetColumns({{QStringLiteral("Name"), 180},
                              {QStringLiteral("Ext"), 45},
                              {QStringLiteral("Size"), 80, Qt::AlignRight},
                              {QStringLiteral("Date"), 80, Qt::AlignRight},
                              {QStringLiteral("Disk"), 100},
                              {QStringLiteral("Media"), 90},
                              {QStringLiteral("Path"), 200},
                              {QStringLiteral("Description"), 200}});
    // Full-row selection and draggable column headers.
    UserListView->SetExtendedStyles(lvxHeaderDragDrop | lvxFullRowSelect);
    setCentralWidget(UserListView);
    if (MainForm) {
        // The main window learns of this list and reads its records through &List. Type-to-find
        // then searches List by name prefix from the given start row, and answers -1 on an empty
        // list.
        MainForm->RegisterRecordList(UserListView, TRecordListKind::UserList, &List);
        UserListView->OnVMFindItem = [this](TExtListView*, const TVMFindInfo& info, int& found) {
            found = List.empty() ? -1 : FindNextByPrefix(List, info.Text, info.Start);
        };
    }
    UserListView->OnColumnClick = [this](TExtListView*, int column) { ColumnClick(column); };
    UserListView->OnSelectionChanged = [this](TExtListView* view) {
        // 2 asks the next UpdateCommands for a full button refresh. It is set only while a row has
        // focus.
        if (view->GetFocusedIndex() >= 0) UpdateRequest = 2;
    };
    UserListView->OnItemActivate = [this](TExtListView*) { DoubleClick(); };
    // Keys on both views reach KeyPress. Drops and right clicks on their viewports reach
    // eventFilter.
    for (QWidget* view : {static_cast<QWidget*>(UserListView->DetailsView()),
                          static_cast<QWidget*>(UserListView->IconView())}) {
        view->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractItemView*>(view)) {
            area->viewport()->installEventFilter(this);
            area->viewport()->setAcceptDrops(true);
        }
    }

    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setTextFormat(Qt::PlainText);
        // Stretch factors 0, 3 and 2: the total stays compact, while the item summary and the
        // selection summary share the rest.
        statusBar()->addWidget(StatusPanels[i], i == 0 ? 0 : (i == 1 ? 3 : 2));
    }
    StatusPanels[0]->setMinimumWidth(110);
    // A click on the item summary runs Properties (see eventFilter).
    StatusPanels[1]->installEventFilter(this);

    ULDockTop = new TDock97(this, QStringLiteral("ULDockTop"), dpTop);
    ULDockBottom = new TDock97(this, QStringLiteral("ULDockBottom"), dpBottom);
    ULDockLeft = new TDock97(this, QStringLiteral("ULDockLeft"), dpLeft);
    ULDockRight = new TDock97(this, QStringLiteral("ULDockRight"), dpRight);
    BuildToolbar();
    BuildPopup();
    // Gives the window the size limits set for the user list.
    MinMax1 = MakeFormLimits(this, TLimitedWindow::UserList);

    SortIndex = 0;
    SortReverse = false;
    UpdateRequest = 0;
    // Placement and toolbar positions are restored after the toolbar exists, so its saved dock can
    // be applied.
    LoadFormPlacement(this, QStringLiteral("UserListWndPos"));
    RegLoadToolbarPositions(this, QString::fromLatin1(SettingsKey));
    UserListToolbar->setVisible(true);
    ApplyButtonSettings(UserListToolbar, Settings().ButtonSize, Settings().OldStyleButtons);
    UpdateButtons(true);
    UpdateStatus();

    // The report dialog finds this list through the rsUser source. It offers a report only while
    // List has records.
    TReportSource& source = ReportSource(rsUser);
    source.View = UserListView;
    source.Records = &List;
    source.Kind = TRecordListKind::UserList;
    source.TextOptions = [] { return MainForm ? MainForm->TextOptions() : TItemTextOptions{}; };
    source.Offered = [this] { return !List.empty(); };
    source.Title = [] { return QStringLiteral("User List Contents"); };
    source.ReportButton = BtnReport;

    // Column setup is applied last, once the view and UserListForm are both in place.
    if (ColumnsForm) ColumnsForm->ApplyColumns(clUserList);
}

TUserListForm::~TUserListForm() {
    RegSaveToolbarPositions(this, QString::fromLatin1(SettingsKey));
    SaveFormPlacement(this, QStringLiteral("UserListWndPos"), -1);
    if (ColumnsForm) ColumnsForm->SaveColumns(clUserList);
    // The report source is cleared only if it still names this view.
    if (ReportSource(rsUser).View == UserListView) ClearReportSource(rsUser);
    if (MainForm) MainForm->UnregisterRecordList(UserListView);
    // The view stops asking for row data before the list is emptied.
    UserListView->OnVMGetItemInfo = nullptr;
    // The records may be gone already (exit): the list is only forgotten.
    List.clear();
    if (UserListForm == this) UserListForm = nullptr;
}

void TUserListForm::BuildToolbar() {
    UserListToolbar = new TToolbar97(this, QStringLiteral("UserListToolbar"), ULDockTop);
    UserListToolbar->SetCaption(QStringLiteral("User List Toolbar"));
    UserListToolbar->DefaultDock = ULDockTop;
    for (const TButtonDef& def : ButtonDefs) {
        // Separators keep their tag so toolbar positions can tell them apart.
        if (!def.Name) {
            auto* separator = new TToolbarSep97(UserListToolbar);
            separator->setProperty("Tag", def.Tag);
            UserListToolbar->addWidget(separator);
            continue;
        }
        auto* button = new QToolButton(UserListToolbar);
        button->setObjectName(QString::fromLatin1(def.Name));
        button->setProperty("Tag", def.Tag);
        button->setToolTip(QString::fromLatin1(def.Hint));
        button->setIcon(ToolbarButtonIcon(def.Icon, def.Glyph));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        UserListToolbar->addWidget(button);
        Buttons[def.Tag] = button;
        const int tag = def.Tag;
        if (tag <= tagDetails) button->setCheckable(true);
        // Stay On Top follows the button's checked state. Every other button runs RunButton with
        // its tag.
        if (tag == tagStayOnTop) {
            button->setCheckable(true);
            connect(button, &QToolButton::toggled, this,
                    [this](bool down) { SetStayOnTop(this, down); });
        } else {
            connect(button, &QToolButton::clicked, this, [this, tag] { RunButton(tag); });
        }
    }
    BtnReport = Buttons[tagReport];
    BtnTarget = Buttons[tagTarget];
    BtnEditDesc = Buttons[tagEditDesc];
    BtnProperties = Buttons[tagProperties];
    BtnSetCat = Buttons[tagSetCat];
    BtnExplorer = Buttons[tagExplorer];
    BtnView = Buttons[tagView];
    BtnLaunch = Buttons[tagLaunch];
    BtnExtract = Buttons[tagExtract];
    BtnDelete = Buttons[tagDelete];
    BtnClear = Buttons[tagClear];
    BtnStayOnTop = Buttons[tagStayOnTop];
    // The keys the buttons' hints name (the list's own keys are in KeyPress).
    BindButtonKeys(this, {{QKeySequence(Qt::CTRL | Qt::Key_R), BtnReport},
                          {QKeySequence(Qt::CTRL | Qt::Key_P), BtnProperties},
                          {QKeySequence(Qt::CTRL | Qt::Key_E), BtnEditDesc},
                          {QKeySequence(Qt::CTRL | Qt::Key_I), BtnView}});
    // Details matches the view's starting style. UpdateButtons keeps the four buttons in step
    // afterwards.
    Buttons[tagDetails]->setChecked(true);
}

void TUserListForm::BuildPopup() {
    UserListPopup = new QMenu(this);
    UserListPopup->setObjectName(QStringLiteral("UserListPopup"));
    const struct {
        const char* Name;
        int Tag;
    } items[] = {{"UserLocateMenu", tagTarget},         {"UserEditDescMenu", tagEditDesc},
                 {"UserPropertiesMenu", tagProperties}, {"UserSetCatMenu", tagSetCat},
                 {"UserExplorerMenu", tagExplorer},     {"UserViewMenu", tagView},
                 {"UserLaunchMenu", tagLaunch},         {"UserExtractMenu", tagExtract},
                 {"UserRemoveMenu", tagDelete}};
    for (const auto& item : items) {
        const TButtonDef* def = nullptr;
        // The popup text comes from the toolbar entry with the same tag; separator entries have no
        // name.
        for (const TButtonDef& d : ButtonDefs)
            if (d.Tag == item.Tag && d.Name) def = &d;
        // Separators split the menu into locate/edit, set-category/open/view, and remove.
        if (item.Tag == tagDelete || item.Tag == tagSetCat) UserListPopup->addSeparator();
        QAction* action = UserListPopup->addAction(QString::fromLatin1(def->Popup));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setProperty("Tag", item.Tag);
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this, [this, tag] {
            // The button's state is checked again at trigger time, so a stale menu cannot run a
            // disabled verb.
            if (Buttons[tag] && Buttons[tag]->isEnabled()) RunButton(tag);
        });
    }
}

QAction* TUserListForm::PopupItem(const char* name) const {
    // Items are found by the object names BuildPopup gave them.
    return UserListPopup->findChild<QAction*>(QString::fromLatin1(name));
}

TUserListForm* EnsureUserListForm() {
    if (!UserListForm) {
        // Building the window can take a while, so a wait cursor shows during construction.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        UserListForm = new TUserListForm;
        QApplication::restoreOverrideCursor();
    }
    return UserListForm;
}

void FreeUserListForm() {
    // The destructor also clears UserListForm. Setting it to null again is harmless when no window
    // exists.
    delete UserListForm;
    UserListForm = nullptr;
}

void AddRecordsToUserList(const std::vector<TItemHeader*>& records) {
    TUserListForm* form = EnsureUserListForm();
    // AddItem skips duplicates. Sorting and the view update happen once, after all records are
    // added.
    for (TItemHeader* record : records)
        form->AddItem(record);
    form->RefreshList();
    MainCommands(ucCatalog | ucItem);
}

void ShowUserList() {
    TUserListForm* form = EnsureUserListForm();
    // A minimized window is restored first. Then it is shown, raised and given focus.
    if (form->isMinimized()) form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

// ---------------------------------------------------------------------------
// The list

void TUserListForm::AddItem(TItemHeader* record) {
    // A record already holding a user-list slot is skipped, so a record appears only once. The new
    // slot is its index at the end; RefreshList sorts afterwards.
    if (!record || InList(record, slotUserList)) return;
    List.push_back(record);
    record->ListSlots[slotUserList] = ListSlotFor(int(List.size()) - 1);
}

void TUserListForm::RefreshList() {
    UserListView->setUpdatesEnabled(false);
    // The selection is saved before the sort and restored after it, so the same records stay
    // selected at their new rows.
    SaveListSelection(*UserListView, List, m_selection);
    TSortContext context;
    context.SortListKind = slkUserList;
    context.SortColumn = SortIndex;
    context.SortReverse = SortReverse;
    context.SortedList = &List;
    SortItemList(List, context);
    // The sort moved the records: each slot follows its record's new index.
    PackList(0);
    UserListView->SetItemCountEx(int(List.size()), icNoInvalidateAll | icNoScroll);
    RestoreListSelection(*UserListView, List, m_selection);
    UpdateStatus();
    SetupListColumns(*UserListView);
    // With no focused row, the first row gets focus so the status and buttons have a record to
    // show.
    if (UserListView->GetFocusedIndex() < 0 && !List.empty()) UserListView->FocusItem(0, true);
    UserListView->setUpdatesEnabled(true);
    UserListView->Invalidate();
    UpdateButtons(true);
}

// Removes null entries from start onward, keeping order, and writes each surviving record's new
// index into its slot. Rows before start are untouched. For example, [A, null, B] from 0 becomes
// [A, B] with B in slot 1. The view's row count changes only when something was removed.
void TUserListForm::PackList(int start) {
    const int before = int(List.size());
    start = std::clamp(start, 0, before);
    int k = start;
    for (int i = start; i < before; ++i) {
        TItemHeader* record = List[size_t(i)];
        if (!record) continue;
        record->ListSlots[slotUserList] = ListSlotFor(k);
        List[size_t(k++)] = record;
    }
    List.resize(size_t(k));
    if (int(List.size()) != before) {
        UserListView->SetItemCountEx(int(List.size()), icNoScroll);
        UserListView->Invalidate();
    }
    UpdateStatus();
}

void TUserListForm::ResetSlots(int start) {
    // Each record is told it is no longer listed, so a later AddItem accepts it again.
    for (size_t i = size_t(std::max(start, 0)); i < List.size(); ++i)
        if (List[i]) List[i]->ListSlots[slotUserList] = NoListSlot;
}

void TUserListForm::ClearList() {
    SetBusyState(QStringLiteral("Clearing user list..."), 3);
    // Slots are reset before the list is emptied, while the records are still reachable through
    // List.
    ResetSlots(0);
    List.clear();
    UserListView->SetItemCount(0);
    MainCommands(ucItem);
    SearchRequest(2);
    UpdateStatus();
    UpdateButtons(true);
    SetBusyState(QString(), 0);
}

TItemHeader* TUserListForm::FocusedRecord() const {
    // An out-of-range focus, such as a view ahead of a shrunken list, gives nullptr.
    const int row = UserListView->GetFocusedIndex();
    return row >= 0 && row < int(List.size()) ? List[size_t(row)] : nullptr;
}

// ---------------------------------------------------------------------------
// Buttons and status

void TUserListForm::UpdateCommands() {
    // Request 2 (a new focus) refreshes every button. Request 1 leaves Clear and Report alone. The
    // request is then consumed.
    UpdateButtons(UpdateRequest == 2);
    UpdateStatus();
    UpdateRequest = 0;
}

void TUserListForm::UpdateButtons(bool full) {
    const TUserListHooks& hooks = UserListHooks();
    TItemHeader* focused = FocusedRecord();
    const bool selected = UserListView->SelectedCount() > 0;
    const uint8_t kind = focused ? ItemKind(focused->KindFlags) : 0;
    bool anyFileOrFolder = false, extractable = false;
    // Scans every selected row once. It notes whether any is a file or folder, and whether any
    // lies in an archive whose outer node names an archive file, which is what Extract needs.
    UserListView->ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last && row < int(List.size()); ++row) {
            const TItemHeader* r = List[size_t(row)];
            if (!r) continue;
            const uint8_t k = ItemKind(r->KindFlags);
            anyFileOrFolder = anyFileOrFolder || k == ikFile || k == ikFolder;
            if (!extractable && InArchive(r))
                if (const TTreeNode* archive = OwningArchive(r))
                    extractable = IsArchiveFile(archive->Text());
        }
    });
    const bool target = selected;
    // Open Folder needs a focused record that is not a catalog and not a file inside an archive.
    const bool explorer =
        target && focused && kind != ikCatalog && !(kind == ikFile && InArchive(focused));
    // Launch and View need Open Folder's conditions plus a plain file or an archive folder. Both
    // buttons share this rule.
    const bool launch = explorer && (kind == ikFile || ArchiveFolder(focused));
    auto enable = [&hooks](QToolButton* button, bool on, bool hooked) {
        const int tag = button->property("Tag").toInt();
        // A button is enabled only if its state allows it, its hook exists, and Offered, when set,
        // accepts the tag.
        button->setEnabled(on && hooked && (!hooks.Offered || hooks.Offered(tag)));
    };
    enable(BtnTarget, target, true);
    enable(BtnEditDesc, target, bool(hooks.EditDescription));
    enable(BtnProperties, target, bool(hooks.Properties));
    enable(BtnDelete, target, true);
    enable(BtnExplorer, explorer, bool(hooks.Explorer));
    enable(BtnLaunch, launch, bool(hooks.Launch));
    enable(BtnView, launch, bool(hooks.View));
    enable(BtnSetCat, explorer && anyFileOrFolder, bool(hooks.SetCategory));
    enable(BtnExtract, target && extractable, bool(hooks.Extract));
    // Clear and Report depend only on the list being non-empty, so a partial refresh skips them.
    if (full) {
        BtnClear->setEnabled(!List.empty());
        BtnReport->setEnabled(!List.empty());
    }
    const TViewStyle style = UserListView->ViewStyle();
    // The checked view-style button is always the one matching the view's current style.
    for (int tag = tagLargeIcon; tag <= tagDetails; ++tag)
        Buttons[tag]->setChecked(StyleOfTag(tag) == style);
}

void TUserListForm::UpdateStatus() {
    StatusPanels[0]->setText(QStringLiteral("Total items: ") + QString::number(List.size()));
    TItemHeader* focused = FocusedRecord();
    QString summary;
    if (focused) {
        // The hook supplies the focused item's summary. Without it, the view's caption for the
        // focused row (-1) is shown.
        if (const auto& hook = UserListHooks().ItemSummary)
            summary = hook(focused);
        else
            summary = GetListItemCaption(UserListView, -1);
    }
    StatusPanels[1]->setText(summary);
    StatusPanels[2]->setText(GetSelectionSummary(*UserListView, List, nullptr));
}

// ---------------------------------------------------------------------------
// Commands

void TUserListForm::ColumnClick(int column) {
    // A negative column is not a sort. It opens the column setup dialog instead.
    if (column < 0) {
        if (ColumnsForm) ColumnsForm->Execute(clUserList);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the wait cursor appear before a long sort.
    ProcessMessages();
    SaveListSelection(*UserListView, List, m_selection);
    // A new column sorts ascending. Clicking the same column again only reverses the list, which
    // is cheaper than sorting.
    if (column != SortIndex) {
        SortReverse = false;
        SortIndex = uint8_t(column);
        TSortContext context;
        context.SortListKind = slkUserList;
        context.SortColumn = SortIndex;
        context.SortReverse = false;
        context.SortedList = &List;
        SortItemList(List, context);
    } else {
        SortReverse = !SortReverse;
        std::reverse(List.begin(), List.end());
    }
    RestoreListSelection(*UserListView, List, m_selection);
    // After either path, every slot must follow its record's new index.
    PackList(0);
    QApplication::restoreOverrideCursor();
    UserListView->Invalidate();
}

void TUserListForm::DeleteClick() {
    // Nothing happens without a focused row, and nothing is asked.
    if (UserListView->GetFocusedIndex() < 0) return;
    if (MessageBox(QStringLiteral("Remove selected item(s) from the user list?"),
                   QStringLiteral("Delete items"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    UserListView->setUpdatesEnabled(false);
    std::vector<int> rows;
    UserListView->ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last && row < int(List.size()); ++row)
            rows.push_back(row);
    });
    // Rows are sorted so the lowest one is front, which PackList starts from.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        UserListView->ClearItemState(row);
        if (TItemHeader* record = List[size_t(row)]) record->ListSlots[slotUserList] = NoListSlot;
        List[size_t(row)] = nullptr;
    }
    // Rows are nulled first and packed once. Removing rows 2 and 5 of 8 packs from 2: rows 3, 4, 6
    // and 7 move to 2, 3, 4 and 5.
    if (!rows.empty()) PackList(rows.front());
    UserListView->ClearSelection();
    UserListView->setUpdatesEnabled(true);
    UserListView->Invalidate();
    UpdateStatus();
    UpdateButtons(true);
    MainCommands(ucItem);
    SearchRequest(2);
}

void TUserListForm::ClearClick() {
    if (MessageBox(QStringLiteral("Remove all items from the user list?"),
                   QStringLiteral("Delete all items"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    ClearList();
}

void TUserListForm::DoubleClick() {
    TItemHeader* record = FocusedRecord();
    if (!record) return;
    int action = Settings().FileDoubleClickAction;
    const bool file = ItemKind(record->KindFlags) == ikFile;
    // Launch falls back to Open Folder for anything that is not a file. View falls back to
    // Properties unless the record is a file or an archive folder.
    if (action == fdcLaunch && !file) action = fdcExplorer;
    if (action == fdcView && !file && !ArchiveFolder(record)) action = fdcProperties;
    const int tags[5] = {0, tagProperties, tagExplorer, tagLaunch, tagView};
    // Actions 1 to 4 map onto tags. Any other value, or a disabled button, does nothing.
    if (action >= 1 && action <= 4 && Buttons[tags[action]]->isEnabled()) RunButton(tags[action]);
}

void TUserListForm::SetCategoryClick() {
    const auto& hook = UserListHooks().SetCategory;
    TItemHeader* record = FocusedRecord();
    if (!hook || !record) return;
    // A file has no tree node of its own: it is named by its record, so the
    // category goes to the file and not to the folder holding it.
    const bool file = ItemKind(record->KindFlags) == ikFile;
    // A false return from the hook (for example, the dialog was cancelled) skips the refreshes
    // below.
    if (!hook(UserListView, file ? nullptr : record->Node,
              file ? static_cast<TFileRecord*>(record) : nullptr))
        return;
    // 1 asks for a status-only refresh, since the selection itself has not changed.
    UpdateRequest = 1;
    SearchRequest(1);
    MainCommands(ucItem);
    UserListView->Invalidate();
}

void TUserListForm::RunButton(int tag) {
    const TUserListHooks& hooks = UserListHooks();
    QObject* sender = Buttons[tag];
    // The verb's button is passed to the hook as the sender.
    auto run = [sender](const std::function<void(QObject*)>& hook) {
        if (hook) hook(sender);
    };
    switch (tag) {
    case tagLargeIcon:
    case tagList:
    case tagSmallIcon:
    case tagDetails:
        UserListView->SetViewStyle(StyleOfTag(tag));
        // The style change leaves Clear and Report as they are, so a partial refresh is enough.
        UpdateButtons(false);
        break;
    case tagReport:
        ButtonPrintClick(BtnReport);
        break;
    case tagTarget:
        if (TItemHeader* record = FocusedRecord()) {
            if (hooks.GoToItem)
                hooks.GoToItem(record);
            else if (MainForm && record->Node) {
                // Without the item commands: the record's node is selected.
                MainForm->DBTree->SetSelected(record->Node);
                MainForm->DBTreeChange(nullptr, record->Node);
            }
        }
        break;
    case tagEditDesc:
        run(hooks.EditDescription);
        break;
    case tagProperties:
        run(hooks.Properties);
        break;
    case tagSetCat:
        SetCategoryClick();
        break;
    case tagExplorer:
        run(hooks.Explorer);
        break;
    case tagView:
        run(hooks.View);
        break;
    case tagLaunch:
        run(hooks.Launch);
        break;
    case tagExtract:
        run(hooks.Extract);
        break;
    case tagDelete:
        DeleteClick();
        break;
    case tagClear:
        ClearClick();
        break;
    default:
        break;
    }
}

void TUserListForm::ShowPopup(const QPoint& globalPos) {
    // Button states are refreshed first, because the menu copies them.
    UpdateButtons(false);
    const struct {
        const char* Name;
        int Tag;
        bool OnlyWhenEnabled;
    } items[] = {
        {"UserLocateMenu", tagTarget, false},         {"UserEditDescMenu", tagEditDesc, false},
        {"UserPropertiesMenu", tagProperties, false}, {"UserSetCatMenu", tagSetCat, true},
        {"UserExplorerMenu", tagExplorer, false},     {"UserViewMenu", tagView, true},
        {"UserLaunchMenu", tagLaunch, true},          {"UserExtractMenu", tagExtract, true},
        {"UserRemoveMenu", tagDelete, false}};
    // The bold item is the one a double-click would run.
    int action = Settings().FileDoubleClickAction;
    TItemHeader* record = FocusedRecord();
    // With no focused record, Launch and View both fall back as in DoubleClick, and Properties is
    // the default.
    const bool file = record && ItemKind(record->KindFlags) == ikFile;
    if (action == fdcLaunch && !file) action = fdcExplorer;
    if (action == fdcView && !file && !ArchiveFolder(record)) action = fdcProperties;
    const int defaults[5] = {0, tagProperties, tagExplorer, tagLaunch, tagView};
    const int defaultTag = action >= 1 && action <= 4 ? defaults[action] : 0;
    for (const auto& item : items) {
        QAction* action = PopupItem(item.Name);
        const bool enabled = Buttons[item.Tag]->isEnabled();
        action->setEnabled(enabled);
        // Items marked OnlyWhenEnabled are hidden when unavailable. The rest show greyed out.
        action->setVisible(!item.OnlyWhenEnabled || enabled);
        QFont font = UserListPopup->font();
        font.setBold(item.Tag == defaultTag);
        action->setFont(font);
    }
    UserListPopup->popup(globalPos);
}

bool TUserListForm::KeyPress(QKeyEvent* key) {
    // The keypad flag is dropped, so the keypad Enter behaves like Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Alt+Enter opens Properties. Plain Enter runs the double-click action.
        if (mods == Qt::AltModifier && BtnProperties->isEnabled())
            RunButton(tagProperties);
        else
            DoubleClick();
        return true;
    case Qt::Key_Delete:
        // Shift+Delete clears the whole list after asking. Delete removes the selection after
        // asking.
        if (mods & Qt::ShiftModifier)
            ClearClick();
        else
            DeleteClick();
        return true;
    case Qt::Key_T:
        if (mods == Qt::ControlModifier) {
            if (BtnTarget->isEnabled()) RunButton(tagTarget);
            return true;
        }
        // A plain T is not consumed, so it reaches the view's type-to-find.
        return false;
    case Qt::Key_F4:
        if (BtnProperties->isEnabled()) RunButton(tagProperties);
        return true;
    default:
        return false;
    }
}

bool TUserListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusPanels[1] && event->type() == QEvent::MouseButtonPress) {
        if (BtnProperties->isEnabled()) RunButton(tagProperties);
        // Returns false so the label still gets its own press.
        return false;
    }
    const bool view = watched == UserListView->DetailsView() || watched == UserListView->IconView();
    if (view && event->type() == QEvent::KeyPress) return KeyPress(static_cast<QKeyEvent*>(event));
    const bool viewport = watched == UserListView->DetailsView()->viewport() ||
                          watched == UserListView->IconView()->viewport();
    if (viewport && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                     event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        // Only records from a list that offers them here; files from the
        // desktop, text and the like carry no records.
        QAbstractButton* add = drop->mimeData()->hasFormat(RecordDragFormat())
                                   ? UserListDropButton(drop->source())
                                   : nullptr;
        // Drags that are rejected on enter or move show the no-drop cursor. Only records from a
        // registered source whose add button is enabled are accepted.
        if (!add || !add->isEnabled()) {
            drop->ignore();
            return true;
        }
        // Accepted as a copy: the records stay in the list they came from.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The button adds once the drag has ended: what it runs may ask
        // questions, which have no place inside the drag's own loop.
        if (event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(add, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }
    if (viewport && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const int row = UserListView->HitTest(mouse->position().toPoint());
            if (row >= 0) {
                // A right click outside the selection clears it and focuses the clicked row. A
                // click on a selected row keeps the selection. A click on empty space is consumed
                // with no menu.
                if (!UserListView->IsSelected(row)) {
                    UserListView->ClearSelection();
                    UserListView->FocusItem(row, false);
                } else {
                    UserListView->FocusItem(row, true);
                }
                ShowPopup(mouse->globalPosition().toPoint());
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TUserListForm::ApplySettings(const QFont& listFont) {
    ApplyButtonSettings(UserListToolbar, Settings().ButtonSize, Settings().OldStyleButtons);
    UserListView->setFont(listFont);
    // A hidden window repaints when it is shown, so only a visible one is invalidated now.
    if (isVisible()) UserListView->Invalidate();
}

void RegisterUserListDropSource(QWidget* source, QAbstractButton* addButton) {
    // Registering again replaces the earlier entry, so each source appears only once.
    UnregisterUserListDropSource(source);
    DropSources().push_back({source, addButton});
}

void UnregisterUserListDropSource(QWidget* source) {
    // Entries whose widget has been destroyed are purged here as well.
    std::erase_if(DropSources(),
                  [source](const TDropSource& s) { return !s.Source || s.Source == source; });
}

QAbstractButton* UserListDropButton(const QObject* dragSource) {
    for (const TDropSource& s : DropSources())
        for (const QObject* o = dragSource; o; o = o->parent())
            if (s.Source && o == s.Source) return s.AddButton;
    return nullptr;
}

void TUserListForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // On activation, the list takes the main list's font. A toolbar that was hidden is shown
        // again.
        if (MainForm) UserListView->setFont(MainForm->ListView->font());
        if (!UserListToolbar->Visible()) UserListToolbar->setVisible(true);
    }
    QMainWindow::changeEvent(event);
}

void TUserListForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Fitted widths measured while the window was hidden are short: they
    // are measured again once the window is laid out.
    QTimer::singleShot(0, this, [this] { SetupListColumns(*UserListView); });
    // Buttons and status may have gone stale while the window was hidden.
    UpdateButtons(true);
    UpdateStatus();
}

void TUserListForm::closeEvent(QCloseEvent* event) {
    // Closing only hides: the list stays for the run.
    event->accept();
}

void TUserListForm::keyPressEvent(QKeyEvent* event) {
    // Only a plain Esc closes the window, which merely hides it. Other keys go to QMainWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
