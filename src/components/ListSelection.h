// Selection helpers of the record lists (summary, keeping the selection over
// a refill, re-applying columns). They read the list view, so they live next
// to it rather than with the headless utilities.
#pragma once

#include "components/ExtListView.h"
#include "core/ItemRecords.h"

#include <QString>
#include <unordered_set>
#include <vector>

// "Selected: 3 items, 1.5 kB" over the selected rows (walked by ranges),
// leaving out the ".." back record; empty when nothing is selected. Sizes:
// a file's size, a folder's size, a disk's capacity.
QString GetSelectionSummary(const TExtListView& view, const std::vector<TItemHeader*>& list,
                            const TItemHeader* backRecord);

// The records of the selected rows and of the focused row, kept while the
// list is refilled.
struct TListSelectionMemory {
    std::unordered_set<const TItemHeader*> Selected;
    const TItemHeader* Focused = nullptr;
};
void SaveListSelection(const TExtListView& view, const std::vector<TItemHeader*>& list,
                       TListSelectionMemory& memory);
// Selects every row whose record was remembered, focuses the remembered
// focused record's row and makes it visible; clears the memory.
void RestoreListSelection(TExtListView& view, const std::vector<TItemHeader*>& list,
                          TListSelectionMemory& memory);

// Re-applies the columns' captions, widths and alignment; a width of -1
// fits the visible rows' texts, -2 also the caption.
void SetupListColumns(TExtListView& view);
// Widens the fitting columns that are too narrow for the visible rows' texts
// (and, for -2, the caption); narrows none, so a column the user widened
// keeps its width.
void WidenListColumns(TExtListView& view);
