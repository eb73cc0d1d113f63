/*
 * Tests the main window's menus, popups, toolbar and caption by driving them directly and reading
 * back actions, buttons, settings and painted pixels. Make writes the revision marker and, unless
 * told not to, a sample catalog, builds the form with it, then installs the catalog commands and
 * the main menus. Popup tests call the show functions themselves and compare which named actions
 * end up visible, enabled or default. Toolbar tests move the bar between docks and check the
 * settings store, using its Modified flag to see what was written and its Applying flag to stop
 * writes. The last tests paint the caption into images and measure menu items from font metrics.
 */
#include "mainwindow/MainMenus.h"
#include "MainFormTestSupport.h"
#include "components/OwnerMenus.h"
#include "components/Toolbars.h"
#include "core/CatalogReader.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainToolbar.h"
#include "support/EventCounter.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

class MainMenusTest : public TMainFormTest {
protected:
    // Passing false gives a form with no catalog open, for tests that only need the toolbar or
    // caption. The commands are installed before the main menus, and the item-commands test below
    // keeps that order with its own commands placed in between.
    TMainForm& Make(bool withCatalog = true) {
        WriteRevisionMarker();
        QStringList files;
        if (withCatalog) files << WriteSampleCatalog(m_dir.File(QStringLiteral("s.ctf")));
        TMainForm& form = MakeForm(files);
        InstallCatalogCommands(&form);
        InstallMainMenus(form);
        return form;
    }
    // The visible items of a popup, by name, separators left out.
    QStringList Shown(QMenu* menu) {
        // Names come out in the popup's own order, so each expected list in the tests below is
        // also an order check.
        QStringList names;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator()) names << action->objectName();
        return names;
    }
    // Looks the action up by object name on the form the fixture keeps in m_form, which MakeForm
    // sets.
    QAction* Action(const char* name) { return MainMenuAction(*m_form, name); }
};

// Shows the tree popup for no node, a catalog, a disk and a folder in turn, and compares the
// visible items each time.
TEST_F(MainMenusTest, TreePopupOffersWhatTheNodeKindAllows) {
    TMainForm& form = Make();
    TTreeNode* catalog = form.Nodes.Item(0);
    TTreeNode* disk = catalog->Item(0);
    // Loads the disk's subfolders so that the "Alpha" folder node exists for the last case.
    LoadSubfolders(disk, false, false);
    TTreeNode* folder = Child(disk, "Alpha");
    QMenu* popup = TreeViewPopup(form);
    ASSERT_TRUE(popup);

    // With no node only adding and opening catalogs are offered.
    TreeViewPopupShow(form, nullptr);
    EXPECT_EQ(Shown(popup), (QStringList{"TreeMenuAddCat", "TreeMenuOpenCat"}));

    TreeViewPopupShow(form, catalog);
    EXPECT_EQ(
        Shown(popup),
        (QStringList{"TreeMenuSaveCat", "TreeMenuCloseCat", "TreeMenuNewDisk", "TreeMenuRename",
                     "TreeMenuEditGroups", "TreeMenuCatManager", "TreeMenuOpenExplorer",
                     "TreeMenuAddList", "TreeMenuDescription", "TreeMenuProperties"}));
    // PopupNode keeps the node the popup was last shown for.
    EXPECT_EQ(PopupNode(form), catalog);
    // Saving is offered as the main menu's Save is.
    EXPECT_FALSE(Action("TreeMenuSaveCat")->isEnabled());
    // Marks the catalog as changed. The popup is shown again because item states are set when it
    // shows, not when the record changes.
    static_cast<TCatalogRecord*>(catalog->Data)->Modified = 1;
    TreeViewPopupShow(form, catalog);
    EXPECT_TRUE(Action("TreeMenuSaveCat")->isEnabled());
    EXPECT_TRUE(Action("TreeMenuRename")->isEnabled());
    EXPECT_TRUE(Action("TreeMenuCloseCat")->isEnabled());

    TreeViewPopupShow(form, disk);
    EXPECT_EQ(Shown(popup),
              (QStringList{"TreeMenuUpdateDisk", "TreeMenuDeleteDisk", "TreeMenuRename",
                           "TreeMenuOpenExplorer", "TreeMenuAddList", "TreeMenuDescription",
                           "TreeMenuProperties"}));
    EXPECT_TRUE(Action("TreeMenuDeleteDisk")->isEnabled());

    TreeViewPopupShow(form, folder);
    EXPECT_EQ(Shown(popup),
              (QStringList{"TreeMenuOpenExplorer", "TreeMenuAddList", "TreeMenuSetCat",
                           "TreeMenuDescription", "TreeMenuProperties"}));
    // A record already in the user list is not offered for it again.
    folder->Data->ListSlots[slotUserList] = 0;
    TreeViewPopupShow(form, folder);
    EXPECT_FALSE(Action("TreeMenuAddList")->isEnabled());
    folder->Data->ListSlots[slotUserList] = NoListSlot;
}

// Builds the form by hand so that the item commands can be installed between the catalog commands
// and the main menus.
TEST_F(MainMenusTest, TheItemCommandsJoinThePopupsAndKeepTheirMenus) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File(QStringLiteral("s.ctf")))});
    InstallCatalogCommands(&form);
    TItemCommands* commands = InstallItemCommands(form);
    InstallMainMenus(form);
    // The popups show the item commands' own senders, once each.
    for (const char* name :
         {"TreeMenuProperties", "TreeMenuOpenExplorer", "ListMenuProperties", "ListMenuSwitch"}) {
        // Names starting with "Tree" are looked up in the tree popup, all others in the list
        // popup.
        QMenu* popup = QString::fromLatin1(name).startsWith(u"Tree") ? TreeViewPopup(form)
                                                                     : ListViewPopup(form);
        // A count of exactly 1 means the popup holds the command's own action, neither copied nor
        // left out.
        EXPECT_EQ(popup->actions().count(commands->Action(name)), 1) << name;
    }
    // Their menus stay as they made them: one of each item in the bar.
    int helpIndex = 0, properties = 0;
    // Counts over every top-level menu. A result of 1 for each name shows the main menus added no
    // second copy of the items the item commands already placed.
    for (QAction* top : form.menuBar()->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions()) {
                helpIndex += action->objectName() == u"MenuHelpIndex";
                properties += action->objectName() == u"MenuProperties";
            }
    EXPECT_EQ(helpIndex, 1);
    EXPECT_EQ(properties, 1);

    // A popup's Open Folder runs their command with the popup's sender.
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    // The disk is selected and the popup is shown for that same disk, so the selection and the
    // popup node agree.
    form.DBTree->SetSelected(disk);
    TreeViewPopupShow(form, disk);
    EXPECT_TRUE(MainMenuAction(form, "TreeMenuOpenExplorer")->isVisible());
    // The shared action carries the popup's Tag of 1 after the tree popup was shown.
    EXPECT_EQ(MainMenuAction(form, "TreeMenuOpenExplorer")->property("Tag").toInt(), 1);
}

// Fills the list for the catalog and then for a disk, and checks the list popup's items and
// default action for each kind of row.
TEST_F(MainMenusTest, ListPopupFollowsTheRowAndTheDoubleClickSetting) {
    TMainForm& form = Make();
    TTreeNode* catalog = form.Nodes.Item(0);
    QMenu* popup = ListViewPopup(form);
    form.DBTree->SetSelected(catalog);
    // DBTreeChange is called directly so that the list is filled with the catalog's disks without
    // waiting for a signal.
    form.DBTreeChange(nullptr, catalog);
    form.ListView->FocusItem(0, false);
    ListViewPopupPopup(form);
    EXPECT_EQ(Shown(popup),
              (QStringList{"ListMenuSwitch", "ListMenuUpdateDisk", "ListMenuDeleteDisk",
                           "ListMenuRename", "ListMenuOpenExplorer", "ListMenuAddList",
                           "ListMenuDescription", "ListMenuProperties"}));
    // For a disk row the default item is Switch, the one a double click would run.
    EXPECT_EQ(popup->defaultAction(), Action("ListMenuSwitch"));
    EXPECT_TRUE(Action("ListMenuRename")->isEnabled());

    // A disk's list: the ".." row first, then folders, then files.
    TTreeNode* disk = catalog->Item(0);
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    // The first row whose kind is ikFile; because folders come before files, that row sits after
    // all folder rows.
    int fileRow = -1;
    for (int row = 0; row < int(form.ListItems.size()); ++row)
        if (ItemKind(form.ListItems[size_t(row)]->KindFlags) == ikFile && fileRow < 0)
            fileRow = row;
    ASSERT_GE(fileRow, 0);
    // Row 0 is "..", so row 1 is the disk's first folder: Switch is shown and Rename is hidden.
    form.ListView->FocusItem(1, false);
    ListViewPopupPopup(form);
    EXPECT_TRUE(Action("ListMenuSwitch")->isVisible());
    EXPECT_FALSE(Action("ListMenuRename")->isVisible());
    EXPECT_EQ(popup->defaultAction(), Action("ListMenuSwitch"));

    form.ListView->FocusItem(fileRow, false);
    // Each FileDoubleClickAction setting paired with the default item it should give on a file
    // row. fdcView and fdcNothing give no default at all.
    const std::pair<int, const char*> cases[] = {{fdcProperties, "ListMenuProperties"},
                                                 {fdcExplorer, "ListMenuOpenExplorer"},
                                                 {fdcLaunch, "ListMenuLaunchFile"},
                                                 {fdcView, nullptr},
                                                 {fdcNothing, nullptr}};
    for (const auto& [setting, expected] : cases) {
        // The setting is changed in the store between showings; the popup reads it again each time
        // it opens.
        SettingsStore().Edit().FileDoubleClickAction = setting;
        ListViewPopupPopup(form);
        EXPECT_FALSE(Action("ListMenuSwitch")->isVisible());
        EXPECT_EQ(popup->defaultAction(), expected ? Action(expected) : nullptr) << setting;
    }
}

// Moves the toolbar by code and through its popup items, and checks that the dock, floating state
// and visibility reach the settings store.
TEST_F(MainMenusTest, ToolbarDockAndVisibilityMirrorIntoTheSettings) {
    TMainForm& form = Make(false);
    TToolbar97* bar = MainToolbar(form);
    ASSERT_TRUE(bar);
    EXPECT_EQ(Action("ToolMenuFloating")->text(), QStringLiteral("Floating Toolbar"));
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Doubleclick To Make Floating..."));

    // Cleared first, so that the check after the move proves the move itself set it.
    SettingsStore().Modified = false;
    // Dock 2 is the bottom dock, which shows as ToolbarDock tdBottom and a checked DockToBottom1
    // item.
    bar->SetDockedTo(MainDock(form, 2));
    EXPECT_EQ(Settings().ToolbarDock, int(tdBottom));
    EXPECT_FALSE(Settings().ToolbarFloating);
    EXPECT_TRUE(Action("DockToBottom1")->isChecked());
    EXPECT_TRUE(SettingsStore().Modified);

    // While the settings are applied nothing flows back into them.
    SettingsStore().Modified = false;
    // With Applying set, moving or hiding the bar leaves ToolbarDock, ToolbarVisible and Modified
    // as they were.
    SettingsStore().Applying = true;
    bar->SetDockedTo(MainDock(form, 3));
    bar->setVisible(false);
    EXPECT_EQ(Settings().ToolbarDock, int(tdBottom));
    EXPECT_TRUE(Settings().ToolbarVisible);
    EXPECT_FALSE(SettingsStore().Modified);
    SettingsStore().Applying = false;
    // Applying is cleared before the bar is shown again, so this change is stored.
    bar->setVisible(true);

    // The popup's items dock and float it.
    Action("DockToRightSide1")->trigger();
    EXPECT_EQ(bar->DockedTo(), MainDock(form, 4));
    EXPECT_EQ(Settings().ToolbarDock, int(tdRight));
    Action("ToolMenuFloating")->trigger();
    EXPECT_TRUE(bar->Floating());
    EXPECT_TRUE(Settings().ToolbarFloating);
    EXPECT_EQ(Action("ToolMenuFloating")->text(), QStringLiteral("Dock Toolbar"));
    // The item text and the bar's tooltip both flip to the docking wording while the bar floats.
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Doubleclick Caption to Dock..."));
    // Docked again from the popup: to the dock it had, then floating anew.
    Action("ToolMenuFloating")->trigger();
    EXPECT_EQ(bar->DockedTo(), MainDock(form, 4));
    Action("ToolMenuFloating")->trigger();
    ASSERT_TRUE(bar->Floating());

    // The floating window's close box hides it, unchecks the View item and
    // stores the toolbar as hidden.
    SettingsStore().Modified = false;
    ASSERT_TRUE(bar->FloatParent());
    // Closing the floating window is what hides the bar here, not a call on the bar itself.
    bar->FloatParent()->close();
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(Action("ViewToolbar")->isChecked());
    EXPECT_FALSE(Settings().ToolbarVisible);
    EXPECT_TRUE(SettingsStore().Modified);
    Action("ViewToolbar")->trigger();
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(Settings().ToolbarVisible);

    // The status bar toggle stores its state too.
    Action("ViewStatusBar")->trigger();
    EXPECT_FALSE(form.statusBar()->isVisible());
    EXPECT_FALSE(Settings().ShowStatusBar);
}

// Checks toolbar and menu glyphs, the glyph given to a foreign menu, and how view styles and sort
// choices keep menu items and buttons checked together.
TEST_F(MainMenusTest, GlyphsHintsStylesAndSorting) {
    TMainForm& form = Make();
    // No desktop theme here: every button still has its glyph.
    for (const TMainToolbarItem& item : MainToolbarItems())
        if (item.Name) {
            QToolButton* button = MainToolbarButton(form, item.Name);
            ASSERT_TRUE(button);
            EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << item.Name;
        }
    // Menu items take the glyph of their row: a button's or a menu picture.
    for (QAction* top : form.menuBar()->actions())
        if (top->menu()) emit top->menu()->aboutToShow();
    for (const char* name : {"MenuSave", "MenuCatManager", "MenuTips", "MenuBackLevel"}) {
        ASSERT_TRUE(Action(name)) << name;
        EXPECT_FALSE(Action(name)->icon().isNull()) << name;
    }
    // A menu item with no matching button or picture keeps an empty icon.
    EXPECT_TRUE(Action("MenuCloseAll")->icon().isNull());
    EXPECT_EQ(Action("MenuSave")->statusTip(), QStringLiteral("Save Catalog"));
    // Another window's menu gets its glyphs before it shows.
    QWidget other;
    // A menu owned by another widget: polishing it gives the item named DiskUpdateMenu a glyph,
    // while an unnamed item gets none.
    auto* menu = new QMenu(&other);
    QAction* update = menu->addAction(QStringLiteral("Update This Disk"));
    update->setObjectName(QStringLiteral("DiskUpdateMenu"));
    QAction* plain = menu->addAction(QStringLiteral("Other"));
    menu->ensurePolished();
    EXPECT_FALSE(update->icon().isNull());
    EXPECT_TRUE(plain->icon().isNull());

    // View styles from the menu check their buttons.
    form.MenuViewStyles[vsIcon]->trigger();
    EXPECT_EQ(form.ListView->ViewStyle(), vsIcon);
    EXPECT_TRUE(MainToolbarButton(form, "ButtonLargeIcon")->isChecked());
    form.MenuViewStyles[vsReport]->trigger();
    EXPECT_TRUE(MainToolbarButton(form, "ButtonDetails")->isChecked());

    // Sort buttons and "Arrange by" items by level.
    TTreeNode* catalog = form.Nodes.Item(0);
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    EXPECT_EQ(Action("MenuSort1")->text(), QStringLiteral("Arrange by &Disk Name"));
    EXPECT_EQ(MainToolbarButton(form, "ButtonSort2")->toolTip(),
              QStringLiteral("Sort by Media Type"));
    TTreeNode* disk = catalog->Item(0);
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    EXPECT_EQ(Action("MenuSort1")->text(), QStringLiteral("Arrange by &Filename"));
    MainToolbarButton(form, "ButtonSort3")->click();
    // Sort keys are zero-based: the third button gives FileSortKey 2, and the sixth menu item
    // gives 5.
    EXPECT_EQ(form.SortState.FileSortKey, 2);
    EXPECT_TRUE(MainToolbarButton(form, "ButtonSort3")->isChecked());
    EXPECT_TRUE(Action("MenuSort3")->isChecked());
    Action("MenuSort6")->trigger();
    EXPECT_EQ(form.SortState.FileSortKey, 5);
    // Only the button for the current key stays checked, so choosing key 5 from the menu unchecks
    // button 3.
    EXPECT_FALSE(MainToolbarButton(form, "ButtonSort3")->isChecked());
    Action("MenuReverseSort")->trigger();
    EXPECT_TRUE(form.SortState.ReverseSort);
    EXPECT_TRUE(MainToolbarButton(form, "ButtonReverseSort")->isChecked());
    // Reverse sort is kept in step both ways: the menu checks the button and the button unchecks
    // the menu.
    MainToolbarButton(form, "ButtonReverseSort")->click();
    EXPECT_FALSE(form.SortState.ReverseSort);
    EXPECT_FALSE(Action("MenuReverseSort")->isChecked());
}

// Right-clicks a disk in the tree and checks, while the popup is open, that the disk is current
// and the tree has already been painted.
TEST_F(MainMenusTest, ARightClickedNodeIsSelectedAndPaintedBeforeItsPopupOpens) {
    TMainForm& form = Make();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    const QModelIndex index = form.TreeModel->IndexOf(disk);
    ASSERT_NE(form.SelectedNode(), disk);
    // Counts paint events reaching the tree's viewport from here on.
    TEventCounter paints(form.DBTree->viewport(), QEvent::Paint);
    QWidget* seen = nullptr;
    QModelIndex currentWhileOpen;
    int paintsWhenOpen = 0;
    QTimer watch;
    // Polls every 10 ms. At the first active popup it records the tree's current index and the
    // paint count, then closes the popup so the click can finish. The seen check makes later ticks
    // do nothing.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || seen) return;
        seen = popup;
        currentWhileOpen = form.DBTree->currentIndex();
        paintsWhenOpen = paints.Count;
        popup->close();
    });
    watch.start(10);
    // The click goes to the form's window, so the row's centre is mapped from viewport to form
    // coordinates.
    const QPoint at =
        form.DBTree->viewport()->mapTo(&form, form.DBTree->visualRect(index).center());
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
    // Waits up to 2000 ms for the watcher to see the popup.
    ASSERT_TRUE(WaitUntil([&] { return seen != nullptr; }, 2000));
    EXPECT_EQ(seen, TreeViewPopup(form));
    EXPECT_EQ(currentWhileOpen, index);
    EXPECT_GT(paintsWhenOpen, 0);
    // The click also makes the disk the listed node, not only the popup node.
    EXPECT_EQ(form.ListedNode, disk);
    EXPECT_EQ(PopupNode(form), disk);
    EXPECT_TRUE(Action("TreeMenuUpdateDisk")->isVisible());
}

// Paints the caption into a 400 by 24 image, active and inactive, and counts pure yellow pixels.
TEST_F(MainMenusTest, TheTitleBarCarriesTheMarkInYellowWhileActive) {
    TMainForm& form = Make(false);
    EXPECT_EQ(form.GradientColors(), 64);
    auto yellowPixels = [&](bool active) {
        QImage image(400, 24, QImage::Format_RGB32);
        QPainter painter(&image);
        form.PaintCaption(painter, image.rect(), active);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == qRgb(255, 255, 0);
        return count;
    };
    // More than 20 yellow pixels when active and none when inactive.
    EXPECT_GT(yellowPixels(true), 20);
    EXPECT_EQ(yellowPixels(false), 0);
    // The mark moves the text area past itself.
    QImage image(400, 24, QImage::Format_RGB32);
    QPainter painter(&image);
    QRect rect(0, 0, 400, 24);
    // OnGradientPaint returns true and moves the rectangle's left edge past 20 pixels, leaving
    // room for the mark.
    EXPECT_TRUE(form.OnGradientPaint(painter, rect, true));
    EXPECT_GT(rect.left(), 20);
}

// Width with no shortcut is the text advance plus 15, minus the '&' advance, plus 20. With a
// 30-pixel text and a 5-pixel '&' that gives 30+15-5+20 = 60. A shortcut replaces the 20 with its
// own advance plus 25. A height argument of 12 still gives 18, while 25 gives 25.
TEST(MenuMeasureTest, ShortcutsWidenItemsByTheirTextAnd25) {
    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 9));
    const QSize plain = MeasureMenuItem(metrics, QStringLiteral("&Open"), QString(), 12);
    const QSize withKey =
        MeasureMenuItem(metrics, QStringLiteral("&Open"), QStringLiteral("Ctrl+O"), 12);
    EXPECT_EQ(plain.width(), metrics.horizontalAdvance(QStringLiteral("&Open")) + 15 -
                                 metrics.horizontalAdvance(u'&') + 20);
    EXPECT_EQ(withKey.width() - plain.width(),
              metrics.horizontalAdvance(QStringLiteral("Ctrl+O")) + 25 - 20);
    EXPECT_EQ(plain.height(), 18);
    EXPECT_EQ(MeasureMenuItem(metrics, QStringLiteral("x"), QString(), 25).height(), 25);
}

} // namespace
