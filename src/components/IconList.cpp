/*
 * Supplies the icons of the lists: each fixed icon comes from the program's resources, else the
 * desktop theme, else the style, and goes into the large and the small image list together, the
 * large copy grown to the large list's size. AddIcon turns a file name into an image index through
 * a cache keyed by lower-case extension, asking the MIME database only on a miss and caching
 * unknown types too; the entry found or made last becomes the current one. StateImageList draws
 * the check-box images on first use and keeps them until the application ends.
 */
#include "components/IconList.h"

#include "core/Media.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>

namespace {

struct TFixedSource {
    const char* Resource; // the program's own icon, when present in the resources
    const char* Theme;    // else the desktop theme's icon
    QStyle::StandardPixmap Fallback;
};

// In TFixedIcon order.
const TFixedSource FixedSources[FixedIconCount] = {
    {nullptr, "text-x-generic", QStyle::SP_FileIcon},
    {nullptr, "folder", QStyle::SP_DirIcon},
    {nullptr, "folder-open", QStyle::SP_DirOpenIcon},
    {nullptr, "drive-harddisk", QStyle::SP_DriveHDIcon},
    {nullptr, "media-optical", QStyle::SP_DriveCDIcon},
    {nullptr, "media-floppy", QStyle::SP_DriveFDIcon},
    {nullptr, "media-floppy", QStyle::SP_DriveFDIcon},
    {nullptr, "folder-remote", QStyle::SP_DriveNetIcon},
    {nullptr, "network-workgroup", QStyle::SP_DriveNetIcon},
    {nullptr, "drive-removable-media", QStyle::SP_DriveFDIcon},
    {nullptr, "media-flash", QStyle::SP_DriveHDIcon},
    {"CATALOGICON", "x-office-address-book", QStyle::SP_FileDialogDetailedView},
    {"TAPEICON", "media-tape", QStyle::SP_DriveHDIcon},
    {"ZIPDRIVEICON", "drive-removable-media", QStyle::SP_DriveFDIcon},
    {"JAZDRIVEICON", "drive-removable-media", QStyle::SP_DriveHDIcon},
    {"BACKICON", "go-up", QStyle::SP_FileDialogToParent},
    {"SETUPICON", "system-software-install", QStyle::SP_ComputerIcon},
    {"ZIPFOLDER", "package-x-generic", QStyle::SP_DirIcon},
    {"ZIPOPENFOLDER", "package-x-generic", QStyle::SP_DirOpenIcon},
    {"VIRTUALICON", "folder-saved-search", QStyle::SP_DirLinkIcon},
    {"SORTARROWUP", "view-sort-ascending", QStyle::SP_ArrowUp},
    {"SORTARROWDOWN", "view-sort-descending", QStyle::SP_ArrowDown},
};

// A resource name becomes ":/icons/NAME.png", e.g. "TAPEICON" is looked for as
// ":/icons/TAPEICON.png"; only an existing file is used, so a missing one falls through to the
// theme icon and then to the style's standard icon.
QIcon FixedIcon(const TFixedSource& source) {
    if (source.Resource) {
        const QString resource =
            QStringLiteral(":/icons/%1.png").arg(QLatin1String(source.Resource));
        if (QFile::exists(resource)) return QIcon(resource);
    }
    const QIcon themed = QIcon::fromTheme(QLatin1String(source.Theme));
    if (!themed.isNull()) return themed;
    return QApplication::style()->standardIcon(source.Fallback);
}

// An icon as a list of size shows it: one whose pictures are all smaller
// (the style's drive and folder icons come in 16 pixels only) gets its
// largest picture scaled up, so that it is not drawn small among
// full-sized ones.
QIcon AtLeast(const QIcon& icon, const QSize& size) {
    if (icon.isNull()) return icon;
    // actualSize never exceeds the requested size, so reaching it in either dimension means no
    // growth is needed; e.g. asking 32x32 of an icon with only a 16x16 picture gives 16x16, and a
    // 32x32 copy, aspect ratio kept, is added beside it.
    const QSize have = icon.actualSize(size);
    if (have.width() >= size.width() || have.height() >= size.height() || have.isEmpty())
        return icon;
    QIcon grown = icon;
    grown.addPixmap(icon.pixmap(have).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return grown;
}

std::unique_ptr<TIconImageList> g_stateImages;

} // namespace

// The new icon's index is the count minus one, so indexes handed out earlier stay valid until
// Clear.
int TIconImageList::Add(const QIcon& icon) {
    m_icons.append(icon);
    Changed();
    return int(m_icons.size()) - 1;
}

// Any index outside the list, negative ones included, gives a null icon.
QIcon TIconImageList::Icon(int index) const {
    return index >= 0 && index < m_icons.size() ? m_icons[index] : QIcon();
}

QPixmap TIconImageList::Pixmap(int index) const {
    return Icon(index).pixmap(m_size);
}

void TIconImageList::Clear() {
    m_icons.clear();
    Changed();
}

void TIconImageList::Changed() {
    if (!NotificationsOff && OnChange) OnChange();
}

TIconList::TIconList(TIconImageList* largeImages, TIconImageList* smallImages)
    : m_large(largeImages), m_small(smallImages) {
    // The previous states are saved and put back rather than set to false, so a caller that had
    // muted the lists keeps them muted.
    const bool largeOff = m_large->NotificationsOff, smallOff = m_small->NotificationsOff;
    m_large->NotificationsOff = m_small->NotificationsOff = true;
    for (int i = 0; i < FixedIconCount; ++i)
        m_fixed[i] = AddToLists(FixedIcon(FixedSources[i]));
    m_large->NotificationsOff = largeOff;
    m_small->NotificationsOff = smallOff;
}

int TIconList::AddToLists(const QIcon& icon) {
    // Only the large list gets the grown copy; the small list takes the icon as it is. The index
    // returned is the large list's.
    const int index = m_large->Add(AtLeast(icon, m_large->IconSize()));
    m_small->Add(icon);
    return index;
}

int TIconList::AddIcon(const QString& fileName) {
    // Only the name part is matched, case ignored, so "/mnt/SETUP.EXE" gets the setup icon
    // whatever its folder.
    const QString name = QFileInfo(fileName).fileName();
    if (name.compare(QLatin1String("setup.exe"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("install.exe"), Qt::CaseInsensitive) == 0)
        return m_fixed[fiSetup];
    // The extension is the text after the last dot: "a.tar.gz" gives "gz", ".profile" gives
    // "profile", and a name without a dot gives an empty extension, which LookupExtension reports
    // as unknown.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    if (FindExt(extension)) return m_current->ImageIndex;

    // Types the desktop does not know are cached as well, so that a list of
    // many such files asks only once.
    const TLookup found = LookupExtension(extension);
    TIconEntry entry;
    entry.ImageIndex = m_fixed[fiUnknownDocument];
    // A known type without an icon keeps the unknown-document index but gets a description; an
    // unknown type keeps an empty one.
    if (found.Known) {
        if (!found.Icon.isNull()) entry.ImageIndex = AddToLists(found.Icon);
        entry.Description =
            found.Description.isEmpty() ? QStringLiteral("(unknown)") : found.Description;
    }
    // Elements of an unordered_map stay in place when it rehashes, so m_current remains valid
    // after later insertions.
    m_current = &m_cache.insert_or_assign(extension.toLower(), entry).first->second;
    return entry.ImageIndex;
}

bool TIconList::FindExt(const QString& extension) {
    const auto it = m_cache.find(extension.toLower());
    if (it == m_cache.end()) return false;
    m_current = &it->second;
    return true;
}

TIconList::TLookup TIconList::LookupExtension(const QString& extension) {
    TLookup result;
    if (extension.isEmpty()) return result;
    static QMimeDatabase database;
    const QString sample = QStringLiteral("x.") + extension;
    const QMimeType type = database.mimeTypeForFile(sample, QMimeDatabase::MatchExtension);
    // The default type, application/octet-stream, is the database's answer for extensions it does
    // not know, so it counts as unknown.
    if (!type.isValid() || type.isDefault()) return result;
    result.Known = true;
    result.Description = type.comment();
    result.Icon = QIcon::fromTheme(type.iconName());
    if (result.Icon.isNull()) result.Icon = QIcon::fromTheme(type.genericIconName());
    if (result.Icon.isNull() && !QIcon::themeName().isEmpty())
        result.Icon = QFileIconProvider().icon(QFileInfo(sample));
    return result;
}

int TIconList::GetDriveIcon(int mediaType, uint8_t kindFlags) const {
    if (kindFlags & 0x80) return m_fixed[fiVirtual];
    switch (mediaType) {
    case mtFloppy525DD:
    case mtFloppy525HD:
    case mtFloppy8SD:
    case mtFloppy8DD:
        return m_fixed[fiFloppy525];
    case mtFloppy35DD:
    case mtFloppy35HD:
    case mtFloppy35EHD:
        return m_fixed[fiFloppy35];
    case mtTape:
        return m_fixed[fiTape];
    case mtOptical:
    case mtCDROM:
        return m_fixed[fiCDROM];
    case mtNetwork:
        return m_fixed[fiNetworkDrive];
    case mtRAMDisk:
        return m_fixed[fiRAMDisk];
    case mtRemovable:
        return m_fixed[fiRemovableDrive];
    case mtZip100:
        return m_fixed[fiZipDrive];
    case mtJaz1GB:
        return m_fixed[fiJazDrive];
    default:
        // Every media type not listed, unknown codes included, shows as a fixed disk.
        return m_fixed[fiFixedDisk];
    }
}

TIconImageList& StateImageList() {
    if (g_stateImages) return *g_stateImages;
    g_stateImages = std::make_unique<TIconImageList>(QSize(16, 16));
    // Pixmaps must go before the application does.
    qAddPostRoutine([] { g_stateImages.reset(); });
    QStyle* style = QApplication::style();
    // The indicator is capped at 16 pixels and centred in the 16 x 16 pixmap: a 13-pixel-wide one
    // starts at x = (16 - 13) / 2 = 1.
    const int width = std::min(16, style->pixelMetric(QStyle::PM_IndicatorWidth));
    const int height = std::min(16, style->pixelMetric(QStyle::PM_IndicatorHeight));
    const QStyle::State states[4] = {QStyle::State_Off, QStyle::State_Off, QStyle::State_On,
                                     QStyle::State_NoChange};
    for (const QStyle::State state : states) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QStyleOptionButton option;
        option.state = state | QStyle::State_Enabled;
        option.rect = QRect((16 - width) / 2, (16 - height) / 2, width, height);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
        painter.end();
        g_stateImages->Add(QIcon(pixmap));
    }
    return *g_stateImages;
}
