#include "mainwindow/DiskCommandWiring.h"

#include "components/CatalogTreeModel.h"
#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "core/ArchiveKinds.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/ArchiveScan.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DiskCommands.h"

#include <QMenu>
#include <QMenuBar>

QAction* MenuAddDisk = nullptr;

namespace {

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

std::vector<QIcon> SmallIconsOf(const TMainForm& form) {
    std::vector<QIcon> icons;
    for (int i = 0; i < form.SmallIcons->Count(); ++i)
        icons.push_back(form.SmallIcons->Icon(i));
    return icons;
}

} // namespace

void AddDiskPopupItems(QMenu& menu, TMainForm& form, TTreeNode* node, bool fromTree) {
    const uint8_t kind = KindOf(node);
    if (fromTree && kind == ikCatalog) {
        menu.addAction(QStringLiteral("New Disk..."), &form, [&form, node] {
            // The dialog offers the selected node's catalog first.
            form.DBTree->SetSelected(node);
            MenuAddDiskClick(TAddDiskSender::TreeMenuNewDisk, node);
        });
    } else if (kind == ikDisk) {
        menu.addAction(QStringLiteral("Update Disk Data"), &form, [node, fromTree] {
            MenuAddDiskClick(fromTree ? TAddDiskSender::TreeMenuUpdateDisk
                                      : TAddDiskSender::ListMenuUpdateDisk,
                             node);
        });
    }
}

void InstallDiskCommands(TMainForm& form) {
    // Scans look into archives; the item commands extract from the kinds
    // that can be extracted.
    InstallArchiveScan();
    CommandHooks().IsArchiveFile = [](const QString& name) {
        return IsArchiveFile(name.toStdString());
    };
    AddDiskHooks().SearchRunning = [] {
        return MainWindowHooks().SearchRunning && MainWindowHooks().SearchRunning();
    };
    AddDiskHooks().RegisterChooserList = [&form](TExtListView* view,
                                                 std::vector<TItemHeader*>* list) {
        form.RegisterRecordList(view, TRecordListKind::DiskChooser, list);
        view->SetSmallImages(SmallIconsOf(form));
    };
    AddDiskHooks().UnregisterChooserList = [&form](TExtListView* view) {
        form.UnregisterRecordList(view);
    };

    // "Add Disk..." joins the catalog commands of the File menu.
    QMenu* file =
        form.menuBar()->actions().value(0) ? form.menuBar()->actions()[0]->menu() : nullptr;
    MenuAddDisk = new QAction(QStringLiteral("Add &Disk..."), &form);
    QObject::connect(MenuAddDisk, &QAction::triggered, &form,
                     [] { MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr); });
    if (file) {
        const QList<QAction*> items = file->actions();
        const qsizetype exit = items.indexOf(form.MenuExit);
        file->insertAction(exit > 0 ? items[exit - 1] : form.MenuExit, MenuAddDisk);
        // Nothing to add a disk to without an open catalog.
        QObject::connect(file, &QMenu::aboutToShow, &form,
                         [&form] { MenuAddDisk->setEnabled(form.Nodes.Count() > 0); });
    }

    // Popups of the disk items until the window has its own.
    if (form.DBTree->contextMenuPolicy() == Qt::DefaultContextMenu) {
        form.DBTree->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(form.DBTree, &QWidget::customContextMenuRequested, &form,
                         [&form](const QPoint& pos) {
                             TTreeNode* node = form.TreeModel->NodeOf(form.DBTree->indexAt(pos));
                             QMenu menu;
                             AddDiskPopupItems(menu, form, node, true);
                             if (!menu.isEmpty())
                                 menu.exec(form.DBTree->viewport()->mapToGlobal(pos));
                         });
    }
    QWidget* details = form.ListView->DetailsView();
    if (details->contextMenuPolicy() == Qt::DefaultContextMenu) {
        details->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(details, &QWidget::customContextMenuRequested, &form,
                         [&form](const QPoint& pos) {
                             const int row = form.ListView->HitTest(pos);
                             TItemHeader* record = row >= 0 ? form.ListItems[size_t(row)] : nullptr;
                             if (!record || ItemKind(record->KindFlags) != ikDisk) return;
                             QMenu menu;
                             AddDiskPopupItems(menu, form, record->Node, false);
                             menu.exec(form.ListView->DetailsView()->viewport()->mapToGlobal(pos));
                         });
    }

    if (!AddDiskForm) AddDiskForm = new TAddDiskForm(&form);
    GetBrowseFolderForm();
}
