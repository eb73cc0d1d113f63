// The description commands from the main window's File menu: Export
// Descriptions writes a catalogued description back to the medium, Import
// from Morvellan builds a new catalog; both items are enabled by the
// window's own command rule once installed.
#include "MainFormTestSupport.h"

#include "mainwindow/DescriptionCommands.h"
#include "platform/FakeDrives.h"
#include "scanner/DialogRunner.h"
#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"
#include "scanner/ScanEngine.h"

#include <QListWidget>
#include <QRadioButton>

namespace {

class TDescriptionCommandsTest : public TMainFormTest {
protected:
    void TearDown() override {
        SetDialogRunner({});
        TMainFormTest::TearDown();
    }

    QAction* Item(const QString& name) {
        for (QAction* a : m_form->findChildren<QAction*>())
            if (a->objectName() == name) return a;
        return nullptr;
    }
};

} // namespace

TEST_F(TDescriptionCommandsTest, ExportAndImportFromTheFileMenu) {
    TTestDir media;
    media.Write("readme.txt", "x");
    TFakeDriveService drives;
    TFakeDrive& drive = drives.Add(media.Path(), TDriveKind::Fixed, 5);
    drive.Drive.FsType = "ext4";
    drive.Drive.Label = "MEDIA";
    drive.Drive.Serial = 0xCAFE0002;
    drive.Space = {4096, 100000, 50000, 255};

    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    InstallDescriptionCommands(form);
    auto* catalog = NewCatalogRecord();
    TTreeNode* catNode = form.Nodes.AddChild(nullptr, "Media", catalog);
    catalog->Node = catNode;
    {
        TScanEngine engine;
        engine.Options.EjectMediaCheck = false;
        engine.CatalogNode = catNode;
        engine.DiskName = "Media";
        ASSERT_TRUE(engine.ScanDisk(media.Path(), QString()));
    }
    TTreeNode* disk = catNode->Item(0);
    TFileRecord* readme = disk->Data->Next;
    ASSERT_NE(readme, nullptr);
    SetRecordText(readme->Description, "Read me first");
    form.DBTree->SetSelected(disk);
    form.AppIdle();

    QAction* exportItem = Item("MenuExportDesc");
    QAction* importItem = Item("MenuImport");
    ASSERT_NE(exportItem, nullptr);
    ASSERT_NE(importItem, nullptr);
    EXPECT_TRUE(exportItem->isEnabled());
    EXPECT_TRUE(importItem->isEnabled());

    SetDialogRunner([](QDialog& dialog) {
        auto* form = qobject_cast<TExportDescForm*>(&dialog);
        if (!form) return 2;
        form->FilesBbsCheck->setChecked(true);
        return 1;
    });
    exportItem->trigger();
    EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
    EXPECT_EQ(ReadAll(media.File("Files.bbs")), "readme.txt   Read me first\r\n");

    TTestDir old;
    old.Write("OLD.DSK", QByteArray(39, '\0'));
    old.Write("OLD.CMT", "\xEB Old one\r\n");
    SetDialogRunner([&old](QDialog& dialog) {
        auto* form = qobject_cast<TImportForm*>(&dialog);
        if (!form) return 2;
        form->SetListFolder(old.Path() + "/");
        form->FileListBox->setCurrentRow(0);
        return 1;
    });
    m_messages.Answer(mrYes); // the question before the dialog
    m_messages.Answer(mrOk);  // no ".FIL": a catalog of empty disks
    importItem->trigger();
    ASSERT_EQ(form.Nodes.Count(), 2);
    EXPECT_EQ(form.Nodes.Item(1)->Text(), "Old one");
    EXPECT_EQ(form.SelectedNode(), form.Nodes.Item(1));
    EXPECT_EQ(m_messages.Shown().size(), 2u);
}
