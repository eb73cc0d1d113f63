/*
 * Paints the title for the gradient caption in the caption font, bold and italic, yellow when
 * active, elided to fit the rectangle. It then moves the rectangle's left edge past the drawn text
 * and returns true.
 */
#include "mainwindow/MainForm.h"

#include <QPainter>

bool TMainForm::OnGradientPaint(QPainter& canvas, QRect& rect, bool active) {
    QFont font = CaptionFont();
    font.setBold(true);
    font.setItalic(true);
    canvas.setFont(font);
    canvas.setPen(active ? QColor(255, 255, 0) : InactiveCaptionTextColor());
    rect.setLeft(rect.left() + 2);
    const QString text =
        canvas.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, std::max(rect.width(), 0));
    QRect used;
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text, &used);
    rect.setLeft(used.right() + 1);
    return true;
}
