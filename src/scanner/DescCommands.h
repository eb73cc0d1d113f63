// The commands behind the description windows: exporting descriptions to
// the medium, importing a Morvellan database, and editing a description
// with the assistant. The main window calls these from its menus.
#pragma once

#include <QString>

#include <optional>

class QWidget;
class TTreeNode;
class TTreeNodes;
struct TFileRecord;

// Whether a file can be made in folder (the medium's root): the file is
// removed again at once.
bool MediaWritable(const QString& folder);

// Export Descriptions for a disk or folder node: finds the medium, checks
// that it can be written, shows the export dialog and exports.
void ExportDescriptionsCommand(TTreeNode* node, QWidget* parent);

// The export dialog for node, whose medium is mounted at drive and was
// found writable; on Export the descriptions are written.
void ExportDescriptionsDialog(TTreeNode* node, const QString& drive, QWidget* parent);

// Shows the import dialog and, on OK, imports the database into tree.
// The new catalog's node, nullptr when nothing was imported.
TTreeNode* ImportDatabaseCommand(TTreeNodes& tree, QWidget* parent);

// The description assistant for an item; the new text on OK.
std::optional<QString> DescriptionAssistantCommand(TTreeNode* node, TFileRecord* file,
                                                   QWidget* parent);
