// What the Add Disk dialog and its commands need of windows that are built
// elsewhere: the item properties dialog, the search window and the main
// window's item texts. The catalog tree and the main window's
// selection come from the catalog hooks (core/CatalogHooks.h). Whoever owns
// a window installs its hook at start-up; unset hooks behave as written
// beside them, so the dialogs also run alone in tests.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class TExtListView;
class TTreeNode;
struct TDiskRecord;
struct TItemHeader;

struct TAddDiskHooks {
    // The item properties dialog for a disk record that is in no tree
    // (unset: nothing happens).
    std::function<void(TDiskRecord* disk)> ShowDiskProperties;
    // The item properties of a catalogued disk (the disk chooser's menu).
    std::function<void(TTreeNode* diskNode)> ShowItemProperties;
    // The search window: a search is running (unset: none runs).
    std::function<bool()> SearchRunning;
    // The disk chooser's list shows its disks as the main list shows disk
    // rows: the main window serves its cells and icons while it exists
    // (unset: the chooser's own plain texts).
    std::function<void(TExtListView* view, std::vector<TItemHeader*>* list)> RegisterChooserList;
    std::function<void(TExtListView* view)> UnregisterChooserList;
};

TAddDiskHooks& AddDiskHooks();
