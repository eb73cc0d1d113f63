/*
 * Tests for the icon list that fills a large and a small image list in step: fixed icons first,
 * then one entry per file extension found through a desktop lookup. A subclass replaces the lookup
 * with a table that knows only "txt" and counts its calls. With that count the tests check that
 * each extension is asked about once and that set-up programs skip the lookup. Drive icons are
 * chosen from a media type and a second code, and a shared list of four state images is checked on
 * its own.
 */
#include "components/IconList.h"
#include "core/Media.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Counts the questions to the desktop and answers from a table.
class TCountingIconList : public TIconList {
public:
    using TIconList::TIconList;
    // Number of LookupExtension calls so far; tests compare it after AddIcon calls to show that
    // repeated extensions are answered without a new lookup.
    int Lookups = 0;

protected:
    // Answers "txt" in any case with a 16-pixel red icon and a description; every other extension
    // gets a default-built TLookup, which the tests show ends as the unknown-document icon.
    TLookup LookupExtension(const QString& extension) override {
        ++Lookups;
        TLookup result;
        if (extension.compare("txt", Qt::CaseInsensitive) == 0) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            result = TLookup{true, QIcon(pixmap), "Plain text document"};
        }
        return result;
    }
};

} // namespace

// Both lists start with FixedIconCount entries and Fixed(i) returns i, so each fixed icon sits at
// the same index in the large and the small list.
TEST(IconList, FixedIconsComeFirstInBothLists) {
    TIconImageList large(QSize(32, 32)), small;
    TIconList icons(&large, &small);
    EXPECT_EQ(large.Count(), FixedIconCount);
    EXPECT_EQ(small.Count(), FixedIconCount);
    for (int i = 0; i < FixedIconCount; ++i) {
        EXPECT_EQ(icons.Fixed(TFixedIcon(i)), i);
        EXPECT_FALSE(small.Icon(i).isNull()) << i;
    }
}

TEST(IconList, TheLargeListDrawsEveryIconLarge) {
    // Folders and drives of the style come in 16 pixels only: in the large
    // list they must not stand small among 32-pixel file icons.
    TIconImageList large(QSize(32, 32)), small;
    // The red pixmap from the lookup is 16 pixels, yet after AddIcon every entry of the 32-pixel
    // list, fixed ones included, reports 32x32 as icon size and pixmap size; the small list keeps
    // the same icon at 16.
    TCountingIconList icons(&large, &small);
    const int text = icons.AddIcon("notes.txt"); // a 16-pixel type icon
    for (int i = 0; i < large.Count(); ++i) {
        EXPECT_EQ(large.Icon(i).actualSize(QSize(32, 32)), QSize(32, 32)) << i;
        EXPECT_EQ(large.Pixmap(i).size(), QSize(32, 32)) << i;
    }
    EXPECT_EQ(large.Icon(icons.Fixed(fiClosedFolder)).actualSize(QSize(32, 32)), QSize(32, 32));
    EXPECT_EQ(small.Icon(text).actualSize(QSize(16, 16)), QSize(16, 16));
}

TEST(IconList, EachExtensionIsLookedUpOnce) {
    TIconImageList large(QSize(32, 32)), small;
    TCountingIconList icons(&large, &small);
    // A full path counts only by its extension; the first new type takes index FixedIconCount,
    // right after the fixed icons.
    const int text = icons.AddIcon("/media/a/readme.txt");
    EXPECT_EQ(text, FixedIconCount) << "a new icon after the fixed ones";
    // Upper-case "TXT" finds the cached entry, so Lookups stays at 1 and each list has grown by
    // exactly one.
    EXPECT_EQ(icons.AddIcon("NOTES.TXT"), text);
    EXPECT_EQ(icons.Lookups, 1);
    EXPECT_EQ(large.Count(), FixedIconCount + 1);
    EXPECT_EQ(small.Count(), FixedIconCount + 1);

    // A type the desktop does not know is asked about once as well.
    EXPECT_EQ(icons.AddIcon("x.zzq"), icons.Fixed(fiUnknownDocument));
    // The failed lookup for "zzq" is remembered as well: the second file causes no call and adds
    // no entry.
    EXPECT_EQ(icons.AddIcon("y.zzq"), icons.Fixed(fiUnknownDocument));
    EXPECT_EQ(icons.Lookups, 2);

    // Set-up programs get their own icon without a lookup.
    EXPECT_EQ(icons.AddIcon("SETUP.EXE"), icons.Fixed(fiSetup));
    // setup.exe and install.exe, in any case, map to fiSetup without reaching LookupExtension, so
    // Lookups stays at 2.
    EXPECT_EQ(icons.AddIcon("Install.exe"), icons.Fixed(fiSetup));
    EXPECT_EQ(icons.Lookups, 2);

    // FindExt ignores case and makes the found entry Current; "doc" was never added, so it is not
    // found.
    ASSERT_TRUE(icons.FindExt("Txt"));
    EXPECT_EQ(icons.Current()->Description, "Plain text document");
    EXPECT_FALSE(icons.FindExt("doc"));
}

// Uses the real desktop lookup, so it depends on the platform knowing "txt"; an unknown extension
// and a name with no extension both give the unknown-document icon.
TEST(IconList, DesktopLookupKnowsCommonTypes) {
    TIconImageList large(QSize(32, 32)), small;
    TIconList icons(&large, &small);
    icons.AddIcon("a.txt");
    ASSERT_TRUE(icons.FindExt("txt"));
    EXPECT_FALSE(icons.Current()->Description.isEmpty());
    EXPECT_EQ(icons.AddIcon("a.qqzzxy"), icons.Fixed(fiUnknownDocument));
    EXPECT_EQ(icons.AddIcon("no-extension"), icons.Fixed(fiUnknownDocument));
}

TEST(IconList, DriveIconsByMediaType) {
    TIconImageList large(QSize(32, 32)), small;
    TIconList icons(&large, &small);
    const std::vector<std::pair<int, TFixedIcon>> cases = {
        {mtFloppy525DD, fiFloppy525},
        {mtFloppy525HD, fiFloppy525},
        {mtFloppy8SD, fiFloppy525},
        {mtFloppy8DD, fiFloppy525},
        {mtFloppy35DD, fiFloppy35},
        {mtFloppy35HD, fiFloppy35},
        {mtFloppy35EHD, fiFloppy35},
        {mtHardDisk, fiFixedDisk},
        {mtTape, fiTape},
        {mtOptical, fiCDROM},
        {mtCDROM, fiCDROM},
        {mtNetwork, fiNetworkDrive},
        {mtRAMDisk, fiRAMDisk},
        {mtRemovable, fiRemovableDrive},
        {mtZip100, fiZipDrive},
        {mtJaz1GB, fiJazDrive},
        {16, fiFixedDisk},
        {mtUnknown, fiFixedDisk},
    };
    // Every floppy type picks one of two floppy icons by size; values with no icon of their own,
    // such as 16 and mtUnknown, give the fixed-disk icon.
    for (const auto& [media, icon] : cases)
        EXPECT_EQ(icons.GetDriveIcon(media, 0x03), icons.Fixed(icon)) << media;
    // The same CD-ROM media type with 0x83 instead of 0x03 gives fiVirtual rather than fiCDROM.
    EXPECT_EQ(icons.GetDriveIcon(mtCDROM, 0x83), icons.Fixed(fiVirtual));
}

// StateImageList returns one shared list, the same address on each call, of four 16-pixel images;
// the first two are identical and the third differs from them.
TEST(IconList, StateImages) {
    TIconImageList& states = StateImageList();
    ASSERT_EQ(states.Count(), 4);
    QImage images[4];
    for (int i = 0; i < 4; ++i) {
        images[i] = states.Pixmap(i).toImage();
        EXPECT_EQ(images[i].size(), QSize(16, 16));
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_NE(images[0], images[2]) << "checked differs from unchecked";
    EXPECT_EQ(&StateImageList(), &states);
}
