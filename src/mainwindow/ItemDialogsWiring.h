// The categories, set-category, properties and advanced disk dialogs in the
// main window: created with the long-lived windows and given to the item
// commands, the Add Disk dialog and the catalog information command.
#pragma once

#include <vector>

class TExtListView;
class TMainForm;
class TTreeNode;
struct TFileRecord;
struct TItemHeader;

// Creates the dialogs and connects them to the window.
void InstallItemDialogs(TMainForm& form);

// The properties of a node or a file record, written back on OK.
void RunItemProperties(TTreeNode* node, TFileRecord* file);

// The records of a list's selected rows (a list the window serves: the main
// list, the search results, the user list), without the ".." row.
std::vector<TItemHeader*> SelectedRecordsOf(TMainForm& form, TExtListView* list);
