/*
 * Tests media handling: type names and compatibility, disk space worked out from cluster geometry,
 * and the mapping of catalogued folders to paths on a mounted medium. The drive-level tests
 * install a drive service through TInstalledDrives. That service is either the real TSystemDrives
 * over a fixture mount table and sysfs, or TFakeDriveService with scripted drives. The tests then
 * go through GetDriveMediaType, ReadDiskSpace, CheckDriveReady, EjectMedia and SetVolumeSerial.
 * Remembered media types are cleared whenever a service is installed or removed, so results don't
 * carry from one test into the next. Message boxes are answered by TScriptedMessages in the order
 * the answers are queued.
 */
#include "core/Media.h"
#include "CatalogTestSupport.h"
#include "core/Utils.h"
#include "platform/FakeDrives.h"
#include "support/DriveFixture.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <tuple>

TEST(Media, Names) {
    EXPECT_EQ(GetMediaTypeName(5, 0x83), "Virtual Hard disk");
    // Type codes outside the table, such as 20 and 255, name as "Unknown" whatever the second
    // argument is.
    EXPECT_EQ(GetMediaTypeName(20, 0x83), "Unknown");
    EXPECT_EQ(GetMediaTypeName(255, 0), "Unknown");
    EXPECT_EQ(GetMediaTypeName(0, 3), "Floppy 5.25\" DD");
    EXPECT_EQ(GetMediaTypeName(10, 3), "CD-ROM");
    EXPECT_EQ(GetMediaTypeName(15, 3), "iomega JAZ 1GB");
}

TEST(Media, Compatibility) {
    struct {
        int a, b;
        bool ok;
    } cases[] = {{13, 15, true}, {14, 13, true}, {14, 15, false}, {5, 5, true},
                 {5, 13, false}, {10, 8, false}, {13, 13, true}};
    // Each pair is tested in the order given. Equal codes (5/5 and 13/13) are compatible in the
    // cases shown.
    for (auto c : cases)
        EXPECT_EQ(MediaTypesCompatible(c.a, c.b), c.ok) << c.a << " " << c.b;
}

TEST(Media, DiskSpace) {
    TDiskRecord* d = NewDiskRecord();
    d->TotalClusters = 1000;
    d->FreeClusters = 300;
    d->LostClusters = 50;
    d->SectorsPerCluster = 8;
    d->BytesPerSector = 512;
    // 8 sectors of 512 bytes make a 4096-byte cluster. Byte counts carry a further factor of
    // 10000, as the expected values show.
    const int64_t c = 4096LL * 10000;
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), 1000 * c);
    EXPECT_EQ(GetDiskSpace(d, dsFree), 300 * c);
    // Used space is total minus free minus lost: 1000 - 300 - 50 = 650 clusters.
    EXPECT_EQ(GetDiskSpace(d, dsUsed), 650 * c);
    EXPECT_EQ(GetDiskSpace(d, dsLost), 50 * c);
    // An unknown selector gives 0.
    EXPECT_EQ(GetDiskSpace(d, 7), 0);
    // A virtual disk has no free space and its capacity is its used space.
    d->KindFlags |= kfVirtual;
    EXPECT_EQ(GetDiskSpace(d, dsFree), 0);
    // With kfVirtual set, free space reads 0 and capacity reads the same as used space.
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), GetDiskSpace(d, dsUsed));
    // Big volumes do not overflow.
    d->TotalClusters = 0x7FFFFFFF;
    d->FreeClusters = 0;
    d->LostClusters = 0;
    d->SectorsPerCluster = 128;
    // 0x7FFFFFFF clusters of 128 × 512 = 65536 bytes, times 10000, is about 1.4e18. That still
    // fits in int64, whose maximum is about 9.2e18.
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), int64_t(0x7FFFFFFF) * 65536 * 10000);
    FreeDiskRecord(d);
}

// A catalogued folder on the medium: a disk's folders below the drive's
// root; a virtual disk's below its catalogued folder, found where it was
// catalogued or, with the medium mounted elsewhere now, at the same place
// below the new mount point.
TEST(Media, CataloguedFoldersOnTheMedium) {
    TTestDir dir;
    dir.Write("now/docs/a/file", "x");  // the medium, mounted at now/, was at then/
    dir.Write("run/STICK/a/file", "x"); // mounted by its label, at old/STICK before
    const QString now = dir.File("now"), stick = dir.File("run/STICK");
    TCatalogTree t;
    TTreeNode* cat = t.NewCatalog("C");
    TTreeNode* plain = t.AddDisk(cat, "Plain");
    // A folder name with a space checks that the path is joined without quoting.
    TTreeNode* plainA = t.AddFolder(t.AddFolder(plain, "a"), "b c");
    TTreeNode* virt = t.AddDisk(cat, "Virtual", true);
    TTreeNode* virtA = t.AddFolder(virt, "a");
    // Cases with an empty VirtualRoot are for the plain disk. Drive paths with and without a
    // trailing slash, and the root "/", must each join with one separator. An empty Root
    // expectation means the virtual root is not found on this medium.
    const struct {
        const char* VirtualRoot;
        TTreeNode* Node;
        QString Drive, Folder, Root;
    } cases[] = {
        {"", plain, "/media/stick", "/media/stick", {}},
        {"", plainA, "/media/stick/", "/media/stick/a/b c", {}},
        {"", plainA, "/", "/a/b c", {}},
        // Catalogued here and still here.
        {"now/docs", virtA, now, now + "/docs/a", now + "/docs"},
        // Catalogued under then/, mounted at now/ today.
        {"then/docs", virt, now, now + "/docs", now + "/docs"},
        {"then/docs", virtA, now + "/", now + "/docs/a", now + "/docs"},
        // The old mount point itself was catalogued.
        {"old/STICK", virtA, stick, stick + "/a", stick},
        // Not on this medium: the folder as catalogued, or below the drive.
        {"/media/stick/docs", virtA, "/media/stick", "/media/stick/docs/a", ""},
        {"then/gone", virtA, now, now + dir.File("then/gone") + "/a", ""},
    };
    for (const auto& c : cases) {
        // Relative roots in the table are made inside the temporary directory. Absolute or empty
        // roots are used as they stand.
        const QString root = QString::fromLatin1(c.VirtualRoot).startsWith(u'/') || !*c.VirtualRoot
                                 ? QString::fromLatin1(c.VirtualRoot)
                                 : dir.File(QString::fromLatin1(c.VirtualRoot));
        // Every case reuses the one virtual disk record and rewrites its VirtualRoot before the
        // lookups.
        SetRecordText(Disk(virt)->VirtualRoot, root.toStdString());
        SCOPED_TRACE(root.toStdString() + " on " + c.Drive.toStdString());
        EXPECT_EQ(MediaFolderPath(c.Node, c.Drive), c.Folder);
        // Plain-disk nodes have no virtual root, so VirtualRootOnMedium is checked only for the
        // virtual cases.
        if (c.Node != plain && c.Node != plainA) {
            EXPECT_EQ(VirtualRootOnMedium(c.Drive, root), c.Root);
        }
    }
}

// ---- Drives: media types, space, ready check, eject, serial ----

namespace {

// Installs a drive service for one test's scope and removes it at the end.
struct TInstalledDrives {
    explicit TInstalledDrives(TDriveService* service) {
        SetDriveService(service);
        // Clearing remembered types here keeps probes from an earlier test out of this one.
        ForgetMediaTypes();
    }
    ~TInstalledDrives() {
        SetDriveService(nullptr);
        // Clearing again on removal means the next test starts without this service's probe
        // results.
        ForgetMediaTypes();
    }
};

} // namespace

// The real service over a fixture mount table and sysfs.
TEST(Media, DriveMediaTypesFromSysfs) {
    TDriveFixture fx;
    // The argument given as "8:0" is the device id that the mount entries below refer to.
    fx.Disk("sda", false, 500000000, "Samsung SSD", "8:0");
    fx.Partition("sda", "sda1", "8:1");
    fx.Disk("sdb", true, 7812500, "Cruzer Blade", "8:16");
    fx.Partition("sdb", "sdb1", "8:17");
    fx.Disk("sdc", true, 196608, "ZIP 100", "8:32");
    fx.Partition("sdc", "sdc4", "8:36");
    fx.Disk("sdd", true, 2091050, "JAZ 1GB", "8:48");
    fx.Partition("sdd", "sdd1", "8:49");
    fx.Disk("hdc", true, 196608, "IOMEGA  ZIP 100       ATAPI", "22:0");
    fx.Disk("sr0", true, 1331200, "DVD-RW", "11:0");
    fx.Disk("fd0", false, 2880, {}, "2:0");
    fx.Disk("fd1", false, 1440, {}, "2:1");
    fx.Disk("fd2", false, 2400, {}, "2:2");
    fx.Disk("sdg", true, 2880, "USB-FDU", "8:96"); // a USB floppy drive
    fx.Disk("sdh", true, 0, "Card Reader", "8:112");
    fx.Disk("sdf", true, 62500000, "Extreme", "8:80");
    fx.Partition("sdf", "sdf1", "8:81");
    fx.Mapped("dm-0", "254:0", "sdf1"); // an encrypted stick
    fx.Disk("mmcblk0", false, 31116288, {}, "179:0", "SD");
    fx.Partition("mmcblk0", "mmcblk0p1", "179:1");
    fx.Disk("mmcblk1", false, 31116288, {}, "179:8", "MMC"); // soldered eMMC
    fx.Partition("mmcblk1", "mmcblk1p1", "179:9");

    const struct {
        const char* devId;
        const char* root;
        const char* type;
        const char* source;
        int code;
    } mounts[] = {
        {"8:1", "/", "ext4", "/dev/sda1", mtHardDisk},
        {"8:17", "/media/u/STICK", "vfat", "/dev/sdb1", mtRemovable},
        {"8:36", "/media/zip", "vfat", "/dev/sdc4", mtZip100},
        {"8:49", "/media/jaz", "vfat", "/dev/sdd1", mtJaz1GB},
        {"22:0", "/media/atapizip", "vfat", "/dev/hdc", mtZip100},
        {"11:0", "/media/cdrom", "iso9660", "/dev/sr0", mtCDROM},
        {"2:0", "/media/floppy", "vfat", "/dev/fd0", mtFloppy35HD},
        {"2:1", "/media/floppy1", "vfat", "/dev/fd1", mtFloppy35DD},
        {"2:2", "/media/floppy2", "vfat", "/dev/fd2", mtFloppy525HD},
        {"8:96", "/media/usbfloppy", "vfat", "/dev/sdg", mtFloppy35HD},
        {"8:112", "/media/card", "vfat", "/dev/sdh", mtRemovable},
        {"254:0", "/media/secret", "ext4", "/dev/mapper/secret", mtRemovable},
        {"179:1", "/media/sdcard", "exfat", "/dev/mmcblk0p1", mtRemovable},
        {"179:9", "/boot", "ext4", "/dev/mmcblk1p1", mtHardDisk},
        {"0:30", "/tmp", "tmpfs", "tmpfs", mtRAMDisk},
        {"0:31", "/mnt/ram", "ramfs", "ramfs", mtRAMDisk},
        {"0:50", "/mnt/nfs", "nfs4", "server:/export", mtNetwork},
        {"0:51", "/mnt/share", "cifs", "//server/share", mtNetwork},
        {"0:52", "/mnt/ssh", "fuse.sshfs", "me@host:", mtNetwork},
        {"0:53", "/mnt/overlay", "overlay", "overlay", mtHardDisk},
    };
    for (const auto& m : mounts)
        fx.Mount(m.devId, m.root, m.type, m.source);
    // TSystemDrives reads the fixture's mount table and sysfs paths instead of the system's own.
    TSystemDrives drives(fx.Paths());
    TInstalledDrives installed(&drives);
    // Partitions resolve to their disk (sdc4 to the ZIP model), dm-0 to the stick below it, and
    // mmc devices by their SD or MMC type. Mounts without a block device go by file system type:
    // tmpfs and ramfs as RAM disk, nfs4, cifs and fuse.sshfs as network, overlay as hard disk.
    for (const auto& m : mounts)
        EXPECT_EQ(GetDriveMediaType(QString::fromUtf8(m.root)), m.code) << m.root;
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/not/mounted")), mtUnknown);
    // The service lists exactly one drive per fixture mount.
    EXPECT_EQ(drives.List().size(), std::size(mounts));
}

TEST(Media, RemovableMediaTypeIsProbedOncePerDevice) {
    TFakeDriveService drives;
    TInstalledDrives installed(&drives);
    drives.Add("/media/hdd", TDriveKind::Fixed);
    drives.Add("/media/stick", TDriveKind::Removable, mtRemovable).Drive.DeviceId = "8:17";
    drives.Add("/media/floppy", TDriveKind::Removable, mtFloppy35HD);

    // A fixed drive is answered without a probe.
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/media/hdd")), mtHardDisk);
    EXPECT_EQ(drives.ProbeCount, 0);
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/media/stick")), mtRemovable);
    drives.Get("/media/stick")->MediaType = mtZip100; // a probe now would say otherwise
    // The second query returns the remembered type, not the changed one, and the probe count stays
    // at 1.
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/media/stick")), mtRemovable);
    EXPECT_EQ(drives.ProbeCount, 1);

    // The device goes away: its remembered type goes with it.
    drives.Remove("/media/stick");
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/media/floppy")), mtFloppy35HD);
    drives.Add("/media/stick", TDriveKind::Removable, mtZip100).Drive.DeviceId = "8:17";
    EXPECT_EQ(GetDriveMediaType(QStringLiteral("/media/stick")), mtZip100);
    // Three probes in all: the stick, the floppy, and the stick again after it came back with the
    // same device id.
    EXPECT_EQ(drives.ProbeCount, 3);
}

TEST(Media, ReadDiskSpaceFromTheDrive) {
    TFakeDriveService drives;
    TInstalledDrives installed(&drives);
    const int64_t s = 10000;
    struct {
        TDriveSpace space;
        const char* fs;
        uint32_t bps, spc;
        int32_t total, free;
    } cases[] = {
        {{4096, 1000, 400, 255}, "EXT4", 512, 8, 1000, 400},
        {{512, 2880, 100, 12}, "FAT", 512, 1, 2880, 100},
        {{2048, 1000, 0, 255}, "UDF", 512, 4, 1000, 0},
        {{100, 1000, 10, 255}, "ODD", 100, 1, 1000, 10},
        // 32 TiB in 4 KiB blocks: the cluster grows until the count fits 31 bits.
        {{4096, 1ull << 33, 1ull << 32, 255}, "XFS", 512, 64, 1 << 30, 1 << 29},
        // No geometry reported: made up from the bytes (none here).
        {{0, 0, 0, 255}, "FUSE", 512, 1, 0, 0},
        // CDFS always gets the made-up 2048-byte sectors.
        {{2048, 300000, 0, 255}, "CDFS", 2048, 1, 300000, 0},
    };
    TFakeDrive& d = drives.Add("/media/x", TDriveKind::Fixed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fs);
        d.Space = c.space;
        TDriveSpaceInfo info;
        info.Root = "/media/x";
        info.FileSystem = c.fs;
        // False asks the drive itself. MadeUpGeometry passes true and derives everything from the
        // byte counts.
        ASSERT_TRUE(ReadDiskSpace(info, false));
        EXPECT_EQ(info.BytesPerSector, c.bps);
        EXPECT_EQ(info.SectorsPerCluster, c.spc);
        EXPECT_EQ(info.TotalClusters, c.total);
        EXPECT_EQ(info.FreeClusters, c.free);
        // Byte totals are the reported blocks times block size, scaled by 10000.
        EXPECT_EQ(info.TotalBytes, int64_t(c.space.TotalBlocks * c.space.BlockSize) * s);
        EXPECT_EQ(info.FreeBytes, int64_t(c.space.FreeBlocks * c.space.BlockSize) * s);
        EXPECT_EQ(info.MaxNameLength, c.space.MaxNameLength);
    }
    // A drive that does not answer: false, nothing but the made-up geometry.
    d.Ready = false;
    TDriveSpaceInfo info;
    info.Root = "/media/x";
    info.TotalBytes = 123;
    EXPECT_FALSE(ReadDiskSpace(info, false));
    EXPECT_EQ(info.TotalBytes, 0);
    EXPECT_EQ(info.TotalClusters, 0);
    // A root that is not mounted also returns false.
    info.Root = "/not/mounted";
    EXPECT_FALSE(ReadDiskSpace(info, false));
}

TEST(Media, MadeUpGeometry) {
    TFakeDriveService drives; // must not be asked
    TInstalledDrives installed(&drives);
    const int64_t GB = 1000000000, GiB = 1ll << 30, MB = 1000000;
    // Cluster size grows with the volume. For FAT32: 100 MB gives 512-byte clusters, 100e6 / 512 =
    // 195312.5 rounded to 195313. 256 MiB and 8 GiB give 4096-byte clusters, 10 GB gives 8192-byte
    // clusters (1220703 total, 610352 free, both rounded to nearest), and just over 16 GiB gives
    // 16384-byte clusters. Plain FAT moves from 1 to 2 sectors per cluster between 33554430 and
    // 33554431 bytes. 8000 GB of CDFS sectors, 3.9e9, exceeds 31 bits, so clusters double to 4096
    // bytes: 1953125000.
    struct {
        const char* fs;
        int64_t total, free;
        uint32_t bps, spc;
        int32_t clusters, freeClusters;
    } cases[] = {
        {"FAT32", 100 * MB, 0, 512, 1, 195313, 0},
        {"FAT32", 268435456, 0, 512, 8, 65536, 0},
        {"FAT32", 8 * GiB, 0, 512, 8, 2097152, 0},
        {"FAT32", 10 * GB, 5 * GB, 512, 16, 1220703, 610352},
        {"FAT32", 16 * GiB + 1, 0, 512, 32, 1048576, 0},
        {"CDFS", 650 * MB, 0, 2048, 1, 317383, 0},
        {"FAT", 1440 * 1024, 1024, 512, 1, 2880, 2},
        {"FAT", 33554430, 0, 512, 1, 65536, 0},
        {"FAT", 33554431, 0, 512, 2, 32768, 0},
        {"NTFS", 1 * GB, 0, 512, 32, 61035, 0},
        {"NTFS", 0, 0, 512, 1, 0, 0},
        // Far beyond 32-bit cluster counts even with the made-up rule.
        {"CDFS", 8000 * GB, 0, 2048, 2, 1953125000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fs) + " " + std::to_string(c.total));
        TDriveSpaceInfo info;
        info.FileSystem = c.fs;
        // The input byte counts carry the same factor of 10000 that ReadDiskSpace produces.
        info.TotalBytes = c.total * 10000;
        info.FreeBytes = c.free * 10000;
        EXPECT_TRUE(ReadDiskSpace(info, true));
        EXPECT_EQ(info.BytesPerSector, c.bps);
        EXPECT_EQ(info.SectorsPerCluster, c.spc);
        EXPECT_EQ(info.TotalClusters, c.clusters);
        EXPECT_EQ(info.FreeClusters, c.freeClusters);
    }
    // Made-up geometry never queries the drive service.
    EXPECT_EQ(drives.QueryCount, 0);
}

TEST(Media, CheckDriveReadyAsksUntilReadyOrCancel) {
    TFakeDriveService drives;
    TInstalledDrives installed(&drives);
    TScriptedMessages messages;
    drives.Add("/media/cdrom", TDriveKind::CDROM, mtCDROM);
    // A ready drive returns true without showing any box.
    EXPECT_TRUE(CheckDriveReady("/media/cdrom", true));
    EXPECT_TRUE(messages.Shown().empty());

    // The drive is not ready twice and then ready. Each not-ready check shows one Retry/Cancel
    // error box, and a Retry answer checks again.
    drives.ReadySequence = {false, false, true};
    messages.Answer(mrRetry);
    messages.Answer(mrRetry);
    EXPECT_TRUE(CheckDriveReady("/media/cdrom", true));
    ASSERT_EQ(messages.Shown().size(), 2u);
    const TMessageRequest& box = messages.Shown()[0];
    EXPECT_EQ(box.Text, "Drive /media/cdrom is not ready !");
    EXPECT_EQ(box.Caption, "Drive Not Ready");
    EXPECT_EQ(box.Icon, TMsgIcon::Error);
    EXPECT_EQ(box.Buttons, unsigned(mbRetryCancel));

    messages.Clear();
    drives.Get("/media/cdrom")->Ready = false;
    messages.Answer(mrCancel);
    // Cancel ends the loop with false after a single box.
    EXPECT_FALSE(CheckDriveReady("/media/cdrom", true));
    EXPECT_EQ(messages.Shown().size(), 1u);
    // With the second argument false, a drive that isn't ready gives false; no answer is queued
    // for it.
    EXPECT_FALSE(CheckDriveReady("/media/cdrom", false));
    // A medium taken out (nothing mounted there any more) is not ready either.
    messages.Answer(mrCancel);
    // A root with nothing mounted shows the same not-ready box text with its own path.
    EXPECT_FALSE(CheckDriveReady("/media/gone", true));
    EXPECT_EQ(messages.Texts().last(), "Drive /media/gone is not ready !");
}

TEST(Media, EjectAndSerialSayWhyTheyFail) {
    TFakeDriveService drives;
    TInstalledDrives installed(&drives);
    TFakeDrive& d = drives.Add("/media/stick", TDriveKind::Removable, mtRemovable);
    QString reason;
    EXPECT_TRUE(EjectMedia("/media/stick", &reason));
    EXPECT_TRUE(SetVolumeSerial("/media/stick", 0x12345678, &reason));
    // The fake service records each serial write as a root/serial pair.
    EXPECT_EQ(drives.SerialsWritten.at(0).second, 0x12345678u);

    d.CanEject = d.CanWriteSerial = false;
    d.FailReason = "Not authorized to perform operation";
    reason.clear();
    EXPECT_FALSE(EjectMedia("/media/stick", &reason));
    // The service's failure text is passed back unchanged as the reason.
    EXPECT_EQ(reason, d.FailReason);
    reason.clear();
    EXPECT_FALSE(SetVolumeSerial("/media/stick", 1, &reason));
    EXPECT_EQ(reason, d.FailReason);

    // A hard disk, a share or a RAM disk is never "ejected" (unmounted).
    for (auto [root, kind, type] : {std::tuple{"/data", TDriveKind::Fixed, mtHardDisk},
                                    std::tuple{"/net", TDriveKind::Remote, mtNetwork},
                                    std::tuple{"/ram", TDriveKind::RAMDisk, mtRAMDisk}}) {
        drives.Add(root, kind, type);
        reason.clear();
        // Fixed, remote and RAM-disk drives are refused before any eject is attempted, with a "not
        // removable" reason.
        EXPECT_FALSE(EjectMedia(root, &reason)) << root;
        EXPECT_TRUE(reason.contains("not removable")) << root;
    }
    // Only the first stick eject reached the service.
    EXPECT_EQ(drives.Ejected.size(), 1u);

    reason.clear();
    EXPECT_FALSE(EjectMedia("/media/gone", &reason));
    // For an unknown root, both calls name the path in the reason.
    EXPECT_TRUE(reason.contains("/media/gone"));
    reason.clear();
    EXPECT_FALSE(SetVolumeSerial("/media/gone", 1, &reason));
    EXPECT_TRUE(reason.contains("/media/gone"));
}

// Serial writing end to end: the drive's source is a FAT image.
TEST(Media, SetVolumeSerialOnAFatImage) {
    // Needs the mkfs.fat tool and skips the test when it cannot be found.
    const QString mkfs = QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin"});
    if (mkfs.isEmpty())
        GTEST_SKIP() << "mkfs.fat is not installed (scripts/install-deps brings it)";
    TDriveFixture fx;
    const QString image = fx.File("floppy.img");
    QProcess p;
    // Creates a 1440 KiB FAT12 image with a set volume id.
    p.start(mkfs, {"-C", "-F", "12", "-i", "1234ABCD", image, "1440"});
    ASSERT_TRUE(p.waitForFinished());
    // The image file is the mount's source, so the serial write goes into the image.
    fx.Mount("7:0", "/media/floppy", "vfat", image);
    TSystemDrives drives(fx.Paths());
    TInstalledDrives installed(&drives);
    QString reason;
    ASSERT_TRUE(SetVolumeSerial("/media/floppy", 0xCAFEF00D, &reason)) << reason.toStdString();
    // The written serial is read back through the service from the image.
    EXPECT_EQ(drives.Find("/media/floppy")->Serial, 0xCAFEF00Du);
}
