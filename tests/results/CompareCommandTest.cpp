// The main window's Compare with Media command through to the comparison
// window and its verbs.
#include "components/ExtListView.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "platform/FakeDrives.h"
#include "results/CompareForm.h"
#include "results/CompareWiring.h"
#include "results/UserList.h"
#include "results/UserListWiring.h"
#include "settings/Settings.h"
#include "support/ShellDouble.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// Catalogues folder into catalog with the program's scan tool, its settings
// kept below dir.
void Catalogue(const TTestDir& dir, const QString& catalog, const QString& folder) {
    // Points HOME and XDG_CONFIG_HOME below dir, so the scan tool's settings stay in the test
    // folder; stderr is shown if it fails.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.File("home"));
    env.insert("XDG_CONFIG_HOME", dir.File("home/.config"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/catscan/catscan"), {catalog, folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class CompareCommandTest : public TMainFormTest {
protected:
    // Order matters: the media is written and registered as a fake drive before it is catalogued.
    // The form is then built from that catalog. It must hold exactly one top node, whose first
    // child is selected and announced with DBTreeChange, so that the commands act on that disk.
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        m_media.Write("a/one.txt", "one");
        m_media.Write("two.txt", "two");
        m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        const QString catalog = m_dir.File("c.ctf");
        Catalogue(m_dir, catalog, m_media.Path());
        TMainForm& form = MakeForm({catalog});
        InstallCatalogCommands(&form);
        m_commands = InstallItemCommands(form);
        InstallCompareCommands(form);
        ASSERT_EQ(form.Nodes.Count(), 1);
        m_disk = form.Nodes.Item(0)->Item(0);
        form.DBTree->SetSelected(m_disk);
        form.DBTreeChange(nullptr, m_disk);
    }
    // Resets the hooks that tests replace before the base teardown, so a replacement never leaks
    // into a later test.
    void TearDown() override {
        ItemWindowHooks() = TItemWindowHooks{};
        UserListHooks() = TUserListHooks{};
        TMainFormTest::TearDown();
    }

    TTestDir m_media;
    TFakeDriveService m_drives;
    TItemCommands* m_commands = nullptr;
    TTreeNode* m_disk = nullptr;
};

TEST_F(CompareCommandTest, ComparesAndOffersTheVerbsOnlyForCatalogRecords) {
    m_media.Write("three.txt", "new");
    m_messages.Answer(mrOk); // the question
    std::vector<bool> enabled;
    // ButtonCompareClick returns only after the compare window closes, so the checks run from this
    // 5 ms timer once the window is visible, and it closes the window itself.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        // Only list 1, the same files, holds catalog records, so Properties is enabled there
        // alone.
        for (int list : {0, 1, 3}) {
            CompareForm->ShowList(list);
            enabled.push_back(CompareForm->BtnProperties->isEnabled());
        }
        // The verbs act on the window's focused record.
        CompareForm->ShowList(1);
        const auto* first = static_cast<TFileRecord*>(CompareForm->FocusedRecord());
        ASSERT_TRUE(first);
        // The View button resolves to the compare list, and its focused row (-1) is the record
        // just read.
        EXPECT_EQ(ItemWindowHooks().ListOfSender(CompareForm->BtnView),
                  CompareForm->CompareListView);
        EXPECT_EQ(GetListItemRecord(CompareForm->CompareListView, -1), first);
        CompareForm->BtnLocate->click();
        EXPECT_EQ(m_form->SelectedNode(), first->Node);
        CompareForm->close();
    });
    poll.start(5);
    m_commands->ButtonCompareClick();
    // New (three.txt) and same lists; no deleted list entries.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(CompareForm, nullptr);
}

// The compare window's popup, chosen with the mouse on a row, runs every
// verb on the record there; Ctrl+L adds the selected rows to the user list.
TEST_F(CompareCommandTest, PopupItemsAndKeysOfTheCompareLists) {
    m_media.Write("three.txt", "new");
    int properties = 0;
    TFileRecord* categorised = nullptr;
    // The hooks stand in for the dialogs: Properties counts calls and returns no edits, the
    // description assistant answers "described", and SetCategory records the file and checks it
    // came from the compare list.
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode*, TFileRecord*) {
        ++properties;
        return std::optional<TItemEdits>();
    };
    ItemWindowHooks().DescriptionAssistant = [](TTreeNode*, TFileRecord*, const QString&) {
        return std::optional<QString>(QStringLiteral("described"));
    };
    ItemWindowHooks().SetCategory = [&](TExtListView* list, TTreeNode*, TFileRecord* file) {
        EXPECT_EQ(list, CompareForm->CompareListView);
        categorised = file;
    };
    SyncItemCommandAvailability();
    TShellDouble shell;
    std::vector<QString> failures;
    // Failed steps are collected and compared to empty at the end, so that every failing step is
    // listed.
    auto check = [&](bool ok, const QString& what) {
        if (!ok) failures.push_back(what);
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        TCompareForm& f = *CompareForm;
        check(QTest::qWaitForWindowExposed(&f), "shown");
        QMenu* popup = f.CompareListPopup;
        QTreeView* view = f.CompareListView->DetailsView();
        // "New files" are no catalog records: no verb for them.
        f.ShowList(clNew);
        f.UpdateVerbs();
        check(!f.BtnSetCat->isEnabled() && !f.BtnAddList->isEnabled(), "verbs on new files");
        f.ShowList(clSame); // one.txt, two.txt
        check(f.BtnView->isEnabled() && !f.BtnExtract->isEnabled(),
              "a file: viewed, not extracted");
        // one and two are rows 0 and 1 of the same-files list.
        auto* one = static_cast<TFileRecord*>(f.Compare.Lists[clSame][0]);
        auto* two = static_cast<TFileRecord*>(f.Compare.Lists[clSame][1]);
        const struct {
            const char* Item;
            int Row;
            std::function<bool()> Done;
        } cases[] = {
            {"CompareEditDescMenu", 0,
             [&] { return RecordText(one->Description) == std::string_view("described"); }},
            {"ComparePropertiesMenu", 1, [&] { return properties == 1; }},
            {"CompareSetCatMenu", 1, [&] { return categorised == two; }},
            {"CompareLaunchMenu", 0,
             [&] { return shell.Opened == QStringList{m_media.File("a/one.txt")}; }},
            {"CompareExplorerMenu", 1,
             [&] {
                 // shell.Opened accumulates, so this expects Launch's earlier file first, then the
                 // folder holding two.txt, the media root.
                 return shell.Opened ==
                        QStringList{m_media.File("a/one.txt"), QDir::cleanPath(m_media.Path())};
             }},
            {"CompareAddListMenu", 0,
             [&] { return UserListForm && UserListForm->List == std::vector<TItemHeader*>{one}; }},
            {"CompareLocateMenu", 0, [&] { return m_form->SelectedNode() == one->Node; }},
        };
        for (const auto& c : cases) {
            // The selection is cleared and the row focused, so the verb acts on the clicked row
            // only.
            f.CompareListView->ClearSelection();
            f.CompareListView->FocusItem(c.Row, false);
            // The row's first cell centre is mapped from the viewport to window coordinates, which
            // mouseClick on windowHandle expects.
            const QPoint at = view->viewport()->mapTo(
                &f, view->visualRect(view->model()->index(c.Row, 0)).center());
            QTest::mouseClick(f.windowHandle(), Qt::RightButton, {}, at);
            if (!WaitUntil([&] { return popup->isVisible(); }, 2000)) {
                check(false, QString::fromLatin1(c.Item) + " popup");
                continue;
            }
            QAction* action = popup->findChild<QAction*>(QString::fromLatin1(c.Item));
            if (!action || !action->isEnabled()) {
                check(false, QString::fromLatin1(c.Item) + " enabled");
                // The popup is closed so the next right-click opens it afresh.
                popup->hide();
                continue;
            }
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
            check(WaitUntil(c.Done, 2000), QString::fromLatin1(c.Item));
        }
        // Ctrl+L from the list: both rows of "Same files" into the user list.
        f.CompareListView->SelectRange(0, 1);
        QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
        check(UserListForm && UserListForm->List == std::vector<TItemHeader*>{one, two}, "Ctrl+L");
        f.close();
    });
    poll.start(5);
    m_messages.Answer(mrOk); // the question
    m_commands->ButtonCompareClick();
    EXPECT_EQ(failures, std::vector<QString>());
    // The user list window opened by the verbs outlives the compare window and is deleted here.
    delete UserListForm;
}

// Each list shown gets columns wide enough for its rows in view: a list
// shown later is not cut to the widths of the list shown first.
TEST_F(CompareCommandTest, EachListShownFitsItsColumnsToItsRows) {
    InstallUserList(*m_form); // with the program's column layouts
    m_media.Write("n.txt", "new");
    std::vector<QString> cut;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        TCompareForm& f = *CompareForm;
        // "New files" has no descriptions; "Same files" has a long one.
        SetRecordText(static_cast<TFileRecord*>(f.Compare.Lists[clSame][0])->Description,
                      "A description of one.txt long enough to need a wide column");
        QAbstractItemView* view = f.CompareListView->DetailsView();
        // The new list is shown again after the same list, so a column left at the other list's
        // width is caught. Zero-width columns are skipped, and the others must reach the view's
        // size hint.
        for (int list : {clNew, clSame, clNew}) {
            QTest::mouseClick(f.TabSet, Qt::LeftButton, {}, f.TabSet->tabRect(list).center());
            for (int column = 0; column < view->model()->columnCount(); ++column)
                if (f.CompareListView->ColumnWidth(column) != 0 &&
                    f.CompareListView->ColumnWidth(column) < view->sizeHintForColumn(column))
                    cut.push_back(QStringLiteral("list %1 column %2").arg(list).arg(column));
        }
        f.close();
    });
    poll.start(5);
    m_messages.Answer(mrOk); // the question
    m_commands->ButtonCompareClick();
    EXPECT_EQ(cut, std::vector<QString>());
}

TEST_F(CompareCommandTest, NothingChangedIsSaidWithoutTheWindow) {
    // Two answers are queued: one for the question and one for the message that follows, since the
    // media is unchanged.
    m_messages.Answer(mrOk);
    m_messages.Answer(mrOk);
    m_commands->ButtonCompareClick();
    ASSERT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(m_messages.Shown()[1].Caption, "No changes detected");
}

} // namespace

namespace {

TEST_F(CompareCommandTest, ARunningSearchRefusesBeforeTheQuestion) {
    // Reset before the ASSERTs, so a failing ASSERT cannot leave the hook set.
    MainWindowHooks().SearchRunning = [] { return true; };
    m_messages.Answer(mrOk);
    m_commands->ButtonCompareClick();
    MainWindowHooks().SearchRunning = nullptr;
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Search in progress");
    EXPECT_EQ(CompareForm, nullptr);
}

} // namespace

namespace {

using CompareMountTest = TMainFormTest;

// A folder of a medium catalogued as a virtual disk, the medium mounted at
// another place since: the comparison, and Explorer, View and Launch from
// the compare window, all go to the folder where it is now.
TEST_F(CompareMountTest, CompareAndItsVerbsFollowTheMediumToItsNewMountPoint) {
    WriteRevisionMarker();
    m_dir.Write("then/docs/a/one.txt", "one");
    m_dir.Write("then/docs/two.txt", "two");
    const QString catalog = m_dir.File("c.ctf");
    Catalogue(m_dir, catalog, m_dir.File("then/docs"));
    // After the rename, the catalogued folder no longer exists at its old path.
    ASSERT_TRUE(QDir().rename(m_dir.File("then"), m_dir.File("now")));
    const QString now = m_dir.File("now");
    m_dir.Write("now/docs/three.txt", "new");
    TFakeDriveService drives;
    TFakeDrive& stick = drives.Add(now, TDriveKind::Fixed, 5);
    stick.Drive.Label = "Stick";
    stick.Drive.Serial = 0x5EED;
    TShellDouble shell;
    TMainForm& form = MakeForm({catalog});
    InstallCatalogCommands(&form);
    TItemCommands* commands = InstallItemCommands(form);
    InstallCompareCommands(form);
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    auto* record = static_cast<TDiskRecord*>(disk->Data);
    ASSERT_TRUE(record->KindFlags & kfVirtual);
    // The medium's label and serial, as the scan of the real stick gave them.
    record->VolumeLabel.Assign("Stick");
    record->SerialNumber = 0x5EED;
    record->MediaType = 5;
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    // With an external viewer set, View starts a program (shell.Started), while Launch and
    // Explorer open paths (shell.Opened).
    SettingsStore().Edit().UseExternalViewer = true;
    SettingsStore().Edit().ExternalViewer = "/usr/bin/some-viewer";

    QStringList fresh, same;
    int deleted = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        TCompareForm& f = *CompareForm;
        for (const TMediaFileRecord& r : f.Compare.NewFiles)
            fresh << QString::fromStdString(r.Name);
        deleted = f.Compare.Count(clDeleted);
        f.ShowList(clSame);
        for (int row = 0; row < f.Compare.Count(clSame); ++row)
            same << f.CellText(row, 0);
        // Rows are picked by name, since the expected order is checked only after the window
        // closes.
        f.CompareListView->FocusItem(int(same.indexOf("two.txt")), false);
        f.UpdateVerbs();
        f.BtnLaunch->click();
        f.BtnView->click();
        f.CompareListView->FocusItem(int(same.indexOf("one.txt")), false);
        f.BtnExplorer->click();
        f.close();
    });
    poll.start(5);
    m_messages.Answer(mrOk); // the question
    commands->ButtonCompareClick();
    EXPECT_EQ(fresh, QStringList{"three.txt"});
    EXPECT_EQ(same, (QStringList{"one.txt", "two.txt"}));
    EXPECT_EQ(deleted, 0);
    // Launch opens two.txt, and Explorer on one.txt opens its folder a.
    EXPECT_EQ(shell.Opened, (QStringList{now + "/docs/two.txt", now + "/docs/a"}));
    ASSERT_EQ(shell.Started.size(), 1u);
    EXPECT_EQ(shell.Started[0].second, QStringList{now + "/docs/two.txt"});
    // This fixture's teardown does not reset the item window hooks, so the test does it.
    ItemWindowHooks() = TItemWindowHooks{};
}

} // namespace
