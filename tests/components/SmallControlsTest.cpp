/*
 * Tests TMinMax, which holds a widget within minimum and maximum tracking sizes chosen by option
 * flags, and the preset limits MakeFormLimits gives named windows. It also tests TExPageControl,
 * which sets tab icons from a glyph list and a mapping hook and adjusts its styles.
 */
#include "components/SmallControls.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Solid 16-pixel icon of one colour, so a tab icon's pixel shows which glyph it received.
QIcon Colour(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TEST(MinMax, MinimumSizesHoldAgainstResize) {
    QWidget form;
    form.resize(500, 400);
    TMinMax limits(&form, opAllowResize | opMinTrackSize);
    limits.SetMinTrackSize(QSize(300, 150));
    form.show();
    // The limits act on resize calls to the shown widget: 10x10 is raised to the 300x150 minimum.
    form.resize(10, 10);
    EXPECT_EQ(form.size(), QSize(300, 150));
    form.resize(800, 600);
    EXPECT_EQ(form.size(), QSize(800, 600)) << "no maximum without opMaxTrackSize";

    // The maximum tracking size (the search window while its results hide).
    limits.SetMaxTrackSize(QSize(640, 0));
    // A height of 0 in the maximum leaves the height free: 900x700 becomes 640x700.
    limits.SetOptions(opAllowResize | opMinTrackSize | opMaxTrackSize);
    form.resize(900, 700);
    EXPECT_EQ(form.size(), QSize(640, 700));

    // Without opAllowResize the window keeps its present size.
    limits.SetOptions(opMinTrackSize);
    form.resize(400, 300);
    EXPECT_EQ(form.size(), QSize(640, 700));
    limits.SetOptions(opAllowResize);
    form.resize(100, 100);
    EXPECT_EQ(form.size(), QSize(100, 100)) << "the limits go with the option";
}

TEST(MinMax, TheWindowsOwnLimits) {
    QWidget userList, search;
    MakeFormLimits(&userList, TLimitedWindow::UserList);
    userList.resize(50, 50);
    // The user-list preset holds a 300x150 minimum.
    EXPECT_EQ(userList.size(), QSize(300, 150));
    // The search window's designed minimum is not in force: its layout sets
    // the real one at run time.
    TMinMax* limits = MakeFormLimits(&search, TLimitedWindow::Search);
    search.resize(200, 100);
    EXPECT_EQ(search.size(), QSize(200, 100));
    EXPECT_EQ(limits->MinTrackSize(), QSize(610, 233));
}

TEST(ExPageControl, GlyphsFollowThePagesAndTheMap) {
    TExPageControl pages;
    pages.addTab(new QWidget, QStringLiteral("General"));
    pages.addTab(new QWidget, QStringLiteral("Toolbar"));
    pages.SetGlyphs({Colour(Qt::red), Colour(Qt::green)});
    EXPECT_FALSE(pages.tabIcon(0).isNull());
    EXPECT_FALSE(pages.tabIcon(1).isNull());
    pages.addTab(new QWidget, QStringLiteral("Fonts")); // no picture for it
    EXPECT_TRUE(pages.tabIcon(2).isNull());

    // The hook may change each page's glyph index: -1 removes page 1's icon, and page 2, past the
    // two glyphs, gets glyph 0.
    pages.OnGlyphMap = [](QWidget*, int page, int& glyph) {
        if (page == 1) glyph = -1;
        if (page == 2) glyph = 0;
    };
    pages.UpdateGlyphs();
    EXPECT_TRUE(pages.tabIcon(1).isNull()) << "-1 shows no picture";
    EXPECT_EQ(pages.tabIcon(2).pixmap(16).toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST(ExPageControl, StylesBringTheStylesTheyNeed) {
    TExPageControl pages;
    // tabLabelLeft brings tabIconLeft with it, and the tab width starts at 100.
    pages.SetStyles(tabLabelLeft);
    EXPECT_EQ(pages.Styles(), unsigned(tabLabelLeft | tabIconLeft));
    EXPECT_EQ(pages.TabWidth(), 100);
    pages.SetTabWidth(70);
    // tabRightJustify switches MultiLine on as well.
    pages.SetStyles(tabRightJustify);
    EXPECT_TRUE(pages.MultiLine());
    EXPECT_EQ(pages.TabWidth(), 70) << "a width once set stays";
}
