/*
 * Draws a window's title bar as a band of graded colour and, on X11, replaces the window manager's
 * bar with a band of its own. GradientTable builds the colour steps. CalculateColors refills the
 * active and inactive tables whenever the colours, the step count or the palette change, and
 * PaintCaption draws from those tables. TCaptionBand passes presses, drags and double-clicks to
 * the form, which asks the window system to move or resize the window and falls back to the system
 * bar when a move is refused. PlaceBand runs on every resize and state change to keep the band,
 * the margins and the buttons in place.
 */
#include "components/GradientForm.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace {

// Pixel sizes: the band's height, the thickness of the resize border and the width of a button;
// each button is two pixels shorter than it is wide.
constexpr int BandHeight = 24;
constexpr int ResizeBorder = 4;
constexpr int ButtonSize = 18;

// Example: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) {
    // The default floating-point rounding mode rounds halves to even.
    return int(std::nearbyint(value));
}

} // namespace

// Steps each channel linearly over n entries, so the first entry is start and the last is stop.
// Example: red from 0 to 255 with n = 3 has a step of 127.5 and gives 0, 128 (127.5 rounded to
// even) and 255. An n of 1 gives only start, and an n below 1 gives an empty table.
std::vector<QRgb> GradientTable(QColor start, QColor stop, int n) {
    std::vector<QRgb> table;
    if (n < 1) return table;
    const int from[3] = {start.red(), start.green(), start.blue()};
    const int to[3] = {stop.red(), stop.green(), stop.blue()};
    double step[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        step[c] = n > 1 ? double(to[c] - from[c]) / double(n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        int value[3];
        for (int c = 0; c < 3; ++c)
            value[c] = (from[c] + RoundHalfEven(step[c] * i)) & 0xFF;
        table.push_back(qRgb(value[0], value[1], value[2]));
    }
    return table;
}

// The bar at the top of a window that draws its own title bar.
class TCaptionBand : public QWidget {
public:
    // paintEvent fills the whole band, so Qt need not clear it before painting.
    explicit TCaptionBand(TGradientForm* form) : QWidget(form), m_form(form) {
        setObjectName(QStringLiteral("CaptionBand"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_form->PaintCaption(painter, rect(), m_form->isActiveWindow());
    }
    // The press point is kept so that mouseMoveEvent can measure how far the pointer has
    // travelled. A right press opens the window menu at once.
    void mousePressEvent(QMouseEvent* event) override {
        m_press = event->position().toPoint();
        m_pressed = event->button() == Qt::LeftButton;
        if (event->button() == Qt::RightButton) m_form->BandPressed(event);
    }
    // The move starts once the pointer travels, so that a double-click
    // still reaches the band.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
        if ((event->position().toPoint() - m_press).manhattanLength() <
            QApplication::startDragDistance())
            return;
        // Cleared before the hand-over so that one press starts only one system move.
        m_pressed = false;
        m_form->BandPressed(event);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_form->BandDoubleClicked();
    }

private:
    TGradientForm* m_form;
    QPoint m_press;
    bool m_pressed = false;
};

// The stop colour defaults to the palette's highlight, and the tables are filled before the first
// paint.
TGradientForm::TGradientForm(QWidget* parent) : QMainWindow(parent) {
    m_stopColor = ActiveCaptionColor();
    CalculateColors();
    // Only X11 moves a frameless window for the program; elsewhere (the
    // offscreen platform, Wayland) the window manager's bar stays.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    m_ownTitleBar = true;
    setWindowFlag(Qt::FramelessWindowHint, true);
    setMouseTracking(true);
    m_band = new TCaptionBand(this);
    // Index 0 is minimise, 1 is maximise or restore, and 2 is close; PlaceBand lays them out from
    // the right in reverse index order.
    const QStyle::StandardPixmap pixmaps[3] = {
        QStyle::SP_TitleBarMinButton, QStyle::SP_TitleBarMaxButton, QStyle::SP_TitleBarCloseButton};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(m_band);
        button->setIcon(style()->standardIcon(pixmaps[i], nullptr, this));
        button->setFixedSize(ButtonSize, ButtonSize - 2);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        m_buttons[i] = button;
    }
    m_buttons[0]->setObjectName(QStringLiteral("CaptionMinimize"));
    m_buttons[1]->setObjectName(QStringLiteral("CaptionMaximize"));
    m_buttons[2]->setObjectName(QStringLiteral("CaptionClose"));
    connect(m_buttons[0], &QToolButton::clicked, this, &QWidget::showMinimized);
    // The maximise button toggles between maximised and normal, the same as a double-click on the
    // band.
    connect(m_buttons[1], &QToolButton::clicked, this, [this] { BandDoubleClicked(); });
    connect(m_buttons[2], &QToolButton::clicked, this, &QWidget::close);
    // The band draws the title, so a changed title needs a repaint.
    connect(this, &QWidget::windowTitleChanged, this, [this] { RepaintCaption(); });
    PlaceBand();
}

TGradientForm::~TGradientForm() = default;

void TGradientForm::SetCaptionTextColor(QColor color) {
    m_textColor = color;
    RepaintCaption();
}

void TGradientForm::SetGradientStartColor(QColor color) {
    m_startColor = color;
    CalculateColors();
    RepaintCaption();
}

void TGradientForm::SetGradientStopColor(QColor color) {
    m_stopColor = color;
    CalculateColors();
    RepaintCaption();
}

// The tables hold 256 entries, so counts outside 8..256 are ignored. An unchanged count skips the
// recalculation.
void TGradientForm::SetGradientColors(int n) {
    if (n < 8 || n > 256 || n == m_colors) return;
    m_colors = n;
    CalculateColors();
    RepaintCaption();
}

void TGradientForm::SetPaintGradient(TGFPaintWhen when) {
    m_paintWhen = when;
    RepaintCaption();
}

void TGradientForm::CalculateColors() {
    // The inactive gradient always runs from black to the palette's inactive dark colour, whatever
    // start and stop colours are set. Only the first m_colors entries of each 256-entry table are
    // written here and read by PaintCaption.
    const std::vector<QRgb> inactive = GradientTable(Qt::black, InactiveCaptionColor(), m_colors);
    const std::vector<QRgb> active = GradientTable(m_startColor, m_stopColor, m_colors);
    std::copy(inactive.begin(), inactive.end(), m_inactive.begin());
    std::copy(active.begin(), active.end(), m_active.begin());
}

QColor TGradientForm::ActiveCaptionColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

QColor TGradientForm::InactiveCaptionColor() const {
    return palette().color(QPalette::Inactive, QPalette::Dark);
}

QColor TGradientForm::InactiveCaptionTextColor() const {
    return palette().color(QPalette::Inactive, QPalette::Light);
}

QFont TGradientForm::CaptionFont() const {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

// 3 * 18 + 2 * 2 + 2 = 60 pixels while the band exists. Without a band it is 0, so the text may
// run to the right edge.
int TGradientForm::ButtonAreaWidth() const {
    return m_band ? 3 * ButtonSize + 2 * 2 + 2 : 0;
}

void TGradientForm::PaintCaption(QPainter& painter, const QRect& rect, bool active) {
    painter.save();
    // gfpAlways grades both states and gfpActive grades only the active state; in every other case
    // the caption gets a flat fill in the palette colour.
    const bool gradient = m_paintWhen == gfpAlways || (m_paintWhen == gfpActive && active);
    if (gradient) {
        const std::array<QRgb, 256>& table = active ? m_active : m_inactive;
        const int n = m_colors;
        const double width = rect.width();
        // Stripe i runs from round(i*width/n) to round((i+1)*width/n), so the stripes tile the
        // width without gaps. When there are more colours than pixels, some stripes are empty and
        // are skipped. Example: width 100 and n = 8 give stripe 0 the range 0..13 (12.5 rounds to
        // 13) and stripe 1 the range 13..25.
        for (int i = 0; i < n; ++i) {
            const int left = int(std::lround(i * width / n));
            const int right = int(std::lround((i + 1) * width / n));
            if (right > left)
                painter.fillRect(QRect(rect.left() + left, rect.top(), right - left, rect.height()),
                                 QColor(table[size_t(i)]));
        }
    } else {
        painter.fillRect(rect, active ? ActiveCaptionColor() : InactiveCaptionColor());
    }

    QRect r = rect.adjusted(1, 0, 0, 0);
    // The window's icon, else the program's.
    QIcon icon = windowIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        const int size = 16;
        icon.paint(&painter, QRect(r.left() + 1, r.top() + (r.height() - size) / 2, size, size));
        // The text starts after the 16-pixel icon with one pixel on each side of it.
        r.setLeft(r.left() + size + 1 + 1);
    }
    // The buttons are the band's children; the text ends 3 pixels before.
    r.setRight(r.right() - ButtonAreaWidth() - 3);

    painter.setFont(CaptionFont());
    bool drawn = false;
    // A handler that returns true has drawn the caption itself, and the title is then skipped. It
    // receives the caption font already set and a rectangle clear of the icon and the buttons.
    if (OnCaptionPaint) drawn = OnCaptionPaint(painter, r, active);
    if (!drawn && r.width() > 2) {
        painter.setPen(m_textColor);
        const QRect text = r.adjusted(2, 0, 0, 0);
        painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, text.width()));
    }
    painter.restore();
}

void TGradientForm::RepaintCaption() {
    if (m_band) m_band->update();
}

QWidget* TGradientForm::CaptionBand() const {
    return m_band;
}

void TGradientForm::PlaceBand() {
    if (!m_band) return;
    // A maximised window drops the resize border, since EdgesAt reports no edges while maximised.
    const bool maximized = isMaximized();
    const int border = maximized ? 0 : ResizeBorder;
    // The top margin keeps the central widget below the band.
    setContentsMargins(border, BandHeight + border, border, border);
    m_band->setGeometry(border, border, width() - 2 * border, BandHeight);
    // Centres the buttons vertically: (24 - 16) / 2 = 4.
    const int top = (BandHeight - (ButtonSize - 2)) / 2;
    // Right to left: close at width-20, maximise at width-40 after a 2-pixel gap, and minimise
    // directly beside it at width-58.
    int x = m_band->width() - 2 - ButtonSize;
    for (int i = 2; i >= 0; --i) {
        m_buttons[i]->move(x, top);
        x -= ButtonSize + (i == 2 ? 2 : 0);
    }
    // The middle button shows the restore icon while the window is maximised.
    m_buttons[1]->setIcon(style()->standardIcon(
        maximized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton, nullptr, this));
    // Keeps the band above the window's other children.
    m_band->raise();
}

// Removes the band and its buttons and gives the window back its frame. Changing the frameless
// flag hides a visible window, so the window is shown again if it was visible.
void TGradientForm::UseSystemTitleBar() {
    if (!m_ownTitleBar) return;
    m_ownTitleBar = false;
    delete m_band;
    m_band = nullptr;
    // The buttons were children of the deleted band, so only the pointers are left to clear.
    for (QToolButton*& button : m_buttons)
        button = nullptr;
    setContentsMargins(0, 0, 0, 0);
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, false);
    if (visible) show();
}

// Activation repaints the caption to switch between the active and inactive tables. A palette
// change recomputes the tables because the inactive gradient comes from the palette.
void TGradientForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        RepaintCaption();
        break;
    case QEvent::WindowStateChange:
        PlaceBand();
        break;
    case QEvent::PaletteChange:
        CalculateColors();
        RepaintCaption();
        break;
    default:
        break;
    }
}

void TGradientForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlaceBand();
}

// Reports the edges within 4 pixels of the window's border, so a corner yields two edges at once.
// There are none without an own title bar or while the window is maximised.
Qt::Edges TGradientForm::EdgesAt(const QPoint& p) const {
    Qt::Edges edges;
    if (!m_ownTitleBar || isMaximized()) return edges;
    if (p.x() < ResizeBorder) edges |= Qt::LeftEdge;
    if (p.x() >= width() - ResizeBorder) edges |= Qt::RightEdge;
    if (p.y() < ResizeBorder) edges |= Qt::TopEdge;
    if (p.y() >= height() - ResizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

void TGradientForm::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    // If the window system takes the resize, the press is consumed; otherwise normal handling
    // runs.
    if (event->button() == Qt::LeftButton && edges && windowHandle() &&
        windowHandle()->startSystemResize(edges))
        return;
    QMainWindow::mousePressEvent(event);
}

void TGradientForm::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (!edges) {
        unsetCursor();
    } else if (edges == Qt::LeftEdge || edges == Qt::RightEdge) {
        setCursor(Qt::SizeHorCursor);
    } else if (edges == Qt::TopEdge || edges == Qt::BottomEdge) {
        setCursor(Qt::SizeVerCursor);
    } else if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else {
        setCursor(Qt::SizeBDiagCursor);
    }
    QMainWindow::mouseMoveEvent(event);
}

void TGradientForm::BandPressed(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ShowWindowMenu(event->globalPosition().toPoint());
        return;
    }
    // Tests buttons() rather than button() because a move event calls this, and button() is
    // NoButton there.
    if (!(event->buttons() & Qt::LeftButton) || !windowHandle()) return;
    // A window manager that will not move the window for the program gets
    // its own title bar back.
    if (!windowHandle()->startSystemMove()) UseSystemTitleBar();
}

void TGradientForm::BandDoubleClicked() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// exec blocks until an action is chosen or the menu is dismissed. Restore is enabled only while
// the window is maximised or minimised, and Maximize only while it is not maximised.
void TGradientForm::ShowWindowMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Restore"), this, &QWidget::showNormal)
        ->setEnabled(isMaximized() || isMinimized());
    menu.addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    menu.addAction(QStringLiteral("Ma&ximize"), this, &QWidget::showMaximized)
        ->setEnabled(!isMaximized());
    menu.addSeparator();
    QAction* close = menu.addAction(QStringLiteral("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    menu.exec(globalPos);
}
