/*
 * Connects the item dialogs to the main window. InstallItemDialogs creates the category and
 * advanced disk forms and sets the repaint callback. It then fills the item-window, Add Disk and
 * command hook tables with lambdas that open those dialogs. RunItemProperties uses the item
 * commands when they exist; otherwise it shows the properties dialog itself and applies the edits.
 * SelectedRecordsOf turns a list's selected row ranges into records for the set-category hook.
 * Several lambdas capture the form by reference, so the form has to outlive the hooks that hold
 * them.
 */
#include "mainwindow/ItemDialogsWiring.h"

#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PropertiesForm.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"

// Each range is inclusive at both ends. A row whose record is null, or is the shared back record,
// is dropped, so a selection holding only the ".." row gives an empty vector.
std::vector<TItemHeader*> SelectedRecordsOf(TMainForm& form, TExtListView* list) {
    std::vector<TItemHeader*> items;
    list->ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last; ++row) {
            TItemHeader* record = form.GetListItemRecord(list, row);
            if (record && record != form.BackRecord()) items.push_back(record);
        }
    });
    return items;
}

void RunItemProperties(TTreeNode* node, TFileRecord* file) {
    // With neither a node nor a file there is nothing to show.
    if (!node && !file) return;
    // The item commands write the edits back and refresh the window.
    if (TItemCommands* commands = ItemCommands()) {
        commands->ShowItemProperties(node, file);
        return;
    }
    // Without item commands, the dialog is not shown at all while a search is in progress.
    if (SearchInProgress()) return;
    const std::optional<TPropertiesEdits> edits = ShowPropertiesDialog(node, file);
    if (!edits) return;
    // With a file, the file record takes the edits; otherwise the node's Data record takes them.
    TItemHeader* record = file ? static_cast<TItemHeader*>(file) : node->Data;
    ApplyPropertiesEdits(record, edits->CategoryFlags, edits->Description);
    // RepaintRecordLists stays empty until InstallItemDialogs sets it, hence the test.
    if (RepaintRecordLists) RepaintRecordLists();
}

void InstallItemDialogs(TMainForm& form) {
    CreateCategoryForms(&form, &form.Nodes);
    CreateAdvDiskForm(&form);
    // Captures the form by reference; after edits it repaints the main list and the tree viewport.
    RepaintRecordLists = [&form] {
        form.ListView->Invalidate();
        form.DBTree->viewport()->update();
    };

    TItemWindowHooks& hooks = ItemWindowHooks();
    // Adapts the properties dialog's result to the item commands' edit type, copying only the
    // category flags and the description; a cancelled dialog gives nullopt.
    hooks.PropertiesDialog = [](TTreeNode* node, TFileRecord* file) -> std::optional<TItemEdits> {
        const std::optional<TPropertiesEdits> edits = ShowPropertiesDialog(node, file);
        if (!edits) return std::nullopt;
        TItemEdits result;
        result.CategoryFlags = edits->CategoryFlags;
        result.Description = edits->Description;
        return result;
    };
    hooks.SetCategory = [&form](TExtListView* sourceList, TTreeNode* node, TFileRecord* file) {
        // The list's selected rows, or the one item the command was given.
        std::vector<TItemHeader*> items;
        if (sourceList) items = SelectedRecordsOf(form, sourceList);
        // When the list gave nothing (no list, or only the ".." row selected), the file is used,
        // then the node's record; with neither, an empty vector goes to the dialog.
        if (items.empty()) {
            if (file)
                items.push_back(file);
            else if (node && node->Data)
                items.push_back(node->Data);
        }
        ShowSetCategoryDialog(items);
    };
    hooks.EditCategories = [](TTreeNode* node) { return ShowCategoriesDialog(node); };
    SyncItemCommandAvailability();

    // The new-disk properties get "Drive " plus the root of the Add Disk form's current button,
    // and the catalog selected there; both stay empty when the form does not exist.
    AddDiskHooks().ShowDiskProperties = [](TDiskRecord* disk) {
        QString drive, catalog;
        if (AddDiskForm) {
            if (AddDiskForm->CurrentButton) drive = "Drive " + AddDiskForm->CurrentButton->Root;
            if (TTreeNode* node = AddDiskForm->SelectedCatalog())
                catalog = QString::fromStdString(node->Text());
        }
        ShowNewDiskProperties(disk, drive, catalog);
    };
    // The Add Disk form and the catalog commands both reach the properties dialog with a node
    // only.
    AddDiskHooks().ShowItemProperties = [](TTreeNode* node) { RunItemProperties(node, nullptr); };
    CommandHooks().ShowItemProperties = [](TTreeNode* node) { RunItemProperties(node, nullptr); };
    SetCommandAvailable("MenuCatalogInfo", true);
}
