#include "components/CatalogTreeView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// Shows a node's selected image while it is selected.
class TSelectedImageDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            const QVariant icon = index.data(TCatalogTreeModel::SelectedIconRole);
            if (icon.isValid()) option->icon = icon.value<QIcon>();
        }
    }
};
} // namespace

THETreeView::THETreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(SingleSelection);
    // A click on the selected node edits its label once the time for a
    // double click has passed (a double click expands it instead).
    setEditTriggers(SelectedClicked);
    setItemDelegate(new TSelectedImageDelegate(this));
}

void THETreeView::SetTreeModel(TCatalogTreeModel* model) {
    m_model = model;
    setModel(model);
    model->LabelEditable = [this](const TTreeNode* node) {
        return CanEditLabel && CanEditLabel(node);
    };
    model->LabelEdited = [this](TTreeNode* node, const QString& text) {
        if (OnEdited) OnEdited(node, text);
    };
    connect(model, &TCatalogTreeModel::NodeExpandedChanged, this,
            [this](const QModelIndex& index, bool expanded) {
                if (index.isValid() && isExpanded(index) != expanded) setExpanded(index, expanded);
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        TTreeNode* node = m_model->NodeOf(index);
        if (!node) return;
        // Qt has no signal before an expansion; children added now are
        // inserted into the open branch, which the node must already call
        // open: the model tells the view only of rows in open branches.
        node->SetExpanded(true);
        if (OnExpanding && !m_expandingAll) OnExpanding(node);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TTreeNode* node = m_model->NodeOf(index)) node->SetExpanded(false);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (OnChange) OnChange(m_model->NodeOf(current));
            });
}

void THETreeView::SetSortType(TSortType value) {
    if (value == m_sortType) return;
    m_sortType = value;
    if (((value == stData || value == stBoth) && OnCompare) || value == stText || value == stBoth)
        CustomSort(nullptr);
}

void THETreeView::SetNodeBold(TTreeNode* node, bool bold) {
    if (node) node->SetBold(bold);
}

TTreeNode* THETreeView::Selected() const {
    return m_model ? m_model->NodeOf(currentIndex()) : nullptr;
}

void THETreeView::SetSelected(TTreeNode* node) {
    if (!m_model) return;
    const QModelIndex index = m_model->IndexOf(node);
    setCurrentIndex(index);
    if (index.isValid()) scrollTo(index);
}

bool THETreeView::EditLabel(TTreeNode* node) {
    if (!m_model || !node) return false;
    const QModelIndex index = m_model->IndexOf(node);
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable)) return false;
    setCurrentIndex(index);
    scrollTo(index);
    return edit(index, AllEditTriggers, nullptr) && indexWidget(index);
}

void THETreeView::focusInEvent(QFocusEvent* event) {
    // The press that gives the focus comes after it.
    m_focusedByPress = event->reason() == Qt::MouseFocusReason;
    QTreeView::focusInEvent(event);
}

void THETreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Asterisk && m_model) {
        if (TTreeNode* node = m_model->NodeOf(currentIndex())) ExpandAll(node);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void THETreeView::ExpandAll(TTreeNode* node) {
    if (!m_model || !node) return;
    auto subtree = [node](const std::function<void(TTreeNode*)>& visit) {
        // A node before its children, and its children read after the visit:
        // the visit may load them.
        std::vector<TTreeNode*> pending{node};
        while (!pending.empty()) {
            TTreeNode* n = pending.back();
            pending.pop_back();
            visit(n);
            for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it)
                pending.push_back(*it);
        }
    };
    {
        // The views hear of the loaded nodes once.
        TTreeUpdate batch(*m_model->Nodes());
        if (OnExpandingAll)
            OnExpandingAll(node);
        else if (OnExpanding)
            subtree(OnExpanding);
    }
    // With a layout pending, each expansion below only marks its node; the
    // one layout comes when the event loop runs.
    scheduleDelayedItemsLayout();
    m_expandingAll = true;
    subtree([this](TTreeNode* n) {
        if (n->HasChildren()) setExpanded(m_model->IndexOf(n), true);
    });
    m_expandingAll = false;
}

void THETreeView::mousePressEvent(QMouseEvent* event) {
    m_pressFocused = !m_focusedByPress;
    m_focusedByPress = false;
    QTreeView::mousePressEvent(event);
}

void THETreeView::SetOnStartDrag(std::function<void()> handler) {
    m_onStartDrag = std::move(handler);
    // The view's own drag start: it also ends the press the drag takes the
    // release of, so that the next click is a click again.
    setDragEnabled(bool(m_onStartDrag));
}

void THETreeView::startDrag(Qt::DropActions) {
    if (m_onStartDrag) m_onStartDrag();
}

bool THETreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A click that brings the focus back to the tree edits nothing.
    if (trigger == SelectedClicked && !m_pressFocused) return false;
    // A slow second click only arms a timer that edits later (the edit that
    // really starts comes here again with AllEditTriggers).
    if (trigger != AllEditTriggers) return QTreeView::edit(index, trigger, event);
    TTreeNode* node = m_model ? m_model->NodeOf(index) : nullptr;
    // Refused: the request is dealt with, nothing is edited.
    if (!node || (OnEditing && !OnEditing(node))) return true;
    if (!QTreeView::edit(index, trigger, event)) return false;
    // The whole name is selected, so that typing replaces it.
    if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index))) {
        if (MaxLabelLength > 0) editor->setMaxLength(MaxLabelLength);
        editor->selectAll();
    }
    return true;
}

int THETreeView::DefaultCompare(TTreeNode* a, TTreeNode* b) {
    return QString::fromStdString(a->Text()).localeAwareCompare(QString::fromStdString(b->Text()));
}

void THETreeView::SortChildren(TTreeNode* node,
                               const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
    if (!node || node->Count() < 2) return;
    const auto& cmp = compare ? compare : DefaultCompare;
    node->SortChildren([&](TTreeNode* a, TTreeNode* b) { return cmp(a, b) < 0; });
}

bool THETreeView::CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
    if (!m_model) return false;
    const std::function<int(TTreeNode*, TTreeNode*)> cmp = compare ? compare : DefaultCompare;
    m_model->SortTopLevel([&](TTreeNode* a, TTreeNode* b) { return cmp(a, b) < 0; });
    std::vector<TTreeNode*> stack(m_model->Nodes()->TopLevel().rbegin(),
                                  m_model->Nodes()->TopLevel().rend());
    while (!stack.empty()) {
        TTreeNode* node = stack.back();
        stack.pop_back();
        SortChildren(node, cmp);
        for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
            stack.push_back(*it);
    }
    return true;
}

void THETreeView::mouseMoveEvent(QMouseEvent* event) {
    if (AutoScroll) {
        const int m = std::abs(fontMetrics().height() / 2);
        const int v = verticalScrollBar()->maximum() > verticalScrollBar()->minimum() ? 16 : 0;
        const int h = horizontalScrollBar()->maximum() > horizontalScrollBar()->minimum() ? 16 : 0;
        const QPoint p = event->position().toPoint();
        const QSize client = viewport()->size();
        if (p.y() < m)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (p.y() > client.height() - v - m)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (p.x() < m)
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        else if (p.x() > client.width() - h - m)
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    QTreeView::mouseMoveEvent(event);
}
