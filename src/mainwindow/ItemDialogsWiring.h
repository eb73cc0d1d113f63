// The categories, set-category, properties and advanced disk dialogs in the
// main window: created with the long-lived windows, reached from the Add
// Disk dialog, the catalog information command and the window's menu.
#pragma once

class TMainForm;
class TTreeNode;
struct TFileRecord;

// Creates the dialogs and connects them to the window.
void InstallItemDialogs(TMainForm& form);

// The properties of a node or a file record, written back on OK.
void RunItemProperties(TTreeNode* node, TFileRecord* file);
