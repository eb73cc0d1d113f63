#include "components/Toolbars.h"

#include "components/ToolbarDrag.h"
#include "platform/gui/WindowPlaces.h"
#include "resources/ProgramImages.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Creation order of toolbars, which the stored positions walk in; a
// floating toolbar's parent is its tool window, so the child order of the
// form does not tell.
const char* const SerialProperty = "ToolbarSerial";
int g_nextSerial = 0;

// Time the window manager gets to frame a new floating window.
constexpr int FrameSettleMs = 200;
// Moves of the floating window closer together than this are one move.
constexpr int UserMovePauseMs = 500;

// Margins of a floating toolbar's lines: before the first control, after
// the last, above the first line and below the last; lines of different
// groups lie 6 pixels further apart than lines inside a group.
constexpr int FloatLeading = 4;
constexpr int FloatTrailing = 4;
constexpr int FloatAbove = 2;
constexpr int FloatBelow = 1;
constexpr int GroupLineGap = 6;

// The frame and caption the window manager gave the last floating window
// it framed: the best guess for one not yet framed.
int g_lastFrame = 0;
int g_lastCaption = 0;

} // namespace

QRect WorkAreaAt(const QPoint& point) {
    if (QScreen* screen = QGuiApplication::screenAt(point)) return screen->availableGeometry();
    const QList<QRect> areas = ScreenAreas();
    return areas.isEmpty() ? QRect(0, 0, 1024, 768) : areas.first();
}

namespace {

Qt::ToolBarArea AreaOf(TDockPosition position) {
    switch (position) {
    case dpBottom:
        return Qt::BottomToolBarArea;
    case dpLeft:
        return Qt::LeftToolBarArea;
    case dpRight:
        return Qt::RightToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

TDock97* DockOfArea(const QWidget* form, Qt::ToolBarArea area) {
    for (TDock97* dock : FormDocks(form))
        if (dock->Area() == area) return dock;
    return nullptr;
}

// Offset of a toolbar along its dock and the coordinate that tells its row.
int AlongOf(const TToolbar97* bar, const TDock97* dock) {
    const QRect strip = dock->DockRect();
    return dock->Vertical() ? bar->y() - strip.top() : bar->x() - strip.left();
}
int AcrossOf(const TToolbar97* bar, const TDock97* dock) {
    return dock->Vertical() ? bar->x() : bar->y();
}

} // namespace

// ---------------------------------------------------------------------------
// Screens

QRect MoveRectOnScreen(const QRect& rect, const QList<QRect>& areas, bool onlyIfFullyOffscreen) {
    if (areas.isEmpty()) return rect;
    // The screen and the move are those of a stored window place; only a
    // toolbar off every screen differs: it comes back at the nearest edge
    // of the first area, where a window would open in the middle.
    const int index = MostOverlappedArea(rect.x(), rect.y(), rect.width(), rect.height(), areas);
    if (index >= 0 && onlyIfFullyOffscreen) return rect;
    const QRect& area = areas[std::max(index, 0)];
    return QRect(MoveOntoArea(rect.x(), rect.y(), rect.width(), rect.height(), area), rect.size());
}

QIcon ToolbarButtonIcon(const char* themeIcon, const char* glyph) {
    const QIcon own(GlyphResource(glyph));
    return themeIcon ? QIcon::fromTheme(QString::fromLatin1(themeIcon), own) : own;
}

QList<TDock97*> FormDocks(const QWidget* form) {
    return form ? form->findChildren<TDock97*>(QString(), Qt::FindDirectChildrenOnly)
                : QList<TDock97*>();
}

QList<TToolbar97*> FormToolbars(const QWidget* form) {
    QList<TToolbar97*> bars;
    if (!form) return bars;
    for (TToolbar97* bar : form->findChildren<TToolbar97*>())
        if (bar->Form() == form) bars << bar;
    std::sort(bars.begin(), bars.end(), [](const TToolbar97* a, const TToolbar97* b) {
        return a->property(SerialProperty).toInt() < b->property(SerialProperty).toInt();
    });
    return bars;
}

// ---------------------------------------------------------------------------
// Docks

TDock97::TDock97(QMainWindow* form, const QString& name, TDockPosition position, int tag)
    : QObject(form), m_form(form), m_position(position) {
    setObjectName(name);
    setProperty("Tag", tag);
}

Qt::ToolBarArea TDock97::Area() const {
    return AreaOf(m_position);
}

QList<TToolbar97*> TDock97::DockList() const {
    QList<TToolbar97*> bars;
    for (TToolbar97* bar : FormToolbars(m_form))
        if (bar->DockedTo() == this && bar->Visible()) bars << bar;
    std::stable_sort(bars.begin(), bars.end(), [](const TToolbar97* a, const TToolbar97* b) {
        return a->DockRow != b->DockRow ? a->DockRow < b->DockRow : a->DockPos < b->DockPos;
    });
    return bars;
}

void TDock97::ArrangeToolbars() {
    if (DisableArrangeToolbars > 0) return;
    QList<TToolbar97*> bars;
    for (TToolbar97* bar : FormToolbars(m_form))
        if (bar->DockedTo() == this) bars << bar;
    std::stable_sort(bars.begin(), bars.end(), [](const TToolbar97* a, const TToolbar97* b) {
        return a->DockRow != b->DockRow ? a->DockRow < b->DockRow : a->DockPos < b->DockPos;
    });
    // Rows close up: the used row numbers become 0, 1, 2, ...
    int row = -1, previous = 0;
    bool first = true;
    for (TToolbar97* bar : bars) {
        if (LimitToOneRow) bar->DockRow = 0;
        if (first || bar->DockRow != previous) {
            previous = bar->DockRow;
            ++row;
        }
        bar->DockRow = row;
        first = false;
    }
    // Laid out again in order: each toolbar goes to the end of the area,
    // a new row after a break. Moving a toolbar must not change whether
    // it is shown.
    for (TToolbar97* bar : bars)
        if (m_form->toolBarBreak(bar)) m_form->removeToolBarBreak(bar);
    int lastRow = 0;
    for (TToolbar97* bar : bars) {
        const bool hidden = !bar->Visible();
        if (bar->DockRow != lastRow) m_form->addToolBarBreak(Area());
        lastRow = bar->DockRow;
        m_form->addToolBar(Area(), bar);
        bar->QToolBar::setVisible(!hidden);
    }
}

QRect TDock97::DockRect() const {
    const QRect contents = m_form->contentsRect();
    int top = contents.top();
    if (const QWidget* menu = m_form->menuWidget(); menu && menu->isVisible())
        top = std::max(top, menu->geometry().bottom() + 1);
    int bottom = contents.bottom() + 1;
    const auto* status = m_form->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (status && status->isVisible()) bottom = std::min(bottom, status->geometry().top());
    // The toolbars laid out in an area, united.
    auto used = [this](TDockPosition position) {
        QRect all;
        for (TToolbar97* bar : FormToolbars(m_form))
            if (bar->DockedTo() && bar->DockedTo()->Position() == position && bar->isVisible())
                all = all.united(bar->geometry());
        return all;
    };
    const QRect topUsed = used(dpTop), bottomUsed = used(dpBottom);
    const int innerTop = topUsed.isEmpty() ? top : topUsed.bottom() + 1;
    const int innerBottom = bottomUsed.isEmpty() ? bottom : bottomUsed.top();
    const int width = contents.width();
    switch (m_position) {
    case dpTop:
        return QRect(contents.left(), top, width, innerTop - top);
    case dpBottom:
        return QRect(contents.left(), innerBottom, width, bottom - innerBottom);
    case dpLeft: {
        const QRect mine = used(dpLeft);
        return QRect(contents.left(), innerTop,
                     mine.isEmpty() ? 0 : mine.right() + 1 - contents.left(),
                     innerBottom - innerTop);
    }
    case dpRight: {
        const QRect mine = used(dpRight);
        const int right = contents.right() + 1;
        const int left = mine.isEmpty() ? right : mine.left();
        return QRect(left, innerTop, right - left, innerBottom - innerTop);
    }
    }
    return {};
}

std::vector<std::pair<int, int>> TDock97::Rows() const {
    // Toolbars of one line share their start across the dock.
    const QRect strip = DockRect();
    std::map<int, int> lines;
    for (TToolbar97* bar : FormToolbars(m_form)) {
        if (bar->DockedTo() != this || !bar->isVisible()) continue;
        const QRect g = bar->geometry();
        const int start = Vertical() ? g.left() - strip.left() : g.top() - strip.top();
        const int thickness = Vertical() ? g.width() : g.height();
        int& line = lines[start];
        line = std::max(line, thickness);
    }
    return {lines.begin(), lines.end()};
}

int TDock97::RowOf(int offset, bool* newRow) const {
    const std::vector<std::pair<int, int>> rows = Rows();
    int start = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int thickness = rows[i].second;
        if (offset <= start + 5) {
            *newRow = true;
            return int(i);
        }
        if (offset <= start + thickness - 5) {
            *newRow = false;
            return int(i);
        }
        start += thickness;
    }
    // The row after the last is as thick as need be: a new last row.
    *newRow = true;
    return int(rows.size());
}

// ---------------------------------------------------------------------------
// Floating lines

TFloatArrangement ArrangeFloatingItems(const std::vector<TFloatItem>& items, int wrapWidth) {
    TFloatArrangement result;
    result.Rects.assign(items.size(), QRect());
    if (items.empty()) {
        result.Size = QSize(FloatLeading + 8 + FloatTrailing, FloatAbove + 8 + FloatBelow);
        return result;
    }
    const int wrap = wrapWidth > 0 ? wrapWidth : std::numeric_limits<int>::max() / 4;
    int thickness = 8;
    for (const TFloatItem& item : items)
        if (!item.Separator) thickness = std::max(thickness, item.Size.height());
    int p = FloatLeading, across = FloatAbove;
    bool brokeInside = false;
    int endingSeparator = -1; // the separator that closed the previous group
    for (size_t first = 0; first < items.size();) {
        // A group runs up to and including a separator.
        size_t end = first;
        int length = 0;
        while (end < items.size()) {
            length += items[end].Size.width();
            if (items[end++].Separator) break;
        }
        if (first > 0 && (brokeInside || p + length + FloatTrailing > wrap)) {
            p = FloatLeading;
            across += thickness + GroupLineGap;
            if (endingSeparator >= 0) {
                result.Rects[size_t(endingSeparator)].setWidth(0);
                result.LineSeparators.emplace_back(across, items[size_t(endingSeparator)].Blank);
            }
        }
        brokeInside = false;
        for (size_t k = first; k < end; ++k) {
            const TFloatItem& item = items[k];
            const int length = item.Size.width();
            if (item.Separator) {
                result.Rects[k] = QRect(p, across, length, thickness);
            } else {
                if (p > FloatLeading && p + length + FloatTrailing > wrap) {
                    p = FloatLeading;
                    across += thickness;
                    brokeInside = true;
                }
                result.Rects[k] = QRect(p, across + (thickness - item.Size.height()) / 2, length,
                                        item.Size.height());
            }
            p += length;
        }
        endingSeparator = items[end - 1].Separator ? int(end - 1) : -1;
        first = end;
    }
    // A separator that became a line between lines takes no length.
    int content = FloatLeading + 8;
    for (const QRect& rect : result.Rects)
        if (rect.width() > 0) content = std::max(content, rect.x() + rect.width());
    result.Size = QSize(content + FloatTrailing, across + thickness + FloatBelow);
    return result;
}

// ---------------------------------------------------------------------------
// Separators

TToolbarSep97::TToolbarSep97(QWidget* parent) : QWidget(parent) {
    // Stretched across the line by the toolbar, fixed along it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (auto* bar = qobject_cast<QToolBar*>(parent))
        connect(bar, &QToolBar::orientationChanged, this, [this] { updateGeometry(); });
}

void TToolbarSep97::SetSizeHorz(int size) {
    m_sizeHorz = std::clamp(size, 0, 1000);
    updateGeometry();
}

void TToolbarSep97::SetSizeVert(int size) {
    m_sizeVert = std::clamp(size, 0, 1000);
    updateGeometry();
}

void TToolbarSep97::SetBlank(bool blank) {
    m_blank = blank;
    update();
}

bool TToolbarSep97::VerticalLine() const {
    const auto* bar = qobject_cast<const QToolBar*>(parentWidget());
    return bar && bar->orientation() == Qt::Vertical;
}

QSize TToolbarSep97::sizeHint() const {
    // Across the line the toolbar stretches it; a small width is enough.
    return VerticalLine() ? QSize(8, m_sizeVert) : QSize(m_sizeHorz, 8);
}

void TToolbarSep97::paintEvent(QPaintEvent*) {
    if (m_blank) return;
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    if (VerticalLine()) {
        const int y = height() / 2;
        painter.setPen(shadow);
        painter.drawLine(0, y - 1, width() - 1, y - 1);
        painter.setPen(light);
        painter.drawLine(0, y, width() - 1, y);
    } else {
        const int x = width() / 2;
        painter.setPen(shadow);
        painter.drawLine(x - 1, 0, x - 1, height() - 1);
        painter.setPen(light);
        painter.drawLine(x, 0, x, height() - 1);
    }
}

// ---------------------------------------------------------------------------
// The floating window

TFloatParent::TFloatParent(TToolbar97* toolbar)
    : QWidget(toolbar->Form(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus),
      m_toolbar(toolbar) {
    setObjectName(toolbar->objectName() + QStringLiteral("Float"));
    setMinimumSize(1, 1);
    // Clicking the toolbar must not take the activation from the form.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

TFloatParent::~TFloatParent() {
    // The toolbar lets go of this window before the toolkit's part of it is
    // taken down: events sent while that happens must not reach a toolbar
    // that still takes this for a whole tool window.
    if (!m_toolbar) return;
    removeEventFilter(m_toolbar);
    m_toolbar->m_floatParent = nullptr;
}

void TFloatParent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // Some window managers offer maximise and minimise on any window: a
    // maximised toolbar is one long line in a corner, a minimised one is
    // lost (a tool window has no entry to bring it back). It stays as it
    // floats.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        QTimer::singleShot(0, this, [this] {
            setWindowState(Qt::WindowNoState);
            if (m_normal.isValid()) setGeometry(m_normal);
            show();
        });
}

void TFloatParent::moveEvent(QMoveEvent*) {
    if (windowState() == Qt::WindowNoState) m_normal = geometry();
}

void TFloatParent::closeEvent(QCloseEvent* event) {
    // The close box hides the toolbar; the window stays for the next float.
    event->ignore();
    if (m_toolbar) m_toolbar->CloseBoxPressed();
}

void TFloatParent::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_toolbar) m_toolbar->ToggleDocking();
}

void TFloatParent::resizeEvent(QResizeEvent*) {
    if (windowState() == Qt::WindowNoState) m_normal = geometry();
    // The toolbar fills the window: its lines are as tall as they wrap, which
    // a layout would cut to the one line a toolbar asks for.
    if (m_toolbar && m_toolbar->parentWidget() == this) m_toolbar->setGeometry(rect());
}

// ---------------------------------------------------------------------------
// Toolbars

TToolbar97::TToolbar97(QMainWindow* form, const QString& name, TDock97* dock)
    : QToolBar(form), m_form(form) {
    setObjectName(name);
    setProperty(SerialProperty, g_nextSerial++);
    // The toolkit's own floating is off: the program's tool window floats it.
    // Its drag never starts either: the presses that would start it are
    // taken here first.
    setFloatable(false);
    setMovable(true);
    m_floatParent = new TFloatParent(this);
    m_form->installEventFilter(this);
    m_floatParent->installEventFilter(this);
    DefaultDock = dock;
    if (dock) {
        m_dock = dock;
        setMovable(dock->AllowDrag);
        m_form->addToolBar(dock->Area(), this);
    } else {
        setParent(m_floatParent);
        layout()->setEnabled(false);
    }
}

TToolbar97::~TToolbar97() {
    if (m_drag) EndDrag(false);
    if (m_form) m_form->removeEventFilter(this);
    // The tool window belongs to the form; it goes with the toolbar unless
    // it is the one taking the toolbar with it.
    if (!m_floatParent) return;
    if (m_floatParent->isAncestorOf(this))
        m_floatParent->m_toolbar = nullptr; // the window outlives its toolbar
    else
        delete m_floatParent.data();
}

void TToolbar97::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (m_floatParent) m_floatParent->setWindowTitle(caption);
}

void TToolbar97::SetCanDockLeftRight(bool can) {
    CanDockLeftRight = can;
    setAllowedAreas(can ? Qt::AllToolBarAreas : Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

void TToolbar97::setVisible(bool visible) {
    const bool before = Visible();
    QToolBar::setVisible(visible);
    if (m_changingDock) return;
    UpdateFloatingShown();
    if (Visible() != before && OnVisibleChanged) OnVisibleChanged();
}

QRect TToolbar97::FloatingWindowRect() const {
    if (!m_floatParent) return {};
    return m_floatParent->frameGeometry();
}

int TToolbar97::FrameSize() const {
    if (!m_floatParent) return 0;
    return std::max(0, m_floatParent->geometry().x() - m_floatParent->frameGeometry().x());
}

int TToolbar97::CaptionSize() const {
    if (!m_floatParent) return 0;
    const int top = m_floatParent->geometry().y() - m_floatParent->frameGeometry().y();
    return std::max(0, top - FrameSize());
}

namespace {

// The visible controls of a toolbar in their order, with what they take on
// a floating line.
std::vector<std::pair<QWidget*, TFloatItem>> FloatingControls(const TToolbar97* bar) {
    std::vector<std::pair<QWidget*, TFloatItem>> controls;
    for (QAction* action : bar->actions()) {
        QWidget* widget = bar->widgetForAction(action);
        if (!widget || !action->isVisible()) continue;
        TFloatItem item;
        if (auto* separator = qobject_cast<TToolbarSep97*>(widget)) {
            item.Separator = true;
            item.Blank = separator->Blank();
            item.Size = QSize(separator->SizeHorz(), 0);
        } else if (action->isSeparator()) {
            item.Separator = true;
            item.Size = QSize(widget->sizeHint().width(), 0);
        } else {
            item.Size = widget->sizeHint()
                            .expandedTo(widget->minimumSize())
                            .boundedTo(widget->maximumSize())
                            .expandedTo(QSize(1, 1));
        }
        controls.emplace_back(widget, item);
    }
    return controls;
}

std::vector<TFloatItem> ItemsOf(const std::vector<std::pair<QWidget*, TFloatItem>>& controls) {
    std::vector<TFloatItem> items;
    items.reserve(controls.size());
    for (const auto& control : controls)
        items.push_back(control.second);
    return items;
}

} // namespace

QSize TToolbar97::FloatingClientSize(int wrapWidth) const {
    return ArrangeFloatingItems(ItemsOf(FloatingControls(this)), wrapWidth).Size;
}

std::vector<QSize> TToolbar97::FloatingSizes() const {
    const std::vector<TFloatItem> items = ItemsOf(FloatingControls(this));
    std::vector<QSize> sizes{ArrangeFloatingItems(items, 0).Size};
    int widest = 0;
    for (const TFloatItem& item : items)
        if (!item.Separator) widest = std::max(widest, item.Size.width());
    // Every narrower wrap width down to one control a line; a width that
    // gives a narrower toolbar skips to it, and of two ways with the same
    // height the narrower stays.
    for (int wrap = sizes.front().width() - 1; wrap >= widest + FloatLeading + FloatTrailing;
         --wrap) {
        const QSize size = ArrangeFloatingItems(items, wrap).Size;
        wrap = std::min(wrap, size.width());
        if (size == sizes.back()) continue;
        if (size.height() == sizes.back().height() && sizes.size() > 1)
            sizes.back() = size;
        else
            sizes.push_back(size);
    }
    return sizes;
}

int TToolbar97::EffectiveWrap() const {
    // A toolbar longer than the screen it floats on wraps to fit it.
    const QRect area =
        WorkAreaAt(FloatingRect.isEmpty() ? m_form->geometry().center() : FloatingRect.center());
    const int most = std::max(1, area.width() - 2 * FrameSize());
    if (FloatRightX > 0) return std::min(FloatRightX, most);
    return FloatingClientSize(0).width() > most ? most : 0;
}

void TToolbar97::ArrangeFloating() {
    if (!Floating() || !m_floatParent || m_arranging) return;
    m_arranging = true;
    const std::vector<std::pair<QWidget*, TFloatItem>> controls = FloatingControls(this);
    const TFloatArrangement lines = ArrangeFloatingItems(ItemsOf(controls), EffectiveWrap());
    for (QAction* action : actions())
        if (QWidget* widget = widgetForAction(action); widget && !action->isVisible())
            widget->hide();
    // The toolkit's overflow button has no place here: every control shows.
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) button->hide();
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* widget = controls[i].first;
        widget->setGeometry(lines.Rects[i]);
        if (widget->isHidden()) widget->show();
        widget->installEventFilter(this); // a control that changes its size re-wraps
    }
    m_lineSeparators = lines.LineSeparators;
    m_clientSize = lines.Size;
    if (!FloatingRect.isEmpty()) FloatingRect.setSize(lines.Size);
    if (m_floatParent->size() != lines.Size) {
        ++m_placing;
        m_floatParent->resize(lines.Size);
        --m_placing;
    }
    setGeometry(QRect(QPoint(0, 0), lines.Size));
    update();
    m_arranging = false;
}

void TToolbar97::ScheduleArrange() {
    if (!Floating() || m_arrangePending) return;
    m_arrangePending = true;
    QTimer::singleShot(0, this, [this] {
        m_arrangePending = false;
        ArrangeFloating();
    });
}

void TToolbar97::FitFloatingTo(const QSize& client) {
    // The window manager resized the window: the way of wrapping nearest to
    // what the user asked for, by the edge that moved.
    const std::vector<QSize> sizes = FloatingSizes();
    const QSize before = m_clientSize;
    QSize chosen = sizes.front();
    if (client.width() != before.width()) {
        chosen = sizes.back();
        for (const QSize& size : sizes)
            if (size.width() <= client.width()) {
                chosen = size;
                break;
            }
    } else if (client.height() != before.height()) {
        for (const QSize& size : sizes)
            if (size.height() <= client.height() && size.height() >= chosen.height()) chosen = size;
    } else {
        return;
    }
    FloatRightX = chosen == sizes.front() ? 0 : chosen.width();
    ArrangeFloating();
}

int TToolbar97::FrameGuess() const {
    return m_frameKnown ? FrameSize() : g_lastFrame;
}

int TToolbar97::CaptionGuess() const {
    return m_frameKnown ? CaptionSize() : g_lastCaption;
}

void TToolbar97::SetFloatingRectFromClient(const QRect& rect) {
    FloatingRect = rect;
    // Placed by where its controls go: once the window manager has told
    // the real frame, the window moves so that they stay there.
    m_guessedFrame = m_frameKnown ? QPoint(-1, -1) : QPoint(FrameGuess(), CaptionGuess());
}

QRect TToolbar97::DefaultFloatingRect() const {
    // Where the toolbar is docked, or else where its default dock would
    // hold it: the window's caption then sits just above the controls.
    QPoint client;
    if (!Floating() && isVisible()) {
        client = mapToGlobal(QPoint(0, 0));
    } else {
        const TDock97* dock = DefaultDock ? DefaultDock : FormDocks(m_form).value(0);
        const QPoint local = dock ? dock->DockRect().topLeft() : m_form->contentsRect().topLeft();
        client = m_form->mapToGlobal(local);
    }
    const QSize size = ArrangeFloatingItems(ItemsOf(FloatingControls(this)), FloatRightX).Size;
    return QRect(QPoint(client.x(), client.y() - FrameGuess() - CaptionGuess()), size);
}

void TToolbar97::PlaceFloatingWindow() {
    // FloatingRect: the client's left edge and size, the frame's top.
    if (!m_floatParent) return;
    ArrangeFloating();
    if (FloatingRect.isEmpty()) return; // placed when it first shows
    ++m_placing;
    m_floatParent->move(FloatingRect.left() - FrameSize(), FloatingRect.top());
    --m_placing;
}

void TToolbar97::UpdateFloatingShown() {
    if (!m_floatParent) return;
    const bool show =
        Floating() && Visible() && m_form->isVisible() && !m_form->isMinimized() && !m_awaitingForm;
    if (show == m_floatParent->isVisible()) return;
    if (show) {
        if (FloatingRect.isEmpty()) SetFloatingRectFromClient(DefaultFloatingRect());
        PlaceFloatingWindow();
        MoveOnScreen(false);
        ++m_placing;
        m_floatParent->show();
        --m_placing;
        if (!m_frameKnown) {
            // The window manager frames a window after it shows: until then
            // its frame counts as 0, and the client would land the frame's
            // width right of where it was. Placed again once framed.
            m_settling = true;
            QTimer::singleShot(FrameSettleMs, this, [this] {
                m_settling = false;
                m_frameKnown = true;
                if (Floating() && m_floatParent && m_floatParent->isVisible()) {
                    g_lastFrame = FrameSize();
                    g_lastCaption = CaptionSize();
                    if (m_guessedFrame.x() >= 0)
                        FloatingRect.translate(0, m_guessedFrame.x() + m_guessedFrame.y() -
                                                      FrameSize() - CaptionSize());
                    m_guessedFrame = QPoint(-1, -1);
                    PlaceFloatingWindow();
                    MoveOnScreen(false); // now with the frame counted
                }
            });
        }
    } else {
        m_floatParent->hide();
    }
}

void TToolbar97::SetDockedTo(TDock97* dock) {
    if (dock == m_dock) {
        if (dock)
            dock->ArrangeToolbars();
        else
            PlaceFloatingWindow();
        return;
    }
    if (OnDockChanging) OnDockChanging();
    const bool hidden = !Visible();
    m_changingDock = true;
    if (dock) {
        m_floatParent->hide();
        m_dock = dock;
        setMovable(dock->AllowDrag);
        m_lineSeparators.clear();
        m_form->addToolBar(dock->Area(), this);
        // The toolkit lays the docked toolbar out again.
        layout()->setEnabled(true);
        layout()->invalidate();
        QToolBar::setVisible(!hidden);
        m_changingDock = false;
        dock->ArrangeToolbars();
    } else {
        // First float: where the toolbar was docked, with the window's
        // caption above it. Taken before it leaves the dock.
        if (FloatingRect.isEmpty() && m_form->isVisible() && !hidden)
            SetFloatingRectFromClient(DefaultFloatingRect());
        m_form->removeToolBar(this);
        m_dock = nullptr;
        setParent(m_floatParent);
        setOrientation(Qt::Horizontal);
        // The floating lines are the program's own: the toolkit's one line
        // would hide what does not fit behind an overflow button.
        layout()->setEnabled(false);
        QToolBar::setVisible(!hidden);
        m_changingDock = false;
        PlaceFloatingWindow();
        MoveOnScreen(false);
        UpdateFloatingShown();
    }
    if (OnDockChanged) OnDockChanged();
}

void TToolbar97::SyncFromLayout() {
    if (Floating() || m_changingDock) return;
    const Qt::ToolBarArea area = m_form->toolBarArea(this);
    TDock97* dock = DockOfArea(m_form, area);
    if (dock && dock != m_dock) {
        if (OnDockChanging) OnDockChanging();
        m_dock = dock;
        if (OnDockChanged) OnDockChanged();
    }
    // Only a laid-out toolbar tells its place; the form may be hidden by
    // now (it is when it saves on closing), its layout stays as it was.
    if (!m_laidOut || !Visible() || !m_dock) return;
    // The row is the rank of the toolbar's line among the lines of the
    // dock; the offset its place along the line.
    std::vector<int> lines;
    for (TToolbar97* bar : FormToolbars(m_form))
        if (bar->DockedTo() == m_dock && bar->Visible()) lines.push_back(AcrossOf(bar, m_dock));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    DockRow =
        int(std::lower_bound(lines.begin(), lines.end(), AcrossOf(this, m_dock)) - lines.begin());
    DockPos = std::max(0, AlongOf(this, m_dock));
}

void TToolbar97::ToggleDocking() {
    if (Floating()) {
        if (!DefaultDock) return;
        DockRow = 0;
        DockPos = -8; // before every toolbar of row 0
        SetDockedTo(DefaultDock);
    } else if (m_dock->AllowDrag) {
        SetDockedTo(nullptr);
    }
}

void TToolbar97::MoveOnScreen(bool onlyIfFullyOffscreen) {
    // While the form is hidden the window's size is not final (the form may
    // lay its buttons out when it first shows): it is brought onto the
    // screens when it shows.
    if (!Floating() || FloatingRect.isEmpty() || !m_form->isVisible()) return;
    const int frame = FrameSize(), caption = CaptionSize();
    const QRect window(FloatingRect.left() - frame, FloatingRect.top(),
                       FloatingRect.width() + 2 * frame,
                       FloatingRect.height() + 2 * frame + caption);
    const QRect moved = MoveRectOnScreen(window, ScreenAreas(), onlyIfFullyOffscreen);
    if (moved == window) return;
    FloatingRect.moveTo(moved.left() + frame, moved.top());
    PlaceFloatingWindow();
}

bool TToolbar97::SetOrderIndex(QWidget* control, int index) {
    QAction* found = nullptr;
    const QList<QAction*> list = actions();
    for (QAction* action : list)
        if (widgetForAction(action) == control) found = action;
    if (!found) return false;
    QList<QAction*> rest = list;
    rest.removeOne(found);
    index = std::clamp(index, 0, int(rest.size()));
    // Removing the action would delete a widget that a QWidgetAction owns;
    // re-inserting it in front of its new neighbour keeps it.
    if (index < rest.size())
        insertAction(rest[index], found);
    else
        addAction(found);
    return true;
}

void TToolbar97::CloseBoxPressed() {
    setVisible(false);
    if (OnClose) OnClose();
}

// ---------------------------------------------------------------------------
// Events

bool TToolbar97::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_drag) {
            EndDrag(false); // a second button ends the drag without change
            return true;
        }
        if (mouse->button() != Qt::LeftButton) break;
        if (m_dock && !m_dock->AllowDrag) return true;
        BeginDrag(mouse->position().toPoint(), mouse->modifiers() & Qt::ControlModifier);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_drag) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint moved = mouse->position().toPoint() - m_drag->Grab;
        if (!m_drag->Moved && moved.manhattanLength() < QApplication::startDragDistance())
            return true;
        UpdateDrag(mouse->globalPosition().toPoint(), mouse->modifiers() & Qt::ControlModifier);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (m_drag) EndDrag(false);
            ToggleDocking();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_drag && mouse->button() == Qt::LeftButton) {
            EndDrag(true);
            return true;
        }
        break;
    }
    case QEvent::Hide:
        if (m_drag) EndDrag(false);
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        ScheduleArrange();
        break;
    default:
        break;
    }
    return QToolBar::event(event);
}

void TToolbar97::actionEvent(QActionEvent* event) {
    QToolBar::actionEvent(event);
    ScheduleArrange();
}

void TToolbar97::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    if (!Floating() || m_lineSeparators.empty()) return;
    // The groups that wrapped onto new lines, parted by an etched line.
    QPainter painter(this);
    for (const auto& [offset, blank] : m_lineSeparators) {
        if (blank) continue;
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, offset - 4, width() - 1, offset - 4);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(0, offset - 3, width() - 1, offset - 3);
    }
}

bool TToolbar97::eventFilter(QObject* watched, QEvent* event) {
    if (m_drag && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat() && m_drag->Moved) {
            const bool ctrl = event->type() == QEvent::KeyPress;
            if (ctrl != m_drag->Ctrl) UpdateDrag(m_drag->Last, ctrl);
        }
        return false;
    }
    if (watched == m_form) {
        switch (event->type()) {
        case QEvent::Show:
            m_laidOut = true;
            // The form's window is asked for after this event: a tool window
            // mapped before the window it belongs to is taken by the window
            // manager as belonging to none, and drops below the form at its
            // next click. It maps once the form's window is up.
            if (QWindow* window = m_form->windowHandle(); window && !window->isExposed()) {
                m_awaitingForm = true;
                window->removeEventFilter(this);
                window->installEventFilter(this);
            }
            UpdateFloatingShown();
            break;
        case QEvent::Hide:
            m_awaitingForm = false;
            UpdateFloatingShown();
            break;
        case QEvent::WindowStateChange:
            UpdateFloatingShown();
            break;
        case QEvent::WindowActivate:
            // The floating toolbar stays above its form.
            if (m_floatParent && m_floatParent->isVisible()) m_floatParent->raise();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Expose && watched == m_form->windowHandle()) {
        if (m_awaitingForm && m_form->windowHandle()->isExposed()) {
            m_awaitingForm = false;
            watched->removeEventFilter(this);
            // Shown from the event loop: the form's window handles its own
            // exposure first.
            QTimer::singleShot(0, this, [this] { UpdateFloatingShown(); });
        }
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
               watched == m_floatParent && Floating() && m_floatParent->isVisible()) {
        // The event type is tested first: the floating window's children
        // leave it while it is destroyed, when it is no TFloatParent any more.
        // Resized by the user: the controls wrap to the new width.
        if (event->type() == QEvent::Resize && m_placing == 0) FitFloatingTo(m_floatParent->size());
        // Until the window is framed its place is the program's own.
        if (!m_settling) {
            // A move after a pause starts a new one: where it started is
            // the floating place kept should the move end in a dock.
            if (event->type() == QEvent::Move && m_placing == 0) {
                if (!m_lastUserMove.isValid() || m_lastUserMove.elapsed() > UserMovePauseMs)
                    m_placeBeforeMove = FloatingRect;
                m_lastUserMove.restart();
            }
            const QRect client = m_floatParent->geometry();
            FloatingRect = QRect(client.left(), m_floatParent->frameGeometry().top(),
                                 client.width(), client.height());
            if (event->type() == QEvent::Move && m_placing == 0) {
                // Moved off every screen (a screen taken away, a drag too
                // far): brought back where it can be reached.
                MoveOnScreen(true);
                FloatingWindowMoved();
            }
        }
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::ShowToParent ||
               event->type() == QEvent::HideToParent) {
        // A control of the floating toolbar changed its size or was shown
        // or hidden by someone else: the lines are laid anew.
        if (!m_arranging && Floating() && watched->parent() == this) ScheduleArrange();
    }
    return QToolBar::eventFilter(watched, event);
}
