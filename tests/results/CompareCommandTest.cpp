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
#include "settings/Settings.h"
#include "support/ShellDouble.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QToolButton>

namespace {

// Catalogues folder into catalog with the program's scan tool, its settings
// kept below dir.
void Catalogue(const TTestDir& dir, const QString& catalog, const QString& folder) {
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
    void TearDown() override {
        ItemWindowHooks() = TItemWindowHooks{};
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
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CompareForm || !CompareForm->isVisible()) return;
        poll.stop();
        for (int list : {0, 1, 3}) {
            CompareForm->ShowList(list);
            enabled.push_back(CompareForm->BtnProperties->isEnabled());
        }
        // The verbs act on the window's focused record.
        CompareForm->ShowList(1);
        const auto* first = static_cast<TFileRecord*>(CompareForm->FocusedRecord());
        ASSERT_TRUE(first);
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

TEST_F(CompareCommandTest, NothingChangedIsSaidWithoutTheWindow) {
    m_messages.Answer(mrOk);
    m_messages.Answer(mrOk);
    m_commands->ButtonCompareClick();
    ASSERT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(m_messages.Shown()[1].Caption, "No changes detected");
}

} // namespace

namespace {

TEST_F(CompareCommandTest, ARunningSearchRefusesBeforeTheQuestion) {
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
    EXPECT_EQ(shell.Opened, (QStringList{now + "/docs/two.txt", now + "/docs/a"}));
    ASSERT_EQ(shell.Started.size(), 1u);
    EXPECT_EQ(shell.Started[0].second, QStringList{now + "/docs/two.txt"});
    ItemWindowHooks() = TItemWindowHooks{};
}

} // namespace
