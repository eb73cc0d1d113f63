// The program's main road through the main window: a new catalog, a
// generated folder added as a virtual disk from the File menu, seen in the
// tree and the list, updated from the tree's popup with a description
// carried over, saved, reopened and read back with ctfdump.
#include "MainFormTestSupport.h"

#include "components/DirTree.h"
#include "core/CatalogReader.h"
#include "mainwindow/DiskCommandWiring.h"
#include "platform/FakeDrives.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>

namespace {

class TAddDiskMainTest : public TMainFormTest {
protected:
    void TearDown() override {
        SetDialogRunner({});
        AddDiskHooks() = TAddDiskHooks();
        TMainFormTest::TearDown();
    }

    // Answers the Add Disk dialog (the data drive, the chosen folder as the
    // virtual root in add mode) and the folder browser.
    void ScriptDialogs() {
        SetDialogRunner([this](QDialog& dialog) {
            if (auto* form = qobject_cast<TAddDiskForm*>(&dialog)) {
                form->show();
                QApplication::processEvents();
                if (!form->isVisible()) return form->result();
                if (form->AddMode == 1) {
                    form->ButtonFor(root)->click();
                    form->VirtualRootCheck->click();
                }
                status = form->StatusBar->currentMessage();
                form->OKBtnClick();
                return form->isVisible() ? (form->reject(), 2) : form->result();
            }
            if (auto* browser = qobject_cast<TBrowseFolderForm*>(&dialog)) {
                browser->DirTree->OpenPath(root + "/music");
                return 1;
            }
            ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
            return 2;
        });
    }

    TTestDir data;
    QString root;
    QString status;
};

QJsonObject Named(const QJsonArray& list, const QString& name) {
    for (const QJsonValue& v : list)
        if (v.toObject()["name"].toString() == name) return v.toObject();
    return {};
}

} // namespace

TEST_F(TAddDiskMainTest, NewCatalogAddFolderUpdateSaveReopen) {
    root = data.Path();
    TFakeDriveService drives;
    TFakeDrive& drive = drives.Add(root, TDriveKind::Fixed, 5);
    drive.Drive.FsType = "ext4";
    drive.Drive.FileSystem = "ext4";
    drive.Drive.Label = "MEDIA";
    drive.Drive.Serial = 0xCAFE0001;
    drive.Space = {4096, 100000, 50000, 255};
    for (int i = 0; i < 12; ++i)
        data.Write(QStringLiteral("music/album%1/track%2.ogg").arg(i % 3).arg(i),
                   QByteArray(i * 100, 'm'));
    data.Write("music/cover.jpg", "jpg");
    data.Write("elsewhere.txt", "not catalogued");

    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    InstallDiskCommands(form);
    ASSERT_NE(MenuAddDisk, nullptr);
    ASSERT_NE(AddDiskForm, nullptr);
    ScriptDialogs();

    // A new catalog, as the New command leaves it.
    TCatalogRecord* catalog = NewCatalogRecord();
    catalog->Modified = 1;
    TTreeNode* catNode = form.Nodes.AddChild(nullptr, "Music", catalog);
    catalog->Node = catNode;
    hooks::SetNodeIcons(catNode);
    form.DBTree->SetSelected(catNode);

    MenuAddDisk->trigger();
    EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
    EXPECT_EQ(status,
              "Virtual Hard disk (" + root + "), Serial num: CAFE-0001, not found in catalog");
    ASSERT_EQ(catNode->Count(), 1);
    TTreeNode* disk = catNode->Item(0);
    EXPECT_EQ(disk->Text(), "music"); // named after the folder
    // The new disk is selected and listed: its folders, then its file.
    EXPECT_EQ(form.SelectedNode(), disk);
    form.DBTreeChange(nullptr, disk);
    EXPECT_EQ(Column(0), (QStringList{"album0", "album1", "album2", "cover.jpg"}));

    // A description given to a file, then an update from the tree's popup.
    TTreeNode* album1 = Child(disk, "album1");
    ASSERT_NE(album1, nullptr);
    form.DBTreeChange(nullptr, album1);
    TFileRecord* track = nullptr;
    for (TFileRecord* f = album1->Data->Next; f; f = f->Next)
        if (f->Name() == "track4.ogg") track = f;
    ASSERT_NE(track, nullptr);
    SetRecordText(track->Description, "Fourth track");
    album1->Data->KindFlags |= kfDescribed;
    data.Write("music/album1/bonus.ogg", "bonus");

    QMenu popup;
    AddDiskPopupItems(popup, form, disk, true);
    ASSERT_EQ(popup.actions().size(), 1);
    EXPECT_EQ(popup.actions()[0]->text(), "Update Disk Data");
    popup.actions()[0]->trigger();
    QApplication::processEvents(); // the command runs once the popup has closed
    EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
    EXPECT_EQ(status, "Virtual Hard disk (" + root + "), media match confirmed, ready to update");
    ASSERT_EQ(catNode->Count(), 1);
    disk = catNode->Item(0);
    album1 = Child(disk, "album1");
    ASSERT_NE(album1, nullptr);
    form.DBTreeChange(nullptr, album1);
    EXPECT_TRUE(Column(0).contains("bonus.ogg"));

    // Saved under a name the user gives, reopened, dumped.
    const QString file = m_dir.File("Music.ctf");
    m_messages.AnswerFile(file);
    ASSERT_TRUE(SaveCatalog(catNode, false));
    EXPECT_EQ(catalog->Modified, 0);
    ASSERT_EQ(CloseCatalog(catNode, false), 6);
    TTreeNode* reopened = OpenCatalogFile(form.Nodes, file);
    ASSERT_EQ(reopened->Count(), 1);
    EXPECT_EQ(reopened->Item(0)->Text(), "music");

    QProcess dump;
    dump.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/ctfdump/ctfdump"), {file});
    ASSERT_TRUE(dump.waitForFinished(60000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    EXPECT_EQ(json["name"].toString(), "Music");
    const QJsonObject dumped = json["disks"].toArray()[0].toObject();
    EXPECT_EQ(dumped["virtualRoot"].toString(), root + "/music");
    const QJsonObject dumpedAlbum = Named(dumped["folders"].toArray(), "album1");
    EXPECT_EQ(Named(dumpedAlbum["files"].toArray(), "track4.ogg")["description"].toString(),
              "Fourth track");
    EXPECT_FALSE(Named(dumpedAlbum["files"].toArray(), "bonus.ogg").isEmpty());
    EXPECT_TRUE(Named(dumped["files"].toArray(), "elsewhere.txt").isEmpty());
    EXPECT_TRUE(m_messages.Shown().empty() || m_messages.Dialogs().size() == 1);
}
