/*
 * Tests FindMediaDrive, which looks for the drive that now holds a catalogued disk, and the
 * insert-media dialog it can show. The fixture combines a fake drive service, scripted message
 * boxes and a tree. Catalogue records a disk from a fake drive as it is now and returns a folder
 * node under it, so each test can then remove, remount or alter that drive. The dialog is replaced
 * through SetMediaFormRunner, whose function returns the button result; TearDown clears it, frees
 * the disk records and forgets the media types.
 */
#include "components/MediaForm.h"
#include "components/DiskAnimation.h"

#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/VolumeInfo.h"
#include "platform/FakeDrives.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class FindMedia : public ::testing::Test {
protected:
    // Clears remembered media types before and after each test, so none carries over.
    void SetUp() override { ForgetMediaTypes(); }
    void TearDown() override {
        SetMediaFormRunner({});
        for (TDiskRecord* d : disks)
            FreeDiskRecord(d);
        ForgetMediaTypes();
    }

    // A catalogued disk made from the drive as it is now, under a folder node.
    TTreeNode* Catalogue(const QString& root, const char* name) {
        TDiskRecord* disk = NewDiskRecord();
        disks.push_back(disk);
        // InitDiskRecord fills the record from the fake drive at root, so that drive must exist
        // before this call.
        InitDiskRecord(root, disk);
        TTreeNode* diskNode = tree.AddChild(nullptr, name, disk);
        // Returns the child folder node; DiskOf reaches the disk record through the parent's Data.
        return tree.AddChild(diskNode, "folder");
    }
    TDiskRecord* DiskOf(TTreeNode* node) { return static_cast<TDiskRecord*>(node->Parent()->Data); }

    TFakeDrive& AddDrive(const QString& root, TDriveKind kind, uint8_t type, const char* label,
                         uint32_t serial) {
        TFakeDrive& d = drives.Add(root, kind, type);
        d.Drive.Label = label;
        d.Drive.Serial = serial;
        return d;
    }

    TFakeDriveService drives;
    TScriptedMessages messages;
    TTreeNodes tree;
    std::vector<TDiskRecord*> disks;
};

} // namespace

// The disk is matched by label and serial, not by mount point: /mnt/aaa has the serial but another
// label, so /media/new is chosen without a message, and the false result means no manual choice
// was asked for.
TEST_F(FindMedia, FindsTheDiskWhereverItIsMounted) {
    AddDrive("/mnt/old", TDriveKind::Fixed, 5, "DATA", 0x1234ABCD);
    TTreeNode* node = Catalogue("/mnt/old", "Data disk");
    drives.Remove("/mnt/old");
    AddDrive("/mnt/aaa", TDriveKind::Fixed, 5, "OTHER", 0x1234ABCD);
    AddDrive("/media/new", TDriveKind::Fixed, 5, "DATA", 0x1234ABCD);

    QString drive;
    EXPECT_FALSE(FindMediaDrive(node, drive, true, true));
    EXPECT_EQ(drive, "/media/new");
    EXPECT_TRUE(messages.Shown().empty());

    // Same label and serial but another capacity is another disk...
    drives.Get("/media/new")->Space.TotalBlocks = 999;
    messages.Answer(mrOk);
    EXPECT_FALSE(FindMediaDrive(node, drive, false, true));
    EXPECT_EQ(drive, "");
    // ...unless the disk is marked not to compare capacities.
    DiskOf(node)->KindFlags |= kfArchive;
    messages.Clear();
    EXPECT_FALSE(FindMediaDrive(node, drive, false, false));
    EXPECT_EQ(drive, "/media/new");
}

// The only drive left is fixed while the disk came from a CD-ROM drive, so no dialog is run; one
// information message appears when the last argument is true and none when it is false.
TEST_F(FindMedia, NoDeviceForTheMediaType) {
    AddDrive("/mnt/cd", TDriveKind::CDROM, 10, "CD", 7);
    TTreeNode* node = Catalogue("/mnt/cd", "Disc");
    drives.Remove("/mnt/cd");
    AddDrive("/", TDriveKind::Fixed, 5, "ROOT", 1);
    bool asked = false;
    SetMediaFormRunner([&](TMediaForm&) {
        asked = true;
        return int(mrCancel);
    });
    QString drive;
    messages.Answer(mrOk);
    EXPECT_FALSE(FindMediaDrive(node, drive, true, true));
    EXPECT_FALSE(asked);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "Sorry, there is no such device installed that could accept this media type.");
    EXPECT_EQ(messages.Shown()[0].Caption, "No such device");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Information);

    messages.Clear();
    EXPECT_FALSE(FindMediaDrive(node, drive, true, false));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(FindMedia, NonRemovableMediumNotFound) {
    AddDrive("/mnt/hd", TDriveKind::Fixed, 5, "WORK", 42);
    TTreeNode* node = Catalogue("/mnt/hd", "Work disk");
    // Same mount point but a new serial: the disk is not present, and the drive is not removable.
    drives.Get("/mnt/hd")->Drive.Serial = 43;

    struct {
        bool allowManual;
        bool manual;
        const char* text;
    } cases[] = {
        {true, true,
         "The media you requested (Work disk) was not found\r\nand does not seem to be "
         "removable. Please select \rthe appropriate drive yourself if available."},
        {false, false,
         "The media you requested (Work disk) was not found\r\nand does not seem to be "
         "removable."},
    };
    for (const auto& c : cases) {
        messages.Clear();
        QString drive;
        messages.Answer(mrOk);
        // With allowManual the message adds the request to pick the drive by hand and the result
        // is true; without it the result is false.
        EXPECT_EQ(FindMediaDrive(node, drive, c.allowManual, true), c.manual);
        EXPECT_EQ(drive, "");
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].Text, c.text);
        EXPECT_EQ(messages.Shown()[0].Caption, "Non-Removable Media");
    }
}

// For a removable disk the dialog is run until the disk appears: after the first OK nothing
// matches, so it asks again, and before the second OK the disk is mounted at a new path, which is
// returned.
TEST_F(FindMedia, RemovableMediumIsAskedFor) {
    AddDrive("/media/stick", TDriveKind::Removable, 13, "STICK", 0xBEEF);
    TTreeNode* node = Catalogue("/media/stick", "Photos stick");
    drives.Remove("/media/stick");
    AddDrive("/media/other", TDriveKind::Removable, 13, "OTHER", 1);

    // The first OK comes before the medium is there, the second after it
    // was inserted and mounted somewhere new.
    int shown = 0;
    SetMediaFormRunner([&](TMediaForm& form) {
        ++shown;
        EXPECT_EQ(form.windowTitle(), "Insert Media");
        EXPECT_EQ(form.NameLabel->text(), "Photos stick");
        EXPECT_EQ(form.TypeLabel->text(), "(Media type: Removable drive)");
        EXPECT_TRUE(form.ShowManual);
        // Added inside the second dialog, so the search after that OK finds it.
        if (shown == 2) AddDrive("/media/STICK1", TDriveKind::Removable, 13, "STICK", 0xBEEF);
        return int(mrOk);
    });
    QString drive;
    EXPECT_FALSE(FindMediaDrive(node, drive, true, true));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(drive, "/media/STICK1");
    drives.Remove("/media/STICK1");

    // Manual Select and Cancel.
    for (int answer : {TMediaForm::kManualResult, int(mrCancel)}) {
        // Manual Select gives true and Cancel false, both with an empty drive, and neither shows a
        // message.
        SetMediaFormRunner([&](TMediaForm&) { return answer; });
        EXPECT_EQ(FindMediaDrive(node, drive, true, true), answer == TMediaForm::kManualResult);
        EXPECT_EQ(drive, "");
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(FindMedia, VirtualDiskNeedsItsFolder) {
    TTestDir dir;
    QDir(dir.Path()).mkpath("photos/2024");
    AddDrive(dir.Path(), TDriveKind::Fixed, 5, "HOME", 5);
    TTreeNode* node = Catalogue(dir.Path(), "Photos");
    TDiskRecord* disk = DiskOf(node);
    disk->KindFlags |= kfVirtual;
    // The virtual root is looked for under the drive root; photos/2024 exists in the temporary
    // folder, so this drive matches.
    SetRecordText(disk->VirtualRoot, "/photos/2024/");

    QString drive;
    EXPECT_FALSE(FindMediaDrive(node, drive, false, true));
    EXPECT_EQ(drive, dir.Path());
    // Kept as the absolute path it was catalogued from.
    SetRecordText(disk->VirtualRoot, (dir.Path() + "/photos").toStdString());
    EXPECT_FALSE(FindMediaDrive(node, drive, false, true));
    EXPECT_EQ(drive, dir.Path());
    // The folder is gone: not this drive.
    SetRecordText(disk->VirtualRoot, "/photos/1999/");
    // With a folder that does not exist the drive is rejected and drive is left empty.
    EXPECT_FALSE(FindMediaDrive(node, drive, false, false));
    EXPECT_EQ(drive, "");
}

TEST(MediaForm, ButtonsAreCentredAndEscCancels) {
    for (bool manual : {true, false}) {
        TMediaForm form;
        form.ShowManual = manual;
        form.show();
        const int w = TMediaForm::kButtonWidth;
        // The buttons form a centred row with 8-pixel gaps: three buttons take 3w+16, two take
        // 2w+8; for a 400-pixel form and w of 75, three give a first x of (400-241)/2 = 79.
        const int first = manual ? (form.width() - 3 * w - 16) / 2 : (form.width() - 2 * w - 8) / 2;
        EXPECT_EQ(form.OKButton->x(), first);
        EXPECT_EQ(form.CancelButton->x(), first + w + 8);
        EXPECT_EQ(form.ManualButton->isVisible(), manual);
        if (manual) {
            EXPECT_EQ(form.ManualButton->x(), first + 2 * (w + 8));
        }
        // The animation runs while the form is shown.
        EXPECT_TRUE(form.Animation->Active());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape closes the dialog with mrCancel as its result.
        QApplication::sendEvent(&form, &esc);
        EXPECT_EQ(form.result(), int(mrCancel));
    }
    TMediaForm form;
    form.show();
    // The manual button ends the dialog with kManualResult.
    form.ManualButton->click();
    EXPECT_EQ(form.result(), TMediaForm::kManualResult);
}
