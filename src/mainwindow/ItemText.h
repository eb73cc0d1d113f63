// Cell texts and icons of every list of catalog records: the main list, the
// search results, the user list, the disk chooser and the reports all show a
// record through the same column ids, so the texts are made here once.
//
// Column ids (the main list and the disk chooser pass their column index):
//   0 name   1 extension / media type   2 size / volume label / total capacity
//   3 date / capacity   4 time / free space   5 attributes / last updated
//   6 description   7 disk name / disk description   8 media type of the disk
//   9 folder path   10 folder size / catalog name / number of disks
//   11 capacity   12 free space
// Any other id gives an empty text.
//
// Headless: the texts are pure functions over the records; icons are looked
// up through TIconList only where a caller asks for them.
#pragma once

#include "core/ItemRecords.h"

#include <QDateTime>
#include <QString>

class TIconList;

struct TItemTextOptions {
    // Sizes of files and folders as "1.5 kB" instead of whole bytes.
    bool FormattedSizes = false;
    // Reports take descriptions whole; lists shorten them to one line.
    bool WholeDescription = false;
    // The shared ".." record of the main list (its size cell stays empty).
    const TItemHeader* BackRecord = nullptr;
};

// The text of one cell; an unknown id or a nil record gives an empty text.
QString ItemColumnText(const TItemHeader* item, int columnId, const TItemTextOptions& options);

// The image of a record's row: a file's icon is looked up by name once and
// kept in the record; a folder row shows its node's image; a disk its drive
// icon; a catalog the catalog icon. -1 without an icon list.
int ItemImageIndex(TItemHeader* item, TIconList* icons);

// The lists that map their columns to column ids.
enum class TRecordListKind { MainList, SearchResults, UserList, DiskChooser, Other };

// The column id behind a list column for a record (disk rows have their own
// map in the search results and the user list); -1 for an empty cell.
int ColumnIdOf(TRecordListKind list, int column, const TItemHeader* item);

// A description as a list cell shows it: leading line breaks removed, then
// cut at the first line break, or after 69 characters when a single line is
// longer than 70; a cut text is trimmed and gets " (more...)".
QString ListDescriptionText(std::string_view description);

// "d", "r", "h", "s", "a" for the set attribute bits, in that order.
QString AttributeText(uint8_t attributes);

// Size cell of a file or folder: whole bytes with thousands separators, or
// FormatSize when formatted.
QString SizeText(double bytes, bool formatted);

// A catalog date-time (days since 30 December 1899, time as the fraction) as
// local time; invalid for 0 or a value out of any sensible range.
QDateTime CatalogDateTimeToLocal(double value);
// Empty for 0; the date alone when it has no time of day; else date, ", "
// and time, in the user's short formats.
QString LastUpdatedText(double value);

// The disk node a file, folder or disk belongs to (nullptr for catalogs).
const TTreeNode* DiskNodeOfItem(const TItemHeader* item);
