/*
 * Checks how InitDiskRecord and ReadVolumeInfo fill a disk record from the drive service.
 * TDrivesAndClock puts in a fake drive service and a fixed clock and clears remembered media types
 * around each test. TDirtyDisk hands over a record filled with 0xAB bytes, so any field left unset
 * shows. The tests cover a full record, the label and file-system rules, the values written when a
 * drive is not ready or missing, and finally this machine's root file system against statvfs and
 * findmnt.
 */
#include "core/VolumeInfo.h"
#include "core/Media.h"
#include "platform/FakeDrives.h"
#include "platform/Seams.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace {

class TFixedClock : public TClock {
public:
    // 18:00 is 0.75 of a day, which shows up in LastUpdated.
    QDateTime Now() const override { return QDateTime(QDate(2024, 3, 1), QTime(18, 0)); }
};

// A record as the caller hands it: allocated, not cleared.
struct TDirtyDisk {
    TDiskRecord* Disk = NewDiskRecord();
    // Every byte is set to 0xAB, so a field that InitDiskRecord skips reads as garbage instead of
    // a lucky zero.
    TDirtyDisk() { std::memset(static_cast<void*>(Disk), 0xAB, sizeof(TDiskRecord)); }
    ~TDirtyDisk() {
        // Nulled first, so FreeDiskRecord is not handed the fill bytes as pointers.
        Disk->Description = Disk->VirtualRoot = nullptr;
        FreeDiskRecord(Disk);
    }
};

struct TDrivesAndClock {
    TFakeDriveService Drives;
    TFixedClock FixedClock;
    TDrivesAndClock() {
        // Called at both ends so that media types remembered in one test do not carry into the
        // next; SetClock(nullptr) drops the fixed clock before the clock is destroyed.
        ForgetMediaTypes();
        SetClock(&FixedClock);
    }
    ~TDrivesAndClock() {
        SetClock(nullptr);
        ForgetMediaTypes();
    }
};

} // namespace

TEST(VolumeInfo, InitDiskRecordStartsEveryField) {
    TDrivesAndClock env;
    TFakeDrive& d = env.Drives.Add("/media/stick", TDriveKind::Removable, mtRemovable);
    d.Drive.Label = "MY DISK";
    d.Drive.Serial = 0x1234ABCD;
    d.Drive.FileSystem = "FAT32";
    // The expectations below read this as 4096-byte clusters (512-byte sectors times 8), 1000
    // clusters with 250 free, and a name limit of 255.
    d.Space = {4096, 1000, 250, 255};
    TDirtyDisk dirty;
    TDiskRecord* r = dirty.Disk;
    InitDiskRecord("/media/stick", r);

    EXPECT_EQ(r->KindFlags, 0x23);
    EXPECT_EQ(r->Modified, 1);
    EXPECT_EQ(r->FilesLoaded, 1);
    EXPECT_EQ(r->Node, nullptr);
    EXPECT_EQ(r->Next, nullptr);
    EXPECT_EQ(r->Description, nullptr);
    EXPECT_EQ(r->VirtualRoot, nullptr);
    EXPECT_EQ(r->ScanFlags, 0);
    for (uint16_t slot : r->ListSlots)
        EXPECT_EQ(slot, NoListSlot);
    for (int32_t v : {r->BlockOffset, r->BlockLength, r->FolderSectionOffset, r->FileListOffset,
                      r->FileListLength})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(r->FileCount, 0);
    EXPECT_EQ(r->TotalFiles, 0);
    EXPECT_EQ(r->ArchiveFiles, 0);
    EXPECT_EQ(r->TotalFolders, 0);
    EXPECT_EQ(r->Reserved2, 0);
    EXPECT_EQ(r->LostClusters, 0);
    EXPECT_EQ(r->MediaType, mtRemovable);
    // Days from 30 Dec 1899, plus 0.75 for the clock's 18:00.
    EXPECT_DOUBLE_EQ(r->LastUpdated, QDate(1899, 12, 30).daysTo(QDate(2024, 3, 1)) + 0.75);
    EXPECT_EQ(r->VolumeLabel.Str(), "My disk");
    EXPECT_EQ(r->FileSystem.Str(), "FAT32");
    EXPECT_EQ(r->SerialNumber, 0x1234ABCDu);
    EXPECT_EQ(r->MaxFileNameLength, 255u);
    EXPECT_EQ(r->BytesPerSector, 512u);
    EXPECT_EQ(r->SectorsPerCluster, 8u);
    EXPECT_EQ(r->TotalClusters, 1000);
    EXPECT_EQ(r->FreeClusters, 250);
    // 4096 bytes times 1000 clusters is 4096000, and GetDiskSpace returns it scaled by 10000.
    EXPECT_EQ(GetDiskSpace(r, dsCapacity), 4096000LL * 10000);
}

TEST(VolumeInfo, LabelAndFileSystemRules) {
    TDrivesAndClock env;
    TFakeDrive& d = env.Drives.Add("/media/x", TDriveKind::Fixed);
    // A label with no lower-case letter keeps its first letter and lowers the rest, while one with
    // any lower-case letter stays as given; longer labels are cut to 32 characters. File-system
    // names are upper-cased and cut to 8, so "fuse.sshfs" becomes "FUSE.SSH". One record is
    // reused, so each read must overwrite the last value.
    const struct {
        const char* label;
        const char* stored;
    } labels[] = {
        {"DATA", "Data"},
        {"Data", "Data"},
        {"dATA", "dATA"},
        {"123", "123"},
        {"", ""},
        {"MY DISK", "My disk"},
        {"ÉTÉ 2024", "Été 2024"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "Abcdefghijklmnopqrstuvwxyz012345"},
    };
    TDirtyDisk dirty;
    for (const auto& c : labels) {
        d.Drive.Label = QString::fromUtf8(c.label);
        ReadVolumeInfo("/media/x", dirty.Disk);
        EXPECT_EQ(dirty.Disk->VolumeLabel.Str(), c.stored) << c.label;
    }
    const struct {
        const char* fs;
        const char* stored;
    } systems[] = {{"fat32", "FAT32"}, {"ext4", "EXT4"}, {"fuse.sshfs", "FUSE.SSH"}, {"", ""}};
    for (const auto& c : systems) {
        d.Drive.FileSystem = c.fs;
        ReadVolumeInfo("/media/x", dirty.Disk);
        EXPECT_EQ(dirty.Disk->FileSystem.Str(), c.stored) << c.fs;
    }
}

TEST(VolumeInfo, FailureValues) {
    TDrivesAndClock env;
    TFakeDrive& d = env.Drives.Add("/media/cdrom", TDriveKind::CDROM, mtCDROM);
    d.Drive.Label = "DISC";
    d.Drive.Serial = 77;
    d.Ready = false;
    // A drive that is not ready and a path with no drive give the same fallback values, and bit
    // 0x10 of KindFlags is cleared (0x33 becomes 0x23).
    for (const char* root : {"/media/cdrom", "/media/gone"}) {
        SCOPED_TRACE(root);
        TDirtyDisk dirty;
        dirty.Disk->KindFlags = 0x33; // compressed-volume flag set
        ReadVolumeInfo(root, dirty.Disk);
        EXPECT_EQ(dirty.Disk->VolumeLabel.Str(), "(unknown)");
        EXPECT_EQ(dirty.Disk->FileSystem.Str(), "unknown");
        EXPECT_EQ(dirty.Disk->SerialNumber, 0u);
        EXPECT_EQ(dirty.Disk->MaxFileNameLength, 0u);
        EXPECT_EQ(dirty.Disk->KindFlags, 0x23);
        EXPECT_EQ(dirty.Disk->TotalClusters, 0);
        EXPECT_EQ(dirty.Disk->FreeClusters, 0);
    }
    TDirtyDisk dirty;
    InitDiskRecord("/media/gone", dirty.Disk);
    // With no drive found, the media type is mtUnknown.
    EXPECT_EQ(dirty.Disk->MediaType, mtUnknown);
}

// This machine's root file system, against statvfs and findmnt.
TEST(VolumeInfo, LiveRoot) {
    // A null service selects the real drives of this machine.
    SetDriveService(nullptr);
    ForgetMediaTypes();
    TDirtyDisk dirty;
    TDiskRecord* r = dirty.Disk;
    InitDiskRecord("/", r);
    struct statvfs st;
    ASSERT_EQ(statvfs("/", &st), 0);
    const int64_t capacity = int64_t(st.f_blocks) * int64_t(st.f_frsize);
    const int64_t free = int64_t(st.f_bavail) * int64_t(st.f_frsize);
    const int64_t cluster = int64_t(r->BytesPerSector) * r->SectorsPerCluster;
    // Equal to the byte, unless the count had to be scaled to fit (then to a cluster).
    EXPECT_LE(std::llabs(GetDiskSpace(r, dsCapacity) / 10000 - capacity), cluster);
    // Free space may change while the test runs, so it is only compared within 1% of capacity.
    EXPECT_NEAR(double(GetDiskSpace(r, dsFree) / 10000), double(free), double(capacity) / 100);
    EXPECT_EQ(r->MaxFileNameLength, st.f_namemax);
    EXPECT_NE(r->VolumeLabel.Str(), "(unknown)");
    EXPECT_EQ(r->MediaType, GetDriveMediaType(QStringLiteral("/")));
    EXPECT_NE(r->MediaType, mtUnknown);

    const QString findmnt = QStandardPaths::findExecutable("findmnt");
    if (findmnt.isEmpty()) GTEST_SKIP() << "findmnt is not installed";
    QProcess p;
    p.start(findmnt, {"-n", "-o", "FSTYPE", "/"});
    ASSERT_TRUE(p.waitForFinished());
    const QString fsType = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const std::optional<TDrive> drive = DriveService().Find("/");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->FsType, fsType);
    // The stored name is the drive's file-system name upper-cased and cut to 8 characters.
    EXPECT_EQ(QString::fromStdString(r->FileSystem.Str()), drive->FileSystem.toUpper().left(8));
}
