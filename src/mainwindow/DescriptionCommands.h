// The description windows behind the main window's item commands: Export
// Descriptions, Import Morvellan Database and Edit Description reach the
// export dialog, the import dialog and the description assistant through
// the item commands' hooks. The windows themselves live with the scanner
// (scanner/DescCommands.h).
#pragma once

#include <QString>

#include <optional>

class TMainForm;
class TTreeNode;
struct TFileRecord;

// Fills the item commands' hooks and gives the assistant the window's icons.
void InstallDescriptionCommands(TMainForm& form);

// Runs the description assistant for an item (file nil: the node's own
// record) and returns the new text on OK.
std::optional<QString> EditItemDescriptionWithAssistant(TTreeNode* node, TFileRecord* file);

// The import dialog and the import, once the user agreed to import; the
// new catalog is expanded.
void ImportMorvellanDatabaseDialog();
