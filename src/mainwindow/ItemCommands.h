// The main window's commands on the items of a catalog (properties, edit
// description, open the folder, launch, view, extract) and the commands that
// open the program's other windows (search, user list, compare, categories,
// catalog manager, column setup), plus the
// routines other windows use to reach an item (GoToItem) or store an edit.
//
// A command whose window is not part of the program yet calls a hook of
// ItemWindowHooks(); while that hook is empty the command stays disabled
// (SetCommandAvailable), so no menu item or button does nothing.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TExtListView;
class TMainForm;
class TTreeNode;
struct TFileRecord;
struct TItemHeader;

// What the properties dialog or the description assistant hands back.
struct TItemEdits {
    // The new category byte of a file or folder (category number plus the
    // flag bits 5 to 7); nothing when that page did not apply.
    std::optional<uint8_t> CategoryFlags;
    // The new description (any page); nothing when unchanged.
    std::optional<QString> Description;
};

// Windows built apart from the main window. Each command tied to a hook is
// available exactly while the hook is set (see SyncItemCommandAvailability).
struct TItemWindowHooks {
    // The properties dialog for a node or file record, run modally; the
    // edits on OK, nothing on Cancel.
    std::function<std::optional<TItemEdits>(TTreeNode* node, TFileRecord* file)> PropertiesDialog;
    // The description assistant for an item's description; the new text on OK.
    std::function<std::optional<QString>(TTreeNode* node, TFileRecord* file,
                                         const QString& description)>
        DescriptionAssistant;
    // Set category dialog (source list or none) and the category editor.
    std::function<void(TExtListView* sourceList, TTreeNode* node, TFileRecord* file)> SetCategory;
    std::function<bool(TTreeNode* node)> EditCategories;
    // Compare with the media once the user confirmed and the medium was
    // found at drive: the wait window, the comparison and, when it found
    // differences, the compare window. Returns the number of new, changed
    // and deleted items (-1: cancelled).
    std::function<int(TTreeNode* node, const QString& drive)> CompareWithMedia;
    // Check files against the catalog.
    std::function<void()> CheckFiles;
    // Export descriptions to the medium at drive (found writable), import
    // an old database.
    std::function<void(TTreeNode* node, const QString& drive)> ExportDescriptions;
    std::function<void()> ImportDatabase;
    // Catalog manager, column setup (layout 0 disks, 1 files).
    std::function<void()> CatalogManager;
    std::function<void(int layout)> ColumnSetup;
    // Search window (duplicates mode or normal), user-list window.
    std::function<void(bool duplicates)> Search;
    std::function<void()> UserList;
    std::function<void(const std::vector<TItemHeader*>& records)> AddToUserList;
    // The search, user-list or compare window whose control sent a command:
    // its list (nullptr: the sender is the main window's).
    std::function<TExtListView*(QObject* sender)> ListOfSender;
    // The search or user-list window is the active window and runs its own
    // Properties or Edit Description (true when it did).
    std::function<bool(bool description)> ActiveResultWindowItemDialog;
    // Repaints the rows of a record in the search results and the user list.
    std::function<void(TItemHeader* record)> RefreshResultRows;

    // The text viewer; the program's own unless a test puts a double here.
    std::function<bool(const QString& path)> ShowTextViewer;
};
TItemWindowHooks& ItemWindowHooks();

// Enables the commands whose hook is set and disables the others.
void SyncItemCommandAvailability();

// The archive folder (the node of the archive file) that holds a record, or
// the record's own node for an archive folder; nullptr outside archives.
TTreeNode* ArchiveNodeOf(const TItemHeader* record);

class TItemCommands : public QObject {
    Q_OBJECT
public:
    explicit TItemCommands(TMainForm& form);
    ~TItemCommands() override;

    // Routines other windows use.
    void ShowItemProperties(TTreeNode* node, TFileRecord* file);
    void EditItemDescription(TTreeNode* node, TFileRecord* file);
    void RunItemDialog(QObject* sender, bool description);
    void RefreshItemInLists(TItemHeader* record);
    void GoToItem(TItemHeader* record);
    // Stores edits of an item by the rules of the properties dialog.
    void ApplyItemEdits(TTreeNode* node, TFileRecord* file, const TItemEdits& edits);

    // Handlers; sender is the menu item or button (nullptr: the main menu).
    void PropertiesClick(QObject* sender);
    void EditDescClick(QObject* sender);
    void MenuOpenExplorerClick(QObject* sender);
    void MenuLaunchClick(QObject* sender);
    void MenuViewClick(QObject* sender);
    void MenuExtractToClick(QObject* sender);
    void ListViewDblClick();
    void MenuSetCatClick(QObject* sender);
    void MenuCategoriesClick();
    void ButtonCompareClick();
    void MenuExportDescClick();
    void MenuSearchClick(bool duplicates);
    void ButtonAddListClick(QObject* sender);

    // The record a command of sender acts on, chosen as for Explorer.
    TItemHeader* ExplorerRecord(QObject* sender) const;

    // The menu items made here, by name.
    QAction* Action(const std::string& name) const;
    const std::vector<std::pair<std::string, QAction*>>& Actions() const { return m_actions; }

private:
    void BuildMenus();
    // Extracts a member (its stored name) of the archive at node into the
    // program's private folder; the extracted file's path, empty on failure.
    QString ExtractToTemp(TTreeNode* archiveNode, const QString& archivePath,
                          const std::string& member);
    // A file record's path on the medium, extracting it first when it lies
    // in an archive; empty when the command ends (the user was told).
    QString LocalFileOf(TFileRecord* file, bool launching);
    bool ExtractWholeArchive(TTreeNode* archiveNode, const QString& archivePath,
                             QString& targetFolder, bool& keepFolders);

    TMainForm& m;
    std::vector<std::pair<std::string, QAction*>> m_actions;
};

// The window's instance; nullptr before InstallItemCommands.
TItemCommands* ItemCommands();

// Installs the item commands into the main window: its menus, toolbar
// buttons, double-click, popups and the routines other windows call.
TItemCommands* InstallItemCommands(TMainForm& form);

// Adds the item commands that apply to a popup of the tree (fromTree) or of
// the list.
void AddItemPopupItems(QMenu& menu, TMainForm& form, bool fromTree);
