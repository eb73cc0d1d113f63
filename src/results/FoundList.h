// A result list of the search window: record pointers whose positions are
// also kept in the records' ListSlots (index modulo 32768). Changed only on
// the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TItemHeader;

class TFoundList {
public:
    explicit TFoundList(int slot) : m_slot(slot) {}

    int Slot() const { return m_slot; }
    int Count() const { return int(m_items.size()); }
    TItemHeader* At(int index) const { return m_items[size_t(index)]; }
    const std::vector<TItemHeader*>& Items() const { return m_items; }
    // The entries themselves, for the view that shows them and for sorting
    // (renumber the slots with Pack(0) after reordering).
    std::vector<TItemHeader*>* Storage() { return &m_items; }

    // Appends a record whose slot for this list is free; false when the
    // record is in the list already.
    bool Append(TItemHeader* record);
    // The slot of every entry from first to the end becomes free.
    void ResetListSlots(int first);
    // Empties the list and frees the slots of its records.
    void Clear();
    // The entry becomes nil (its record is being freed); Pack removes it.
    void ClearEntry(int index);
    // The entry holds record instead (a record moved to another catalog);
    // the caller gives record the entry's slot.
    void SetEntry(int index, TItemHeader* record);
    // Renumbers the slots of the entries from first on and removes the nil
    // entries; returns whether the count changed.
    bool Pack(int first);
    // Removes the rows (any order): their slots become free.
    void RemoveRows(std::vector<int> rows);

    // Sort state of the list (the window's column clicks).
    uint8_t SortKey = 1;
    bool Reverse = false;

private:
    int m_slot;
    std::vector<TItemHeader*> m_items;
};
