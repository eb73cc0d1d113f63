// The description windows in the main window: "Export Descriptions..." and
// "Import from Morvellan..." in the File menu, and the description
// assistant for the Edit Description command. The windows themselves live
// with the scanner (scanner/DescCommands.h).
#pragma once

#include <QString>

#include <optional>

class TMainForm;
class TTreeNode;
struct TFileRecord;

// Installs the menu items and the assistant's icons.
void InstallDescriptionCommands(TMainForm& form);

// Runs the description assistant for an item (file nil: the node's own
// record) and returns the new text on OK.
std::optional<QString> EditItemDescriptionWithAssistant(TTreeNode* node, TFileRecord* file);

// The Export Descriptions command for a node, and the Import command
// (question, dialog, import); both do nothing before the window is set up.
void ExportDescriptionsFor(TTreeNode* node);
void ImportMorvellanDatabase();
// The import dialog and the import, once the user agreed to import.
void ImportMorvellanDatabaseDialog();
