// What a toolbar's drag keeps while it lasts, and the outline it shows;
// shared by the toolbar's event handling and the drag itself.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

class TDock97;

// The available area of the screen at a point, else of the first screen.
QRect WorkAreaAt(const QPoint& point);

// The outline shown while a toolbar is dragged: a half-tone frame, thin
// over a dock and as thick as a window frame while floating. It takes no
// input, so the drag keeps its pointer.
class TDragOutline : public QWidget {
public:
    TDragOutline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("ToolbarDragOutline"));
    }
    void Show(const QRect& rect, int thickness) {
        if (rect == geometry() && thickness == m_thickness && isVisible()) return;
        m_thickness = thickness;
        setGeometry(rect);
        const QRect local(QPoint(0, 0), rect.size());
        setMask(QRegion(local).subtracted(
            QRegion(local.adjusted(thickness, thickness, -thickness, -thickness))));
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }

private:
    int m_thickness = 0;
};

// What a drag keeps while it lasts.
struct TToolbarDrag {
    QPoint Grab;       // where the toolbar was grabbed, in the toolbar
    QSize Start;       // the toolbar's size then
    bool Ctrl = false; // held: the toolbar stays floating over docks
    bool Moved = false;
    QPoint Last;
    TDock97* Target = nullptr;
    QRect Outline;
    TDragOutline Shape;
};
