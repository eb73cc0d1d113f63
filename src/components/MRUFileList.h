// The list of recently used files: numbered entries in a menu, a click
// reported with the entry's file name, and the list kept in the registry
// (one string value per entry, "F0" the most recent).
//
// Two names are the same file only when they lead to the same canonical
// path: Linux file names are case-sensitive, and a link or a "./" in one of
// them does not make a second entry.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QFontMetrics;
class QWidget;

// Every menu item the list puts into a menu carries this "Tag"; it marks
// them for removal when the menu is rebuilt.
inline constexpr int MRUItemTag = -17714;

// One entry of the list in the menu.
class TMRUMenuItem : public QAction {
    Q_OBJECT
public:
    using QAction::QAction;
    // "&" + number + " " + the name as stored, never shortened.
    QString FullCaption;
    // 1 for the first entry; 0 until set.
    uint8_t Number = 0;
};

class TMRUFileList : public QObject {
    Q_OBJECT
public:
    using TMRUClick = std::function<void(QObject* sender, const QString& fileName)>;
    using TMenuItemProc = std::function<void(QObject* sender, TMRUMenuItem* newItem)>;

    explicit TMRUFileList(QObject* parent = nullptr);
    // Saves the list when AutoSave is on.
    ~TMRUFileList() override;

    uint8_t Maximum() const { return m_maximum; }
    // A lower maximum drops entries from the end.
    void SetMaximum(uint8_t value);
    bool RemoveOnClick = true;
    bool UseSubmenu() const { return m_useSubmenu; }
    void SetUseSubmenu(bool value);
    bool InsertSeparator() const { return m_insertSeparator; }
    void SetInsertSeparator(bool value);
    QString SubmenuName() const { return m_submenuName; }
    void SetSubmenuName(const QString& value);
    TMRUClick OnMRUItemClick;
    // Called for each entry item before it goes into the menu.
    TMenuItemProc OnCreateMenuItem;
    // The menu that anchors the entries: they are appended to it when it has
    // items of its own, else they go ahead of it into the menu holding it.
    // Becomes nullptr when that menu is destroyed.
    QMenu* FileMenu() const { return m_fileMenu; }
    void SetFileMenu(QMenu* menu);
    bool AutoSave = true;
    // Registry key (from the user's root) and the sub-key holding the entries.
    QString AutoSaveName = QStringLiteral("\\Software\\My Application");
    QString AutoSaveKey = QStringLiteral("MRU Items");
    // 0: full names in the menu; else names shortened to this many pixels.
    int MaxCaptionWidth() const { return m_maxCaptionWidth; }
    void SetMaxCaptionWidth(int value);

    // The entries, most recent first.
    const QStringList& Items() const { return m_items; }
    // Moves fileName to index when it is in the list, else inserts it there
    // and drops entries from the end beyond Maximum.
    void AddItem(int index, const QString& fileName);
    void RemoveItem(const QString& fileName);
    // Index of the entry naming the same file, or -1.
    int IndexOf(const QString& fileName) const;
    virtual void PopulateMenu();

    // The registry: what the program calls once the window is set up
    // (Load) and what the destructor does (Save) when AutoSave is on.
    // Both do nothing when AutoSaveName or AutoSaveKey is empty.
    void Load();
    void Save() const;

    // Clicks the entry with this number (1 for the first), as the menu does.
    void ClickItem(int number);

private:
    QWidget* EntryHolder() const;
    QString ShortCaption(int number, const QString& name) const;

    QStringList m_items;
    uint8_t m_maximum = 5;
    bool m_useSubmenu = false;
    bool m_insertSeparator = true;
    QString m_submenuName = QStringLiteral("Reopen");
    QPointer<QMenu> m_fileMenu;
    int m_maxCaptionWidth = 200;
    QPointer<QMenu> m_submenu; // the "Reopen" sub-menu while it exists
    std::vector<QPointer<QAction>> m_created;
};

// The name shortened to fit maxWidth pixels by replacing its leading
// folders with "...", one folder at a time: "/home/ann/cat/x.ctf" becomes
// "/.../ann/cat/x.ctf", then "/.../cat/x.ctf", "/.../x.ctf", ".../x.ctf"
// and last "x.ctf". The file name itself is never cut.
QString MinimizeName(const QString& fileName, const QFontMetrics& metrics, int maxWidth);

// The same file: equal canonical paths, or, when a file does not exist,
// equal cleaned absolute paths.
bool SameFileName(const QString& a, const QString& b);
