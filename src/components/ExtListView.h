// The list control behind every record list. The window keeps its own list
// of record pointers and tells the control only how many rows there are; the
// model asks the window's OnVMGetItemInfo for text and icon of the cells being
// painted, never for the others. The four view styles are views over the one
// model and the one selection model, so selection, focus and the column
// order survive a switch of style.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;
class TExtListView;

// Parts of a cell asked of OnVMGetItemInfo (the values of the item mask).
enum TLVVMMaskItem : int {
    vmText = 0x01,
    vmImage = 0x02,
    vmParam = 0x04,
    vmState = 0x08,
    vmIndent = 0x10,
};

// SetItemCountEx flags.
enum TLVItemCountFlag : int {
    icNoInvalidateAll = 0x01,
    icNoScroll = 0x02,
};

// Extended styles (bit i = element i).
enum TLVExtendedStyle : int {
    lvxGridLines = 0x01,
    lvxSubItemImages = 0x02,
    lvxCheckboxes = 0x04,
    lvxTrackSelect = 0x08,
    lvxHeaderDragDrop = 0x10,
    lvxFullRowSelect = 0x20,
    lvxOneClickActivate = 0x40,
    lvxTwoClickActivate = 0x80,
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

struct TListColumn {
    QString Caption;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

// Type-ahead request: find the row whose name begins with Text, from Start
// on, wrapping round.
struct TVMFindInfo {
    QString Text;
    int Start = 0;
    bool Partial = true;
    bool Wrap = true;
};

using TLVVMGetItemInfoEvent =
    std::function<void(TExtListView* sender, int item, int subItem, int mask, int& image,
                       int& param, int& state, int& indent, QString& text)>;
using TLVVMFindItemEvent =
    std::function<void(TExtListView* sender, const TVMFindInfo& findInfo, int& found)>;
using TLVVMCacheHintEvent = std::function<void(TExtListView* sender, int from, int to)>;

class TExtListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TExtListModel(TExtListView* owner);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited label goes to the control's OnEdited.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int Count() const { return m_count; }
    void SetCount(int count, bool reset);
    void SetColumns(const std::vector<TListColumn>& columns);
    const std::vector<TListColumn>& Columns() const { return m_columns; }
    void SetColumn(int index, const TListColumn& column);
    // The header was resized: a column of a fixed width follows it (no
    // signal); fitting modes and hidden columns stay.
    void KeepWidth(int index, int width);

private:
    TExtListView* m_owner;
    int m_count = 0;
    std::vector<TListColumn> m_columns;
};

// The report (details) style.
class TExtDetailsView : public QTreeView {
    Q_OBJECT
public:
    explicit TExtDetailsView(TExtListView* owner);
    void keyboardSearch(const QString& search) override;
    // Starts editing the label of index (column 0).
    bool EditLabelAt(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A cell whose text is cut off shows its whole text as a tooltip.
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    TExtListView* m_owner;
};

// The icon, small-icon and list styles.
class TExtIconView : public QListView {
    Q_OBJECT
public:
    explicit TExtIconView(TExtListView* owner);
    void keyboardSearch(const QString& search) override;
    bool EditLabelAt(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    TExtListView* m_owner;
};

class TExtListView : public QWidget {
    Q_OBJECT
public:
    explicit TExtListView(QWidget* parent = nullptr);
    ~TExtListView() override;

    // The virtual-mode handlers.
    TLVVMGetItemInfoEvent OnVMGetItemInfo;
    TLVVMFindItemEvent OnVMFindItem;
    TLVVMCacheHintEvent OnVMCacheHint;
    std::function<void(TExtListView*, int column)> OnColumnClick; // -1: beside the columns
    std::function<void(TExtListView*)> OnItemActivate;
    std::function<void(TExtListView*)> OnSelectionChanged;

    // Labels (the first column) edited in place: F2 (through EditLabel) or
    // a slow second click on the selected row's label. CanEditLabel names
    // the rows whose labels can be edited at all (asked often, quietly);
    // OnEditing may still refuse an edit as it starts, and tell the user
    // why; OnEdited gets the text typed when the edit is accepted (Esc
    // leaves the label alone).
    std::function<bool(TExtListView*, int row)> CanEditLabel;
    std::function<bool(TExtListView*, int row)> OnEditing;
    std::function<void(TExtListView*, int row, const QString& text)> OnEdited;
    int MaxLabelLength = 0; // characters the editor takes; 0: no limit
    // Starts editing the row's label; false when it is not edited.
    bool EditLabel(int row);

    // Rows dragged with the left button. With a handler set, a left press
    // on a row followed by a move past the system's drag distance hands the
    // drag of the selected rows to the handler, with the view it starts
    // from; the handler runs it. Without one no drag starts (a move with
    // the button down extends the selection instead).
    using TStartDragEvent = std::function<void(TExtListView*, QAbstractItemView* view)>;
    void SetOnStartDrag(TStartDragEvent handler);
    bool DragsRows() const { return bool(m_onStartDrag); }

    // Rows. SetItemCount resets the list (selection and scroll position go);
    // SetItemCountEx keeps what the flags say: without icNoInvalidateAll every
    // row is repainted, without icNoScroll the focused row is scrolled into
    // view. Appended rows keep selection and scroll position.
    int ItemCount() const { return m_model->Count(); }
    void SetItemCount(int count);
    void SetItemCountEx(int count, int flags);
    void Clear() { SetItemCount(0); }
    // Repaints the visible rows (the window's list changed behind them).
    void Invalidate();

    // Columns. A column of a fixed width follows the header as the user
    // resizes it, so re-applying the columns keeps the user's widths.
    void SetColumns(const std::vector<TListColumn>& columns);
    const std::vector<TListColumn>& Columns() const { return m_model->Columns(); }
    int ColumnCount() const { return int(m_model->Columns().size()); }
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void SetColumn(int column, const TListColumn& value);
    // The header order: order[visual position] = column index.
    std::vector<int> GetColumnOrder() const;
    void SetColumnOrder(const std::vector<int>& order);

    // Style.
    TViewStyle ViewStyle() const { return m_style; }
    void SetViewStyle(TViewStyle style);
    int ExtendedStyles() const { return m_extendedStyles; }
    void SetExtendedStyles(int styles);
    void SetSmallImages(std::vector<QIcon> icons);
    void SetLargeImages(std::vector<QIcon> icons);
    QIcon ImageIcon(int image, bool large) const;

    // Focus and selection; the control is their only keeper.
    int GetFocusedIndex() const;
    // Sets the focused row; unless focusOnly, selects it too.
    void FocusItem(int row, bool focusOnly);
    // Clears the row's focused and selected state.
    void ClearItemState(int row);
    bool IsSelected(int row) const;
    void SelectRange(int first, int last);
    void ClearSelection();
    // Selected rows counted and walked by ranges of the selection.
    int SelectedCount() const;
    void ForEachSelectedRange(const std::function<void(int first, int last)>& visit) const;
    // The row under a point of the active view's viewport, -1 when none.
    int HitTest(const QPoint& viewportPoint) const;
    void MakeVisible(int row);

    // Set when the list got the focus by a mouse press; the window clears it.
    bool MouseSetFocus = false;

    QAbstractItemView* ActiveView() const;
    TExtDetailsView* DetailsView() const { return m_details; }
    TExtIconView* IconView() const { return m_icons; }
    TExtListModel* Model() const { return m_model; }
    QItemSelectionModel* SelectionModel() const { return m_selection; }

    // Called by the views.
    void DoKeyboardSearch(const QString& search);
    void DoMousePress(QAbstractItemView* view, QMouseEvent* event);
    void DoCacheHint(QAbstractItemView* view);
    void DoStartDrag(QAbstractItemView* view);
    // A view's edit request (its edit()): labels only, asked of OnEditing as
    // the edit really starts; viewEdit is the view's own edit.
    bool DoEdit(QAbstractItemView* view, const QModelIndex& index,
                QAbstractItemView::EditTrigger trigger, const std::function<bool()>& viewEdit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TExtListModel* m_model;
    QItemSelectionModel* m_selection;
    QStackedWidget* m_stack;
    TExtDetailsView* m_details;
    TExtIconView* m_icons;
    TViewStyle m_style = vsReport;
    int m_extendedStyles = 0;
    std::vector<QIcon> m_smallImages, m_largeImages;
    TStartDragEvent m_onStartDrag;
    QString m_typed;
    QElapsedTimer m_typedTimer;
    bool m_focusedByPress = false; // a mouse press gave a view the focus, and comes next
    bool m_pressFocused = false;   // the view had the focus before its last press
};
