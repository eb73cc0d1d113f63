#include "mainwindow/ListColumnLayouts.h"

#include "components/ExtListView.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Average characters per column: disk set (name, media type, volume name,
// capacity, free space, last updated, description) and file set (name,
// extension, size, date, time, attributes, description).
constexpr int FirstChars[2][7] = {
    {24, 20, 14, 12, 12, 22, 40},
    {30, 6, 13, 14, 10, 5, 44},
};

} // namespace

std::vector<int> TListColumnLayouts::FirstWidths(int layout, const TExtListView& view) {
    const QFontMetrics metrics = view.DetailsView()->fontMetrics();
    const int perChar = std::max(1, metrics.averageCharWidth());
    const int padding = 12; // the cell's margins and a little air
    std::vector<int> widths;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const int chars = i < 7 ? FirstChars[layout == 0 ? 0 : 1][i] : 12;
        // Never narrower than the column's caption.
        const QString caption = view.Columns()[size_t(i)].Caption;
        widths.push_back(std::max(chars * perChar, metrics.horizontalAdvance(caption) + 8) +
                         padding);
    }
    return widths;
}

void TListColumnLayouts::Store(int layout, const TExtListView& view) {
    if (layout < 0 || layout > 1 || view.ColumnCount() == 0) return;
    TLayout& stored = m_layouts[layout];
    stored.Widths.clear();
    for (int i = 0; i < view.ColumnCount(); ++i)
        stored.Widths.push_back(view.ColumnWidth(i));
    stored.Order = view.GetColumnOrder();
}

void TListColumnLayouts::Apply(int layout, TExtListView& view) const {
    if (layout < 0 || layout > 1) return;
    const TLayout& stored = m_layouts[layout];
    const bool known = int(stored.Widths.size()) == view.ColumnCount();
    const std::vector<int> widths = known ? stored.Widths : FirstWidths(layout, view);
    for (int i = 0; i < view.ColumnCount(); ++i) {
        TListColumn column = view.Columns()[size_t(i)];
        column.Width = widths[size_t(i)];
        view.SetColumn(i, column);
    }
    if (known) view.SetColumnOrder(stored.Order);
}
