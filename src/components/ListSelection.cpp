/*
 * Maps view rows to records by their position in the given list, walking the selection range by
 * range and ignoring rows past the list's end. Saving and restoring key the selection on record
 * pointers, so it returns on whatever rows those records occupy after a refill, and restoring
 * consumes the memory. The column helpers fit columns whose width is negative, measuring the
 * details view and its header.
 */
#include "components/ListSelection.h"

#include "core/Media.h"
#include "core/Utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

QString GetSelectionSummary(const TExtListView& view, const std::vector<TItemHeader*>& list,
                            const TItemHeader* backRecord) {
    QElapsedTimer timer;
    timer.start();
    bool hourglass = false;
    int64_t count = 0;
    double total = 0;
    view.ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last && row < int(list.size()); ++row) {
            const TItemHeader* item = list[size_t(row)];
            if (!item || item == backRecord) continue;
            ++count;
            switch (ItemKind(item->KindFlags)) {
            case ikFile:
                total += static_cast<const TFileRecord*>(item)->FileSize();
                break;
            case ikFolder:
                total += double(static_cast<const TFolderRecord*>(item)->Size) / 10000;
                break;
            case ikDisk:
                total +=
                    double(GetDiskSpace(static_cast<const TDiskRecord*>(item), dsCapacity)) / 10000;
                break;
            default:
                break;
            }
            // The clock is read only on rows 0, 4096, 8192 and so on, and the wait cursor is set
            // at most once, after more than 10 ms; it is restored once after the walk.
            if (!hourglass && (row & 0xFFF) == 0 && timer.elapsed() > 10) {
                hourglass = true;
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
        }
    });
    if (hourglass) QApplication::restoreOverrideCursor();
    // Nothing counted, e.g. only the back record selected, gives an empty string; one item reads
    // "1 item", two or more "items".
    if (count == 0) return {};
    return QStringLiteral("Selected: %1 item%2, %3")
        .arg(count)
        .arg(count >= 2 ? QStringLiteral("s") : QString())
        .arg(FormatSize(total));
}

void SaveListSelection(const TExtListView& view, const std::vector<TItemHeader*>& list,
                       TListSelectionMemory& memory) {
    memory.Selected.clear();
    view.ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last && row < int(list.size()); ++row)
            memory.Selected.insert(list[size_t(row)]);
    });
    const int focused = view.GetFocusedIndex();
    // A negative or out-of-range focus index is remembered as nullptr.
    memory.Focused = focused >= 0 && focused < int(list.size()) ? list[size_t(focused)] : nullptr;
}

void RestoreListSelection(TExtListView& view, const std::vector<TItemHeader*>& list,
                          TListSelectionMemory& memory) {
    view.ClearSelection();
    // Only rows present both in the list and in the view are touched.
    const int count = std::min(int(list.size()), view.ItemCount());
    int focusRow = -1;
    // Selected rows are applied as runs, one selection range per run.
    int runStart = -1;
    // The loop runs one row past the end so a run reaching the last row is closed: with count 5
    // and rows 3 and 4 remembered, row 5 ends the run and selects 3 to 4.
    for (int row = 0; row <= count; ++row) {
        const bool selected = row < count && memory.Selected.count(list[size_t(row)]) != 0;
        if (row < count && memory.Focused && list[size_t(row)] == memory.Focused) focusRow = row;
        if (selected && runStart < 0)
            runStart = row;
        else if (!selected && runStart >= 0) {
            view.SelectRange(runStart, row - 1);
            runStart = -1;
        }
    }
    if (focusRow >= 0) {
        view.FocusItem(focusRow, true);
        view.MakeVisible(focusRow);
    }
    // Cleared so pointers from before the refill are not applied a second time.
    memory.Selected.clear();
    memory.Focused = nullptr;
}

namespace {

// The width a fitting column asks for: the visible rows' texts (-1), and
// the caption too (-2).
int FittedWidth(const TExtListView& view, int column, int mode) {
    const QAbstractItemView* details = view.DetailsView();
    const int width = details->sizeHintForColumn(column);
    // Mode -2 takes the larger of the rows' width and the header section's hint; -1 ignores the
    // caption.
    return mode == -2 ? std::max(width, view.DetailsView()->header()->sectionSizeHint(column))
                      : width;
}

} // namespace

void SetupListColumns(TExtListView& view) {
    const std::vector<TListColumn> columns = view.Columns();
    for (int i = 0; i < int(columns.size()); ++i) {
        TListColumn column = columns[size_t(i)];
        view.SetColumn(i, column);
        if (column.Width < 0) view.SetColumnWidth(i, FittedWidth(view, i, column.Width));
    }
}

void WidenListColumns(TExtListView& view) {
    const std::vector<TListColumn> columns = view.Columns();
    for (int i = 0; i < int(columns.size()); ++i) {
        const int mode = columns[size_t(i)].Width;
        const int width = view.ColumnWidth(i);
        // A hidden column stays hidden.
        if (mode >= 0 || width == 0) continue;
        const int wanted = FittedWidth(view, i, mode);
        if (wanted > width) view.SetColumnWidth(i, wanted);
    }
}
