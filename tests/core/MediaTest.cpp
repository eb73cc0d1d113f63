#include "core/Media.h"

#include <gtest/gtest.h>

TEST(Media, Names)
{
    EXPECT_EQ(GetMediaTypeName(5, 0x83), "Virtual Hard disk");
    EXPECT_EQ(GetMediaTypeName(20, 0x83), "Unknown");
    EXPECT_EQ(GetMediaTypeName(255, 0), "Unknown");
    EXPECT_EQ(GetMediaTypeName(0, 3), "Floppy 5.25\" DD");
    EXPECT_EQ(GetMediaTypeName(10, 3), "CD-ROM");
    EXPECT_EQ(GetMediaTypeName(15, 3), "iomega JAZ 1GB");
}

TEST(Media, Compatibility)
{
    struct {
        int a, b;
        bool ok;
    } cases[] = {{13, 15, true}, {14, 13, true}, {14, 15, false}, {5, 5, true},
                 {5, 13, false}, {10, 8, false}, {13, 13, true}};
    for (auto c : cases)
        EXPECT_EQ(MediaTypesCompatible(c.a, c.b), c.ok) << c.a << " " << c.b;
}

TEST(Media, DiskSpace)
{
    TDiskRecord* d = NewDiskRecord();
    d->TotalClusters = 1000;
    d->FreeClusters = 300;
    d->LostClusters = 50;
    d->SectorsPerCluster = 8;
    d->BytesPerSector = 512;
    const int64_t c = 4096LL * 10000;
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), 1000 * c);
    EXPECT_EQ(GetDiskSpace(d, dsFree), 300 * c);
    EXPECT_EQ(GetDiskSpace(d, dsUsed), 650 * c);
    EXPECT_EQ(GetDiskSpace(d, dsLost), 50 * c);
    EXPECT_EQ(GetDiskSpace(d, 7), 0);
    // A virtual disk has no free space and its capacity is its used space.
    d->KindFlags |= kfVirtual;
    EXPECT_EQ(GetDiskSpace(d, dsFree), 0);
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), GetDiskSpace(d, dsUsed));
    // Big volumes do not overflow.
    d->TotalClusters = 0x7FFFFFFF;
    d->FreeClusters = 0;
    d->LostClusters = 0;
    d->SectorsPerCluster = 128;
    EXPECT_EQ(GetDiskSpace(d, dsCapacity), int64_t(0x7FFFFFFF) * 65536 * 10000);
    FreeDiskRecord(d);
}
