// The main list's two column sets (0 disks, 1 folders and files) as the user
// left them: widths and order are taken when the list leaves a set and given
// back when it shows that set again, so changing folders never resets them.
// A set shown for the first time gets widths fitted to what its columns
// hold (names and descriptions wide, dates and attributes narrow), measured
// in the list's font. The column setup, when the program has one, keeps the
// layouts in the settings instead (the main window's column-layout hooks).
#pragma once

#include <vector>

class TExtListView;

class TListColumnLayouts {
public:
    void Store(int layout, const TExtListView& view);
    void Apply(int layout, TExtListView& view) const;

    // The first widths of a set, in pixels for the view's font.
    static std::vector<int> FirstWidths(int layout, const TExtListView& view);

private:
    struct TLayout {
        std::vector<int> Widths;
        std::vector<int> Order;
    };
    TLayout m_layouts[2];
};
