/*
 * Builds catalog disk records from a mounted drive. InitDiskRecord resets every header and
 * bookkeeping field, sets the media type and scan time, and then calls ReadVolumeInfo.
 * ReadVolumeInfo looks the drive up in the drive service, asks for its disk space, and fills the
 * label, file system, serial and name length. When either step fails it stores placeholder texts
 * instead.
 */
#include "core/VolumeInfo.h"

#include "core/Media.h"
#include "platform/Drives.h"
#include "platform/Seams.h"

#include <QLocale>

namespace {

constexpr int MaxLabelChars = 32;

// A label in capitals only is shown as a name: "MY DISK" -> "My disk".
QString CapitaliseLabel(QString label) {
    const QLocale locale;
    if (label.isEmpty() || label != locale.toUpper(label)) return label;
    label = locale.toLower(label);
    // A leading high surrogate and its partner are upper-cased together, as one character; "MY
    // DISK" becomes "my disk" and then "M" + "y disk".
    const int first = label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1;
    return locale.toUpper(label.left(first)) + label.mid(first);
}

QString CutChars(const QString& text, int max) {
    if (text.size() <= max) return text;
    int n = max;
    // A cut that would end on a lone high surrogate keeps one unit less: with max 32 and a
    // surrogate pair at units 32-33, 31 units are kept.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

} // namespace

double CatalogDateTime(const QDateTime& localTime) {
    // Day 0 is 30 December 1899, so 31 December 1899 at noon gives 1 + 43200000 / 86400000 = 1.5.
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(localTime.date())) +
           localTime.time().msecsSinceStartOfDay() / 86400000.0;
}

void InitDiskRecord(const QString& root, TDiskRecord* disk) {
    disk->Node = nullptr;
    disk->Next = nullptr;
    disk->ScanFlags = 0;
    disk->KindFlags = uint8_t(ikDisk | kfInScope);
    disk->Description = nullptr;
    disk->VirtualRoot = nullptr;
    disk->Modified = 1;
    disk->FilesLoaded = 1;
    disk->BlockOffset = -1;
    disk->BlockLength = -1;
    disk->FolderSectionOffset = -1;
    disk->FileListOffset = -1;
    disk->FileListLength = -1;
    disk->FileCount = 0;
    disk->TotalFiles = 0;
    disk->ArchiveFiles = 0;
    disk->TotalFolders = 0;
    disk->Reserved2 = 0;
    disk->LostClusters = 0;
    for (uint16_t& slot : disk->ListSlots)
        slot = NoListSlot;
    disk->MediaType = GetDriveMediaType(root);
    disk->LastUpdated = CatalogDateTime(Clock().Now().toLocalTime());
    ReadVolumeInfo(root, disk);
}

void ReadVolumeInfo(const QString& root, TDiskRecord* disk) {
    const std::optional<TDrive> drive = DriveService().Find(root);
    TDriveSpaceInfo space;
    space.Root = root;
    space.FileSystem = drive ? drive->FileSystem.toUpper().left(int(MaxFileSystemBytes))
                             : QStringLiteral("unknown");
    const bool answered = ReadDiskSpace(space, false);

    QString label;
    // A compressed volume is a Windows notion; never one here.
    disk->KindFlags &= uint8_t(~kfArchive);
    if (drive && answered) {
        label = CapitaliseLabel(CutChars(drive->Label, MaxLabelChars));
        disk->SerialNumber = drive->Serial;
        disk->MaxFileNameLength = space.MaxNameLength;
    } else {
        label = QStringLiteral("(unknown)");
        // This also replaces the drive's own file system when the drive was found but gave no
        // space data.
        space.FileSystem = QStringLiteral("unknown");
        disk->SerialNumber = 0;
        disk->MaxFileNameLength = 0;
    }
    // The sector and cluster counts come from space in both branches, whatever ReadDiskSpace left
    // there.
    disk->BytesPerSector = space.BytesPerSector;
    disk->SectorsPerCluster = space.SectorsPerCluster;
    disk->TotalClusters = space.TotalClusters;
    disk->FreeClusters = space.FreeClusters;
    disk->VolumeLabel.Assign(label.toStdString());
    disk->FileSystem.Assign(space.FileSystem.toStdString());
}
