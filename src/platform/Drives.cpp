/*
 * Finds which mounts on a Linux system count as drives and describes them. It parses the
 * configured mountinfo file, drops pseudo and system mounts, folds bind mounts of one device into
 * one, classifies each remaining mount through sysfs, and names it through blkid or the /dev/disk
 * links. TSystemDrives rereads the mount table on every List, Find, DriveOf and DeviceIds call, so
 * nothing is cached between calls. It also reports space through statvfs, ejects through udisks2
 * on the system D-Bus with a CD-ROM ioctl fallback, and rewrites FAT volume serials in the boot
 * sector. DriveService returns either a service installed by SetDriveService or a built-in
 * TSystemDrives, and a generation counter shows when that choice changed.
 */
#include "platform/Drives.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <blkid/blkid.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// File systems that hold no user data: never offered as drives.
bool IsPseudoFs(const QString& type) {
    // Matching is exact and case-sensitive, so FUSE file systems are listed under their full
    // "fuse.<name>" type; any type not listed, such as "ext4" or "fuse.sshfs", passes this filter.
    static const QStringList types = {
        "proc",          "sysfs",    "devtmpfs", "devpts",          "cgroup",      "cgroup2",
        "securityfs",    "debugfs",  "tracefs",  "pstore",          "bpf",         "mqueue",
        "hugetlbfs",     "configfs", "fusectl",  "autofs",          "binfmt_misc", "efivarfs",
        "rpc_pipefs",    "nfsd",     "nsfs",     "selinuxfs",       "smackfs",     "apparmorfs",
        "usbfs",         "devfs",    "rootfs",   "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
        "fuse.snapfuse", "swap",
    };
    return types.contains(type);
}

// A match makes the drive Remote without consulting sysfs, and CandidateMounts never stats such a
// mount point.
bool IsNetworkFs(const QString& type) {
    static const QStringList types = {
        "nfs",    "nfs4",  "cifs",       "smb3",        "smbfs",     "9p",
        "afs",    "ceph",  "ncpfs",      "coda",        "davfs",     "glusterfs",
        "lustre", "sshfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.glusterfs",
    };
    return types.contains(type);
}

// Classify turns both types into RAMDisk drives, and IsSystemMount drops them when they sit under
// /run.
bool IsRamFs(const QString& type) {
    return type == QLatin1String("tmpfs") || type == QLatin1String("ramfs");
}

// Compares whole path components: "/mnt/usb" is under "/mnt" but "/mnt2" is not. The root needs
// its own case because "/" + '/' would be "//", which no path starts with.
bool IsUnder(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) return path.startsWith('/');
    return path == folder || path.startsWith(folder + '/');
}

// Mount points of the system's own areas are no drives, nor are the
// runtime RAM disks below /run (a RAM disk mounted by the user elsewhere is).
bool IsSystemMount(const TMountEntry& e) {
    // IsUnder keeps this to whole components, so "/dev/shm" and "/sys/fs/cgroup" are system mounts
    // while "/devices" is not; a tmpfs at "/run/user/1000" is dropped but one at "/mnt/ram" stays.
    for (const char* area : {"/proc", "/sys", "/dev"})
        if (IsUnder(e.MountPoint, QLatin1String(area))) return true;
    return IsRamFs(e.FsType) && IsUnder(e.MountPoint, QStringLiteral("/run"));
}

// Undoes mountinfo's backslash-plus-three-octal-digits escaping: "my\040disk" becomes "my disk"
// because 0*64 + 4*8 + 0 = 32. The first digit is limited to 0–3 so the value fits one byte (0377
// = 255 at most), and any other backslash is copied as is. UTF-8 decoding happens only after all
// escapes are undone, so multi-byte names survive.
QString DecodeOctalEscapes(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

// Reads at most 4096 bytes and trims them, so a sysfs value of "1\n" compares equal to "1"; a file
// that cannot be opened gives an empty string, which matches none of the values callers test for.
QString ReadSysFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

// QFileInfo returns an empty string for a path that does not exist, and callers here rely on that
// to detect a missing device or sysfs entry.
QString Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// "/mnt/usb/" and "/mnt//usb/." both become "/mnt/usb", matching how ParseMountInfo stores mount
// points; an empty input cleans to empty and is taken as "/".
QString NormalizeRoot(const QString& root) {
    QString r = QDir::cleanPath(root);
    return r.isEmpty() ? QStringLiteral("/") : r;
}

// 32-bit FNV-1a: each byte is XORed in and then multiplied by the prime, wrapping modulo 2^32,
// which gives a steady serial for inputs that have no numeric one.
uint32_t Fnv1a(const QByteArray& bytes) {
    uint32_t h = 2166136261u;
    for (char c : bytes) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

// Holds what one blkid probe found; fields stay empty when blkid has no such value, and Version is
// used only to tell FAT32 from the other FAT variants.
struct TVolumeProbe {
    QString Label, Uuid, Type, Version;
};

// Label, UUID and type straight from the device (or image file); needs read
// access to it.
bool ProbeWithBlkid(const QString& source, TVolumeProbe& out) {
    const QByteArray path = QFile::encodeName(source);
    blkid_probe pr = blkid_new_probe_from_filename(path.constData());
    if (!pr) return false;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID |
                                              BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    bool found = false;
    // blkid_do_safeprobe returns 0 only when one superblock is recognised. A result of 1 (nothing
    // found) or a negative one (error or ambiguous signatures) leaves out untouched and returns
    // false, so MakeDrive can fall back to the udev links.
    if (blkid_do_safeprobe(pr) == 0) {
        found = true;
        // strnlen keeps the copy within the reported length and stops at a terminating NUL; a
        // value blkid lacks becomes an empty string.
        auto value = [&](const char* name) {
            const char* data = nullptr;
            size_t len = 0;
            if (blkid_probe_lookup_value(pr, name, &data, &len) == 0 && data)
                return QString::fromUtf8(data, int(strnlen(data, len)));
            return QString();
        };
        out.Label = value("LABEL");
        out.Uuid = value("UUID");
        out.Type = value("TYPE");
        out.Version = value("VERSION");
    }
    // The probe is freed whether or not a superblock was found; only a failed
    // blkid_new_probe_from_filename returns earlier, with nothing to free.
    blkid_free_probe(pr);
    return found;
}

// udev's names in /dev/disk/by-*: "\x20" style escapes.
QString DecodeUdevName(const QString& name) {
    // Each backslash, 'x' and two hex digits become that byte, so "My\x20Disk" becomes "My Disk".
    // Non-hex digits leave the backslash as plain text, and the bytes are read as UTF-8 only at
    // the end.
    QByteArray in = QFile::encodeName(name), out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// For users who may not read the device: the udev links that point at it.
QString LookUpDevDisk(const QString& devDisk, const char* kind, const QString& device) {
    // Resolves the device to its real node, then takes the first link in name order under
    // /dev/disk/<kind> that resolves to the same node. For example, "by-label/USB" pointing at
    // ../../sdb1 labels /dev/sdb1 "USB". QDir::System is included because the links lead to device
    // nodes, not regular files. An unresolvable device or no match gives an empty string.
    const QString target = Canonical(device);
    if (target.isEmpty()) return {};
    QDir dir(devDisk + '/' + QLatin1String(kind));
    const QStringList names =
        dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (Canonical(dir.filePath(name)) == target) return DecodeUdevName(name);
    return {};
}

// Compares case-insensitively. "vfat" with version "FAT32" gives "FAT32", and with "FAT16" or no
// version gives "FAT". Unlisted types come back unchanged in their original case, e.g. "ext4".
QString CatalogFileSystemName(const QString& fsType, const QString& version) {
    const QString t = fsType.toLower();
    if (t == "vfat" || t == "msdos" || t == "fat" || t == "umsdos")
        return version.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("FAT32")
                   : QStringLiteral("FAT");
    if (t == "iso9660") return QStringLiteral("CDFS");
    if (t == "udf") return QStringLiteral("UDF");
    if (t == "ntfs" || t == "ntfs3") return QStringLiteral("NTFS");
    if (t == "exfat") return QStringLiteral("exFAT");
    return fsType;
}

// The sysfs folder of the block device behind a mount, or empty.
QString SysBlockDir(const TDrivePaths& paths, const TMountEntry& e) {
    // DeviceId is mountinfo's "major:minor", and /sys/dev/block/<major:minor> resolves to the
    // device's sysfs folder, e.g. "8:1" to ".../block/sda/sda1". Major 0 marks anonymous numbers
    // with no such entry, so those skip straight to the fallback.
    if (!e.DeviceId.startsWith(QLatin1String("0:"))) {
        const QString dir = Canonical(paths.SysFs + "/dev/block/" + e.DeviceId);
        if (!dir.isEmpty()) return dir;
    }
    // Anonymous device numbers (btrfs, some FUSE block mounts): go by the source.
    if (e.Source.startsWith(QLatin1String("/dev/"))) {
        // Resolves links such as /dev/mapper/<name> to the kernel node, e.g. /dev/dm-0, whose file
        // name is what /sys/class/block lists. When the node cannot be resolved, the source's own
        // file name is tried.
        QString node = Canonical(e.Source);
        if (node.isEmpty()) node = e.Source;
        return Canonical(paths.SysFs + "/class/block/" + QFileInfo(node).fileName());
    }
    return {};
}

// Decides Kind in a fixed order: network type, then RAM type, then the block device found in
// sysfs. Along the way it records BlockName, the device the mount sits on, and DiskName, the whole
// disk beneath it. ProbeMediaType and both eject paths use these two names.
void Classify(const TDrivePaths& paths, const TMountEntry& e, TDrive& d) {
    if (IsNetworkFs(d.FsType)) {
        d.Kind = TDriveKind::Remote;
        return;
    }
    if (IsRamFs(d.FsType)) {
        d.Kind = TDriveKind::RAMDisk;
        return;
    }
    QString dir = SysBlockDir(paths, e);
    if (dir.isEmpty()) {
        // Local file systems without a block device (overlay, zfs, FUSE).
        d.Kind = TDriveKind::Fixed;
        return;
    }
    d.BlockName = QFileInfo(dir).fileName();
    // A partition's sysfs folder holds a "partition" file and sits inside its disk's folder, so
    // ".../sda/sda1" becomes ".../sda", while a whole disk is kept as is.
    QString disk = QFileInfo::exists(dir + "/partition") ? QFileInfo(dir).path() : dir;
    // Mapped and RAID devices: classify by the first device beneath.
    for (int depth = 0; depth < 4; ++depth) {
        // Follows the first slave by name, at most four levels deep. For dm-0 over sda2, it finds
        // "sda2", resolves it to ".../sda/sda2" and settles on ".../sda", so DiskName becomes
        // "sda" while BlockName stays "dm-0". An empty slaves folder or an unresolvable slave
        // stops the walk.
        const QStringList slaves =
            QDir(disk + "/slaves").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        if (slaves.isEmpty()) break;
        const QString below = Canonical(paths.SysFs + "/class/block/" + slaves.first());
        if (below.isEmpty()) break;
        disk = QFileInfo::exists(below + "/partition") ? QFileInfo(below).path() : below;
    }
    d.DiskName = QFileInfo(disk).fileName();
    // Name prefixes are tested before the removable flag. An mmcblk disk counts as removable only
    // when its device type reads "SD", so other mmcblk devices end up Fixed unless flagged
    // removable.
    if (d.DiskName.startsWith(QLatin1String("sr")))
        d.Kind = TDriveKind::CDROM;
    else if (d.DiskName.startsWith(QLatin1String("fd")) ||
             ReadSysFile(disk + "/removable") == QLatin1String("1"))
        d.Kind = TDriveKind::Removable;
    else if (d.DiskName.startsWith(QLatin1String("mmcblk")) &&
             ReadSysFile(disk + "/device/type") == QLatin1String("SD"))
        d.Kind = TDriveKind::Removable;
    else
        d.Kind = TDriveKind::Fixed;
}

// blkid is tried only when enabled and the source is an existing absolute path, either a device or
// an image file. If blkid is off or finds nothing, sources under /dev/ fall back to the udev
// links, which give a label and UUID but no type or version.
TDrive MakeDrive(const TDrivePaths& paths, const TMountEntry& e) {
    TDrive d;
    d.Root = e.MountPoint;
    d.Device = e.Source;
    d.DeviceId = e.DeviceId;
    d.FsType = e.FsType;
    Classify(paths, e, d);

    TVolumeProbe probe;
    const QFileInfo source(e.Source);
    bool probed = false;
    if (paths.UseBlkid && source.isAbsolute() && source.exists())
        probed = ProbeWithBlkid(e.Source, probe);
    if (!probed && e.Source.startsWith(QLatin1String("/dev/"))) {
        probe.Label = LookUpDevDisk(paths.DevDisk, "by-label", e.Source);
        probe.Uuid = LookUpDevDisk(paths.DevDisk, "by-uuid", e.Source);
    }
    QString type = e.FsType;
    // FUSE block mounts report "fuseblk". When blkid found a type, it replaces "fuseblk" for both
    // the catalog name and the serial rules, so an NTFS volume gets "NTFS" and the NTFS serial;
    // without a probe result the name stays "fuseblk".
    if (type == QLatin1String("fuseblk") && !probe.Type.isEmpty()) type = probe.Type;
    d.FileSystem = CatalogFileSystemName(type, probe.Version);
    d.Label = probe.Label;
    d.Serial = SerialFromUuid(type, probe.Uuid);
    // A share has no UUID; its source names it as steadily.
    if (d.Serial == 0 && d.Kind == TDriveKind::Remote) d.Serial = Fnv1a(e.Source.toUtf8());
    return d;
}

// The mounts that are drives, before bind mounts are folded together.
std::vector<TMountEntry> CandidateMounts(const TDrivePaths& paths) {
    // An unreadable mount table yields no drives at all rather than an error.
    QFile f(paths.MountInfo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::vector<TMountEntry> entries = ParseMountInfo(f.readAll());
    // A later mount on the same mount point hides the earlier one.
    QHash<QString, size_t> last;
    // Keeps the last index per mount point: with entries 3 and 7 both at /mnt, last["/mnt"] is 7,
    // so entry 3 is skipped below and only the mount on top remains.
    for (size_t i = 0; i < entries.size(); ++i)
        last[entries[i].MountPoint] = i;
    std::vector<TMountEntry> out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TMountEntry& e = entries[i];
        if (last.value(e.MountPoint) != i || IsPseudoFs(e.FsType) || IsSystemMount(e)) continue;
        // Files bind-mounted over files (containers do this) are no drives.
        // A share is not asked: a dead server would hang the call.
        if (!IsNetworkFs(e.FsType)) {
            // A mount point that cannot be stat'ed is still kept; only one that exists as
            // something other than a folder is dropped.
            const QFileInfo mp(e.MountPoint);
            if (mp.exists() && !mp.isDir()) continue;
        }
        out.push_back(e);
    }
    return out;
}

// Same test as IsUnder with the arguments read as "folder contains path"; equal paths count too.
bool IsAncestorOrSelf(const QString& folder, const QString& path) {
    return IsUnder(path, folder);
}

// Bind mounts of one device: keep each mount whose file-system folder is not
// inside that of another kept mount of the same device.
std::vector<TMountEntry> FoldBindMounts(std::vector<TMountEntry> mounts) {
    // Shortest FsRoot first, so a device's outermost mount is kept before any mount of a folder
    // inside it. Ties prefer the shorter mount point, and stable_sort keeps mountinfo order for
    // full ties. Example: device 8:1 at /mnt with root "/" and at /srv/data with root "/data": "/"
    // sorts first and is kept, "/data" lies under it and is dropped.
    std::stable_sort(mounts.begin(), mounts.end(), [](const TMountEntry& a, const TMountEntry& b) {
        if (a.FsRoot.size() != b.FsRoot.size()) return a.FsRoot.size() < b.FsRoot.size();
        return a.MountPoint.size() < b.MountPoint.size();
    });
    std::vector<TMountEntry> kept;
    for (const TMountEntry& m : mounts) {
        bool covered = false;
        for (const TMountEntry& k : kept)
            if (k.DeviceId == m.DeviceId && IsAncestorOrSelf(k.FsRoot, m.FsRoot)) covered = true;
        if (!covered) kept.push_back(m);
    }
    return kept;
}

// List, Find and DeviceIds all go through this, so they agree on which mounts are drives.
std::vector<TMountEntry> DriveMounts(const TDrivePaths& paths) {
    return FoldBindMounts(CandidateMounts(paths));
}

// The count is in 512-byte sectors as sysfs reports it, e.g. a 1.44 MB floppy has 2880 and gives
// 7. Any size not listed gives 255.
uint8_t FloppyCodeFromSectors(qulonglong sectors) {
    switch (sectors) {
    case 320: // 160 KB
    case 360: // 180 KB
    case 640: // 320 KB
    case 720: // 360 KB
        return 0;
    case 2400: // 1.2 MB
        return 1;
    case 1440: // 720 KB
        return 2;
    case 2880: // 1.44 MB
        return 7;
    case 5760: // 2.88 MB
        return 9;
    default:
        return 255;
    }
}

// Once the vendor prefix is cut and the rest trimmed, a model starting "ZIP 100" gives 14 and one
// starting "JAZ 1GB" gives 15; any other model, or a missing file, gives 13.
uint8_t ZipJazCode(const QString& diskDir) {
    QString model = ReadSysFile(diskDir + "/device/model").toUpper();
    // ATAPI drives carry the vendor in the model string.
    if (model.startsWith(QLatin1String("IOMEGA"))) model = model.mid(6).trimmed();
    if (model.startsWith(QLatin1String("ZIP 100"))) return 14;
    if (model.startsWith(QLatin1String("JAZ 1GB"))) return 15;
    return 13;
}

QString SysError(int err) {
    return QString::fromLocal8Bit(strerror(err));
}

// Only permission errors get this suffix; for any other error it is empty, so messages read
// correctly without it.
QString RightsHint(int err) {
    return (err == EACCES || err == EPERM)
               ? QStringLiteral(" (this needs administrator rights or write access to the device)")
               : QString();
}

// Done and Failed end Eject. Unavailable means udisks2 or the block object could not be reached,
// so Eject goes on to the ioctl path.
enum class TUDisksResult { Done, Failed, Unavailable };

// udisks2 names block objects after the kernel name, with every character
// other than a letter or digit written as "_xx".
QString UDisksEscape(const QString& name) {
    QString out;
    for (QChar c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
        else
            out += QStringLiteral("_%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Unmounts the file system through its block object, asks that object for its drive, then ejects
// the drive. It returns Unavailable when there is no BlockName or no system bus, or when an
// unmount reply shows the service, object or method missing. Any other error is Failed, with
// reason filled in.
TUDisksResult EjectWithUDisks(const TDrive& drive, QString* reason) {
    static const QString service = QStringLiteral("org.freedesktop.UDisks2");
    if (drive.BlockName.isEmpty()) return TUDisksResult::Unavailable;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return TUDisksResult::Unavailable;
    const QString block =
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + UDisksEscape(drive.BlockName);
    auto fail = [&](const QDBusMessage& reply, const QString& what) {
        if (reason)
            *reason =
                QStringLiteral("Cannot %1 %2: %3").arg(what, drive.Root, reply.errorMessage());
        return TUDisksResult::Failed;
    };

    // Unmount; a busy volume gets ten tries, 100 ms apart (files may just be closing).
    for (int attempt = 0;; ++attempt) {
        // Attempts 0 to 8 sleep and retry on DeviceBusy, and a busy reply on attempt 9 fails: at
        // most ten calls and about 0.9 s of waiting.
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
            QStringLiteral("Unmount"));
        call << QVariantMap();
        // Blocks the calling thread until the reply or 30 s; a timeout returns an error reply that
        // matches none of the names below and so ends as Failed.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ErrorMessage) break;
        const QString err = reply.errorName();
        // These errors mean nothing is there to answer, so they count as Unavailable rather than
        // Failed and Eject can fall back.
        if (err == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            err == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
            err == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
            err == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return TUDisksResult::Unavailable;
        // An already unmounted volume goes on to the eject step as if the unmount had worked.
        if (err.endsWith(QLatin1String(".NotMounted"))) break;
        if (err.endsWith(QLatin1String(".DeviceBusy")) && attempt < 9) {
            QThread::msleep(100);
            continue;
        }
        return fail(reply, QStringLiteral("unmount"));
    }

    // The Block's "Drive" property names the drive object that holds the medium, which is a
    // different object from the block device being unmounted.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, block, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.UDisks2.Block") << QStringLiteral("Drive");
    const QDBusMessage prop = bus.call(get, QDBus::Block, 10000);
    if (prop.type() == QDBusMessage::ErrorMessage)
        return fail(prop, QStringLiteral("find the drive of"));
    // Unwrapping gives an empty path when the reply carries no object path, and the next check
    // treats that like "/".
    const QString drivePath =
        prop.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    // "/" means no drive backs the block device; the volume stays unmounted even though it cannot
    // be ejected.
    if (drivePath.isEmpty() || drivePath == QLatin1String("/")) {
        if (reason)
            *reason = QStringLiteral("%1 was unmounted, but its device cannot be ejected.")
                          .arg(drive.Root);
        return TUDisksResult::Failed;
    }
    QDBusMessage eject = QDBusMessage::createMethodCall(
        service, drivePath, QStringLiteral("org.freedesktop.UDisks2.Drive"),
        QStringLiteral("Eject"));
    eject << QVariantMap();
    const QDBusMessage reply = bus.call(eject, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage) return fail(reply, QStringLiteral("eject"));
    return TUDisksResult::Done;
}

// Unmounts the root with umount2 directly, then sends CDROMEJECT to the whole-disk node
// /dev/<DiskName>, e.g. /dev/sr0; both steps need rights that RightsHint points out on EACCES or
// EPERM.
bool EjectOpticalWithIoctl(const TDrive& drive, QString* reason) {
    auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    // The kernel keeps the tray locked while the disc is mounted.
    for (int attempt = 0;; ++attempt) {
        if (umount2(QFile::encodeName(drive.Root).constData(), 0) == 0) break;
        const int err = errno;
        if (err == EINVAL) // not mounted any more
            break;
        // Retried like the udisks2 path: at most ten umount2 calls, 100 ms apart.
        if (err == EBUSY && attempt < 9) {
            QThread::msleep(100);
            continue;
        }
        return fail(QStringLiteral("Cannot unmount %1: %2%3")
                        .arg(drive.Root, SysError(err), RightsHint(err)));
    }
    const QString node = QStringLiteral("/dev/") + drive.DiskName;
    // O_NONBLOCK lets the optical node open while no medium is ready, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return fail(
            QStringLiteral("Cannot open %1: %2%3").arg(node, SysError(err), RightsHint(err)));
    }
    const int rc = ioctl(fd, CDROMEJECT, 0);
    // errno is saved before close, which could overwrite it.
    const int err = errno;
    close(fd);
    if (rc != 0) return fail(QStringLiteral("Cannot eject %1: %2").arg(node, SysError(err)));
    return true;
}

// Little-endian: bytes 00 02 at offset 11 give 0x0200 = 512.
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Continues after short reads and retries on EINTR. End of file (a 0-byte read) or any other error
// returns false. pread leaves the file position alone, so reads and writes may go to any offset in
// any order.
bool ReadExactly(int fd, uint8_t* buf, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, buf + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Same loop for writing; a pwrite that writes 0 bytes counts as failure so the loop cannot spin
// forever.
bool WriteExactly(int fd, const uint8_t* buf, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, buf + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

struct TFatLayout {
    int SerialOffset = 0;   // 39 or 67
    off_t BackupSector = 0; // byte offset of the FAT32 backup boot sector, 0 for none
};

// Boot-sector layout (offsets in bytes):
//   0 jump (EB xx 90 or E9 xx xx)   11 bytes per sector u16   13 sectors per cluster u8
//  14 reserved sectors u16          16 number of FATs u8      22 sectors per FAT (FAT12/16) u16
//  36 sectors per FAT (FAT32) u32   50 backup boot sector (FAT32) u16
//  FAT12/16: 38 extended signature 0x29, 39 serial u32, 54 file-system type "FAT12   "
//  FAT32:    66 extended signature 0x29, 67 serial u32, 82 file-system type "FAT32   "
// 510 signature 55 AA
bool CheckFatBootSector(const uint8_t* bs, TFatLayout& layout, QString& why) {
    // The first failed test sets why, which ends up in the user's message; layout is written only
    // after every test passes.
    if (bs[510] != 0x55 || bs[511] != 0xAA) {
        why = QStringLiteral("it has no boot sector signature");
        return false;
    }
    if (!((bs[0] == 0xEB && bs[2] == 0x90) || bs[0] == 0xE9)) {
        why = QStringLiteral("its boot sector has no jump instruction");
        return false;
    }
    const uint16_t bytesPerSector = Le16(bs + 11);
    const uint8_t sectorsPerCluster = bs[13];
    const uint16_t reserved = Le16(bs + 14);
    // Sector size must be one of four powers of two, and sectors per cluster a non-zero power of
    // two (8 & 7 = 0 passes, 6 & 5 = 4 fails). At least one reserved sector and one FAT are
    // required.
    const bool geometryOk = (bytesPerSector == 512 || bytesPerSector == 1024 ||
                             bytesPerSector == 2048 || bytesPerSector == 4096) &&
                            sectorsPerCluster != 0 &&
                            (sectorsPerCluster & (sectorsPerCluster - 1)) == 0 && reserved != 0 &&
                            bs[16] != 0;
    if (!geometryOk) {
        why = QStringLiteral("it holds no FAT file system");
        return false;
    }
    // A zero 16-bit sectors-per-FAT marks FAT32, which moves the signature and type text 28 bytes
    // later. FAT32 also needs a non-zero 32-bit count and the full "FAT32" text, while FAT12/16
    // need only "FAT".
    const bool fat32 = Le16(bs + 22) == 0;
    const int sigOffset = fat32 ? 66 : 38;
    const int typeOffset = fat32 ? 82 : 54;
    if (bs[sigOffset] != 0x29 || std::memcmp(bs + typeOffset, "FAT", 3) != 0 ||
        (fat32 && (Le32(bs + 36) == 0 || std::memcmp(bs + typeOffset, "FAT32", 5) != 0))) {
        why = QStringLiteral("its boot sector has no FAT volume serial field");
        return false;
    }
    layout.SerialOffset = sigOffset + 1;
    layout.BackupSector = 0;
    if (fat32) {
        const uint16_t backup = Le16(bs + 50);
        // 0 and 0xFFFF mean no backup, and the sector must lie inside the reserved area. Example:
        // backup 6 with 512-byte sectors puts the copy at byte 3072 and its serial at 3072 + 67 =
        // 3139.
        if (backup != 0 && backup != 0xFFFF && backup < reserved)
            layout.BackupSector = off_t(backup) * bytesPerSector;
    }
    return true;
}

} // namespace

// Falls back to the mount point, e.g. "/media/usb", when the volume has no label.
QString DriveDisplayName(const TDrive& drive) {
    return drive.Label.isEmpty() ? drive.Root : drive.Label;
}

// Lines are whitespace-collapsed and split on spaces; names with spaces survive because the kernel
// writes them as octal escapes. Because the number of optional fields varies, the "-" separator is
// searched for rather than read at a fixed index.
std::vector<TMountEntry> ParseMountInfo(const QByteArray& text) {
    std::vector<TMountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        int dash = -1;
        for (int i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // Skips lines without a separator, without both fields after it, or with a device field
        // lacking ':'; this also drops the empty piece after the final newline.
        if (dash < 0 || dash + 2 >= f.size() || f[2].indexOf(':') < 0) continue;
        TMountEntry e;
        e.DeviceId = QString::fromLatin1(f[2]);
        e.FsRoot = DecodeOctalEscapes(f[3]);
        e.MountPoint = DecodeOctalEscapes(f[4]);
        e.FsType = DecodeOctalEscapes(f[dash + 1]);
        e.Source = DecodeOctalEscapes(f[dash + 2]);
        // Mount points are normalized so lookups can compare them with NormalizeRoot'ed paths;
        // FsRoot is kept as written.
        if (!e.MountPoint.startsWith('/')) continue;
        e.MountPoint = NormalizeRoot(e.MountPoint);
        out.push_back(std::move(e));
    }
    return out;
}

// Tries the rules in order; an empty UUID gives 0, which MakeDrive replaces only for remote
// drives.
uint32_t SerialFromUuid(const QString& fsType, const QString& uuid) {
    if (uuid.isEmpty()) return 0;
    bool ok = false;
    // FAT and exFAT: the 32-bit volume ID written as "XXXX-XXXX".
    if (uuid.size() == 9 && uuid[4] == '-') {
        // Any file system whose UUID has this shape qualifies: "1234-ABCD" gives 0x1234ABCD.
        // Non-hex text makes toUInt fail, and the later rules apply.
        const uint32_t v = QString(uuid).remove('-').toUInt(&ok, 16);
        if (ok) return v;
    }
    // An ISO 9660 UUID is its creation date: hash it so that discs made the
    // same day still differ.
    if (fsType == QLatin1String("iso9660")) return Fnv1a(uuid.toLatin1());
    // NTFS: the low half of its 64-bit serial, which is what Windows shows.
    const QString hex = QString(uuid).remove('-');
    // A 16-digit serial "0123456789ABCDEF" gives 0x89ABCDEF; other lengths fall through.
    if ((fsType == QLatin1String("ntfs") || fsType == QLatin1String("ntfs3")) && hex.size() == 16) {
        const uint32_t v = hex.right(8).toUInt(&ok, 16);
        if (ok) return v;
    }
    // "a1b2c3d4-1111-2222-3333-444455556666" gives 0xA1B2C3D4; shorter or non-hex strings end in
    // the hash.
    if (hex.size() >= 8) {
        const uint32_t v = hex.left(8).toUInt(&ok, 16);
        if (ok) return v;
    }
    return Fnv1a(uuid.toLatin1());
}

// Exact match after normalizing: "/mnt/usb/" finds the drive at "/mnt/usb", but a path inside it
// does not.
std::optional<TDrive> TDriveService::Find(const QString& root) {
    const QString r = NormalizeRoot(root);
    for (TDrive& d : List())
        if (d.Root == r) return d;
    return std::nullopt;
}

// With drives at "/" and "/home", "/home/a/b" lies under both, and "/home" wins by length.
std::optional<TDrive> TDriveService::DriveOf(const QString& path) {
    const QString p = NormalizeRoot(path);
    std::optional<TDrive> best;
    for (TDrive& d : List())
        if (IsUnder(p, d.Root) && (!best || d.Root.size() > best->Root.size())) best = d;
    return best;
}

std::vector<QString> TDriveService::DeviceIds() {
    std::vector<QString> ids;
    for (const TDrive& d : List())
        ids.push_back(d.DeviceId);
    return ids;
}

TSystemDrives::TSystemDrives(TDrivePaths paths) : m_paths(std::move(paths)) {}

// Rereads the mounts and probes every drive on each call; sorting by root puts "/" before "/home".
std::vector<TDrive> TSystemDrives::List() {
    std::vector<TDrive> drives;
    for (const TMountEntry& e : DriveMounts(m_paths))
        drives.push_back(MakeDrive(m_paths, e));
    std::sort(drives.begin(), drives.end(),
              [](const TDrive& a, const TDrive& b) { return a.Root < b.Root; });
    return drives;
}

// Builds no drives, so no blkid probe or sysfs walk runs; the ids come in folded order, not List's
// order by root.
std::vector<QString> TSystemDrives::DeviceIds() {
    std::vector<QString> ids;
    for (const TMountEntry& e : DriveMounts(m_paths))
        ids.push_back(e.DeviceId);
    return ids;
}

// Matches mount entries first and builds a drive only for the match, so only one probe runs.
std::optional<TDrive> TSystemDrives::Find(const QString& root) {
    const QString r = NormalizeRoot(root);
    for (const TMountEntry& e : DriveMounts(m_paths))
        if (e.MountPoint == r) return MakeDrive(m_paths, e);
    return std::nullopt;
}

// Searches every candidate, bind mounts included, for the longest mount-point prefix, then answers
// with the folded mount covering it. Example: /srv/data bind-mounts folder /data of device 8:1,
// whose root is at /mnt; "/srv/data/f" picks /srv/data, and the drive returned is /mnt's.
std::optional<TDrive> TSystemDrives::DriveOf(const QString& path) {
    const QString p = NormalizeRoot(path);
    const std::vector<TMountEntry> all = CandidateMounts(m_paths);
    const TMountEntry* best = nullptr;
    for (const TMountEntry& e : all)
        if (IsUnder(p, e.MountPoint) && (!best || e.MountPoint.size() > best->MountPoint.size()))
            best = &e;
    if (!best) return std::nullopt;
    // A bind mount folded into another drive answers as that drive.
    for (const TMountEntry& e : FoldBindMounts(all))
        if (e.DeviceId == best->DeviceId && IsAncestorOrSelf(e.FsRoot, best->FsRoot))
            return MakeDrive(m_paths, e);
    return MakeDrive(m_paths, *best);
}

// Bases the code on the whole disk's size in 512-byte sectors from sysfs; an unreadable size gives
// 255.
uint8_t TSystemDrives::ProbeMediaType(const TDrive& drive) {
    if (drive.DiskName.isEmpty()) return drive.Kind == TDriveKind::Removable ? 13 : 255;
    const QString disk = m_paths.SysFs + "/class/block/" + drive.DiskName;
    bool ok = false;
    const qulonglong sectors = ReadSysFile(disk + "/size").toULongLong(&ok);
    // Floppy codes 0, 1, 2, 7 and 9 stand. For a removable drive, the rest (here only 255) are
    // replaced by the model-based code, so a USB stick of any size gets 13 unless its model
    // matches; non-removable drives keep 255.
    uint8_t code = ok ? FloppyCodeFromSectors(sectors) : 255;
    // Not a floppy size: a Zip or Jaz drive, or any removable drive.
    if (drive.Kind == TDriveKind::Removable && code >= 5 && code != 7 && code != 9)
        code = ZipJazCode(disk);
    return code;
}

// f_frsize is the unit f_blocks and f_bavail count in, and f_bsize stands in when it is 0.
// FreeBlocks is the space an unprivileged user may use, not f_bfree. On failure space is
// untouched.
bool TSystemDrives::QuerySpace(const TDrive& drive, TDriveSpace& space) {
    struct statvfs st;
    if (statvfs(QFile::encodeName(drive.Root).constData(), &st) != 0) return false;
    space.BlockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
    space.TotalBlocks = st.f_blocks;
    space.FreeBlocks = st.f_bavail;
    space.MaxNameLength = uint32_t(st.f_namemax);
    return true;
}

// udisks2's answer is final unless it is unreachable; only then can an optical drive with a known
// disk be ejected, through the ioctl path.
bool TSystemDrives::Eject(const TDrive& drive, QString* reason) {
    if (m_paths.UseUDisks) {
        switch (EjectWithUDisks(drive, reason)) {
        case TUDisksResult::Done:
            return true;
        case TUDisksResult::Failed:
            return false;
        case TUDisksResult::Unavailable:
            break;
        }
    }
    if (drive.Kind == TDriveKind::CDROM && !drive.DiskName.isEmpty())
        return EjectOpticalWithIoctl(drive, reason);
    if (reason)
        *reason = QStringLiteral("%1 cannot be ejected: udisks2 is not running and the drive is "
                                 "not an optical drive.")
                      .arg(drive.Root);
    return false;
}

// A mount whose source is not an absolute path, such as a share or tmpfs, has no device node to
// open.
bool TSystemDrives::WriteVolumeSerial(const TDrive& drive, uint32_t serial, QString* reason) {
    if (!drive.Device.startsWith('/')) {
        if (reason)
            *reason =
                QStringLiteral("%1 has no device to write a serial number to.").arg(drive.Root);
        return false;
    }
    return WriteFatVolumeSerial(drive.Device, serial, reason);
}

// Writes the four serial bytes in place, and also into the FAT32 backup sector when that sector
// still matches. It then syncs and reads the primary back. Nothing is written unless the boot
// sector passes every check, so a rejected device is left as it was.
bool WriteFatVolumeSerial(const QString& devicePath, uint32_t serial, QString* reason) {
    auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    // The serial goes through the device's page cache, which a mounted FAT
    // file system shares, so it is safe while mounted; the kernel shows the
    // new serial after the next mount, blkid at once.
    const int fd = open(QFile::encodeName(devicePath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return fail(QStringLiteral("Cannot open %1 for writing: %2%3")
                        .arg(devicePath, SysError(err), RightsHint(err)));
    }
    // Closes the descriptor on every return below, each fail included.
    struct TCloser {
        int fd;
        ~TCloser() { close(fd); }
    } closer{fd};

    uint8_t boot[512];
    if (!ReadExactly(fd, boot, sizeof boot, 0))
        return fail(QStringLiteral("Cannot read the boot sector of %1.").arg(devicePath));
    TFatLayout layout;
    QString why;
    if (!CheckFatBootSector(boot, layout, why))
        return fail(
            QStringLiteral("The serial number of %1 cannot be changed: %2.").arg(devicePath, why));
    // The current serial, kept to recognise a backup sector that still matches the primary.
    const uint32_t oldSerial = Le32(boot + layout.SerialOffset);
    // Stored little-endian: 0x1234ABCD becomes the bytes CD AB 34 12.
    const uint8_t bytes[4] = {uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16),
                              uint8_t(serial >> 24)};

    // FAT32 keeps a backup boot sector; it gets the serial too when it is a
    // faithful copy (else fsck would find the two differing).
    bool writeBackup = false;
    // The backup must pass the same checks, place the serial at the same offset and still hold the
    // old serial; a read failure or any mismatch just skips it.
    if (layout.BackupSector) {
        uint8_t backup[512];
        TFatLayout backupLayout;
        QString ignored;
        writeBackup = ReadExactly(fd, backup, sizeof backup, layout.BackupSector) &&
                      CheckFatBootSector(backup, backupLayout, ignored) &&
                      backupLayout.SerialOffset == layout.SerialOffset &&
                      Le32(backup + layout.SerialOffset) == oldSerial;
    }
    const auto writeFailed = [&](int err) {
        return fail(QStringLiteral("Cannot write the serial number to %1: %2%3")
                        .arg(devicePath, SysError(err), RightsHint(err)));
    };
    // The backup is written only after the primary write succeeded.
    if (!WriteExactly(fd, bytes, 4, layout.SerialOffset)) return writeFailed(errno);
    if (writeBackup && !WriteExactly(fd, bytes, 4, layout.BackupSector + layout.SerialOffset))
        return writeFailed(errno);
    // fsync pushes both writes to the device before the read-back; its failure is reported like a
    // failed write.
    if (fsync(fd) != 0) return writeFailed(errno);
    uint8_t check[4];
    // Only the primary is read back, and a mismatch gets its own message, apart from write errors.
    if (!ReadExactly(fd, check, 4, layout.SerialOffset) || std::memcmp(check, bytes, 4) != 0)
        return fail(
            QStringLiteral("The serial number written to %1 did not read back.").arg(devicePath));
    return true;
}

namespace {
// The override is not owned here: SetDriveService stores the pointer as given, so the service must
// stay alive until it is replaced or cleared with nullptr.
TDriveService* g_driveService = nullptr;
uint64_t g_driveServiceGeneration = 0;
} // namespace

// Returns the installed override if any; otherwise a process-wide TSystemDrives built on first
// use.
TDriveService& DriveService() {
    static TSystemDrives system;
    return g_driveService ? *g_driveService : system;
}

// Every call bumps the generation, even when it sets the same pointer or nullptr again.
void SetDriveService(TDriveService* service) {
    g_driveService = service;
    ++g_driveServiceGeneration;
}

// Starts at 0 and grows by one per SetDriveService call; a caller holding results from one service
// can compare values to tell that they may be stale.
uint64_t DriveServiceGeneration() {
    return g_driveServiceGeneration;
}
