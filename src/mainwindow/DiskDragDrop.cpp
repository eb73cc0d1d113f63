#include "mainwindow/DiskDragDrop.h"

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

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// The drag carries no data of its own: the window knows what it drags.
const char* const DiskDragFormat = "application/x-cartovane-disks";

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

// Watches the tree's and the list's viewports for the press that may start
// a drag and the tree's for the drop.
class TDiskDragDrop : public QObject {
public:
    explicit TDiskDragDrop(TMainForm& form) : QObject(&form), m_form(form) {
        m_tree = form.DBTree->viewport();
        m_lists[0] = form.ListView->DetailsView()->viewport();
        m_lists[1] = form.ListView->IconView()->viewport();
        m_tree->installEventFilter(this);
        for (QWidget* list : m_lists)
            list->installEventFilter(this);
        form.DBTree->setAcceptDrops(true);
        m_tree->setAcceptDrops(true);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool tree = watched == m_tree;
        const bool list = watched == m_lists[0] || watched == m_lists[1];
        if (!tree && !list) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_armed = 0;
            if (mouse->button() != Qt::LeftButton) break;
            m_start = mouse->position().toPoint();
            if (tree) {
                // A press on a catalog never drags.
                const QModelIndex index = m_form.DBTree->indexAt(m_start);
                TTreeNode* node = m_form.TreeModel->NodeOf(index);
                if (node && KindOf(node) != ikCatalog) m_armed = 1;
            } else if (m_form.ListView->HitTest(m_start) >= 0) {
                m_armed = 2;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_armed || !(mouse->buttons() & Qt::LeftButton)) break;
            if ((mouse->position().toPoint() - m_start).manhattanLength() <
                QApplication::startDragDistance())
                break;
            const bool fromTree = m_armed == 1;
            m_armed = 0;
            if (StartDrag(fromTree, static_cast<QWidget*>(watched))) return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            m_armed = 0;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            if (!tree) break;
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasFormat(QString::fromLatin1(DiskDragFormat))) break;
            // Entering takes the drag in; each move says whether a drop
            // would be taken there.
            if (event->type() == QEvent::DragEnter ||
                CanDropDisks(m_dragNode, m_dragCatalog, TargetAt(drag->position().toPoint())))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            if (!tree) break;
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(QString::fromLatin1(DiskDragFormat))) break;
            TTreeNode* target = TargetAt(drop->position().toPoint());
            if (!CanDropDisks(m_dragNode, m_dragCatalog, target)) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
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

    bool StartDrag(bool fromTree, QWidget* source) {
        if (fromTree) {
            m_dragNode = m_form.SelectedNode();
        } else {
            TItemHeader* record = GetListItemRecord(m_form.ListView, -1);
            m_dragNode = record ? record->Node : nullptr;
        }
        if (KindOf(m_dragNode) != ikDisk) {
            m_dragNode = nullptr;
            return false;
        }
        m_dragCatalog = CatalogNodeOf(m_dragNode);
        m_fromTree = fromTree;
        m_dropTarget = nullptr;
        auto* drag = new QDrag(source);
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(DiskDragFormat), QByteArray());
        drag->setMimeData(data);
        // The disk's own picture; several disks show two of them.
        const int count = fromTree ? 1 : m_form.ListView->SelectedCount();
        const QPixmap picture = m_form.SmallIcons->Icon(m_dragNode->ImageIndex()).pixmap(16, 16);
        if (!picture.isNull()) {
            QPixmap image(count > 1 ? 24 : 16, count > 1 ? 24 : 16);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            if (count > 1) painter.drawPixmap(8, 8, picture);
            painter.drawPixmap(0, 0, picture);
            painter.end();
            drag->setPixmap(image);
        }
        drag->exec(Qt::MoveAction);
        // The move runs once the drag has ended, outside the drag's loop.
        TTreeNode* target = m_dropTarget;
        m_dropTarget = nullptr;
        m_dragNode = m_dragCatalog = nullptr;
        if (target) DropDisksOnCatalog(m_form, m_dropFromTree, target);
        return true;
    }

    TMainForm& m_form;
    QPointer<QWidget> m_tree;
    QPointer<QWidget> m_lists[2];
    int m_armed = 0; // 1 tree, 2 list
    QPoint m_start;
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
