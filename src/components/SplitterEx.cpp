#include "components/SplitterEx.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

TSplitterEx::TSplitterEx(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(3);
    setOpaqueResize(false);
}

void TSplitterEx::SetMinSize(int size) {
    m_minSize = std::max(0, size);
    for (int i = 0; i < count(); ++i)
        ApplyMinimum(widget(i));
}

void TSplitterEx::ApplyMinimum(QWidget* pane) const {
    // The splitter otherwise stops a pane at the pane's own size hint,
    // which for a view is far more than the minimum meant here.
    if (!pane) return;
    if (orientation() == Qt::Horizontal)
        pane->setMinimumWidth(m_minSize);
    else
        pane->setMinimumHeight(m_minSize);
}

void TSplitterEx::childEvent(QChildEvent* event) {
    QSplitter::childEvent(event);
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded)
        if (auto* pane = qobject_cast<QWidget*>(event->child()))
            // indexOf finds the handles too; a handle given the panes' minimum
            // would grow over its neighbours and take their clicks.
            if (indexOf(pane) >= 0 && !qobject_cast<QSplitterHandle*>(pane)) ApplyMinimum(pane);
}

QSplitterHandle* TSplitterEx::createHandle() {
    return new TSplitterExHandle(orientation(), this);
}

int TSplitterEx::LimitHandlePosition(int index, int position) const {
    if (index <= 0 || index >= count()) return position;
    const bool horizontal = orientation() == Qt::Horizontal;
    const QRect before = widget(index - 1)->geometry();
    const QRect after = widget(index)->geometry();
    const int low = (horizontal ? before.left() : before.top()) + m_minSize;
    const int high = (horizontal ? after.right() : after.bottom()) + 1 - m_minSize - handleWidth();
    return high < low ? low : std::clamp(position, low, high);
}

void TSplitterEx::MoveHandle(int index, int position) {
    moveSplitter(LimitHandlePosition(index, position), index);
}

// ---------------------------------------------------------------------------

TSplitterExHandle::TSplitterExHandle(Qt::Orientation orientation, TSplitterEx* parent)
    : QSplitterHandle(orientation, parent), m_splitter(parent) {
    setFocusPolicy(Qt::NoFocus);
}

int TSplitterExHandle::Along(const QPoint& point) const {
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

int TSplitterExHandle::Index() const {
    return m_splitter->indexOf(const_cast<TSplitterExHandle*>(this));
}

void TSplitterExHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_dragging) {
        // A second button during a drag ends it unapplied.
        if (m_dragging) CancelDrag();
        return;
    }
    m_dragging = true;
    // The toolkit widens a thin handle by margins for easier grabbing; the
    // splitter places the handle's inner bar.
    const QMargins margins = contentsMargins();
    m_grab = Along(event->position().toPoint()) -
             (orientation() == Qt::Horizontal ? margins.left() : margins.top());
    m_startSizes = m_splitter->sizes();
    m_position = Along(mapToParent(event->position().toPoint())) - m_grab;
    // Esc must reach the handle whichever control has the focus.
    grabKeyboard();
    if (!m_splitter->DragUpdate()) m_splitter->ShowDragLine(m_position);
}

void TSplitterExHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const int wanted = Along(mapToParent(event->position().toPoint())) - m_grab;
    m_position = m_splitter->LimitHandlePosition(Index(), wanted);
    if (m_splitter->DragUpdate())
        m_splitter->MoveHandle(Index(), m_position);
    else
        m_splitter->ShowDragLine(m_position);
}

void TSplitterExHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    m_splitter->ShowDragLine(-1);
    m_splitter->MoveHandle(Index(), m_position);
    StopSizing();
}

void TSplitterExHandle::keyPressEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Escape) {
        CancelDrag();
        return;
    }
    QSplitterHandle::keyPressEvent(event);
}

void TSplitterExHandle::CancelDrag() {
    if (!m_dragging) return;
    m_splitter->ShowDragLine(-1);
    if (m_splitter->sizes() != m_startSizes) m_splitter->setSizes(m_startSizes);
    StopSizing();
}

void TSplitterExHandle::StopSizing() {
    m_dragging = false;
    releaseKeyboard();
    if (m_splitter->OnMoved) m_splitter->OnMoved();
}
