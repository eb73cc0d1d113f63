#include "mainwindow/DiskDragDrop.h"

#include "components/RecordDrag.h"
#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/ItemCompare.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatManager.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

// Starts the drags of the tree and the list and takes drops on the tree.
// Every record may be dragged (the user list takes it through the Add to
// User List button); only a disk is taken by a catalog node of the tree.
class TDiskDragDrop : public QObject {
public:
    explicit TDiskDragDrop(TMainForm& form) : QObject(&form), m_form(form) {
        m_tree = form.DBTree->viewport();
        m_tree->installEventFilter(this);
        form.DBTree->setAcceptDrops(true);
        m_tree->setAcceptDrops(true);
        // A press on a catalog never drags.
        form.TreeModel->Draggable = [](const TTreeNode* node) { return KindOf(node) != ikCatalog; };
        form.DBTree->SetOnStartDrag([this] { StartDrag(nullptr); });
        // The list's views start the drag of their selected rows themselves.
        form.ListView->SetOnStartDrag(
            [this](TExtListView*, QAbstractItemView* view) { StartDrag(view); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_tree) return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasFormat(RecordDragFormat())) break;
            // Entering takes a disk's drag in (each move then says whether
            // a drop would be taken there); any other drag is refused.
            const bool ours = FromThisWindow(drag) && KindOf(m_dragNode) == ikDisk;
            if (ours &&
                (event->type() == QEvent::DragEnter ||
                 CanDropDisks(m_dragNode, m_dragCatalog, TargetAt(drag->position().toPoint())))) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(RecordDragFormat())) break;
            TTreeNode* target = TargetAt(drop->position().toPoint());
            if (!FromThisWindow(drop) || !CanDropDisks(m_dragNode, m_dragCatalog, target)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
            m_dropTarget = target;
            m_dropFromTree = m_fromTree;
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    TTreeNode* TargetAt(const QPoint& point) const {
        return m_form.TreeModel->NodeOf(m_form.DBTree->indexAt(point));
    }

    // A drag of this window's tree or list (the search results and the
    // comparison lists carry the same format).
    bool FromThisWindow(const QDropEvent* event) const {
        const QObject* source = event->source();
        return m_dragging && source &&
               (source == m_tree ||
                m_form.ListView->isAncestorOf(qobject_cast<const QWidget*>(source)));
    }

    // The drag from the tree, or from the list's view listView.
    bool StartDrag(QAbstractItemView* listView) {
        const bool fromTree = !listView;
        TTreeNode* dragged = nullptr;
        if (fromTree) {
            dragged = m_form.SelectedNode();
            if (!dragged || KindOf(dragged) == ikCatalog) return false;
        } else {
            if (m_form.ListView->SelectedCount() == 0) return false;
            // A file has no node of its own: its record's node is the
            // folder or disk that holds it, which does not travel with it.
            TItemHeader* record = GetListItemRecord(m_form.ListView, -1);
            if (record && ItemKind(record->KindFlags) != ikFile) dragged = record->Node;
        }
        m_dragNode = dragged;
        m_dragCatalog = dragged ? CatalogNodeOf(dragged) : nullptr;
        m_fromTree = fromTree;
        m_dropTarget = nullptr;
        m_dragging = true;
        if (fromTree)
            ExecRecordDrag(m_tree, m_form.SmallIcons->Icon(dragged->ImageIndex()), 1);
        else
            ExecRowDrag(m_form.ListView, listView);
        m_dragging = false;
        // The move runs once the drag has ended, outside the drag's loop.
        TTreeNode* target = m_dropTarget;
        m_dropTarget = nullptr;
        m_dragNode = m_dragCatalog = nullptr;
        if (target) DropDisksOnCatalog(m_form, m_dropFromTree, target);
        return true;
    }

    TMainForm& m_form;
    QPointer<QWidget> m_tree;
    bool m_dragging = false;
    bool m_fromTree = false;
    bool m_dropFromTree = false;
    TTreeNode* m_dragNode = nullptr;
    TTreeNode* m_dragCatalog = nullptr;
    TTreeNode* m_dropTarget = nullptr;
};

} // namespace

bool CanDropDisks(const TTreeNode* dragNode, const TTreeNode* dragCatalog,
                  const TTreeNode* target) {
    return KindOf(dragNode) == ikDisk && KindOf(target) == ikCatalog && target != dragCatalog &&
           target != dragNode->Parent();
}

std::vector<TTreeNode*> MoveDisksToCatalog(const std::vector<TTreeNode*>& disks,
                                           TTreeNode* targetCatalog) {
    std::vector<TTreeNode*> moved;
    if (KindOf(targetCatalog) != ikCatalog) return moved;
    if (SearchInProgress()) {
        MessageBox(QStringLiteral("Sorry, updating catalog is not possible while search is in "
                                  "progress.\rPlease cancel the search or wait for search to "
                                  "finish."),
                   QStringLiteral("Can't Update Data"), TMsgIcon::Information);
        return moved;
    }
    TTreeNodes& tree = *targetCatalog->Owner();
    // The main list may show rows of the disks that go; the caller refills it.
    hooks::EmptyMainList();
    for (TTreeNode* disk : disks) {
        if (KindOf(disk) != ikDisk || disk->Parent() == targetCatalog) continue;
        WaitUI().SetWaitText(QStringLiteral("Moving disk \"") +
                             QString::fromStdString(disk->Text()) + QStringLiteral("\"..."));
        // Read first: a disk its catalog cannot give whole stays where it is.
        // (A list read only in part would lose the rest, which its own
        // catalog's next save still keeps.)
        QString failure;
        try {
            if (!LoadDiskWhole(disk))
                failure = QStringLiteral("its data could not be read completely.");
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            WaitUI().HideWaitByProgram();
            MessageBox(QStringLiteral("Disk \"") + QString::fromStdString(disk->Text()) +
                           QStringLiteral("\" was not moved: ") + failure,
                       QStringLiteral("Catalog error"), TMsgIcon::Error);
            break;
        }
        TTreeNode* node = tree.AddChild(targetCatalog, disk->Text());
        try {
            CopyDiskNode(disk, node, true);
        } catch (const std::exception& e) {
            // Nothing was read any more; only memory can fail here. The
            // half-made copy goes, the source keeps the disk.
            if (!node->Data) tree.Delete(node);
            MessageBox(QString::fromUtf8(e.what()), QStringLiteral("Catalog error"),
                       TMsgIcon::Error);
            break;
        }
        SetDiskModified(disk, true);
        DeleteCatalogNode(disk);
        moved.push_back(node);
    }
    return moved;
}

std::vector<TTreeNode*> DraggedDisks(TMainForm& form, bool fromTree) {
    std::vector<TTreeNode*> disks;
    if (fromTree) {
        if (KindOf(form.SelectedNode()) == ikDisk) disks.push_back(form.SelectedNode());
        return disks;
    }
    form.ListView->ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last && row < int(form.ListItems.size()); ++row) {
            TItemHeader* record = form.ListItems[size_t(row)];
            if (record && ItemKind(record->KindFlags) == ikDisk && record->Node)
                disks.push_back(record->Node);
        }
    });
    return disks;
}

void DropDisksOnCatalog(TMainForm& form, bool fromTree, TTreeNode* target) {
    if (KindOf(target) != ikCatalog) return;
    const std::vector<TTreeNode*> disks = DraggedDisks(form, fromTree);
    if (disks.empty()) return;
    SetBusyState(QStringLiteral("Moving disks, please wait..."), 3);
    ShowWaitWindow(QStringLiteral("Moving disks to selected catalog..."), false, false);
    ProcessMessages();
    form.setUpdatesEnabled(false);
    form.LockUpdates(false);
    TTreeNode* remembered = form.SelectedNode();
    const std::vector<TTreeNode*> moved = MoveDisksToCatalog(disks, target);

    if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    TSortHooks sortHooks;
    sortHooks.SortNodeChildren = [&form](TTreeNode* node,
                                         const std::function<int(TTreeNode*, TTreeNode*)>& less) {
        form.DBTree->SortChildren(node, less);
    };
    SortTreeChildren(form.SortState, sortHooks, target);
    target->SetExpanded(true);
    form.LockUpdates(true);
    if (fromTree && !moved.empty()) {
        form.DBTree->SetSelected(moved.front());
    } else if (!fromTree && remembered && remembered->Owner()) {
        form.DBTree->SetSelected(remembered);
    }
    form.DBTreeChange(nullptr, form.SelectedNode());
    form.setUpdatesEnabled(true);
    CloseWaitWindow();
    SetBusyState(QString(), 0);
}

void InstallDiskDragDrop(TMainForm& form) {
    new TDiskDragDrop(form);
}
