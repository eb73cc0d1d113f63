/*
 * Routes the description commands to the scanner's windows with the main form as their parent.
 * InstallDescriptionCommands stores the form in g_form and fills the item-command and dialog
 * hooks, which then call the two entry functions below. Before installation g_form is null: the
 * import then does nothing, and the assistant is handed a null form.
 */
#include "mainwindow/DescriptionCommands.h"

#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DescCommands.h"
#include "scanner/ExportDescForm.h"

namespace {

// Set only by InstallDescriptionCommands and never cleared here.
TMainForm* g_form = nullptr;

} // namespace

std::optional<QString> EditItemDescriptionWithAssistant(TTreeNode* node, TFileRecord* file) {
    return DescriptionAssistantCommand(node, file, g_form);
}

void ImportMorvellanDatabaseDialog() {
    if (!g_form) return;
    // A null node means no catalog was imported, so nothing is expanded or refreshed.
    if (TTreeNode* node = ImportDatabaseCommand(g_form->Nodes, g_form)) {
        node->SetExpanded(true);
        hooks::UpdateCommands();
    }
}

void InstallDescriptionCommands(TMainForm& form) {
    g_form = &form;
    // A file's icon comes from its name through IconList, and a node's from its image index. With
    // neither, the icon is empty.
    TDescAssistForm::ItemIcon() = [&form](TTreeNode* node, TFileRecord* file) {
        if (file) {
            const std::string_view name = file->Name();
            return form.SmallIcons->Icon(
                form.IconList->AddIcon(QString::fromUtf8(name.data(), qsizetype(name.size()))));
        }
        return node ? form.SmallIcons->Icon(node->ImageIndex()) : QIcon();
    };

    // The item commands find the medium, check that it takes a file and ask
    // before an import; these windows do the rest.
    ItemWindowHooks().ExportDescriptions = [](TTreeNode* node, const QString& drive) {
        ExportDescriptionsDialog(node, drive, g_form);
    };
    ItemWindowHooks().ImportDatabase = [] { ImportMorvellanDatabaseDialog(); };
    // The drive argument is ignored.
    ItemWindowHooks().DescriptionAssistant = [](TTreeNode* node, TFileRecord* file,
                                                const QString&) {
        return EditItemDescriptionWithAssistant(node, file);
    };
    TExportDescForm::ShowItemProperties() = [](TTreeNode* node) {
        // Does nothing while there are no item commands.
        if (TItemCommands* commands = ItemCommands()) commands->ShowItemProperties(node, nullptr);
    };
    // Refreshes the item commands' availability now that the hooks are filled.
    SyncItemCommandAvailability();
}
