#include "mainwindow/DescriptionCommands.h"

#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DescCommands.h"

#include <QMenu>
#include <QMenuBar>

namespace {

TMainForm* g_form = nullptr;

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

// The File menu's existing item of that name, if the window has one.
QAction* FindAction(TMainForm& form, const QString& name) {
    for (QAction* a : form.findChildren<QAction*>())
        if (a->objectName() == name) return a;
    return nullptr;
}

} // namespace

std::optional<QString> EditItemDescriptionWithAssistant(TTreeNode* node, TFileRecord* file) {
    return DescriptionAssistantCommand(node, file, g_form);
}

void ExportDescriptionsFor(TTreeNode* node) {
    if (!g_form) return;
    const uint8_t kind = KindOf(node);
    if (kind != ikDisk && kind != ikFolder) return;
    ExportDescriptionsCommand(node, g_form);
}

void ImportMorvellanDatabase() {
    if (!g_form) return;
    if (MessageBox(QStringLiteral("Cartovane? can import catalog data from it's predecessor, "
                                  "Morvellan 3.5, \rdisk catalog program for DOS, but imported "
                                  "catalog will lack some information\r missing in the old "
                                  "database.\r\rAre you sure you want to import Morvellan "
                                  "database?"),
                   QStringLiteral("Morvellan Import"), TMsgIcon::Question, mbYes | mbNo) != mrYes)
        return;
    ImportMorvellanDatabaseDialog();
}

void ImportMorvellanDatabaseDialog() {
    if (!g_form) return;
    if (TTreeNode* node = ImportDatabaseCommand(g_form->Nodes, g_form)) {
        node->SetExpanded(true);
        hooks::UpdateCommands();
    }
}

void InstallDescriptionCommands(TMainForm& form) {
    g_form = &form;
    TDescAssistForm::ItemIcon() = [&form](TTreeNode* node, TFileRecord* file) {
        if (file) {
            const std::string_view name = file->Name();
            return form.SmallIcons->Icon(
                form.IconList->AddIcon(QString::fromUtf8(name.data(), qsizetype(name.size()))));
        }
        return node ? form.SmallIcons->Icon(node->ImageIndex()) : QIcon();
    };

    // Until the window has its own items for these commands, the File menu
    // offers them.
    QMenu* file =
        form.menuBar()->actions().value(0) ? form.menuBar()->actions()[0]->menu() : nullptr;
    // The window's command rule enables these items from now on.
    SetCommandAvailable("MenuExportDesc", true);
    SetCommandAvailable("MenuImport", true);
    if (!file) return;
    const QList<QAction*> items = file->actions();
    const qsizetype exit = items.indexOf(form.MenuExit);
    QAction* before = exit > 0 ? items[exit - 1] : form.MenuExit;
    if (!FindAction(form, QStringLiteral("MenuExportDesc"))) {
        auto* exportItem = new QAction(QStringLiteral("&Export Descriptions..."), &form);
        exportItem->setObjectName(QStringLiteral("MenuExportDesc"));
        QObject::connect(exportItem, &QAction::triggered, &form,
                         [&form] { ExportDescriptionsFor(form.SelectedNode()); });
        file->insertAction(before, exportItem);
    }
    if (!FindAction(form, QStringLiteral("MenuImport"))) {
        auto* importItem = new QAction(QStringLiteral("&Import from Morvellan..."), &form);
        importItem->setObjectName(QStringLiteral("MenuImport"));
        QObject::connect(importItem, &QAction::triggered, &form, [] { ImportMorvellanDatabase(); });
        file->insertAction(before, importItem);
    }
}
