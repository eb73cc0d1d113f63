// The Add Disk and Update Disk commands in the main window: "Add Disk..." in
// the File menu, "New Disk..." on a catalog node and "Update Disk Data" on a
// disk node or disk row of the popups, and the window's cells in the disk
// chooser. The commands themselves live with the Add Disk dialog
// (scanner/DiskCommands.h).
#pragma once

class QAction;
class QMenu;
class TMainForm;
class TTreeNode;

// Installs the commands into the window and creates the long-lived Add Disk
// dialog and folder browser.
void InstallDiskCommands(TMainForm& form);

// Adds the disk items that apply to node to a popup menu of the tree
// (fromTree) or of the list. The tree and list popups call this
// (mainwindow/CatalogPopups.h); InstallDiskCommands gives the tree and the
// list those popups.
void AddDiskPopupItems(QMenu& menu, TMainForm& form, TTreeNode* node, bool fromTree);

// The File menu's "Add Disk..." item; nullptr before InstallDiskCommands
// and after its window is gone.
extern QAction* MenuAddDisk;
