#include "components/FormPlacement.h"
#include "platform/Registry.h"
#include "support/TestFiles.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(FormPlacement, TwentyBytesLittleEndian) {
    const TFormPlacement placement{10, -20, 640, 480, -1};
    const QByteArray bytes = placement.Encode();
    EXPECT_EQ(bytes.toHex(), QByteArray("0a000000ecffffff80020000e0010000ffffffff"));
    EXPECT_EQ(TFormPlacement::Decode(bytes), placement);
    EXPECT_EQ(TFormPlacement::Decode(bytes.left(19)), std::nullopt);
    EXPECT_EQ(TFormPlacement::Decode(bytes + '\0'), std::nullopt);
}

TEST(FormPlacement, MaximisedWindowIsStoredAtTheOriginReduced) {
    EXPECT_EQ(PlacementToStore(QRect(-4, -4, 1032, 776), true, 5),
              (TFormPlacement{0, 0, 1024, 768, 5}));
    EXPECT_EQ(PlacementToStore(QRect(-4, -4, 1032, 776), false, 5),
              (TFormPlacement{-4, -4, 1032, 776, 5}));
}

TEST(FormPlacement, SaveAndLoadThroughTheRegistry) {
    TTestDir dir;
    SetRegistryFile(dir.File("placements.conf"));
    {
        QWidget form;
        form.move(30, 40);
        form.resize(320, 200);
        SaveFormPlacement(&form, "DescAssistWndPos", 77);
    }
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), false));
        EXPECT_EQ(reg.GetDataSize("DescAssistWndPos"), 20);
    }
    QWidget form;
    form.resize(100, 100);
    EXPECT_EQ(LoadFormPlacement(&form, "DescAssistWndPos"), 77);
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(320, 200));

    // Missing: unchanged, the caller's default back.
    QWidget other;
    other.move(5, 6);
    EXPECT_EQ(LoadFormPlacement(&other, "ViewerWndPos", 9), 9);
    EXPECT_EQ(other.pos(), QPoint(5, 6));

    // Off every screen: not applied, but the window's own value still read.
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), false));
        reg.WriteBinary("SearchWndPos", TFormPlacement{-90000, -90000, 300, 200, 12}.Encode());
        reg.WriteBinary("UserListWndPos", QByteArray(19, '\0'));
        ASSERT_TRUE(reg.Flush());
    }
    EXPECT_EQ(LoadFormPlacement(&other, "SearchWndPos"), 12);
    EXPECT_EQ(other.pos(), QPoint(5, 6));
    EXPECT_EQ(LoadFormPlacement(&other, "UserListWndPos", -1), -1) << "a value of another size";
    SetRegistryFile({});
}
