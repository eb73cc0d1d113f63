/*
 * Tests the main window's four docks and its toolbar: the designed button list, how a layout from
 * the settings picks the buttons, separators and button size, and how the toolbar's place and
 * visibility survive a restart. Shown reads the bar back as button object names, with "|" for each
 * separator, skipping hidden actions. Destroying the form through m_form.reset() writes the
 * toolbar's place under SettingsKey, which TRegistryEx reads back. The next MakeForm then restores
 * it.
 */
#include "mainwindow/MainToolbar.h"
#include "MainFormTestSupport.h"
#include "components/SplitterEx.h"
#include "components/Toolbars.h"
#include "settings/SettingsHooks.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QToolButton>

namespace {

// The toolbar's shown items in order: button names, "|" for a separator.
QStringList Shown(TToolbar97* bar) {
    QStringList items;
    for (QAction* action : bar->actions()) {
        if (!action->isVisible()) continue;
        // Separators are TToolbarSep97 widgets. Any other widget is named by its objectName.
        QWidget* widget = bar->widgetForAction(action);
        items << (qobject_cast<TToolbarSep97*>(widget) ? QStringLiteral("|")
                                                       : widget->objectName());
    }
    return items;
}

using MainToolbarTest = TMainFormTest;

} // namespace

TEST_F(MainToolbarTest, TheWindowHasItsDocksToolbarAndDesignedButtons) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    TToolbar97* bar = MainToolbar(form);
    ASSERT_TRUE(bar);
    // Dock tags 1 to 4 map to top, bottom, left and right, in that order.
    const char* const docks[4] = {"DocksTop", "DocksBottom", "DocksLeft", "DocksRight"};
    for (int tag = 1; tag <= 4; ++tag) {
        ASSERT_TRUE(MainDock(form, tag));
        EXPECT_EQ(MainDock(form, tag)->objectName(), QString::fromLatin1(docks[tag - 1]));
    }
    // The bar starts on dock 1, which is also its DefaultDock, in Qt's top toolbar area.
    EXPECT_EQ(bar->DockedTo(), MainDock(form, 1));
    EXPECT_EQ(bar->DefaultDock, MainDock(form, 1));
    EXPECT_EQ(form.toolBarArea(bar), Qt::TopToolBarArea);

    // The design the settings check layouts against: every item numbered in
    // order, the sort buttons 26 to 29.
    const std::vector<uint8_t>& design = MainToolbarDesign();
    ASSERT_EQ(design.size(), MainToolbarItems().size());
    int separators = 0;
    // Item i carries tag i+1. Its design entry equals that tag for a button and 0 for a separator,
    // and the list has 5 separators.
    for (size_t i = 0; i < design.size(); ++i) {
        const TMainToolbarItem& item = MainToolbarItems()[i];
        EXPECT_EQ(item.Tag, i + 1);
        EXPECT_EQ(design[i], item.Name ? item.Tag : 0);
        separators += item.Name ? 0 : 1;
    }
    EXPECT_EQ(separators, 5);
    for (int tag = 26; tag <= 29; ++tag) {
        // Tag minus 25 gives the button's number, so tags 26 to 29 are ButtonSort1 to ButtonSort4.
        const QString name = QStringLiteral("ButtonSort%1").arg(tag - 25);
        ASSERT_TRUE(MainToolbarButton(form, name.toLatin1().constData()));
        EXPECT_EQ(MainToolbarButton(form, name.toLatin1().constData())->property("Tag"), tag);
    }

    // Buttons whose command exists work; the others are disabled.
    EXPECT_TRUE(MainToolbarButton(form, "ButtonOpen")->isEnabled());
    EXPECT_TRUE(MainToolbarButton(form, "ButtonNew")->isEnabled());
    for (const char* name : {"ButtonSearch", "ButtonHelp", "ButtonPrint", "ButtonReverseSort"})
        EXPECT_FALSE(MainToolbarButton(form, name)->isEnabled()) << name;
    MainToolbarButton(form, "ButtonSmallIcon")->click();
    EXPECT_EQ(form.ListView->ViewStyle(), vsSmallIcon);

    // The splitter between tree and list keeps 30 pixels for each.
    auto* splitter = qobject_cast<TSplitterEx*>(form.GrabBar);
    ASSERT_TRUE(splitter);
    EXPECT_EQ(splitter->MinSize(), 30);
    EXPECT_EQ(splitter->handleWidth(), 2);
}

TEST_F(MainToolbarTest, LayoutOfTheSettingsDecidesButtonsSeparatorsAndSizes) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    TToolbar97* bar = MainToolbar(form);
    // Buttons 2 and 1 with a separator between; every other button unused
    // (a separator after the divider is never made).
    std::vector<TToolbarEntry> layout = {
        {tekButton, 2}, {tekSeparator, 0}, {tekButton, 1}, {tekDivider, 0}, {tekSeparator, 0}};
    for (const TMainToolbarItem& item : MainToolbarItems())
        if (item.Name && item.Tag > 2) layout.push_back({tekButton, item.Tag});
    // Applying the same layout twice must still leave a single separator widget, so re-applying
    // builds no extra ones.
    for (int pass = 0; pass < 2; ++pass) {
        // These arguments give 35 by 35 auto-raised buttons. The later call with 0 and true gives
        // 21 by 21 buttons that are not auto-raised.
        ApplyToolbarLayout(bar, layout, 7, false);
        const QStringList shown = Shown(bar);
        EXPECT_EQ(shown, QStringList({"ButtonOpen", "|", "ButtonNew"})) << pass;
        EXPECT_EQ(bar->findChildren<TToolbarSep97*>().size(), 1);
    }
    EXPECT_EQ(MainToolbarButton(form, "ButtonNew")->size(), QSize(35, 35));
    EXPECT_TRUE(MainToolbarButton(form, "ButtonNew")->autoRaise());
    ApplyToolbarLayout(bar, layout, 0, true);
    EXPECT_EQ(MainToolbarButton(form, "ButtonNew")->size(), QSize(21, 21));
    EXPECT_FALSE(MainToolbarButton(form, "ButtonNew")->autoRaise());
}

TEST_F(MainToolbarTest, ALoneDividerSavedWithoutADesignGivesTheDesignedToolbar) {
    WriteRevisionMarker();
    {
        // Stores a one-byte CustomToolbar value before any form exists.
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(SettingsKey), true));
        reg.WriteBinary(QStringLiteral("CustomToolbar"), QByteArray("\xff", 1));
        reg.Flush();
    }
    // The order of the program: the window (and its toolbar) first, then
    // the settings, then the window shows.
    m_form = std::make_unique<TMainForm>();
    m_store->LoadSettings();
    m_form->show();
    const QStringList shown = Shown(MainToolbar(*m_form));
    // The result is the designed toolbar: 5 separators, with every named item shown.
    EXPECT_EQ(shown.count("|"), 5);
    for (const TMainToolbarItem& item : MainToolbarItems())
        if (item.Name) {
            EXPECT_TRUE(shown.contains(QString::fromLatin1(item.Name))) << item.Name;
        }
}

TEST_F(MainToolbarTest, PlaceIsKeptAcrossRestarts) {
    WriteRevisionMarker();
    {
        TMainForm& form = MakeForm();
        // Dock 3 is the left dock. The next block finds it stored as "DocksLeft" under the Toolbar
        // subkey.
        MainToolbar(form)->SetDockedTo(MainDock(form, 3));
        m_form.reset(); // saves the positions
    }
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey) + "\\Toolbar"));
        EXPECT_EQ(reg.ReadString("DockedTo"), QStringLiteral("DocksLeft"));
    }
    QRect floating;
    {
        TMainForm& form = MakeForm();
        TToolbar97* bar = MainToolbar(form);
        EXPECT_EQ(bar->DockedTo(), MainDock(form, 3));
        // On the left dock the bar is laid out vertically.
        EXPECT_EQ(bar->orientation(), Qt::Vertical);
        bar->FloatingRect = QRect(120, 90, 400, 30);
        // A null dock floats the bar at FloatingRect. The rectangle is read back afterwards so the
        // restart can be compared with what the bar kept.
        bar->SetDockedTo(nullptr);
        floating = bar->FloatingRect;
        m_form.reset();
    }
    TMainForm& form = MakeForm();
    TToolbar97* bar = MainToolbar(form);
    ASSERT_TRUE(bar->Floating());
    // The floating window maps once the main window's is up.
    EXPECT_TRUE(WaitUntil([bar] { return bar->FloatParent()->isVisible(); }, 2000));
    EXPECT_EQ(bar->FloatingRect, floating);
    // Hidden by its close box: hidden again at the next start.
    bar->FloatParent()->close();
    m_form.reset();
    TMainForm& again = MakeForm();
    EXPECT_FALSE(MainToolbar(again)->Visible());
    EXPECT_FALSE(MainToolbar(again)->FloatParent()->isVisible());
}
