// The drive service: what the program calls a "drive" is a mounted file
// system. Everything that once asked for a drive letter asks this service
// instead, and names a drive by its root (the mount point).
//
// The real service reads the mount table (/proc/self/mountinfo), sysfs for
// the kind of device behind a mount, libblkid for label and serial, and
// statvfs for space. All three paths are injectable so that tests run on
// fixture trees; tests of the layers above install a TFakeDriveService.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What kind of drive this is, as the device and file system tell it.
enum class TDriveKind {
    Unknown,
    Removable, // sysfs "removable", a floppy, an SD card
    Fixed,
    Remote,  // network file systems
    CDROM,   // optical drives (sr*)
    RAMDisk, // tmpfs, ramfs
};

struct TDrive {
    QString Root;       // the mount point; "/" or without a trailing "/"
    QString Device;     // the mount source: "/dev/sdb1", "server:/export", "tmpfs"
    QString DeviceId;   // "major:minor" of the mounted file system
    QString FsType;     // the kernel's name: "vfat", "ext4", "nfs4", "fuse.sshfs"
    QString FileSystem; // the name a catalog keeps: "FAT32", "FAT", "CDFS", "NTFS", "ext4"
    QString Label;      // empty when the volume has none or it cannot be read
    uint32_t Serial = 0;
    TDriveKind Kind = TDriveKind::Unknown;
    QString BlockName; // kernel name of the block device ("sdb1", "sr0"), empty when none
    QString DiskName;  // kernel name of the whole disk ("sdb", "sr0"), empty when none
};

// The button text of a drive: its label, else its mount point.
QString DriveDisplayName(const TDrive& drive);

// Space as statvfs reports it.
struct TDriveSpace {
    uint64_t BlockSize = 0;   // f_frsize
    uint64_t TotalBlocks = 0; // f_blocks
    uint64_t FreeBlocks = 0;  // f_bavail: free for an ordinary user
    uint32_t MaxNameLength = 0;
};

class TDriveService {
public:
    virtual ~TDriveService() = default;
    // The drives now mounted, sorted by root.
    virtual std::vector<TDrive> List() = 0;
    // The drive mounted at root, read afresh (so an unmounted drive is gone).
    virtual std::optional<TDrive> Find(const QString& root);
    // The drive whose file system holds path (longest matching root).
    virtual std::optional<TDrive> DriveOf(const QString& path);
    // DeviceId of every drive now mounted; cheaper than List().
    virtual std::vector<QString> DeviceIds();
    // Media type code of a removable or unknown drive: a floppy code (0-9)
    // from the medium's size, else 14 or 15 for a Zip or Jaz drive, else 13
    // for a removable drive and 255 when nothing is known.
    virtual uint8_t ProbeMediaType(const TDrive& drive) = 0;
    // statvfs on the drive's root; false when the drive does not answer.
    virtual bool QuerySpace(const TDrive& drive, TDriveSpace& space) = 0;
    // Unmounts and ejects the medium. False with a reason the caller can
    // show when it cannot (no rights, busy, not ejectable).
    virtual bool Eject(const TDrive& drive, QString* reason) = 0;
    // Writes a new volume serial to the drive's FAT boot sector (see
    // WriteFatVolumeSerial). False with a reason when it cannot.
    virtual bool WriteVolumeSerial(const TDrive& drive, uint32_t serial, QString* reason) = 0;
};

// The service in use; without one installed, the real one over the system.
TDriveService& DriveService();
// Installs a service (not owned); nullptr restores the real one.
void SetDriveService(TDriveService* service);
// Counts the installs: what was learnt of one service's drives (a cached
// media type) is not carried over to the next.
uint64_t DriveServiceGeneration();

// Where the real service looks. Tests point these at fixture trees.
struct TDrivePaths {
    QString MountInfo = QStringLiteral("/proc/self/mountinfo");
    QString SysFs = QStringLiteral("/sys");
    QString DevDisk = QStringLiteral("/dev/disk"); // by-label, by-uuid
    bool UseBlkid = true;                          // probe the mount source with libblkid
    bool UseUDisks = true;                         // eject through udisks2 when it runs
};

class TSystemDrives : public TDriveService {
public:
    explicit TSystemDrives(TDrivePaths paths = {});
    std::vector<TDrive> List() override;
    std::optional<TDrive> Find(const QString& root) override;
    std::optional<TDrive> DriveOf(const QString& path) override;
    std::vector<QString> DeviceIds() override;
    uint8_t ProbeMediaType(const TDrive& drive) override;
    bool QuerySpace(const TDrive& drive, TDriveSpace& space) override;
    bool Eject(const TDrive& drive, QString* reason) override;
    bool WriteVolumeSerial(const TDrive& drive, uint32_t serial, QString* reason) override;

private:
    TDrivePaths m_paths;
};

// One line of the mount table.
struct TMountEntry {
    QString DeviceId;   // "major:minor"
    QString FsRoot;     // the folder of the file system mounted ("/" unless a bind mount)
    QString MountPoint; // octal escapes decoded
    QString FsType;
    QString Source;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<TMountEntry> ParseMountInfo(const QByteArray& text);

// Writes serial into the FAT boot sector of a device or image file: at
// offset 39 for FAT12/FAT16, at 67 for FAT32 and there in the backup boot
// sector too. The boot sector is checked first (0x55AA signature, jump,
// BPB geometry, extended boot signature, "FAT" file-system field); anything
// else is refused with nothing written. Reads the serial back to verify.
bool WriteFatVolumeSerial(const QString& devicePath, uint32_t serial, QString* reason);

// A 32-bit volume serial from a blkid UUID: the FAT/exFAT volume ID
// ("1234-ABCD"), the low half of an NTFS serial, a hash of an ISO 9660 date
// UUID, else the first four bytes of the UUID; 0 when there is none.
uint32_t SerialFromUuid(const QString& fsType, const QString& uuid);
