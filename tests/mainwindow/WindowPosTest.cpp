/*
 * Tests the main window's stored placement: a 30-byte little-endian record holding position, size,
 * tree width, view style and a packed sort byte, decoded only at exactly that length, and the rule
 * that drops the offset from a window stored at the maximised size.
 */
#include "mainwindow/WindowPos.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(WindowPosTest, ValueRoundTripsAndOtherLengthsAreIgnored) {
    TMainWindowPos pos;
    pos.Left = -4;
    pos.Top = 20;
    pos.Width = 1030;
    pos.Height = 700;
    pos.TreeWidth = 260;
    pos.ViewStyle = 1;
    pos.SortByte = TMainWindowPos::PackSort(2, 5, true);
    const QByteArray bytes = pos.Encode();
    // Eight bytes at offset 20 stay zero, and the sort byte is last at offset 29.
    ASSERT_EQ(bytes.size(), 30);
    EXPECT_EQ(bytes.mid(20, 8), QByteArray(8, '\0'));
    // -4 as a signed little-endian integer starts with 0xFC, its low byte in two's complement.
    EXPECT_EQ(uint8_t(bytes[0]), 0xFC); // little-endian, signed
    // Reverse sets the top bit, the file key sits from bit 3 and the disk key in the low bits:
    // 0x80 | 0x28 | 0x02 gives 0xAA.
    EXPECT_EQ(uint8_t(bytes[29]), 0x80 | (5 << 3) | 2);
    const auto back = TMainWindowPos::Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Left, -4);
    EXPECT_EQ(back->Top, 20);
    EXPECT_EQ(back->Width, 1030);
    EXPECT_EQ(back->Height, 700);
    EXPECT_EQ(back->TreeWidth, 260);
    EXPECT_EQ(back->ViewStyle, 1);
    EXPECT_EQ(back->DiskSortKey(), 2);
    EXPECT_EQ(back->FileSortKey(), 5);
    EXPECT_TRUE(back->ReverseSort());

    // One byte short, one byte long or empty all give no value, not a partial record.
    EXPECT_FALSE(TMainWindowPos::Decode(bytes.left(29)));
    EXPECT_FALSE(TMainWindowPos::Decode(bytes + '\0'));
    EXPECT_FALSE(TMainWindowPos::Decode({}));
}

// The arguments are the window's rectangle and the maximised width and height.
TEST(WindowPosTest, MaximisedSizeLosesItsOffset) {
    // A window of the maximised size at -4, -4 is stored at 0, 0 and 8 smaller.
    EXPECT_EQ(BoundsToStore(QRect(-4, -4, 1288, 1032), 1288, 1032), QRect(0, 0, 1280, 1024));
    // A window smaller than the maximised size keeps its place and size as given.
    EXPECT_EQ(BoundsToStore(QRect(10, 20, 800, 600), 1288, 1032), QRect(10, 20, 800, 600));
}
