// What the catalog file code needs of the windows and services that sit above
// it (main window, search window, user list, recent-catalogs list, settings,
// utilities). Core must not include them, so they reach in through these
// hooks; the windows fill them in at start-up. Every default is safe for
// headless use (tools, tests, the fuzz target): no window exists, nothing is
// busy, the program is not closing.
#pragma once

#include <QString>
#include <functional>
#include <string>

class TTreeNode;
class TTreeNodes;
struct TItemHeader;

struct TCatalogHooks {
    // The catalog tree (the main window's tree). Must be set before catalogs
    // are opened.
    TTreeNodes* Tree = nullptr;

    // Settings: keep a ".BAK" copy when saving; the folder open and save
    // dialogs start in; the settings were changed (autoload list edited).
    std::function<bool()> CreateBackupFiles;
    std::function<QString()> CatalogFolder;
    std::function<void()> SettingsChanged;

    // Recent-catalogs list.
    std::function<void(const QString&)> AddRecentCatalog;
    std::function<void(const QString&)> RemoveRecentCatalog;

    // Tree icons of a new catalog, disk or folder node.
    std::function<void(TTreeNode*)> SetNodeIcons;

    // Main window. Records are freed before their nodes are deleted and the
    // nodes' Data cleared, so a node-deletion handler finds nothing to free.
    std::function<bool()> AppClosing;
    std::function<bool()> IsBusy;
    std::function<void(bool)> LockUpdates; // true: hold back, false: release
    std::function<void(bool)> SetLockNextExpand;
    std::function<TTreeNode*()> SelectedNode;
    std::function<void(TTreeNode*)> SelectNode;
    std::function<void()> EmptyMainList;
    std::function<void()> RefillMainList; // DBTreeChange for the selected node
    std::function<void()> UpdateCommands;

    // Search window and user-list window.
    std::function<bool()> SearchWindowExists;
    std::function<void()> RebuildSearchScope; // CreateCatalogTree + CreateCategoryList
    std::function<void(bool)> EnableResultWindows;
    std::function<void()> CloseResultWindows;
    // A running search ends (and its thread with it) before records it may
    // be reading are freed: closing a catalog, removing a disk.
    std::function<void()> StopSearch;

    // Result lists by slot (0 search results, 1 user list, 2 duplicates).
    // ResultListCount < 0: the window owning the list does not exist.
    std::function<int(int list)> ResultListCount;
    std::function<TItemHeader*(int list, int index)> ResultListAt;
    std::function<void(int list, int index)> ClearResultListEntry;
    // Puts record in place of the entry at index (a moved record).
    std::function<void(int list, int index, TItemHeader* record)> SetResultListEntry;
    // Removes the cleared entries, renumbers slots from start, refreshes.
    std::function<void(int list, int start)> PackResultList;
};

TCatalogHooks& CatalogHooks();

// Safe calls: each falls back to the headless default when the hook is empty.
namespace hooks {
bool CreateBackupFiles();
QString CatalogFolder();
void SettingsChanged();
void AddRecentCatalog(const QString& fileName);
void RemoveRecentCatalog(const QString& fileName);
void SetNodeIcons(TTreeNode* node);
bool AppClosing();
bool IsBusy();
void LockUpdates(bool hold);
void SetLockNextExpand(bool on);
TTreeNode* SelectedNode();
void SelectNode(TTreeNode* node);
void EmptyMainList();
void RefillMainList();
void UpdateCommands();
bool SearchWindowExists();
void RebuildSearchScope();
void EnableResultWindows(bool enable);
void CloseResultWindows();
void StopSearch();
int ResultListCount(int list);
TItemHeader* ResultListAt(int list, int index);
void ClearResultListEntry(int list, int index);
void SetResultListEntry(int list, int index, TItemHeader* record);
void PackResultList(int list, int start);
} // namespace hooks
