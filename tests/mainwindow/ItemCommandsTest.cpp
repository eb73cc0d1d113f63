// Item commands, status bar, description tips and context help in the main
// window, over a catalogued folder of real files on a fake drive.
#include "mainwindow/ItemCommands.h"
#include "MainFormTestSupport.h"
#include "archive/Crc.h"
#include "archive/Extractors.h"
#include "components/CatalogTreeModel.h"
#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "components/ListSelection.h"
#include "components/WaitForms.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogReader.h"
#include "core/Media.h"
#include "core/VolumeInfo.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ContextHelp.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/StatusBar.h"
#include "mainwindow/ViewerForm.h"
#include "platform/FakeDrives.h"
#include "platform/gui/HelpWindow.h"
#include "platform/gui/WidgetMessages.h"
#include "scanner/ArchiveScan.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanHooks.h"
#include "support/ByteNames.h"
#include "support/ShellDouble.h"
#include "support/TestZip.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A ZIP of stored members, names as given (".." parts too).
QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    std::vector<TTestZipMember> zip;
    for (const auto& [name, data] : members)
        zip.push_back({name.toStdString(), data.toStdString()});
    return MakeTestZipBytes(zip);
}

void Put(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The program's real message boxes, answered by clicking their buttons as
// a user does, one answer per box in turn; every box's text is kept.
class TBoxClicker {
public:
    explicit TBoxClicker(std::deque<QMessageBox::StandardButton> answers)
        : m_answers(std::move(answers)) {
        SetMessageService(&m_boxes);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
    }
    ~TBoxClicker() { SetMessageService(nullptr); }
    QStringList Texts;

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool() || !box->isVisible()) return;
        box->setProperty("answered", true);
        Texts << box->text();
        const QMessageBox::StandardButton wanted =
            m_answers.empty() ? QMessageBox::Ok : m_answers.front();
        if (!m_answers.empty()) m_answers.pop_front();
        QAbstractButton* button = box->button(wanted);
        if (!button) button = box->buttons().value(0);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    TWidgetMessages m_boxes;
    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_answers;
};

// Counts the opens of one file as the system reports them. Closes are
// watched too: the system merges an event into a like one still unread,
// and an open that follows a close is never like it.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                             IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TOpenCounter() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TOpenCounter(const TOpenCounter&) = delete;
    TOpenCounter& operator=(const TOpenCounter&) = delete;
    bool Works() const { return m_fd >= 0; }
    // The opens since the last call.
    int Opens() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_OPEN) ++opens;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        return opens;
    }

private:
    int m_fd;
};

class ItemCommandsTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        ForgetMediaTypes();
        m_media.Write("-rf; echo hi.txt", "dash");
        m_media.Write("Docs/note.txt", "note");
        m_media.Write("pack.zip", StoredZip({{"docs/readme.txt", "inside the zip"},
                                             {"../escape.txt", "must stay inside"},
                                             {"TOOL.EXE", "a program"}}));
        TFakeDrive& d = m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        d.Drive.Label = "MEDIA";
        d.Drive.Serial = 0x1234ABCD;
        TMainForm& form = MakeForm();
        // Files extracted on demand go below the test's own folder.
        QDir().mkpath(m_dir.File("temp"));
        SettingsStore().Edit().TempFolder = m_dir.File("temp");
        InstallCatalogCommands(&form);
        m_commands = InstallItemCommands(form);
        m_status = InstallStatusBar(form);
        InstallContextHelp(form);
        BuildCatalog();
    }
    void TearDown() override {
        SetDialogRunner({});
        ItemWindowHooks() = TItemWindowHooks{};
        QuitHelp();
        TMainFormTest::TearDown();
        ForgetMediaTypes();
    }

    TFileRecord* AddFile(TTreeNode* owner, const std::string& name, int32_t size,
                         uint8_t flags = 0) {
        TFileRecord* f = NewFileRecord(name);
        f->Node = owner;
        f->Size = size;
        f->KindFlags |= flags;
        f->Modified = (uint32_t((21 << 9) | (2 << 5) | 3) << 16) | (4 << 11);
        TFileRecord** link = &owner->Data->Next;
        while (*link)
            link = &(*link)->Next;
        *link = f;
        if (ItemKind(owner->Data->KindFlags) == ikDisk)
            ++static_cast<TDiskRecord*>(owner->Data)->FileCount;
        else
            ++static_cast<TFolderRecord*>(owner->Data)->FileCount;
        return f;
    }
    // The whole medium scanned as the program scans it, archives listed, as
    // a new disk "Scanned" of the catalog; nullptr when the scan failed.
    TTreeNode* ScanMedia() {
        InstallArchiveScan();
        TScanEngine engine;
        engine.Options.EjectMediaCheck = false;
        engine.CatalogNode = m_catalog;
        engine.DiskName = "Scanned";
        const bool scanned = engine.ScanDisk(m_media.Path(), QString());
        ScanHooks().ScanArchive = nullptr;
        return scanned ? m_catalog->Item(m_catalog->Count() - 1) : nullptr;
    }
    static TTreeNode* ChildNode(TTreeNode* node, const char* text) {
        for (int i = 0; node && i < node->Count(); ++i)
            if (node->Item(i)->Text() == text) return node->Item(i);
        return nullptr;
    }
    TTreeNode* AddFolder(TTreeNode* parent, const std::string& name, uint8_t flags = 0) {
        TFolderRecord* f = NewFolderRecord();
        f->Attributes = 0x10;
        f->KindFlags |= flags;
        f->Size = 12340000;
        TTreeNode* node = m_form->Nodes.AddChild(parent, name, f);
        f->Node = node;
        f->DiskNode = m_disk;
        return node;
    }

    // Catalog "Media" > disk "Media disk" (the folder above) with the files
    // and the folders Docs, docs (names differ only in case) and pack.zip.
    void BuildCatalog() {
        TCatalogRecord* cat = NewCatalogRecord();
        m_catalog = m_form->Nodes.AddChild(nullptr, "Media", cat);
        cat->Node = m_catalog;
        TDiskRecord* disk = NewDiskRecord();
        InitDiskRecord(m_media.Path(), disk);
        disk->MediaType = 5;
        m_disk = m_form->Nodes.AddChild(m_catalog, "Media disk", disk);
        disk->Node = m_disk;
        m_dash = AddFile(m_disk, "-rf; echo hi.txt", 4);
        m_upper = AddFolder(m_disk, "Docs");
        m_note = AddFile(m_upper, "note.txt", 4);
        m_lower = AddFolder(m_disk, "docs");
        AddFile(m_lower, "other.txt", 1);
        m_zip = AddFolder(m_disk, "pack.zip", kfArchive);
        m_readme = AddFile(m_zip, "docs\\readme.txt", 14, kfArchive);
        m_escape = AddFile(m_zip, "..\\escape.txt", 16, kfArchive);
        // The catalog keeps this name in another case than the archive.
        m_tool = AddFile(m_zip, "Tool.exe", 9, kfArchive);
    }

    // Lists node and focuses the row of record.
    void FocusRow(TTreeNode* node, TItemHeader* record) {
        m_form->DBTree->SetSelected(node);
        m_form->DBTreeChange(nullptr, node);
        const auto it = std::find(m_form->ListItems.begin(), m_form->ListItems.end(), record);
        ASSERT_NE(it, m_form->ListItems.end());
        m_form->ListView->FocusItem(int(it - m_form->ListItems.begin()), false);
    }
    QAction* ListSender(const char* name) { return m_commands->Action(name); }
    int RowOf(const TItemHeader* record) const {
        const auto it = std::find(m_form->ListItems.begin(), m_form->ListItems.end(), record);
        return it == m_form->ListItems.end() ? -1 : int(it - m_form->ListItems.begin());
    }
    // Selects the rows of records, as a user does with Ctrl+click from the
    // top of the list down, and focuses the first of records.
    void SelectRows(const std::vector<TItemHeader*>& records) {
        std::vector<int> rows;
        for (TItemHeader* r : records)
            rows.push_back(RowOf(r));
        std::sort(rows.begin(), rows.end());
        m_form->ListView->ClearSelection();
        for (int row : rows)
            m_form->ListView->SelectRange(row, row);
        m_form->ListView->FocusItem(RowOf(records[0]), true);
    }
    // A folder "target" on the medium, which the folder browser answers
    // with, without the archive's folders.
    QString ChooseTargetFolder() {
        const QString target = m_media.File("target");
        QDir().mkpath(target);
        SetDialogRunner([target](QDialog& dialog) {
            auto& browser = static_cast<TBrowseFolderForm&>(dialog);
            browser.DirTree->OpenPath(target);
            browser.CustomCheckBox->setChecked(false);
            return 1;
        });
        return target;
    }

    TTestDir m_media;
    TFakeDriveService m_drives;
    TShellDouble m_shell;
    TItemCommands* m_commands = nullptr;
    TMainStatusBar* m_status = nullptr;
    TTreeNode *m_catalog = nullptr, *m_disk = nullptr, *m_upper = nullptr, *m_lower = nullptr,
              *m_zip = nullptr;
    TFileRecord *m_dash = nullptr, *m_note = nullptr, *m_readme = nullptr, *m_escape = nullptr,
                *m_tool = nullptr;
};

} // namespace

TEST_F(ItemCommandsTest, LaunchViewAndExplorerHandTheShellOnePath) {
    const QString dashPath = QDir(m_media.Path()).filePath("-rf; echo hi.txt");
    FocusRow(m_disk, m_dash);

    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    EXPECT_EQ(m_shell.Opened, QStringList{dashPath});

    // The external viewer gets the name as one argument, never a command line.
    SettingsStore().Edit().UseExternalViewer = true;
    SettingsStore().Edit().ExternalViewer = "/usr/bin/some-viewer";
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    ASSERT_EQ(m_shell.Started.size(), 1u);
    EXPECT_EQ(m_shell.Started[0].first, "/usr/bin/some-viewer");
    EXPECT_EQ(m_shell.Started[0].second, QStringList{dashPath});

    // Without it, the program's own viewer.
    SettingsStore().Edit().UseExternalViewer = false;
    QStringList viewed;
    ItemWindowHooks().ShowTextViewer = [&](const QString& path) {
        viewed << path;
        return true;
    };
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    EXPECT_EQ(viewed, QStringList{dashPath});

    // Explorer opens the folder of a file.
    FocusRow(m_upper, m_note);
    m_shell.Opened.clear();
    m_commands->MenuOpenExplorerClick(ListSender("ListMenuOpenExplorer"));
    EXPECT_EQ(m_shell.Opened, QStringList{QDir(m_media.Path()).filePath("Docs")});

    // A file gone from the media is told, and nothing is opened.
    QFile::remove(m_media.File("Docs/note.txt"));
    m_shell.Opened.clear();
    m_messages.Answer(mrOk);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    EXPECT_TRUE(m_shell.Opened.isEmpty());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "File not found");

    // No application for the type.
    FocusRow(m_disk, m_dash);
    m_shell.OpenResult = false;
    m_messages.Answer(mrOk);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    EXPECT_EQ(m_messages.Shown().back().Text,
              "No program is associated with this file type (txt).");

    // No file manager for the folder.
    FocusRow(m_upper, m_note);
    m_messages.Answer(mrOk);
    m_commands->MenuOpenExplorerClick(ListSender("ListMenuOpenExplorer"));
    EXPECT_EQ(m_messages.Shown().back().Text,
              "No file manager could be started to show the folder \"" +
                  QDir(m_media.Path()).filePath("Docs") + "\".");
    EXPECT_EQ(m_messages.Shown().back().Caption, "Can't open folder");
}

TEST_F(ItemCommandsTest, ArchiveMembersAreExtractedToLaunchAndIntoAChosenFolder) {
    // Launching a member extracts it alone into the program's private folder.
    FocusRow(m_zip, m_readme);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    ASSERT_EQ(m_shell.Opened.size(), 1);
    EXPECT_TRUE(m_shell.Opened[0].endsWith("/readme.txt"));
    EXPECT_EQ(ReadAll(m_shell.Opened[0]), "inside the zip");
    EXPECT_TRUE(m_shell.Opened[0].startsWith(m_dir.File("temp/cartovane-")));

    // A program inside an archive: asked first; No launches it alone.
    FocusRow(m_zip, m_tool);
    m_messages.Answer(mrNo);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Launching executable File");
    ASSERT_EQ(m_shell.Opened.size(), 2);
    EXPECT_TRUE(m_shell.Opened[1].endsWith("/TOOL.EXE"));
    EXPECT_EQ(ReadAll(m_shell.Opened[1]), "a program");
    m_messages.Clear();

    // Extract the whole archive from the tree, keeping its folders: a
    // member named "../escape.txt" lands inside the chosen folder.
    // The folder browser lists the drives: the targets lie on the medium.
    QDir().mkpath(m_media.File("target/out"));
    QDir().mkpath(m_media.File("flat"));
    const auto target = [this](const QString& name) { return m_media.File("target/" + name); };
    const auto flat = [this](const QString& name) { return m_media.File("flat/" + name); };
    QString title;
    SetDialogRunner([&](QDialog& dialog) {
        auto& browser = static_cast<TBrowseFolderForm&>(dialog);
        title = browser.windowTitle();
        EXPECT_EQ(browser.CustomCheckBox->text(),
                  "Keep folder structure stored in compressed file");
        browser.DirTree->OpenPath(target("out"));
        browser.CustomCheckBox->setChecked(true);
        return 1;
    });
    m_form->DBTree->SetSelected(m_zip);
    m_commands->MenuExtractToClick(m_commands->Action("TreeMenuExtractTo"));
    EXPECT_EQ(title, "Extract \"pack.zip\" to:");
    EXPECT_EQ(ReadAll(target("out/docs/readme.txt")), "inside the zip");
    EXPECT_EQ(ReadAll(target("out/escape.txt")), "must stay inside");
    EXPECT_FALSE(QFileInfo::exists(target("escape.txt")));
    EXPECT_TRUE(m_messages.Shown().empty());

    // Two selected members from the list, without their folders.
    SetDialogRunner([&](QDialog& dialog) {
        auto& browser = static_cast<TBrowseFolderForm&>(dialog);
        title = browser.windowTitle();
        browser.DirTree->OpenPath(m_media.File("flat"));
        browser.CustomCheckBox->setChecked(false);
        return 1;
    });
    FocusRow(m_zip, m_readme);
    m_form->ListView->SelectRange(0, m_form->ListView->ItemCount() - 1);
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    EXPECT_EQ(title, "Extract \"3 selected items\" to:");
    EXPECT_EQ(ReadAll(flat("readme.txt")), "inside the zip");
    EXPECT_EQ(ReadAll(flat("escape.txt")), "must stay inside");
}

TEST_F(ItemCommandsTest, CataloguedTarMemberIsExtracted) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no archive fixtures";
    if (!NewExtractor(TArcType::TAR)) GTEST_SKIP() << "no TAR extractor in this build";
    ASSERT_TRUE(QFile::copy(fixtures + "/archives/tar/license.tar", m_media.File("license.tar")));
    TTreeNode* tar = AddFolder(m_disk, "license.tar", kfArchive);
    TFileRecord* member = AddFile(tar, "LICENSE", 11357, kfArchive);
    QDir().mkpath(m_media.File("tar-out"));
    SetDialogRunner([&](QDialog& dialog) {
        static_cast<TBrowseFolderForm&>(dialog).DirTree->OpenPath(m_media.File("tar-out"));
        return 1;
    });
    FocusRow(tar, member);
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    EXPECT_EQ(QFileInfo(m_media.File("tar-out/LICENSE")).size(), 11357);
    EXPECT_TRUE(m_messages.Shown().empty());
}

TEST_F(ItemCommandsTest, DoubleClickAndGoToItemFindNodesByRecord) {
    // "docs" and "Docs" differ only in case: the row's own node is taken.
    FocusRow(m_disk, m_lower->Data);
    QTest::keyClick(m_form->ListView->DetailsView(),
                    Qt::Key_Return); // Enter acts as a double-click
    EXPECT_EQ(m_form->SelectedNode(), m_lower);
    EXPECT_EQ(m_form->ListedNode, m_lower);

    m_commands->GoToItem(m_note);
    EXPECT_EQ(m_form->SelectedNode(), m_upper);
    TItemHeader* focused = GetListItemRecord(m_form->ListView, -1);
    EXPECT_EQ(focused, m_note);
    EXPECT_EQ(m_form->ListView->SelectedCount(), 1);

    // A file row does what the setting says; 0 does nothing.
    FocusRow(m_disk, m_dash);
    SettingsStore().Edit().FileDoubleClickAction = fdcNothing;
    m_commands->ListViewDblClick();
    EXPECT_TRUE(m_shell.Opened.isEmpty());
    SettingsStore().Edit().FileDoubleClickAction = fdcLaunch;
    m_commands->ListViewDblClick();
    EXPECT_EQ(m_shell.Opened.size(), 1);
}

TEST_F(ItemCommandsTest, EditsAreStoredAndRefusedWhileSearching) {
    // Without its window the Properties command stays disabled.
    EXPECT_FALSE(m_form->findChild<QAction*>("MenuProperties")->isEnabled());
    std::optional<TItemEdits> answer;
    int shown = 0;
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode*, TFileRecord*) {
        ++shown;
        return answer;
    };
    m_form->UpdateCommands(255);
    EXPECT_TRUE(m_form->findChild<QAction*>("MenuProperties")->isEnabled());

    TItemEdits edits;
    edits.Description = QString(5000, u'x');
    edits.CategoryFlags = uint8_t(3 | 0x20);
    answer = edits;
    m_commands->ShowItemProperties(nullptr, m_note);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(RecordText(m_note->Description).size(), 4096u);
    EXPECT_EQ(m_note->CategoryFlags, 0x23);
    EXPECT_TRUE(m_upper->Data->KindFlags & kfDescribed);
    EXPECT_TRUE(static_cast<TDiskRecord*>(m_disk->Data)->Modified);
    EXPECT_TRUE(static_cast<TCatalogRecord*>(m_catalog->Data)->Modified);

    edits.Description = QString();
    answer = edits;
    m_commands->ShowItemProperties(nullptr, m_note);
    EXPECT_EQ(m_note->Description, nullptr);
    EXPECT_FALSE(m_upper->Data->KindFlags & kfDescribed);

    MainWindowHooks().SearchRunning = [] { return true; };
    m_messages.Answer(mrOk);
    m_commands->ShowItemProperties(nullptr, m_note);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Can't Update Data");
}

TEST_F(ItemCommandsTest, StatusBarSummarisesEachKind) {
    m_readme->Description = NewRecordText("x");
    EXPECT_EQ(GetItemSummary("Media", m_catalog->Data), "Media (no filename), total disks: 1");
    EXPECT_TRUE(GetItemSummary("Media disk", m_disk->Data).startsWith("Media disk ("));
    EXPECT_TRUE(GetItemSummary("Media disk", m_disk->Data).contains(", free "));
    EXPECT_EQ(GetItemSummary("Docs", m_upper->Data),
              "Docs (folder), 1.20 kB in 0 subfolders, 1 file");
    EXPECT_EQ(GetItemSummary("pack.zip", m_zip->Data),
              "pack.zip (compressed archive file), 1.20 kB includes 0 subfolders, 3 files");
    EXPECT_TRUE(GetItemSummary("docs\\readme.txt", m_readme)
                    .startsWith("docs\\readme.txt (compressed file), 14 B, "));
    EXPECT_EQ(GetItemSummary("..", m_form->BackRecord()), "Previous folder...");

    // Panels: the tree's node, then the list's row and selection.
    m_form->DBTree->SetSelected(m_disk);
    m_form->UpdateStatusBar();
    EXPECT_EQ(m_form->StatusPanels[0]->text(), "Loaded");
    EXPECT_TRUE(m_form->StatusPanels[1]->text().startsWith("Media disk ("));
    SetCatalogModified(m_disk, true);
    m_form->UpdateStatusBar();
    EXPECT_EQ(m_form->StatusPanels[0]->text(), "Modified");
    EXPECT_TRUE(m_form->MenuSave->isEnabled());
    m_form->DBTree->SetSelected(nullptr);
    m_form->UpdateStatusBar();
    EXPECT_EQ(m_form->StatusPanels[0]->text(), "Empty");
    EXPECT_FALSE(m_form->MenuSave->isEnabled());

    // A click on the item panel runs Properties for the selected item.
    std::vector<TTreeNode*> shown;
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode* node, TFileRecord*) {
        shown.push_back(node);
        return std::optional<TItemEdits>();
    };
    m_form->UpdateCommands(255);
    m_form->DBTree->SetSelected(m_upper);
    QLabel* panel = m_form->StatusPanels[1];
    m_status->Click(panel->mapTo(m_form->statusBar(), QPoint(5, 5)).x());
    m_status->Click(m_form->StatusPanels[0]->mapTo(m_form->statusBar(), QPoint(5, 5)).x());
    EXPECT_EQ(shown, std::vector<TTreeNode*>{m_upper});

    // The busy light follows the busy state.
    EXPECT_EQ(m_status->LightState(), 0);
    m_form->Idle = false;
    m_status->UpdateLight();
    EXPECT_EQ(m_status->LightState(), 1);
    m_form->Idle = true;
    MainWindowHooks().SearchRunning = [] { return true; };
    m_status->UpdateLight();
    EXPECT_EQ(m_status->LightState(), 2);
}

TEST_F(ItemCommandsTest, TheBusyLightShowsRedBehindTheProgressWindows) {
    // The light's colour at its middle, as painted.
    auto shown = [this] {
        const QImage image = m_status->Light()->grab().toImage();
        return image.pixelColor(5 + 7, image.height() / 2);
    };
    auto red = [](const QColor& c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    InstallWaitWindows();
    // A scan, then a save, each behind its progress window (the main
    // window is disabled meanwhile).
    for (const bool scan : {true, false}) {
        if (scan) {
            WaitUI().ShowWaitUpdate();
            SetBusyState("Scanning disk for data...", 2);
        } else {
            ShowWaitWindow("Saving catalog", true, false);
            SetBusyState("Saving catalog...", 3);
        }
        ProcessMessages();
        EXPECT_FALSE(m_form->isEnabled()) << scan;
        EXPECT_TRUE(red(shown())) << scan << " " << shown().name().toStdString();
        if (scan)
            WaitUI().CloseWaitUpdate();
        else
            CloseWaitWindow();
        SetBusyState(QString(), 0);
        EXPECT_TRUE(m_form->isEnabled()) << scan;
        EXPECT_GT(shown().green(), shown().red()) << scan; // idle: green
    }
    SetWaitUI(nullptr);
}

TEST_F(ItemCommandsTest, MillionRowSelectionIsSummedFromItsRanges) {
    std::vector<TFileRecord*> files;
    std::vector<TItemHeader*> list;
    for (int i = 0; i < 1'000'000; ++i) {
        files.push_back(NewFileRecord("f"));
        files.back()->Size = 1024;
        list.push_back(files.back());
    }
    TExtListView view;
    view.SetItemCount(int(list.size()));
    view.SelectRange(0, 499'999);
    view.SelectRange(600'000, 999'999);
    EXPECT_EQ(GetSelectionSummary(view, list, nullptr), "Selected: 900000 items, 878 MB");
    for (TFileRecord* f : files)
        FreeFileRecord(f);
}

TEST_F(ItemCommandsTest, DescriptionTipsFollowTheSettings) {
    SettingsStore().Edit().DescTipDelay = 7;
    SettingsStore().Edit().DescTipHideDelay = 0;
    const THintTiming tip = HintTimingFor(true);
    EXPECT_EQ(tip.Pause, 700);
    EXPECT_EQ(tip.ShortPause, 469);
    EXPECT_EQ(tip.Hide, -1);
    const THintTiming other = HintTimingFor(false);
    EXPECT_EQ(other.Pause, 800);
    EXPECT_EQ(other.ShortPause, 50);
    EXPECT_EQ(other.Hide, 2500);

    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QString("line %1").arg(i);
    const QStringList shown = DescriptionHintText(lines.join("\r\n")).split('\n');
    ASSERT_EQ(shown.size(), 16);
    EXPECT_EQ(shown[14], "line 15");
    EXPECT_EQ(shown[15], "(more...)");

    // A row with a description arms the tip with the delay; one without does not.
    ASSERT_NE(DescriptionHints(), nullptr); // installed at the first idle pass
    SetRecordText(m_dash->Description, "A dashing file");
    m_form->resize(700, 400);
    FocusRow(m_disk, m_dash);
    m_form->ListView->SetViewStyle(vsReport);
    QAbstractItemView* view = m_form->ListView->DetailsView();
    const int row = int(std::find(m_form->ListItems.begin(), m_form->ListItems.end(), m_dash) -
                        m_form->ListItems.begin());
    const QPoint onRow = view->visualRect(view->model()->index(row, 0)).center();
    EXPECT_TRUE(DescriptionHints()->Arm(view->viewport(), onRow));
    EXPECT_EQ(DescriptionHints()->PendingDelay(), 700);
    EXPECT_EQ(DescriptionHints()->PendingText(), "A dashing file");
    EXPECT_EQ(DescriptionHints()->PendingHide(), -1);
    const int otherRow = row == 0 ? 1 : 0;
    const QPoint onOther = view->visualRect(view->model()->index(otherRow, 0)).center();
    EXPECT_FALSE(DescriptionHints()->Arm(view->viewport(), onOther));
    EXPECT_EQ(DescriptionHints()->PendingDelay(), -1);

    // In the tree only the node's label and icon count, not the row beside it.
    SetRecordText(static_cast<TFolderRecord*>(m_upper->Data)->Description, "Folder notes");
    m_form->DBTree->expand(m_form->TreeModel->IndexOf(m_disk));
    const QRect label = m_form->DBTree->visualRect(m_form->TreeModel->IndexOf(m_upper));
    QWidget* tree = m_form->DBTree->viewport();
    EXPECT_TRUE(DescriptionHints()->Arm(tree, label.topLeft() + QPoint(4, label.height() / 2)));
    EXPECT_EQ(DescriptionHints()->PendingText(), "Folder notes");
    EXPECT_FALSE(DescriptionHints()->Arm(tree, QPoint(tree->width() - 3, label.center().y())));

    EXPECT_EQ(ButtonShortcutText("ButtonProperties"), "Ctrl+P, Alt-Enter, F4");
    EXPECT_EQ(ButtonShortcutText("ButtonSort1"), "");
    // The key of What's This, as the Help menu shows it: F1 opens the help.
    EXPECT_EQ(ButtonShortcutText("ButtonHelp"), "Shift+F1");
    EXPECT_EQ(ButtonShortcutText("BtnPrint", true), "Ctrl-P");
    EXPECT_EQ(ButtonShortcutText("BtnPrint"), "");
}

TEST_F(ItemCommandsTest, HelpOpensThePageOfAContext) {
    ShowHelpContext(5016);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->CurrentPage(), "qrc:/help/items.html#launch");
    EXPECT_TRUE(HelpWindow()->Browser()->toPlainText().contains("Launch File"));
    ShowHelpContext(424242);
    EXPECT_EQ(HelpWindow()->CurrentPage(), "qrc:/help/index.html");
    // Every page the contexts name is in the program, with the place named.
    for (int context : {1, 22, 5000, 5006, 5010, 5012, 5013, 5018, 5019, 5021, 5024, 5028, 5029,
                        5037, 10000, 10404}) {
        const QString page = HelpPageFor(context).mid(10);
        QFile file(":/help/" + page.section('#', 0, 0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << context;
        if (page.contains('#')) {
            EXPECT_TRUE(file.readAll().contains("name=\"" + page.section('#', 1).toUtf8() + '"'))
                << context;
        }
    }

    // What's This: the next click on a toolbar button opens its context.
    std::vector<int> contexts;
    MainWindowHooks().ShowHelpContext = [&](int context) { contexts.push_back(context); };
    QToolButton* help = m_form->findChild<QToolButton*>("ButtonHelp");
    QToolButton* launch = m_form->findChild<QToolButton*>("ButtonLaunch");
    ASSERT_TRUE(help && launch);
    EXPECT_EQ(HelpContextOf(launch), 5016);
    EXPECT_EQ(HelpContextOf(m_form->DBTree), 1);
    auto* contextHelp = m_form->findChild<TContextHelp*>();
    ASSERT_NE(contextHelp, nullptr);
    help->click();
    EXPECT_TRUE(contextHelp->WhatsThisMode());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), launch->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(launch, &press);
    EXPECT_FALSE(contextHelp->WhatsThisMode());
    EXPECT_EQ(contexts, std::vector<int>{5016});
    EXPECT_FALSE(help->isChecked());

    // The help window goes with the main window.
    MainWindowHooks().QuitHelp();
    EXPECT_EQ(HelpWindow(), nullptr);
}

TEST_F(ItemCommandsTest, CompareAndExportCheckTheMediaBeforeTheirWindows) {
    std::vector<std::pair<TTreeNode*, QString>> compared;
    int changes = 0;
    ItemWindowHooks().CompareWithMedia = [&](TTreeNode* node, const QString& drive) {
        compared.emplace_back(node, drive);
        return changes;
    };
    m_form->DBTree->SetSelected(m_upper);
    m_form->DBTree->setFocus();
    m_messages.Answer(mrCancel);
    m_commands->ButtonCompareClick();
    EXPECT_TRUE(compared.empty());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text,
              "About to compare folder \"Docs\" in catalog to original media, please confirm.");

    m_messages.Answer(mrOk);
    m_messages.Answer(mrOk);
    m_commands->ButtonCompareClick();
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0].first, m_upper);
    EXPECT_EQ(compared[0].second, m_media.Path());
    EXPECT_EQ(m_messages.Shown().back().Caption, "No changes detected");
    EXPECT_EQ(m_messages.Shown().back().Text, "No changes have been detected on the media. "
                                              "Catalog data for folder \"Docs\" is up to date.");

    // Export: a medium that takes a file hands over; the probe is gone again.
    std::vector<TTreeNode*> exported;
    ItemWindowHooks().ExportDescriptions = [&](TTreeNode* node, const QString&) {
        exported.push_back(node);
    };
    m_commands->MenuExportDescClick();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0], m_upper);
    EXPECT_EQ(QDir(m_media.Path()).entryList({"DSC*"}, QDir::Files), QStringList());
}

TEST_F(ItemCommandsTest, KeyboardMovesInTheTreeReadNoLevelForTheStatusBar) {
    QStringList files{WriteSampleCatalog(m_dir.File("Sample.ctf"))};
    OpenCatalogs(&files, TOpenSource::ByName);
    TTreeNode* sample = m_form->Nodes.Item(m_form->Nodes.Count() - 1);
    TTreeNode* disk = sample->Item(0);
    LoadSubfolders(disk, false, false);
    TTreeNode* alpha = Child(disk, "Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->Count(), 0);                                 // its level is still in the file
    static_cast<TFolderRecord*>(alpha->Data)->Size = 100 * 10000; // counted when not empty

    // A navigation key takes the update lock and the refill waits for its
    // timer: meanwhile the summary counts what is loaded.
    m_form->LockUpdates(false);
    m_form->DBTree->SetSelected(alpha);
    m_form->ListUpdateTimer->start();
    m_form->UpdateStatusBar();
    EXPECT_EQ(alpha->Count(), 0);
    EXPECT_TRUE(m_form->StatusPanels[1]->text().startsWith("Alpha (folder)"));

    m_form->ListUpdateTimer->stop();
    m_form->LockUpdates(true);
    m_form->UpdateStatusBar();
    EXPECT_EQ(alpha->Count(), 2);
}

TEST_F(ItemCommandsTest, AddDiskFollowsTheCatalogWideCommands) {
    InstallDiskCommands(*m_form);
    ASSERT_NE(MenuAddDisk, nullptr);
    m_form->UpdateCommands(255);
    EXPECT_TRUE(MenuAddDisk->isEnabled());
    m_form->DBTree->SetSelected(nullptr);
    CloseAllCatalogs(false);
    m_form->UpdateCommands(255);
    EXPECT_FALSE(MenuAddDisk->isEnabled());
    // The item and its command go with the window.
    m_form.reset();
    EXPECT_EQ(MenuAddDisk, nullptr);
    EXPECT_FALSE(CommandAvailable("MenuAddDisk"));
}

// Members of one name in different folders: View and Launch give the one
// chosen, also at the archive's root, whatever order the archive stores.
TEST_F(ItemCommandsTest, SameNamedMembersAreViewedAndLaunchedAsChosen) {
    m_media.Write("same.zip", StoredZip({{"a/readme.txt", "the one in a"},
                                         {"docs/readme.txt", "the one in docs"},
                                         {"readme.txt", "the one at the root"},
                                         {"a/setup.exe", "program a"},
                                         {"b/setup.exe", "program b"}}));
    TTreeNode* same = AddFolder(m_disk, "same.zip", kfArchive);
    TFileRecord* inA = AddFile(same, "a\\readme.txt", 12, kfArchive);
    TFileRecord* inDocs = AddFile(same, "docs\\readme.txt", 15, kfArchive);
    TFileRecord* atRoot = AddFile(same, "readme.txt", 19, kfArchive);
    TFileRecord* setupA = AddFile(same, "a\\setup.exe", 9, kfArchive);
    AddFile(same, "b\\setup.exe", 9, kfArchive);

    QList<QByteArray> viewed;
    ItemWindowHooks().ShowTextViewer = [&](const QString& path) {
        viewed << ReadAll(path);
        return true;
    };
    for (TFileRecord* member : {inDocs, atRoot, inA}) {
        FocusRow(same, member);
        m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    }
    EXPECT_EQ(viewed,
              (QList<QByteArray>{"the one in docs", "the one at the root", "the one in a"}));
    FocusRow(same, inDocs);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    ASSERT_EQ(m_shell.Opened.size(), 1);
    EXPECT_EQ(ReadAll(m_shell.Opened[0]), "the one in docs");

    // A program launched after extracting the whole archive without its
    // folders: b/setup.exe came after it and took its place there (the
    // user let it): the chosen program is still the one started.
    QDir().mkpath(m_media.File("whole"));
    SetDialogRunner([&](QDialog& dialog) {
        auto& browser = static_cast<TBrowseFolderForm&>(dialog);
        browser.DirTree->OpenPath(m_media.File("whole"));
        browser.CustomCheckBox->setChecked(false);
        return 1;
    });
    m_messages.Answer(mrYes);      // extract the whole archive first
    m_messages.Answer(mrYesToAll); // replace what the flat extraction meets
    FocusRow(same, setupA);
    m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
    EXPECT_EQ(ReadAll(m_media.File("whole/setup.exe")), "program b");
    ASSERT_EQ(m_shell.Opened.size(), 2);
    EXPECT_EQ(ReadAll(m_shell.Opened[1]), "program a");
    ASSERT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(m_messages.Shown()[1].Caption, "Confirm File Replace");
}

// Extract To into a folder holding a file of the member's name asks first,
// through the program's real message box: No and Cancel keep the user's
// file, Yes replaces it, Yes to all answers for every row of the command.
TEST_F(ItemCommandsTest, ExtractToAsksBeforeReplacingAFile) {
    const QString target = ChooseTargetFolder();
    const QString question = "The file \"readme.txt\" already exists in the folder \"" + target +
                             "\".\nWould you like to replace it with the file from the archive?";
    const struct {
        QMessageBox::StandardButton Answer;
        const char* Left;
    } cases[] = {{QMessageBox::No, "the user's own"},
                 {QMessageBox::Cancel, "the user's own"},
                 {QMessageBox::Yes, "inside the zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Left);
        Put(target + "/readme.txt", "the user's own");
        {
            TBoxClicker clicker({c.Answer});
            FocusRow(m_zip, m_readme);
            m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
            // One question, and no error after it.
            EXPECT_EQ(clicker.Texts, QStringList{question});
        }
        SetMessageService(&m_messages);
        EXPECT_EQ(ReadAll(target + "/readme.txt"), c.Left);
    }

    // Two rows, both already there: one "Yes to all" replaces both.
    Put(target + "/readme.txt", "the user's own");
    Put(target + "/escape.txt", "the user's other");
    {
        TBoxClicker clicker({QMessageBox::YesToAll});
        FocusRow(m_zip, m_readme);
        SelectRows({m_readme, m_escape});
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        // Asked once, for the member the archive holds first.
        ASSERT_EQ(clicker.Texts.size(), 1);
        EXPECT_TRUE(clicker.Texts[0].startsWith("The file \"readme.txt\" already exists"));
    }
    SetMessageService(&m_messages);
    EXPECT_EQ(ReadAll(target + "/readme.txt"), "inside the zip");
    EXPECT_EQ(ReadAll(target + "/escape.txt"), "must stay inside");

    // The program's own folder for viewing asks nothing.
    ItemWindowHooks().ShowTextViewer = [](const QString&) { return true; };
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    EXPECT_TRUE(m_messages.Shown().empty());
}

// Members as the real scan catalogues them, viewed and extracted from the
// catalog: a name that is not UTF-8, names holding "*" and "?", and names
// stored behind the archive's own absolute folder, which the scan removes
// (a ZIP written here, a TAR by tar).
TEST_F(ItemCommandsTest, ScannedMembersComeOutByTheirCataloguedNames) {
    const QString dir = m_media.File("dir");
    // Twenty folders deep: more than the catalog keeps of a name.
    QByteArray deep = "deep";
    for (int i = 0; i < 20; ++i)
        deep += "/a-folder-of-the-archive-" + QByteArray::number(i);
    const QByteArray own = QFile::encodeName(dir);
    m_media.Write("dir/p.zip", StoredZip({{"/elsewhere/dir/inside.txt", "stored elsewhere"},
                                          {own + "/inside.txt", "stored in the archive's folder"},
                                          {"caf\x82.txt", "written on DOS"},
                                          {"a*.txt", "the star"},
                                          {"abc.txt", "the letters"},
                                          {"C:\\dir\\win.txt", "from a drive"},
                                          {deep + "/end.txt", "deep down"}}));
    QProcess tar;
    tar.setWorkingDirectory(dir);
    tar.start("bash",
              {"-c", "printf 'the question' > 'a?c.txt' && printf 'the letters' > abc.txt && "
                     "printf 'written on DOS' > \"$(printf 'caf\\202.txt')\" && "
                     "printf 'stored in the folder' > t-inside.txt && "
                     "tar -cPf t.tar 'a?c.txt' abc.txt caf*.txt \"$PWD/t-inside.txt\" && "
                     "rm 'a?c.txt' abc.txt caf*.txt t-inside.txt"});
    ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0)
        << tar.readAllStandardError().toStdString();

    TTreeNode* scanned = ScanMedia();
    ASSERT_NE(scanned, nullptr);
    TTreeNode* zip = ChildNode(ChildNode(scanned, "dir"), "p.zip");
    TTreeNode* tarNode = ChildNode(ChildNode(scanned, "dir"), "t.tar");
    ASSERT_TRUE(zip && tarNode);
    auto member = [](TTreeNode* archive, const char* name) -> TFileRecord* {
        for (TFileRecord* f = static_cast<TFileRecord*>(archive->Data->Next); f;
             f = static_cast<TFileRecord*>(f->Next))
            if (f->Name() == name) return f;
        return nullptr;
    };

    QByteArray viewed;
    ItemWindowHooks().ShowTextViewer = [&](const QString& path) {
        viewed = ReadAll(path);
        return true;
    };
    // The catalog keeps 255 bytes of a name.
    const std::string cutName =
        QByteArray(deep + "/end.txt").replace('/', '\\').left(255).toStdString();
    const struct {
        TTreeNode* Archive;
        const char* Catalogued;
        const char* Data;
    } cases[] = {
        {zip, "inside.txt", "stored in the archive's folder"},
        {zip, "\\elsewhere\\dir\\inside.txt", "stored elsewhere"},
        {zip, "café.txt", "written on DOS"},
        {zip, "abc.txt", "the letters"},
        {zip, "a*.txt", "the star"},
        {zip, "C:\\dir\\win.txt", "from a drive"},
        {zip, cutName.c_str(), "deep down"},
        {tarNode, "café.txt", "written on DOS"},
        {tarNode, "a?c.txt", "the question"},
        {tarNode, "abc.txt", "the letters"},
        {tarNode, "t-inside.txt", "stored in the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Catalogued);
        TFileRecord* record = member(c.Archive, c.Catalogued);
        ASSERT_NE(record, nullptr) << "not catalogued so";
        FocusRow(c.Archive, record);
        viewed.clear();
        m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
        EXPECT_EQ(viewed, c.Data);
    }
    EXPECT_TRUE(m_messages.Shown().empty());

    // Extract To gives the chosen member alone.
    const QString target = ChooseTargetFolder();
    FocusRow(zip, member(zip, "a*.txt"));
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"a*.txt"});
    EXPECT_EQ(ReadAll(target + "/a*.txt"), "the star");
    EXPECT_TRUE(m_messages.Shown().empty());
}

// A member the catalog shows but the archive no longer holds: View, Launch
// and Extract To stop with the error instead of going on to a file that was
// never written, for RAR 2 and RAR 5 through the library as for ZIP.
TEST_F(ItemCommandsTest, AMemberTheArchiveDoesNotHoldStopsViewLaunchAndExtractTo) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no archive fixtures";
    // The RAR archives are the shared fixtures themselves, linked onto the medium.
    ASSERT_TRUE(QFile::link(fixtures + "/archives/rar/Rar2.rar", m_media.File("old.rar")));
    ASSERT_TRUE(QFile::link(fixtures + "/archives/rar/Rar5.comment.rar", m_media.File("new.rar")));
    const QString target = ChooseTargetFolder();
    bool viewed = false;
    ItemWindowHooks().ShowTextViewer = [&viewed](const QString&) { return viewed = true; };
    const QString failed = "Sorry, selected file does not exist any more on the media.\r"
                           "Please update data for this media.\r\rFile not found: no/such.txt";
    for (const char* name : {"pack.zip", "old.rar", "new.rar"}) {
        SCOPED_TRACE(name);
        TTreeNode* archive =
            name == std::string("pack.zip") ? m_zip : AddFolder(m_disk, name, kfArchive);
        TFileRecord* gone = AddFile(archive, "no\\such.txt", 5, kfArchive);
        FocusRow(archive, gone);
        m_messages.Clear();
        for (int i = 0; i < 3; ++i)
            m_messages.Answer(mrOk);

        m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
        m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_FALSE(viewed);
        EXPECT_TRUE(m_shell.Opened.isEmpty()) << m_shell.Opened.join(' ').toStdString();
        EXPECT_TRUE(QDir(target).isEmpty());
        ASSERT_EQ(m_messages.Shown().size(), 3u) << m_messages.Texts().join('|').toStdString();
        for (const auto& box : m_messages.Shown())
            EXPECT_EQ(box.Caption, "Extract Error");
        EXPECT_EQ(m_messages.Shown()[0].Text, failed);
        EXPECT_EQ(m_messages.Shown()[1].Text, failed);
        EXPECT_EQ(m_messages.Shown()[2].Text,
                  "Extracting file(s) was NOT completed successfully!\r\r" + failed);
    }
}

// A failed extraction says which member failed and why: the member of a
// method no decoder reads, a member named like the archive extracted into
// the archive's own folder (never offered for replacing), and a link that
// would lead outside the target, left out while the rest comes out.
TEST_F(ItemCommandsTest, AFailedExtractionNamesTheMemberAndItsReason) {
    // The second member's headers name method 7, which no decoder reads.
    Put(m_media.File("odd.zip"),
        MakeTestZipBytes({{"good.txt", "fine"}, {"odd.bin", "method seven", 7}}));
    const QByteArray self = StoredZip({{"self.zip", "an inner archive"}, {"a.txt", "beside"}});
    Put(m_media.File("self.zip"), self);
    QTemporaryDir links;
    ASSERT_TRUE(QDir().mkpath(links.filePath("src")));
    Put(links.filePath("src/fine.txt"), "fine");
    ASSERT_EQ(::symlink("../../../outside", (links.filePath("src/out-link")).toLocal8Bit()), 0);
    int rc = -1;
    QProcess tar;
    tar.setWorkingDirectory(links.filePath("src"));
    tar.start("tar", {"cf", m_media.File("links.tar"), "fine.txt", "out-link"});
    ASSERT_TRUE(tar.waitForFinished());
    rc = tar.exitCode();
    ASSERT_EQ(rc, 0);

    const QString target = ChooseTargetFolder();
    const struct {
        const char* Archive;
        bool IntoItsFolder;
        QStringList Parts; // of the closing message, in order
        const char* Extracted;
    } cases[] = {
        {"odd.zip",
         false,
         {"Extracting file(s) was NOT completed successfully!",
          "Archive file is using unknown or unsupported compression method.",
          "Unsupported compression method: odd.bin"},
         "good.txt"},
        {"self.zip",
         true,
         {"Extracting file(s) was NOT completed successfully!",
          "An archive cannot be extracted over itself.", "self.zip"},
         "a.txt"},
        {"links.tar",
         false,
         {"Extracting file(s) was NOT completed successfully!",
          "These files were not extracted:", "Skipped File: out-link"},
         "fine.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive);
        if (c.IntoItsFolder) {
            SetDialogRunner([this](QDialog& dialog) {
                static_cast<TBrowseFolderForm&>(dialog).DirTree->OpenPath(m_media.Path());
                return 1;
            });
        } else {
            ChooseTargetFolder();
        }
        const QString folder = c.IntoItsFolder ? m_media.Path() : target;
        TTreeNode* archive = AddFolder(m_disk, c.Archive, kfArchive);
        m_messages.Clear();
        m_messages.Answer(mrOk);
        m_form->DBTree->SetSelected(archive);
        m_commands->MenuExtractToClick(m_commands->Action("TreeMenuExtractTo"));
        ASSERT_EQ(m_messages.Shown().size(), 1u) << m_messages.Texts().join("|").toStdString();
        const QString text = m_messages.Shown()[0].Text;
        EXPECT_EQ(m_messages.Shown()[0].Caption, "Extract Error");
        qsizetype at = 0;
        for (const QString& part : c.Parts) {
            const qsizetype found = text.indexOf(part, at);
            EXPECT_GE(found, 0) << part.toStdString() << " in " << text.toStdString();
            if (found >= 0) at = found + part.size();
        }
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + c.Extracted));
    }
    EXPECT_EQ(ReadAll(m_media.File("self.zip")), self);
    EXPECT_FALSE(QFileInfo(target + "/out-link").isSymLink());

    // Viewing a member that fails its check: no file to view, and one box,
    // an error's, names the member.
    Put(m_media.File("crc.zip"),
        StoredZip({{"victim.txt", "spoilt data"}}).replace("spoilt", "Spoilt"));
    TTreeNode* crc = AddFolder(m_disk, "crc.zip", kfArchive);
    TFileRecord* victim = AddFile(crc, "victim.txt", 11, kfArchive);
    bool viewed = false;
    ItemWindowHooks().ShowTextViewer = [&viewed](const QString&) { return viewed = true; };
    m_messages.Clear();
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    FocusRow(crc, victim);
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    EXPECT_FALSE(viewed);
    ASSERT_EQ(m_messages.Shown().size(), 1u) << m_messages.Texts().join("|").toStdString();
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Extract Error");
    EXPECT_EQ(m_messages.Shown()[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(m_messages.Shown()[0].Text, "CRC check has failed. Archive file may be damaged.\r\r"
                                          "File fails CRC check: victim.txt");
}

// The rows of an archive the main list shows come out of one extraction,
// in whatever order the list shows them: a member of a method no decoder
// reads ends the walk through the archive, yet the member before it is
// written in both orders, and the message names the one that failed.
TEST_F(ItemCommandsTest, RowsOfAnArchiveListingComeOutInOneExtractionInEitherSortOrder) {
    Put(m_media.File("mixed.zip"),
        MakeTestZipBytes({{"good.txt", "fine"}, {"bad.bin", "method seven", 7}}));
    TTreeNode* zip = AddFolder(m_disk, "mixed.zip", kfArchive);
    TFileRecord* good = AddFile(zip, "good.txt", 4, kfArchive);
    TFileRecord* bad = AddFile(zip, "bad.bin", 12, kfArchive);
    const QString target = ChooseTargetFolder();
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    const struct {
        const char* Order;
        TFileRecord* Above; // the row listed first
    } cases[] = {{"bad.bin above", bad}, {"good.txt above", good}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Order);
        QFile::remove(target + "/good.txt");
        FocusRow(zip, good);
        // The user clicks the name column's header until the list shows
        // that order.
        for (int click = 0; click < 2 && RowOf(c.Above) > RowOf(c.Above == bad ? good : bad);
             ++click)
            m_form->ListViewColumnClick(0);
        ASSERT_LT(RowOf(c.Above), RowOf(c.Above == bad ? good : bad));
        SelectRows({good, bad});
        m_messages.Clear();
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_EQ(ReadAll(target + "/good.txt"), "fine");
        EXPECT_FALSE(QFileInfo::exists(target + "/bad.bin"));
        const QString shown = m_messages.Texts().join(u'|');
        EXPECT_TRUE(shown.contains("Unsupported compression method: bad.bin"))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains("Extracting file(s) was NOT completed successfully!"));
    }
}

// Several rows of one TAR are read in one pass: the archive is opened as
// often for three files and a folder as for one file.
TEST_F(ItemCommandsTest, SeveralRowsOfATarAreReadInOnePass) {
    const QString src = m_media.File("src");
    const QStringList names = {"one.txt", "two.txt", "three.txt", "sub/four.txt"};
    for (const QString& name : names) {
        QDir().mkpath(QFileInfo(src + "/" + name).path());
        Put(src + "/" + name, "data of " + name.toUtf8());
    }
    QProcess tar;
    tar.setWorkingDirectory(src);
    tar.start("tar", QStringList{"cf", m_media.File("four.tar")} + names);
    ASSERT_TRUE(tar.waitForFinished() && tar.exitCode() == 0);
    TTreeNode* node = AddFolder(m_disk, "four.tar", kfArchive);
    std::vector<TItemHeader*> rows;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        rows.push_back(AddFile(node, name, 8 + int(strlen(name)), kfArchive));
    TTreeNode* sub = AddFolder(node, "sub", kfArchive);
    AddFile(sub, "four.txt", 16, kfArchive);
    rows.push_back(sub->Data);
    const QString target = ChooseTargetFolder();
    TOpenCounter counter(m_media.File("four.tar"));
    if (!counter.Works()) GTEST_SKIP() << "the system does not report opens";

    FocusRow(node, rows[0]);
    SelectRows({rows[0]});
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    const int opensForOne = counter.Opens();
    EXPECT_GT(opensForOne, 0);

    QFile::remove(target + "/one.txt");
    SelectRows(rows);
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    EXPECT_EQ(counter.Opens(), opensForOne);
    for (const QString& name : names)
        EXPECT_EQ(ReadAll(target + "/" + QFileInfo(name).fileName()), "data of " + name.toUtf8());
    EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
}

// Extract To of a member named like its archive, into the archive's own
// folder: refused, and one message says so once (not that the file is gone
// from the media, nor that a file failed to open), for the row alone as
// with another row, which still comes out.
TEST_F(ItemCommandsTest, AMemberOverItsOwnArchiveIsRefusedWithTheTrueMessageOnly) {
    const QByteArray self = StoredZip({{"self.zip", "an inner archive"}, {"a.txt", "beside"}});
    Put(m_media.File("self.zip"), self);
    TTreeNode* zip = AddFolder(m_disk, "self.zip", kfArchive);
    TFileRecord* inner = AddFile(zip, "self.zip", 16, kfArchive);
    TFileRecord* beside = AddFile(zip, "a.txt", 6, kfArchive);
    SetDialogRunner([this](QDialog& dialog) {
        static_cast<TBrowseFolderForm&>(dialog).DirTree->OpenPath(m_media.Path());
        return 1;
    });
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    const struct {
        const char* Rows;
        std::vector<TItemHeader*> Selected;
    } cases[] = {{"the member alone", {inner}}, {"with another row", {inner, beside}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rows);
        QFile::remove(m_media.File("a.txt"));
        FocusRow(zip, inner);
        SelectRows(c.Selected);
        m_messages.Clear();
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_EQ(m_messages.Texts(),
                  QStringList{"Extracting file(s) was NOT completed successfully!\r\r"
                              "An archive cannot be extracted over itself.\r\rself.zip"});
        EXPECT_EQ(m_messages.Shown()[0].Caption, "Extract Error");
        EXPECT_EQ(ReadAll(m_media.File("self.zip")), self);
        EXPECT_EQ(QFileInfo::exists(m_media.File("a.txt")), c.Selected.size() > 1);
    }
}

// Files whose names on the medium are not UTF-8 are found again from the
// names the catalog shows: the shell and the viewer get the bytes of the
// existing file, and an archive so named is extracted.
TEST_F(ItemCommandsTest, NamesNotInUtf8ReachTheirFiles) {
    TByteNames media(m_media.Path());
    const auto exists = [](const std::string& path) { return TByteNames::Exists(path); };
    const auto content = [](const std::string& path) {
        QFile file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray("(cannot open)");
        return file.readAll();
    };
    QString viewedText;
    ItemWindowHooks().ShowTextViewer = [&](const QString& path) {
        TViewerForm viewer;
        const bool shown = viewer.ViewFile(path);
        viewedText = viewer.RichEdit->toPlainText();
        return shown;
    };
    for (const TByteNamedCase& c : ByteNamedCases) {
        SCOPED_TRACE(c.Title);
        const std::string bytes = c.MediaPath, shown = c.CatalogPath;
        const size_t slash = shown.find('/');
        TTreeNode* owner = m_disk;
        if (slash != std::string::npos) owner = AddFolder(m_disk, shown.substr(0, slash));
        const std::string name = shown.substr(slash == std::string::npos ? 0 : slash + 1);
        const bool archive = name.find(".zip") != std::string::npos;
        TFileRecord* file = nullptr;
        if (archive) {
            ASSERT_TRUE(media.File(bytes, StoredZip({{"inside.txt", "inside"}})));
            owner = AddFolder(owner, name, kfArchive);
            file = AddFile(owner, "inside.txt", 6, kfArchive);
        } else {
            ASSERT_TRUE(media.File(bytes, "content"));
            file = AddFile(owner, name, 7);
        }
        const QByteArray expected = archive ? "inside" : "content";
        FocusRow(owner, file);
        m_messages.Clear();
        m_shell.OpenedPaths.clear();

        m_commands->MenuLaunchClick(ListSender("ListMenuLaunchFile"));
        ASSERT_EQ(m_shell.OpenedPaths.size(), 1u);
        EXPECT_EQ(content(m_shell.OpenedPaths[0]), expected);

        SettingsStore().Edit().UseExternalViewer = true;
        SettingsStore().Edit().ExternalViewer = "/usr/bin/some-viewer";
        m_shell.StartedWithFile.clear();
        m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
        ASSERT_EQ(m_shell.StartedWithFile.size(), 1u);
        EXPECT_EQ(content(m_shell.StartedWithFile[0].second), expected);
        SettingsStore().Edit().UseExternalViewer = false;
        viewedText.clear();
        m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
        EXPECT_EQ(viewedText, QString::fromLatin1(expected));

        // The folder of a file; for a member, the archive's folder.
        m_shell.OpenedPaths.clear();
        m_commands->MenuOpenExplorerClick(ListSender("ListMenuOpenExplorer"));
        ASSERT_EQ(m_shell.OpenedPaths.size(), 1u);
        const std::string folder = slash == std::string::npos
                                       ? m_media.Path().toStdString()
                                       : media.Path(bytes.substr(0, bytes.find('/')));
        EXPECT_EQ(m_shell.OpenedPaths[0], folder);
        EXPECT_TRUE(exists(m_shell.OpenedPaths[0]));

        if (archive) {
            const QString target = ChooseTargetFolder();
            m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
            EXPECT_EQ(ReadAll(target + "/inside.txt"), "inside");
        }
        EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
    }
}

// Rows of an archive that changed since it was catalogued: the members it
// still holds are written, and one message names each row it no longer
// holds (a file, a folder, a file of a folder that is there), as the
// catalog shows them, telling the user to update the catalog.
TEST_F(ItemCommandsTest, RowsTheArchiveNoLongerHoldsAreNamedWhileTheRestComesOut) {
    const QString src = m_media.File("changed-src");
    QDir().mkpath(src + "/sub");
    Put(src + "/keep.txt", "kept");
    Put(src + "/sub/also.txt", "also kept");
    Put(m_media.File("changed.zip"),
        StoredZip({{"keep.txt", "kept"}, {"sub/also.txt", "also kept"}}));
    QProcess tar;
    tar.setWorkingDirectory(src);
    tar.start("tar", {"cf", m_media.File("changed.tar"), "keep.txt", "sub/also.txt"});
    ASSERT_TRUE(tar.waitForFinished() && tar.exitCode() == 0);
    const QString target = ChooseTargetFolder();
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    for (const char* name : {"changed.zip", "changed.tar"}) {
        SCOPED_TRACE(name);
        // As catalogued before gone.txt, old\x.txt and sub\gone.txt left it.
        TTreeNode* archive = AddFolder(m_disk, name, kfArchive);
        TFileRecord* keep = AddFile(archive, "keep.txt", 4, kfArchive);
        TFileRecord* gone = AddFile(archive, "gone.txt", 4, kfArchive);
        TTreeNode* sub = AddFolder(archive, "sub", kfArchive);
        AddFile(sub, "also.txt", 9, kfArchive);
        TFileRecord* goneInSub = AddFile(sub, "gone.txt", 4, kfArchive);
        TTreeNode* old = AddFolder(archive, "old", kfArchive);
        AddFile(old, "x.txt", 1, kfArchive);
        for (const QString& file : QDir(target).entryList(QDir::Files))
            QFile::remove(target + "/" + file);

        FocusRow(archive, keep);
        SelectRows({keep, gone, sub->Data, old->Data});
        m_messages.Clear();
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"also.txt", "keep.txt"}));
        EXPECT_EQ(ReadAll(target + "/keep.txt"), "kept");
        ASSERT_EQ(m_messages.Shown().size(), 1u) << m_messages.Texts().join('|').toStdString();
        EXPECT_EQ(m_messages.Shown()[0].Caption, "Extract Error");
        QStringList lines = m_messages.Shown()[0].Text.split("\r\r");
        ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
        EXPECT_EQ(lines[0], "Extracting file(s) was NOT completed successfully!");
        EXPECT_EQ(lines[1], "Sorry, selected file does not exist any more on the media.\r"
                            "Please update data for this media.");
        lines = lines[2].split('\r');
        lines.sort();
        EXPECT_EQ(lines, (QStringList{"File not found: gone.txt", "File not found: old/"}));

        // A row of the folder that is there, alone.
        FocusRow(sub, goneInSub);
        SelectRows({goneInSub});
        m_messages.Clear();
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_EQ(m_messages.Texts(),
                  QStringList{"Extracting file(s) was NOT completed successfully!\r\r"
                              "Sorry, selected file does not exist any more on the media.\r"
                              "Please update data for this media.\r\r"
                              "File not found: sub/gone.txt"});
    }
}

// Rows that a damaged archive hides: the damage heads the message and the
// rows are named below it, not taken for files gone from the media.
TEST_F(ItemCommandsTest, RowsADamagedArchiveHidesAreNamedUnderItsDamage) {
    QByteArray zip = StoredZip({{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}});
    // The second central header's comment length runs past the directory.
    const qsizetype second = zip.indexOf("PK\x01\x02", zip.indexOf("PK\x01\x02") + 1);
    ASSERT_GT(second, 0);
    zip[second + 33] = char(0xFF);
    Put(m_media.File("damaged.zip"), zip);
    const QString target = ChooseTargetFolder();
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrOk); };
    TTreeNode* archive = AddFolder(m_disk, "damaged.zip", kfArchive);
    TFileRecord* a = AddFile(archive, "a.txt", 5, kfArchive);
    TFileRecord* b = AddFile(archive, "b.txt", 6, kfArchive);
    TFileRecord* c = AddFile(archive, "c.txt", 5, kfArchive);

    FocusRow(archive, a);
    SelectRows({a, b, c});
    m_messages.Clear();
    m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"a.txt"});
    ASSERT_EQ(m_messages.Shown().size(), 1u) << m_messages.Texts().join('|').toStdString();
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Extract Error");
    const QStringList parts = m_messages.Shown()[0].Text.split("\r\r");
    ASSERT_EQ(parts.size(), 3) << parts.join('|').toStdString();
    EXPECT_EQ(parts[0], "Extracting file(s) was NOT completed successfully!");
    EXPECT_EQ(parts[1], "An error was encountered while trying to extract files from \r"
                        "archive. The archive file is not supported or damaged.");
    EXPECT_EQ(parts[2], "File not found: b.txt\rFile not found: c.txt");
}

// TAR members named with spaces, through the real scan: "trailspace.txt "
// is catalogued without its padding and comes out by that name, alone or
// with every row; a member named with spaces alone is passed over and
// the members after it are still catalogued.
TEST_F(ItemCommandsTest, TarMembersNamedWithSpacesAreCataloguedAndComeOutByThoseNames) {
    const QString dir = m_media.File("spaces");
    QDir().mkpath(dir);
    QProcess tar;
    tar.setWorkingDirectory(dir);
    tar.start("bash", {"-c", "printf before > before.txt && printf trailing > 'trailspace.txt ' && "
                             "printf spaces > '   ' && printf after > after.txt && "
                             "tar cf s.tar before.txt 'trailspace.txt ' '   ' after.txt && "
                             "rm before.txt 'trailspace.txt ' '   ' after.txt"});
    ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0)
        << tar.readAllStandardError().toStdString();

    TTreeNode* scanned = ScanMedia();
    ASSERT_NE(scanned, nullptr);
    TTreeNode* archive = ChildNode(ChildNode(scanned, "spaces"), "s.tar");
    ASSERT_NE(archive, nullptr);
    std::vector<TFileRecord*> rows;
    QStringList catalogued;
    for (TFileRecord* f = static_cast<TFileRecord*>(archive->Data->Next); f;
         f = static_cast<TFileRecord*>(f->Next)) {
        rows.push_back(f);
        catalogued << QString::fromStdString(std::string(f->Name()));
    }
    ASSERT_EQ(catalogued, (QStringList{"before.txt", "trailspace.txt", "after.txt"}));

    const QString target = ChooseTargetFolder();
    const struct {
        const char* Rows;
        std::vector<TItemHeader*> Selected;
        QStringList Written;
    } cases[] = {
        {"trailspace.txt alone", {rows[1]}, {"trailspace.txt "}},
        {"every row", {rows[0], rows[1], rows[2]}, {"after.txt", "before.txt", "trailspace.txt "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rows);
        for (const QString& file : QDir(target).entryList(QDir::Files))
            QFile::remove(target + "/" + file);
        FocusRow(archive, c.Selected[0]);
        SelectRows(c.Selected);
        m_messages.Clear();
        m_commands->MenuExtractToClick(ListSender("ListMenuExtractTo"));
        EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join('|').toStdString();
        EXPECT_EQ(QDir(target).entryList(QDir::Files), c.Written);
    }
    EXPECT_EQ(ReadAll(target + "/trailspace.txt "), "trailing");

    QByteArray viewed;
    ItemWindowHooks().ShowTextViewer = [&](const QString& path) {
        viewed = ReadAll(path);
        return true;
    };
    FocusRow(archive, rows[1]);
    m_commands->MenuViewClick(ListSender("ListMenuViewFile"));
    EXPECT_EQ(viewed, "trailing");
}
