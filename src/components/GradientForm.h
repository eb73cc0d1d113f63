// A window that paints its own title bar: a colour gradient from a start
// colour at the left to a stop colour at the right, the small icon, the
// caption buttons and the caption text, with a hook that lets the window
// draw its own mark into the bar before the text.
//
// On X11 the window is frameless and the bar is a band at its top: a drag
// on it moves the window through the window manager, the edges resize it,
// a double-click maximises or restores, a right-click opens the window
// menu. Where the platform cannot move a frameless window (the offscreen
// platform, or the window manager refuses the move) the window keeps the
// window manager's title bar and shows no band.
#pragma once

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QRect>

#include <array>
#include <functional>
#include <vector>

class QPainter;
class QToolButton;
class TCaptionBand;

enum TGFPaintWhen : int { gfpAlways = 0, gfpActive = 1, gfpNever = 2 };

// The n colours from start to stop: channel = start + round(step * i) with
// step = (stop - start) / (n - 1), rounded half to even.
std::vector<QRgb> GradientTable(QColor start, QColor stop, int n);

class TGradientForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TGradientForm(QWidget* parent = nullptr);
    ~TGradientForm() override;

    QColor CaptionTextColor() const { return m_textColor; }
    void SetCaptionTextColor(QColor color);
    QColor GradientStartColor() const { return m_startColor; }
    void SetGradientStartColor(QColor color);
    QColor GradientStopColor() const { return m_stopColor; }
    void SetGradientStopColor(QColor color);
    // The number of colour steps, 8 to 256; other values are ignored.
    int GradientColors() const { return m_colors; }
    void SetGradientColors(int n);
    TGFPaintWhen PaintGradient() const { return m_paintWhen; }
    void SetPaintGradient(TGFPaintWhen when);

    // Draws into the bar before the caption text: may paint, and moves the
    // rectangle's left edge past what it drew. True when it drew the
    // caption text itself (the bar then draws no second one).
    std::function<bool(QPainter& painter, QRect& rect, bool active)> OnCaptionPaint;

    // Rebuilds both colour tables (inactive: black to the inactive-caption
    // colour; active: start to stop).
    void CalculateColors();
    const std::array<QRgb, 256>& ActiveColors() const { return m_active; }
    const std::array<QRgb, 256>& InactiveColors() const { return m_inactive; }

    // Paints the whole bar into rect (the band's own painting uses it).
    void PaintCaption(QPainter& painter, const QRect& rect, bool active);
    // Repaints the bar in the present state.
    void RepaintCaption();
    // The window draws its own title bar (frameless, band shown).
    bool OwnTitleBar() const { return m_ownTitleBar; }
    // The band (nullptr when the window keeps the window manager's bar).
    QWidget* CaptionBand() const;
    // The colours of the bar when it is not painted as a gradient.
    QColor ActiveCaptionColor() const;
    QColor InactiveCaptionColor() const;
    QColor InactiveCaptionTextColor() const;
    // The font of the bar.
    QFont CaptionFont() const;

    // Gives up the own title bar: back to the window manager's.
    void UseSystemTitleBar();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class TCaptionBand;
    void PlaceBand();
    Qt::Edges EdgesAt(const QPoint& point) const;
    void BandPressed(QMouseEvent* event);
    void BandDoubleClicked();
    void ShowWindowMenu(const QPoint& globalPos);
    int ButtonAreaWidth() const;

    QColor m_textColor{255, 255, 255};
    QColor m_startColor{0, 0, 0};
    QColor m_stopColor;
    int m_colors = 64;
    TGFPaintWhen m_paintWhen = gfpAlways;
    std::array<QRgb, 256> m_active{};
    std::array<QRgb, 256> m_inactive{};
    bool m_ownTitleBar = false;
    TCaptionBand* m_band = nullptr;
    QToolButton* m_buttons[3] = {}; // minimise, maximise/restore, close
};
