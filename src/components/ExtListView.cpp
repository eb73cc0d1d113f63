/*
 * Implements a virtual list control whose rows live outside it. A table model keeps only a row
 * count and a column set, and asks the owner's OnVMGetItemInfo callback for each cell's text or
 * image when a view needs it. A details tree view and an icon list view share that model and one
 * selection model inside a stacked widget, and SetViewStyle picks the one shown. Both views hand
 * type-ahead, mouse presses, edits, paints and drag starts to the owner's Do* methods, which turn
 * them into the owner's callbacks. Header resizes are written back into the column set.
 */
#include "components/ExtListView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

// --- Model ---

TExtListModel::TExtListModel(TExtListView* owner) : QAbstractTableModel(owner), m_owner(owner) {}

// A flat list: only the invisible root has rows, m_count of them, and no row data is stored here.
int TExtListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

int TExtListModel::columnCount(const QModelIndex& parent) const {
    // The icon styles show column 0 even before columns are set.
    return parent.isValid() ? 0 : std::max(1, int(m_columns.size()));
}

QVariant TExtListModel::data(const QModelIndex& index, int role) const {
    // Every value comes from OnVMGetItemInfo; without that callback, or for a row past m_count,
    // the cell is empty.
    if (!index.isValid() || index.row() >= m_count || !m_owner->OnVMGetItemInfo) return {};
    const int row = index.row();
    const int column = index.column();
    // The edit role returns the same text for column 0, so the label editor opens with the shown
    // name.
    if (role == Qt::DisplayRole || (role == Qt::EditRole && column == 0)) {
        int image = -1, param = 0, state = 0, indent = 0;
        QString text;
        // Only vmText is asked for; the other out-values are passed for the callback to fill and
        // are not used.
        m_owner->OnVMGetItemInfo(m_owner, row, column, vmText, image, param, state, indent, text);
        return text;
    }
    if (role == Qt::DecorationRole) {
        // Images in columns other than the label need lvxSubItemImages.
        if (column != 0 && !(m_owner->ExtendedStyles() & lvxSubItemImages)) return {};
        int image = -1, param = 0, state = 0, indent = 0;
        QString text;
        m_owner->OnVMGetItemInfo(m_owner, row, column, vmImage, image, param, state, indent, text);
        if (image < 0) return {};
        // The icon style asks for the large image, the other styles for the small one; a null icon
        // gives no decoration.
        const QIcon icon = m_owner->ImageIcon(image, m_owner->ViewStyle() == vsIcon);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    // Alignment comes from the column set; a column beyond it, such as column 0 before SetColumns,
    // keeps the view's default.
    if (role == Qt::TextAlignmentRole && column < int(m_columns.size()))
        return QVariant::fromValue(m_columns[size_t(column)].Alignment | Qt::AlignVCenter);
    return {};
}

QVariant TExtListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size())) return {};
    if (role == Qt::DisplayRole) return m_columns[size_t(section)].Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[size_t(section)].Alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TExtListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the label column can be edited, and only for rows where CanEditLabel agrees.
    if (index.column() == 0 && index.row() < m_count && m_owner->CanEditLabel &&
        m_owner->CanEditLabel(m_owner, index.row()))
        flags |= Qt::ItemIsEditable;
    // Rows can be dragged only while DragsRows holds.
    if (m_owner->DragsRows()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

bool TExtListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Edits are not stored: the new label goes to OnEdited, and true tells the view the commit was
    // taken. The next data() call shows whatever the callback reports then.
    if (!index.isValid() || index.column() != 0 || index.row() >= m_count || role != Qt::EditRole ||
        !m_owner->OnEdited)
        return false;
    m_owner->OnEdited(m_owner, index.row(), value.toString());
    return true;
}

// A negative count becomes 0. With reset the views lose their selection and current row; without
// it rows are added or removed at the end only, so the remaining rows keep their state. For
// example, going from 10 to 7 removes rows 7..9.
void TExtListModel::SetCount(int count, bool reset) {
    count = std::max(0, count);
    if (reset) {
        beginResetModel();
        m_count = count;
        endResetModel();
    } else if (count > m_count) {
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    } else if (count < m_count) {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
}

// A reset, because any column may have changed.
void TExtListModel::SetColumns(const std::vector<TListColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// Called from the header's sectionResized, so a user's drag is kept as the column's stored width.
void TExtListModel::KeepWidth(int index, int width) {
    // A fitting mode (negative) and a hidden column (0) stay as they are.
    if (index >= 0 && index < int(m_columns.size()) && width > 0 &&
        m_columns[size_t(index)].Width > 0)
        m_columns[size_t(index)].Width = width;
}

// Replaces one column without a reset; only its header section is refreshed.
// TExtListView::SetColumn applies the width afterwards.
void TExtListModel::SetColumn(int index, const TListColumn& column) {
    if (index < 0 || index >= int(m_columns.size())) return;
    m_columns[size_t(index)] = column;
    emit headerDataChanged(Qt::Horizontal, index, index);
}

// --- Views ---

namespace {
// Uniform item sizes are measured on one sample row; the list view would take
// the last row, which is seldom painted, so row 0 stands in for every row.
class TFirstRowSizeDelegate : public QStyledItemDelegate {
public:
    explicit TFirstRowSizeDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // With a grid every cell takes the grid's size, so names get the
        // whole cell rather than the width of the first row's text.
        const QSize grid = m_view->gridSize();
        // The cell is 4 px narrower and 2 px lower than the grid, leaving a gap between
        // neighbours.
        if (grid.isValid()) return grid - QSize(4, 2);
        // Any row is sized like row 0 of the same column.
        return QStyledItemDelegate::sizeHint(option,
                                             index.row() == 0 ? index : index.siblingAtRow(0));
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Large icons: the caption centred under its icon, whatever the
        // column's alignment in the details.
        if (m_view->viewMode() != QListView::IconMode) return;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        // The caption box is as wide as its text: a short caption ("..")
        // is widened with fixed spaces to the icon's width, as a box of
        // its own rather than a dot under the icon.
        const QFontMetrics metrics(option->font);
        const QChar space(0x00A0);
        const int wanted = option->decorationSize.width();
        // Each pass adds one space on each side, for at most 8 passes, stopping once the caption
        // is at least as wide as the icon.
        for (int i = 0; i < 8 && metrics.horizontalAdvance(option->text) < wanted; ++i)
            option->text = space + option->text + space;
    }

private:
    // The list view this delegate sizes for; it is also the delegate's parent.
    QListView* m_view;
};
} // namespace

TExtDetailsView::TExtDetailsView(TExtListView* owner) : QTreeView(owner), m_owner(owner) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(ExtendedSelection);
    // Whole rows are selected, which ForEachSelectedRange and SelectedCount rely on.
    setSelectionBehavior(SelectRows);
    // A click on the selected row's label edits it once the time for a
    // double click has passed.
    setEditTriggers(SelectedClicked);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    // Fitting a column to its texts reads the visible rows only.
    header()->setResizeContentsPrecision(0);
}

// The view's own type-ahead would read every row's text; the owner asks OnVMFindItem instead.
void TExtDetailsView::keyboardSearch(const QString& search) {
    m_owner->DoKeyboardSearch(search);
}

void TExtDetailsView::mousePressEvent(QMouseEvent* event) {
    // The owner sees the press before the view changes focus, selection or current row.
    m_owner->DoMousePress(this, event);
    QTreeView::mousePressEvent(event);
}

bool TExtDetailsView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The view's own edit is wrapped in a lambda so that DoEdit decides whether it runs at all.
    return m_owner->DoEdit(this, index, trigger,
                           [&] { return QTreeView::edit(index, trigger, event); });
}

void TExtDetailsView::paintEvent(QPaintEvent* event) {
    // Before each paint the owner reports the visible rows to OnVMCacheHint, ahead of the data()
    // calls the paint makes.
    m_owner->DoCacheHint(this);
    QTreeView::paintEvent(event);
}

void TExtDetailsView::startDrag(Qt::DropActions) {
    // The view's default drag is replaced by the owner's handler; the drop actions offered are not
    // used.
    m_owner->DoStartDrag(this);
}

bool TExtDetailsView::viewportEvent(QEvent* event) {
    // Only tooltips are handled here: a cell gets one showing its full text when the text does not
    // fit.
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QRect cell = visualRect(index);
    QString text;
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = cell;
        // The cell's own column width, not the text's: what the delegate
        // would need to show the text whole.
        const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (needed > cell.width()) text = index.data(Qt::DisplayRole).toString();
    }
    // Over empty space or a cell whose text fits, any tooltip already shown is hidden.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Passing the cell keeps the tip up only while the pointer stays inside that cell.
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
        event->accept();
    }
    return true;
}

TExtIconView::TExtIconView(TExtListView* owner) : QListView(owner), m_owner(owner) {
    setUniformItemSizes(true);
    // With uniform sizes one item is measured; the delegate makes it row 0, or the grid cell when
    // a grid is set.
    setItemDelegate(new TFirstRowSizeDelegate(this));
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(SelectedClicked);
    setMovement(Static);
    setResizeMode(Adjust);
    setWrapping(true);
}

void TExtIconView::keyboardSearch(const QString& search) {
    m_owner->DoKeyboardSearch(search);
}

void TExtIconView::mousePressEvent(QMouseEvent* event) {
    m_owner->DoMousePress(this, event);
    QListView::mousePressEvent(event);
}

bool TExtIconView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    return m_owner->DoEdit(this, index, trigger,
                           [&] { return QListView::edit(index, trigger, event); });
}

void TExtIconView::paintEvent(QPaintEvent* event) {
    m_owner->DoCacheHint(this);
    QListView::paintEvent(event);
}

void TExtIconView::startDrag(Qt::DropActions) {
    m_owner->DoStartDrag(this);
}

// --- Control ---

TExtListView::TExtListView(QWidget* parent) : QWidget(parent) {
    // Both views share one model and, below, one selection model, so a style switch keeps the
    // selection and the current row.
    m_model = new TExtListModel(this);
    m_details = new TExtDetailsView(this);
    m_icons = new TExtIconView(this);
    m_details->setModel(m_model);
    m_icons->setModel(m_model);
    m_selection = new QItemSelectionModel(m_model, this);
    QItemSelectionModel* oldDetails = m_details->selectionModel();
    QItemSelectionModel* oldIcons = m_icons->selectionModel();
    m_details->setSelectionModel(m_selection);
    m_icons->setSelectionModel(m_selection);
    // setSelectionModel does not delete the selection models the views made in setModel, so they
    // are deleted here.
    delete oldDetails;
    delete oldIcons;

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Keyboard focus given to the control goes to the shown view; SetViewStyle moves it along.
    setFocusProxy(m_details);

    QHeaderView* header = m_details->header();
    // Presses on the header's empty area beside the last section are caught in eventFilter.
    header->viewport()->installEventFilter(this);
    // The views are watched for FocusIn, to learn whether a mouse press gave them the focus.
    m_details->installEventFilter(this);
    m_icons->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnColumnClick) OnColumnClick(this, column);
    });
    // A user's resize is kept in the column set.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { m_model->KeepWidth(column, width); });
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)})
        connect(view, &QAbstractItemView::activated, this, [this] {
            if (OnItemActivate) OnItemActivate(this);
        });
    // A change of selection and a move of the current row both report, so one click can call
    // OnSelectionChanged twice.
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (OnSelectionChanged) OnSelectionChanged(this);
    });
    connect(m_selection, &QItemSelectionModel::currentChanged, this, [this] {
        if (OnSelectionChanged) OnSelectionChanged(this);
    });
    // The control starts in the details style.
    SetViewStyle(vsReport);
}

TExtListView::~TExtListView() {
    // Views first: they hold the shared selection model. The header stops
    // reporting to this object before its view goes.
    m_details->header()->viewport()->removeEventFilter(this);
    m_details->removeEventFilter(this);
    m_icons->removeEventFilter(this);
    // Deleting the stack deletes both views while the selection model and the model, children of
    // this, still exist.
    delete m_stack;
}

void TExtListView::SetItemCount(int count) {
    // A reset: selection and current row are lost.
    m_model->SetCount(count, true);
}

void TExtListView::SetItemCountEx(int count, int flags) {
    // Rows change only at the end, so the selection and current row are kept.
    m_model->SetCount(count, false);
    // Unless icNoInvalidateAll is given, the visible rows are repainted, since their data may have
    // changed.
    if (!(flags & icNoInvalidateAll)) ActiveView()->viewport()->update();
    // Unless icNoScroll is given, the current row is brought into view.
    if (!(flags & icNoScroll)) {
        const QModelIndex current = m_selection->currentIndex();
        if (current.isValid()) ActiveView()->scrollTo(current);
    }
}

void TExtListView::Invalidate() {
    ActiveView()->viewport()->update();
}

void TExtListView::SetColumns(const std::vector<TListColumn>& columns) {
    m_model->SetColumns(columns);
    QHeaderView* header = m_details->header();
    // A new column set starts in its own order.
    for (int visual = 0; visual < header->count(); ++visual) {
        // Moves logical column i to place i. Example: places showing 2,0,1 become 0,2,1 after i =
        // 0 and 0,1,2 after i = 1.
        const int from = header->visualIndex(visual);
        if (from != visual) header->moveSection(from, visual);
    }
    // Widths go through SetColumnWidth, so 0 hides a column and negative values are left for
    // fitting.
    for (size_t i = 0; i < columns.size(); ++i)
        SetColumnWidth(int(i), columns[i].Width);
}

int TExtListView::ColumnWidth(int column) const {
    const QHeaderView* header = m_details->header();
    // A hidden section counts as width 0, the same value SetColumnWidth uses to hide it.
    return header->isSectionHidden(column) ? 0 : header->sectionSize(column);
}

void TExtListView::SetColumnWidth(int column, int width) {
    // Negative widths are fitting modes, applied by SetupListColumns.
    if (column < 0 || column >= ColumnCount() || width < 0) return;
    QHeaderView* header = m_details->header();
    // A section resized to 0 would stay visible a few pixels wide.
    if (width == 0) {
        header->hideSection(column);
        return;
    }
    // Shown first, so a column hidden by an earlier width of 0 comes back.
    header->showSection(column);
    header->resizeSection(column, width);
}

void TExtListView::SetColumn(int column, const TListColumn& value) {
    m_model->SetColumn(column, value);
    SetColumnWidth(column, value.Width);
}

std::vector<int> TExtListView::GetColumnOrder() const {
    const QHeaderView* header = m_details->header();
    std::vector<int> order(static_cast<size_t>(ColumnCount()));
    for (int visual = 0; visual < ColumnCount(); ++visual)
        order[size_t(visual)] = header->logicalIndex(visual);
    return order;
}

void TExtListView::SetColumnOrder(const std::vector<int>& order) {
    QHeaderView* header = m_details->header();
    // Entries beyond the column count are ignored, and entries out of range are skipped below.
    // When each column appears once, each place in turn receives its column and later moves only
    // shift places to its right.
    const int n = std::min(int(order.size()), ColumnCount());
    for (int visual = 0; visual < n; ++visual) {
        const int logical = order[size_t(visual)];
        if (logical < 0 || logical >= ColumnCount()) continue;
        const int from = header->visualIndex(logical);
        if (from != visual) header->moveSection(from, visual);
    }
}

void TExtListView::SetViewStyle(TViewStyle style) {
    // Focus is read from the old view before the switch, so it can be handed on to the new one.
    const bool hadFocus = ActiveView()->hasFocus();
    m_style = style;
    if (style == vsReport) {
        m_stack->setCurrentWidget(m_details);
        setFocusProxy(m_details);
    } else {
        const QStyle* st = m_icons->style();
        if (style == vsIcon) {
            const int size = st->pixelMetric(QStyle::PM_LargeIconSize, nullptr, m_icons);
            m_icons->setViewMode(QListView::IconMode);
            m_icons->setIconSize(QSize(size, size));
            m_icons->setFlow(QListView::LeftToRight);
        } else {
            const int size = st->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_icons);
            m_icons->setViewMode(QListView::ListMode);
            m_icons->setIconSize(QSize(size, size));
            // The small-icon style runs in rows left to right; the other non-icon style runs in
            // columns top to bottom.
            m_icons->setFlow(style == vsSmallIcon ? QListView::LeftToRight
                                                  : QListView::TopToBottom);
        }
        // Uniform sizes keep a million rows fast, but the first row (often the
        // short "..") must not decide every cell: a fixed grid does.
        const QFontMetrics fm(m_icons->font());
        const int iconSize = m_icons->iconSize().height();
        if (style == vsIcon) {
            // Example: 32-px icons and a 16-px line give cells max(96, 96) = 96 wide and 32 + 32 +
            // 12 = 76 high, room for two caption lines.
            m_icons->setGridSize(
                QSize(std::max(iconSize * 3, 96), iconSize + 2 * fm.height() + 12));
            m_icons->setWordWrap(true);
        } else {
            // Small-icon and list cells are about 28 average characters wide (at least 160 px) and
            // one line high plus 4 px.
            m_icons->setGridSize(QSize(std::max(fm.averageCharWidth() * 28, 160),
                                       std::max(iconSize, fm.height()) + 4));
            m_icons->setWordWrap(false);
        }
        // Long names keep their start and end and lose their middle.
        m_icons->setTextElideMode(Qt::ElideMiddle);
        m_icons->setWrapping(true);
        m_icons->setMovement(QListView::Static);
        m_icons->setUniformItemSizes(true);
        m_stack->setCurrentWidget(m_icons);
        setFocusProxy(m_icons);
    }
    // The current row stays in view across the switch.
    const QModelIndex current = m_selection->currentIndex();
    if (current.isValid()) ActiveView()->scrollTo(current);
    if (hadFocus) ActiveView()->setFocus();
}

void TExtListView::SetExtendedStyles(int styles) {
    m_extendedStyles = styles;
    // Users can drag columns to new places only with lvxHeaderDragDrop.
    m_details->header()->setSectionsMovable(styles & lvxHeaderDragDrop);
    Invalidate();
}

void TExtListView::SetOnStartDrag(TStartDragEvent handler) {
    m_onStartDrag = std::move(handler);
    // The views' own drag start (a press on a row, a move past the drag
    // distance) comes to DoStartDrag.
    m_details->setDragEnabled(bool(m_onStartDrag));
    m_icons->setDragEnabled(bool(m_onStartDrag));
}

void TExtListView::DoStartDrag(QAbstractItemView* view) {
    // Nothing is dragged when no row is selected.
    if (m_onStartDrag && SelectedCount() > 0) m_onStartDrag(this, view);
}

void TExtListView::SetSmallImages(std::vector<QIcon> icons) {
    m_smallImages = std::move(icons);
    Invalidate();
}

void TExtListView::SetLargeImages(std::vector<QIcon> icons) {
    m_largeImages = std::move(icons);
    Invalidate();
}

QIcon TExtListView::ImageIcon(int image, bool large) const {
    // A request for a large image uses the small list when no large images are set; an index
    // outside the list gives a null icon.
    const std::vector<QIcon>& list =
        large && !m_largeImages.empty() ? m_largeImages : m_smallImages;
    return image >= 0 && image < int(list.size()) ? list[size_t(image)] : QIcon();
}

QAbstractItemView* TExtListView::ActiveView() const {
    return m_style == vsReport ? static_cast<QAbstractItemView*>(m_details)
                               : static_cast<QAbstractItemView*>(m_icons);
}

int TExtListView::GetFocusedIndex() const {
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TExtListView::FocusItem(int row, bool focusOnly) {
    if (row < 0 || row >= ItemCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    // Focusing a row does not scroll (MakeVisible does); the views would
    // scroll to a new current index of their own accord.
    QAbstractItemView* view = ActiveView();
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();
    // NoUpdate moves only the current row; the selection changes below only when focusOnly is
    // false.
    m_selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view->horizontalScrollBar()->setValue(h);
    view->verticalScrollBar()->setValue(v);
    if (!focusOnly)
        m_selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TExtListView::ClearItemState(int row) {
    if (row < 0 || row >= ItemCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    m_selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // A current row on this item is dropped as well, so the row keeps no state.
    if (m_selection->currentIndex().row() == row)
        m_selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool TExtListView::IsSelected(int row) const {
    return row >= 0 && row < ItemCount() && m_selection->isSelected(m_model->index(row, 0));
}

void TExtListView::SelectRange(int first, int last) {
    // The range is clamped to the existing rows; an empty or inverted range does nothing.
    first = std::max(first, 0);
    last = std::min(last, ItemCount() - 1);
    if (first > last) return;
    // The range spans every column, matching the whole-row selections the views make.
    const QItemSelection range(m_model->index(first, 0),
                               m_model->index(last, m_model->columnCount() - 1));
    m_selection->select(range, QItemSelectionModel::Select);
}

void TExtListView::ClearSelection() {
    m_selection->clearSelection();
}

void TExtListView::ForEachSelectedRange(
    const std::function<void(int first, int last)>& visit) const {
    // Rows are selected whole, so each row appears in exactly one range that
    // holds column 0.
    for (const QItemSelectionRange& range : m_selection->selection())
        if (range.isValid() && range.left() == 0) visit(range.top(), range.bottom());
}

int TExtListView::SelectedCount() const {
    int count = 0;
    // Example: ranges 2..4 and 7..7 give 3 + 1 = 4.
    ForEachSelectedRange([&](int first, int last) { count += last - first + 1; });
    return count;
}

int TExtListView::HitTest(const QPoint& viewportPoint) const {
    // The point is in the shown view's viewport coordinates.
    const QModelIndex index = ActiveView()->indexAt(viewportPoint);
    return index.isValid() ? index.row() : -1;
}

void TExtListView::MakeVisible(int row) {
    if (row >= 0 && row < ItemCount()) ActiveView()->scrollTo(m_model->index(row, 0));
}

void TExtListView::DoKeyboardSearch(const QString& search) {
    if (search.isEmpty()) return;
    // Keys that follow within the application's keyboard input interval extend the typed prefix; a
    // longer pause starts a new one. The timer restarts on each key.
    const bool fresh =
        !m_typedTimer.isValid() || m_typedTimer.elapsed() > QApplication::keyboardInputInterval();
    if (fresh) m_typed.clear();
    m_typed += search;
    m_typedTimer.start();
    const int count = ItemCount();
    if (count == 0 || !OnVMFindItem) return;
    // A new search starts after the focused row; a longer prefix at it.
    const int focused = GetFocusedIndex();
    TVMFindInfo info;
    info.Text = m_typed;
    // Example: with 10 rows and row 9 focused, a fresh search starts at (9 + 1) % 10 = 0. Typing
    // "ab" quickly searches from row 9 itself, so the row that matched "a" can still match "ab".
    info.Start = focused < 0 ? 0 : (fresh ? (focused + 1) % count : focused);
    int found = -1;
    OnVMFindItem(this, info, found);
    // The result must be a real row; -1 or anything out of range leaves the list as it is.
    if (found < 0 || found >= count) return;
    const QModelIndex index = m_model->index(found, 0);
    m_selection->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(index);
}

void TExtListView::DoMousePress(QAbstractItemView* view, QMouseEvent* event) {
    // True when this press did not bring the focus in, because the FocusIn noted by eventFilter
    // comes before its press; DoEdit refuses the slow-click edit otherwise. The flag is then
    // cleared, so the next press counts as an ordinary one.
    m_pressFocused = !m_focusedByPress;
    m_focusedByPress = false;
    // Only a left press on a view without focus is handled here; the view's own press handling
    // follows in every case.
    if (event->button() != Qt::LeftButton || view->hasFocus()) return;
    // Entered by a mouse press: only the row under the pointer keeps a state,
    // the focus, so that entering the list does not also select row 0.
    MouseSetFocus = true;
    const QModelIndex hit = view->indexAt(event->position().toPoint());
    m_selection->clearSelection();
    // The row hit becomes current without being selected; a press on empty space leaves no current
    // row.
    m_selection->setCurrentIndex(hit.isValid() ? m_model->index(hit.row(), 0) : QModelIndex(),
                                 QItemSelectionModel::NoUpdate);
}

bool TExtListView::EditLabel(int row) {
    if (row < 0 || row >= ItemCount()) return false;
    const QModelIndex index = m_model->index(row, 0);
    // Refused unless the model allows editing, that is column 0 with CanEditLabel agreeing for the
    // row.
    if (!(m_model->flags(index) & Qt::ItemIsEditable)) return false;
    // The row is selected, made current and scrolled into view, so the editor opens on a visible
    // row.
    FocusItem(row, false);
    MakeVisible(row);
    const bool started =
        m_style == vsReport ? m_details->EditLabelAt(index) : m_icons->EditLabelAt(index);
    // DoEdit returns true also when OnEditing refuses, so only an editor widget present on the
    // cell shows that editing began.
    return started && ActiveView()->indexWidget(index);
}

bool TExtListView::DoEdit(QAbstractItemView* view, const QModelIndex& index,
                          QAbstractItemView::EditTrigger trigger,
                          const std::function<bool()>& viewEdit) {
    // Other columns are never edited, even when clicked.
    if (index.column() != 0) return false; // labels only
    // A click that brings the focus back to the list edits nothing.
    if (trigger == QAbstractItemView::SelectedClicked && !m_pressFocused) return false;
    // A slow second click only arms the view's timer; the edit that really
    // starts comes here again with AllEditTriggers.
    if (trigger != QAbstractItemView::AllEditTriggers) return viewEdit();
    // Refused: the request is dealt with, nothing is edited.
    if (OnEditing && !OnEditing(this, index.row())) return true;
    if (!viewEdit()) return false;
    // The whole name is selected, so that typing replaces it.
    if (auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index))) {
        // A MaxLabelLength of 0 or less leaves the editor's own limit.
        if (MaxLabelLength > 0) editor->setMaxLength(MaxLabelLength);
        editor->selectAll();
    }
    return true;
}

void TExtListView::DoCacheHint(QAbstractItemView* view) {
    if (!OnVMCacheHint || ItemCount() == 0) return;
    const QRect r = view->viewport()->rect();
    // The visible rows are read at the viewport's inner corners.
    const QModelIndex first = view->indexAt(r.topLeft() + QPoint(1, 1));
    QModelIndex last = view->indexAt(r.bottomRight() - QPoint(1, 1));
    if (!last.isValid()) // beyond the last column
        last = view->indexAt(QPoint(1, r.bottom() - 1));
    // With nothing at the top-left, no row is visible and no hint is sent.
    if (!first.isValid()) return;
    // When no row is found at the bottom, the rows end above the viewport's bottom edge, so the
    // range runs to the last row.
    const int to = last.isValid() ? last.row() : ItemCount() - 1;
    // min and max keep the first row no later than the last.
    OnVMCacheHint(this, std::min(first.row(), to), std::max(first.row(), to));
}

bool TExtListView::eventFilter(QObject* watched, QEvent* event) {
    // The press that gives a view the focus comes after it.
    if (event->type() == QEvent::FocusIn && (watched == m_details || watched == m_icons))
        m_focusedByPress = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    // A press on the header beyond its last section reports column -1 to OnColumnClick and is
    // consumed, so the header does nothing else with it.
    if (watched == m_details->header()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_details->header()->logicalIndexAt(mouse->position().toPoint()) < 0) {
            if (OnColumnClick) OnColumnClick(this, -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
