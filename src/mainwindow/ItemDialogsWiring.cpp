#include "mainwindow/ItemDialogsWiring.h"

#include "components/ExtListView.h"
#include "core/CatalogHooks.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PropertiesForm.h"
#include "platform/MessageService.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"

#include <QMenu>
#include <QMenuBar>

namespace {

TMainForm* Form = nullptr;

bool RefuseWhileSearching() {
    if (!SearchInProgress()) return false;
    MessageBox(QStringLiteral("This command is not available while a search is running.\r"
                              "Please cancel the search or wait for search to finish."),
               QStringLiteral("Search in Progress"), TMsgIcon::Information);
    return true;
}

// The items a command acts on: the selected rows of the list when it has
// the focus, else the tree's selected node.
std::vector<TItemHeader*> SelectedItems(TMainForm& form, bool& fromList) {
    QWidget* focus = form.focusWidget();
    fromList = focus && (focus == form.ListView || form.ListView->isAncestorOf(focus));
    std::vector<TItemHeader*> items;
    if (fromList) items = SelectedRecordsOf(form, form.ListView);
    if (items.empty()) {
        fromList = false;
        if (TTreeNode* node = form.SelectedNode(); node && node->Data) items.push_back(node->Data);
    }
    return items;
}

} // namespace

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

namespace {

void PropertiesOfSelection(TMainForm& form) {
    bool fromList = false;
    const std::vector<TItemHeader*> items = SelectedItems(form, fromList);
    if (items.empty()) return;
    TItemHeader* record = items.front();
    if (fromList) {
        const int focused = GetFocusedListIndex(form.ListView);
        if (TItemHeader* f =
                focused >= 0 ? form.GetListItemRecord(form.ListView, focused) : nullptr;
            f && f != form.BackRecord())
            record = f;
    }
    if (ItemKind(record->KindFlags) == ikFile)
        RunItemProperties(nullptr, static_cast<TFileRecord*>(record));
    else
        RunItemProperties(record->Node, nullptr);
}

} // namespace

void RunItemProperties(TTreeNode* node, TFileRecord* file) {
    if ((!node && !file) || RefuseWhileSearching()) return;
    const std::optional<TPropertiesEdits> edits = ShowPropertiesDialog(node, file);
    if (!edits) return;
    TItemHeader* record = file ? static_cast<TItemHeader*>(file) : node->Data;
    ApplyPropertiesEdits(record, edits->CategoryFlags, edits->Description);
    if (RepaintRecordLists) RepaintRecordLists();
    if (Form) Form->UpdateCommands(ucAll);
}

void InstallItemDialogs(TMainForm& form) {
    Form = &form;
    CreateCategoryForms(&form, &form.Nodes);
    RepaintRecordLists = [&form] {
        form.ListView->DetailsView()->viewport()->update();
        form.ListView->update();
    };
    CreateAdvDiskForm(&form);

    AddDiskHooks().ShowDiskProperties = [](TDiskRecord* disk) {
        QString drive, catalog;
        if (AddDiskForm) {
            if (AddDiskForm->CurrentButton) drive = "Drive " + AddDiskForm->CurrentButton->Root;
            if (TTreeNode* node = AddDiskForm->SelectedCatalog())
                catalog = QString::fromStdString(node->Text());
        }
        ShowNewDiskProperties(disk, drive, catalog);
    };
    AddDiskHooks().ShowItemProperties = [](TTreeNode* node) { RunItemProperties(node, nullptr); };
    CommandHooks().ShowItemProperties = [](TTreeNode* node) { RunItemProperties(node, nullptr); };
    SetCommandAvailable("MenuCatalogInfo", true);

    // The item commands of the menu until the window has its own.
    QMenu* menu = new QMenu(QStringLiteral("&Item"), &form);
    const QList<QAction*> top = form.menuBar()->actions();
    form.menuBar()->insertMenu(top.size() > 1 ? top[1] : nullptr, menu);
    QAction* properties = menu->addAction(QStringLiteral("&Properties..."), &form,
                                          [&form] { PropertiesOfSelection(form); });
    properties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    QAction* setCat = menu->addAction(QStringLiteral("Set &Category..."), &form, [&form] {
        if (RefuseWhileSearching()) return;
        bool fromList = false;
        ShowSetCategoryDialog(SelectedItems(form, fromList));
    });
    menu->addSeparator();
    QAction* categories = menu->addAction(QStringLiteral("Categories &Setup..."), &form, [&form] {
        if (RefuseWhileSearching()) return;
        ShowCategoriesDialog(form.SelectedNode());
        form.UpdateCommands(ucAll);
    });
    QObject::connect(menu, &QMenu::aboutToShow, &form, [&form, properties, setCat, categories] {
        const bool any = form.Nodes.Count() > 0;
        properties->setEnabled(any && form.SelectedNode());
        setCat->setEnabled(any && form.SelectedNode());
        categories->setEnabled(any);
    });
}
