// The catalog tree: catalogs at the top, disks below them, folders below
// disks and folders. It owns nothing but its nodes; the records hang from
// Data. Views follow it through TTreeObserver, the way a Qt model follows
// its data, so the tree itself stays headless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TItemHeader;
class TTreeNodes;

class TTreeNode {
public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // The record this node stands for (catalog, disk or folder); not owned.
    TItemHeader* Data = nullptr;

    const std::string& Text() const { return m_text; }
    void SetText(std::string_view text);

    TTreeNode* Parent() const { return m_parent; } // nullptr for a top-level node
    TTreeNodes* Owner() const { return m_owner; }
    int Count() const { return int(m_children.size()); }
    TTreeNode* Item(int index) const { return m_children[size_t(index)]; }
    const std::vector<TTreeNode*>& Children() const { return m_children; }
    int Index() const { return m_index; } // position among its siblings, O(1)
    int Level() const;                    // 0 for a top-level node
    TTreeNode* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;

    // Whether the node shows an expand button; true whenever it has children.
    bool HasChildren() const { return m_hasChildren || !m_children.empty(); }
    void SetHasChildren(bool value);
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    bool Bold() const { return m_bold; }
    void SetBold(bool value);
    int ImageIndex() const { return m_imageIndex; }
    int SelectedIndex() const { return m_selectedIndex; }
    void SetImageIndex(int value);
    void SetSelectedIndex(int value);

    // Deletes every child (and their subtrees).
    void DeleteChildren();
    // Sorts the children in place with a strict weak ordering; stable.
    template <class Less> void SortChildren(Less less);
    // Moves this node to be a child of newParent at index (-1: last).
    void MoveTo(TTreeNode* newParent, int index = -1);

private:
    friend class TTreeNodes;
    TTreeNode() = default;
    ~TTreeNode() = default;
    void Renumber(int from);
    void ReorderChildren(std::vector<TTreeNode*>&& ordered);

    std::string m_text;
    TTreeNode* m_parent = nullptr;
    TTreeNodes* m_owner = nullptr;
    std::vector<TTreeNode*> m_children;
    int m_index = 0;
    int16_t m_imageIndex = -1;
    int16_t m_selectedIndex = -1;
    bool m_hasChildren = false;
    bool m_expanded = false;
    bool m_bold = false;
};

// What a view needs to follow the tree; parent nullptr is the top level.
class TTreeObserver {
public:
    virtual ~TTreeObserver() = default;
    virtual void NodesAboutToBeInserted(TTreeNode* parent, int first, int last) = 0;
    virtual void NodesInserted(TTreeNode* parent, int first, int last) = 0;
    virtual void NodesAboutToBeRemoved(TTreeNode* parent, int first, int last) = 0;
    virtual void NodesRemoved(TTreeNode* parent, int first, int last) = 0;
    // The order of parent's children is about to change / has changed
    // (sorting, moving); nodes keep their identity.
    virtual void LayoutAboutToBeChanged(TTreeNode* parent) = 0;
    virtual void LayoutChanged(TTreeNode* parent) = 0;
    // Text, image, bold, expand button or expanded state changed.
    virtual void NodeChanged(TTreeNode* node) = 0;
    // Around a batch of changes (TTreeNodes::BeginUpdate / EndUpdate, not
    // nested): an observer may gather what it hears in between and pass it
    // on once at the end.
    virtual void UpdateBegun() {}
    virtual void UpdateEnded() {}
};

class TTreeNodes {
public:
    TTreeNodes() = default;
    ~TTreeNodes();
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    int Count() const { return int(m_top.size()); } // top-level nodes
    TTreeNode* Item(int index) const { return m_top[size_t(index)]; }
    const std::vector<TTreeNode*>& TopLevel() const { return m_top; }
    const std::vector<TTreeNode*>& ChildrenOf(const TTreeNode* parent) const {
        return parent ? parent->m_children : m_top;
    }
    // Total number of nodes in the tree.
    size_t NodeCount() const { return m_nodeCount; }

    // Adds a node as the last child of parent (nullptr: top level).
    TTreeNode* AddChild(TTreeNode* parent, std::string_view text, TItemHeader* data = nullptr);
    // Inserts a node at index among parent's children.
    TTreeNode* InsertChild(TTreeNode* parent, int index, std::string_view text,
                           TItemHeader* data = nullptr);
    // Moves every top-level node of other, with its subtree, to the end of
    // parent's children here, announced as one insertion. A large subtree is
    // built in a tree that no view follows and shown at once: a view told of
    // each node as it comes looks each one up among its rows.
    void TakeTopLevel(TTreeNode* parent, TTreeNodes& other);
    // Deletes a node and its subtree. Records are not freed here: the code
    // that owns them frees them first (closing a catalog).
    void Delete(TTreeNode* node);
    void Clear();

    // A batch of changes (loading a folder level or a whole subtree, copying
    // a disk): the observer hears of it as one. Calls nest; only the
    // outermost pair reaches the observer.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateDepth > 0; }

    // An observer set or taken away inside a batch hears its end or its
    // beginning.
    void SetObserver(TTreeObserver* observer);
    TTreeObserver* Observer() const { return m_observer; }

    // Checks parent links, sibling indices and the node count; for tests.
    bool IsConsistent() const;

private:
    friend class TTreeNode;
    std::vector<TTreeNode*>& ChildList(TTreeNode* parent) {
        return parent ? parent->m_children : m_top;
    }
    void FreeSubtree(TTreeNode* node);
    void RenumberList(std::vector<TTreeNode*>& list, int from);

    std::vector<TTreeNode*> m_top;
    TTreeObserver* m_observer = nullptr;
    size_t m_nodeCount = 0;
    int m_updateDepth = 0;
};

// BeginUpdate for the life of a scope, EndUpdate also when it throws.
class TTreeUpdate {
public:
    explicit TTreeUpdate(TTreeNodes& nodes) : m_nodes(nodes) { m_nodes.BeginUpdate(); }
    ~TTreeUpdate() { m_nodes.EndUpdate(); }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TTreeNodes& m_nodes;
};

template <class Less> void TTreeNode::SortChildren(Less less) {
    std::vector<TTreeNode*> ordered = m_children;
    std::stable_sort(ordered.begin(), ordered.end(), less);
    ReorderChildren(std::move(ordered));
}
