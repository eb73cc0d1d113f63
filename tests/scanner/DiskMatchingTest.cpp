/*
 * Checks the disk-matching helpers behind the add-disk command. They decide which catalogued disks
 * count as the same medium, whether a drive fits a disk being updated, and what the status texts,
 * serials, drive button grid and shortcut keys look like, as well as virtual disk names and which
 * media can be ejected. Most tests start from a diskette record built by Diskette and change one
 * field per case. Each record is owned by a DiskPtr, so FreeDiskRecord releases it. A query is a
 * TMediumQuery: the medium's record, whether a virtual root is chosen, and that folder.
 */
#include "scanner/DiskMatching.h"

#include "core/Media.h"
#include "core/TreeNode.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records from NewDiskRecord are released through FreeDiskRecord when a DiskPtr goes out of scope.
struct DiskDeleter {
    void operator()(TDiskRecord* d) const { FreeDiskRecord(d); }
};
using DiskPtr = std::unique_ptr<TDiskRecord, DiskDeleter>;

// A 1.44 MB diskette: 2847 clusters of 512 bytes.
DiskPtr Diskette(uint32_t serial = 0x12345678, const char* label = "BACKUP") {
    DiskPtr d(NewDiskRecord());
    d->MediaType = mtFloppy35HD;
    d->SerialNumber = serial;
    d->VolumeLabel.Assign(label);
    d->BytesPerSector = 512;
    d->SectorsPerCluster = 1;
    d->TotalClusters = 2847;
    // Free space differs from case to case without affecting matching.
    d->FreeClusters = 1000;
    return d;
}

} // namespace

TEST(DiskMatching, CandidateRules) {
    TTestDir dir;
    // Two folders of one file system: same serial, label and capacity.
    dir.Write("photos/a.jpg", "x");
    dir.Write("music/b.ogg", "x");
    // Both folders sit in one temporary folder, so only the folder path tells them apart.
    const QString photos = dir.File("photos"), music = dir.File("music");
    const DiskPtr medium = Diskette();

    struct Case {
        const char* name;
        void (*change)(TDiskRecord& disk);
        const char* diskFolder; // a virtual disk's folder: "photos" or "music"
        bool virtualChecked;    // the chosen folder is always "photos"
        bool expected;
    };
    auto makeVirtual = [](TDiskRecord& d) { d.KindFlags |= kfVirtual; };
    // Serial, label (case-sensitive), media type and capacity must agree. kfArchive makes capacity
    // not count. A virtual disk on one side only never matches. When both are virtual, the folders
    // must be the same, and capacity is then ignored.
    const Case cases[] = {
        {"same disk", [](TDiskRecord&) {}, nullptr, false, true},
        {"free space does not count", [](TDiskRecord& d) { d.FreeClusters = 5; }, nullptr, false,
         true},
        {"other serial", [](TDiskRecord& d) { d.SerialNumber = 1; }, nullptr, false, false},
        {"label case counts", [](TDiskRecord& d) { d.VolumeLabel.Assign("Backup"); }, nullptr,
         false, false},
        {"other label", [](TDiskRecord& d) { d.VolumeLabel.Assign("BACKUP2"); }, nullptr, false,
         false},
        {"incompatible media", [](TDiskRecord& d) { d.MediaType = mtHardDisk; }, nullptr, false,
         false},
        {"other capacity", [](TDiskRecord& d) { d.TotalClusters = 1423; }, nullptr, false, false},
        {"flag 0x10 ignores capacity",
         [](TDiskRecord& d) {
             d.TotalClusters = 1423;
             d.KindFlags |= kfArchive;
         },
         nullptr, false, true},
        {"catalogued virtual, whole drive chosen", makeVirtual, "photos", false, false},
        {"whole disk catalogued, virtual root chosen", [](TDiskRecord&) {}, nullptr, true, false},
        {"both virtual, same folder, capacity ignored",
         [](TDiskRecord& d) {
             d.KindFlags |= kfVirtual;
             d.TotalClusters = 7;
         },
         "photos", true, true},
        {"both virtual, another folder of the same file system", makeVirtual, "music", true, false},
    };
    for (const Case& c : cases) {
        DiskPtr disk = Diskette();
        c.change(*disk);
        // The stored root ends with "/" while the queried folder does not, so these cases also
        // show that the trailing slash is tolerated.
        if (c.diskFolder)
            SetRecordText(
                disk->VirtualRoot,
                (QString::fromLatin1(c.diskFolder) == "music" ? music : photos).toStdString() +
                    "/");
        // Every case starts from a new record, so no change carries over into the next case.
        TMediumQuery q{medium.get(), c.virtualChecked, c.virtualChecked ? photos : QString()};
        EXPECT_EQ(IsDiskCandidate(*disk, q), c.expected) << c.name;
    }
}

TEST(DiskMatching, RemovableMatchesZipDrive) {
    const DiskPtr medium = Diskette();
    medium->MediaType = mtRemovable;
    DiskPtr disk = Diskette();
    disk->MediaType = mtZip100;
    // Media types need only be compatible, not equal: a removable medium matches a Zip disk.
    EXPECT_TRUE(IsDiskCandidate(*disk, {medium.get(), false, {}}));
}

TEST(DiskMatching, VirtualRootIsTheRealFolder) {
    TTestDir dir;
    const DiskPtr medium = Diskette();
    DiskPtr disk = Diskette();
    disk->KindFlags |= kfVirtual;
    SetRecordText(disk->VirtualRoot, dir.Path().toStdString() + "/");
    // The absolute folder exists: a match, with or without a final slash.
    EXPECT_TRUE(IsDiskCandidate(*disk, {medium.get(), true, dir.Path()}));
    EXPECT_TRUE(IsDiskCandidate(*disk, {medium.get(), true, dir.Path() + "/"}));
    // A folder that is gone is no match.
    EXPECT_FALSE(IsDiskCandidate(*disk, {medium.get(), true, dir.File("gone")}));
}

// B has another serial and Self is the medium's own record, so only A and C are found, in tree
// order. A null catalog gives no candidates.
TEST(DiskMatching, CandidatesInTreeOrderSkippingTheMediumItself) {
    TTreeNodes tree;
    TCatalogRecord* catalog = NewCatalogRecord();
    TTreeNode* catNode = tree.AddChild(nullptr, "Cat", catalog);
    DiskPtr a = Diskette(), b = Diskette(0x1), c = Diskette(), self = Diskette();
    TTreeNode* na = tree.AddChild(catNode, "A", a.get());
    tree.AddChild(catNode, "B", b.get());
    TTreeNode* nc = tree.AddChild(catNode, "C", c.get());
    tree.AddChild(catNode, "Self", self.get());
    const auto found = FindDiskCandidates(catNode, {self.get(), false, {}});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], na);
    EXPECT_EQ(found[1], nc);
    EXPECT_TRUE(FindDiskCandidates(nullptr, {self.get(), false, {}}).empty());
    // The tree is cleared before the catalog record is freed; the disk records are freed by their
    // DiskPtrs.
    tree.Clear();
    FreeCatalogRecord(catalog);
}

// Capacity counts unless kfArchive is set. A virtual root must match exactly up to a trailing
// slash; letter case counts.
TEST(DiskMatching, MediaMatchesForUpdate) {
    const DiskPtr medium = Diskette();
    DiskPtr old = Diskette();
    EXPECT_TRUE(MediaMatches(*old, {medium.get(), false, {}}));
    old->TotalClusters = 100;
    EXPECT_FALSE(MediaMatches(*old, {medium.get(), false, {}}));
    old->KindFlags |= kfArchive;
    EXPECT_TRUE(MediaMatches(*old, {medium.get(), false, {}}));

    DiskPtr virt = Diskette();
    virt->KindFlags |= kfVirtual;
    SetRecordText(virt->VirtualRoot, "/media/stick/photos/");
    EXPECT_TRUE(MediaMatches(*virt, {medium.get(), true, "/media/stick/photos"}));
    EXPECT_FALSE(MediaMatches(*virt, {medium.get(), true, "/media/stick/Photos/"}));
    // A whole drive chosen for a virtual disk: only the capacity can match,
    // and a virtual disk's capacity is its used space.
    EXPECT_FALSE(MediaMatches(*virt, {medium.get(), false, {}}));
    DiskPtr otherSerial = Diskette(0x99);
    EXPECT_FALSE(MediaMatches(*otherSerial, {medium.get(), false, {}}));
}

TEST(DiskMatching, DriveFitsTheDiskBeingUpdated) {
    struct Case {
        bool add;
        int drive, old;
        bool fits;
    };
    // Adding always fits. For an update, drives of the same size fit across densities, an 8" drive
    // fits a 5.25" DD disk, removable fits Jaz, and unknown fits unknown. A hard disk or CD-ROM
    // drive does not fit a disk of another kind.
    const Case cases[] = {
        {true, mtHardDisk, mtFloppy35HD, true},    {false, mtFloppy35HD, mtFloppy35HD, true},
        {false, mtFloppy35DD, mtFloppy35HD, true}, {false, mtFloppy35EHD, mtFloppy35HD, true},
        {false, mtHardDisk, mtFloppy35HD, false},  {false, mtFloppy525HD, mtFloppy35HD, false},
        {false, mtFloppy8DD, mtFloppy525DD, true}, {false, mtRemovable, mtJaz1GB, true},
        {false, mtCDROM, mtHardDisk, false},       {false, mtUnknown, mtUnknown, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveFits(c.add, c.drive, c.old), c.fits) << c.drive << " " << c.old;
}

TEST(DiskMatching, StatusTexts) {
    const DiskPtr medium = Diskette(0x00AB12CD);
    // The serial is shown as two four-digit uppercase hex groups, with leading zeros kept:
    // 0x00AB12CD → "00AB-12CD".
    EXPECT_EQ(FormatVolumeSerial(0x00AB12CD), "00AB-12CD");
    EXPECT_EQ(FormatVolumeSerial(0xFFFFFFFF), "FFFF-FFFF");
    EXPECT_EQ(AddModeStatusText(*medium, false, "/media/fd", false),
              "Floppy 3.5\" HD (/media/fd), Serial num: 00AB-12CD, not found in catalog");
    medium->MediaType = mtHardDisk;
    EXPECT_EQ(AddModeStatusText(*medium, true, "/home", true),
              "Virtual Hard disk (/home), Serial num: 00AB-12CD, already exists in catalog");
    EXPECT_EQ(UpdateModeStatusText(*medium, false, "/", true),
              "Hard disk (/), media match confirmed, ready to update");
    EXPECT_EQ(UpdateModeStatusText(*medium, false, "/", false),
              "Hard disk (/), does NOT match the media selected for update");
}

TEST(DiskMatching, ButtonGrid) {
    // At least nine per row; the screen bounds a row at two thirds of its width.
    EXPECT_EQ(DriveButtonGrid(0, 1920).Rows, 1);
    EXPECT_EQ(DriveButtonGrid(3, 1920).PerRow, 9);
    EXPECT_EQ(DriveButtonGrid(9, 1920).Rows, 1);
    EXPECT_EQ(DriveButtonGrid(30, 1920).PerRow, 30);
    EXPECT_EQ(DriveButtonGrid(40, 1920).PerRow, 31);
    EXPECT_EQ(DriveButtonGrid(40, 1920).Rows, 2);
    EXPECT_EQ(DriveButtonGrid(20, 640).PerRow, 10);
    EXPECT_EQ(DriveButtonGrid(20, 640).Rows, 2);
}

TEST(DiskMatching, ShortcutsFromCaptions) {
    // "SD card" gets D because S is already taken by "Stick". "/media/sam" gets M from the first
    // letter after the slash. The second "1" has no character left, so it gets no key.
    const auto keys = AssignDriveShortcuts({"Stick", "/", "SD card", "/media/sam", "1", "1"});
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0], QChar('S'));
    EXPECT_TRUE(keys[1].isNull()); // no letter in "/": no key that reads as a drive letter
    EXPECT_EQ(keys[2], QChar('D'));
    EXPECT_EQ(keys[3], QChar('M'));
    EXPECT_EQ(keys[4], QChar('1'));
    EXPECT_TRUE(keys[5].isNull());
}

TEST(DiskMatching, FolderDiskNamesAndEjectableMedia) {
    // The disk name is the folder's last part, with a trailing slash ignored; the root stays "/".
    EXPECT_EQ(VirtualDiskName("/home/u/photos"), "photos");
    EXPECT_EQ(VirtualDiskName("/home/u/photos/"), "photos");
    EXPECT_EQ(VirtualDiskName("/"), "/");
    for (int type : {mtFloppy35HD, mtCDROM, mtRemovable, mtZip100})
        EXPECT_TRUE(MediaCanBeEjected(type)) << type;
    // 255 stands for a type the code does not know; it is not ejectable.
    for (int type : {int(mtHardDisk), int(mtNetwork), int(mtRAMDisk), 255})
        EXPECT_FALSE(MediaCanBeEjected(type)) << type;
}
