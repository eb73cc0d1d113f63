/*
 * Keeps the entries and each record's ListSlots entry for this list in step. Append numbers a
 * record by its position, removals null entries and free their slots, and Pack closes the gaps
 * from a given index while renumbering the survivors. After ClearEntry or reordering, callers must
 * call Pack so slots match positions again.
 */
#include "results/FoundList.h"

#include "core/ItemRecords.h"

#include <algorithm>

bool TFoundList::Append(TItemHeader* record) {
    if (!record || InList(record, m_slot)) return false;
    // Count() before push_back is the new entry's index.
    record->ListSlots[m_slot] = ListSlotFor(Count());
    m_items.push_back(record);
    return true;
}

void TFoundList::ResetListSlots(int first) {
    for (size_t i = size_t(std::max(first, 0)); i < m_items.size(); ++i)
        if (m_items[i]) m_items[i]->ListSlots[m_slot] = NoListSlot;
}

void TFoundList::Clear() {
    ResetListSlots(0);
    m_items.clear();
    m_items.shrink_to_fit();
}

void TFoundList::ClearEntry(int index) {
    if (index >= 0 && index < Count()) m_items[size_t(index)] = nullptr;
}

void TFoundList::SetEntry(int index, TItemHeader* record) {
    if (index >= 0 && index < Count()) m_items[size_t(index)] = record;
}

bool TFoundList::Pack(int first) {
    first = std::clamp(first, 0, Count());
    size_t out = size_t(first);
    // Entries before first keep their places; later ones shift down over nil entries. For example,
    // A, nil, B becomes A, B, and B's slot is renumbered to 1.
    for (size_t i = size_t(first); i < m_items.size(); ++i) {
        TItemHeader* record = m_items[i];
        if (!record) continue;
        record->ListSlots[m_slot] = ListSlotFor(int(out));
        m_items[out++] = record;
    }
    const bool changed = out != m_items.size();
    m_items.resize(out);
    return changed;
}

void TFoundList::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    // Rows are sorted and deduplicated so the first cleared row is the lowest, which is where Pack
    // starts.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    int first = -1;
    for (int row : rows) {
        if (row < 0 || row >= Count() || !m_items[size_t(row)]) continue;
        m_items[size_t(row)]->ListSlots[m_slot] = NoListSlot;
        m_items[size_t(row)] = nullptr;
        if (first < 0) first = row;
    }
    if (first >= 0) Pack(first);
}
