// New disk records from the volume data of a drive.
//
// These two belong with the main window, which owns disk records, but the
// Add Disk dialog and the scanner below it need them too; kept here,
// headless in the catalog core, the dependencies stay one-way and the
// routines run in tests without a window.
#pragma once

#include "core/ItemRecords.h"

#include <QDateTime>
#include <QString>

// Starts a disk record for the drive mounted at root: header and bookkeeping
// fields to their starting values (kind disk, in the search scope, modified,
// in no list, nothing loaded from a file), media type and the scan time, then
// ReadVolumeInfo. Description and VirtualRoot become nil without being
// freed: the caller hands a record whose texts it has freed or taken.
void InitDiskRecord(const QString& root, TDiskRecord* disk);

// Fills label, file system, serial, name length and space of the drive. An
// all-upper-case label is stored capitalised ("DATA" -> "Data"); the file
// system upper-cased and cut to 8 characters. A drive that is not mounted or
// does not answer gives "(unknown)", "unknown" and zeros.
void ReadVolumeInfo(const QString& root, TDiskRecord* disk);

// A local date-time as catalogs store it: days since 30 December 1899, the
// time of day as the fraction.
double CatalogDateTime(const QDateTime& localTime);
