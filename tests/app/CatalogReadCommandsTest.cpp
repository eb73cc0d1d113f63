// The commands that read catalog data when they first need it (the
// comparisons, the search, the tree and the list, the report, the catalog
// manager, the description commands), in the whole program.
//
// A disk added to an open catalog and not saved yet lives only in memory:
// those commands take what memory holds and never go to the catalog file for
// it. The disk here holds a ZIP whose central directory is damaged, so the
// scan records it as a plain file and the disk gets no folder at all.
//
// A catalog file that can no longer give what opening did not read: each
// command tells the reader's message and the program goes on.
#include "ProgramTest.h"

#include "components/ExtListView.h"
#include "core/CatalogWriter.h"
#include "mainwindow/CatManagerForm.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/MainMenus.h"
#include "platform/FakeDrives.h"
#include "results/CompareForm.h"
#include "results/ReportGenForm.h"
#include "scanner/AddDiskForm.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/ExportDescForm.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Where the central directory of the shared Zip.deflate.zip starts: its
// first header's signature.
constexpr int CentralHeaderAt = 60545;

// The whole program with a medium in a drive that holds the damaged ZIP and
// notes.txt (and what a test adds), added as a new disk to the open catalog.
class TMediumDiskTest : public TProgramTest {
protected:
    void SetUp() override {
        const QString fixture = FixturesDir() + QStringLiteral("/archives/zip/Zip.deflate.zip");
        QByteArray zip = ReadAll(fixture);
        ASSERT_GT(zip.size(), CentralHeaderAt + 4) << fixture.toStdString();
        ASSERT_EQ(zip.mid(CentralHeaderAt, 4), QByteArray("PK\x01\x02", 4));
        zip.replace(CentralHeaderAt, 4, "XXXX");
        m_media.Write(QStringLiteral("damaged.zip"), zip);
        m_media.Write(QStringLiteral("notes.txt"), "notes");
        for (const QString& name : m_moreFiles)
            m_media.Write(name, "more");
        TFakeDrive& drive = m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        drive.Drive.Label = QStringLiteral("MEDIA");
        drive.Drive.Serial = 0xCAFE0002;
        drive.Drive.FsType = QStringLiteral("ext4");
        drive.Drive.FileSystem = QStringLiteral("ext4");
        drive.Space = {4096, 100000, 50000, 255};
        ASSERT_NO_FATAL_FAILURE(TProgramTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(AddDisk());
    }
    void TearDown() override {
        SetDialogRunner({});
        TProgramTest::TearDown();
    }

    // File > Add Disk of the medium into the open catalog, as the user does:
    // the drive chosen, archives browsed, OK, Enter on the warning that
    // names the archive.
    void AddDisk() {
        TTreeNode* catalog = m_form->Nodes.Item(0);
        Select(catalog);
        m_dismiss.stop(); // the dialog is answered here
        SetDialogRunner([this](QDialog& dialog) {
            auto* form = qobject_cast<TAddDiskForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
                return 2;
            }
            form->show();
            QApplication::processEvents();
            form->ButtonFor(m_media.Path())->click();
            form->BrowseArchiveCheck->setChecked(true);
            form->OKBtnClick();
            return form->isVisible() ? (form->reject(), 2) : form->result();
        });
        m_messages.Answer(mrOk); // the warning
        MenuAddDisk->trigger();
        SetDialogRunner({});
        m_dismiss.start();
        ASSERT_EQ(m_messages.Shown().size(), 1u) << m_messages.Texts().join("|").toStdString();
        EXPECT_EQ(m_messages.Shown()[0].Caption, "Warning");
        EXPECT_TRUE(m_messages.Shown()[0].Text.contains("damaged.zip: Bad file header"))
            << m_messages.Shown()[0].Text.toStdString();
        m_messages.Clear();
        m_seen.clear();
        ASSERT_EQ(catalog->Count(), 2);
        m_new = catalog->Item(1);
        ASSERT_EQ(m_form->SelectedNode(), m_new);
    }

    void Select(TTreeNode* node) {
        m_form->DBTree->SetSelected(node);
        m_form->DBTreeChange(nullptr, node);
        m_form->DBTree->setFocus();
        m_form->UpdateCommands(ucAll);
    }
    void Trigger(const char* item) {
        QAction* action = MainMenuAction(*m_form, item);
        ASSERT_TRUE(action) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    QStringList Captions() const {
        QStringList captions;
        for (const TMessageRequest& box : m_messages.Shown())
            captions << box.Caption;
        return captions;
    }

    // Item > Compare with Media on node, Enter on the question.
    void CompareWithMedia(TTreeNode* node) {
        Select(node);
        m_messages.Answer(mrOk); // the question
        m_messages.Answer(mrOk); // what it ends in
        Trigger("MenuCompare");
    }
    // Tools > Check Files on the medium against every catalog; the names the
    // comparison window lists as found (empty when it does not open).
    QStringList CheckFiles() {
        QStringList found;
        OnModal = [&](QWidget* modal) {
            if (auto* dialog = qobject_cast<TCheckFilesForm*>(modal)) {
                dialog->SourceDir->setText(m_media.Path());
                dialog->IncludeExclude(true);
                dialog->BtnSearch->click();
            } else if (auto* compare = qobject_cast<TCompareForm*>(modal)) {
                compare->ShowList(clSame);
                for (int row = 0; row < compare->Compare.Count(clSame); ++row)
                    found << compare->CellText(row, 0);
                compare->close();
            }
        };
        Trigger("MenuCheckCat");
        WaitUntil([&] { return !found.isEmpty() || !m_messages.Shown().empty(); }, 5000);
        OnModal = nullptr;
        found.sort();
        return found;
    }
    // File > Export Descriptions of node with its subfolders.
    void ExportDescriptions(TTreeNode* node) {
        Select(node);
        bool exported = false;
        OnModal = [&](QWidget* modal) {
            if (auto* form = qobject_cast<TExportDescForm*>(modal)) {
                form->SubfoldersCheck->setChecked(true);
                form->ExportBtn->click();
                exported = true;
            }
        };
        Trigger("MenuExportDesc");
        EXPECT_TRUE(WaitUntil([&] { return exported; }, 5000));
        OnModal = nullptr;
    }
    // Item > Edit Description of node: the assistant looks for description
    // files on the medium, in the subfolders too, before it shows.
    void DescriptionAssistant(TTreeNode* node) {
        SettingsStore().Edit().DescFileMasks = QStringList{"*.TXT"};
        SettingsStore().Edit().DescSearchSubfolders = true;
        Select(node);
        Trigger("MenuEditDesc");
        EXPECT_TRUE(WaitUntil([&] { return m_seen.contains("window:TDescAssistForm"); }, 5000));
    }

    TTestDir m_media;
    QStringList m_moreFiles;
    TFakeDriveService m_drives;
    TTreeNode* m_new = nullptr;
};

// ---------------------------------------------------------------------------
// The new disk, not saved

class UnsavedDiskCommands;
struct TUnsavedRow {
    const char* Name;
    void (*Run)(UnsavedDiskCommands&);
};

class UnsavedDiskCommands : public TMediumDiskTest,
                            public ::testing::WithParamInterface<TUnsavedRow> {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TMediumDiskTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ExpectDiskInMemory(m_new));
    }

    // The new disk as the scan left it: no folder, the archive a plain file
    // next to notes.txt, the catalog not saved.
    static void ExpectDiskInMemory(TTreeNode* disk) {
        ASSERT_TRUE(disk->Data);
        ASSERT_EQ(ItemKind(disk->Data->KindFlags), ikDisk);
        EXPECT_EQ(disk->Count(), 0);
        QStringList files;
        for (const TFileRecord* f = disk->Data->Next; f; f = f->Next)
            files << QString::fromStdString(std::string(f->Name()));
        files.sort();
        EXPECT_EQ(files, (QStringList{"damaged.zip", "notes.txt"}));
        EXPECT_TRUE(static_cast<TCatalogRecord*>(disk->Parent()->Data)->Modified);
    }

    // The medium has not changed since the scan.
    void ExpectNoChanges() {
        EXPECT_EQ(Captions(), (QStringList{"Compare to media", "No changes detected"}));
        EXPECT_FALSE(m_seen.contains("window:TCompareForm"));
    }

    // The rows: each a command on the new disk.
    static void Compare(UnsavedDiskCommands& t) {
        t.CompareWithMedia(t.m_new);
        t.ExpectNoChanges();
    }
    static void CheckFilesRow(UnsavedDiskCommands& t) {
        EXPECT_EQ(t.CheckFiles(), (QStringList{"damaged.zip", "notes.txt"}));
    }
    static void Search(UnsavedDiskCommands& t) {
        t.Trigger("MenuSearch");
        ASSERT_TRUE(SearchForm && SearchForm->isVisible());
        SearchForm->ByNameCheck->setChecked(true);
        SearchForm->NameEdit->setText("damaged");
        SearchForm->BtnFindClick();
        SearchEngine().WaitForEnd();
        EXPECT_TRUE(
            WaitUntil([] { return RowOf(SearchForm->FoundList, "damaged.zip") >= 0; }, 5000));
    }
    static void Expand(UnsavedDiskCommands& t) {
        // "*" on the catalog opens every level below it, the saved disk's
        // and the new one's; the new disk then lists its files.
        TTreeNode* saved = t.m_new->Parent()->Item(0);
        t.Select(t.m_new->Parent());
        QTest::keyClick(t.m_form->DBTree, Qt::Key_Asterisk);
        EXPECT_TRUE(t.m_form->DBTree->isExpanded(t.m_form->TreeModel->IndexOf(saved)));
        ASSERT_EQ(saved->Item(0)->Text(), "Alpha");
        EXPECT_TRUE(t.m_form->DBTree->isExpanded(t.m_form->TreeModel->IndexOf(saved->Item(0))));
        t.Select(t.m_new);
        QStringList listed = t.Column(0);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"damaged.zip", "notes.txt"}));
    }
    static void Report(UnsavedDiskCommands& t) {
        const QString out = t.m_dir.File(QStringLiteral("report.csv"));
        t.m_messages.AnswerFile(out);
        t.OnModal = [](QWidget* modal) {
            if (auto* form = qobject_cast<TReportGenForm*>(modal)) {
                form->ExportRadio->setChecked(true);
                form->SepComma->setChecked(true);
                form->PrintButton->click();
            }
        };
        t.Trigger("MenuReportGen");
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(out); }, 5000));
        t.OnModal = nullptr;
        const QString text = QString::fromUtf8(ReadAll(out));
        EXPECT_TRUE(text.contains("damaged.zip")) << text.toStdString();
    }
    static void CatalogManager(UnsavedDiskCommands& t) {
        // Moved to another open catalog, then compared there.
        QStringList other{WriteSampleCatalog(t.m_dir.File("Other.ctf"), "Other")};
        OpenCatalogs(&other, TOpenSource::ByName);
        ASSERT_EQ(t.m_form->Nodes.Count(), 2);
        TTreeNode* target = t.m_form->Nodes.Item(1);
        t.Select(t.m_new->Parent());
        bool moved = false;
        t.OnModal = [&](QWidget* modal) {
            auto* form = qobject_cast<TCatManagerForm*>(modal);
            if (!form) return;
            form->CatalogCombo2->setCurrentIndex(form->CatalogCombo2->findText("Other"));
            for (int row = 0; row < form->DiskList1->count(); ++row)
                form->DiskList1->item(row)->setSelected(form->DiskList1->NodeAt(row) == t.m_new);
            form->ActiveList = form->DiskList1;
            form->MoveBtn->click();
            moved = true;
            form->accept();
        };
        t.Trigger("MenuCatManager");
        EXPECT_TRUE(WaitUntil([&] { return moved; }, 5000));
        t.OnModal = nullptr;
        ASSERT_EQ(target->Count(), 2);
        t.m_new = target->Item(1);
        ASSERT_NO_FATAL_FAILURE(ExpectDiskInMemory(t.m_new));
        t.m_messages.Clear();
        t.CompareWithMedia(t.m_new);
        t.ExpectNoChanges();
    }
    static void ExportDescriptionsRow(UnsavedDiskCommands& t) { t.ExportDescriptions(t.m_new); }
    static void DescriptionAssistantRow(UnsavedDiskCommands& t) { t.DescriptionAssistant(t.m_new); }
};

TEST_P(UnsavedDiskCommands, RunToTheirEndOnWhatMemoryHolds) {
    ASSERT_NO_FATAL_FAILURE(GetParam().Run(*this));
    for (const TMessageRequest& box : m_messages.Shown())
        EXPECT_NE(box.Icon, TMsgIcon::Error)
            << box.Caption.toStdString() << ": " << box.Text.toStdString();
    ExpectDiskInMemory(m_new);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnsavedDiskCommands,
    ::testing::Values(
        TUnsavedRow{"CompareWithMedia", &UnsavedDiskCommands::Compare},
        TUnsavedRow{"CheckFiles", &UnsavedDiskCommands::CheckFilesRow},
        TUnsavedRow{"Search", &UnsavedDiskCommands::Search},
        TUnsavedRow{"Expand", &UnsavedDiskCommands::Expand},
        TUnsavedRow{"Report", &UnsavedDiskCommands::Report},
        TUnsavedRow{"CatalogManager", &UnsavedDiskCommands::CatalogManager},
        TUnsavedRow{"ExportDescriptions", &UnsavedDiskCommands::ExportDescriptionsRow},
        TUnsavedRow{"DescriptionAssistant", &UnsavedDiskCommands::DescriptionAssistantRow}),
    [](const ::testing::TestParamInfo<TUnsavedRow>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// The catalog saved with the new disk and opened again; then its file is cut
// short (changed, or its medium failing, behind the program's back) where
// the folders below "outer" begin, which opening read past but did not keep.
// Every file list lies before the cut.

class DamagedCatalogCommands;
struct TDamagedRow {
    const char* Name;
    void (*Run)(DamagedCatalogCommands&);
    bool Ends; // the command ends at the message (else it goes on)
};

class DamagedCatalogCommands : public TMediumDiskTest,
                               public ::testing::WithParamInterface<TDamagedRow> {
public:
    void SetUp() override {
        m_moreFiles = {QStringLiteral("outer/top.txt"), QStringLiteral("outer/inner/deep.txt")};
        ASSERT_NO_FATAL_FAILURE(TMediumDiskTest::SetUp());
        TTreeNode* catalog = m_new->Parent();
        const QString file =
            QString::fromStdString(static_cast<TCatalogRecord*>(catalog->Data)->FileName);
        ASSERT_TRUE(SaveCatalog(catalog, false));
        ASSERT_EQ(CloseCatalog(catalog, false), 6);
        QStringList files{file};
        OpenCatalogs(&files, TOpenSource::ByName);
        ASSERT_EQ(m_form->Nodes.Count(), 1);
        catalog = m_form->Nodes.Item(0);
        ASSERT_EQ(catalog->Count(), 2);
        m_new = catalog->Item(1);
        ASSERT_EQ(m_new->Count(), 1);
        m_outer = m_new->Item(0);
        ASSERT_EQ(m_outer->Text(), "outer");
        const auto* outer = static_cast<TFolderRecord*>(m_outer->Data);
        ASSERT_GT(outer->SubfolderOffset, 0);
        const qint64 cut =
            qint64(static_cast<TDiskRecord*>(m_new->Data)->BlockOffset) + outer->SubfolderOffset;
        ASSERT_TRUE(QFile::resize(file, cut));
        m_messages.Clear();
        m_seen.clear();
    }

    static void Compare(DamagedCatalogCommands& t) {
        t.CompareWithMedia(t.m_new);
        EXPECT_FALSE(t.m_seen.contains("window:TCompareForm"));
    }
    static void CheckFilesRow(DamagedCatalogCommands& t) {
        EXPECT_EQ(t.CheckFiles(), QStringList());
        EXPECT_FALSE(t.m_seen.contains("window:TCompareForm"));
    }
    static void OpenFolder(DamagedCatalogCommands& t) {
        // Enter on "outer" in the disk's list opens it; it lists its file.
        t.Select(t.m_new);
        TExtListView* list = t.m_form->ListView;
        list->ClearSelection();
        list->FocusItem(RowOf(list, "outer"), false);
        list->ActiveView()->setFocus();
        QTest::keyClick(list->ActiveView(), Qt::Key_Return);
        EXPECT_EQ(t.m_form->SelectedNode(), t.m_outer);
        QStringList listed = t.Column(0);
        listed.removeAll("..");
        EXPECT_EQ(listed, QStringList{"top.txt"});
    }
    static void ExportDescriptionsRow(DamagedCatalogCommands& t) { t.ExportDescriptions(t.m_new); }
    static void DescriptionAssistantRow(DamagedCatalogCommands& t) {
        t.DescriptionAssistant(t.m_new);
    }

    TTreeNode* m_outer = nullptr;
};

TEST_P(DamagedCatalogCommands, TellTheReadersMessageAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(GetParam().Run(*this));
    int told = 0;
    for (const TMessageRequest& box : m_messages.Shown())
        if (box.Caption == "Catalog error") {
            ++told;
            EXPECT_EQ(box.Text, QString::fromLatin1(MsgStructureError));
            EXPECT_EQ(box.Icon, TMsgIcon::Error);
        }
    EXPECT_EQ(told, 1) << Captions().join("|").toStdString();
    if (GetParam().Ends) {
        EXPECT_EQ(Captions().last(), "Catalog error");
    }
    // What could be read stays, and the damaged level is not read again.
    EXPECT_EQ(m_form->Nodes.Count(), 1);
    EXPECT_EQ(m_outer->Count(), 0);
    m_messages.Clear();
    Select(m_outer);
    EXPECT_TRUE(m_messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DamagedCatalogCommands,
    ::testing::Values(TDamagedRow{"CompareWithMedia", &DamagedCatalogCommands::Compare, true},
                      TDamagedRow{"CheckFiles", &DamagedCatalogCommands::CheckFilesRow, true},
                      TDamagedRow{"OpenFolder", &DamagedCatalogCommands::OpenFolder, false},
                      TDamagedRow{"ExportDescriptions",
                                  &DamagedCatalogCommands::ExportDescriptionsRow, false},
                      TDamagedRow{"DescriptionAssistant",
                                  &DamagedCatalogCommands::DescriptionAssistantRow, false}),
    [](const ::testing::TestParamInfo<TDamagedRow>& info) { return info.param.Name; });

} // namespace
