// The Add Disk and Update Disk commands: the Add Disk dialog, the serial
// number question, and the scan of the chosen drive into the chosen
// catalog behind the scan progress window.
//
// The main window's menu items, toolbar button and popup items call
// MenuAddDiskClick; the command needs no more of the window than the
// catalog hooks and the Add Disk hooks give.
#pragma once

#include <QString>

class TAddDiskForm;
class TScanEngine;
class TTreeNode;

enum class TAddDiskSender {
    ButtonAddDisk,      // toolbar
    MenuAddDisk,        // main menu
    TreeMenuNewDisk,    // tree popup
    TreeMenuUpdateDisk, // tree popup, the disk node
    ListMenuUpdateDisk, // list popup, the disk row
};

// Runs the command. target: the disk to update for the two update senders
// (the command's target), ignored for the others.
void MenuAddDiskClick(TAddDiskSender sender, TTreeNode* target);

// Sets up a scan from the dialog's choices: options, disk name, catalog,
// disk to replace and the serial flag.
void SetupScanFromDialog(const TAddDiskForm& form, TScanEngine& engine);
// The dialog's virtual root as the scan and the catalog keep it: an
// absolute path without a final "/"; empty for a whole drive.
QString ScanVirtualRoot(const TAddDiskForm& form);

// The drive of the last Add or Update Disk (its root).
extern QString LastDriveLetter;
