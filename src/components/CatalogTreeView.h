// The main window's catalog tree: a view over TCatalogTreeModel with bold
// nodes, the selected image, a sort that reaches every level and scrolling
// when the pointer nears an edge.
#pragma once

#include "components/CatalogTreeModel.h"

#include <QTreeView>
#include <functional>

enum TSortType { stNone, stData, stText, stBoth };

class THETreeView : public QTreeView {
    Q_OBJECT
public:
    explicit THETreeView(QWidget* parent = nullptr);

    void SetTreeModel(TCatalogTreeModel* model);
    TCatalogTreeModel* TreeModel() const { return m_model; }

    // Node comparison of stData sorting; negative, zero or positive.
    std::function<int(TTreeNode* a, TTreeNode* b)> OnCompare;
    std::function<void(TTreeNode* node)> OnChange; // selection moved to node (or nil)
    // Each time a node is expanded by the user or the program; the main
    // window loads subfolders here. Children it adds show at once.
    std::function<void(TTreeNode* node)> OnExpanding;
    // Numpad "*": node and everything below it are about to be expanded; the
    // main window loads every level here, at once. Unset, OnExpanding is
    // called for each node of the subtree.
    std::function<void(TTreeNode* node)> OnExpandingAll;
    // Expands node and every node below it that has children, with one
    // layout of the view for all of them.
    void ExpandAll(TTreeNode* node);

    // Labels edited in place: F2 (through EditLabel) or a slow second click
    // on the selected node. CanEditLabel names the nodes whose labels can be
    // edited at all (asked often, quietly); OnEditing may still refuse an
    // edit as it starts, and tell the user why; OnEdited gets the text typed
    // when the edit is accepted (Esc leaves the label alone) and gives the
    // node its final text.
    std::function<bool(const TTreeNode* node)> CanEditLabel;
    std::function<bool(TTreeNode* node)> OnEditing;
    std::function<void(TTreeNode* node, const QString& text)> OnEdited;
    int MaxLabelLength = 0; // characters the editor takes; 0: no limit
    // Starts editing the node's label; false when it is not edited.
    bool EditLabel(TTreeNode* node);

    // Nodes dragged with the left button. With a handler set, a left press
    // on a node the model lets drag, followed by a move past the system's
    // drag distance, hands the drag of the selected node to the handler,
    // which runs it.
    void SetOnStartDrag(std::function<void()> handler);

    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType value);
    bool AutoScroll = false;

    void SetNodeBold(TTreeNode* node, bool bold);
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    // Sorts the top level and then every node's children, depth first, with
    // compare (nullptr: the nodes' texts, case-sensitive, by the locale).
    bool CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare);
    // Sorts one node's direct children.
    void SortChildren(TTreeNode* node, const std::function<int(TTreeNode*, TTreeNode*)>& compare);

    static int DefaultCompare(TTreeNode* a, TTreeNode* b);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    TCatalogTreeModel* m_model = nullptr;
    std::function<void()> m_onStartDrag;
    TSortType m_sortType = stNone;
    bool m_focusedByPress = false; // a mouse press gave the focus, and comes next
    bool m_pressFocused = false;   // the view had the focus before its last press
    bool m_expandingAll = false;   // ExpandAll loaded the subtree already
};
