/*
 * Presents a TTreeNodes tree to Qt views as a one-column item model in which each index carries
 * its TTreeNode pointer. The model registers as the tree's observer and turns its insert, remove,
 * layout and change notices into Qt signals. Two mechanisms thin those signals out. A held subtree
 * stays silent until HoldSubtree releases it with one layout change. An update batch, opened by
 * UpdateBegun and closed by UpdateEnded, collects insertions and announces them together. Layout
 * changes remap persistent indexes through the nodes they point to, so selections follow nodes
 * rather than rows.
 */
#include "components/CatalogTreeModel.h"

#include "core/Utils.h"

#include <QFont>

TCatalogTreeModel::TCatalogTreeModel(TTreeNodes* nodes, QObject* parent)
    : QAbstractItemModel(parent), m_nodes(nodes) {
    m_nodes->SetObserver(this);
}

// Unregisters only while still the observer, so a model that has since taken over the tree keeps
// its registration.
TCatalogTreeModel::~TCatalogTreeModel() {
    if (m_nodes->Observer() == this) m_nodes->SetObserver(nullptr);
}

// Icons are looked up by image index when the view reads a row, so only the top-level rows are
// refreshed here. Child rows pick up the new icons as they are read again.
void TCatalogTreeModel::SetImages(std::vector<QIcon> icons) {
    m_images = std::move(icons);
    if (m_nodes->Count() > 0)
        emit dataChanged(index(0, 0), index(m_nodes->Count() - 1, 0), {Qt::DecorationRole});
}

TTreeNode* TCatalogTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TCatalogTreeModel::IndexOf(const TTreeNode* node) const {
    return node ? createIndex(node->Index(), 0, const_cast<TTreeNode*>(node)) : QModelIndex();
}

// Rows outside the parent's children, and any column but 0, give an invalid index.
QModelIndex TCatalogTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& children = m_nodes->ChildrenOf(NodeOf(parent));
    if (row >= int(children.size())) return {};
    return createIndex(row, 0, children[size_t(row)]);
}

// A top-level node's null parent maps to the invalid index, which Qt takes for the root.
QModelIndex TCatalogTreeModel::parent(const QModelIndex& child) const {
    const TTreeNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TCatalogTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(m_nodes->ChildrenOf(NodeOf(parent)).size());
}

int TCatalogTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TCatalogTreeModel::hasChildren(const QModelIndex& parent) const {
    const TTreeNode* node = NodeOf(parent);
    return node ? node->HasChildren() : m_nodes->Count() > 0;
}

QVariant TCatalogTreeModel::data(const QModelIndex& index, int role) const {
    const TTreeNode* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
        // DisplayRole shows the converted name, while EditRole gives the stored text, so an edit
        // starts from the real name.
        return ShownName(node->Text());
    case Qt::EditRole:
        return QString::fromStdString(node->Text());
    case Qt::FontRole:
        if (node->Bold()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::DecorationRole: {
        const int image = node->ImageIndex();
        // An image index outside the current icon list shows no icon rather than failing.
        if (image >= 0 && image < int(m_images.size())) return m_images[size_t(image)];
        return {};
    }
    case SelectedIconRole: {
        const int image = node->SelectedIndex();
        if (image >= 0 && image < int(m_images.size())) return m_images[size_t(image)];
        return {};
    }
    default:
        return {};
    }
}

Qt::ItemFlags TCatalogTreeModel::flags(const QModelIndex& index) const {
    const TTreeNode* node = NodeOf(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (LabelEditable && LabelEditable(node)) flags |= Qt::ItemIsEditable;
    if (Draggable && Draggable(node)) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

bool TCatalogTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeOf(index);
    // The model changes nothing itself. It hands the text to LabelEdited and returns true once it
    // is handed over, whatever LabelEdited does with it.
    if (!node || role != Qt::EditRole || !LabelEdited) return false;
    LabelEdited(node, value.toString());
    return true;
}

// True when the node or any ancestor is the held root. A null node, meaning the root, is never
// held.
bool TCatalogTreeModel::WithinHeld(const TTreeNode* node) const {
    if (!m_held) return false;
    for (; node; node = node->Parent())
        if (node == m_held) return true;
    return false;
}

// Holding a first root emits nothing, since the views already know it and simply stop hearing
// about its subtree. Holding another root, or nullptr, releases the old one with the announcement
// below.
void TCatalogTreeModel::HoldSubtree(TTreeNode* root) {
    if (root == m_held) return;
    TTreeNode* released = m_held;
    m_held = root;
    if (!released) return;
    // The views saw none of the nodes below: one layout change of the root
    // lets them read its children afresh, the data change its expand button.
    LayoutAboutToBeChanged(released);
    LayoutChanged(released);
    const QModelIndex index = IndexOf(released);
    emit dataChanged(index, index);
}

void TCatalogTreeModel::NodesAboutToBeInserted(TTreeNode* parent, int first, int last) {
    if (WithinHeld(parent)) return;
    // During a batch, insertions are only recorded. This notice comes before the insert, so the
    // child count is still the old one. Example: with 3 children, first 1 marks the batch Shifted
    // because known rows move, while first 3 is a plain append.
    if (m_batch.Open) {
        // Below a node of this batch: announced with it.
        if (parent && m_batch.New.count(parent)) return;
        if (!parent)
            m_batch.TopLevel = true;
        else if (m_batch.ParentSet.insert(parent).second)
            m_batch.Parents.push_back(parent);
        if (first < int(m_nodes->ChildrenOf(parent).size())) m_batch.Shifted = true;
        return;
    }
    beginInsertRows(IndexOf(parent), first, last);
}

void TCatalogTreeModel::NodesInserted(TTreeNode* parent, int first, int last) {
    if (WithinHeld(parent)) return;
    if (m_batch.Open) {
        const auto& children = m_nodes->ChildrenOf(parent);
        // New nodes are remembered so that insertions below them and their own changes are folded
        // into the batch.
        for (int i = first; i <= last; ++i)
            m_batch.New.insert(children[size_t(i)]);
        return;
    }
    endInsertRows();
}

void TCatalogTreeModel::NodesAboutToBeRemoved(TTreeNode* parent, int first, int last) {
    if (WithinHeld(parent)) return;
    // Pending batch rows are announced before any removal, so the row numbers Qt gets match what
    // the views already know.
    AnnounceBatch();
    // A held root that goes away (a failed scan) ends the hold unannounced.
    const auto& children = m_nodes->ChildrenOf(parent);
    // Checks whether the held root lies in the subtree of any removed child.
    for (int i = first; m_held && i <= last && i < int(children.size()); ++i)
        for (const TTreeNode* n = m_held; n; n = n->Parent())
            if (n == children[size_t(i)]) {
                m_held = nullptr;
                break;
            }
    beginRemoveRows(IndexOf(parent), first, last);
}

void TCatalogTreeModel::NodesRemoved(TTreeNode* parent, int, int) {
    if (WithinHeld(parent)) return;
    endRemoveRows();
}

void TCatalogTreeModel::LayoutAboutToBeChanged(TTreeNode* parent) {
    if (WithinHeld(parent)) return;
    AnnounceBatch();
    EmitLayoutAboutToBeChanged(parent);
}

void TCatalogTreeModel::LayoutChanged(TTreeNode* parent) {
    if (WithinHeld(parent)) return;
    EmitLayoutChanged(parent);
}

void TCatalogTreeModel::EmitLayoutAboutToBeChanged(TTreeNode* parent) {
    QList<QPersistentModelIndex> parents;
    if (parent) parents.append(IndexOf(parent));
    emit layoutAboutToBeChanged(parents, VerticalSortHint);
    // The persistent indexes are captured with their nodes after the signal, so the views have
    // already stored theirs and EmitLayoutChanged can move each one to its node's current row.
    m_layoutPersistent = persistentIndexList();
    m_layoutNodes.clear();
    m_layoutNodes.reserve(size_t(m_layoutPersistent.size()));
    for (const QModelIndex& index : m_layoutPersistent)
        m_layoutNodes.push_back(NodeOf(index));
}

void TCatalogTreeModel::EmitLayoutChanged(TTreeNode* parent) {
    // Nodes keep their identity; only their rows changed.
    for (qsizetype i = 0; i < m_layoutPersistent.size(); ++i) {
        TTreeNode* node = m_layoutNodes[size_t(i)];
        changePersistentIndex(m_layoutPersistent[i],
                              node ? createIndex(node->Index(), 0, node) : QModelIndex());
    }
    m_layoutPersistent.clear();
    m_layoutNodes.clear();
    QList<QPersistentModelIndex> parents;
    if (parent) parents.append(IndexOf(parent));
    emit layoutChanged(parents, VerticalSortHint);
}

void TCatalogTreeModel::NodeChanged(TTreeNode* node) {
    // The held root itself still reports its own changes, since its row is visible, while its
    // descendants stay silent.
    if (node != m_held && WithinHeld(node)) return;
    if (m_batch.Open && m_batch.New.count(node)) {
        // The views read it when they hear of it; only its expanded state
        // is theirs to keep.
        if (node->Expanded()) m_batch.Expanded.push_back(node);
        return;
    }
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
    // The expanded state is sent on every change so the views can follow expand and collapse made
    // in the tree.
    emit NodeExpandedChanged(index, node->Expanded());
}

void TCatalogTreeModel::UpdateBegun() {
    m_batch.Open = true;
}

void TCatalogTreeModel::UpdateEnded() {
    AnnounceBatch();
    m_batch.Open = false;
}

// True only when the node and each ancestor are expanded. nullptr, the top level, counts as shown.
bool TCatalogTreeModel::RowsShown(const TTreeNode* node) {
    for (; node; node = node->Parent())
        if (!node->Expanded()) return false;
    return true;
}

void TCatalogTreeModel::AnnounceBatch() {
    if (!m_batch.Open || !m_batch.Pending()) return;
    TBatch batch;
    // The swap empties m_batch but leaves it open, so notices raised while these signals are
    // handled start a fresh batch instead of changing this one.
    std::swap(batch, m_batch);
    m_batch.Open = true;
    // A full layout change is needed only for new top-level rows, shifted rows, or children added
    // under a parent whose rows are visible. Appends under collapsed parents only refresh the
    // parents' expand buttons.
    bool layout = batch.TopLevel || batch.Shifted;
    for (size_t i = 0; i < batch.Parents.size() && !layout; ++i)
        layout = RowsShown(batch.Parents[i]);
    if (layout) {
        // One layout for every row added; rows of known nodes that moved
        // get their new places.
        EmitLayoutAboutToBeChanged(nullptr);
        EmitLayoutChanged(nullptr);
    }
    // Their expand buttons.
    for (TTreeNode* parent : batch.Parents) {
        const QModelIndex index = IndexOf(parent);
        emit dataChanged(index, index);
    }
    for (TTreeNode* node : batch.Expanded)
        if (node->Expanded()) emit NodeExpandedChanged(IndexOf(node), true);
}

void TCatalogTreeModel::SortTopLevel(const std::function<bool(TTreeNode*, TTreeNode*)>& less) {
    std::vector<TTreeNode*> ordered = m_nodes->TopLevel();
    // The stable sort keeps nodes that compare equal in their current order, and an order that did
    // not change returns before any signal is sent.
    std::stable_sort(ordered.begin(), ordered.end(), less);
    if (ordered == m_nodes->TopLevel()) return;
    // The tree has no reorder of its top level, so the nodes are moved one by
    // one with the observer off and the view told of one layout change.
    LayoutAboutToBeChanged(nullptr);
    m_nodes->SetObserver(nullptr);
    for (size_t i = 0; i < ordered.size(); ++i)
        if (ordered[i]->Index() != int(i)) ordered[i]->MoveTo(nullptr, int(i));
    m_nodes->SetObserver(this);
    LayoutChanged(nullptr);
}
