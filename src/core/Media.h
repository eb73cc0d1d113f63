// Media type codes and disk-space arithmetic over disk records. The drive
// probing itself lives with the drive service.
#pragma once

#include "core/ItemRecords.h"

#include <QString>
#include <cstdint>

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
