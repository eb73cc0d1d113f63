/*
 * Drives TMainForm through the TMainFormTest fixture. The fixture writes sample catalogs to a
 * temporary directory, answers message boxes from m_messages (queued answers plus an optional
 * Fallback), and lets tests replace the search, setup-wizard and splash behaviour through
 * MainWindowHooks(). Most tests call WriteRevisionMarker first, since without it MakeForm starts
 * the setup wizard. AppIdle stands for the idle pass in which deferred work runs: the command-line
 * catalog, drops that waited for a search to end, and a due autosave. The tests cover lazy folder
 * reading, the ".." row, tree keyboard moves with a delayed refill, type-ahead, dropped and
 * handover files, closing with unsaved catalogs, window position storage and fitting, the startup
 * wizard, autoload, autosave, and TIdleHandler.
 */
#include "MainFormTestSupport.h"

#include "mainwindow/IdleHandler.h"
#include "mainwindow/WindowPos.h"
#include "platform/gui/WindowPlaces.h"
#include "support/WaitUntil.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

// A catalog named on the command line is opened and selected, and its list shows its disks. Folder
// contents are read only when a folder is expanded or selected.
TEST_F(TMainFormTest, CommandLineCatalogIsBrowsedLazily) {
    WriteRevisionMarker();
    const QString file = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    TMainForm& form = MakeForm({file});
    ASSERT_EQ(form.Nodes.Count(), 1);
    TTreeNode* catalog = form.Nodes.Item(0);
    EXPECT_EQ(form.SelectedNode(), catalog);

    // The catalog lists its disks with the disk columns.
    EXPECT_EQ(form.ListView->Columns().at(0).Caption, "Disk name");
    EXPECT_EQ(Column(0), QStringList{"Disk one"});
    EXPECT_EQ(Cell(0, 2), "LABEL");

    // Expanding the disk shows its folders; their subfolders load on expansion.
    TTreeNode* disk = catalog->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    TTreeNode* alpha = Child(disk, "Alpha");
    ASSERT_NE(alpha, nullptr);
    // Count 0 with HasChildren true means the subfolders are known to exist but not yet read,
    // which keeps the expand button visible.
    EXPECT_EQ(alpha->Count(), 0); // not read yet
    EXPECT_TRUE(alpha->HasChildren());

    // Selecting the folder reads its subfolders and its files.
    form.DBTree->SetSelected(alpha);
    // Selecting reads Alpha, so the list has four rows: "..", two subfolders and one file.
    EXPECT_EQ(form.ListedNode, alpha);
    EXPECT_EQ(alpha->Count(), 2);
    EXPECT_EQ(form.ListView->Columns().at(0).Caption, "Filename");
    const QStringList names = Column(0);
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], "..");
    // The two subfolders may come in either order, so the test only checks which names are
    // present.
    EXPECT_TRUE(QStringList(names.mid(1, 2)).contains("Alpha-sub"));
    EXPECT_TRUE(QStringList(names.mid(1, 2)).contains("Alpha-empty"));
    EXPECT_EQ(names[3], "a1.doc");
    // The ".." row: no size, the folder's date, back to the disk's root.
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(0, 6), "Back to root of Disk one");
    EXPECT_EQ(Cell(3, 1), "doc");
    EXPECT_EQ(Cell(3, 5), "a");
    EXPECT_EQ(Cell(1, 5), "d");
    // A row past the end of the list yields empty text rather than failing.
    EXPECT_EQ(Cell(4, 0), ""); // beyond the last row

    // One level deeper the ".." row names the parent folder.
    form.DBTree->SetSelected(Child(alpha, "Alpha-sub"));
    EXPECT_EQ(Cell(0, 6), "Back to Alpha (folder)");
    EXPECT_EQ(Column(0), (QStringList{"..", "Deep"}));

    // The disk lists its folders first, then its files.
    form.DBTree->SetSelected(disk);
    EXPECT_EQ(Column(0).mid(0, 3), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(Column(0).mid(3).contains("readme.txt"));
    EXPECT_TRUE(Column(0).mid(3).contains("big.bin"));
    EXPECT_TRUE(m_messages.Shown().empty());
}

// A click on the expand button of a folder whose subfolders were never
// read opens it with them shown, as soon as they are read.
TEST_F(TMainFormTest, ExpandingAnUnreadFolderShowsItsSubfolders) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    // The form must be shown so that visualRect returns real geometry for the click.
    form.show();
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    QApplication::processEvents();
    TTreeNode* alpha = Child(disk, "Alpha");
    ASSERT_TRUE(alpha && alpha->Count() == 0 && alpha->HasChildren());
    const QModelIndex at = form.TreeModel->IndexOf(alpha);
    const QRect row = form.DBTree->visualRect(at);
    ASSERT_TRUE(row.isValid());
    // The expand button stands left of the row's text.
    QTest::mouseClick(form.DBTree->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() - form.DBTree->indentation() / 2, row.center().y()));
    QApplication::processEvents();
    // The click reads both subfolders and expands the node, and the first child is placed directly
    // below Alpha.
    ASSERT_EQ(alpha->Count(), 2);
    EXPECT_TRUE(form.DBTree->isExpanded(at));
    EXPECT_TRUE(alpha->Expanded());
    EXPECT_EQ(form.DBTree->indexBelow(at), form.TreeModel->IndexOf(alpha->Item(0)));
    EXPECT_TRUE(form.DBTree->visualRect(form.TreeModel->IndexOf(alpha->Item(1))).isValid());
}

// Backspace in the list selects and lists the parent, then focuses and selects the row of the
// folder just left (Beta) in the disk's list.
TEST_F(TMainFormTest, BackspaceInTheListGoesBackAndFocusesTheFolder) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    TTreeNode* beta = Child(disk, "Beta");
    form.DBTree->SetSelected(beta);
    ASSERT_EQ(form.ListedNode, beta);
    form.ListView->setFocus();
    form.ListView->FocusItem(1, false);

    QTest::keyClick(form.ListView->DetailsView(), Qt::Key_Backspace);
    EXPECT_EQ(form.SelectedNode(), disk);
    EXPECT_EQ(form.ListedNode, disk);
    const int focused = form.ListView->GetFocusedIndex();
    ASSERT_GE(focused, 0);
    EXPECT_EQ(form.ListItems[size_t(focused)], beta->Data);
    EXPECT_TRUE(form.ListView->IsSelected(focused));
}

TEST_F(TMainFormTest, KeyboardMovesInTheTreeRefillOnceAfterTheDelay) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    form.DBTree->SetSelected(disk);
    form.DBTree->setFocus();
    // FillCount counts list refills, so the checks compare against this baseline.
    const int fills = form.FillCount();

    // Two moves down: the selection moves, the list stays.
    QTest::keyClick(form.DBTree, Qt::Key_Down);
    form.AppIdle();
    QTest::keyClick(form.DBTree, Qt::Key_Down);
    form.AppIdle();
    EXPECT_EQ(form.SelectedNode(), Child(disk, "Beta"));
    EXPECT_EQ(form.ListedNode, disk);
    EXPECT_EQ(form.FillCount(), fills);
    EXPECT_TRUE(form.ListUpdateTimer->isActive());

    // 500 ms after the last release: one refill for the node reached.
    ASSERT_TRUE(PollUntil([&] { return form.FillCount() == fills + 1; }, 3000));
    EXPECT_EQ(form.ListedNode, Child(disk, "Beta"));
    EXPECT_FALSE(form.ListUpdateTimer->isActive());
    // Waiting longer than the delay shows that the timer fired once and did not restart itself.
    QTest::qWait(600);
    EXPECT_EQ(form.FillCount(), fills + 1);

    // A held key repeats without a release: the timer does not restart.
    form.ListUpdateTimer->stop();
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(form.DBTree, &repeatRelease);
    EXPECT_FALSE(form.ListUpdateTimer->isActive());

    // Leaving the tree does the pending refill at once.
    form.AppIdle();
    QTest::keyClick(form.DBTree, Qt::Key_Up);
    form.AppIdle();
    EXPECT_TRUE(form.ListUpdateTimer->isActive());
    // Leaving the tree runs the pending refill at once, for Alpha, the node the Up key reached.
    form.DBTreeExit();
    EXPECT_EQ(form.ListedNode, Child(disk, "Alpha"));
    EXPECT_EQ(form.FillCount(), fills + 2);
}

// Entering the list with no focused row focuses row 0 and selects it. When MouseSetFocus is set,
// row 0 is focused but not selected, and the flag is cleared.
TEST_F(TMainFormTest, EnteringTheListFocusesRowZeroAndTypeAheadFindsByPrefix) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->SetSelected(disk);
    ASSERT_EQ(form.ListView->GetFocusedIndex(), -1);
    form.TreeOrListEnter(form.ListView);
    EXPECT_EQ(form.ListView->GetFocusedIndex(), 0);
    EXPECT_TRUE(form.ListView->IsSelected(0));

    // Entered by a mouse press: focused, not selected.
    form.ListView->ClearItemState(0);
    form.ListView->MouseSetFocus = true;
    form.TreeOrListEnter(form.ListView);
    EXPECT_EQ(form.ListView->GetFocusedIndex(), 0);
    EXPECT_FALSE(form.ListView->IsSelected(0));
    EXPECT_FALSE(form.ListView->MouseSetFocus);

    const QStringList names = Column(0);
    // The search is by prefix, ignores case ("READ" finds readme.txt), starts at the given row,
    // and returns -1 when no name matches.
    const int beta = form.ListViewVMFindItem(form.ListView, "be", 0);
    ASSERT_GE(beta, 0);
    EXPECT_EQ(names[beta], "Beta");
    EXPECT_EQ(names[form.ListViewVMFindItem(form.ListView, "READ", beta)], "readme.txt");
    EXPECT_EQ(form.ListViewVMFindItem(form.ListView, "zzz", 0), -1);
}

TEST_F(TMainFormTest, FillListOfNothingKeepsTheListOfTheSelectedNode) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    const int fills = form.FillCount();
    // A null argument means the selected node; that node is already listed, so no refill happens.
    form.FillList(nullptr); // the selected node is already listed
    EXPECT_EQ(form.FillCount(), fills);
}

// A drop with no catalog shows one message, worded for one file or for several. A drop holding a
// catalog opens it, even with a capitalised extension, and says nothing about the other files.
TEST_F(TMainFormTest, DropsOpenCatalogsAndRefuseOtherFiles) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    const QString upper = WriteSampleCatalog(m_dir.File("UPPER.CTF"), "Upper");
    const QString second = WriteSampleCatalog(m_dir.File("second.ctf"), "Second");
    const QString text1 = m_dir.Write("notes.txt", "x");
    const QString text2 = m_dir.Write("more.txt", "y");

    // Each queued OK dismisses the information box that one drop raises.
    m_messages.Answer(mrOk);
    form.WMDropFiles({text1, text2});
    m_messages.Answer(mrOk);
    form.WMDropFiles({text1});
    ASSERT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(m_messages.Shown()[0].Text,
              "Sorry, none of files you just dropped is a valid catalog file.");
    EXPECT_EQ(m_messages.Shown()[1].Text,
              "Sorry, the file you dropped does not seem to be a catalog file.");
    EXPECT_EQ(m_messages.Shown()[1].Caption, "Invalid file");
    EXPECT_EQ(m_messages.Shown()[1].Icon, TMsgIcon::Information);
    EXPECT_EQ(form.Nodes.Count(), 0);

    // Capitals in the extension are fine; other files beside catalogs go unmentioned.
    form.WMDropFiles({upper});
    form.WMDropFiles({text1, second});
    EXPECT_EQ(m_messages.Shown().size(), 2u);
    ASSERT_EQ(form.Nodes.Count(), 2);
    EXPECT_EQ(form.Nodes.Item(0)->Text(), "Upper");
    EXPECT_EQ(form.Nodes.Item(1)->Text(), "Second");
}

TEST_F(TMainFormTest, DropsDuringASearchWaitForItsEnd) {
    WriteRevisionMarker();
    bool searching = true;
    // While the hook reports a search, the drop is kept and opened only by the first idle pass
    // after the search ends.
    MainWindowHooks().SearchRunning = [&] { return searching; };
    TMainForm& form = MakeForm();
    form.WMDropFiles({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    form.AppIdle();
    EXPECT_EQ(form.Nodes.Count(), 0);
    searching = false;
    form.AppIdle();
    EXPECT_EQ(form.Nodes.Count(), 1);
}

TEST_F(TMainFormTest, HandoverFileIsReadDeletedAndRefusedDuringASearch) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    const QString catalog = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    const QString handover = m_dir.Write("Cartovane_Params17.tmp", (catalog + "\r\n").toUtf8());
    // The handover reader is replaced to read from the test directory. It takes the file numbered
    // n, keeps its trimmed non-empty lines and deletes the file; a file that is missing gives an
    // empty list.
    form.ReadHandover = [&](int n) {
        QStringList lines;
        QFile file(m_dir.File(QStringLiteral("Cartovane_Params%1.tmp").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) lines << QString::fromUtf8(line.trimmed());
        file.remove();
        return lines;
    };
    bool searching = true;
    MainWindowHooks().SearchRunning = [&] { return searching; };
    m_messages.Answer(mrOk);
    // During a search the handover file is still read and deleted, but a warning is shown and
    // nothing is opened.
    form.WMOpenParams(17);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Can't Open Catalog");
    EXPECT_EQ(m_messages.Shown()[0].Text,
              "Sorry, opening catalog is not possible while search is in progress.\r"
              "Please cancel the search or wait for search to finish.");
    EXPECT_FALSE(QFile::exists(handover));
    EXPECT_EQ(form.Nodes.Count(), 0);

    searching = false;
    m_dir.Write("Cartovane_Params18.tmp", (catalog + "\r\n").toUtf8());
    form.WMOpenParams(18);
    EXPECT_EQ(form.Nodes.Count(), 1);
    // A number with no file opens nothing and shows no message.
    form.WMOpenParams(19); // no such file: nothing, silently
    EXPECT_EQ(m_messages.Shown().size(), 1u);
}

// Closing asks about each modified catalog. Cancel keeps the window and the catalog; No closes the
// window and every catalog with it.
TEST_F(TMainFormTest, CloseWithModifiedCatalogAndCancelKeepsTheWindow) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    auto* catalog = static_cast<TCatalogRecord*>(form.Nodes.Item(0)->Data);
    catalog->Modified = 1;

    m_messages.Answer(mrCancel);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text, "Save changes to catalog \"Sample\" ?");
    EXPECT_EQ(form.Nodes.Count(), 1);

    // A save that fails keeps the program open and the catalog modified.
    catalog->FileName = m_dir.File("gone/Sample.ctf").toStdString();
    m_messages.Answer(mrYes);
    // Fallback answers every dialog with no queued answer, here the save error, with OK.
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); }; // the save error
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Nodes.Count(), 1);
    EXPECT_TRUE(catalog->Modified);
    // The texts include at least the earlier prompt, this prompt and the save error.
    EXPECT_TRUE(m_messages.Texts().size() >= 3);

    // No: the window closes and every catalog with it.
    m_messages.Fallback = nullptr;
    m_messages.Answer(mrNo);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.Nodes.Count(), 0);
}

// While a search runs, closing calls CancelSearch once, shows a warning and refuses to close.
TEST_F(TMainFormTest, CloseRefusedWhileASearchIgnoresCancel) {
    WriteRevisionMarker();
    int cancels = 0;
    MainWindowHooks().SearchRunning = [] { return true; };
    MainWindowHooks().CancelSearch = [&] { ++cancels; };
    TMainForm& form = MakeForm();
    m_messages.Answer(mrOk);
    EXPECT_FALSE(form.close());
    EXPECT_EQ(cancels, 1);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Search in progress");
    EXPECT_EQ(m_messages.Shown()[0].Icon, TMsgIcon::Warning);
    // The hook is cleared so it no longer reports a search after the test.
    MainWindowHooks().SearchRunning = nullptr;
}

// Destroying the form stores WindowPos as 30 bytes. A new form restores its position, size,
// splitter width, view style and sort settings from those bytes.
TEST_F(TMainFormTest, WindowPosRoundTrips) {
    WriteRevisionMarker();
    {
        TMainForm& form = MakeForm();
        form.move(40, 30);
        form.resize(700, 500); // within the test screen of 800 x 600
        form.GrabBar->setSizes({250, 650});
        form.ListView->SetViewStyle(vsSmallIcon);
        form.SortState.DiskSortKey = 3;
        form.SortState.FileSortKey = 2;
        form.SortState.ReverseSort = true;
        m_form.reset(); // saves
    }
    TRegistryEx reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey)));
    const auto stored = reg.ReadBinary(QStringLiteral("WindowPos"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 30);

    TMainForm& form = MakeForm();
    EXPECT_EQ(form.pos(), QPoint(40, 30));
    EXPECT_EQ(form.size(), QSize(700, 500));
    EXPECT_EQ(form.GrabBar->sizes().first(), 250);
    EXPECT_EQ(form.ListView->ViewStyle(), vsSmallIcon);
    EXPECT_EQ(form.SortState.DiskSortKey, 3);
    EXPECT_EQ(form.SortState.FileSortKey, 2);
    EXPECT_TRUE(form.SortState.ReverseSort);
}

// A stored value of 29 or 31 bytes is ignored: the form takes the design size 722 × 432 and the
// default disk sort key 1.
TEST_F(TMainFormTest, WindowPosOfAnotherLengthIsIgnored) {
    WriteRevisionMarker();
    TMainWindowPos pos;
    pos.Left = 50;
    pos.Top = 60;
    pos.Width = 640;
    pos.Height = 480;
    // PackSort packs the disk sort key, the file sort key and the reverse flag into one byte.
    pos.SortByte = TMainWindowPos::PackSort(4, 4, false);
    for (int length : {29, 31}) {
        {
            TRegistryEx reg;
            reg.OpenKey(QString::fromLatin1(SettingsKey), false);
            QByteArray bytes = pos.Encode();
            bytes.resize(length);
            reg.WriteBinary(QStringLiteral("WindowPos"), bytes);
            reg.Flush();
        }
        m_form = std::make_unique<TMainForm>();
        EXPECT_EQ(m_form->size(), QSize(722, 432)) << length;
        EXPECT_EQ(m_form->SortState.DiskSortKey, 1) << length;
        m_form.reset();
    }
}

// Stored bounds are fitted to the available screen area. Sizes that are too large shrink to fit,
// places that are partly or wholly off screen move on screen and keep their size, and a zero or
// negative size falls back to the design size 722 × 432.
TEST_F(TMainFormTest, WindowPosFromTheSettingsIsFittedToTheScreen) {
    WriteRevisionMarker();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize design(722, 432);
    struct TCase {
        const char* Name;
        int32_t Left, Top, Width, Height;
        QSize Size; // empty: as large as the screen allows
    };
    const TCase cases[] = {
        {"huge", 0, 0, 32767, 32767, {}},
        {"huge further in", 100, 100, 20000, 20000, {}},
        {"at the 32-bit limits", INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX, {}},
        {"negative place, partly on", -100, -50, 500, 300, QSize(500, 300)},
        {"off every screen", 40000, -30000, 500, 300, QSize(500, 300)},
        {"zero: the design bounds", 0, 0, 0, 0, design},
        {"negative size: the design bounds", 10, 10, -500, 300, design},
    };
    for (const TCase& c : cases) {
        TMainWindowPos pos;
        pos.Left = c.Left;
        pos.Top = c.Top;
        pos.Width = c.Width;
        pos.Height = c.Height;
        pos.TreeWidth = 150;
        {
            TRegistryEx reg;
            reg.OpenKey(QString::fromLatin1(SettingsKey), false);
            reg.WriteBinary(QStringLiteral("WindowPos"), pos.Encode());
            reg.Flush();
        }
        m_form = std::make_unique<TMainForm>();
        // The outer rectangle is the client size grown by the window frame; it must lie inside the
        // available geometry.
        const QMargins frame = WindowFrame(m_form.get());
        if (c.Size.isEmpty()) {
            EXPECT_GT(m_form->width(), screen.width() / 2) << c.Name;
            EXPECT_GT(m_form->height(), screen.height() / 2) << c.Name;
        } else {
            EXPECT_EQ(m_form->size(), c.Size) << c.Name;
        }
        // The design-size cases are left out of the on-screen check.
        if (c.Size != design) {
            const QRect outer(m_form->pos(), m_form->size().grownBy(frame));
            EXPECT_TRUE(screen.contains(outer)) << c.Name;
        }
        m_form.reset();
    }
}

// With no revision marker, the setup wizard runs once and is told the program started it. With a
// marker of another value it does not run, and the stored "Settings" value is gone afterwards.
TEST_F(TMainFormTest, MissingRevisionMarkerStartsTheWizardOtherMarkerDoesNot) {
    int wizards = 0;
    bool fromProgram = false;
    MainWindowHooks().RunSetupWizard = [&](bool startedByProgram) {
        ++wizards;
        fromProgram = startedByProgram;
        return false;
    };
    MakeForm();
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(fromProgram);
    m_form.reset();

    WriteRevisionMarker(1);
    {
        TRegistryEx reg;
        reg.OpenKey(QString::fromLatin1(SettingsKey), false);
        reg.WriteInteger(QStringLiteral("Settings"), 5);
        reg.Flush();
    }
    MakeForm();
    EXPECT_EQ(wizards, 1);
    TRegistryEx reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey)) &&
                 reg.ValueExists(QStringLiteral("Settings")));
}

// Autoload runs only when no catalog listed on the command line opened; the splash texts show
// which steps ran.
TEST_F(TMainFormTest, AutoloadRunsOnlyWhenNoListedCatalogOpened) {
    WriteRevisionMarker();
    const QString listed = WriteSampleCatalog(m_dir.File("Listed.ctf"), "Listed");
    const QString autoload = WriteSampleCatalog(m_dir.File("Auto.ctf"), "Auto");
    m_store->Edit().AutoloadOnStartup = true;
    m_store->Edit().AutoloadCatalogs = {autoload};
    m_store->Edit().ShowTipsAtStartup = false;
    QStringList splash;
    MainWindowHooks().SplashText = [&](const QString& text) { splash << text; };

    MakeForm({listed});
    ASSERT_EQ(m_form->Nodes.Count(), 1);
    EXPECT_EQ(m_form->Nodes.Item(0)->Text(), "Listed");
    EXPECT_EQ(splash, (QStringList{"Opening listed catalogs...", "Done."}));
    m_form.reset();

    // A listed catalog that does not open lets the autoload list in.
    splash.clear();
    // Fallback dismisses the error shown for the catalog that cannot be opened.
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    MakeForm({m_dir.File("missing.ctf")});
    ASSERT_EQ(m_form->Nodes.Count(), 1);
    EXPECT_EQ(m_form->Nodes.Item(0)->Text(), "Auto");
    EXPECT_EQ(splash,
              (QStringList{"Opening listed catalogs...", "Autoloading catalogs...", "Done."}));
}

// The autosave timer only sets AutoSaveDue. The save itself, which clears Modified and the flag,
// waits for the next idle pass.
TEST_F(TMainFormTest, AutosaveWaitsForTheIdlePass) {
    WriteRevisionMarker();
    const QString file = WriteSampleCatalog(m_dir.File("Sample.ctf"));
    TMainForm& form = MakeForm({file});
    auto* catalog = static_cast<TCatalogRecord*>(form.Nodes.Item(0)->Data);
    catalog->Modified = 1;
    EXPECT_TRUE(form.AutoSaveTimer->isActive()); // on by default, every 15 minutes
    EXPECT_EQ(form.AutoSaveTimer->interval(), 15 * 60000);
    // A 1 ms interval lets the timer fire within the poll window.
    form.AutoSaveTimer->setInterval(1);
    ASSERT_TRUE(PollUntil([&] { return form.AutoSaveDue; }, 2000));
    EXPECT_TRUE(catalog->Modified);
    form.AppIdle();
    EXPECT_FALSE(catalog->Modified);
    EXPECT_FALSE(form.AutoSaveDue);
}

// The callback runs when the event queue empties. The zero-delay timer posted at 20 ms adds a
// second burst, and fewer than 20 passes in 150 ms shows the handler is not a busy loop.
TEST(IdleHandlerTest, RunsWhenTheQueueEmptiesAndThenWaits) {
    int passes = 0;
    TIdleHandler idle([&] { ++passes; });
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&] { QTimer::singleShot(0, [] {}); });
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(passes, 1);
    // Not a busy loop: a pass per burst of events, not thousands.
    EXPECT_LT(passes, 20);
}
