// What the Add Disk dialog and its commands need of windows and services
// that are built elsewhere: the main window's catalog tree and selection,
// the media prompt, the item properties dialog, the scan engine and the
// search window. Whoever owns one installs it at start-up; unset hooks
// behave as written beside them, so the dialogs also run in tests alone.
#pragma once

#include <QString>

#include <functional>

class TAddDiskForm;
class TTreeNode;
class TTreeNodes;
struct TDiskRecord;
struct TItemHeader;

struct TAddDiskHooks {
    // The main window's catalog tree (unset: none, no catalog is open).
    std::function<TTreeNodes*()> CatalogTree;
    // The main window's selected node (unset: none).
    std::function<TTreeNode*()> SelectedNode;
    // Finds the drive that holds the medium of the disk node, asking for a
    // removable one; root stays empty when there is none (unset: the first
    // drive whose label and serial are the disk's).
    std::function<void(TTreeNode* diskNode, QString& root)> FindMediaDrive;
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
