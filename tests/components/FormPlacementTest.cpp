/*
 * Tests the stored form placement: a five-field record encoded as twenty bytes, how a window's
 * geometry becomes such a record, and saving and loading it through a registry file. Loading
 * returns the stored fifth field, falls back to the caller's default when the value is missing or
 * of another size, and fits the stored geometry to the primary screen. Each registry test points
 * the registry at a file in a temporary directory and resets it at the end.
 */
#include "components/FormPlacement.h"
#include "platform/Registry.h"
#include "platform/gui/WindowPlaces.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

TEST(FormPlacement, TwentyBytesLittleEndian) {
    // Negative fields check that signed values survive, and Decode must give back the same record.
    const TFormPlacement placement{10, -20, 640, 480, -1};
    const QByteArray bytes = placement.Encode();
    EXPECT_EQ(bytes.toHex(), QByteArray("0a000000ecffffff80020000e0010000ffffffff"));
    EXPECT_EQ(TFormPlacement::Decode(bytes), placement);
    // One byte short or one byte long is rejected; only exactly twenty bytes decode.
    EXPECT_EQ(TFormPlacement::Decode(bytes.left(19)), std::nullopt);
    EXPECT_EQ(TFormPlacement::Decode(bytes + '\0'), std::nullopt);
}

TEST(FormPlacement, MaximisedWindowIsStoredAtTheOriginReduced) {
    // Maximised, the 4-pixel overhang on each side is dropped: origin 0,0 and size 1032-8=1024 by
    // 776-8=768; not maximised keeps the rect as given.
    EXPECT_EQ(PlacementToStore(QRect(-4, -4, 1032, 776), true, 5),
              (TFormPlacement{0, 0, 1024, 768, 5}));
    EXPECT_EQ(PlacementToStore(QRect(-4, -4, 1032, 776), false, 5),
              (TFormPlacement{-4, -4, 1032, 776, 5}));
}

TEST(FormPlacement, SaveAndLoadThroughTheRegistry) {
    TTestDir dir;
    SetRegistryFile(dir.File("placements.conf"));
    {
        // Never shown: no place of the user's to keep.
        QWidget hidden;
        SaveFormPlacement(&hidden, "DescAssistWndPos", 77);
        TRegistryEx reg;
        EXPECT_FALSE(reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey)) &&
                     reg.ValueExists("DescAssistWndPos"));
    }
    {
        QWidget form;
        form.move(30, 40);
        form.resize(320, 200);
        form.show();
        SaveFormPlacement(&form, "DescAssistWndPos", 77);
    }
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), false));
        // A shown form stores exactly one twenty-byte record under the key.
        EXPECT_EQ(reg.GetDataSize("DescAssistWndPos"), 20);
    }
    QWidget form;
    form.resize(100, 100);
    // Loading restores position and size and returns the 77 saved with them.
    EXPECT_EQ(LoadFormPlacement(&form, "DescAssistWndPos"), 77);
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(320, 200));

    // Missing: unchanged, the caller's default back.
    QWidget other;
    other.move(5, 6);
    EXPECT_EQ(LoadFormPlacement(&other, "ViewerWndPos", 9), 9);
    EXPECT_EQ(other.pos(), QPoint(5, 6));

    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), false));
        // Nineteen bytes is one short of a record, so loading must treat it as unusable.
        reg.WriteBinary("UserListWndPos", QByteArray(19, '\0'));
        ASSERT_TRUE(reg.Flush());
    }
    EXPECT_EQ(LoadFormPlacement(&other, "UserListWndPos", -1), -1) << "a value of another size";
    EXPECT_EQ(other.pos(), QPoint(5, 6));
    // Resetting the file keeps later tests off this test's registry.
    SetRegistryFile({});
}

// Each case writes a record and loads it into a 250x150 form at (5, 6): oversized records are
// shrunk to fit, places partly or wholly off-screen keep their size but are moved on, and zero or
// negative sizes leave the form untouched.
TEST(FormPlacement, StoredPlacesAreFittedToTheScreen) {
    TTestDir dir;
    SetRegistryFile(dir.File("placements.conf"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        const char* Name;
        TFormPlacement Stored;
        QSize Size; // empty: as large as the screen allows; (1, 1): unchanged
    };
    // (1, 1) marks the cases where the form must stay exactly as it was.
    const QSize unchanged(1, 1);
    const TCase cases[] = {
        {"huge", {0, 0, 32767, 32767, 3}, {}},
        {"huge further in", {100, 100, 20000, 20000, 3}, {}},
        {"the whole 32-bit range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 3}, {}},
        {"negative place, partly on", {-100, -50, 300, 200, 3}, QSize(300, 200)},
        {"off every screen", {-90000, -90000, 300, 200, 3}, QSize(300, 200)},
        {"zero", {0, 0, 0, 0, 3}, unchanged},
        {"negative size", {10, 10, -300, 200, 3}, unchanged},
    };
    for (const TCase& c : cases) {
        {
            TRegistryEx reg;
            ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), true));
            reg.WriteBinary("SearchWndPos", c.Stored.Encode());
            ASSERT_TRUE(reg.Flush());
        }
        QWidget form;
        form.move(5, 6);
        form.resize(250, 150);
        // The window's own value is read in every case.
        EXPECT_EQ(LoadFormPlacement(&form, "SearchWndPos"), 3) << c.Name;
        if (c.Size == unchanged) {
            EXPECT_EQ(form.geometry(), QRect(5, 6, 250, 150)) << c.Name;
            continue;
        }
        if (c.Size.isEmpty()) {
            EXPECT_GT(form.width(), screen.width() / 2) << c.Name;
            EXPECT_GT(form.height(), screen.height() / 2) << c.Name;
        } else {
            EXPECT_EQ(form.size(), c.Size) << c.Name;
        }
        // The outer rect adds the window frame, so the whole framed window must lie inside the
        // available area.
        const QRect outer(form.pos(), form.size().grownBy(WindowFrame(&form)));
        EXPECT_TRUE(screen.contains(outer)) << c.Name;
    }
    SetRegistryFile({});
}
