// The Qt model over the catalog tree (core/TreeNode.h). The tree stays the
// one keeper of nodes, order, texts, bold and expand buttons; this model only
// translates its change notifications, so the reader and the scanner never
// see a widget.
//
// Batches. Between the tree's BeginUpdate and EndUpdate (a folder level or a
// whole disk loaded, a disk copied) nodes are added without a word to the
// views, which read the model only when the event loop runs. At the end the
// views hear of the batch once: a parent whose new rows show (it and all
// above it expanded) costs one layout of the views for the whole batch; one
// whose rows do not show costs only a repaint of its expand button. Whatever
// else happens within the batch (a removal, a sort) first tells the views
// what the batch added so far.
#pragma once

#include "core/TreeNode.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <unordered_set>
#include <vector>

class TCatalogTreeModel : public QAbstractItemModel, public TTreeObserver {
    Q_OBJECT
public:
    // The node's selected image, for the view's delegate.
    static constexpr int SelectedIconRole = Qt::UserRole + 1;

    explicit TCatalogTreeModel(TTreeNodes* nodes, QObject* parent = nullptr);
    ~TCatalogTreeModel() override;

    // Images by index (the node's image and selected image).
    void SetImages(std::vector<QIcon> icons);
    // Sorts the top-level nodes (the tree sorts the children of a node).
    void SortTopLevel(const std::function<bool(TTreeNode*, TTreeNode*)>& less);

    // While a subtree is built (a disk being scanned), the views hear
    // nothing of the nodes below its root; releasing it tells them once. The
    // root itself stays as the views know it (collapsed). nullptr releases;
    // removing the root releases it too.
    void HoldSubtree(TTreeNode* root);
    TTreeNode* HeldSubtree() const { return m_held; }

    TTreeNodes* Nodes() const { return m_nodes; }
    TTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited label goes to LabelEdited, which sets the node's text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The labels that can be edited in place (none while unset), and where
    // an edited label goes.
    std::function<bool(const TTreeNode*)> LabelEditable;
    std::function<void(TTreeNode*, const QString&)> LabelEdited;
    // The nodes a drag may start from (none while unset).
    std::function<bool(const TTreeNode*)> Draggable;

    // TTreeObserver
    void NodesAboutToBeInserted(TTreeNode* parent, int first, int last) override;
    void NodesInserted(TTreeNode* parent, int first, int last) override;
    void NodesAboutToBeRemoved(TTreeNode* parent, int first, int last) override;
    void NodesRemoved(TTreeNode* parent, int first, int last) override;
    void LayoutAboutToBeChanged(TTreeNode* parent) override;
    void LayoutChanged(TTreeNode* parent) override;
    void NodeChanged(TTreeNode* node) override;
    void UpdateBegun() override;
    void UpdateEnded() override;

signals:
    // The core changed a node's expanded state; the view follows it.
    void NodeExpandedChanged(const QModelIndex& index, bool expanded);

private:
    TTreeNodes* m_nodes;
    std::vector<QIcon> m_images;
    QModelIndexList m_layoutPersistent;
    std::vector<TTreeNode*> m_layoutNodes;
    TTreeNode* m_held = nullptr;
    // node is the held root or lies below it.
    bool WithinHeld(const TTreeNode* node) const;

    // The open batch: nodes added that the views know nothing of, the known
    // parents they were added to, whether rows of known nodes moved (an
    // insertion before existing rows), and new nodes that are expanded.
    struct TBatch {
        bool Open = false;
        std::unordered_set<const TTreeNode*> New;
        std::unordered_set<TTreeNode*> ParentSet;
        std::vector<TTreeNode*> Parents;
        bool TopLevel = false;
        bool Shifted = false;
        std::vector<TTreeNode*> Expanded;
        bool Pending() const { return TopLevel || !Parents.empty(); }
    } m_batch;
    // Tells the views what the batch added so far; the batch stays open.
    void AnnounceBatch();
    // The rows below node show in a view: it and every node above it are
    // expanded (the top level always shows).
    static bool RowsShown(const TTreeNode* node);
    void EmitLayoutAboutToBeChanged(TTreeNode* parent);
    void EmitLayoutChanged(TTreeNode* parent);
};
