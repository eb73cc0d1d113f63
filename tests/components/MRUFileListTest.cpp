/*
 * Tests the most-recently-used file list: ordering and trimming names, deciding when two names are
 * the same file, putting its entries into a file menu, a sub-menu or a menu bar, shortening long
 * paths for captions, and saving to and loading from the registry. Each test runs over a registry
 * file in its own temporary folder, set in the fixture's constructor and cleared in its
 * destructor. Most tests turn AutoSave off so that only the registry test writes values.
 */
#include "components/MRUFileList.h"
#include "platform/Registry.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Collects the texts of actions carrying the Tag property MRUItemTag, writing "-" for a separator;
// the menu's other actions are skipped.
QStringList TaggedTexts(const QWidget* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (action->property("Tag").toInt() == MRUItemTag) {
            // A separator is a bare line, never a heading with a text.
            EXPECT_TRUE(!action->isSeparator() || action->text().isEmpty());
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    return texts;
}

// A list over a private registry file, kept out of the registry unless a
// test asks for it.
struct TListFixture : ::testing::Test {
    TTestDir dir;
    // Points the registry at a file in the test folder before any list is built, so the list's
    // reads and writes go to that file.
    TListFixture() { SetRegistryFile(dir.File("registry.conf")); }
    // Detaching the registry happens in the destructor body, before the dir member is destroyed
    // with its folder.
    ~TListFixture() override { SetRegistryFile({}); }
    // Creates a file holding "x" and returns its path, for tests that need names to exist on disk.
    QString Touch(const QString& name) { return dir.Write(name, "x"); }
};

using MRUFileList = TListFixture;

} // namespace

TEST_F(MRUFileList, AddMovesKnownNamesAndTrimsNewOnes) {
    TMRUFileList list;
    list.AutoSave = false;
    // Limit of four names; AddItem puts each name at the top.
    list.SetMaximum(4);
    for (const char* name : {"/d/a.ctf", "/d/b.ctf", "/d/c.ctf"})
        list.AddItem(0, name);
    EXPECT_EQ(list.Items(), QStringList({"/d/c.ctf", "/d/b.ctf", "/d/a.ctf"}));

    // A name at position 2 moves to the top, not duplicated, nothing dropped.
    list.AddItem(0, "/d/a.ctf");
    EXPECT_EQ(list.Items(), QStringList({"/d/a.ctf", "/d/c.ctf", "/d/b.ctf"}));

    list.AddItem(0, "/d/d.ctf");
    list.AddItem(0, "/d/e.ctf"); // the fifth drops the oldest
    EXPECT_EQ(list.Items(), QStringList({"/d/e.ctf", "/d/d.ctf", "/d/a.ctf", "/d/c.ctf"}));

    // Lowering the maximum cuts the list at once, keeping the two newest names.
    list.SetMaximum(2);
    EXPECT_EQ(list.Items(), QStringList({"/d/e.ctf", "/d/d.ctf"}));
    list.RemoveItem("/d/e.ctf");
    // Removing a name not in the list leaves the list unchanged.
    list.RemoveItem("/d/none.ctf");
    EXPECT_EQ(list.Items(), QStringList({"/d/d.ctf"}));
}

// Existing files compare by canonical path: lower and upper are different files here, while the
// link and the "./" form both resolve to lower and move it up, keeping its first spelling.
// gone.ctf does not exist, so its two spellings compare after cleaning; the plain one matches and
// the earlier "gone/.." spelling stays.
TEST_F(MRUFileList, SameFileOnlyByCanonicalPath) {
    const QString lower = Touch("cat.ctf");
    const QString upper = Touch("CAT.ctf");
    ASSERT_TRUE(QFile::link(lower, dir.File("link.ctf")));

    TMRUFileList list;
    list.AutoSave = false;
    list.AddItem(0, lower);
    list.AddItem(0, upper); // another file on a case-sensitive system
    EXPECT_EQ(list.Items().size(), 2);
    list.AddItem(0, dir.File("link.ctf"));
    list.AddItem(0, dir.Path() + "/./cat.ctf");
    list.AddItem(0, dir.Path() + "/./gone/../gone.ctf");
    list.AddItem(0, dir.Path() + "/gone.ctf"); // missing files compare cleaned
    EXPECT_EQ(list.Items(), QStringList({dir.Path() + "/./gone/../gone.ctf", lower, upper}));
}

TEST_F(MRUFileList, EntriesFollowTheFileMenuItems) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    file->addAction("&New");
    file->addAction("E&xit");

    TMRUFileList list;
    list.AutoSave = false;
    list.SetMaxCaptionWidth(0);
    list.SetFileMenu(file);
    EXPECT_TRUE(TaggedTexts(file).isEmpty()); // no separator for an empty list

    std::vector<int> created; // every rebuild makes every entry anew
    list.OnCreateMenuItem = [&](QObject* sender, TMRUMenuItem* item) {
        EXPECT_EQ(sender, &list);
        created.push_back(item->Number);
    };
    list.AddItem(0, "/d/a&b.ctf");
    list.AddItem(0, "/d/new.ctf");
    // The first AddItem builds entry 1; the second rebuilds both entries, giving 1, then 1 and 2.
    EXPECT_EQ(created, std::vector<int>({1, 1, 2}));
    list.OnCreateMenuItem = nullptr;
    // The separator and the two entries come after the menu's own two actions.
    ASSERT_EQ(file->actions().size(), 5);
    EXPECT_TRUE(file->actions()[2]->isSeparator());
    // Captions double each & so it shows literally, while FullCaption keeps the single & of the
    // file name.
    EXPECT_EQ(TaggedTexts(file), QStringList({"-", "&1 /d/new.ctf", "&2 /d/a&&b.ctf"}));
    auto* second = qobject_cast<TMRUMenuItem*>(file->actions()[4]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FullCaption, "&2 /d/a&b.ctf");

    // Sub-menu: one item in the file menu, the entries inside it.
    list.SetUseSubmenu(true);
    // In sub-menu mode the file menu holds only a tagged separator and one "Reopen" item whose
    // menu has the entries.
    QStringList tagged = TaggedTexts(file);
    ASSERT_EQ(tagged, QStringList({"-", "Reopen"}));
    QMenu* sub = file->actions().last()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(TaggedTexts(sub), QStringList({"&1 /d/new.ctf", "&2 /d/a&&b.ctf"}));

    // Without items of its own, the entries go ahead of the file menu.
    list.SetUseSubmenu(false);
    QMenu* recent = bar.addMenu("&Recent");
    // recent has no actions of its own, so the entries go into the menu bar ahead of its menu
    // action and leave the file menu.
    list.SetFileMenu(recent);
    EXPECT_TRUE(TaggedTexts(file).isEmpty());
    EXPECT_EQ(TaggedTexts(&bar), QStringList({"-", "&1 /d/new.ctf", "&2 /d/a&&b.ctf"}));
    EXPECT_EQ(bar.actions().last(), recent->menuAction());

    delete recent;
    // Deleting the menu clears FileMenu, and a later AddItem has no menu to rebuild.
    EXPECT_EQ(list.FileMenu(), nullptr);
    list.AddItem(0, "/d/later.ctf"); // no menu: nothing to rebuild, no crash
}

TEST_F(MRUFileList, ClickReportsTheEntry) {
    QMenu file;
    file.addAction("&Open");
    TMRUFileList list;
    list.AutoSave = false;
    list.SetFileMenu(&file);
    list.AddItem(0, "/d/a.ctf");
    list.AddItem(0, "/d/b.ctf");

    QStringList clicked;
    list.OnMRUItemClick = [&](QObject*, const QString& name) { clicked << name; };
    list.RemoveOnClick = false;
    // The last action is entry 2; with RemoveOnClick false the handler gets the full name and the
    // list keeps it.
    file.actions().last()->trigger(); // "&2 /d/a.ctf"
    EXPECT_EQ(clicked, QStringList({"/d/a.ctf"}));
    EXPECT_EQ(list.Items().size(), 2);

    list.RemoveOnClick = true;
    // With RemoveOnClick true the clicked name leaves the list and the menu keeps two tagged
    // actions: the separator and one entry.
    file.actions()[2]->trigger(); // "&1 /d/b.ctf"
    EXPECT_EQ(clicked, QStringList({"/d/a.ctf", "/d/b.ctf"}));
    EXPECT_EQ(list.Items(), QStringList({"/d/a.ctf"}));
    EXPECT_EQ(TaggedTexts(&file).size(), 2);
    // Runs pending deferred deletions before the test's objects are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MRUFileList, LongPathsLoseLeadingFoldersToFit) {
    const QFontMetrics metrics(QApplication::font("QMenu"));
    const QString name = "/home/somebody/catalogs/collections/older/backups/archive-disks.ctf";
    // MinimizeName drops leading folders and puts "/.../" in their place until the text's advance
    // is at most 250 pixels, keeping the final name.
    const QString shortened = MinimizeName(name, metrics, 250);
    EXPECT_LE(metrics.horizontalAdvance(shortened), 250);
    EXPECT_TRUE(shortened.startsWith("/.../")) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith("/archive-disks.ctf"));
    EXPECT_EQ(MinimizeName(name, metrics, 100000), name);
    // Folders go first, then the marker; the name itself is never cut.
    EXPECT_EQ(MinimizeName("/a/b/c/name.ctf", metrics, 1), "name.ctf");
    // At width 1 nothing fits, and the bare name comes back even though it is wider than the
    // limit.
    EXPECT_EQ(MinimizeName("name.ctf", metrics, 1), "name.ctf");

    // At exactly the width of "/.../c/name.ctf" that form fits, so only a and b are dropped.
    const int xWidth = metrics.horizontalAdvance("/.../c/name.ctf");
    EXPECT_EQ(MinimizeName("/a/b/c/name.ctf", metrics, xWidth), "/.../c/name.ctf");

    QMenu file;
    file.addAction("&Open");
    TMRUFileList list;
    list.AutoSave = false;
    list.SetMaxCaptionWidth(250);
    list.SetFileMenu(&file);
    list.AddItem(0, name);
    // The name is shortened to the caption width first; the "&1 " prefix is put in front
    // afterwards.
    EXPECT_EQ(TaggedTexts(&file).last(), "&1 " + shortened);
}

TEST_F(MRUFileList, RegistryKeepsTheOrderAndOnlyTheEntries) {
    // Writes twelve values, F0 to F11, straight into the list's key.
    const QString key = QString::fromLatin1(SettingsKey);
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(key + "\\MRUList", true));
        for (int i = 0; i < 12; ++i)
            reg.WriteString(QStringLiteral("F%1").arg(i), QStringLiteral("/d/%1.ctf").arg(i));
        ASSERT_TRUE(reg.Flush());
    }
    {
        TMRUFileList list;
        list.AutoSaveName = key;
        list.AutoSaveKey = "MRUList";
        list.SetMaximum(4);
        // Load reads all twelve names even though the maximum is four.
        list.Load();
        ASSERT_EQ(list.Items().size(), 12); // not cut on load
        EXPECT_EQ(list.Items()[2], "/d/2.ctf");
        EXPECT_EQ(list.Items()[10], "/d/10.ctf");
        // Maximum 3 cuts the list to three; leaving the block destroys the list, which saves, and
        // the key then holds only F0 to F2, so the values F3 to F11 are gone.
        list.SetMaximum(3);
    } // saved here
    TRegistryEx reg;
    ASSERT_TRUE(reg.OpenKey(key + "\\MRUList", false));
    QStringList names = reg.GetValueNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"F0", "F1", "F2"}));
    EXPECT_EQ(reg.ReadString("F1"), "/d/1.ctf");

    // No key names: nothing read, nothing written.
    TMRUFileList quiet;
    quiet.AutoSaveName.clear();
    quiet.Load();
    EXPECT_TRUE(quiet.Items().isEmpty());
}
