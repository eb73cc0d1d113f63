/*
 * Exercises drive discovery and volume serial writing. Most tests describe a fake system with
 * TDriveFixture (disks, partitions, mount table lines, /dev/disk links) and hand its paths to
 * TSystemDrives. TSystemDrives parses the mount table, drops pseudo and folded mounts and answers
 * List, Find and DriveOf. FAT images made by mkfs.fat with a fixed id and label act as devices,
 * and blkid and fsck.fat check what WriteFatVolumeSerial left. Tests needing a missing tool skip,
 * and one reads this machine's own root.
 */
#include "platform/Drives.h"
#include "support/DriveFixture.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace {

// Runs a tool; empty optional when it is not installed.
std::optional<QString> RunTool(const QString& tool, const QStringList& args,
                               int* exitCode = nullptr) {
    // Only the listed system folders are searched, not PATH; a tool that is found but fails still
    // returns its output, possibly empty, so only absence gives nullopt.
    const QString path =
        QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (path.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(path, args);
    // Waits up to 60 seconds; the exit code and output are read whether or not the process
    // finished by then.
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Expands to an unbraced if ending in GTEST_SKIP, which returns from the test, so it must stand as
// a statement of its own at the top of a test body.
#define REQUIRE_TOOL(tool)                                                                         \
    if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})           \
            .isEmpty())                                                                            \
    GTEST_SKIP() << tool << " is not installed (scripts/install-deps brings it)"

// A FAT image made by mkfs.fat: kind "12" or "32".
QString MakeFatImage(const TTestDir& dir, const QString& fat, const QString& name) {
    const QString image = dir.File(name);
    // FAT32 gets 40000 KiB, any other kind 1440 KiB. The id 1234ABCD and label MY DISK return
    // later as blkid UUID 1234-ABCD, Serial 0x1234ABCD and Label; a failing mkfs.fat goes
    // unnoticed here.
    const QString kib = fat == "32" ? "40000" : "1440";
    RunTool("mkfs.fat", {"-C", "-F", fat, "-i", "1234ABCD", "-n", "MY DISK", image, kib});
    return image;
}

QString BlkidUuid(const QString& image) {
    // A missing blkid gives an empty string, which fails any comparison with an expected UUID.
    return RunTool("blkid", {"-p", "-o", "value", "-s", "UUID", image}).value_or(QString());
}

bool FsckClean(const QString& image) {
    // Starting at -1 makes a missing fsck.fat count as not clean; -n checks without repairing, and
    // only exit code 0 passes.
    int rc = -1;
    RunTool("fsck.fat", {"-n", image}, &rc);
    return rc == 0;
}

} // namespace

TEST(Drives, ParseMountInfo) {
    // Three of five lines are kept: the garbage line and the nfs4 line ending after its type are
    // dropped, and \040 in a mount point decodes to a space.
    const QByteArray text =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 8:17 / /media/u/MY\\040DISK rw,nosuid shared:7 master:1 - vfat /dev/sdb1 rw\n"
        "41 28 8:1 /home/photos /srv/photos rw - ext4 /dev/sda1 rw\n"
        "garbage line\n"
        "42 28 0:50 / /mnt/nfs rw - nfs4\n"; // no source: malformed
    const std::vector<TMountEntry> e = ParseMountInfo(text);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].MountPoint, "/");
    EXPECT_EQ(e[0].DeviceId, "254:0");
    EXPECT_EQ(e[1].MountPoint, "/media/u/MY DISK");
    EXPECT_EQ(e[1].FsType, "vfat");
    EXPECT_EQ(e[1].Source, "/dev/sdb1");
    EXPECT_EQ(e[2].FsRoot, "/home/photos");
}

TEST(Drives, SerialFromUuid) {
    // FAT and exFAT drop the dash and read eight hex digits; an ext4 UUID keeps its first eight
    // digits, a sixteen-digit NTFS serial its last eight; an empty UUID gives 0.
    EXPECT_EQ(SerialFromUuid("vfat", "1234-ABCD"), 0x1234ABCDu);
    EXPECT_EQ(SerialFromUuid("exfat", "64A1-0F3C"), 0x64A10F3Cu);
    EXPECT_EQ(SerialFromUuid("ext4", "65bdc754-2412-4a2b-9cde-0123456789ab"), 0x65bdc754u);
    EXPECT_EQ(SerialFromUuid("ntfs", "0123456789ABCDEF"), 0x89ABCDEFu);
    EXPECT_EQ(SerialFromUuid("ext4", ""), 0u);
    // ISO 9660 dates of one day still give different serials.
    EXPECT_NE(SerialFromUuid("iso9660", "2020-01-02-03-04-05-00"),
              SerialFromUuid("iso9660", "2020-01-02-07-44-05-00"));
}

// Pseudo file systems, system areas, stacked and bind mounts.
TEST(Drives, ListLeavesOutPseudoAndFoldsBindMounts) {
    TDriveFixture fx;
    fx.Disk("sda", false, 1000000, {}, "8:0");
    fx.Partition("sda", "sda1", "8:1");
    fx.Disk("sde", false, 1000000, {}, "8:64");
    fx.Partition("sde", "sde1", "8:65");
    fx.Mount("8:1", "/", "ext4", "/dev/sda1");
    fx.Mount("0:21", "/proc", "proc", "proc");
    fx.Mount("0:22", "/sys", "sysfs", "sysfs");
    fx.Mount("0:24", "/dev/shm", "tmpfs", "tmpfs");
    fx.Mount("0:25", "/run/user/1000", "tmpfs", "tmpfs");
    fx.Mount("0:26", "/mnt/cg", "cgroup2", "cgroup2");
    fx.Mount("0:30", "/tmp", "tmpfs", "tmpfs");
    fx.Mount("8:1", "/srv/photos", "ext4", "/dev/sda1", "/home/photos"); // bind: folded into /
    fx.Mount("0:31", "/mnt/stack", "tmpfs", "first");
    fx.Mount("0:32", "/mnt/stack", "tmpfs", "second"); // hides the first
    // btrfs subvolumes: anonymous device numbers, found through the source.
    fx.Mount("0:40", "/data", "btrfs", "/dev/sde1", "/@data");
    fx.Mount("0:40", "/data2", "btrfs", "/dev/sde1", "/@data2");
    fx.Mount("0:40", "/data/inner", "btrfs", "/dev/sde1", "/@data/inner"); // inside /data
    fx.Mount("0:50", "/mnt/nfs", "nfs4", "server:/export/a");
    // A file bind-mounted over a file, as containers mount /etc/hosts.
    fx.Disk("sdf", false, 1000000, {}, "8:80");
    fx.Mount("8:80", fx.Paths().MountInfo, "ext4", "/dev/sdf", "/containers/1/hosts");

    TSystemDrives drives(fx.Paths());
    QStringList roots;
    for (const TDrive& d : drives.List())
        roots << d.Root;
    // Dropped here: the proc, sysfs and cgroup2 mounts, /dev/shm, /run/user/1000, the bind at
    // /srv/photos, /data/inner inside /data and the bind-mounted mount table file. /tmp stays
    // though it is tmpfs, and /mnt/stack appears once.
    EXPECT_EQ(roots, QStringList({"/", "/data", "/data2", "/mnt/nfs", "/mnt/stack", "/tmp"}));
    // A trailing slash still finds the root, and of two mounts at one point the later one wins.
    EXPECT_EQ(drives.Find("/mnt/stack/")->Device, "second");
    EXPECT_FALSE(drives.Find("/srv/photos"));
    EXPECT_EQ(drives.Find("/data")->Kind, TDriveKind::Fixed);
    // The btrfs mounts carry the anonymous id 0:40, so disk sde is reached through the source
    // /dev/sde1.
    EXPECT_EQ(drives.Find("/data")->DiskName, "sde");
    // A path inside a folded bind mount belongs to the drive it shows.
    EXPECT_EQ(drives.DriveOf("/srv/photos/2020")->Root, "/");
    EXPECT_EQ(drives.DriveOf("/data/inner/x")->Root, "/data");
    EXPECT_EQ(drives.DriveOf("/mnt/nfs")->Root, "/mnt/nfs");
    // A share has no UUID: its serial comes from its source and stays put.
    EXPECT_NE(drives.Find("/mnt/nfs")->Serial, 0u);
    EXPECT_EQ(drives.Find("/mnt/nfs")->Serial, drives.Find("/mnt/nfs")->Serial);
}

TEST(Drives, NoMountTableNoDrives) {
    TDrivePaths paths;
    paths.MountInfo = "/nonexistent/mountinfo";
    TSystemDrives drives(paths);
    // An unreadable mount table yields no drives rather than an error.
    EXPECT_TRUE(drives.List().empty());
    EXPECT_FALSE(drives.Find("/"));
}

// Label, serial and FAT version come from the device through libblkid; an
// image file stands in for the device.
TEST(Drives, LabelAndSerialFromTheDevice) {
    REQUIRE_TOOL("mkfs.fat");
    TDriveFixture fx;
    TToolDir dir;
    const QString img12 = MakeFatImage(dir, "12", "fat12.img");
    const QString img32 = MakeFatImage(dir, "32", "fat32.img");
    fx.Mount("7:0", "/media/floppy", "vfat", img12);
    fx.Mount("7:1", "/media/big", "vfat", img32);
    TSystemDrives drives(fx.Paths());
    const std::optional<TDrive> a = drives.Find("/media/floppy");
    ASSERT_TRUE(a);
    // The label, the serial and the kind all come from the image: FAT12 reports FileSystem FAT,
    // the FAT32 image FAT32.
    EXPECT_EQ(a->Label, "MY DISK");
    EXPECT_EQ(a->Serial, 0x1234ABCDu);
    EXPECT_EQ(a->FileSystem, "FAT");
    EXPECT_EQ(DriveDisplayName(*a), "MY DISK");
    const std::optional<TDrive> b = drives.Find("/media/big");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->FileSystem, "FAT32");
}

// Without read access to the device: the udev links name label and UUID.
TEST(Drives, LabelAndSerialFromDevDiskLinks) {
    TDriveFixture fx;
    TTestDir dir;
    const QString node = dir.Write("sdb1", "not readable as a file system");
    QDir().mkpath(fx.DevDisk() + "/by-label");
    QDir().mkpath(fx.DevDisk() + "/by-uuid");
    // The udev escape \x20 in the link name must come back as a space; the UUID 0AB1-C2D3 becomes
    // Serial 0x0AB1C2D3.
    QFile::link(node, fx.DevDisk() + "/by-label/MY\\x20DISK");
    QFile::link(node, fx.DevDisk() + "/by-uuid/0AB1-C2D3");
    // The source must lie under /dev for the links to be consulted.
    fx.Mount("8:17", "/media/stick", "vfat", "/dev/../" + node.mid(1));
    TDrivePaths paths = fx.Paths();
    // With libblkid off, only the links can supply label and serial.
    paths.UseBlkid = false;
    TSystemDrives drives(paths);
    const std::optional<TDrive> d = drives.Find("/media/stick");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Label, "MY DISK");
    EXPECT_EQ(d->Serial, 0x0AB1C2D3u);
}

TEST(Drives, WriteSerialOnFat12AndFat32Images) {
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("blkid");
    REQUIRE_TOOL("fsck.fat");
    TToolDir dir;
    // 0xDEADBEEF as stored on disk, lowest byte first.
    const QByteArray serial("\xEF\xBE\xAD\xDE", 4);
    // FAT12/16 at 39; FAT32 at 67 and in the backup boot sector (sector 6).
    const std::pair<QString, std::vector<int>> cases[] = {{"12", {39}}, {"32", {67, 6 * 512 + 67}}};
    for (const auto& [fat, offsets] : cases) {
        SCOPED_TRACE(fat.toStdString());
        const QString image = MakeFatImage(dir, fat, "fat" + fat + ".img");
        ASSERT_EQ(BlkidUuid(image), "1234-ABCD");
        // The expected image is the original with only the serial bytes replaced at each offset,
        // so any other change fails the whole-file comparison.
        QByteArray expected = ReadAll(image);
        for (int offset : offsets)
            expected.replace(offset, 4, serial);
        QString reason;
        EXPECT_TRUE(WriteFatVolumeSerial(image, 0xDEADBEEF, &reason)) << reason.toStdString();
        EXPECT_EQ(BlkidUuid(image), "DEAD-BEEF");
        EXPECT_TRUE(FsckClean(image));
        EXPECT_TRUE(ReadAll(image) == expected) << "bytes other than the serial changed";
    }
}

TEST(Drives, WriteSerialThroughTheService) {
    REQUIRE_TOOL("mkfs.fat");
    TDriveFixture fx;
    TToolDir dir;
    const QString image = MakeFatImage(dir, "12", "fat12.img");
    fx.Mount("7:0", "/media/floppy", "vfat", image);
    fx.Mount("0:30", "/tmp", "tmpfs", "tmpfs");
    TSystemDrives drives(fx.Paths());
    QString reason;
    EXPECT_TRUE(drives.WriteVolumeSerial(*drives.Find("/media/floppy"), 0x01020304, &reason));
    // A later Find already reports the written serial.
    EXPECT_EQ(drives.Find("/media/floppy")->Serial, 0x01020304u);
    // A tmpfs holds no FAT boot sector; the refusal reason names the drive's root.
    EXPECT_FALSE(drives.WriteVolumeSerial(*drives.Find("/tmp"), 1, &reason));
    EXPECT_TRUE(reason.contains("/tmp")) << reason.toStdString();
}

// Anything that is not a sound FAT boot sector is refused, byte for byte unchanged.
TEST(Drives, WriteSerialRefusesOtherVolumes) {
    TToolDir dir;
    std::vector<QString> images;
    // A missing mkfs.ext4 counts as a failure, not a skip, while the other cases still run.
    if (RunTool("mkfs.ext4", {"-q", "-F", dir.File("ext4.img"), "1024"}))
        images.push_back(dir.File("ext4.img"));
    else
        ADD_FAILURE() << "mkfs.ext4 missing: ext4 case not run";
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919) >> 3);
    images.push_back(dir.Write("random.img", random));
    // Only 100 bytes, too short to reach the signature at offset 510.
    images.push_back(dir.Write("short.img", QByteArray(100, '\xEB')));
    if (QFileInfo::exists(QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin"}))) {
        // FAT images with one field damaged each.
        struct {
            const char* name;
            int offset;
            char value;
        } damage[] = {{"nosig.img", 510, 0},
                      {"nojump.img", 0, 0},
                      {"badtype.img", 54, 'X'},
                      {"noextsig.img", 38, 0},
                      {"badbps.img", 11, 3}};
        // Each image is made fresh and gets exactly one byte overwritten at the offset its name
        // describes.
        for (auto d : damage) {
            const QString image = MakeFatImage(dir, "12", d.name);
            QFile f(image);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(d.offset);
            f.write(&d.value, 1);
            f.close();
            images.push_back(image);
        }
        // NTFS-like: FAT32 image whose FAT32 type field was overwritten.
        const QString fat32 = MakeFatImage(dir, "32", "badfat32.img");
        QFile f(fat32);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(82);
        f.write("NTFS    ", 8);
        f.close();
        images.push_back(fat32);
    }
    for (const QString& image : images) {
        SCOPED_TRACE(image.toStdString());
        const QByteArray before = ReadAll(image);
        QString reason;
        // Every refusal must come with a reason, and the whole file is read again to compare.
        EXPECT_FALSE(WriteFatVolumeSerial(image, 0xDEADBEEF, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(ReadAll(image), before);
    }
    QString reason;
    // A file that cannot be opened is refused as well, and the reason names it.
    EXPECT_FALSE(WriteFatVolumeSerial(dir.File("missing.img"), 1, &reason));
    EXPECT_TRUE(reason.contains("missing.img")) << reason.toStdString();
}

TEST(Drives, EjectWithoutUDisksRefusesNonOpticalDrives) {
    TDriveFixture fx;
    fx.Disk("sdb", true, 7812500, {}, "8:16");
    fx.Partition("sdb", "sdb1", "8:17");
    // The mount point is a real folder under the fixture; without udisks2 the eject is refused and
    // the reason names it.
    fx.Mount("8:17", fx.File("stick"), "vfat", "/dev/sdb1");
    QDir().mkpath(fx.File("stick"));
    TSystemDrives drives(fx.Paths());
    const std::optional<TDrive> d = drives.Find(fx.File("stick"));
    ASSERT_TRUE(d);
    QString reason;
    EXPECT_FALSE(drives.Eject(*d, &reason));
    EXPECT_TRUE(reason.contains("udisks2")) << reason.toStdString();
}

// This machine's own root file system, as the system tools report it.
TEST(Drives, LiveRootFileSystem) {
    REQUIRE_TOOL("findmnt");
    TSystemDrives drives;
    const std::optional<TDrive> root = drives.Find("/");
    ASSERT_TRUE(root) << "\"/\" is not among the drives";
    EXPECT_EQ(root->FsType, RunTool("findmnt", {"-n", "-o", "FSTYPE", "/"}).value());
    EXPECT_EQ(root->Device, RunTool("findmnt", {"-n", "-o", "SOURCE", "/"}).value());
    bool listed = false;
    for (const TDrive& d : drives.List())
        listed |= d.Root == "/";
    EXPECT_TRUE(listed);

    TDriveSpace space;
    ASSERT_TRUE(drives.QuerySpace(*root, space));
    // %S, %b and %a give the fundamental block size, total blocks and blocks free to unprivileged
    // users; a missing stat leaves one empty field and fails the size check.
    const QStringList stat = RunTool("stat", {"-f", "-c", "%S %b %a", "/"}).value_or("").split(' ');
    ASSERT_EQ(stat.size(), 3);
    EXPECT_EQ(space.BlockSize, stat[0].toULongLong());
    EXPECT_EQ(space.TotalBlocks, stat[1].toULongLong());
    // Free space moves while tests run: within 1% of the capacity.
    EXPECT_NEAR(double(space.FreeBlocks), stat[2].toDouble(), double(space.TotalBlocks) / 100);
}
