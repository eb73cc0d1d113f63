// The description windows behind the main window's item commands: Edit
// Description opens the assistant, Export Descriptions writes a catalogued
// description back to the medium, Import Morvellan Database builds a new
// catalog.
#include "MainFormTestSupport.h"

#include "mainwindow/DescriptionCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "platform/FakeDrives.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"
#include "scanner/ScanEngine.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

class TDescriptionCommandsTest : public TMainFormTest {
protected:
    void TearDown() override {
        SetDialogRunner({});
        ItemWindowHooks() = TItemWindowHooks();
        TExportDescForm::ShowItemProperties() = nullptr;
        TMainFormTest::TearDown();
    }

    QAction* Item(const QString& name) {
        for (QAction* a : m_form->findChildren<QAction*>())
            if (a->objectName() == name) return a;
        return nullptr;
    }
};

} // namespace

TEST_F(TDescriptionCommandsTest, TheItemCommandsReachTheDescriptionWindows) {
    TTestDir media;
    media.Write("readme.txt", "x");
    media.Write("FILE_ID.DIZ", "Text on the medium");
    TFakeDriveService drives;
    TFakeDrive& drive = drives.Add(media.Path(), TDriveKind::Fixed, 5);
    drive.Drive.FsType = "ext4";
    drive.Drive.Label = "MEDIA";
    drive.Drive.Serial = 0xCAFE0003;
    drive.Space = {4096, 100000, 50000, 255};
    m_store->Edit().DescFileMasks = {"FILE_ID.DIZ", "*.TXT"};

    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    InstallCatalogCommands(&form);
    TItemCommands* commands = InstallItemCommands(form);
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
    TFileRecord* readme = nullptr;
    for (TFileRecord* f = disk->Data->Next; f; f = f->Next)
        if (f->Name() == "readme.txt") readme = f;
    ASSERT_NE(readme, nullptr);
    form.DBTree->SetSelected(disk);
    form.AppIdle();

    // Edit Description: the assistant shows the medium's description file
    // and its text is stored on OK.
    QString shown;
    SetDialogRunner([&shown](QDialog& dialog) {
        auto* assistant = qobject_cast<TDescAssistForm*>(&dialog);
        if (!assistant) return 2;
        shown = assistant->FileMemo->toPlainText();
        assistant->DescMemo->setPlainText("Read me first");
        return 1;
    });
    commands->EditItemDescription(nullptr, readme);
    EXPECT_EQ(shown, "Text on the medium");
    EXPECT_EQ(std::string(RecordText(readme->Description)), "Read me first");

    // Export Descriptions: the item command finds the medium, the dialog
    // writes the file.
    int exportShown = 0;
    SetDialogRunner([&exportShown](QDialog& dialog) {
        auto* exportForm = qobject_cast<TExportDescForm*>(&dialog);
        if (!exportForm) return 2;
        ++exportShown;
        exportForm->FilesBbsCheck->setChecked(true);
        return 1;
    });
    QAction* exportItem = commands->Action("MenuExportDesc");
    ASSERT_NE(exportItem, nullptr);
    form.DBTree->setFocus(); // the command acts on the tree's node
    form.AppIdle();
    EXPECT_TRUE(exportItem->isEnabled());
    exportItem->trigger();
    EXPECT_EQ(exportShown, 1);
    EXPECT_TRUE(m_messages.Shown().empty()) << m_messages.Texts().join("|").toStdString();
    EXPECT_EQ(ReadAll(media.File("Files.bbs")), "readme.txt   Read me first\r\n");

    // Import: after the command's question, the dialog and a new catalog.
    TTestDir old;
    old.Write("OLD.DSK", QByteArray(39, '\0'));
    old.Write("OLD.CMT", "\xEB Old one\r\n");
    SetDialogRunner([&old](QDialog& dialog) {
        auto* importForm = qobject_cast<TImportForm*>(&dialog);
        if (!importForm) return 2;
        importForm->SetListFolder(old.Path() + "/");
        importForm->FileListBox->setCurrentRow(0);
        return 1;
    });
    QAction* importItem = commands->Action("MenuImport");
    ASSERT_NE(importItem, nullptr);
    EXPECT_TRUE(importItem->isEnabled());
    m_messages.Answer(mrYes); // the question before the dialog
    m_messages.Answer(mrOk);  // no ".FIL": a catalog of empty disks
    importItem->trigger();
    ASSERT_EQ(form.Nodes.Count(), 2);
    EXPECT_EQ(form.Nodes.Item(1)->Text(), "Old one");
    EXPECT_EQ(form.SelectedNode(), form.Nodes.Item(1));
    ASSERT_EQ(m_messages.Shown().size(), 2u);
    EXPECT_EQ(m_messages.Shown()[1].Text, "Can't open Morvellan catalog file!");
}
