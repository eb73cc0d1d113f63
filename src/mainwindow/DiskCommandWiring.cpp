#include "mainwindow/DiskCommandWiring.h"

#include "components/CatalogTreeModel.h"
#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "core/ArchiveKinds.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CatalogPopups.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/ArchiveScan.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DiskCommands.h"
#include "scanner/ScanHooks.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

QAction* MenuAddDisk = nullptr;

namespace {

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

// A catalog or disk node is still in the tree (the popup's command runs a
// moment after the popup chose it).
bool InTree(const TMainForm& form, const TTreeNode* node) {
    for (const TTreeNode* catalog : form.Nodes.TopLevel()) {
        if (catalog == node) return true;
        for (const TTreeNode* disk : catalog->Children())
            if (disk == node) return true;
    }
    return false;
}

} // namespace

void AddDiskPopupItems(QMenu& menu, TMainForm& form, TTreeNode* node, bool fromTree) {
    const uint8_t kind = KindOf(node);
    if (fromTree && kind == ikCatalog) {
        // The dialog runs once the popup has closed.
        menu.addAction(QStringLiteral("New Disk..."), &form, [&form, node] {
            QTimer::singleShot(0, &form, [&form, node] {
                if (!InTree(form, node)) return;
                // The dialog offers the selected node's catalog first.
                form.DBTree->SetSelected(node);
                MenuAddDiskClick(TAddDiskSender::TreeMenuNewDisk, node);
            });
        });
    } else if (kind == ikDisk) {
        menu.addAction(QStringLiteral("Update Disk Data"), &form, [&form, node, fromTree] {
            QTimer::singleShot(0, &form, [&form, node, fromTree] {
                if (!InTree(form, node)) return;
                MenuAddDiskClick(fromTree ? TAddDiskSender::TreeMenuUpdateDisk
                                          : TAddDiskSender::ListMenuUpdateDisk,
                                 node);
            });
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
    };
    AddDiskHooks().UnregisterChooserList = [&form](TExtListView* view) {
        form.UnregisterRecordList(view);
    };

    // "Add Disk..." joins the catalog commands of the File menu.
    QMenu* file =
        form.menuBar()->actions().value(0) ? form.menuBar()->actions()[0]->menu() : nullptr;
    MenuAddDisk = new QAction(QStringLiteral("Add &Disk..."), &form);
    // Enabled with the catalog-wide commands (an open catalog is needed).
    MenuAddDisk->setObjectName(QStringLiteral("MenuAddDisk"));
    MenuAddDisk->setProperty("Tag", 3);
    MenuAddDisk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    SetCommandAvailable("MenuAddDisk", true);
    QObject::connect(MenuAddDisk, &QAction::triggered, &form,
                     [] { MenuAddDiskClick(TAddDiskSender::MenuAddDisk, nullptr); });
    // The item goes with the window, and neither it nor its command is
    // left behind for a later window.
    QObject::connect(MenuAddDisk, &QObject::destroyed, [item = MenuAddDisk] {
        if (MenuAddDisk != item) return;
        MenuAddDisk = nullptr;
        SetCommandAvailable("MenuAddDisk", false);
    });
    if (file) {
        const QList<QAction*> items = file->actions();
        const qsizetype exit = items.indexOf(form.MenuExit);
        file->insertAction(exit > 0 ? items[exit - 1] : form.MenuExit, MenuAddDisk);
    }
    form.UpdateCommands(ucCatalog);

    // The popups of the tree and the list: the catalog and disk items.
    if (form.DBTree->contextMenuPolicy() == Qt::DefaultContextMenu) {
        form.DBTree->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(form.DBTree, &QWidget::customContextMenuRequested, &form,
                         [&form](const QPoint& pos) {
                             TTreeNode* node = form.TreeModel->NodeOf(form.DBTree->indexAt(pos));
                             QMenu menu;
                             BuildTreePopup(menu, form, node);
                             if (node) AddItemPopupItems(menu, form, true);
                             if (!menu.isEmpty())
                                 menu.exec(form.DBTree->viewport()->mapToGlobal(pos));
                         });
    }
    QWidget* details = form.ListView->DetailsView();
    if (details->contextMenuPolicy() == Qt::DefaultContextMenu) {
        details->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(
            details, &QWidget::customContextMenuRequested, &form, [&form](const QPoint& pos) {
                const int row = form.ListView->HitTest(pos);
                QMenu menu;
                BuildListPopup(menu, form, row);
                if (row >= 0) AddItemPopupItems(menu, form, false);
                if (!menu.isEmpty())
                    menu.exec(form.ListView->DetailsView()->viewport()->mapToGlobal(pos));
            });
    }

    // The scan re-sorts the catalog's disks as the tree shows them, and the
    // tree hears of a new disk's folders once, when the disk is complete.
    QPointer<TMainForm> window(&form);
    ScanHooks().SortDiskNodes = [window](TTreeNode* catalogNode) {
        if (window) SortTreeChildren(window->SortState, window->SortHooks(), catalogNode);
    };
    ScanHooks().HoldDiskNode = [window](TTreeNode* diskNode) {
        if (window) window->TreeModel->HoldSubtree(diskNode);
    };

    if (!AddDiskForm) AddDiskForm = new TAddDiskForm(&form);
    GetBrowseFolderForm();
}
