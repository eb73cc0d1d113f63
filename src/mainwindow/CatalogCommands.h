// The main window's commands on whole catalogs and on disks as units (new,
// open, recent list, save, save as, close, close all, remove a disk, rename
// in place, catalog information), the rule that finds a command's target,
// and the rule that enables every command of the main window.
//
// The logic runs against TCommandHost, the little the commands need of the
// main window (selection, focus, the list's rows, label editing, repaints),
// so that it runs and is tested on the core tree alone. Menu items and
// toolbar buttons are found by their object names; a command whose window
// does not exist yet stays disabled until its code says it is available
// (SetCommandAvailable).
//
// Senders: a menu item is a QAction with an int "Tag" property (1 tree
// popup, 2 list popup, 3 main menu); a toolbar button is a QAbstractButton.
#pragma once

#include "components/MRUFileList.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>

class QMenu;
class TTreeNode;
class TTreeNodes;
struct TFileRecord;
struct TItemHeader;

// Command groups of UpdateCommands.
enum TCommandGroup : int {
    cgCatalog = 1, // catalog-wide commands
    cgItem = 2,    // item commands
    cgSort = 4,    // sort commands
    cgView = 8,    // view-style commands
    cgAll = 255,
};

// Who asked for a command.
enum class TSenderKind { MenuItem, ToolButton, Other };
struct TCommandSender {
    TSenderKind Kind = TSenderKind::Other;
    int Tag = 0;
};
inline constexpr TCommandSender TreePopupItem{TSenderKind::MenuItem, 1};
inline constexpr TCommandSender ListPopupItem{TSenderKind::MenuItem, 2};
inline constexpr TCommandSender MainMenuItem{TSenderKind::MenuItem, 3};
inline constexpr TCommandSender ToolButton{TSenderKind::ToolButton, 0};
// A QAction is a menu item with its "Tag"; a QAbstractButton a toolbar
// button; anything else (nullptr too) is Other.
TCommandSender SenderOf(const QObject* sender);

// What the commands need of the main window.
class TCommandHost {
public:
    virtual ~TCommandHost() = default;
    virtual TTreeNodes& Tree() = 0;
    virtual TTreeNode* SelectedNode() const = 0;
    virtual void SelectNode(TTreeNode* node) = 0;
    virtual bool TreeIsActiveControl() const = 0;
    virtual bool ListIsActiveControl() const = 0;
    virtual void FocusTree() = 0;

    // The main list.
    virtual int ListRowCount() const = 0;
    virtual int FocusedRow() const = 0; // -1: none
    virtual TItemHeader* RowRecord(int row) const = 0;
    // The row whose first column reads "..".
    virtual bool IsBackRow(int row) const = 0;
    // The list shows the disks of a catalog.
    virtual bool ListShowsDisks() const = 0;
    // Calls test for the record of each selected row but "..", until it
    // returns true; true when one did.
    virtual bool AnySelectedRecord(const std::function<bool(const TItemHeader*)>& test) const = 0;
    virtual void RemoveListRow(int row) = 0;
    // 0 large icons, 1 small icons, 2 list, 3 details.
    virtual int ViewStyle() const = 0;

    // Label editing: starts the in-place editor.
    virtual void EditNodeText(TTreeNode* node) = 0;
    virtual void EditRowText(int row) = 0;

    // Refreshes.
    virtual bool UpdatesAllowed() const = 0; // no update lock held
    // DBTreeChange with no sender: refills the list from node.
    virtual void TreeChanged(TTreeNode* node) = 0;
    // Repaints the tree, the main list, the search results and the user list.
    virtual void RepaintLists() = 0;
    virtual void UpdateStatusBar() = 0;
    // Sorts a node's children (nullptr: the catalogs) as the tree sorts them.
    virtual void SortTreeChildren(TTreeNode* parent) = 0;
    // The main list sorted anew (after catalogs were opened).
    virtual void SortFileList() = 0;
    // Where the menu items and toolbar buttons live (found by object name).
    virtual QObject* CommandRoot() = 0;
};

// What the commands need of windows that come later. Empty hooks are safe:
// no normal search runs, nothing can be extracted, there is no properties
// dialog. (Whether any search runs is the main window's SearchRunning hook.)
struct TCommandHooks {
    // A normal (not duplicate) search runs.
    std::function<bool()> NormalSearchRunning;
    // Hides the search window when it exists.
    std::function<void()> HideSearchWindow;
    // The archive kind of a file name can be extracted.
    std::function<bool(const QString&)> IsArchiveFile;
    // The properties dialog for a node (catalog information).
    std::function<void(TTreeNode*)> ShowItemProperties;
    // The sort commands (group 4).
    std::function<void()> UpdateSortCommands;
    // Owner drawing of a new recent-list menu item.
    std::function<void(QObject*)> BindMenuItemDrawing;
};
TCommandHooks& CommandHooks();

// True while a search runs (the main window's SearchRunning hook, which the
// search window sets): every command that frees, moves or changes records
// asks this one question.
bool SearchInProgress();

// Commands whose windows exist; all others stay disabled. The commands
// built here are available from the start.
void SetCommandAvailable(const std::string& name, bool available);
bool CommandAvailable(const std::string& name);

// The state UpdateCommands computes, before availability is applied.
struct TCommandStates {
    std::map<std::string, bool> Enabled;
    std::map<std::string, bool> Checked;
    std::map<std::string, QString> Texts;
};

// Marks the catalog above node modified (or not) and refreshes the
// catalog-wide commands. SetDiskModified marks the disk above node and its
// catalog; nothing when node is no disk or below one.
void SetCatalogModified(TTreeNode* node, bool value);
void SetDiskModified(TTreeNode* node, bool value);

// The first "Catalog" + n that no catalog is called (case-sensitive).
QString ProposeCatalogName(const TTreeNodes& tree);

class TCatalogCommands : public QObject {
    Q_OBJECT
public:
    // Becomes the program's instance (CatalogCommands()) while it lives.
    explicit TCatalogCommands(TCommandHost& host, QObject* parent = nullptr);
    ~TCatalogCommands() override;

    // The command's target: the tree node, or the list's focused row (its
    // node, or the file record). False when there is none.
    bool GetCommandTarget(TCommandSender sender, TTreeNode*& node, bool& fromTree,
                          TFileRecord*& fileRecord) const;

    // Enables the commands of the groups; nothing while an update lock is
    // held or the program closes.
    void UpdateCommands(int groups);
    TCommandStates ComputeCommandStates(int groups) const;
    const TCommandStates& LastStates() const { return m_last; }

    // Handlers. The QObject* overloads take the signal's sender.
    void MenuNewClick();
    void MenuOpenClick();
    void MRUFileListMRUItemClick(QObject* sender, const QString& fileName);
    void MRUFileListCreateMenuItem(QObject* sender, QObject* newItem);
    void MenuSaveClick(TCommandSender sender);
    void MenuCloseClick(TCommandSender sender);
    void MenuCloseAllClick();
    void TreeMenuDeleteDiskClick();
    void ListMenuDeleteDiskClick();
    void RenameClick();
    void ListMenuRenameClick();
    void MenuRenameItemClick(TCommandSender sender);
    void MenuCatalogInfoClick();

    // In-place editing: whether the label may be edited, and the edit's
    // end. The Edited handlers take the entered text and set the node's
    // final text themselves; they return it.
    bool DBTreeEditing(TTreeNode* node);
    QString DBTreeEdited(TTreeNode* node, const QString& text);
    bool ListViewEditing(int row);
    QString ListViewEdited(int row, const QString& text);

    // The recent-catalogs list of the main window: configured, filled from
    // the registry, its entries put into fileMenu, bound to the handlers,
    // and made the catalog opener's recent list.
    TMRUFileList* CreateRecentList(QMenu* fileMenu);
    TMRUFileList* RecentList() const { return m_recent; }

    // The entries of these commands in the main menu, with their Tags.
    void AddMenuEntries(QMenu* fileMenu);

private:
    bool RefuseWhileSearching(const QString& text, const QString& caption) const;
    void ApplyStates(const TCommandStates& states);
    void RemoveDisk(TTreeNode* diskNode, int listRow);
    TTreeNode* RowNode(int row) const;

    TCommandHost& m_host;
    TCommandStates m_last;
    QPointer<TMRUFileList> m_recent;
    std::map<std::string, QPointer<QObject>> m_items;
};

// The program's instance, nullptr when none exists.
TCatalogCommands* CatalogCommands();
