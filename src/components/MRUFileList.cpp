/*
 * Keeps a list of file names and mirrors it as numbered menu entries, rebuilding all of them
 * through PopulateMenu after each change to the list or its options. Entries are actions tagged
 * with MRUItemTag and tracked in m_created, which is how a rebuild or the destructor finds them
 * again. They go into the file menu, or, when it has no items of its own, into the menu or bar
 * holding it, optionally after a separator and inside a submenu. Load and Save keep the names
 * under AutoSaveName and AutoSaveKey as values F0, F1 and on.
 */
#include "components/MRUFileList.h"

#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <map>

namespace {

bool IsTagged(const QAction* action) {
    return action->property("Tag").toInt() == MRUItemTag;
}

QString CanonicalOrClean(const QString& name) {
    const QFileInfo info(name);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so such names compare by cleaned
    // absolute path: "a/../b.txt" then matches "b.txt".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Drops the first folder of dir ("/a/b/" -> "/.../b/", ".../b/" -> ".../").
QString CutFirstDirectory(QString dir) {
    const bool root = dir.startsWith('/');
    if (root) dir.remove(0, 1);
    if (dir.startsWith(QLatin1String(".../"))) dir.remove(0, 4);
    const int slash = dir.indexOf('/');
    dir = slash >= 0 ? dir.mid(slash + 1) : QString();
    return (root ? QStringLiteral("/.../") : QStringLiteral(".../")) + dir;
}

} // namespace

QString MinimizeName(const QString& fileName, const QFontMetrics& metrics, int maxWidth) {
    const int slash = fileName.lastIndexOf('/');
    QString dir = fileName.left(slash + 1);
    const QString name = fileName.mid(slash + 1);
    QString result = fileName;
    // Folders are dropped from the front until the text fits or none is left; the file name itself
    // is never cut: "/home/u/docs/f.txt" steps through "/.../u/docs/f.txt", "/.../docs/f.txt",
    // "/.../f.txt", ".../f.txt" and "f.txt".
    while (!dir.isEmpty() && metrics.horizontalAdvance(result) > maxWidth) {
        if (dir == QLatin1String("/.../"))
            dir = QStringLiteral(".../");
        else if (dir == QLatin1String(".../"))
            dir.clear();
        else
            dir = CutFirstDirectory(dir);
        result = dir + name;
    }
    return result;
}

bool SameFileName(const QString& a, const QString& b) {
    return a == b || CanonicalOrClean(a) == CanonicalOrClean(b);
}

TMRUFileList::TMRUFileList(QObject* parent) : QObject(parent) {}

TMRUFileList::~TMRUFileList() {
    if (AutoSave) Save();
    // Entries left in a menu that outlives the list would click into nothing.
    if (QWidget* holder = EntryHolder()) {
        for (QAction* action : holder->actions())
            if (IsTagged(action)) holder->removeAction(action);
    }
    for (const QPointer<QAction>& action : m_created)
        delete action.data();
    delete m_submenu.data();
}

void TMRUFileList::SetMaximum(uint8_t value) {
    m_maximum = value;
    // m_maximum is 8-bit, so at most 255 names are kept; surplus names go from the end, and the
    // menu is rebuilt only if any went.
    if (m_items.size() > m_maximum) {
        while (m_items.size() > m_maximum)
            m_items.removeLast();
        PopulateMenu();
    }
}

void TMRUFileList::SetUseSubmenu(bool value) {
    m_useSubmenu = value;
    PopulateMenu();
}

void TMRUFileList::SetInsertSeparator(bool value) {
    m_insertSeparator = value;
    PopulateMenu();
}

void TMRUFileList::SetSubmenuName(const QString& value) {
    m_submenuName = value;
    if (m_useSubmenu) PopulateMenu();
}

void TMRUFileList::SetMaxCaptionWidth(int value) {
    m_maxCaptionWidth = value;
    PopulateMenu();
}

void TMRUFileList::SetFileMenu(QMenu* menu) {
    if (m_fileMenu) {
        // Take the entries out of the old menu first.
        const QStringList keep = m_items;
        m_items.clear();
        PopulateMenu();
        m_items = keep;
    }
    m_fileMenu = menu; // QPointer: nullptr once the menu is destroyed
    PopulateMenu();
}

int TMRUFileList::IndexOf(const QString& fileName) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (SameFileName(m_items[i], fileName)) return i;
    return -1;
}

void TMRUFileList::AddItem(int index, const QString& fileName) {
    const int found = IndexOf(fileName);
    // A name already present moves instead of duplicating, to the index clamped to the last
    // position; a new name goes in at the index clamped to the list's end and the list is trimmed
    // from the end, so with maximum 4 and 4 names, inserting at 4 drops the new name itself.
    if (found >= 0) {
        m_items.move(found, std::clamp(index, 0, int(m_items.size()) - 1));
    } else {
        m_items.insert(std::clamp(index, 0, int(m_items.size())), fileName);
        while (m_items.size() > m_maximum)
            m_items.removeLast();
    }
    PopulateMenu();
}

void TMRUFileList::RemoveItem(const QString& fileName) {
    const int found = IndexOf(fileName);
    if (found < 0) return;
    m_items.removeAt(found);
    PopulateMenu();
}

// The menu whose items the entries are: the file menu when it has items of
// its own, else the menu or menu bar that holds the file menu.
QWidget* TMRUFileList::EntryHolder() const {
    if (!m_fileMenu) return nullptr;
    for (QAction* action : m_fileMenu->actions())
        if (!IsTagged(action)) return m_fileMenu;
    for (QObject* object : m_fileMenu->menuAction()->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object);
            widget && (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)))
            return widget;
    return nullptr;
}

QString TMRUFileList::ShortCaption(int number, const QString& name) const {
    QString shown = name;
    if (m_maxCaptionWidth > 0)
        shown = MinimizeName(name, QFontMetrics(QApplication::font("QMenu")), m_maxCaptionWidth);
    // A "&" in a file name is text, not a mnemonic.
    shown.replace('&', QLatin1String("&&"));
    // The number becomes the mnemonic: number 2 and "a&b.txt" give "&2 a&&b.txt", shown as "2
    // a&b.txt" with 2 underlined.
    return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

void TMRUFileList::PopulateMenu() {
    if (!m_fileMenu) return;
    // Out with the old entries, from wherever they were put. They go later,
    // not at once: the click that rebuilds the menu comes from one of them.
    for (QWidget* widget : {static_cast<QWidget*>(m_fileMenu.data()), EntryHolder()}) {
        if (!widget) continue;
        for (QAction* action : widget->actions())
            if (IsTagged(action)) widget->removeAction(action);
    }
    for (const QPointer<QAction>& action : m_created)
        if (action) action->deleteLater();
    m_created.clear();
    if (m_submenu) m_submenu->deleteLater();
    m_submenu = nullptr;

    if (m_items.isEmpty()) return;
    QWidget* holder = EntryHolder();
    if (!holder) return;
    QAction* before = nullptr; // nullptr: append
    // In the parent menu or bar the entries go right before the file menu's own item.
    if (holder != m_fileMenu) before = m_fileMenu->menuAction();

    auto tag = [this](QAction* action) {
        action->setProperty("Tag", MRUItemTag);
        m_created.emplace_back(action);
        return action;
    };
    if (m_insertSeparator) {
        auto* separator = tag(new QAction(this));
        // A plain line: a separator with a text is drawn by some styles as
        // a section heading showing that text.
        separator->setSeparator(true);
        holder->insertAction(before, separator);
    }
    if (m_useSubmenu) {
        // The submenu has no parent; the next rebuild or the destructor frees it through
        // m_submenu.
        m_submenu = new QMenu(m_submenuName);
        auto* item = new TMRUMenuItem(m_submenuName, this);
        tag(item);
        item->setMenu(m_submenu);
        holder->insertAction(before, item);
        holder = m_submenu;
        before = nullptr;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const int number = i + 1;
        auto* item = new TMRUMenuItem(this);
        tag(item);
        item->FullCaption = QStringLiteral("&%1 %2").arg(number).arg(m_items[i]);
        item->setText(ShortCaption(number, m_items[i]));
        item->Number = uint8_t(number);
        // The number is captured by value and ClickItem checks it against the list as it stands at
        // the click.
        connect(item, &QAction::triggered, this, [this, number] { ClickItem(number); });
        if (OnCreateMenuItem) OnCreateMenuItem(this, item);
        holder->insertAction(before, item);
    }
}

void TMRUFileList::ClickItem(int number) {
    // Without an OnMRUItemClick handler a click does nothing, not even RemoveOnClick's removal.
    if (!OnMRUItemClick || number < 1 || number > m_items.size()) return;
    // The name is copied before RemoveOnClick can take it out; the rebuild only schedules the
    // clicked action for deletion, so it outlives its own signal.
    const QString fileName = m_items[number - 1];
    if (RemoveOnClick) {
        m_items.removeAt(number - 1);
        PopulateMenu();
    }
    OnMRUItemClick(this, fileName);
}

void TMRUFileList::Load() {
    if (AutoSaveName.isEmpty() || AutoSaveKey.isEmpty()) return;
    TRegistryEx reg;
    if (!reg.OpenKeyReadOnly(AutoSaveName + '\\' + AutoSaveKey)) return;
    // The store lists value names as text ("F0 F1 F10 F2"): the entries are
    // taken in the order of their number, other names after them.
    std::map<int, QString> numbered;
    QStringList others;
    for (const QString& name : reg.GetValueNames()) {
        const std::optional<QString> value = reg.ReadString(name);
        if (!value || value->isEmpty()) continue;
        bool isNumber = false;
        // Only "F" plus a non-negative number is ordered by number, so "F10" follows "F2"; names
        // such as "F-1", "X" or a bare "F" come after in the store's order.
        const int n = name.startsWith('F') ? name.mid(1).toInt(&isNumber) : 0;
        if (isNumber && n >= 0)
            numbered[n] = *value;
        else
            others << *value;
    }
    m_items.clear();
    for (const auto& [n, value] : numbered)
        m_items << value;
    m_items << others;
    PopulateMenu();
}

void TMRUFileList::Save() const {
    if (AutoSaveName.isEmpty() || AutoSaveKey.isEmpty()) return;
    TRegistryEx reg;
    const QString key = AutoSaveName + '\\' + AutoSaveKey;
    // The key is deleted first so a shorter list leaves no stale values: saving 3 names after 5
    // would otherwise keep F3 and F4.
    reg.DeleteKey(key);
    if (!reg.OpenKey(key, true)) return;
    for (int i = 0; i < m_items.size(); ++i)
        reg.WriteString(QStringLiteral("F%1").arg(i), m_items[i]);
    reg.Flush();
}
