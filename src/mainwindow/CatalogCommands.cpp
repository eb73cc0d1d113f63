/*
 * Implements the main window's catalog commands (new, open, reopen from the recent list, save,
 * close, removing disks, renaming catalogs and disks) and works out which commands are enabled,
 * checked or relabelled. TCatalogCommands reaches the tree, the list, the focus and the menus only
 * through its TCommandHost, and registers itself as Instance so free functions such as
 * SetCatalogModified can refresh command states after a change. States are computed per group into
 * a TCommandStates, merged into m_last, and pushed to objects found by name under the host's
 * command root, with the Available set able to keep any command off. Commands that change the tree
 * first refuse while a search is running. The sender's kind and Tag decide whether a command
 * targets the tree selection or the focused list row.
 */
#include "mainwindow/CatalogCommands.h"

#include "components/MRUFileList.h"
#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/EditForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include <set>

namespace {

// The live commands object: set by the constructor, cleared by the destructor only while it still
// points at that object, so a newer instance is not cleared by an older one's destruction.
TCatalogCommands* Instance = nullptr;

// Appended to every refusal text; the leading carriage return puts the advice on its own line in
// the message box.
const QString PleaseCancel =
    QStringLiteral("\rPlease cancel the search or wait for search to finish.");

// Only names in this set can be enabled by ApplyStates; a name missing from it stays disabled
// whatever ComputeCommandStates decides. The static local is built on first use and shared by
// SetCommandAvailable and CommandAvailable.
std::set<std::string>& Available() {
    // The commands built with this code and those of the main window
    // itself; the others come with their windows.
    static std::set<std::string> names = {
        "ButtonNew",       "MenuNewCat",         "TreeMenuAddCat",     "ButtonOpen",
        "MenuOpen",        "TreeMenuOpenCat",    "ButtonSave",         "MenuSave",
        "TreeMenuSaveCat", "MenuSaveAs",         "MenuClose",          "TreeMenuCloseCat",
        "MenuCloseAll",    "TreeMenuDeleteDisk", "ListMenuDeleteDisk", "TreeMenuRename",
        "ListMenuRename",  "MenuRenameItem",     "ButtonBack",         "MenuBackLevel",
        "ButtonLargeIcon", "ButtonSmallIcon",    "ButtonList",         "ButtonDetails",
        "MenuLargeIcons",  "MenuSmallIcons",     "MenuList",           "MenuDetails",
    };
    return names;
}

// A null record or node gives 0 instead of being dereferenced, so callers can pass whatever lookup
// they got.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}
uint8_t KindOf(const TTreeNode* node) {
    return node ? KindOf(node->Data) : 0;
}

bool InArchive(const TItemHeader* record) {
    const uint8_t kind = KindOf(record);
    // The flag is read only after the kind test passed, and that test fails for a null record, so
    // null never reaches the dereference.
    return (kind == ikFile || kind == ikFolder) && (record->KindFlags & kfArchive);
}

bool IsArchiveFile(const std::string& name) {
    // With no hook installed no name counts as an archive, which switches off Extract and the
    // archive cases of Launch.
    const auto& hook = CommandHooks().IsArchiveFile;
    return hook && hook(QString::fromStdString(name));
}

// The record lies inside (or is) an archive whose kind can be extracted: a
// member asks for its archive folder's name, an archive folder for its own.
bool InExtractableArchive(const TItemHeader* record) {
    // Without a node there is no name to test, so the record is treated as not extractable.
    if (!InArchive(record) || !record->Node) return false;
    return IsArchiveFile(record->Node->Text());
}

bool IsCatalogOrDisk(const TTreeNode* node) {
    const uint8_t kind = KindOf(node);
    return kind == ikCatalog || kind == ikDisk;
}

} // namespace

// A button is checked first and always counts as a tool button; an action carries the "Tag"
// property set by AddMenuEntries or MRUFileListCreateMenuItem; any other object gives a default
// sender, which GetCommandTarget treats as a list command.
TCommandSender SenderOf(const QObject* sender) {
    if (qobject_cast<const QAbstractButton*>(sender)) return ToolButton;
    if (qobject_cast<const QAction*>(sender))
        return {TSenderKind::MenuItem, sender->property("Tag").toInt()};
    return {};
}

TCommandHooks& CommandHooks() {
    // Created on first call and empty until the owning windows install their hooks.
    static TCommandHooks hooks;
    return hooks;
}

bool SearchInProgress() {
    const auto& hook = MainWindowHooks().SearchRunning;
    // No hook installed means no search, so nothing is refused.
    return hook && hook();
}

void SetCommandAvailable(const std::string& name, bool available) {
    if (available)
        Available().insert(name);
    else
        Available().erase(name);
}

bool CommandAvailable(const std::string& name) {
    return Available().count(name) > 0;
}

TCatalogCommands* CatalogCommands() {
    return Instance;
}

// Walks up to the catalog; a node outside any catalog changes nothing. Each change refreshes the
// catalog group, so the enabled state of catalog commands follows the flag at once.
void SetCatalogModified(TTreeNode* node, bool value) {
    TTreeNode* catalog = CatalogNodeOf(node);
    if (KindOf(catalog) != ikCatalog) return;
    static_cast<TCatalogRecord*>(catalog->Data)->Modified = value ? 1 : 0;
    if (Instance) Instance->UpdateCommands(cgCatalog);
}

// The disk flag is passed on to its catalog, so marking a disk modified always marks the catalog
// too, and clearing it clears the catalog flag as well.
void SetDiskModified(TTreeNode* node, bool value) {
    TTreeNode* disk = DiskNodeOf(node);
    if (KindOf(disk) != ikDisk) return;
    static_cast<TDiskRecord*>(disk->Data)->Modified = value ? 1 : 0;
    SetCatalogModified(disk->Parent(), value);
}

// Tries Catalog1, Catalog2, and so on, returning the first name no top-level node has; with
// Catalog1 and Catalog3 open it returns Catalog2. The comparison is exact and case-sensitive, and
// the loop ends because only finitely many top-level nodes exist.
QString ProposeCatalogName(const TTreeNodes& tree) {
    for (int n = 1;; ++n) {
        const std::string name = "Catalog" + std::to_string(n);
        bool taken = false;
        for (const TTreeNode* node : tree.TopLevel())
            taken |= node->Text() == name;
        if (!taken) return QString::fromStdString(name);
    }
}

TCatalogCommands::TCatalogCommands(TCommandHost& host, QObject* parent)
    : QObject(parent), m_host(host) {
    // The most recently constructed object becomes the one the free functions notify.
    Instance = this;
}

TCatalogCommands::~TCatalogCommands() {
    if (Instance == this) Instance = nullptr;
    TCatalogHooks& hooks = CatalogHooks();
    // Only an object that built a recent list clears the recent-catalog hooks; the hooks
    // themselves also check their QPointer.
    if (m_recent) {
        hooks.AddRecentCatalog = nullptr;
        hooks.RemoveRecentCatalog = nullptr;
    }
}

// Returns true when the command must stop, so callers write "if (RefuseWhileSearching(...))
// return;".
bool TCatalogCommands::RefuseWhileSearching(const QString& text, const QString& caption) const {
    if (!SearchInProgress()) return false;
    MessageBox(text + PleaseCancel, caption, TMsgIcon::Information);
    return true;
}

// ---------------------------------------------------------------------------
// Targets and command states

TTreeNode* TCatalogCommands::RowNode(int row) const {
    // A list row is mapped back to the tree by finding the child of the selected node whose data
    // is the row's record, compared by pointer; when no child carries that record the result is
    // nullptr.
    const TItemHeader* record = m_host.RowRecord(row);
    TTreeNode* selected = m_host.SelectedNode();
    if (!record || !selected) return nullptr;
    for (TTreeNode* child : m_host.Tree().ChildrenOf(selected))
        if (child->Data == record) return child;
    return nullptr;
}

// Tag 1 menu items always act on the tree; tool buttons and Tag 3 items use the tree when no row
// is focused or the tree has the focus; other senders use the list. For a list target, the back
// row means the parent of the selection, a file row fills fileRecord and leaves node at the
// selection, and any other row means that row's child node. Example: a focused file row with a
// folder selected returns true, with node the folder and fileRecord the file.
bool TCatalogCommands::GetCommandTarget(TCommandSender sender, TTreeNode*& node, bool& fromTree,
                                        TFileRecord*& fileRecord) const {
    const int focused = m_host.FocusedRow();
    const bool menuLike = sender.Kind == TSenderKind::ToolButton ||
                          (sender.Kind == TSenderKind::MenuItem && sender.Tag == 3);
    if (sender.Kind == TSenderKind::MenuItem && sender.Tag == 1)
        fromTree = true;
    else if (menuLike)
        fromTree = focused < 0 || m_host.TreeIsActiveControl();
    else
        fromTree = false;

    node = m_host.SelectedNode();
    fileRecord = nullptr;
    // A tree target needs a selected node.
    if (fromTree && !node) return false;

    if (!fromTree && focused >= 0) {
        if (m_host.IsBackRow(focused)) {
            node = node ? node->Parent() : nullptr;
        } else {
            TItemHeader* record = m_host.RowRecord(focused);
            if (KindOf(record) == ikFile) {
                fileRecord = static_cast<TFileRecord*>(record);
            } else if (!record) {
                // A row without a record gives no target.
                return false;
            } else {
                node = RowNode(focused);
                if (!node) return false;
            }
        }
    }
    return node != nullptr;
}

// Only the requested groups are filled in; commands of other groups are absent from the maps, so
// ApplyStates leaves them as they are and UpdateCommands keeps their earlier entries in m_last.
TCommandStates TCatalogCommands::ComputeCommandStates(int groups) const {
    TCommandStates s;
    auto set = [&s](std::initializer_list<const char*> names, bool value) {
        for (const char* name : names)
            s.Enabled[name] = value;
    };

    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    // States use the tool-button rule, so they follow whichever of tree and list currently has the
    // focus.
    const bool found = GetCommandTarget(ToolButton, node, fromTree, file);
    // A focused file's record wins over the node's record; when no target was found every kind
    // test below sees 0.
    const TItemHeader* record = !found ? nullptr : file ? file : node ? node->Data : nullptr;
    const uint8_t kind = KindOf(record);
    TTreeNode* selected = m_host.SelectedNode();

    if (groups & cgItem) {
        const bool archive = InArchive(record);
        set({"ButtonBack", "MenuBackLevel"}, selected && KindOf(selected) != ikCatalog);
        set({"MenuExportDesc"}, record && kind != ikCatalog);
        set({"ButtonExplorer", "MenuOpenExplorer"},
            record && kind != ikCatalog && !(kind == ikFile && archive));
        set({"ButtonCompare", "MenuCompare"}, kind == ikDisk || (kind == ikFolder && !archive));
        // Launch covers plain files, files inside an extractable archive, and folders inside an
        // archive; View is limited to the file cases.
        const bool launch = (kind == ikFile && !archive) ||
                            (kind == ikFile && InExtractableArchive(record)) ||
                            (kind == ikFolder && archive);
        set({"ButtonLaunch", "MenuLaunchFile"}, launch);
        set({"ButtonView", "MenuViewFile"}, launch && kind == ikFile);

        auto addable = [](const TItemHeader* r) {
            return r && KindOf(r) != ikCatalog && !InList(r, slotUserList);
        };
        auto categorisable = [](const TItemHeader* r) {
            return KindOf(r) == ikFile || KindOf(r) == ikFolder;
        };
        bool addList = false, setCat = false, extract = false;
        // A tree target, or no target at all, leaves a single record to judge; a list target
        // judges every selected record instead.
        if (fromTree || !found) {
            addList = addable(record);
            setCat = categorisable(record);
            extract = InExtractableArchive(record);
        } else {
            // One walk over the selection, ended once all three are on.
            m_host.AnySelectedRecord([&](const TItemHeader* r) {
                addList = addList || addable(r);
                setCat = setCat || categorisable(r);
                extract = extract || InExtractableArchive(r);
                return addList && setCat && extract;
            });
        }
        set({"ButtonAddList", "MenuAddUser"}, addList);
        set({"ButtonSetCat", "MenuSetCat"}, setCat);
        set({"ButtonExtract", "MenuExtractTo"}, extract);
    }

    if (groups & cgCatalog) {
        // Every catalog-group command depends on whether the tree holds any node at all.
        const bool any = m_host.Tree().Count() > 0;
        set({"ButtonAddDisk", "MenuAddDisk", "ButtonPrint", "ButtonUserList", "ButtonProperties",
             "ButtonEditDesc", "ButtonSearch", "MenuSaveAs", "MenuReportGen", "MenuClose",
             "MenuCloseAll", "MenuUserList", "MenuProperties", "MenuEditDesc", "MenuCategories",
             "MenuCatManager", "MenuCheckCat", "MenuCatalogInfo", "MenuSearch"},
            any);
        // Duplicates are also switched off while a normal search runs; without that hook none is
        // assumed to run.
        const auto& normalSearch = CommandHooks().NormalSearchRunning;
        set({"MenuDuplicates"}, any && !(normalSearch && normalSearch()));
        // The caption follows what Rename will act on, matching the choice made in
        // MenuRenameItemClick.
        if (m_host.TreeIsActiveControl() && KindOf(selected) == ikCatalog) {
            s.Texts["MenuRenameItem"] = QStringLiteral("Rena&me Catalog");
            set({"MenuRenameItem"}, true);
        } else {
            s.Texts["MenuRenameItem"] = QStringLiteral("Rena&me Disk");
            // Disk rename is offered when the selection is a disk or a folder (MenuRenameItemClick
            // then renames the folder's disk) or when any list row is focused.
            const uint8_t selectedKind = KindOf(selected);
            set({"MenuRenameItem"},
                selectedKind == ikDisk || selectedKind == ikFolder || m_host.FocusedRow() >= 0);
        }
    }

    // The four views are indexed 0 to 3 in array order and the host's ViewStyle picks the checked
    // one; style 3, for example, checks ButtonDetails and MenuDetails and unchecks the rest. All
    // four are enabled only when the list has rows.
    if (groups & (cgItem | cgView)) {
        static const char* const buttons[4] = {"ButtonLargeIcon", "ButtonSmallIcon", "ButtonList",
                                               "ButtonDetails"};
        static const char* const items[4] = {"MenuLargeIcons", "MenuSmallIcons", "MenuList",
                                             "MenuDetails"};
        const bool rows = m_host.ListRowCount() > 0;
        const int style = m_host.ViewStyle();
        for (int i = 0; i < 4; ++i) {
            set({buttons[i], items[i]}, rows);
            s.Checked[buttons[i]] = s.Checked[items[i]] = i == style;
        }
    }
    return s;
}

void TCatalogCommands::ApplyStates(const TCommandStates& states) {
    QObject* root = m_host.CommandRoot();
    auto item = [&](const std::string& name) -> QObject* {
        // operator[] adds an empty entry for a new name, and a name not found stays empty, so it
        // is searched for again on each later use; QPointer empties itself when the object is
        // deleted, which also forces a new lookup.
        QPointer<QObject>& cached = m_items[name];
        if (!cached && root) cached = root->findChild<QObject*>(QString::fromStdString(name));
        return cached;
    };
    for (const auto& [name, enabled] : states.Enabled)
        if (QObject* object = item(name))
            object->setProperty("enabled", enabled && CommandAvailable(name));
    for (const auto& [name, checked] : states.Checked)
        if (QObject* object = item(name)) {
            // An object must be checkable before the "checked" property has any effect.
            if (auto* action = qobject_cast<QAction*>(object)) action->setCheckable(true);
            if (auto* button = qobject_cast<QAbstractButton*>(object)) button->setCheckable(true);
            object->setProperty("checked", checked);
        }
    for (const auto& [name, text] : states.Texts)
        if (QObject* object = item(name)) object->setProperty("text", text);
}

void TCatalogCommands::UpdateCommands(int groups) {
    // Nothing is computed or applied while the host blocks updates or the application is closing.
    if (!m_host.UpdatesAllowed() || hooks::AppClosing()) return;
    const TCommandStates states = ComputeCommandStates(groups);
    // Merged name by name, so m_last holds the latest state of every command computed so far, not
    // just those of these groups.
    for (const auto& [name, value] : states.Enabled)
        m_last.Enabled[name] = value;
    for (const auto& [name, value] : states.Checked)
        m_last.Checked[name] = value;
    for (const auto& [name, value] : states.Texts)
        m_last.Texts[name] = value;
    ApplyStates(states);
    // at() finds "MenuSearch" because the catalog branch always sets it; with no catalog open the
    // search window is hidden.
    if ((groups & cgCatalog) && !states.Enabled.at("MenuSearch")) {
        if (const auto& hide = CommandHooks().HideSearchWindow) hide();
    }
    if (groups & cgSort) {
        if (const auto& sort = CommandHooks().UpdateSortCommands) sort();
    }
    m_host.UpdateStatusBar();
}

// ---------------------------------------------------------------------------
// New, open, recent list

void TCatalogCommands::MenuNewClick() {
    // A new top-level node would change the tree a running search walks.
    if (RefuseWhileSearching(QStringLiteral("Sorry, updating catalog is not possible while "
                                            "search is in progress."),
                             QStringLiteral("Can't Update Data")))
        return;
    TTreeNodes& tree = m_host.Tree();
    // The proposal is the first free CatalogN name; cancelling leaves the optional empty and
    // nothing is created.
    const std::optional<QString> name = EnsureEditForm()->Execute(
        QStringLiteral("New Catalog"), QStringLiteral("Enter a name for the new catalog:"),
        ProposeCatalogName(tree));
    if (!name) return;
    TCatalogRecord* record = NewCatalogRecord();
    TTreeNode* node = tree.AddChild(nullptr, name->toStdString(), record);
    // The record points back at its node; ListViewEdited follows this link to rename a catalog
    // from its list row.
    record->Node = node;
    hooks::SetNodeIcons(node);
    node->SetBold(true);
    // All groups are refreshed because the first catalog turns on most catalog commands.
    UpdateCommands(cgAll);
    // The tree gets the focus before the selection moves, so the new catalog is selected in the
    // focused tree.
    m_host.FocusTree();
    m_host.SelectNode(node);
}

void TCatalogCommands::MenuOpenClick() {
    if (RefuseWhileSearching(QStringLiteral("Sorry, opening catalog is not possible while search "
                                            "is in progress."),
                             QStringLiteral("Can't Open Catalog")))
        return;
    // A null file list with the dialog source lets the user choose files; the file list is
    // re-sorted afterwards.
    OpenCatalogs(nullptr, TOpenSource::Dialog);
    m_host.SortFileList();
}

void TCatalogCommands::MRUFileListMRUItemClick(QObject*, const QString& fileName) {
    // Opening adds catalogs to the tree the search walks: refused as Open is.
    if (RefuseWhileSearching(QStringLiteral("Sorry, opening catalog is not possible while search "
                                            "is in progress."),
                             QStringLiteral("Can't Open Catalog")))
        return;
    QStringList list{fileName};
    OpenCatalogs(&list, TOpenSource::ByName);
    m_host.SortFileList();
}

void TCatalogCommands::MRUFileListCreateMenuItem(QObject*, QObject* newItem) {
    // The tag makes SenderOf report these items as menu items with MRUItemTag, which
    // GetCommandTarget treats as list commands.
    newItem->setProperty("Tag", MRUItemTag);
    if (const auto& bind = CommandHooks().BindMenuItemDrawing) bind(newItem);
}

TMRUFileList* TCatalogCommands::CreateRecentList(QMenu* fileMenu) {
    // A second call replaces the earlier list and its hooks.
    delete m_recent;
    m_recent = new TMRUFileList(this);
    // At most four entries; RemoveOnClick off keeps an entry in the list when it is clicked.
    m_recent->SetMaximum(4);
    m_recent->RemoveOnClick = false;
    m_recent->SetSubmenuName(QStringLiteral("Reopen"));
    m_recent->AutoSaveName = QString::fromLatin1(SettingsKey);
    m_recent->AutoSaveKey = QStringLiteral("MRUList");
    m_recent->SetMaxCaptionWidth(250);
    m_recent->OnMRUItemClick = [this](QObject* sender, const QString& fileName) {
        MRUFileListMRUItemClick(sender, fileName);
    };
    m_recent->OnCreateMenuItem = [this](QObject* sender, TMRUMenuItem* item) {
        MRUFileListCreateMenuItem(sender, item);
    };
    m_recent->SetFileMenu(fileMenu);
    // Restores the entries saved under the settings key and "MRUList".
    m_recent->Load();

    // The hooks hold a QPointer, so once the list is deleted adding or removing a recent catalog
    // does nothing.
    QPointer<TMRUFileList> recent = m_recent;
    CatalogHooks().AddRecentCatalog = [recent](const QString& fileName) {
        if (recent) recent->AddItem(0, fileName);
    };
    CatalogHooks().RemoveRecentCatalog = [recent](const QString& fileName) {
        if (recent) recent->RemoveItem(fileName);
    };
    return m_recent;
}

// ---------------------------------------------------------------------------
// Save, close

void TCatalogCommands::MenuSaveClick(TCommandSender sender) {
    if (RefuseWhileSearching(
            QStringLiteral("Sorry, can't save catalog while search is in progress."),
            QStringLiteral("Can't Save Catalog")))
        return;
    TTreeNode* catalog = CatalogNodeOf(m_host.SelectedNode());
    // When the selection lies in no catalog nothing is saved.
    if (!catalog) return;
    // Tag 2 marks Save As, the tag AddMenuEntries gives that item.
    const bool saveAs = sender.Kind == TSenderKind::MenuItem && sender.Tag == 2;
    SaveCatalog(catalog, saveAs);
    UpdateCommands(cgCatalog);
}

void TCatalogCommands::MenuCloseClick(TCommandSender sender) {
    if (RefuseWhileSearching(QStringLiteral("You can not close catalog(s) because search for "
                                            "files is in progress."),
                             QStringLiteral("Can't close catalog")))
        return;
    TTreeNode* node = m_host.SelectedNode();
    // The tree popup offers Close on catalog nodes only; from the main menu
    // the catalog above the selection is meant.
    if (!(sender.Kind == TSenderKind::MenuItem && sender.Tag == 1)) node = CatalogNodeOf(node);
    // Any other node, or no catalog above the selection, closes nothing.
    if (KindOf(node) != ikCatalog) return;
    CloseCatalog(node, true);
    UpdateCommands(cgAll);
}

void TCatalogCommands::MenuCloseAllClick() {
    if (RefuseWhileSearching(QStringLiteral("You can not close catalog(s) because search for "
                                            "files is in progress."),
                             QStringLiteral("Can't close catalog")))
        return;
    // Anything but OK, including closing the box, keeps every catalog open.
    if (MessageBox(QStringLiteral("About to close all opened catalogs. Please confirm."),
                   QStringLiteral("Confirm closing"), TMsgIcon::Question, mbOKCancel) != mrOk)
        return;
    CloseAllCatalogs(true);
    UpdateCommands(cgAll);
}

// ---------------------------------------------------------------------------
// Removing disks

void TCatalogCommands::TreeMenuDeleteDiskClick() {
    TTreeNode* node = m_host.SelectedNode();
    // Only a selected disk node is removed; -1 says no list row goes with it.
    if (KindOf(node) == ikDisk) RemoveDisk(node, -1);
}

void TCatalogCommands::ListMenuDeleteDiskClick() {
    const int row = m_host.FocusedRow();
    // No focused row, or the back row, names no disk.
    if (row < 0 || m_host.IsBackRow(row)) return;
    TTreeNode* node = RowNode(row);
    if (KindOf(node) == ikDisk) RemoveDisk(node, row);
}

void TCatalogCommands::RemoveDisk(TTreeNode* diskNode, int listRow) {
    if (RefuseWhileSearching(QStringLiteral("Sorry, removing disk is not allowed while search is "
                                            "in progress."),
                             QStringLiteral("Can't remove disk")))
        return;
    if (MessageBox(QStringLiteral("Please confirm removing all data for disk \"") +
                       QString::fromStdString(diskNode->Text()) +
                       QStringLiteral("\" from the catalog."),
                   QStringLiteral("Delete disk"), TMsgIcon::Warning, mbOKCancel) != mrOk)
        return;
    // The flag is set first because SetDiskModified walks from the disk up to its catalog, which
    // is only possible while the disk node still exists.
    SetDiskModified(diskNode, true);
    // The row is removed before its node is deleted, so the list never holds a row for a deleted
    // disk.
    if (listRow >= 0) m_host.RemoveListRow(listRow);
    DeleteCatalogNode(diskNode);
    // An open search window gets its scope rebuilt without the removed disk.
    if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    // Removal from the tree refreshes the view around the node selected after the deletion.
    if (listRow < 0) m_host.TreeChanged(m_host.SelectedNode());
    UpdateCommands(cgAll);
}

// ---------------------------------------------------------------------------
// Renaming

namespace {

// A catalog takes the name as typed; a disk's name is made unique in its
// catalog. The same name again changes nothing.
void ApplyNewName(TTreeNode* node, const std::string& text) {
    const bool catalog = KindOf(node) == ikCatalog;
    const std::string name = catalog ? text : MakeUniqueDiskName(node, text);
    if (name == node->Text()) return;
    node->SetText(name);
    if (catalog)
        SetCatalogModified(node, true);
    else
        SetDiskModified(node, true);
}

} // namespace

bool TCatalogCommands::DBTreeEditing(TTreeNode* node) {
    // Only catalog and disk nodes may be edited; other nodes are refused before any search check.
    if (!IsCatalogOrDisk(node)) return false;
    // The search reads node texts while it walks.
    return !RefuseWhileSearching(QStringLiteral("Sorry, updating catalog is not possible while "
                                                "search is in progress."),
                                 QStringLiteral("Can't Update Data"));
}

QString TCatalogCommands::DBTreeEdited(TTreeNode* node, const QString& text) {
    // Other nodes keep their text unchanged.
    if (!IsCatalogOrDisk(node)) return node ? QString::fromStdString(node->Text()) : QString();
    // Spaces around a name are no part of it; nothing typed keeps the old
    // name, as does a search started while the editor was open.
    const QString name = text.trimmed();
    // The search check runs again here because a search may have started while the editor was
    // open.
    if (name.isEmpty() || !DBTreeEditing(node)) return QString::fromStdString(node->Text());
    ApplyNewName(node, name.toStdString());
    // Siblings are re-sorted so the renamed node moves to its place under its parent.
    m_host.SortTreeChildren(node->Parent());
    m_host.RepaintLists();
    m_host.UpdateStatusBar();
    return QString::fromStdString(node->Text());
}

bool TCatalogCommands::ListViewEditing(int row) {
    // The back row and rows without a catalog or disk record cannot be edited.
    if (row < 0 || m_host.IsBackRow(row)) return false;
    const uint8_t kind = KindOf(m_host.RowRecord(row));
    if (kind != ikDisk && kind != ikCatalog) return false;
    return !RefuseWhileSearching(QStringLiteral("Sorry, updating catalog is not possible while "
                                                "search is in progress."),
                                 QStringLiteral("Can't Update Data"));
}

QString TCatalogCommands::ListViewEdited(int row, const QString& text) {
    TItemHeader* record = m_host.RowRecord(row);
    TTreeNode* node = record ? record->Node : nullptr;
    // Rows without a catalog or disk node get the typed text back unchanged.
    if (!node || !IsCatalogOrDisk(node)) return text;
    const QString name = text.trimmed();
    if (name.isEmpty() || !ListViewEditing(row)) return QString::fromStdString(node->Text());
    ApplyNewName(node, name.toStdString());
    // The tree keeps its order under the new name too.
    m_host.SortTreeChildren(node->Parent());
    m_host.RepaintLists();
    m_host.UpdateStatusBar();
    return QString::fromStdString(node->Text());
}

void TCatalogCommands::RenameClick() {
    // Opens the tree's in-place editor; DBTreeEditing and DBTreeEdited decide the outcome.
    if (TTreeNode* node = m_host.SelectedNode()) m_host.EditNodeText(node);
}

void TCatalogCommands::ListMenuRenameClick() {
    const int row = m_host.FocusedRow();
    // Opens the row editor; ListViewEditing and ListViewEdited decide the outcome.
    if (row >= 0) m_host.EditRowText(row);
}

void TCatalogCommands::MenuRenameItemClick(TCommandSender sender) {
    TTreeNode* selected = m_host.SelectedNode();
    TTreeNode* node = nullptr;
    // Tag 0 renames the selection's catalog and Tag 1 its disk; other senders go by focus: a
    // catalog selected in the focused tree is renamed itself, a focused list of disks renames its
    // focused row in place, and otherwise the disk holding the selection is renamed.
    if (sender.Kind == TSenderKind::MenuItem && sender.Tag == 0) {
        node = CatalogNodeOf(selected);
    } else if (sender.Kind == TSenderKind::MenuItem && sender.Tag == 1) {
        node = DiskNodeOf(selected);
    } else if (m_host.TreeIsActiveControl() && KindOf(selected) == ikCatalog) {
        node = selected;
    } else if (m_host.ListIsActiveControl() && m_host.ListShowsDisks()) {
        ListMenuRenameClick();
        return;
    } else {
        node = DiskNodeOf(selected);
    }
    if (!node) return;
    m_host.SelectNode(node);
    // Pending events are processed so the new selection is shown before the editor opens on the
    // node.
    ProcessMessages();
    m_host.EditNodeText(node);
}

void TCatalogCommands::MenuCatalogInfoClick() {
    TTreeNode* catalog = CatalogNodeOf(m_host.SelectedNode());
    if (!catalog) return;
    // Without the hook the command does nothing.
    if (const auto& show = CommandHooks().ShowItemProperties) show(catalog);
}

// ---------------------------------------------------------------------------
// Main menu

void TCatalogCommands::AddMenuEntries(QMenu* fileMenu) {
    // An entry the menu holds already (by object name) is taken over; the
    // others are inserted in order after it, the first at the top.
    QAction* previous = nullptr;
    // An action already in the menu under the same object name is reused; otherwise a new one is
    // inserted after the previous entry, the first at the top.
    auto add = [&](const char* name, const QString& text, int tag, auto handler) {
        const QString objectName = QString::fromLatin1(name);
        QAction* action = nullptr;
        for (QAction* existing : fileMenu->actions())
            if (existing->objectName() == objectName) action = existing;
        if (action) {
            // The reused action's old connections are dropped so a second call does not run two
            // handlers for one click.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
        } else {
            action = new QAction(text, fileMenu);
            action->setObjectName(objectName);
            const QList<QAction*> actions = fileMenu->actions();
            const qsizetype at = previous ? actions.indexOf(previous) + 1 : 0;
            // value() returns nullptr past the end, and inserting before nullptr appends the
            // action at the bottom.
            fileMenu->insertAction(actions.value(at, nullptr), action);
        }
        action->setProperty("Tag", tag);
        connect(action, &QAction::triggered, this, handler);
        previous = action;
    };
    add("MenuNewCat", QStringLiteral("&New Catalog..."), 3, [this] { MenuNewClick(); });
    // previous is the New Catalog action that add has just set.
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    add("MenuOpen", QStringLiteral("&Open Catalog..."), 3, [this] { MenuOpenClick(); });
    add("MenuSave", QStringLiteral("&Save Catalog"), 3, [this] { MenuSaveClick(MainMenuItem); });
    // Tag 2 is what MenuSaveClick tests to choose Save As.
    add("MenuSaveAs", QStringLiteral("Save Catalog &As..."), 2, [this] {
        MenuSaveClick({TSenderKind::MenuItem, 2});
    });
    add("MenuClose", QStringLiteral("&Close Catalog"), 3, [this] { MenuCloseClick(MainMenuItem); });
    add("MenuCloseAll", QStringLiteral("Close A&ll Catalogs"), 3, [this] { MenuCloseAllClick(); });
    add("MenuRenameItem", QStringLiteral("Rena&me Disk"), 3,
        [this] { MenuRenameItemClick(MainMenuItem); });
    add("MenuCatalogInfo", QStringLiteral("Catalog &Information..."), 3,
        [this] { MenuCatalogInfoClick(); });
    // The cached lookups may point at replaced objects, so ApplyStates finds every name again on
    // its next call.
    m_items.clear(); // found anew by name
}
