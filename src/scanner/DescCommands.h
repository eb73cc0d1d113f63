// The description windows as the main window's item commands run them:
// the export dialog for a medium already found and checked, the import
// dialog with the import, and the description assistant.
#pragma once

#include <QString>

#include <optional>

class QWidget;
class TTreeNode;
class TTreeNodes;
struct TFileRecord;

// The export dialog for node, whose medium is mounted at drive and was
// found writable; on Export the descriptions are written.
void ExportDescriptionsDialog(TTreeNode* node, const QString& drive, QWidget* parent);

// Shows the import dialog and, on OK, imports the database into tree.
// The new catalog's node, nullptr when nothing was imported.
TTreeNode* ImportDatabaseCommand(TTreeNodes& tree, QWidget* parent);

// The description assistant for an item; the new text on OK.
std::optional<QString> DescriptionAssistantCommand(TTreeNode* node, TFileRecord* file,
                                                   QWidget* parent);
