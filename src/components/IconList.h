// Icons of the lists and trees: image lists, the icon cache that gives every
// file the icon of its type (one lookup per extension), the fixed icons of
// folders, disks and the program's own items, and the check-box state
// images of trees.
//
// Part of the utilities of the catalog core in purpose, but it draws and
// asks the desktop for icons, so it lives with the components.
#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>

// A list of icons of one size, addressed by index.
class TIconImageList {
public:
    explicit TIconImageList(QSize iconSize = QSize(16, 16)) : m_size(iconSize) {}
    int Add(const QIcon& icon);
    int Count() const { return int(m_icons.size()); }
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;
    QSize IconSize() const { return m_size; }
    void Clear();

    // Called after each change unless switched off (while many icons are added).
    std::function<void()> OnChange;
    bool NotificationsOff = false;

private:
    void Changed();
    QSize m_size;
    QList<QIcon> m_icons;
};

// The fixed icons, in the order they are added to both image lists.
enum TFixedIcon : int {
    fiUnknownDocument = 0,
    fiClosedFolder,
    fiOpenFolder,
    fiFixedDisk,
    fiCDROM,
    fiFloppy525,
    fiFloppy35,
    fiNetworkDrive,
    fiNetwork,
    fiRemovableDrive,
    fiRAMDisk,
    fiCatalog,
    fiTape,
    fiZipDrive,
    fiJazDrive,
    fiBack,
    fiSetup,
    fiZipFolder,
    fiZipOpenFolder,
    fiVirtual,
    fiSortArrowUp,
    fiSortArrowDown,
    FixedIconCount,
};

struct TIconEntry {
    int ImageIndex = 0;
    QString Description; // the file type's description; empty for an unknown type
};

class TIconList {
public:
    // Adds the fixed icons to both lists (not owned).
    TIconList(TIconImageList* largeImages, TIconImageList* smallImages);
    virtual ~TIconList() = default;

    // Image index for a file by its name: the setup icon for "setup.exe" and
    // "install.exe", else the icon of the extension's file type, looked up
    // once per extension; 0 (unknown document) for a type with no icon.
    int AddIcon(const QString& fileName);
    // Finds a cached extension and makes it the current entry.
    bool FindExt(const QString& extension);
    const TIconEntry* Current() const { return m_current; }

    // Image index of a fixed icon.
    int Fixed(TFixedIcon icon) const { return m_fixed[icon]; }
    // Icon of a disk by media type code, or the virtual-disk icon for kind flag 0x80.
    int GetDriveIcon(int mediaType, uint8_t kindFlags) const;

    int CachedCount() const { return int(m_cache.size()); }

protected:
    struct TLookup {
        bool Known = false; // the desktop knows the type
        QIcon Icon;         // null: use the unknown-document icon
        QString Description;
    };
    // Asks the desktop about a file type by extension.
    virtual TLookup LookupExtension(const QString& extension);

private:
    int AddToLists(const QIcon& icon);
    TIconImageList* m_large;
    TIconImageList* m_small;
    int m_fixed[FixedIconCount] = {};
    std::unordered_map<QString, TIconEntry> m_cache; // by lower-case extension
    const TIconEntry* m_current = nullptr;
};

// The 16 x 16 check-box images of trees: 0 and 1 unchecked, 2 checked,
// 3 checked in the greyed look. Made on first use, freed with the application.
TIconImageList& StateImageList();
