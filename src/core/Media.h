// Media type codes, disk-space arithmetic over disk records, and the drive
// operations built on the drive service (platform/Drives.h). Where drive
// letters once were, a drive is named by its root, the mount point.
#pragma once

#include "core/ItemRecords.h"
#include "platform/Drives.h"

#include <QString>
#include <cstdint>

class TTreeNode;

// Codes 0-9 are the classic device types, 10-15 the program's own.
enum TMediaType : uint8_t {
    mtFloppy525DD = 0,
    mtFloppy525HD = 1,
    mtFloppy35DD = 2,
    mtFloppy8SD = 3,
    mtFloppy8DD = 4,
    mtHardDisk = 5,
    mtTape = 6,
    mtFloppy35HD = 7,
    mtOptical = 8,
    mtFloppy35EHD = 9,
    mtCDROM = 10,
    mtNetwork = 11,
    mtRAMDisk = 12,
    mtRemovable = 13,
    mtZip100 = 14,
    mtJaz1GB = 15,
    mtUnknown = 255,
};

// "Hard disk", "CD-ROM", ...; "Virtual " before it when kindFlags has 0x80;
// "Unknown" (never prefixed) for codes of 16 and more.
QString GetMediaTypeName(int code, uint8_t kindFlags = 0);

// Equal codes, or removable against a Zip or Jaz drive.
bool MediaTypesCompatible(int a, int b);

enum TDiskSpaceKind { dsCapacity = 0, dsFree = 1, dsUsed = 2, dsLost = 3 };

// Bytes x 10000: clusters x SectorsPerCluster x BytesPerSector, where the
// clusters depend on kind (a virtual disk's capacity is its used space and
// it has no free space).
int64_t GetDiskSpace(const TDiskRecord* disk, int kind);

// Media type code of the drive mounted at root (255 when there is none).
// Fixed 5, network 11, optical 10, RAM disk 12; removable and unknown drives
// are probed once per device and remembered until the device goes away.
uint8_t GetDriveMediaType(const QString& root);
uint8_t GetDriveMediaType(const TDrive& drive);
// Forgets every remembered media type.
void ForgetMediaTypes();

// A drive's space and cluster geometry, as the volume reader needs it.
struct TDriveSpaceInfo {
    QString Root;           // in: the drive
    QString FileSystem;     // in: "FAT32" and "CDFS" get their own made-up geometry
    int64_t TotalBytes = 0; // bytes x 10000; in with skipQuery, else out
    int64_t FreeBytes = 0;  // bytes x 10000
    uint32_t BytesPerSector = 0;
    uint32_t SectorsPerCluster = 0;
    int32_t FreeClusters = 0;
    int32_t TotalClusters = 0;
    uint32_t MaxNameLength = 0; // out when queried
};

// Unless skipQuery, reads total and free space of the drive (statvfs: the
// free space is what an ordinary user may fill) with its real cluster
// geometry. With skipQuery, or for a drive that reports no geometry, the
// geometry is made up from the byte counts. Cluster counts that would not
// fit the record's 32-bit fields get a larger cluster instead. False when
// the drive did not answer.
bool ReadDiskSpace(TDriveSpaceInfo& info, bool skipQuery);

// True when a file system is mounted at root and answers a space query.
// With ask, "Drive <root> is not ready !" is asked (Retry/Cancel) until it
// answers or the user cancels.
bool CheckDriveReady(const QString& root, bool ask);

// Unmounts and ejects the medium of the drive at root. False, with the
// reason in *reason, when it could not (no rights, busy, not ejectable).
bool EjectMedia(const QString& root, QString* reason = nullptr);

// Writes a new volume serial to the FAT volume at root. Other file systems
// are refused with nothing written. False, with the reason in *reason, when
// nothing or not all was written (for instance without write access to the
// device).
bool SetVolumeSerial(const QString& root, uint32_t serial, QString* reason = nullptr);

// ---------------------------------------------------------------------------
// Catalogued folders on the medium

// The folder a virtual disk catalogued (virtualRoot, the absolute path it had
// then) on the medium now mounted at driveRoot: the path itself when it
// still lies on that medium, else the same folder below the medium's root
// wherever the medium was mounted then (the longest tail of the path that
// is a folder there), else driveRoot when its name is the folder's (the
// folder was the old mount point). Empty when it is in none of these
// places; driveRoot for an empty virtualRoot.
QString VirtualRootOnMedium(const QString& driveRoot, const QString& virtualRoot);

// The real folder of a catalogued disk or folder node on the medium mounted
// at driveRoot, for every command that goes to the medium (open in the file
// manager, view, launch, extract, compare, descriptions). A virtual disk's
// folders lie below its catalogued folder as VirtualRootOnMedium finds it;
// when that is nowhere, the path is where it would be below driveRoot.
QString MediaFolderPath(const TTreeNode* node, const QString& driveRoot);
