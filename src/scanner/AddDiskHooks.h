// What the Add Disk dialog and its commands need of windows and services
// that are built elsewhere: the item properties dialog, the scan engine and
// the main window's item texts. The catalog tree and the main window's
// selection come from the catalog hooks (core/CatalogHooks.h). Whoever owns one installs it at
// start-up; unset hooks behave as written beside them, so the dialogs also run in tests alone.
#pragma once

#include <QString>

#include <functional>

class TAddDiskForm;
class TTreeNode;
class TTreeNodes;
struct TDiskRecord;
struct TItemHeader;

struct TAddDiskHooks {
    // The item properties dialog for a disk record that is in no tree
    // (unset: nothing happens).
    std::function<void(TDiskRecord* disk)> ShowDiskProperties;
    // The item properties of a catalogued disk (the disk chooser's menu).
    std::function<void(TTreeNode* diskNode)> ShowItemProperties;
    // Runs the scan with the dialog's choices; the dialog's ScanCompleted
    // and ScanCancelled tell the outcome (unset: nothing is scanned).
    std::function<void(TAddDiskForm& form)> ScanDisk;
    // The disk chooser's cells and order (unset: the dialog's own columns
    // and an order by name).
    std::function<QString(const TItemHeader* item, int column)> ItemText;
    std::function<int(const TItemHeader* a, const TItemHeader* b)> CompareItems;
};

TAddDiskHooks& AddDiskHooks();
