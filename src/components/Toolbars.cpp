#include "components/Toolbars.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Creation order of toolbars, which the stored positions walk in; a
// floating toolbar's parent is its tool window, so the child order of the
// form does not tell.
const char* const SerialProperty = "ToolbarSerial";
int g_nextSerial = 0;

// Time the window manager gets to frame a new floating window.
constexpr int FrameSettleMs = 200;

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
    if (!dock->Vertical()) return bar->x();
    const QWidget* central = dock->Form()->centralWidget();
    return bar->y() - (central ? central->y() : 0);
}
int AcrossOf(const TToolbar97* bar, const TDock97* dock) {
    return dock->Vertical() ? bar->x() : bar->y();
}

} // namespace

// ---------------------------------------------------------------------------
// Screens

QRect MoveRectOnScreen(const QRect& rect, const QList<QRect>& areas, bool onlyIfFullyOffscreen) {
    if (areas.isEmpty()) return rect;
    const QRect* best = &areas.first();
    qint64 bestOverlap = 0;
    for (const QRect& area : areas) {
        const QRect overlap = area.intersected(rect);
        if (overlap.isEmpty()) continue;
        if (onlyIfFullyOffscreen) return rect;
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            bestOverlap = size;
            best = &area;
        }
    }
    const QRect& area = *best;
    QRect moved = rect;
    if (moved.right() > area.right()) moved.moveRight(area.right());
    if (moved.bottom() > area.bottom()) moved.moveBottom(area.bottom());
    if (moved.left() < area.left()) moved.moveLeft(area.left());
    if (moved.top() < area.top()) moved.moveTop(area.top());
    return moved;
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    return areas;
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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

void TFloatParent::closeEvent(QCloseEvent* event) {
    // The close box hides the toolbar; the window stays for the next float.
    event->ignore();
    if (m_toolbar) m_toolbar->CloseBoxPressed();
}

void TFloatParent::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_toolbar) m_toolbar->ToggleDocking();
}

// ---------------------------------------------------------------------------
// Toolbars

TToolbar97::TToolbar97(QMainWindow* form, const QString& name, TDock97* dock)
    : QToolBar(form), m_form(form) {
    setObjectName(name);
    setProperty(SerialProperty, g_nextSerial++);
    // The toolkit's own floating is off: the program's tool window floats it.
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
        m_floatParent->layout()->addWidget(this);
    }
}

TToolbar97::~TToolbar97() {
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

void TToolbar97::PlaceFloatingWindow() {
    // FloatingRect: the client's left edge and size, the frame's top.
    if (!m_floatParent) return;
    const QSize size(std::max(1, FloatingRect.width()), std::max(1, FloatingRect.height()));
    m_floatParent->resize(size);
    m_floatParent->move(FloatingRect.left() - FrameSize(), FloatingRect.top());
}

void TToolbar97::UpdateFloatingShown() {
    if (!m_floatParent) return;
    const bool show = Floating() && Visible() && m_form->isVisible() && !m_form->isMinimized();
    if (show == m_floatParent->isVisible()) return;
    if (show) {
        PlaceFloatingWindow();
        m_floatParent->show();
        if (!m_frameKnown) {
            // The window manager frames a window after it shows: until then
            // its frame counts as 0, and the client would land the frame's
            // width right of where it was. Placed again once framed.
            m_settling = true;
            QTimer::singleShot(FrameSettleMs, this, [this] {
                m_settling = false;
                m_frameKnown = true;
                if (Floating() && m_floatParent && m_floatParent->isVisible()) {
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
        m_floatParent->layout()->removeWidget(this);
        m_dock = dock;
        setMovable(dock->AllowDrag);
        m_form->addToolBar(dock->Area(), this);
        QToolBar::setVisible(!hidden);
        m_changingDock = false;
        dock->ArrangeToolbars();
    } else {
        if (FloatingRect.isEmpty()) {
            // First float: the toolbar's own length on one line, at the top
            // left (MoveOnScreen brings it onto the work area).
            setOrientation(Qt::Horizontal);
            const QSize size = sizeHint().expandedTo(QSize(1, 1));
            FloatingRect = QRect(QPoint(0, 0), size);
        }
        m_form->removeToolBar(this);
        m_dock = nullptr;
        m_floatParent->layout()->addWidget(this);
        setOrientation(Qt::Horizontal);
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
    if (!Floating()) return;
    const int frame = FrameSize(), caption = CaptionSize();
    const QRect window(FloatingRect.left() - frame, FloatingRect.top(),
                       FloatingRect.width() + 2 * frame,
                       FloatingRect.height() + 2 * frame + caption);
    const QRect moved = MoveRectOnScreen(window, AvailableScreenAreas(), onlyIfFullyOffscreen);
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

bool TToolbar97::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            ToggleDocking();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // A drag by the grip may have moved the toolbar to another edge or
        // row; the layout settles once the release is handled.
        const bool result = QToolBar::event(event);
        QTimer::singleShot(0, this, [this] { SyncFromLayout(); });
        return result;
    }
    default:
        break;
    }
    return QToolBar::event(event);
}

bool TToolbar97::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form) {
        switch (event->type()) {
        case QEvent::Show:
            m_laidOut = true;
            UpdateFloatingShown();
            break;
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            UpdateFloatingShown();
            break;
        default:
            break;
        }
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
               watched == m_floatParent && Floating() && m_floatParent->isVisible() &&
               !m_settling) {
        // The event type is tested first: the floating window's children
        // leave it while it is destroyed, when it is no TFloatParent any more.
        const QRect client = m_floatParent->geometry();
        FloatingRect = QRect(client.left(), m_floatParent->frameGeometry().top(), client.width(),
                             client.height());
        // Moved off every screen (a screen taken away, a drag too far):
        // brought back where it can be reached.
        if (event->type() == QEvent::Move) MoveOnScreen(true);
    }
    return QToolBar::eventFilter(watched, event);
}
