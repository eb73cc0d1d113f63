// What the Add Disk dialog and its commands need of windows that are built
// elsewhere: the item properties dialog, the search window and the main
// window's item texts and order. The catalog tree and the main window's
// selection come from the catalog hooks (core/CatalogHooks.h). Whoever owns
// a window installs its hook at start-up; unset hooks behave as written
// beside them, so the dialogs also run alone in tests.
#pragma once

#include <QString>

#include <functional>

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
    // The disk chooser's cells and order (unset: the dialog's own columns,
    // each sorting by its own value).
    std::function<QString(const TItemHeader* item, int column)> ItemText;
    std::function<int(const TItemHeader* a, const TItemHeader* b)> CompareItems;
};

TAddDiskHooks& AddDiskHooks();
