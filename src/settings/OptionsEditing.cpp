/*
 * Holds the options dialog's list-editing rules as plain functions and a class. MoveSelectedUp and
 * MoveSelectedDown copy a string list into a vector, move each selected item one place past an
 * unselected neighbour, and copy the list back. TToolbarCustomiser keeps a single entry vector
 * split by a divider index: entries before the divider are the toolbar in order, and entries after
 * it are unused buttons. Its Can* queries drive the dialog's buttons. Its editing methods keep the
 * divider index in step and drop separators that would start or end the toolbar or stand next to
 * another one. Adding a button takes two calls: BeginInsert, then InsertAtSelected or
 * CancelInsert.
 */
#include "settings/OptionsEditing.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

void MoveSelected(std::vector<QString>& items, std::vector<bool>& selected, int step) {
    // When the two lengths differ, only the first n positions are looked at.
    const int n = int(std::min(items.size(), selected.size()));
    // Walking from the end the block moves towards, an item whose
    // neighbour on that side is selected (and so stays or has not moved)
    // stays behind it.
    if (step < 0) {
        // Example moving up: items A B C D with B and C selected. At i=1, B passes A, giving B A C
        // D. At i=2, C passes A, giving B C A D. The selection marks move with the items.
        for (int i = 1; i < n; ++i)
            if (selected[size_t(i)] && !selected[size_t(i - 1)]) {
                std::swap(items[size_t(i)], items[size_t(i - 1)]);
                selected[size_t(i - 1)] = true;
                selected[size_t(i)] = false;
            }
    } else {
        for (int i = n - 2; i >= 0; --i)
            if (selected[size_t(i)] && !selected[size_t(i + 1)]) {
                std::swap(items[size_t(i)], items[size_t(i + 1)]);
                selected[size_t(i + 1)] = true;
                selected[size_t(i)] = false;
            }
    }
}

void MoveList(QStringList& items, std::vector<bool>& selected, int step) {
    // The work is done on a std::vector copy, and the list is then rebuilt from it.
    std::vector<QString> v(items.begin(), items.end());
    MoveSelected(v, selected, step);
    items = QStringList(v.begin(), v.end());
}
} // namespace

void MoveSelectedUp(QStringList& items, std::vector<bool>& selected) {
    MoveList(items, selected, -1);
}
void MoveSelectedDown(QStringList& items, std::vector<bool>& selected) {
    MoveList(items, selected, +1);
}

TToolbarCustomiser::TToolbarCustomiser(std::vector<TToolbarEntry> entries) {
    SetEntries(std::move(entries));
}

void TToolbarCustomiser::SetEntries(std::vector<TToolbarEntry> entries) {
    m_entries = std::move(entries);
    FindDivider();
    // A new layout starts with the first entry selected and no insert pending.
    Selected = 0;
    m_insertMode = false;
    m_insertSource = -1;
}

void TToolbarCustomiser::FindDivider() {
    m_divider = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Kind == tekDivider) {
            m_divider = int(i);
            return;
        }
    // A layout always has its divider: without one every entry is used.
    m_entries.push_back(TToolbarEntry{tekDivider, 0});
    m_divider = int(m_entries.size()) - 1;
}

bool TToolbarCustomiser::CanMoveUp() const {
    const uint8_t k = KindAt(Selected);
    // Only used entries from index 1 up to the divider can move up. A separator at index 1 may
    // not, because it would become the first entry.
    return Valid(Selected) && k != tekDivider && Selected >= 1 && Selected < m_divider &&
           !(k == tekSeparator && Selected == 1);
}

bool TToolbarCustomiser::CanMoveDown() const {
    const uint8_t k = KindAt(Selected);
    // The last used entry cannot move down past the divider, and a separator cannot become the
    // last used entry.
    return Valid(Selected) && k != tekDivider && Selected < m_divider - 1 &&
           !(k == tekSeparator && Selected == m_divider - 2);
}

bool TToolbarCustomiser::CanAddSeparator() const {
    // The new separator goes after Selected. So Selected must not be the last used entry, and
    // neither it nor the entry after it may be a separator.
    return Valid(Selected) && Selected < m_divider - 1 && KindAt(Selected) != tekSeparator &&
           KindAt(Selected + 1) != tekSeparator;
}

void TToolbarCustomiser::Erase(int i) {
    m_entries.erase(m_entries.begin() + i);
    // Keeps m_divider pointing at the divider when an entry before it is removed.
    if (i < m_divider) --m_divider;
}

void TToolbarCustomiser::AddSeparator() {
    if (!CanAddSeparator()) return;
    m_entries.insert(m_entries.begin() + Selected + 1, TToolbarEntry{tekSeparator, 0});
    // The insert always lands before the divider, so the divider moves one place down.
    ++m_divider;
}

void TToolbarCustomiser::Function() {
    if (!CanFunction()) return;
    if (FunctionIsAdd())
        BeginInsert();
    else
        Remove();
}

void TToolbarCustomiser::Remove() {
    if (!Valid(Selected) || Selected >= m_divider) return;
    if (KindAt(Selected) == tekSeparator) {
        Erase(Selected);
    } else {
        // The button becomes the last unused one.
        const TToolbarEntry entry = m_entries[size_t(Selected)];
        Erase(Selected);
        // The button goes after the divider, at the end of the unused list.
        m_entries.push_back(entry);
        // Example: [A, sep, B, divider] with A removed becomes [sep, B, divider, A]. The separator
        // now at index 0 is then dropped below, giving [B, divider, A].
        if (Selected == m_divider && Selected > 0) --Selected;
        // A separator must not start the toolbar, follow another one or
        // end it.
        if (KindAt(Selected) == tekSeparator &&
            (Selected == 0 || KindAt(Selected - 1) == tekSeparator || Selected + 1 == m_divider))
            Erase(Selected);
    }
    if (Selected == m_divider && Selected > 0) --Selected;
}

void TToolbarCustomiser::Move(int step) {
    if (step < 0 ? !CanMoveUp() : !CanMoveDown()) return;
    const int from = Selected, to = Selected + step;
    std::swap(m_entries[size_t(from)], m_entries[size_t(to)]);
    Selected = to;
    // The neighbour now stands where the moved entry was: a separator there
    // that starts the toolbar, ends it or meets another separator goes.
    if (KindAt(from) == tekSeparator) {
        // farSide is the entry beyond the old place, on the side away from where the moved entry
        // went.
        const int farSide = from - step;
        if (from == 0 || from + 1 == m_divider || KindAt(farSide) == tekSeparator) {
            Erase(from);
            if (Selected > from) --Selected;
        }
    }
}

void TToolbarCustomiser::BeginInsert() {
    // Only an unused button, one below the divider, can be inserted. Selected then sits on the
    // divider, so an immediate InsertAtSelected adds the button as the last used entry.
    if (!Valid(Selected) || Selected <= m_divider) return;
    m_insertMode = true;
    m_insertSource = Selected;
    Selected = m_divider; // the place after the last used entry
}

bool TToolbarCustomiser::InsertAtSelected() {
    if (!m_insertMode || !Valid(Selected) || Selected > m_divider) return false;
    const TToolbarEntry entry = m_entries[size_t(m_insertSource)];
    // The source lies after the divider and so after Selected. Removing it first leaves the target
    // index unchanged.
    m_entries.erase(m_entries.begin() + m_insertSource);
    m_entries.insert(m_entries.begin() + Selected, entry);
    ++m_divider;
    m_insertMode = false;
    m_insertSource = -1;
    return true;
}

void TToolbarCustomiser::CancelInsert() {
    if (m_insertMode) Selected = m_insertSource; // back on the button that waited
    m_insertMode = false;
    m_insertSource = -1;
}

bool AutoloadListed(const QStringList& list, const QString& fileName) {
    auto real = [](const QString& name) {
        const QFileInfo info(name);
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty for a file that does not exist; such a name is compared by
        // its cleaned absolute path instead.
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = real(fileName);
    for (const QString& item : list)
        if (real(item) == wanted) return true;
    return false;
}
