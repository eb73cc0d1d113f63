/*
 * Starts a drag whose only payload is an empty entry in the record format, with a picture built
 * from the 16-pixel size of the icon.
 */
#include "components/RecordDrag.h"
#include "components/ExtListView.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

QString RecordDragFormat() {
    return QStringLiteral("application/x-cartovane-records");
}

Qt::DropAction ExecRecordDrag(QWidget* source, const QIcon& icon, int count) {
    // The drag is parented to source, and exec blocks until the drop or the cancel.
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setData(RecordDragFormat(), QByteArray());
    drag->setMimeData(data);
    const QPixmap picture = icon.pixmap(16, 16);
    if (!picture.isNull()) {
        // For several records, a 24-pixel image shows the icon at (8, 8) and again at (0, 0) on
        // top; for one record it shows just the icon.
        const int side = count > 1 ? 24 : 16;
        QPixmap image(side, side);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        if (count > 1) painter.drawPixmap(8, 8, picture);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(-4, -4));
    }
    // Copy for the user list, move for a disk dropped on another catalog.
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

Qt::DropAction ExecRowDrag(TExtListView* list, QAbstractItemView* view) {
    const int focused = list->GetFocusedIndex();
    // With no focused row the icon is null, so the drag shows no picture.
    const QIcon icon = focused < 0
                           ? QIcon()
                           : list->Model()
                                 ->data(list->Model()->index(focused, 0), Qt::DecorationRole)
                                 .value<QIcon>();
    return ExecRecordDrag(view->viewport(), icon, list->SelectedCount());
}
