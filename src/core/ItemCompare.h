// Item comparison and sorting of record lists: CompareItems with its sort
// context, the main window's sort keys, SortFileList and the sort commands.
//
// This belongs to the main window, but the search results, the user list and
// the disk chooser sort with the same routine, so it lives here in core
// (headless; ICU collation for the user's locale) where every window
// can reach it. The sort commands work on TMainSortState and call back into
// the window through TSortHooks; the buttons and menu items themselves are the
// main window's (TSortButtonsView describes what they must show).
#pragma once

#include "core/ItemRecords.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TTreeNode;

enum TSortListKind : uint8_t {
    slkMainList = 0,
    slkUserList = 1,
    slkSearchResults = 2, // search or duplicate results
    slkDiskChooser = 3,
};

// Column id that names no key: every comparison by it is equal.
constexpr uint8_t NoSortKey = 255;

// The context CompareItems reads; valid during one sort.
struct TSortContext {
    uint8_t SortKey = 0;
    uint8_t SortListKind = slkMainList;
    bool SortReverse = false;
    // User list and search results: the list's sort column, mapped to a key
    // per record through the list's column map.
    int SortColumn = 0;
    const void* SortedList = nullptr;
};

// What the comparison needs of the program around it.
struct TCompareEnv {
    // The shared ".." back record of the main list (always first).
    const TItemHeader* BackRecord = nullptr;
    // Archives catalogued as folders sort among the files.
    bool ArchiveFolderSort = false;
    // The item-text routine for keys 7, 8 and 9 (column texts).
    std::function<QString(const TItemHeader* item, int columnId)> ItemText;
};

TSortContext& SortContext();
TCompareEnv& CompareEnv();

// Column maps of the search results (9 columns) and the user list
// (8 columns): list column -> column id, NoSortKey for an empty cell.
extern const uint8_t SearchColumnIds[2][9]; // [0] file or folder, [1] disk
extern const uint8_t UserListColumnIds[2][8];
// The key a list of the given kind sorts item by (mapped for kinds 1 and 2).
uint8_t EffectiveSortKey(const TSortContext& context, const TItemHeader* item);

// Negative, zero or positive: a sorts before, with or after b. A strict weak
// ordering over any records, nil entries (freed records) last.
int CompareItems(const TItemHeader* a, const TItemHeader* b);
int CompareItems(const TItemHeader* a, const TItemHeader* b, const TSortContext& context);

// Text comparison by the user's locale (QLocale()), ignoring case.
int CompareTextLocale(const QString& a, const QString& b);
// Descriptions: case-insensitive for ASCII letters only; nil counts as empty.
int CompareDescriptions(const char* a, const char* b);

// Sorts records by the context with precomputed keys (collation keys for
// text), stably, with SortListCancellable (Esc pauses and offers to stop);
// returns false when stopped, the list then holding a partial order. A
// sorter given here orders the prepared entries instead (tests).
using TIndexSorter = std::function<bool(std::vector<uint32_t>& order,
                                        const std::function<int(uint32_t, uint32_t)>& compare)>;
bool SortItemList(std::vector<TItemHeader*>& list, const TSortContext& context,
                  const TIndexSorter& sorter = {});

// Reverses list in place, keeping a first ".." back record first.
void ReverseItemList(std::vector<TItemHeader*>& list, const TItemHeader* backRecord);

// The main window's sort state.
struct TMainSortState {
    uint8_t DiskSortKey = 1; // used when a catalog is listed
    uint8_t FileSortKey = 1; // used when a disk or folder is listed
    uint8_t SortKeyOverride = NoSortKey;
    bool ReverseSort = false;
    int SortLevelShown = -1; // 0 files, 1 disks, -1 nothing shown yet
};

// What the main window gives the sort commands.
struct TSortHooks {
    // The selected tree node (nullptr when none).
    std::function<TTreeNode*()> SelectedNode;
    // The main list's records (ListItems) and its selection keeping.
    std::function<std::vector<TItemHeader*>&()> ListItems;
    std::function<void()> SaveSelection;
    std::function<void()> RestoreSelection;
    std::function<void()> RepaintList;
    // Tree node count (nothing is sorted with an empty tree) and the sort of
    // a node's children (the tree control).
    std::function<size_t()> TreeNodeCount;
    std::function<void(TTreeNode* node, const std::function<int(TTreeNode*, TTreeNode*)>& compare)>
        SortNodeChildren;
    // Whether the main window is active; disabling it during the sort.
    std::function<bool()> IsActiveWindow;
    std::function<void(bool enabled)> SetWindowEnabled;
    // UpdateCommands group 4 (the sort commands).
    std::function<void()> UpdateSortCommands;
    // The list sort itself; nullptr: SortListCancellable.
    TIndexSorter Sorter;
    // Opens the column setup (a click beside the columns).
    std::function<void()> ColumnSetup;
};

// GetSortKey: the override, else 0 with no selected node, else the key of the
// selected node's level.
uint8_t GetSortKey(const TMainSortState& state, const TTreeNode* selected);
void SetSortKey(TMainSortState& state, const TTreeNode* selected, uint8_t key);

// Prepares the context for the main list.
TSortContext MainListContext(const TMainSortState& state, const TTreeNode* selected,
                             const void* list);

void SortTreeChildren(TMainSortState& state, const TSortHooks& hooks, TTreeNode* node);
void SortFileList(TMainSortState& state, const TSortHooks& hooks, bool fullSort);

// The commands. Button tags are 26 to 29 (keys 0 to 3); menu tags 0 to 5.
void ButtonSortClick(TMainSortState& state, const TSortHooks& hooks, int buttonTag);
// column -1: a click beside the columns.
void ListViewColumnClick(TMainSortState& state, const TSortHooks& hooks, int column, int rowCount);
// fromMenu: MenuReverseSort toggles the button's down state first.
void ButtonReverseSortClick(TMainSortState& state, const TSortHooks& hooks, bool& reverseButtonDown,
                            bool fromMenu);
void MenuSortClick(TMainSortState& state, const TSortHooks& hooks, int menuTag);

// What the sort buttons and "Arrange by" items show.
struct TSortButtonsView {
    bool Enabled = false;        // the four buttons, MenuSortItems, the reverse button
    int ButtonDown = -1;         // 0..3 for keys 0..3, -1 all up
    int MenuChecked = -1;        // tag of the checked "Arrange by" item
    bool ReverseChecked = false; // MenuReverseSort and the reverse button
    bool LevelChanged = false;   // captions, hints and glyphs below were updated
    int Level = 0;               // 0 files, 1 disks (glyph pair of buttons 2 and 4)
    QString Hints[4];            // buttons 1..4
    QString MenuCaptions[6];     // "Arrange by &..." by tag
};

// The sort group of UpdateCommands followed by UpdateSortButtons.
void UpdateSortCommands(TMainSortState& state, const TTreeNode* selected, int rowCount,
                        TSortButtonsView& view);
// Level captions and hints when the level changed.
void UpdateSortButtons(TMainSortState& state, const TTreeNode* selected, TSortButtonsView& view);
