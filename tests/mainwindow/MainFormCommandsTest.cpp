// The catalog commands hosted by the main window itself.
#include "mainwindow/MainFormCommands.h"
#include "MainFormTestSupport.h"
#include "components/MRUFileList.h"
#include "mainwindow/CatalogCommands.h"

#include <QMenu>

namespace {

QAction* FindAction(QObject* root, const char* name) {
    return root->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(TMainFormTest, CatalogCommandsWorkInTheMainWindow) {
    WriteRevisionMarker();
    const QString file = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    TMainForm& form = MakeForm({file}, false);
    TCatalogCommands* commands = InstallCatalogCommands(&form);
    ASSERT_NE(commands, nullptr);
    form.AppIdle(); // opens the command-line catalog: it joins the recent list
    ASSERT_EQ(form.Nodes.Count(), 1);
    ASSERT_NE(commands->RecentList(), nullptr);
    EXPECT_EQ(commands->RecentList()->Items(), QStringList({file}));

    // The File menu holds the entries with their tags; the command states reach them.
    for (const char* name : {"MenuNewCat", "MenuOpen", "MenuSave", "MenuSaveAs", "MenuClose",
                             "MenuCloseAll", "MenuRenameItem", "MenuCatalogInfo"})
        ASSERT_NE(FindAction(&form, name), nullptr) << name;
    EXPECT_EQ(FindAction(&form, "MenuSaveAs")->property("Tag").toInt(), 2);
    form.UpdateCommands(255);
    EXPECT_TRUE(FindAction(&form, "MenuCloseAll")->isEnabled());
    EXPECT_FALSE(FindAction(&form, "MenuCatalogInfo")->isEnabled()); // no properties dialog yet

    // Rename the disk in place.
    TTreeNode* catalog = form.Nodes.Item(0);
    TTreeNode* disk = catalog->Item(0);
    form.DBTree->SetSelected(disk);
    commands->MenuRenameItemClick({TSenderKind::MenuItem, 1});
    EXPECT_TRUE(TypeLabel(form.DBTree, "Renamed"));
    EXPECT_EQ(disk->Text(), "Renamed");
    EXPECT_TRUE(static_cast<TCatalogRecord*>(catalog->Data)->Modified);

    // Save through the menu: the catalog has a file, so nothing is asked.
    FindAction(&form, "MenuSave")->trigger();
    EXPECT_FALSE(static_cast<TCatalogRecord*>(catalog->Data)->Modified);
    EXPECT_TRUE(m_messages.Dialogs().empty());

    // Remove the disk from the list of the catalog.
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    ASSERT_EQ(form.ListItems.size(), 1u);
    form.ListView->FocusItem(0, false);
    m_messages.Answer(mrOk);
    commands->ListMenuDeleteDiskClick();
    EXPECT_EQ(catalog->Count(), 0);
    EXPECT_EQ(form.ListView->ItemCount(), 0);
    EXPECT_TRUE(static_cast<TCatalogRecord*>(catalog->Data)->Modified);

    // Close all, not saving.
    m_messages.Answer(mrOk);
    m_messages.Answer(mrNo);
    FindAction(&form, "MenuCloseAll")->trigger();
    EXPECT_EQ(form.Nodes.Count(), 0);
    EXPECT_FALSE(FindAction(&form, "MenuCloseAll")->isEnabled());
}
