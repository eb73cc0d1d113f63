/*
 * Decides which catalogued disk records an inserted medium may be and whether a medium fits a disk
 * being updated, and builds the dialog's status texts, drive grid and drive shortcut keys. Both
 * matchers start from one volume test (serial, label and compatible media type). They then differ
 * in how virtual roots, the kfArchive flag and capacity decide. Both dereference query.Medium, so
 * it must be set before either is called; FindDiskCandidates runs IsDiskCandidate over one catalog
 * node's direct children.
 */
#include "scanner/DiskMatching.h"

#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"

#include <QDir>

#include <algorithm>

namespace {

// This is the first test of both matchers; labels compare as bytes, so case counts.
bool SameVolume(const TDiskRecord& a, const TDiskRecord& b) {
    return a.SerialNumber == b.SerialNumber && a.VolumeLabel.View() == b.VolumeLabel.View() &&
           MediaTypesCompatible(a.MediaType, b.MediaType);
}

// Removes every trailing "/" but keeps a lone "/", so "/mnt/a//" becomes "/mnt/a" and "/" stays
// "/".
QString StripTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

bool IsDiskCandidate(const TDiskRecord& disk, const TMediumQuery& query) {
    const TDiskRecord& medium = *query.Medium;
    if (!SameVolume(disk, medium)) return false;
    const bool diskVirtual = disk.KindFlags & kfVirtual;
    // A virtual disk and a whole-drive disk are never candidates for each other, whichever way
    // round.
    if (diskVirtual != query.VirtualRootChecked) return false;
    // Two folders of one file system share serial, label and capacity: a
    // virtual disk is the same disk only when it stands for the same folder.
    // The chosen folder is looked up as it is: an absolute path, never glued
    // to the drive's root.
    if (diskVirtual &&
        (!SameVirtualRoot(QString::fromUtf8(RecordText(disk.VirtualRoot)), query.VirtualRoot) ||
         !DirectoryExistsEx(query.VirtualRoot)))
        return false;
    // Only two whole drives compare capacity; a virtual disk that passed the folder test, or any
    // disk with kfArchive, is a candidate without it.
    if (!query.VirtualRootChecked && !diskVirtual && !(disk.KindFlags & kfArchive))
        return GetDiskSpace(&disk, dsCapacity) == GetDiskSpace(&medium, dsCapacity);
    return true;
}

std::vector<TTreeNode*> FindDiskCandidates(const TTreeNode* catalogNode,
                                           const TMediumQuery& query) {
    std::vector<TTreeNode*> found;
    if (!catalogNode || !query.Medium) return found;
    for (TTreeNode* node : catalogNode->Children()) {
        // Children without a record, or whose record is not a disk, are skipped.
        if (!node->Data || ItemKind(node->Data->KindFlags) != ikDisk) continue;
        const auto* disk = static_cast<const TDiskRecord*>(node->Data);
        // The medium's own record may already sit in this catalog; it is compared by address and
        // never offered as a candidate of itself.
        if (disk == query.Medium) continue;
        if (IsDiskCandidate(*disk, query)) found.push_back(node);
    }
    return found;
}

bool MediaMatches(const TDiskRecord& oldDisk, const TMediumQuery& query) {
    const TDiskRecord& medium = *query.Medium;
    if (!SameVolume(oldDisk, medium)) return false;
    // Unlike IsDiskCandidate, the old disk's virtual flag is not checked. A chosen folder matches
    // when it names the old disk's root; otherwise kfArchive decides, or equal capacity when no
    // folder is chosen.
    if (query.VirtualRootChecked &&
        SameVirtualRoot(query.VirtualRoot, QString::fromUtf8(RecordText(oldDisk.VirtualRoot))))
        return true;
    if (oldDisk.KindFlags & kfArchive) return true;
    return !query.VirtualRootChecked &&
           GetDiskSpace(&oldDisk, dsCapacity) == GetDiskSpace(&medium, dsCapacity);
}

bool SameVirtualRoot(const QString& a, const QString& b) {
    // Two empty roots (two whole drives) are the same; an empty root never equals a folder, not
    // even "/".
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
    return StripTrailingSlash(a) == StripTrailingSlash(b);
}

bool DriveFits(bool addMode, int driveMediaType, int oldMediaType) {
    if (addMode || MediaTypesCompatible(driveMediaType, oldMediaType)) return true;
    auto in = [](int code, std::initializer_list<int> set) {
        return std::find(set.begin(), set.end(), code) != set.end();
    };
    // In update mode, two types that MediaTypesCompatible rejects still fit when both fall in the
    // same one of these two lists.
    const auto wide = {0, 1, 3, 4};
    const auto small = {2, 7, 9};
    return (in(driveMediaType, wide) && in(oldMediaType, wide)) ||
           (in(driveMediaType, small) && in(oldMediaType, small));
}

bool MediaCanBeEjected(int mediaType) {
    // Codes outside 0 to 15 are never ejectable.
    return mediaType >= 0 && mediaType <= 15 && mediaType != mtHardDisk && mediaType != mtNetwork &&
           mediaType != mtRAMDisk;
}

QString VirtualDiskName(const QString& folder) {
    const QString path = StripTrailingSlash(folder);
    // dirName of "/" is empty, so the root folder is named by its whole path; "/mnt/photos/" gives
    // "photos".
    const QString name = QDir(path).dirName();
    return name.isEmpty() ? path : name;
}

QString FormatVolumeSerial(uint32_t serial) {
    // Each half is padded to four digits: 0x1234ABCD gives "1234-ABCD", 1 gives "0000-0001".
    return QStringLiteral("%1-%2")
        .arg(serial >> 16, 4, 16, QLatin1Char('0'))
        .arg(serial & 0xFFFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QString NoDriveStatusText() {
    return QStringLiteral("No drive selected");
}

QString AddModeStatusText(const TDiskRecord& medium, bool virtualDisk, const QString& root,
                          bool foundInCatalog) {
    return GetMediaTypeName(medium.MediaType, virtualDisk ? kfVirtual : 0) + QStringLiteral(" (") +
           root + QStringLiteral("), Serial num: ") + FormatVolumeSerial(medium.SerialNumber) +
           (foundInCatalog ? QStringLiteral(", already exists in catalog")
                           : QStringLiteral(", not found in catalog"));
}

QString UpdateModeStatusText(const TDiskRecord& medium, bool virtualDisk, const QString& root,
                             bool matches) {
    return GetMediaTypeName(medium.MediaType, virtualDisk ? kfVirtual : 0) + QStringLiteral(" (") +
           root + QStringLiteral("), ") +
           (matches ? QStringLiteral("media match confirmed, ready to update")
                    : QStringLiteral("does NOT match the media selected for update"));
}

TDriveGrid DriveButtonGrid(int fittingCount, int screenWidth) {
    TDriveGrid grid;
    // At least 9 per row, otherwise screenWidth * 2 / 3 / 41 but never more than there are drives.
    // Example: width 1920 gives 31; 12 drives give 12 per row and 1 row, 40 drives give 31 per row
    // and (40 - 1) / 31 + 1 = 2 rows; no drives give 9 by 1.
    grid.PerRow = std::max(9, std::min(fittingCount, screenWidth * 2 / 3 / 41));
    grid.Rows = fittingCount > 0 ? (fittingCount - 1) / grid.PerRow + 1 : 1;
    return grid;
}

std::vector<QChar> AssignDriveShortcuts(const QStringList& captions) {
    std::vector<QChar> keys;
    QString taken;
    // A letter or digit, compared in upper case, not yet given to an earlier caption.
    auto usable = [&](QChar c) {
        c = c.toUpper();
        return ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) &&
               !taken.contains(c);
    };
    for (const QString& caption : captions) {
        QChar key;
        for (QChar c : caption)
            if (usable(c)) {
                key = c.toUpper();
                break;
            }
        // A caption with no free key gets a null QChar and takes nothing. Example: "Data (D:)"
        // takes D, then "Disk (E:)" skips the taken D and gets I.
        if (!key.isNull()) taken += key;
        keys.push_back(key);
    }
    return keys;
}
