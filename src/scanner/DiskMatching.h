// Which catalogued disks an inserted medium may be, which drives fit a disk
// being updated, and the texts the Add Disk dialog shows about it. Pure
// functions over records and the catalog tree, so the rules are tested
// without a window.
//
// A drive is named by its root (mount point). A virtual disk's root is the
// absolute path of the catalogued folder.
#pragma once

#include "core/ItemRecords.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

class TTreeNode;

// The medium in the selected drive as the dialog sees it.
struct TMediumQuery {
    const TDiskRecord* Medium = nullptr; // its volume data (never null when matching)
    bool VirtualRootChecked = false;     // a folder of the drive is catalogued
    QString VirtualRoot;                 // absolute path of that folder; empty for none
};

// True when the catalogued disk has the medium's serial number, volume label
// (case counts) and a compatible media type, is virtual exactly when a
// virtual root is chosen (then for the same folder, which must exist), and,
// unless either side
// is virtual or the disk carries flag 0x10, has the same capacity.
bool IsDiskCandidate(const TDiskRecord& disk, const TMediumQuery& query);

// The disk nodes of the catalog node, in tree order, that are candidates;
// the node holding the medium's own record is skipped.
std::vector<TTreeNode*> FindDiskCandidates(const TTreeNode* catalogNode, const TMediumQuery& query);

// Update mode: does the selected medium fit the disk being updated? Same
// serial, label and compatible media type, and then the same virtual root
// (for a virtual root), or flag 0x10 on the old disk, or the same capacity
// (for a whole drive).
bool MediaMatches(const TDiskRecord& oldDisk, const TMediumQuery& query);

// Whether two virtual roots name the same folder: equal once a trailing
// "/" is ignored.
bool SameVirtualRoot(const QString& a, const QString& b);

// Whether a drive of driveMediaType is offered: always when adding, else
// when its media type is compatible with the old disk's or both are
// diskettes of the same family (5.25"/8": 0, 1, 3, 4; 3.5": 2, 7, 9).
bool DriveFits(bool addMode, int driveMediaType, int oldMediaType);

// Whether a medium of the type can be taken out of its drive (and so be
// ejected): every type but hard disks, network drives and RAM disks.
bool MediaCanBeEjected(int mediaType);

// The name a folder catalogued as a disk gets at first: the folder's own
// name, or the whole path for the root folder.
QString VirtualDiskName(const QString& folder);

// "1234-ABCD": two groups of four upper-case hex digits, high word first.
QString FormatVolumeSerial(uint32_t serial);

// The status line of the dialog.
QString NoDriveStatusText();
QString AddModeStatusText(const TDiskRecord& medium, bool virtualDisk, const QString& root,
                          bool foundInCatalog);
QString UpdateModeStatusText(const TDiskRecord& medium, bool virtualDisk, const QString& root,
                             bool matches);

// The drive buttons' grid: buttons per row and the number of rows.
struct TDriveGrid {
    int PerRow = 9;
    int Rows = 1;
};
TDriveGrid DriveButtonGrid(int fittingCount, int screenWidth);

// One shortcut key per drive caption, so that a key (alone or with Alt)
// selects a drive as a drive letter once did: the first letter or digit of
// the caption not taken by an earlier drive. Upper case; a null QChar when
// the caption has none left (a key the caption does not show would read as
// a drive letter).
std::vector<QChar> AssignDriveShortcuts(const QStringList& captions);
