// The main window driven through the event loop, as a user drives it: what
// the user clicked is painted at once, not only when some later event
// happens to repaint the window.
#include "MainFormTestSupport.h"

#include "components/WaitForms.h"
#include "core/CatalogTestSupport.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/IdleHandler.h"
#include "platform/Seams.h"
#include "platform/gui/WidgetMessages.h"
#include "support/EventCounter.h"
#include "support/PrivateTemp.h"
#include "support/RealWaitWindows.h"
#include "support/WaitUntil.h"

#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// The Esc key read from the events, as main() installs it.
class TRealKeyState {
public:
    TRealKeyState() { SetKeyState(&m_keys); }
    ~TRealKeyState() { SetKeyState(nullptr); }

private:
    TEventKeyState m_keys;
};

// Writes a catalog of many disks, each with folders and files, so that
// opening it keeps the program busy for a noticeable moment.
QString WriteLargeCatalog(const QString& fileName, const std::string& name) {
    const TCatalogHooks saved = CatalogHooks();
    TTreeNodes tree;
    CatalogHooks() = TCatalogHooks{};
    CatalogHooks().Tree = &tree;
    TCatalogRecord* cat = NewCatalogRecord();
    TTreeNode* catNode = tree.AddChild(nullptr, name, cat);
    cat->Node = catNode;
    for (int d = 0; d < 300; ++d) {
        TDiskRecord* disk = NewDiskRecord();
        disk->VolumeLabel.Assign("LABEL");
        TTreeNode* diskNode = tree.AddChild(catNode, "Disk " + std::to_string(d), disk);
        disk->Node = diskNode;
        for (int f = 0; f < 30; ++f) {
            TFolderRecord* folder = NewFolderRecord();
            folder->Attributes = 0x10;
            TTreeNode* node = tree.AddChild(diskNode, "Folder " + std::to_string(f), folder);
            folder->Node = node;
            folder->DiskNode = diskNode;
            TFileRecord* file = NewFileRecord("file.txt");
            file->Node = node;
            folder->Next = file;
            folder->FileCount = 1;
        }
    }
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks() = saved;
    return fileName;
}

// A catalog of one disk of tops top folders, each holding subs subfolders
// of two subfolders each, no files.
QString WriteNestedCatalog(const QString& fileName, int tops, int subs) {
    const TCatalogHooks saved = CatalogHooks();
    {
        TCatalogTree t;
        TTreeNode* cat = t.NewCatalog("Nested");
        TTreeNode* disk = t.AddDisk(cat, "Disk");
        for (int i = 0; i < tops; ++i) {
            TTreeNode* top = t.AddFolder(disk, "Top " + std::to_string(i));
            for (int j = 0; j < subs; ++j) {
                TTreeNode* sub = t.AddFolder(top, "Sub " + std::to_string(j));
                t.AddFolder(sub, "a");
                t.AddFolder(sub, "b");
            }
        }
        WriteCatalogFile(cat, fileName, false);
    }
    CatalogHooks() = saved;
    return fileName;
}

// The catalog files a running program holds open (it keeps each open
// catalog's file open to load folders on demand).
QStringList OpenCatalogFiles(qint64 pid) {
    QStringList files;
    QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::Files | QDir::System);
    while (it.hasNext()) {
        const QString target = QFileInfo(it.next()).symLinkTarget();
        if (target.endsWith(QStringLiteral(".ctf"))) files << QFileInfo(target).fileName();
    }
    files.sort();
    return files;
}

} // namespace

TEST_F(TMainFormTest, ClickedNodesAndTheirListsArePaintedBeforeTheNextIdlePass) {
    WriteRevisionMarker();
    TRealWaitWindows waitWindows;
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    QTest::qWait(50);

    QWidget* tree = form.DBTree->viewport();
    QWidget* list = form.ListView->DetailsView()->viewport();
    for (const std::string name : {"Disk one", "Beta", "Alpha", "Disk one", "Gamma"}) {
        SCOPED_TRACE(name);
        TTreeNode* node = name == "Disk one" ? disk : Child(disk, name);
        ASSERT_NE(node, nullptr);
        const QModelIndex index = form.TreeModel->IndexOf(node);
        TEventCounter treePaints(tree, QEvent::Paint), listPaints(list, QEvent::Paint);
        const int passes = form.IdleHandler()->Passes();
        QTest::mouseClick(tree, Qt::LeftButton, {}, form.DBTree->visualRect(index).center());

        // The next idle pass comes after the queue ran empty: by then the
        // window has acted on the click and painted it.
        ASSERT_TRUE(WaitUntil([&] { return form.IdleHandler()->Passes() > passes; }, 2000));
        EXPECT_EQ(form.DBTree->currentIndex(), index);
        EXPECT_EQ(form.ListedNode, node);
        EXPECT_EQ(form.ListView->DetailsView()->model()->rowCount(), int(form.ListItems.size()));
        EXPECT_TRUE(WaitUntil([&] { return treePaints.Count > 0 && listPaints.Count > 0; }, 1000));
    }

    // A key move refills the list after the delay; that refill paints too.
    form.DBTree->setFocus();
    TEventCounter listPaints(list, QEvent::Paint);
    QTest::keyClick(form.DBTree, Qt::Key_Up);
    ASSERT_TRUE(WaitUntil([&] { return form.ListedNode == Child(disk, "Beta"); }, 3000));
    const int passes = form.IdleHandler()->Passes();
    ASSERT_TRUE(WaitUntil([&] { return form.IdleHandler()->Passes() > passes; }, 2000));
    EXPECT_TRUE(WaitUntil([&] { return listPaints.Count > 0; }, 1000));
    EXPECT_TRUE(m_messages.Shown().empty());
}

TEST_F(TMainFormTest, ARightClickedNodeIsShownSelectedWhileItsPopupIsOpen) {
    WriteRevisionMarker();
    TRealWaitWindows waitWindows;
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    InstallDiskCommands(form); // the disk node's popup
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(50);
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    const QModelIndex index = form.TreeModel->IndexOf(disk);
    ASSERT_NE(form.SelectedNode(), disk);

    TEventCounter treePaints(form.DBTree->viewport(), QEvent::Paint);
    bool popupSeen = false, paintedWhileOpen = false;
    QModelIndex currentWhileOpen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || popupSeen) return;
        popupSeen = true;
        currentWhileOpen = form.DBTree->currentIndex();
        paintedWhileOpen = WaitUntil([&] { return treePaints.Count > 0; }, 1000);
        popup->close();
    });
    watch.start(10);
    // Through the window, as the platform delivers it: the press also asks
    // for the context menu.
    const QPoint at =
        form.DBTree->viewport()->mapTo(&form, form.DBTree->visualRect(index).center());
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
    ASSERT_TRUE(WaitUntil([&] { return popupSeen; }, 2000));
    EXPECT_EQ(currentWhileOpen, index);
    EXPECT_TRUE(paintedWhileOpen);
    EXPECT_EQ(form.ListedNode, disk);
}

// A handover that arrives while a dialog is open waits for it to close: the
// catalogs never open inside another window's event loop.
TEST_F(TMainFormTest, HandedOverCatalogsOpenOnceNoDialogIsOpen) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    const QString catalog = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    form.ReadHandover = [&](int n) { return n == 5 ? QStringList{catalog} : QStringList(); };

    QDialog dialog(&form);
    dialog.setModal(true);
    dialog.show();
    form.QueueOpenParams(5);
    const int passes = form.IdleHandler()->Passes();
    ASSERT_TRUE(WaitUntil([&] { return form.IdleHandler()->Passes() > passes + 1; }, 2000));
    EXPECT_EQ(form.Nodes.Count(), 0);

    dialog.close();
    EXPECT_TRUE(WaitUntil([&] { return form.Nodes.Count() == 1; }, 2000));
    EXPECT_TRUE(m_messages.Shown().empty());
}

// The real program started a second time with a catalog, once while the
// first start still shows its wait window over its own catalogs and once
// when it is idle: the first stays alive and opens what was handed over.
TEST_F(TMainFormTest, SecondStartsWithACatalogLeaveTheFirstRunning) {
    const QString program = QStringLiteral(CARTOVANE_BINARY_DIR "/src/app/cartovane");
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "program not built: " << program.toStdString();
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd"))) GTEST_SKIP() << "no /proc";

    // A private home: settings that need no setup wizard and show no tip
    // at start (a dialog left open holds handovers back), data and runtime
    // folders.
    const QString config = m_dir.File(QStringLiteral("config"));
    const QString settings = config + QStringLiteral("/Vantorelle/Cartovane?.conf");
    {
        TSettingsStore store(settings);
        store.Edit().ShowTipsAtStartup = false;
        ASSERT_TRUE(store.SaveSettings());
        TRegistryEx reg(settings);
        reg.OpenKey(QString::fromLatin1(SettingsKey), true);
        const uint8_t marker = SettingsRevision;
        reg.WriteBinaryData(QStringLiteral("RevisionMarker"), &marker, 1);
        reg.Flush();
    }
    const QString runtime = m_dir.File(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.Path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.File(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString socket = runtime + QStringLiteral("/cartovane/instance.socket");

    // Many catalogs: the first start opens them in one go behind its wait
    // window, for a good part of a second.
    QStringList own{WriteLargeCatalog(m_dir.File(QStringLiteral("Own0.ctf")), "Own")};
    for (int i = 1; i < 40; ++i) {
        own << m_dir.File(QStringLiteral("Own%1.ctf").arg(i));
        ASSERT_TRUE(QFile::copy(own.first(), own.last()));
    }
    const QString during = WriteSampleCatalog(m_dir.File("During.ctf"), "During");
    const QString after = WriteSampleCatalog(m_dir.File("After.ctf"), "After");

    auto secondStart = [&](const QString& catalog) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {catalog});
        EXPECT_TRUE(second.waitForFinished(15000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, own);
        ASSERT_TRUE(first.waitForStarted(5000));
        // As soon as the first listens, it is opening its catalogs.
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(socket); }, 10000));
        secondStart(during);
        EXPECT_TRUE(WaitUntil(
            [&] {
                return first.state() != QProcess::Running ||
                       OpenCatalogFiles(first.processId()).size() == 41;
            },
            20000));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

        secondStart(after);
        EXPECT_TRUE(WaitUntil(
            [&] {
                return first.state() != QProcess::Running ||
                       OpenCatalogFiles(first.processId()).size() == 42;
            },
            20000));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        const QStringList open = OpenCatalogFiles(first.processId());
        EXPECT_TRUE(open.contains("During.ctf"));
        EXPECT_TRUE(open.contains("After.ctf"));

        first.kill();
        first.waitForFinished(5000);
        // Killed, it leaves its socket behind: the next round waits for a new one.
        QFile::remove(socket);
    }
}

// Closing the window ends the program's event loop at once: nothing in the
// close sequence waits (no search runs, so nothing is cancelled and waited
// for). The close runs in a process of its own, started afresh, as the
// program's own start and exit would; the child answers through its exit
// code.
TEST_F(TMainFormTest, ClosingTheWindowEndsTheEventLoopAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteRevisionMarker();
    const QString catalog = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    auto closeAndTime = [&] {
        TRealWaitWindows waitWindows;
        TMainForm& form = MakeForm({catalog});
        // Straight out: the child leaves without the exit-time leak check of
        // the sanitizer builds, which would count the toolkit's font caches,
        // but takes its temporary folder with it.
        if (form.Nodes.Count() != 1) test_process::ExitTestProcess(2);
        form.DBTree->SetSelected(form.Nodes.Item(0)->Item(0));
        // The program's own loop: it ends when the last window has closed.
        QElapsedTimer closing;
        QTimer::singleShot(50, &form, [&] {
            closing.start();
            form.close();
        });
        QTimer::singleShot(10000, qApp, &QCoreApplication::quit);
        QApplication::exec();
        const qint64 ms = closing.isValid() ? closing.elapsed() : -1;
        std::fprintf(stderr, "closed in %lld ms\n", static_cast<long long>(ms));
        test_process::ExitTestProcess(ms >= 0 && ms < 1000 && !form.isVisible() ? 0 : 3);
    };
    EXPECT_EXIT(closeAndTime(), ::testing::ExitedWithCode(0), "closed in");
}

// Esc held while a folder's list is sorted: the sort looks at the key again
// and again and passes pending events on meanwhile. Clicks in the tree that
// arrive then must not refill the list under the sort (that left the list
// with records of another folder, or pointers past its end, and ended the
// program on the next paint).
TEST_F(TMainFormTest, TreeClicksWhileASortWatchesTheEscKeyLeaveTheListWhole) {
    WriteRevisionMarker();
    TRealWaitWindows waitWindows;
    TRealKeyState keys;
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    QTest::qWait(50);
    auto click = [&](const std::string& name) {
        const QModelIndex index = form.TreeModel->IndexOf(Child(disk, name));
        const QPoint at =
            form.DBTree->viewport()->mapTo(&form, form.DBTree->visualRect(index).center());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    };

    // The user holds Esc, clicks one folder and, while its list is sorted,
    // others; then lets go of the key.
    QTest::keyPress(form.windowHandle(), Qt::Key_Escape);
    const std::vector<std::string> later{"Beta", "Alpha", "Gamma", "Beta"};
    size_t next = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (next < later.size())
            click(later[next++]);
        else if (next++ == later.size())
            QTest::keyRelease(form.windowHandle(), Qt::Key_Escape);
    });
    user.start(60);
    click("Alpha");
    ASSERT_TRUE(WaitUntil([&] { return next > later.size(); }, 10000));
    user.stop();
    QTest::qWait(50);

    // The list shows the selected folder's records, each once.
    TTreeNode* listed = form.ListedNode;
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed, form.SelectedNode());
    const std::vector<TItemHeader*>& items = form.ListItems;
    EXPECT_EQ(std::set<TItemHeader*>(items.begin(), items.end()).size(), items.size());
    size_t expected = size_t(listed->Count()) + 1; // with the ".." entry
    for (const TFileRecord* file = listed->Data->Next; file; file = file->Next)
        ++expected;
    EXPECT_EQ(items.size(), expected);
    for (const TItemHeader* item : items) {
        const bool own = item == form.BackRecord() ||
                         (ItemKind(item->KindFlags) == ikFile ? item->Node == listed
                                                              : item->Node->Parent() == listed);
        EXPECT_TRUE(own);
    }
    EXPECT_EQ(form.ListView->DetailsView()->model()->rowCount(), int(items.size()));
}

// Numpad "*" on the disk of a catalog just opened opens every folder below
// it: every level read at once behind one "Loading subfolders..." (under X
// each status costs round trips to the display), the tree's view told of the
// new folders once rather than folder by folder, and every folder shown.
TEST_F(TMainFormTest, NumpadStarOpensEveryFolderOfADiskAtOnce) {
    WriteRevisionMarker();
    TRealWaitWindows waitWindows;
    constexpr int Tops = 12, Subs = 8;
    TMainForm& form = MakeForm({WriteNestedCatalog(m_dir.File("Nested.ctf"), Tops, Subs)});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    ASSERT_EQ(disk->Count(), Tops);
    ASSERT_EQ(disk->Item(0)->Count(), 0); // not read yet
    form.DBTree->SetSelected(disk);
    form.DBTree->setFocus();
    QCoreApplication::processEvents();

    int loadingShown = 0;
    SetBusyStateHook([&](const QString& text, int) {
        if (text == QStringLiteral("Loading subfolders...")) ++loadingShown;
    });
    QSignalSpy inserted(form.TreeModel, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(form.TreeModel, &QAbstractItemModel::layoutChanged);
    QTest::keyClick(form.DBTree, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(loadingShown, 1);
    EXPECT_LE(inserted.count() + layouts.count(), 1);

    EXPECT_TRUE(form.Nodes.IsConsistent());
    EXPECT_EQ(form.Nodes.NodeCount(), size_t(2 + Tops + Tops * Subs * 3));
    int expanded = 0;
    std::vector<TTreeNode*> pending{disk};
    while (!pending.empty()) {
        TTreeNode* node = pending.back();
        pending.pop_back();
        if (node->HasChildren()) {
            EXPECT_TRUE(node->Expanded()) << node->Text();
            EXPECT_TRUE(form.DBTree->isExpanded(form.TreeModel->IndexOf(node))) << node->Text();
            ++expanded;
        }
        pending.insert(pending.end(), node->Children().begin(), node->Children().end());
    }
    EXPECT_EQ(expanded, 1 + Tops + Tops * Subs);
    // The deepest last folder is a row of the view.
    TTreeNode* last = disk->Item(Tops - 1)->Item(Subs - 1)->Item(1);
    form.DBTree->scrollTo(form.TreeModel->IndexOf(last));
    EXPECT_TRUE(form.DBTree->visualRect(form.TreeModel->IndexOf(last)).isValid());
    EXPECT_EQ(form.DBTree->indexBelow(form.TreeModel->IndexOf(last)), QModelIndex());
}
