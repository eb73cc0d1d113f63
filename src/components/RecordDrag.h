// The drag of records out of one of the program's lists or its catalog
// tree. It carries no data of its own beyond its format: the window it
// starts from knows what it drags, and a target reads that window's
// selection (or presses that window's button) when the drop comes.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The format every record drag carries; nothing else the program takes
// in (files from the desktop, text) has it.
QString RecordDragFormat();

// Runs the drag of count records from source (a view's viewport) until it
// ends, showing icon once for one record and twice, offset, for several.
// Returns the action the target took (Qt::IgnoreAction when none did).
Qt::DropAction ExecRecordDrag(QWidget* source, const QIcon& icon, int count);

class QAbstractItemView;
class TExtListView;

// The drag of a list's selected rows from the view that shows them, with
// the focused row's icon.
Qt::DropAction ExecRowDrag(TExtListView* list, QAbstractItemView* view);
