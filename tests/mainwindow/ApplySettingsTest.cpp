/*
 * Tests ApplySettings, which carries a settings store onto the program: the temporary and catalog
 * folders, the main toolbar's layout, button size, dock and visibility, the status bar, the
 * parent-folder row of the list and the fonts. Each test edits m_store->Edit(), clears Modified
 * where it matters, calls ApplySettings and checks both the widgets and Settings(). Folder
 * fallbacks made while applying mark the store modified, while toolbar events caused by the apply
 * do not; moves made afterwards are written back into the settings. Applying is false again once
 * the call returns.
 */
#include "SettingsTestSupport.h"

#include <QDir>
#include <QStatusBar>

namespace {

using ApplySettingsTest = TSettingsWindowTest;

} // namespace

// Three cases: both folders exist, so each only gains a trailing slash; an empty temporary folder
// gives one message and the default; a missing folder for both gives two messages, temporary
// first, and both defaults.
TEST_F(ApplySettingsTest, MissingFoldersFallBackWithAMessageAndFoldersEndInASlash) {
    const QString existing = m_dir.Path();
    struct Case {
        QString temp, catalogs;
        QStringList messages;
        QString tempAfter, catalogsAfter;
    } cases[] = {
        {existing, existing, {}, existing + "/", existing + "/"},
        {QString(),
         existing + "/",
         {"Folder \"\", set as temporary folder for extracting files does not exist!\r"
          "Reverting to default temporary folder."},
         DefaultTempFolder(),
         existing + "/"},
        {existing + "/gone",
         existing + "/gone",
         {"Folder \"" + existing +
              "/gone\", set as temporary folder for extracting files does "
              "not exist!\rReverting to default temporary folder.",
          "Folder \"" + existing +
              "/gone\", set as default folder for catalog storage does not "
              "exist!\rReverting to default catalog folder."},
         DefaultTempFolder(),
         QDir(DefaultCatalogFolder()).path() + "/"},
    };
    for (const Case& c : cases) {
        m_messages.Clear();
        m_store->Edit().TempFolder = c.temp;
        m_store->Edit().CatalogFolder = c.catalogs;
        m_store->Modified = false;
        // One OK answer is queued for each expected message, so every message box returns.
        for (int i = 0; i < c.messages.size(); ++i)
            m_messages.Answer(mrOk);
        // Called with a null form, so only the folder checks are looked at here.
        ApplySettings(*m_store, nullptr);
        EXPECT_EQ(m_messages.Texts(), c.messages) << c.temp.toStdString();
        for (const TMessageRequest& shown : m_messages.Shown())
            EXPECT_EQ(shown.Caption, "Invalid folder");
        EXPECT_EQ(Settings().TempFolder, c.tempAfter);
        EXPECT_EQ(Settings().CatalogFolder, c.catalogsAfter);
        // Modified is set even in the first case, where only a slash was added.
        EXPECT_TRUE(m_store->Modified) << "a changed folder is saved at the next save point";
        EXPECT_FALSE(m_store->Applying);
    }
}

TEST_F(ApplySettingsTest, ToolbarLayoutAndButtonSizes) {
    TMainForm& form = MakeSettingsForm();
    TToolbar97* bar = MainToolbar(form);
    // button, separator, button, divider, separator, button
    std::vector<TToolbarEntry> layout = {{tekButton, 1},  {tekSeparator, 0}, {tekButton, 2},
                                         {tekDivider, 0}, {tekSeparator, 0}, {tekButton, 3}};
    // Entries after the divider are the unused ones, so only button 1, a separator and button 2
    // are shown; the separator after the divider is not.
    for (const TMainToolbarItem& item : MainToolbarItems()) // the rest unused
        if (item.Name && item.Tag > 3) layout.push_back({tekButton, item.Tag});
    m_store->Edit().ToolbarEntries = layout;
    for (const int size : {7, 0}) {
        m_store->Edit().ButtonSize = size;
        ApplySettings(*m_store, &form);
        ApplySettings(*m_store, &form); // twice: no separator is left over
        EXPECT_EQ(Shown(bar), (QStringList{"ButtonNew", "|", "ButtonOpen"}));
        EXPECT_EQ(bar->findChildren<TToolbarSep97*>().size(), 1);
        // Button size 7 gives 35-pixel square buttons, size 0 gives 21 pixels.
        const int side = size == 7 ? 35 : 21;
        for (QToolButton* button :
             bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_EQ(button->size(), QSize(side, side)) << button->objectName().toStdString();
    }
    m_store->Edit().OldStyleButtons = true;
    ApplySettings(*m_store, &form);
    // Old-style buttons turn auto-raise off.
    EXPECT_FALSE(MainToolbarButton(form, "ButtonNew")->autoRaise());
}

TEST_F(ApplySettingsTest, ToolbarEventsWhileApplyingLeaveTheSettingsAlone) {
    TMainForm& form = MakeSettingsForm();
    TToolbar97* bar = MainToolbar(form);
    m_store->Edit().ToolbarDock = tdBottom;
    m_store->Edit().ToolbarVisible = false;
    m_store->Edit().ShowStatusBar = false;
    m_store->Modified = false;
    ApplySettings(*m_store, &form);
    // tdBottom places the bar in main dock 2; the bar moves and hides, yet Modified stays false.
    EXPECT_EQ(bar->DockedTo(), MainDock(form, 2));
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(form.statusBar()->isVisible());
    EXPECT_FALSE(m_store->Modified);

    m_store->Edit().ToolbarFloating = true;
    m_store->Edit().ToolbarVisible = true;
    m_store->Modified = false;
    ApplySettings(*m_store, &form);
    EXPECT_TRUE(bar->Floating());
    EXPECT_TRUE(bar->Visible());
    EXPECT_FALSE(m_store->Modified);

    // The user's own moves are kept in the settings.
    bar->SetDockedTo(MainDock(form, 4));
    // A dock change made after applying is written back: dock 4 reads as tdRight, and floating is
    // cleared.
    EXPECT_TRUE(m_store->Modified);
    EXPECT_FALSE(Settings().ToolbarFloating);
    EXPECT_EQ(Settings().ToolbarDock, tdRight);
    m_store->Modified = false;
    bar->setVisible(false);
    EXPECT_TRUE(m_store->Modified);
    EXPECT_FALSE(Settings().ToolbarVisible);
}

TEST_F(ApplySettingsTest, TheParentRowTogglesAtOnceAndTheListStaysSorted) {
    TMainForm& form = MakeSettingsForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    TTreeNode* alpha = Child(form.Nodes.Item(0)->Item(0), "Alpha");
    form.DBTree->SetSelected(alpha);
    // Alpha's listing has four rows, the first being "..".
    const QStringList withParent = Column(0);
    ASSERT_EQ(withParent.size(), 4);
    ASSERT_EQ(withParent[0], "..");

    m_store->Edit().ShowParentFolderItem = false;
    ApplySettings(*m_store, &form);
    // Hiding the parent row drops only the first row; the remaining order stays as it was.
    EXPECT_EQ(Column(0), withParent.mid(1));
    EXPECT_FALSE(form.ParentItemShown);

    m_store->Edit().ShowParentFolderItem = true;
    ApplySettings(*m_store, &form);
    EXPECT_EQ(Column(0), withParent);
    EXPECT_TRUE(form.ParentItemShown);
    EXPECT_EQ(form.ListView->ItemCount(), 4);
}

TEST_F(ApplySettingsTest, FontsReachTheTreeTheListAndTheOtherWindows) {
    TMainForm& form = MakeSettingsForm();
    QFont seen;
    ApplySettingsHooks().SearchWindow = [&](const TSettings&, const QFont& font) { seen = font; };
    // A negative height of -21 becomes a pixel size of 21, -17 becomes 17.
    m_store->Edit().FontSlots[fsTreeFont] = TFontSetting{1, -21, fsItalic, "DejaVu Serif"};
    m_store->Edit().FontSlots[fsListFont] = TFontSetting{1, -17, fsBold, "DejaVu Sans"};
    ApplySettings(*m_store, &form);
    EXPECT_EQ(form.DBTree->font().pixelSize(), 21);
    EXPECT_TRUE(form.DBTree->font().italic());
    EXPECT_EQ(form.ListView->font().pixelSize(), 17);
    EXPECT_TRUE(form.ListView->font().bold());
    // The search window hook receives the list font.
    EXPECT_EQ(seen.pixelSize(), 17);

    // An unused custom font gives way to the default, which is never empty.
    InstallDefaultFontProvider();
    // With UseCustom at 0 the list font comes from DefaultFont for that slot; the provider is
    // reset at the end.
    m_store->Edit().FontSlots[fsListFont].UseCustom = 0;
    for (int slot = 0; slot < FontSlotCount; ++slot)
        EXPECT_FALSE(DefaultFont(slot).Name.isEmpty()) << slot;
    ApplySettings(*m_store, &form);
    EXPECT_EQ(form.ListView->font().family(), FontFromSetting(DefaultFont(fsListFont)).family());
    SetDefaultFontProvider({});
}
