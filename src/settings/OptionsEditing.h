// The list operations of the options dialog, kept apart from its widgets so
// that they can be checked without a window: moving a multiple selection one
// place, and the main-toolbar customiser (used buttons, separators, the
// "Unused Buttons" divider and the unused buttons below it).
#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <vector>

// Every selected item moves one place up (down). An item at the top (the
// bottom), or held there by selected items before it, stays, so a selected
// block keeps its order. items and selected have the same length.
void MoveSelectedUp(QStringList& items, std::vector<bool>& selected);
void MoveSelectedDown(QStringList& items, std::vector<bool>& selected);

// The toolbar customiser over a toolbar layout. Selected is the list's
// current index.
class TToolbarCustomiser {
public:
    explicit TToolbarCustomiser(std::vector<TToolbarEntry> entries = {});

    const std::vector<TToolbarEntry>& Entries() const { return m_entries; }
    void SetEntries(std::vector<TToolbarEntry> entries);
    int DividerIndex() const { return m_divider; }
    int Selected = 0;

    // Button states for the selected entry (out of insert mode).
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanAddSeparator() const;
    // The function button: "&Remove" above the divider, "&Add" below it,
    // disabled on the divider.
    bool FunctionIsAdd() const { return Selected > m_divider; }
    bool CanFunction() const { return Valid(Selected) && Selected != m_divider; }

    void AddSeparator();
    // "&Remove" above the divider, "&Add" (insert mode) below it.
    void Function();
    void Remove();
    // step -1 up, +1 down.
    void Move(int step);

    // Insert mode: the unused button at InsertSource waits for a place.
    bool InsertMode() const { return m_insertMode; }
    int InsertSource() const { return m_insertSource; }
    void BeginInsert();
    // Inserts at Selected when that is not below the divider; false (and
    // still in insert mode) otherwise.
    bool InsertAtSelected();
    // Leaves insert mode without a change; the selection goes back to the
    // button that waited.
    void CancelInsert();

private:
    bool Valid(int i) const { return i >= 0 && i < int(m_entries.size()); }
    uint8_t KindAt(int i) const { return Valid(i) ? m_entries[size_t(i)].Kind : uint8_t(255); }
    void Erase(int i);
    void FindDivider();

    std::vector<TToolbarEntry> m_entries;
    int m_divider = 0;
    bool m_insertMode = false;
    int m_insertSource = -1;
};

// The autoload list already holds fileName: the same real path (symbolic
// links and "." or ".." resolved), compared with case, as the file system
// does.
bool AutoloadListed(const QStringList& list, const QString& fileName);
