/*
 * Works out where windows go on the available screen areas, so that none ends up off-screen or
 * larger than its screen. The pure geometry functions take plain rectangles and frame margins:
 * MostOverlappedArea picks a screen, MoveOntoArea pulls a rectangle onto it, and FitStoredBounds
 * and CentredPlace build the final place from them. RestoreWindowBounds and PlaceNewWindow get the
 * real screens and frame, then move and resize the widget. TWindowPlacer centres each plain
 * top-level window on its first show. Positions are outer (frame) corners, while sizes are client
 * sizes.
 */
#include "platform/gui/WindowPlaces.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// value moved into [low, high]; low wins when the range is empty (a window
// larger than the screen keeps its left or top edge on the screen).
int64_t Within(int64_t value, int64_t low, int64_t high) {
    // For example, Within(5, 0, 10) gives 5 and Within(5, 0, -3) gives 0.
    return std::max(low, std::min(value, high));
}

} // namespace

// The primary screen comes first, because FitStoredBounds uses the first area as the default
// screen.
QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas << screen->availableGeometry();
    return areas;
}

// Returns -1 when no area overlaps the rectangle at all. On a tie the earlier area wins, because
// the test is a strict greater-than, so the primary screen is preferred. For example, a 100x100
// rectangle at (0,0) and an area at (50,50) overlap by 50*50 = 2500.
int MostOverlappedArea(int64_t left, int64_t top, int64_t width, int64_t height,
                       const QList<QRect>& areas) {
    const int64_t right = left + width, bottom = top + height;
    int best = -1;
    int64_t bestOverlap = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect& area = areas[i];
        const int64_t w = std::min<int64_t>(right, int64_t(area.x()) + area.width()) -
                          std::max<int64_t>(left, area.x());
        const int64_t h = std::min<int64_t>(bottom, int64_t(area.y()) + area.height()) -
                          std::max<int64_t>(top, area.y());
        if (w > 0 && h > 0 && w * h > bestOverlap) {
            bestOverlap = w * h;
            best = i;
        }
    }
    return best;
}

// The high bound keeps the right or bottom edge on the area. For example, on a 1920-wide area at x
// 0, a 2000-wide window at left 100 gets a high bound of -80, so the low bound wins and x becomes
// 0.
QPoint MoveOntoArea(int64_t left, int64_t top, int64_t width, int64_t height, const QRect& area) {
    return QPoint(int(Within(left, area.x(), int64_t(area.x()) + area.width() - width)),
                  int(Within(top, area.y(), int64_t(area.y()) + area.height() - height)));
}

std::optional<QRect> FitStoredBounds(const TStoredBounds& bounds, const QList<QRect>& screens,
                                     const QMargins& frame) {
    // A zero or negative size means no usable bounds were stored.
    if (bounds.Width <= 0 || bounds.Height <= 0) return std::nullopt;
    // In 64 bits: stored values near the 32-bit limits must not wrap.
    const int64_t frameWidth = frame.left() + frame.right();
    const int64_t frameHeight = frame.top() + frame.bottom();
    const int index = MostOverlappedArea(bounds.Left, bounds.Top, bounds.Width + frameWidth,
                                         bounds.Height + frameHeight, screens);
    if (index < 0) {
        // On no screen (one that is gone): the size is kept where it fits,
        // the place is the default one, the middle of the primary screen.
        if (screens.isEmpty() || screens.first().isEmpty()) return std::nullopt;
        // Clamped to the widget size limit before narrowing to int, so a huge stored value cannot
        // wrap.
        const QSize size(int(std::min<int64_t>(bounds.Width, QWIDGETSIZE_MAX)),
                         int(std::min<int64_t>(bounds.Height, QWIDGETSIZE_MAX)));
        return CentredPlace(size, QSize(), frame, QRect(), screens.first());
    }
    const QRect& best = screens[index];
    // The size shrinks to fit the chosen area less the frame, but is never below 1 and never above
    // the stored size. For example, a stored width of 2000 on a 1920-wide area with a 10-pixel
    // frame gives 1910.
    const int64_t width =
        Within(std::min<int64_t>(bounds.Width, best.width() - frameWidth), 1, bounds.Width);
    const int64_t height =
        Within(std::min<int64_t>(bounds.Height, best.height() - frameHeight), 1, bounds.Height);
    return QRect(
        MoveOntoArea(bounds.Left, bounds.Top, width + frameWidth, height + frameHeight, best),
        QSize(int(width), int(height)));
}

// With an empty anchor the window is centred on the area. The size is first cut to the area less
// the frame, then raised to the minimum, so the minimum wins over fitting, and finally made at
// least 1x1. For example, an outer width of 401 centred at x 960 gives a left edge of 760.
QRect CentredPlace(QSize size, const QSize& minimum, const QMargins& frame, const QRect& anchor,
                   const QRect& area) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    size = size.boundedTo(QSize(area.width() - frameWidth, area.height() - frameHeight))
               .expandedTo(minimum)
               .expandedTo(QSize(1, 1));
    const QPoint centre = anchor.isEmpty() ? area.center() : anchor.center();
    const int outerWidth = size.width() + frameWidth;
    const int outerHeight = size.height() + frameHeight;
    return QRect(MoveOntoArea(centre.x() - (outerWidth - 1) / 2, centre.y() - (outerHeight - 1) / 2,
                              outerWidth, outerHeight, area),
                 size);
}

// A frameless window, or a null one, has no margins.
QMargins WindowFrame(const QWidget* window) {
    if (!window || (window->windowFlags() & Qt::FramelessWindowHint)) return {};
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // The real margins are only used once the window manager has framed the window, that is, when
    // it is visible and its outer and inner geometry differ.
    if (window->isVisible() && outer != inner)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Before the window manager has framed the window: a title bar and a
    // thin border as the style draws them.
    const QStyle* style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(border, title + border, border, border);
}

bool RestoreWindowBounds(QWidget* window, const TStoredBounds& bounds) {
    if (!window) return false;
    // Fails when the stored bounds are unusable or there is no screen to put the window on.
    const std::optional<QRect> place = FitStoredBounds(bounds, ScreenAreas(), WindowFrame(window));
    if (!place) return false;
    // The maximized, minimized and full-screen states are cleared first, so that the move and
    // resize give the window the fitted place instead of leaving it held in one of those states.
    window->setWindowState(window->windowState() &
                           ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    window->move(place->topLeft());
    window->resize(place->size());
    return true;
}

void PlaceNewWindow(QWidget* window, const QWidget* anchor) {
    if (!window) return;
    // A hidden anchor is dropped, so the window is centred on its own screen instead.
    if (anchor && !anchor->isVisible()) anchor = nullptr;
    const QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, the window keeps whatever geometry it has.
    if (!screen) return;
    const QRect place =
        CentredPlace(window->size(), window->minimumSize(), WindowFrame(window),
                     anchor ? anchor->frameGeometry() : QRect(), screen->availableGeometry());
    window->resize(place.size());
    window->move(place.topLeft());
}

TWindowPlacer::TWindowPlacer() {
    // When no application object exists yet, no filter is installed and no window is placed.
    if (qApp) qApp->installEventFilter(this);
}

bool TWindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    // The filter always returns false: it never takes an event away from its window and only sets
    // the window's geometry before the show goes on.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    // A window the program has already moved keeps its place. Windows that are not shown on
    // screen, and all dialogs, are left alone.
    if (!window->isWindow() || window->testAttribute(Qt::WA_Moved) ||
        window->testAttribute(Qt::WA_DontShowOnScreen) || qobject_cast<QDialog*>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    const QWidget* anchor =
        window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
    PlaceNewWindow(window, anchor == window ? nullptr : anchor);
    return false;
}

// With a layout, the dialog takes its layout's size and keeps following it when the contents
// change. Without one, the current size is frozen. The minimize and maximize buttons are removed
// in both cases.
void MakeFixedSize(QDialog* dialog) {
    if (!dialog) return;
    dialog->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    if (QLayout* layout = dialog->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    else
        dialog->setFixedSize(dialog->size());
}
