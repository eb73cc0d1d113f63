/*
 * Turns media codes into names and disk records' cluster counts into byte totals. It also turns a
 * mounted drive's kind, space and geometry into the values a disk record keeps, with drive queries
 * going through DriveService(). Byte amounts are bytes × 10000, and the multiplications saturate
 * at the int64 limits instead of wrapping. Media types of removable and unknown drives are probed
 * and then kept in a process-wide cache keyed by device id; the cache is emptied when the drive
 * service generation changes and pruned of absent devices before each lookup. The last two
 * functions map a catalogued virtual disk's folder onto wherever its medium is mounted now.
 */
#include "core/Media.h"

#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <limits>

namespace {

// Indexed by the TMediaType codes 0 to 15; GetMediaTypeName checks the range before indexing.
const char* const kMediaNames[16] = {
    "Floppy 5.25\" DD", "Floppy 5.25\" HD", "Floppy 3.5\" DD", "Floppy 8\" SD",
    "Floppy 8\" DD",    "Hard disk",        "Tape drive",      "Floppy 3.5\" HD",
    "Optical drive",    "Floppy 3.5\" EHD", "CD-ROM",          "Network drive",
    "RAM disk",         "Removable drive",  "iomega ZIP 100",  "iomega JAZ 1GB",
};

} // namespace

QString GetMediaTypeName(int code, uint8_t kindFlags) {
    // Codes outside 0..15, mtUnknown (255) among them, get a plain "Unknown" without the virtual
    // prefix.
    if (code < 0 || code > 15) return QStringLiteral("Unknown");
    QString name = QString::fromLatin1(kMediaNames[code]);
    if (kindFlags & kfVirtual) name.prepend(QLatin1String("Virtual "));
    return name;
}

bool MediaTypesCompatible(int a, int b) {
    if (a == b) return true;
    // The match works in either order, removable against Zip or removable against Jaz, but Zip and
    // Jaz do not match each other.
    auto zipOrJaz = [](int c) { return c == mtZip100 || c == mtJaz1GB; };
    return (a == mtRemovable && zipOrJaz(b)) || (b == mtRemovable && zipOrJaz(a));
}

int64_t GetDiskSpace(const TDiskRecord* disk, int kind) {
    const bool isVirtual = disk->KindFlags & kfVirtual;
    // Widened to 64 bits before subtracting, so the stored 32-bit counts are subtracted without
    // 32-bit overflow; the result is negative when free and lost together exceed total.
    const int64_t used = int64_t(disk->TotalClusters) - disk->FreeClusters - disk->LostClusters;
    int64_t clusters = 0;
    switch (kind) {
    case dsCapacity:
        // A virtual disk is a folder, so its capacity is only what it uses and it has no free
        // space: 100 total, 30 free and 0 lost clusters give capacity 70 and free 0.
        clusters = isVirtual ? used : disk->TotalClusters;
        break;
    case dsFree:
        clusters = isVirtual ? 0 : disk->FreeClusters;
        break;
    case dsUsed:
        clusters = used;
        break;
    case dsLost:
        clusters = disk->LostClusters;
        break;
    // An unknown kind yields 0 bytes.
    default:
        clusters = 0;
        break;
    }
    // Stored fields are untrusted: a damaged catalog must not overflow here.
    int64_t bytes = 0;
    // Multiplies clusters × sectors per cluster × bytes per sector × 10000 one step at a time,
    // checking each product: 1000 clusters × 8 × 512 × 10000 gives 40,960,000,000. On any overflow
    // the result saturates toward the sign of the cluster count.
    if (__builtin_mul_overflow(clusters, int64_t(disk->SectorsPerCluster), &bytes) ||
        __builtin_mul_overflow(bytes, int64_t(disk->BytesPerSector), &bytes) ||
        __builtin_mul_overflow(bytes, int64_t(10000), &bytes))
        return clusters < 0 ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
    return bytes;
}

namespace {

// Remembered media types of removable and unknown drives, by DeviceId. A
// device id names a drive only within one drive service: another service
// (a test's fake) starts with an empty cache.
QHash<QString, uint8_t>& MediaTypeCache() {
    static QHash<QString, uint8_t> cache;
    static uint64_t generation = 0;
    // Checked on every access, so after the drive service is replaced, device ids from the old
    // service are not looked up in the new one.
    if (generation != DriveServiceGeneration()) {
        generation = DriveServiceGeneration();
        cache.clear();
    }
    return cache;
}

void ForgetAbsentDevices() {
    QHash<QString, uint8_t>& cache = MediaTypeCache();
    if (cache.isEmpty()) return;
    // Takes one DeviceIds snapshot per pruning and erases every entry whose id is not in it, so a
    // device that comes back later is probed afresh.
    const std::vector<QString> present = DriveService().DeviceIds();
    for (auto it = cache.begin(); it != cache.end();) {
        if (std::find(present.begin(), present.end(), it.key()) == present.end())
            it = cache.erase(it);
        else
            ++it;
    }
}

// Returns a × b × c, or INT64_MAX when either multiplication overflows or the product exceeds the
// signed limit; this turns block counts into bytes × 10000.
int64_t SaturatedProduct(uint64_t a, uint64_t b, uint64_t c) {
    constexpr uint64_t max = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) || abc > max)
        return int64_t(max);
    return int64_t(abc);
}

// value / divisor, rounded to the nearest.
uint64_t DivRound(uint64_t value, uint64_t divisor) {
    // Halves round up: with divisor 4 the threshold is 2, so 10/4 gives 3; with divisor 5 it is 3,
    // so 12/5 gives 2 and 13/5 gives 3.
    return value / divisor + ((value % divisor) >= divisor - divisor / 2 ? 1 : 0);
}

// Doubles the cluster until the counts fit the record's signed 32-bit fields.
void FitClusters(TDriveSpaceInfo& info, uint64_t total, uint64_t free) {
    constexpr uint64_t max = uint64_t(std::numeric_limits<int32_t>::max());
    uint64_t factor = 1;
    // Each doubling of the cluster halves both counts, since free is divided by the same factor.
    // With total 5,000,000,000, dividing by 2 gives 2.5e9, still above 2,147,483,647, but dividing
    // by 4 gives 1.25e9, which fits. The loop also stops once SectorsPerCluster passes 1 << 30,
    // and the min below then clamps what is still too large.
    while (DivRound(total, factor) > max && info.SectorsPerCluster <= (1u << 30)) {
        factor *= 2;
        info.SectorsPerCluster *= 2;
    }
    info.TotalClusters = int32_t(std::min(DivRound(total, factor), max));
    info.FreeClusters = int32_t(std::min(DivRound(free, factor), max));
}

void MakeUpGeometry(TDriveSpaceInfo& info) {
    // The totals are bytes × 10000, so dividing by 10000 gives plain bytes; negative totals count
    // as 0.
    const uint64_t total = uint64_t(std::max<int64_t>(info.TotalBytes, 0)) / 10000;
    const uint64_t free = uint64_t(std::max<int64_t>(info.FreeBytes, 0)) / 10000;
    if (info.FileSystem.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0) {
        info.BytesPerSector = 512;
        info.SectorsPerCluster = 1;
        // FAT32 uses one-sector clusters below 268435456 bytes and eight sectors from there,
        // doubling once for each doubling past 8 << 30. For example, 20 << 30 bytes passes the 8
        // << 30 and 16 << 30 limits and ends with 32 sectors.
        if (total >= 268435456) {
            info.SectorsPerCluster = 8;
            for (uint64_t limit = 8ull << 30; total > limit; limit *= 2)
                info.SectorsPerCluster *= 2;
        }
    } else if (info.FileSystem.compare(QLatin1String("CDFS"), Qt::CaseInsensitive) == 0) {
        // CDFS always gets one 2048-byte sector per cluster, whatever the size.
        info.BytesPerSector = 2048;
        info.SectorsPerCluster = 1;
    } else {
        info.BytesPerSector = 512;
        info.SectorsPerCluster = 1;
        // The cluster doubles each time the size reaches the next bound: 100,000,000 bytes reaches
        // 33554431 and 67108862 but not 134217724, which gives 4 sectors.
        for (uint64_t bound = 33554431; total >= bound; bound *= 2)
            info.SectorsPerCluster *= 2;
    }
    const uint64_t cluster = uint64_t(info.BytesPerSector) * info.SectorsPerCluster;
    // The counts are the byte totals divided by the cluster size with rounding; FitClusters may
    // then enlarge the cluster to fit them in 32 bits.
    FitClusters(info, DivRound(total, cluster), DivRound(free, cluster));
}

} // namespace

uint8_t GetDriveMediaType(const QString& root) {
    const std::optional<TDrive> drive = DriveService().Find(root);
    // A root with no mounted drive yields mtUnknown and adds nothing to the cache.
    return drive ? GetDriveMediaType(*drive) : uint8_t(mtUnknown);
}

uint8_t GetDriveMediaType(const TDrive& drive) {
    uint8_t code = mtUnknown;
    switch (drive.Kind) {
    case TDriveKind::Fixed:
        code = mtHardDisk;
        break;
    case TDriveKind::Remote:
        code = mtNetwork;
        break;
    case TDriveKind::CDROM:
        code = mtCDROM;
        break;
    case TDriveKind::RAMDisk:
        code = mtRAMDisk;
        break;
    case TDriveKind::Removable:
    case TDriveKind::Unknown: {
        // Only removable and unknown drives read the cache, and pruning first keeps an entry for
        // an unplugged device from being reused.
        ForgetAbsentDevices();
        const auto it = MediaTypeCache().constFind(drive.DeviceId);
        // A cache hit returns at once without a new insert.
        if (it != MediaTypeCache().constEnd()) return *it;
        code = DriveService().ProbeMediaType(drive);
        break;
    }
    }
    // Every kind, fixed drives included, is recorded under its device id, so a removable or
    // unknown device is probed only once while it stays present.
    MediaTypeCache().insert(drive.DeviceId, code);
    return code;
}

void ForgetMediaTypes() {
    MediaTypeCache().clear();
}

bool ReadDiskSpace(TDriveSpaceInfo& info, bool skipQuery) {
    bool answered = true;
    // With skipQuery the caller's TotalBytes and FreeBytes are kept and only the geometry is made
    // up. Without it, both are zeroed first, so a failed query leaves zero sizes.
    if (!skipQuery) {
        answered = false;
        info.TotalBytes = info.FreeBytes = 0;
        TDriveSpace space;
        const std::optional<TDrive> drive = DriveService().Find(info.Root);
        if (drive && DriveService().QuerySpace(*drive, space)) {
            answered = true;
            info.TotalBytes = SaturatedProduct(space.TotalBlocks, space.BlockSize, 10000);
            info.FreeBytes = SaturatedProduct(space.FreeBlocks, space.BlockSize, 10000);
            info.MaxNameLength = space.MaxNameLength;
            // CDFS keeps its made-up geometry even when the query answers.
            const bool cdfs =
                info.FileSystem.compare(QLatin1String("CDFS"), Qt::CaseInsensitive) == 0;
            if (space.BlockSize != 0 && space.TotalBlocks != 0 && !cdfs) {
                // The cluster is statvfs's fragment size, counted in 512-byte sectors.
                const bool sectors =
                    space.BlockSize % 512 == 0 && space.BlockSize / 512 <= (1u << 30);
                // A fragment size that is a whole number of 512-byte sectors, such as 4096,
                // becomes 512 × 8. Any other, such as 1000, becomes one sector of that many bytes,
                // capped at 1 << 30.
                info.BytesPerSector =
                    sectors ? 512 : uint32_t(std::min<uint64_t>(space.BlockSize, 1u << 30));
                info.SectorsPerCluster = sectors ? uint32_t(space.BlockSize / 512) : 1;
                // The counts here are the queried blocks themselves, with free clamped to total,
                // and no geometry is made up.
                FitClusters(info, space.TotalBlocks, std::min(space.FreeBlocks, space.TotalBlocks));
                return true;
            }
        }
    }
    // Reached with skipQuery, after a failed query, or when the drive gave no usable geometry. In
    // the last case it returns true with geometry derived from the queried bytes.
    MakeUpGeometry(info);
    return answered;
}

bool CheckDriveReady(const QString& root, bool ask) {
    // Each round looks the drive up anew, so a medium mounted while the message is shown is found
    // on Retry.
    for (;;) {
        TDriveSpace space;
        const std::optional<TDrive> drive = DriveService().Find(root);
        if (drive && DriveService().QuerySpace(*drive, space)) return true;
        if (!ask) return false;
        if (MessageBox(QStringLiteral("Drive ") + root + QStringLiteral(" is not ready !"),
                       QStringLiteral("Drive Not Ready"), TMsgIcon::Error,
                       mbRetryCancel) != mrRetry)
            return false;
    }
}

bool EjectMedia(const QString& root, QString* reason) {
    const std::optional<TDrive> drive = DriveService().Find(root);
    if (!drive) {
        if (reason) *reason = QStringLiteral("Nothing is mounted at %1.").arg(root);
        return false;
    }
    // Only removable media are ejected: on a hard disk, a network share or a
    // RAM disk "eject" would unmount a volume the user still works on.
    const uint8_t type = GetDriveMediaType(*drive);
    // GetDriveMediaType probes an uncached removable or unknown drive here, so a drive of unknown
    // type is passed on to Eject.
    if (type == mtHardDisk || type == mtNetwork || type == mtRAMDisk) {
        if (reason) *reason = QStringLiteral("%1 is not removable media.").arg(root);
        return false;
    }
    return DriveService().Eject(*drive, reason);
}

bool SetVolumeSerial(const QString& root, uint32_t serial, QString* reason) {
    const std::optional<TDrive> drive = DriveService().Find(root);
    if (!drive) {
        if (reason) *reason = QStringLiteral("Nothing is mounted at %1.").arg(root);
        return false;
    }
    // Whether the volume is FAT, and what gets written, is left to the drive service.
    return DriveService().WriteVolumeSerial(*drive, serial, reason);
}

// ---------------------------------------------------------------------------
// Catalogued folders on the medium

QString VirtualRootOnMedium(const QString& driveRoot, const QString& virtualRoot) {
    // An empty drive root stands for the file system root.
    const QString root = QDir::cleanPath(driveRoot.isEmpty() ? QStringLiteral("/") : driveRoot);
    if (virtualRoot.isEmpty()) return root;
    // The stored path is made absolute and normalized, so "." and ".." parts do not affect the
    // prefix comparison.
    const QString absolute = QDir::cleanPath(QLatin1Char('/') + virtualRoot);
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // The trailing slash on base keeps /media/USB2 from counting as below /media/USB.
    if ((absolute == root || absolute.startsWith(base)) && QFileInfo(absolute).isDir())
        return absolute;
    // Mounted elsewhere now: the old mount point is not kept, so the tails
    // of the path are tried below the new one, the longest first; the
    // catalogued folder was the old mount point itself when the new one
    // bears its name (media are mounted under their label).
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // With driveRoot /run/media/NEW and virtualRoot /media/OLD/photos/trip, the candidates are
    // /run/media/NEW/media/OLD/photos/trip, then /run/media/NEW/OLD/photos/trip,
    // /run/media/NEW/photos/trip and /run/media/NEW/trip. The first one that is a folder wins.
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QString candidate = QDir::cleanPath(base + parts.mid(first).join(QLatin1Char('/')));
        if (QFileInfo(candidate).isDir()) return candidate;
    }
    // With virtualRoot /media/USB and driveRoot /run/media/USB no tail exists below the root, but
    // the root's name equals the last part, so the root itself is returned.
    if (!parts.isEmpty() && QFileInfo(root).fileName() == parts.last() && QFileInfo(root).isDir())
        return root;
    return {};
}

QString MediaFolderPath(const TTreeNode* node, const QString& driveRoot) {
    // The node's path within its disk, as GetItemPath gives it with these arguments, is joined
    // below the base at the end.
    const QString inDisk = QString::fromStdString(GetItemPath(node, true, false));
    QString base = QDir::cleanPath(driveRoot.isEmpty() ? QStringLiteral("/") : driveRoot);
    const TTreeNode* disk = node;
    // Climbs from the node itself to the nearest node whose record is a disk; with none, the base
    // stays at the drive root.
    while (disk && !(disk->Data && ItemKind(disk->Data->KindFlags) == ikDisk))
        disk = disk->Parent();
    if (disk && (disk->Data->KindFlags & kfVirtual)) {
        const QString root =
            QString::fromUtf8(RecordText(static_cast<const TDiskRecord*>(disk->Data)->VirtualRoot));
        const QString found = VirtualRootOnMedium(base, root);
        // When the folder is not found, a root outside the drive is placed below it: base /mnt/usb
        // and root /home/u/docs give /mnt/usb/home/u/docs. A root already below the drive is kept
        // as it is.
        if (!found.isEmpty())
            base = found;
        else if (!QDir::cleanPath(root).startsWith(base == u"/" ? base : base + u'/'))
            base = QDir::cleanPath(base + u'/' + root);
        else
            base = QDir::cleanPath(root);
    }
    return QDir::cleanPath(base + u'/' + inDisk);
}
