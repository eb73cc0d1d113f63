/*
 * Keeps the catalog tree as vectors of child pointers, with each node holding its parent, its
 * owning TTreeNodes and its index among its siblings, so sibling steps need no search. Every
 * structural change is bracketed by an about-to call and a done call on the observer, with the
 * change made in between. Each touched list is then renumbered from the first shifted position.
 * TTreeNodes counts the nodes it holds and frees subtrees without recursion. BeginUpdate and
 * EndUpdate keep a depth, so only the outermost pair reaches the observer.
 */
#include "core/TreeNode.h"

#include <algorithm>
#include <cassert>

void TTreeNode::SetText(std::string_view text) {
    // An equal text changes nothing and sends no NodeChanged.
    if (m_text == text) return;
    m_text.assign(text);
    if (m_owner->m_observer) m_owner->m_observer->NodeChanged(this);
}

// Counts parent links up to the top, so the cost grows with depth: a node under a top-level node
// is at level 1.
int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& list = m_owner->ChildrenOf(m_parent);
    // RenumberList keeps m_index current, so the next sibling is found by position; the last child
    // gives nullptr.
    return size_t(m_index + 1) < list.size() ? list[size_t(m_index + 1)] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    return m_index > 0 ? m_owner->ChildrenOf(m_parent)[size_t(m_index - 1)] : nullptr;
}

// The return leaves the calling setter, so an unchanged value sends no NodeChanged. The comparison
// is with the value already converted, the int16_t for the image indices.
#define NOTIFY_CHANGED(field, value)                                                               \
    do {                                                                                           \
        if (field == (value)) return;                                                              \
        field = (value);                                                                           \
        if (m_owner->m_observer) m_owner->m_observer->NodeChanged(this);                           \
    } while (0)

void TTreeNode::SetHasChildren(bool value) {
    NOTIFY_CHANGED(m_hasChildren, value);
}
void TTreeNode::SetExpanded(bool value) {
    NOTIFY_CHANGED(m_expanded, value);
}
void TTreeNode::SetBold(bool value) {
    NOTIFY_CHANGED(m_bold, value);
}
void TTreeNode::SetImageIndex(int value) {
    NOTIFY_CHANGED(m_imageIndex, int16_t(value));
}
void TTreeNode::SetSelectedIndex(int value) {
    NOTIFY_CHANGED(m_selectedIndex, int16_t(value));
}

#undef NOTIFY_CHANGED

void TTreeNode::DeleteChildren() {
    if (m_children.empty()) return;
    TTreeObserver* observer = m_owner->m_observer;
    const int last = Count() - 1;
    // The whole range 0..Count()-1 is announced once, not child by child.
    if (observer) observer->NodesAboutToBeRemoved(this, 0, last);
    std::vector<TTreeNode*> doomed;
    // The children are taken out before any is freed, so the node already shows no children while
    // they are destroyed.
    doomed.swap(m_children);
    for (TTreeNode* child : doomed)
        m_owner->FreeSubtree(child);
    if (observer) observer->NodesRemoved(this, 0, last);
}

void TTreeNode::Renumber(int from) {
    m_owner->RenumberList(m_children, from);
}

void TTreeNode::ReorderChildren(std::vector<TTreeNode*>&& ordered) {
    TTreeObserver* observer = m_owner->m_observer;
    if (observer) observer->LayoutAboutToBeChanged(this);
    m_children = std::move(ordered);
    // Any position may have changed, so all indices are rewritten from 0.
    Renumber(0);
    if (observer) observer->LayoutChanged(this);
}

void TTreeNode::MoveTo(TTreeNode* newParent, int index) {
    TTreeNodes* owner = m_owner;
    for (TTreeNode* p = newParent; p; p = p->m_parent)
        assert(p != this && "a node cannot move below itself");
    auto& from = owner->ChildList(m_parent);
    TTreeObserver* observer = owner->m_observer;
    const int oldIndex = m_index;
    if (observer) observer->NodesAboutToBeRemoved(m_parent, oldIndex, oldIndex);
    // Removal is completed and announced before the insertion starts. When newParent is the old
    // parent, index counts in the shortened list: moving child 1 of [a,b,c] to index 2 leaves
    // [a,c], then inserts at 2, giving [a,c,b].
    from.erase(from.begin() + oldIndex);
    owner->RenumberList(from, oldIndex);
    TTreeNode* oldParent = m_parent;
    if (observer) observer->NodesRemoved(oldParent, oldIndex, oldIndex);

    auto& to = owner->ChildList(newParent);
    if (index < 0 || size_t(index) > to.size()) index = int(to.size());
    if (observer) observer->NodesAboutToBeInserted(newParent, index, index);
    m_parent = newParent;
    to.insert(to.begin() + index, this);
    owner->RenumberList(to, index);
    if (observer) observer->NodesInserted(newParent, index, index);
}

TTreeNodes::~TTreeNodes() {
    // The observer is dropped first, so the Clear during destruction sends it nothing.
    m_observer = nullptr;
    Clear();
}

void TTreeNodes::SetObserver(TTreeObserver* observer) {
    if (observer == m_observer) return;
    // Within a batch the old observer hears its end and the new one its beginning, so each hears a
    // matched pair.
    if (m_updateDepth > 0 && m_observer) m_observer->UpdateEnded();
    m_observer = observer;
    if (m_updateDepth > 0 && m_observer) m_observer->UpdateBegun();
}

void TTreeNodes::BeginUpdate() {
    if (m_updateDepth++ == 0 && m_observer) m_observer->UpdateBegun();
}

void TTreeNodes::EndUpdate() {
    // An EndUpdate with no batch open is ignored, and the depth does not go negative.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_observer) m_observer->UpdateEnded();
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::string_view text, TItemHeader* data) {
    return InsertChild(parent, int(ChildList(parent).size()), text, data);
}

TTreeNode* TTreeNodes::InsertChild(TTreeNode* parent, int index, std::string_view text,
                                   TItemHeader* data) {
    auto& list = ChildList(parent);
    if (index < 0 || size_t(index) > list.size()) index = int(list.size());
    if (m_observer) m_observer->NodesAboutToBeInserted(parent, index, index);
    auto* node = new TTreeNode;
    node->m_text.assign(text);
    node->m_parent = parent;
    node->m_owner = this;
    node->Data = data;
    list.insert(list.begin() + index, node);
    // The siblings after the new node shift up by one, and renumbering from index rewrites exactly
    // those.
    RenumberList(list, index);
    ++m_nodeCount;
    if (m_observer) m_observer->NodesInserted(parent, index, index);
    return node;
}

void TTreeNodes::TakeTopLevel(TTreeNode* parent, TTreeNodes& other) {
    assert(&other != this && (!parent || parent->m_owner == this));
    if (other.m_top.empty()) return;
    auto& list = ChildList(parent);
    // The one allocation comes first: a failure leaves both trees as they were.
    list.reserve(list.size() + other.m_top.size());
    // The moved roots take positions first..last at the end of the list: three roots added after
    // two children give 2..4.
    const int first = int(list.size());
    const int last = first + int(other.m_top.size()) - 1;
    if (m_observer) m_observer->NodesAboutToBeInserted(parent, first, last);
    for (TTreeNode* root : other.m_top) {
        root->m_parent = parent;
        list.push_back(root);
        // Every node below takes this tree as its owner; the walk follows
        // the parent links and sibling indices, so it needs no stack.
        for (TTreeNode* n = root; n;) {
            n->m_owner = this;
            if (!n->m_children.empty()) {
                n = n->m_children.front();
                continue;
            }
            // From a leaf, climbs while the node is its parent's last child. Reaching root ends
            // this subtree; otherwise the walk steps to the next sibling.
            while (n != root && size_t(n->m_index) + 1 >= n->m_parent->m_children.size())
                n = n->m_parent;
            n = n == root ? nullptr : n->m_parent->m_children[size_t(n->m_index) + 1];
        }
    }
    RenumberList(list, first);
    m_nodeCount += other.m_nodeCount;
    other.m_nodeCount = 0;
    // other is left with no nodes and a count of 0, and its own observer is not called.
    other.m_top.clear();
    if (m_observer) m_observer->NodesInserted(parent, first, last);
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node) return;
    TTreeNode* parent = node->m_parent;
    auto& list = ChildList(parent);
    const int index = node->m_index;
    if (m_observer) m_observer->NodesAboutToBeRemoved(parent, index, index);
    // The node leaves its list before its subtree is freed, and NodesRemoved comes only after
    // both.
    list.erase(list.begin() + index);
    RenumberList(list, index);
    FreeSubtree(node);
    if (m_observer) m_observer->NodesRemoved(parent, index, index);
}

void TTreeNodes::Clear() {
    if (m_top.empty()) return;
    const int last = int(m_top.size()) - 1;
    if (m_observer) m_observer->NodesAboutToBeRemoved(nullptr, 0, last);
    std::vector<TTreeNode*> doomed;
    // As in DeleteChildren, the top level is emptied before any node is freed.
    doomed.swap(m_top);
    for (TTreeNode* node : doomed)
        FreeSubtree(node);
    if (m_observer) m_observer->NodesRemoved(nullptr, 0, last);
}

void TTreeNodes::FreeSubtree(TTreeNode* node) {
    // Iterative, so that a deep folder chain cannot exhaust the stack.
    std::vector<TTreeNode*> pending{node};
    while (!pending.empty()) {
        TTreeNode* n = pending.back();
        pending.pop_back();
        // A node's children are pushed before the node is deleted, since its vector dies with it;
        // the count drops by one per freed node.
        pending.insert(pending.end(), n->m_children.begin(), n->m_children.end());
        delete n;
        --m_nodeCount;
    }
}

void TTreeNodes::RenumberList(std::vector<TTreeNode*>& list, int from) {
    for (size_t i = size_t(from); i < list.size(); ++i)
        list[i]->m_index = int(i);
}

bool TTreeNodes::IsConsistent() const {
    size_t seen = 0;
    // Walks every list from the top level down and checks each node against the list that holds
    // it. The total must equal m_nodeCount, so a node that is lost or reachable twice makes the
    // check fail.
    std::vector<std::pair<const TTreeNode*, const std::vector<TTreeNode*>*>> pending{
        {nullptr, &m_top}};
    while (!pending.empty()) {
        auto [parent, list] = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < list->size(); ++i) {
            const TTreeNode* n = (*list)[i];
            if (n->m_parent != parent || n->m_owner != this || n->m_index != int(i)) return false;
            ++seen;
            pending.emplace_back(n, &n->m_children);
        }
    }
    return seen == m_nodeCount;
}
