// A message box that a command shows while its wait window stands, or just
// after it closed, is closed with Enter; the keys then reach their commands
// at once (Alt+F opens the File menu), with no click needed to bring them
// back. A box shown during start-up stands above the splash.
#include "ProgramTest.h"

#include "components/DirTree.h"
#include "components/WaitForms.h"
#include "core/VolumeInfo.h"
#include "mainwindow/AboutForms.h"
#include "platform/FakeDrives.h"
#include "platform/gui/WidgetMessages.h"
#include "scanner/AddDiskForm.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "support/DeliverKey.h"
#include "support/RealWaitWindows.h"
#include "support/TestZip.h"

#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>

#include <optional>

namespace {

// A path through the program that ends in a message box.
struct TMessagePath {
    const char* Name;
    QString Caption; // of the box the path shows
    QString Says;    // part of its text
    std::function<void(class KeysAfterMessages&)> Walk;
};

void PrintTo(const TMessagePath& path, std::ostream* out) {
    *out << path.Name;
}

class KeysAfterMessages : public TProgramTest, public ::testing::WithParamInterface<TMessagePath> {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        // The fixture's catalog opened with no window; the progress windows
        // are the program's own from here on.
        m_waitWindows.emplace();
        // The program's own boxes, answered with Enter as a user does;
        // file dialogs follow the script.
        m_messages.Boxes = &m_realBoxes;
        OnModal = [this](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                m_boxes << box->windowTitle();
                DeliverKey(box, Qt::Key_Return);
            }
        };
        Prepare(Tree);
        m_messages.Clear();
        ASSERT_EQ(QGuiApplication::focusWindow(), m_form->windowHandle());
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        SetDialogRunner({});
        m_messages.Boxes = nullptr;
        TProgramTest::TearDown();
        m_waitWindows.reset();
        m_drives.reset();
    }

    // A key as the window system delivers it to the main window: it reaches
    // a command only when the program takes its window for the active one.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_form->windowHandle(), key, modifiers);
    }
    // The File menu, shown.
    bool FileMenuOpen() const {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->title() == QLatin1String("&File");
    }

public:
    // A file that is no catalog.
    QString NotACatalog() { return m_dir.Write("Notes.ctf", "These are notes, not a catalog."); }
    // A catalog cut short after its first disk's header began.
    QString CutShort() {
        const QString whole = WriteSampleCatalog(m_dir.File("Whole.ctf"), "Whole");
        QFile file(whole);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return m_dir.Write("Cut.ctf", file.read(40));
    }
    void Ctrl(Qt::Key key) { Key(key, Qt::ControlModifier); }
    void Alt(Qt::Key key) { Key(key, Qt::AltModifier); }
    // A key pressed in the menu that is open.
    void InMenu(Qt::Key key) {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_TRUE(popup);
        QTest::keyClick(popup->windowHandle(), key);
    }

    // The folder of the test as a mounted medium.
    void MountMedia() {
        m_drives.emplace();
        TFakeDrive& drive = m_drives->Add(m_media.Path(), TDriveKind::Fixed, 5);
        drive.Drive.Label = "MEDIA";
        drive.Drive.Serial = 0x4B455953;
        drive.Space = {4096, 100000, 50000, 255};
    }
    // The medium, catalogued as the disk "Media" of the open catalog;
    // returns the disk's node.
    TTreeNode* MediaDisk() {
        MountMedia();
        TDiskRecord* disk = NewDiskRecord();
        InitDiskRecord(m_media.Path(), disk);
        disk->MediaType = 5;
        TTreeNode* node = m_form->Nodes.AddChild(m_disk->Parent(), "Media", disk);
        disk->Node = node;
        return node;
    }
    // The archive pack.zip on the medium, with the members a.txt and b.txt,
    // catalogued as an archive folder; returns its node.
    TTreeNode* CataloguedArchive() {
        TTreeNode* disk = MediaDisk();
        m_media.Write("pack.zip", MakeTestZipBytes({{"a.txt", "new a"}, {"b.txt", "new b"}}));
        TFolderRecord* folder = NewFolderRecord();
        folder->Attributes = 0x10;
        folder->KindFlags |= kfArchive;
        folder->DiskNode = disk;
        TTreeNode* archive = m_form->Nodes.AddChild(disk, "pack.zip", folder);
        folder->Node = archive;
        TFileRecord** link = &folder->Next;
        for (const char* name : {"a.txt", "b.txt"}) {
            TFileRecord* file = NewFileRecord(name);
            file->Node = archive;
            file->Size = 5;
            file->KindFlags |= kfArchive;
            *link = file;
            link = &file->Next;
            ++folder->FileCount;
        }
        return archive;
    }
    // The rows of node's list, all selected (".." aside), the list focused.
    void SelectAllRowsOf(TTreeNode* node) {
        m_form->DBTree->SetSelected(node);
        m_form->DBTreeChange(nullptr, node);
        TExtListView* list = m_form->ListView;
        const int first = GetListItemCaption(list, 0) == QLatin1String("..") ? 1 : 0;
        list->ClearSelection();
        list->SelectRange(first, list->ItemCount() - 1);
        list->FocusItem(first, true);
        list->ActiveView()->setFocus();
    }
    void Trigger(const char* action) {
        QAction* a = m_form->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_TRUE(a) << action;
        a->trigger();
    }
    TTestDir& Media() { return m_media; }

    TScriptedMessages& Script() { return m_messages; }
    TTestDir& Dir() { return m_dir; }
    QString Catalog() const { return m_catalog; }

protected:
    std::optional<TRealWaitWindows> m_waitWindows;
    std::optional<TFakeDriveService> m_drives;
    TTestDir m_media;
    TWidgetMessages m_realBoxes;
    QStringList m_boxes;
};

TEST_P(KeysAfterMessages, KeysReachTheirCommandsOnceTheBoxIsClosedWithEnter) {
    const TMessagePath& path = GetParam();
    path.Walk(*this);
    ASSERT_TRUE(WaitUntil([] { return !WaitForm && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_TRUE(m_boxes.contains(path.Caption)) << m_boxes.join("|").toStdString();
    EXPECT_TRUE(m_messages.Texts().join("|").contains(path.Says))
        << m_messages.Texts().join("|").toStdString();

    Alt(Qt::Key_F);
    EXPECT_TRUE(WaitUntil([this] { return FileMenuOpen(); }, 2000))
        << "active window: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                         : "none");
}

const TMessagePath kPaths[] = {
    {"OpenAFileThatIsNoCatalog", "Catalog error", "This is not a valid catalog file!",
     [](KeysAfterMessages& t) {
         t.Script().AnswerFile(t.NotACatalog());
         t.Ctrl(Qt::Key_O);
     }},
    {"OpenACatalogCutShort", "Catalog error", "Internal catalog structure error detected.",
     [](KeysAfterMessages& t) {
         t.Script().AnswerFile(t.CutShort());
         t.Ctrl(Qt::Key_O);
     }},
    {"OpenSeveralTheBadOneLast", "Catalog error", "Notes.ctf",
     [](KeysAfterMessages& t) {
         const QString good = WriteSampleCatalog(t.Dir().File("Good.ctf"), "Good");
         t.Script().AnswerFiles({good, t.NotACatalog()});
         t.Ctrl(Qt::Key_O);
     }},
    {"OpenFromTheRecentListAFileThatBecameBad", "Catalog error", "Notes.ctf",
     [](KeysAfterMessages& t) {
         CatalogHooks().AddRecentCatalog(t.NotACatalog());
         t.Alt(Qt::Key_F);
         t.InMenu(Qt::Key_1);
     }},
    {"OpenAFileThatIsGone", "Load error", "This file does not exist.",
     [](KeysAfterMessages& t) {
         t.Script().AnswerFile(t.Dir().File("Gone.ctf"));
         t.Ctrl(Qt::Key_O);
     }},
    {"SaveWhereTheCatalogCannotBeWritten", "Save error", "Sample.ctf",
     [](KeysAfterMessages& t) {
         // Another program put a folder where the catalog was.
         ASSERT_TRUE(QFile::remove(t.Catalog()));
         ASSERT_TRUE(QDir().mkdir(t.Catalog()));
         t.Script().CancelFile(); // "Save this catalog under another name?"
         t.Ctrl(Qt::Key_S);
     }},
    {"ExtractOverAFileTheUserKeeps", "Confirm File Replace", "b.txt",
     [](KeysAfterMessages& t) {
         TTreeNode* archive = t.CataloguedArchive();
         // The last member's name is taken in the folder chosen: the
         // question stands over the wait window, the extraction ends as the
         // box closes.
         const QString target = t.Media().File("target");
         t.Media().Write("target/b.txt", "the user's own");
         SetDialogRunner([target](QDialog& dialog) {
             auto& browser = static_cast<TBrowseFolderForm&>(dialog);
             browser.DirTree->OpenPath(target);
             browser.CustomCheckBox->setChecked(false);
             return 1;
         });
         t.SelectAllRowsOf(archive);
         t.Trigger("MenuExtractTo");
         EXPECT_EQ(ReadAll(target + "/b.txt"), "the user's own"); // Enter: No
     }},
    {"AddADiskWhoseScanEndsWithAWarning", "Warning", "could not be read whole",
     [](KeysAfterMessages& t) {
         t.MountMedia();
         t.Media().Write("broken.zip", "PK\x03\x04 and then nothing of a ZIP");
         SetDialogRunner([&t](QDialog& dialog) {
             auto& form = static_cast<TAddDiskForm&>(dialog);
             form.show();
             QApplication::processEvents();
             form.ButtonFor(t.Media().Path())->click();
             form.BrowseArchiveCheck->setChecked(true);
             form.OKBtnClick();
             return form.isVisible() ? (form.reject(), 2) : form.result();
         });
         t.Ctrl(Qt::Key_A);
     }},
};

INSTANTIATE_TEST_SUITE_P(Paths, KeysAfterMessages, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.Name); });

// A catalog that cannot be opened at start-up, named on the command line or
// in the autoload list.
struct TStartUp {
    const char* Name;
    bool Autoload;
};

void PrintTo(const TStartUp& start, std::ostream* out) {
    *out << start.Name;
}

class StartUpMessages : public TMainFormTest, public ::testing::WithParamInterface<TStartUp> {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        // As main() starts: the splash first, then the progress windows.
        ShowSplash();
        m_waitWindows.emplace();
        m_messages.Boxes = &m_realBoxes;
        // Each box, as it shows, is seen and closed with Enter.
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("seen").toBool()) return;
            box->setProperty("seen", true);
            m_boxes << box->windowTitle();
            m_splashShown << (SplashForm && SplashForm->isVisible());
            // The window manager keeps windows that stay on top above all
            // others: the box must be one of them to stand above the splash.
            m_boxOnTop << box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            DeliverKey(box, Qt::Key_Return);
        });
        m_watch.start(5);
    }
    void TearDown() override {
        m_watch.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        m_messages.Boxes = nullptr;
        delete SplashForm;
        if (m_form) m_form->hide();
        FreeLongLivedWindows();
        m_form.reset();
        TMainFormTest::TearDown();
        CatalogHooks() = TCatalogHooks{};
        m_waitWindows.reset();
    }

    std::optional<TRealWaitWindows> m_waitWindows;
    TWidgetMessages m_realBoxes;
    QTimer m_watch;
    QStringList m_boxes;
    QList<bool> m_splashShown, m_boxOnTop;
};

TEST_P(StartUpMessages, TheBoxStandsAboveTheSplashAndTheKeysWorkAfterIt) {
    const QString bad = m_dir.Write("Notes.ctf", "These are notes, not a catalog.");
    m_form = std::make_unique<TMainForm>(GetParam().Autoload ? QStringList() : QStringList{bad});
    InstallProgramWindows(*m_form);
    InstallAboutWindows();
    // (Set once the settings are read.)
    SettingsStore().Edit().ShowTipsAtStartup = false;
    SettingsStore().Edit().AutoloadOnStartup = GetParam().Autoload;
    SettingsStore().Edit().AutoloadCatalogs = {bad};
    m_form->show();
    m_form->AppIdle(); // the first idle pass opens the catalogs

    ASSERT_EQ(m_boxes, QStringList{"Catalog error"});
    EXPECT_EQ(m_splashShown, QList<bool>{true});
    EXPECT_EQ(m_boxOnTop, QList<bool>{true});
    QTest::keyClick(m_form->windowHandle(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil(
        [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->title() == QLatin1String("&File");
        },
        2000));
}

INSTANTIATE_TEST_SUITE_P(Paths, StartUpMessages,
                         ::testing::Values(TStartUp{"CommandLine", false},
                                           TStartUp{"Autoload", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
