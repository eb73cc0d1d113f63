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

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QToolButton>

namespace {

class CompareCommandTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        m_media.Write("a/one.txt", "one");
        m_media.Write("two.txt", "two");
        m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        const QString catalog = m_dir.File("c.ctf");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.File("home"));
        env.insert("XDG_CONFIG_HOME", m_dir.File("home/.config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/catscan/catscan"),
                {catalog, m_media.Path()});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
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
