/*
 * Draws one of two small animations frame by frame, choosing between them by the kind fixed at
 * construction. Start runs a timer that every 90 ms advances m_frame through kFrames steps,
 * wrapping to 0, and asks for a repaint. paintEvent then draws the current frame, either as a
 * platter with a sweeping light or as a disc sliding into a drive. The widget's size is fixed to
 * its size hint.
 */
#include "components/DiskAnimation.h"

#include <QPainter>
#include <QPainterPath>

TDiskAnimation::TDiskAnimation(TKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setFixedSize(sizeHint());
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
}

void TDiskAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_kind == akScan)
        paintScan(p);
    else
        paintInsert(p);
}

// A platter with a sweeping read head light.
void TDiskAnimation::paintScan(QPainter& p) {
    const QRectF disk(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(QColor(170, 175, 190));
    p.drawEllipse(disk);
    // Qt angles are in sixteenths of a degree and run counter-clockwise, so the negative start
    // turns the 60-degree light clockwise by 360*16/16 = 360 units (22.5 degrees) per frame.
    const int startAngle = -m_frame * (360 * 16 / kFrames);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 140, 220));
    p.drawPie(disk, startAngle, 60 * 16);
    p.setBrush(palette().color(QPalette::Window));
    p.drawEllipse(disk.center(), 5, 5);
}

// A disc sliding into the slot of a drive, then the drive's light blinking.
void TDiskAnimation::paintInsert(QPainter& p) {
    const QColor ink = palette().color(QPalette::WindowText);
    const QRectF drive(4, height() - 20, width() - 8, 16);
    const int half = kFrames / 2;
    // The disc moves only in the first half of the frames (frames 0..7 give t = 0 to 0.875) and
    // rests at t = 1 for the second half.
    const double t = m_frame < half ? double(m_frame) / half : 1.0;
    const double travel = drive.top() - 2;
    // At t = 0 the disc sits 28 px above the top, fully out of view; at t = 1 its bottom edge ends
    // 2 px above the drive's top.
    const QRectF disc(width() / 2.0 - 14, -28 + t * travel, 28, 28);
    p.setPen(QPen(ink, 1));
    p.setBrush(QColor(205, 210, 225));
    p.drawEllipse(disc);
    p.setBrush(palette().color(QPalette::Window));
    p.drawEllipse(disc.center(), 4, 4);
    // The drive covers the part of the disc already inside it.
    p.setBrush(QColor(120, 120, 130));
    p.drawRoundedRect(drive, 3, 3);
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(drive.left() + 10, drive.top() + 5),
               QPointF(drive.right() - 10, drive.top() + 5));
    // The light blinks only while the disc rests: it is on at frames 8, 10, 12 and 14.
    const bool lit = m_frame >= half && (m_frame % 2 == 0);
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? QColor(60, 220, 80) : QColor(40, 70, 40));
    p.drawEllipse(QPointF(drive.right() - 8, drive.bottom() - 4), 2.5, 2.5);
}
