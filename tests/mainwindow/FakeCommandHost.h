// A main window reduced to what the catalog commands ask of it: a selected
// node, which control is active, and a main list of records (".." first for
// anything below a catalog, then the child nodes' records, then the files).
#pragma once

#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

#include <set>
#include <vector>

// Serves TCommandHost from public fields that tests set and read afterwards, and observes the tree
// so that removing nodes moves the selection the way the tree view does.
class TFakeCommandHost : public TCommandHost, public TTreeObserver {
public:
    // m_back is the ".." row; rows are told apart by its address, not by its contents.
    explicit TFakeCommandHost(TTreeNodes& tree) : m_tree(tree) {
        tree.SetObserver(this);
        m_back.KindFlags = 0;
        m_back.Node = nullptr;
    }
    // Unregisters so the tree never calls back into a destroyed host.
    ~TFakeCommandHost() override { m_tree.SetObserver(nullptr); }

    // Selects node in the tree and lists it.
    void Select(TTreeNode* node) {
        Selected = node;
        Rows.clear();
        SelectedRows.clear();
        Focused = -1;
        // With nothing selected, the list shows the top-level nodes' records and has no ".." row.
        if (!node) {
            for (TTreeNode* top : m_tree.TopLevel())
                Rows.push_back(top->Data);
            return;
        }
        // Only a node with a parent gets a ".." row first. For a disk under a catalog, Rows is
        // {&m_back, its folders' records, its files}, so row 0 is the back row.
        if (node->Parent()) Rows.push_back(&m_back);
        for (TTreeNode* child : node->Children())
            Rows.push_back(child->Data);
        // Files hang off the node's record as a list linked through Next.
        if (node->Data)
            for (TFileRecord* f = node->Data->Next; f; f = static_cast<TFileRecord*>(f->Next))
                Rows.push_back(f);
    }
    // Focuses (and selects) the row of record in the list; the list becomes active.
    void FocusRecord(const TItemHeader* record) {
        for (int i = 0; i < int(Rows.size()); ++i)
            if (Rows[size_t(i)] == record) {
                Focused = i;
                SelectedRows = {i};
                TreeActive = false;
                return;
            }
        // An unknown record fails the test and leaves focus and selection as they were.
        ADD_FAILURE() << "no such row";
    }
    // Takes row 0 to be the ".." row, so the selected node must have a parent.
    void FocusBackRow() {
        Focused = 0;
        SelectedRows = {0};
        TreeActive = false;
    }

    TTreeNodes& Tree() override { return m_tree; }
    TTreeNode* SelectedNode() const override { return Selected; }
    void SelectNode(TTreeNode* node) override { Select(node); }
    bool TreeIsActiveControl() const override { return TreeActive; }
    bool ListIsActiveControl() const override { return !TreeActive; }
    void FocusTree() override { TreeActive = true; }
    int ListRowCount() const override { return int(Rows.size()); }
    int FocusedRow() const override { return Focused; }
    TItemHeader* RowRecord(int row) const override {
        // Out-of-range rows and the ".." row both give nullptr.
        return row >= 0 && row < int(Rows.size()) && !IsBackRow(row) ? Rows[size_t(row)] : nullptr;
    }
    bool IsBackRow(int row) const override {
        return row >= 0 && row < int(Rows.size()) && Rows[size_t(row)] == &m_back;
    }
    // Disks are listed exactly when the selected node is top level.
    bool ListShowsDisks() const override { return Selected && !Selected->Parent(); }
    bool AnySelectedRecord(const std::function<bool(const TItemHeader*)>& test) const override {
        for (int row : SelectedRows)
            if (!IsBackRow(row) && test(Rows[size_t(row)])) return true;
        return false;
    }
    // Rows after the removed one shift up, so focus and selection are cleared rather than left
    // pointing at the wrong rows.
    void RemoveListRow(int row) override {
        Rows.erase(Rows.begin() + row);
        RemovedRows.push_back(row);
        Focused = -1;
        SelectedRows.clear();
    }
    int ViewStyle() const override { return Style; }
    void EditNodeText(TTreeNode* node) override { EditedNodes.push_back(node); }
    void EditRowText(int row) override { EditedRows.push_back(row); }
    bool UpdatesAllowed() const override { return Allowed; }
    // Relists the node, which also resets focus and selection.
    void TreeChanged(TTreeNode* node) override {
        ++TreeChanges;
        Select(node);
    }
    void RepaintLists() override { ++Repaints; }
    void UpdateStatusBar() override { ++StatusUpdates; }
    void SortTreeChildren(TTreeNode* parent) override { SortedParents.push_back(parent); }
    void SortFileList() override { ++FileListSorts; }
    QObject* CommandRoot() override { return &Root; }

    // A deleted selection moves to the parent, as the tree view does.
    void NodesAboutToBeInserted(TTreeNode*, int, int) override {}
    void NodesInserted(TTreeNode*, int, int) override {}
    // Walks up from the selection; if it or any ancestor is a child of parent within first..last,
    // the selection moves to parent. Example: Selected is a folder at index 2 under a disk, and
    // children 1..3 are removed, so m_newSelection becomes the disk.
    void NodesAboutToBeRemoved(TTreeNode* parent, int first, int last) override {
        for (TTreeNode* n = Selected; n; n = n->Parent())
            if (n->Parent() == parent && n->Index() >= first && n->Index() <= last) {
                m_reselect = true;
                m_newSelection = parent;
            }
    }
    // Relists even when the selection survives, since Rows may still hold records of removed
    // nodes.
    void NodesRemoved(TTreeNode*, int, int) override {
        if (m_reselect)
            Select(m_newSelection);
        else
            Select(Selected);
        // Reset so the next removal starts undecided.
        m_reselect = false;
    }
    void LayoutAboutToBeChanged(TTreeNode*) override {}
    void LayoutChanged(TTreeNode*) override {}
    void NodeChanged(TTreeNode*) override {}

    TTreeNode* Selected = nullptr;
    bool TreeActive = true;
    std::vector<TItemHeader*> Rows;
    std::set<int> SelectedRows;
    int Focused = -1;
    int Style = 3;
    bool Allowed = true;
    std::vector<TTreeNode*> EditedNodes;
    std::vector<int> EditedRows;
    std::vector<int> RemovedRows;
    std::vector<TTreeNode*> SortedParents;
    int TreeChanges = 0, Repaints = 0, StatusUpdates = 0, FileListSorts = 0;
    QObject Root;

private:
    TTreeNodes& m_tree;
    TItemHeader m_back{};
    bool m_reselect = false;
    TTreeNode* m_newSelection = nullptr;
};
