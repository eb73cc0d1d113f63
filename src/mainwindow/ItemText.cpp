/*
 * Turns catalog records into the texts and icon indexes that list cells show. ItemColumnText
 * dispatches on the record's kind to one function per kind, each a switch over the column ids.
 * ColumnIdOf first maps a list's visible column to such an id, with separate maps for disk rows in
 * the search results and the user list. Shared helpers shorten descriptions, format dates, times,
 * sizes and attributes, and find the disk node above an item. DateText keeps a static per-day
 * cache that every caller shares without any locking.
 */
#include "mainwindow/ItemText.h"

#include "components/IconList.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"

#include <QLocale>

#include <cmath>
#include <vector>

namespace {

// Characters a list cell keeps of a long single-line description.
constexpr int DescriptionKeep = 69;
// A single line up to this length is shown whole; a longer one is cut to DescriptionKeep
// characters.
constexpr int DescriptionWhole = 70;

// Column id per visible column: row 0 serves files and folders, row 1 disk rows, and -1 leaves the
// cell empty. For example, column 1 of a disk row maps to -1 and column 6 maps to id 1.
const int SearchColumns[2][9] = {{0, 1, 2, 3, 4, 7, 8, 9, 6}, {0, -1, 3, 5, -1, -1, 1, 10, 7}};
// Eight columns in the user list; column 4 is id 7 on a file row and id 10 on a disk row.
const int UserListColumns[2][8] = {{0, 1, 2, 3, 7, 8, 9, 6}, {0, -1, 3, 5, 10, 1, -1, 7}};

// The length is passed explicitly, so the view need not be null-terminated.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A description cell: one shortened line in lists, the whole text in reports.
QString DescriptionCell(const char* description, const TItemTextOptions& options) {
    const std::string_view text = RecordText(description);
    return options.WholeDescription ? Utf8(text) : ListDescriptionText(text);
}

// The folder path of a node inside its disk; a virtual disk's paths start
// at the folder that was catalogued.
QString PathCell(const TTreeNode* node) {
    return ShownName(GetItemPath(node, true, true));
}

QString NodeText(const TItemHeader* item) {
    return item->Node ? ShownName(item->Node->Text()) : QString();
}

// Characters stripped from both ends of a cut line: space, tab and the two code points listed.
bool IsTrimmed(QChar c) {
    return c == u' ' || c == u'\t' || c == QChar(0x1A) || c == QChar(0xFF);
}

// A line made only of trimmed characters gives an empty string.
QString TrimLine(const QString& line) {
    qsizetype from = 0, to = line.size();
    while (from < to && IsTrimmed(line.at(from)))
        ++from;
    while (to > from && IsTrimmed(line.at(to - 1)))
        --to;
    return line.mid(from, to - from);
}

// The date and time fields as they stand: the list shows the local time the
// catalog recorded, with no time-zone conversion that could shift it.
// A report or a sort reads the dates of a million files, which fall on a
// few thousand days: the text of each day is made once, for the locale it is
// shown in.
QString DateText(uint32_t dosDateTime) {
    // A zero or invalid packed value gives an empty cell.
    if (dosDateTime == 0 || !DosDateTimeValid(dosDateTime)) return {};
    // The locale the cached texts were made for; when the default locale differs, the whole cache
    // is emptied and rebuilt lazily.
    static QLocale shownIn;
    static std::vector<QString> days;
    const QLocale locale;
    if (days.empty() || locale != shownIn) {
        shownIn = locale;
        // One slot per value of the upper 16 bits, the date half, so entries that differ only in
        // time share a slot.
        days.assign(size_t(1) << 16, QString());
    }
    QString& text = days[dosDateTime >> 16];
    // A null string marks a slot not yet formatted.
    if (text.isNull()) {
        const TDosDateTime t = UnpackDosDateTime(dosDateTime);
        text = locale.toString(QDate(t.Year, t.Month, t.Day), QLocale::ShortFormat);
    }
    return text;
}

QString TimeText(uint32_t dosDateTime) {
    // Unlike dates, times are formatted anew on every call.
    if (dosDateTime == 0 || !DosDateTimeValid(dosDateTime)) return {};
    const TDosDateTime t = UnpackDosDateTime(dosDateTime);
    return QLocale().toString(QTime(t.Hour, t.Minute, t.Second), QLocale::ShortFormat);
}

QString SpaceText(const TDiskRecord* disk, int kind) {
    return FormatSize(double(GetDiskSpace(disk, kind)) / 10000.0);
}

QString DiskNameOf(const TItemHeader* item) {
    const TTreeNode* disk = DiskNodeOfItem(item);
    return disk ? ShownName(disk->Text()) : QString();
}

QString DiskMediaOf(const TItemHeader* item) {
    const TTreeNode* disk = DiskNodeOfItem(item);
    if (!disk || !disk->Data) return {};
    const auto* rec = static_cast<const TDiskRecord*>(disk->Data);
    return GetMediaTypeName(rec->MediaType, rec->KindFlags);
}

QString FileText(const TFileRecord* file, int id, const TItemTextOptions& options) {
    switch (id) {
    case 0:
        return ShownName(file->Name());
    case 1:
        // The extension comes from the shown name, so whatever ShownName changes applies to it
        // too.
        return GetExtNoDot(ShownName(file->Name()));
    case 2:
        return SizeText(double(file->FileSize()), options.FormattedSizes);
    case 3:
        return DateText(file->Modified);
    case 4:
        return TimeText(file->Modified);
    case 5:
        return AttributeText(file->Attributes);
    case 6:
        return DescriptionCell(file->Description, options);
    case 7:
        return DiskNameOf(file);
    case 8:
        return DiskMediaOf(file);
    case 9:
        return PathCell(file->Node);
    default:
        return {};
    }
}

QString FolderText(const TFolderRecord* folder, int id, const TItemTextOptions& options) {
    // The ".." record has no disk, path or size of its own: those cells stay empty for it.
    const bool back = folder == options.BackRecord;
    switch (id) {
    case 0:
        return NodeText(folder);
    case 1:
        return GetExtNoDot(NodeText(folder));
    case 2:
        // Column 2 follows FormattedSizes, while column 10 always goes through FormatSize.
        return back ? QString() : SizeText(double(folder->Size) / 10000.0, options.FormattedSizes);
    case 3:
        return DateText(folder->Modified);
    case 4:
        return TimeText(folder->Modified);
    case 5:
        return AttributeText(folder->Attributes);
    case 6:
        return DescriptionCell(folder->Description, options);
    case 7:
        return back ? QString() : DiskNameOf(folder);
    case 8:
        return back ? QString() : DiskMediaOf(folder);
    case 9:
        return back ? QString() : PathCell(folder->Node);
    case 10:
        return back ? QString() : FormatSize(double(folder->Size) / 10000.0);
    default:
        return {};
    }
}

QString DiskText(const TDiskRecord* disk, int id, const TItemTextOptions& options) {
    switch (id) {
    case 0:
        return NodeText(disk);
    case 1:
        return GetMediaTypeName(disk->MediaType, disk->KindFlags);
    case 2:
        return Utf8(disk->VolumeLabel.View());
    case 3:
    // Ids 11 and 12 give the same capacity and free space as ids 3 and 4.
    case 11:
        return SpaceText(disk, dsCapacity);
    case 4:
    case 12:
        return SpaceText(disk, dsFree);
    case 5:
        return LastUpdatedText(disk->LastUpdated);
    case 6:
    // For a disk, id 7 is its description just as id 6 is.
    case 7:
        return DescriptionCell(disk->Description, options);
    case 10: {
        // Id 10 is the text of the disk node's parent; it is empty when the disk has no node or
        // the node has no parent.
        const TTreeNode* node = disk->Node ? disk->Node->Parent() : nullptr;
        return node ? QString::fromStdString(node->Text()) : QString();
    }
    default:
        return {};
    }
}

QString CatalogText(const TCatalogRecord* catalog, int id) {
    const TTreeNode* node = catalog->Node;
    switch (id) {
    case 0:
        return NodeText(catalog);
    // Only disk children add to the total; a catalog without a node shows FormatSize(0).
    case 2: {
        double total = 0;
        if (node)
            for (const TTreeNode* child : node->Children())
                if (child->Data && ItemKind(child->Data->KindFlags) == ikDisk)
                    total += double(GetDiskSpace(static_cast<const TDiskRecord*>(child->Data),
                                                 dsCapacity)) /
                             10000.0;
        return FormatSize(total);
    }
    case 10:
        // The node's Count(), or 0 when the catalog has no node.
        return QString::number(node ? node->Count() : 0);
    default:
        return {};
    }
}

} // namespace

QString ItemColumnText(const TItemHeader* item, int columnId, const TItemTextOptions& options) {
    // A null record, or a kind with no case, gives an empty text.
    if (!item) return {};
    switch (ItemKind(item->KindFlags)) {
    case ikFile:
        return FileText(static_cast<const TFileRecord*>(item), columnId, options);
    case ikFolder:
        return FolderText(static_cast<const TFolderRecord*>(item), columnId, options);
    case ikDisk:
        return DiskText(static_cast<const TDiskRecord*>(item), columnId, options);
    case ikCatalog:
        return CatalogText(static_cast<const TCatalogRecord*>(item), columnId);
    default:
        return {};
    }
}

int ItemImageIndex(TItemHeader* item, TIconList* icons) {
    if (!item) return -1;
    switch (ItemKind(item->KindFlags)) {
    case ikFile: {
        auto* file = static_cast<TFileRecord*>(item);
        // A negative IconIndex means the icon was never looked up. AddIcon's result is kept in the
        // record as int16_t, so later calls skip the icon list. Without a list, the record stays
        // unlooked-up.
        if (file->IconIndex < 0) {
            if (!icons) return -1;
            file->IconIndex = int16_t(icons->AddIcon(Utf8(file->Name())));
        }
        return file->IconIndex;
    }
    case ikFolder:
        // A folder row shows the image its tree node already has.
        return item->Node ? item->Node->ImageIndex() : -1;
    case ikDisk: {
        if (!icons) return -1;
        const auto* disk = static_cast<const TDiskRecord*>(item);
        return icons->GetDriveIcon(disk->MediaType, disk->KindFlags);
    }
    case ikCatalog:
        return icons ? icons->Fixed(fiCatalog) : -1;
    default:
        return -1;
    }
}

int ColumnIdOf(TRecordListKind list, int column, const TItemHeader* item) {
    if (column < 0) return -1;
    // Disk rows use row 1 of the maps; a null item counts as a file row.
    const int row = item && ItemKind(item->KindFlags) == ikDisk ? 1 : 0;
    switch (list) {
    case TRecordListKind::SearchResults:
        return column < 9 ? SearchColumns[row][column] : -1;
    case TRecordListKind::UserList:
        return column < 8 ? UserListColumns[row][column] : -1;
    default:
        // The main list, the disk chooser and any other list pass their column through unchanged.
        return column;
    }
}

QString ListDescriptionText(std::string_view description) {
    // Leading CR and LF characters go first, so a description that starts with a blank line still
    // shows its text.
    size_t start = 0;
    while (start < description.size() && (description[start] == '\r' || description[start] == '\n'))
        ++start;
    description.remove_prefix(start);
    const size_t lineEnd = description.find_first_of("\r\n");
    QString text;
    // Text with a line break is cut at the first break whatever its length, and the suffix is
    // added even to a short first line.
    if (lineEnd != std::string_view::npos) {
        text = QString::fromUtf8(description.data(), qsizetype(lineEnd));
    } else {
        text = QString::fromUtf8(description.data(), qsizetype(description.size()));
        // A single line of at most 70 characters returns whole, untrimmed and without a suffix; an
        // empty description returns an empty text here.
        if (text.size() <= DescriptionWhole) return text;
        // Never cut a surrogate pair in two.
        qsizetype keep = DescriptionKeep;
        if (text.at(keep - 1).isHighSurrogate()) --keep;
        // Example: a 75-character line keeps 69 characters, or 68 when the 69th is a high
        // surrogate; it is then trimmed and gets " (more...)".
        text.truncate(keep);
    }
    return TrimLine(text) + QStringLiteral(" (more...)");
}

QString AttributeText(uint8_t attributes) {
    QString text;
    if (attributes & 0x10) text += u'd';
    if (attributes & 0x01) text += u'r';
    if (attributes & 0x02) text += u'h';
    if (attributes & 0x04) text += u's';
    if (attributes & 0x20) text += u'a';
    return text;
}

QString SizeText(double bytes, bool formatted) {
    if (formatted) return FormatSize(bytes);
    // The fraction is dropped and the locale adds its group separators, so 1234.9 shows as "1,234"
    // in an English locale.
    return QLocale().toString(std::trunc(bytes), 'f', 0);
}

QDateTime CatalogDateTimeToLocal(double value) {
    // About 1 AD to 9999 AD; anything else is not a date a scan can have made.
    if (value == 0 || !std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
    static const QDate epoch(1899, 12, 30);
    const double days = std::trunc(value);
    // A negative value counts its fraction forward from the day, as positive ones do.
    const double fraction = std::fabs(value - days);
    const qint64 ms = qint64(std::llround(fraction * 86400000.0));
    const QDate date = epoch.addDays(qint64(days));
    // Rounding can reach 86400000 ms for a fraction just below 1; the clamp keeps the time within
    // the same day, at 23:59:59.999.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86399999))));
}

QString LastUpdatedText(double value) {
    const QDateTime dt = CatalogDateTimeToLocal(value);
    if (!dt.isValid()) return {};
    const QLocale locale;
    const QString date = locale.toString(dt.date(), QLocale::ShortFormat);
    // An exact midnight counts as no time of day, so a value recorded at 00:00 shows the date
    // alone.
    if (dt.time() == QTime(0, 0)) return date;
    return date + QStringLiteral(", ") + locale.toString(dt.time(), QLocale::ShortFormat);
}

const TTreeNode* DiskNodeOfItem(const TItemHeader* item) {
    if (!item) return nullptr;
    const TTreeNode* node = item->Node;
    if (ItemKind(item->KindFlags) == ikFolder) {
        const auto* folder = static_cast<const TFolderRecord*>(item);
        // A folder that carries its disk node returns it directly, without walking the tree.
        if (folder->DiskNode) return folder->DiskNode;
    }
    // The walk starts at the item's own node, so a disk returns its own node, while a catalog,
    // which sits above its disks, finds none.
    for (; node; node = node->Parent())
        if (node->Data && ItemKind(node->Data->KindFlags) == ikDisk) return node;
    return nullptr;
}
