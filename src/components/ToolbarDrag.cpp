// Dragging a toolbar: where the pointer may take it (the dock search, with
// its reach beside each dock), the outline while it moves, and what the
// drop does. Also the floating window moved by its caption over a dock.
#include "components/ToolbarDrag.h"
#include "components/Toolbars.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How far beside a dock a dragged toolbar is still taken in, split between
// the two sides in proportion to where the toolbar was grabbed.
constexpr int DockReachAlong = 32;
constexpr int DockReachAcross = 20;

// a * b / c rounded; 0 when c is not positive.
int MulDiv(int a, int b, int c) {
    if (c <= 0) return 0;
    return int(std::lround(double(a) * double(b) / double(c)));
}

} // namespace

bool TToolbar97::Dragging() const {
    return m_drag && m_drag->Moved;
}

QRect TToolbar97::DragOutline() const {
    return Dragging() ? m_drag->Outline : QRect();
}

TDock97* TToolbar97::DragTarget() const {
    return Dragging() ? m_drag->Target : nullptr;
}

QSize TToolbar97::SizeInDock(const TDock97* dock) const {
    if (dock == m_dock) return size();
    // Along a line the toolkit's one-line length, with the grip a docked
    // toolbar has; across it the length stands on end.
    QSize along = sizeHint();
    if (orientation() == Qt::Vertical) along.transpose();
    if (Floating() && dock->AllowDrag) {
        QStyleOptionToolBar option;
        initStyleOption(&option);
        along.rwidth() += style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, &option, this);
    }
    return dock->Vertical() ? along.transposed() : along;
}

bool TToolbar97::DockAccepts(const TDock97* dock, const QPoint& p, const QPoint& grab,
                             const QSize& start, QRect* outline) const {
    const QRect strip = dock->DockRect();
    QRect r(m_form->mapToGlobal(strip.topLeft()), strip.size());
    // An empty dock is a line: one pixel more on each side across it.
    if (dock->Vertical() && r.width() == 0) r.adjust(-1, 0, 1, 0);
    if (!dock->Vertical() && r.height() == 0) r.adjust(0, -1, 0, 1);
    const int w = start.width() - 1, h = start.height() - 1;
    const int tx = MulDiv(DockReachAlong, grab.x(), w);
    const int ty = MulDiv(DockReachAcross, grab.y(), h);
    const int left = r.x(), right = r.x() + r.width(), top = r.y(), bottom = r.y() + r.height();
    if (p.x() < left - (DockReachAlong - tx) || p.x() > right - 1 + tx) return false;
    if (dock->Vertical() && (p.y() < top || p.y() >= bottom)) return false;
    if (p.y() < top - (DockReachAcross - ty) || p.y() > bottom - 1 + ty) return false;
    const QSize size = SizeInDock(dock);
    const QRect shape(
        p - QPoint(MulDiv(size.width() - 1, grab.x(), w), MulDiv(size.height() - 1, grab.y(), h)),
        size);
    if (!shape.intersects(r)) return false;
    *outline = shape;
    return true;
}

TDock97* TToolbar97::FindDock(const QPoint& global, const QPoint& grab, const QSize& start,
                              QRect* outline) const {
    const QRect area = WorkAreaAt(global);
    const QPoint p(std::clamp(global.x(), area.left(), area.right()),
                   std::clamp(global.y(), area.top(), area.bottom()));
    // Top and bottom docks first, then the side docks.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !CanDockLeftRight) break;
        for (TDock97* dock : FormDocks(m_form)) {
            if (!dock->AllowDrag || dock->Vertical() != (pass == 1)) continue;
            if (DockAccepts(dock, p, grab, start, outline)) return dock;
        }
    }
    return nullptr;
}

void TToolbar97::BeginDrag(const QPoint& grab, bool ctrl) {
    m_drag = std::make_unique<TToolbarDrag>();
    m_drag->Grab = grab;
    m_drag->Start = size();
    m_drag->Ctrl = ctrl;
    // Ctrl pressed or let go during the drag switches at once.
    qApp->installEventFilter(this);
}

void TToolbar97::UpdateDrag(const QPoint& global, bool ctrl) {
    TToolbarDrag& drag = *m_drag;
    drag.Moved = true;
    drag.Last = global;
    drag.Ctrl = ctrl;
    QRect outline;
    drag.Target = ctrl ? nullptr : FindDock(global, drag.Grab, drag.Start, &outline);
    const int frame = FrameGuess();
    if (!drag.Target) {
        // The floating window, grabbed at the same place in proportion,
        // kept reaching into the work area.
        const int caption = CaptionGuess();
        const QSize window =
            FloatingClientSize(EffectiveWrap()) + QSize(2 * frame, 2 * frame + caption);
        const int w = drag.Start.width() - 1, h = drag.Start.height() - 1;
        outline = QRect(global - QPoint(MulDiv(window.width() - 1, drag.Grab.x(), w),
                                        MulDiv(window.height() - 1, drag.Grab.y(), h)),
                        window);
        const int inset = frame + 4;
        const QRect area = WorkAreaAt(global).adjusted(inset, inset, -inset, -inset);
        if (outline.bottom() < area.top()) outline.moveBottom(area.top());
        if (outline.top() > area.bottom()) outline.moveTop(area.bottom());
        if (outline.right() < area.left()) outline.moveRight(area.left());
        if (outline.left() > area.right()) outline.moveLeft(area.right());
    }
    drag.Outline = outline;
    drag.Shape.Show(outline, drag.Target ? 1 : std::max(3, frame));
}

void TToolbar97::EndDrag(bool accept) {
    const std::unique_ptr<TToolbarDrag> drag = std::move(m_drag);
    qApp->removeEventFilter(this);
    if (!accept || !drag || !drag->Moved) return;
    drag->Shape.hide();
    if (drag->Target) {
        DropOnDock(drag->Target, drag->Outline);
    } else {
        const int frame = FrameGuess(), caption = CaptionGuess();
        SetFloatingRectFromClient(QRect(drag->Outline.left() + frame, drag->Outline.top(),
                                        drag->Outline.width() - 2 * frame,
                                        drag->Outline.height() - 2 * frame - caption));
        SetDockedTo(nullptr);
    }
    MoveOnScreen(true);
}

void TToolbar97::DropOnDock(TDock97* dock, const QRect& outline) {
    // Every toolbar's row and offset as the layout has them now, before
    // this one moves in.
    for (TToolbar97* bar : FormToolbars(m_form))
        bar->SyncFromLayout();
    const QRect strip = dock->DockRect();
    const QRect local = outline.translated(-m_form->mapToGlobal(strip.topLeft()));
    bool newRow = false;
    const int row =
        dock->RowOf(dock->Vertical() ? local.center().x() : local.center().y(), &newRow);
    if (newRow)
        for (TToolbar97* bar : FormToolbars(m_form))
            if (bar != this && bar->DockedTo() == dock && bar->DockRow >= row) ++bar->DockRow;
    DockRow = row;
    DockPos = dock->Vertical() ? local.top() : local.left();
    SetDockedTo(dock);
}

void TToolbar97::FloatingWindowMoved() {
    // Only a move by the caption docks: the pointer is on it. Without a
    // frame (no window manager) the whole window is the handle.
    if (m_dockingPending) return;
    const QPoint p = QCursor::pos();
    const QRect frame = m_floatParent->frameGeometry();
    const QRect client = m_floatParent->geometry();
    if (!frame.contains(p)) return;
    if (client.top() > frame.top() && p.y() >= client.top()) return;
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QPoint grab(std::clamp(p.x() - origin.x(), 0, std::max(0, width() - 1)),
                      std::clamp(p.y() - origin.y(), 0, std::max(0, height() - 1)));
    QRect outline;
    TDock97* dock = FindDock(p, grab, size(), &outline);
    if (!dock) return;
    // Docked once the window manager is done with this move.
    m_dockingPending = true;
    QTimer::singleShot(0, this, [this, target = QPointer<TDock97>(dock), outline] {
        m_dockingPending = false;
        if (!target || !Floating()) return;
        if (!m_placeBeforeMove.isEmpty()) FloatingRect = m_placeBeforeMove;
        DropOnDock(target, outline);
    });
}
