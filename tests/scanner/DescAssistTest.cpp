/*
 * Tests the description assistant: which description files it offers under a catalog folder, how
 * it reads and bounds their text, how it takes a member out of a zip archive, and how its dialog
 * behaves. TMemTree builds a one-disk catalog in memory through a TScanEngine, so each test sets
 * the order of the lists itself. The dialog tests instead scan a real folder with TScanFixture and
 * install a TSettingsStore, whose DescFileMasks the form reads. A test that installs a store or a
 * directory-scan fault clears it again at its end, since both are set through global setters.
 */
#include "ScanTestSupport.h"

#include "platform/DirScan.h"
#include "scanner/DescAssist.h"
#include "scanner/DescAssistForm.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace {

// In-memory catalog of one disk; the engine's CurrentDiskNode is set to Disk before any folder or
// file is added through it.
struct TMemTree {
    TTreeNodes Tree;
    TTreeNode* Disk = nullptr;
    TScanEngine Engine;
    // Last record of each owner's file list, kept per owner so a later File call on the same
    // folder appends after the previous one instead of starting again from the folder's header.
    std::map<TTreeNode*, TItemHeader*> Tails;

    TMemTree() {
        auto* catalog = NewCatalogRecord();
        TTreeNode* c = Tree.AddChild(nullptr, "Catalog", catalog);
        catalog->Node = c;
        auto* disk = NewDiskRecord();
        Disk = Tree.AddChild(c, "Disk", disk);
        disk->Node = Disk;
        Engine.CurrentDiskNode = Disk;
    }
    ~TMemTree() { FreeCatalogTree(Tree); }
    TTreeNode* Folder(TTreeNode* parent, const std::string& name, bool archive = false) {
        TFolderRecord* record = nullptr;
        TTreeNode* node = Engine.AddFolderItem(name, parent, record);
        // The archive flag is inherited, so a folder nested inside an archive counts as archive
        // content just like the archive's own members.
        if (archive || (parent->Data->KindFlags & kfArchive)) record->KindFlags |= kfArchive;
        return node;
    }
    TFileRecord* File(TTreeNode* owner, const std::string& name) {
        TItemHeader* head = owner->Data;
        // try_emplace seeds the tail with the owner's own header only on that owner's first file;
        // the reference stays bound to the map entry, so whatever AddFileItem leaves in it is
        // where the next call continues.
        TItemHeader*& tail = Tails.try_emplace(owner, owner->Data).first->second;
        TFileRecord* f = Engine.AddFileItem(owner, name, head, tail);
        // Files inside an archive folder carry kfArchive like their folder.
        if (owner->Data->KindFlags & kfArchive) f->KindFlags |= kfArchive;
        return f;
    }
};

const QStringList kMasks = {"FILE_ID.DIZ", "DESCRIPT.ION", "*.NFO", "*.TXT"};

// Only the display texts of the entries, in the order CollectDescFiles returned them.
QStringList Texts(const std::vector<TDescFileEntry>& entries) {
    QStringList texts;
    for (const TDescFileEntry& e : entries)
        texts << e.Text;
    return texts;
}

} // namespace

TEST(DescAssist, FilesOfferedByMaskPriorityThenPathWithinTheDepth) {
    TMemTree t;
    t.File(t.Disk, "README.TXT");
    t.File(t.Disk, "other.bin");
    t.File(t.Disk, "FILE_ID.DIZ");
    TTreeNode* s1 = t.Folder(t.Disk, "s1");
    t.File(s1, "file_id.diz");
    TTreeNode* s2 = t.Folder(s1, "s2");
    t.File(s2, "x.nfo");
    TTreeNode* s3 = t.Folder(s2, "s3");
    t.File(s3, "deep.txt");
    TTreeNode* zip = t.Folder(t.Disk, "pack.zip", true);
    t.File(zip, "FILE_ID.DIZ");
    TTreeNode* cab = t.Folder(t.Disk, "pack.cab", true);
    t.File(cab, "info.txt"); // no extractor for CAB: not offered

    // Without descent only the disk's own files are offered: FILE_ID.DIZ before README.TXT by mask
    // order, and other.bin, matching no mask, not at all.
    EXPECT_EQ(Texts(CollectDescFiles(t.Disk, kMasks, false, 2)),
              QStringList({"FILE_ID.DIZ", "README.TXT"}));
    // With descent to depth 2, matches of one mask are ordered by path, and "./" paths sort before
    // bare names. Matching ignores case (file_id.diz), pack.zip's member is shown under its
    // archive's path, info.txt in pack.cab is absent, and deep.txt in s3, three levels down, lies
    // beyond the depth.
    EXPECT_EQ(Texts(CollectDescFiles(t.Disk, kMasks, true, 2)),
              QStringList({"./pack.zip/FILE_ID.DIZ", "./s1/file_id.diz", "FILE_ID.DIZ",
                           "./s1/s2/x.nfo", "README.TXT"}));
    // Depth 3 reaches s3.
    EXPECT_EQ(Texts(CollectDescFiles(t.Disk, kMasks, true, 3)).count("./s1/s2/s3/deep.txt"), 1);
    // Paths are relative to the node searched from: s1's own file is shown bare, and s2 lies one
    // level below it.
    EXPECT_EQ(Texts(CollectDescFiles(s1, kMasks, true, 1)),
              QStringList({"file_id.diz", "./s2/x.nfo"}));
    // An empty mask list offers nothing, whatever the depth.
    EXPECT_TRUE(CollectDescFiles(t.Disk, {}, true, 8).empty());
}

TEST(DescAssist, TextOfAFileIsBoundedAndItsFailuresAreShownInPlace) {
    TTestDir dir;
    QByteArray big(40000, 'a');
    big[10] = '\0';
    dir.Write("big.txt", big);
    // The 40000-byte file with a NUL at offset 10 keeps 32000 characters: 10 + 1 + 31989, with the
    // NUL shown as U+00A0. A newline and the truncation notice follow.
    const QString text = ReadDescFileText(dir.File("big.txt"), false);
    EXPECT_EQ(text,
              QString(10, 'a') + QChar(0xA0) + QString(31989, 'a') + "\n" + DescAssistTruncated);
    dir.Write("exact.txt", QByteArray(31999, 'b'));
    // 31999 bytes stay under the bound, so no notice is added.
    EXPECT_FALSE(ReadDescFileText(dir.File("exact.txt"), false).contains("TRUNCATED"));
    EXPECT_EQ(ReadDescFileText(dir.File("missing.txt"), false),
              "***  Description Assistant: FILE READ ERROR  ***");
    // CRLF becomes LF in both modes. The second argument chooses between the ASCII forms "--|" and
    // the Unicode box-drawing characters for the same bytes, as the two expectations show.
    dir.Write("box.txt", "\xC4\xC4\xB3 Title\r\nline");
    EXPECT_EQ(ReadDescFileText(dir.File("box.txt"), true), "--| Title\nline");
    EXPECT_EQ(ReadDescFileText(dir.File("box.txt"), false),
              QString::fromUtf8("\u2500\u2500\u2502 Title\nline"));

    // A sparse file of 10 GiB: only what is shown is read.
    {
        // resize extends the file to 10 GiB with a hole after the four written bytes. The hole
        // reads as zero bytes, shown as U+00A0 like the NUL above: 4 + 31996 = 32000 characters.
        QFile sparse(dir.File("sparse.txt"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_EQ(sparse.write("head"), 4);
        ASSERT_TRUE(sparse.resize(qint64(10) << 30));
    }
    EXPECT_EQ(ReadDescFileText(dir.File("sparse.txt"), false),
              "head" + QString(31996, QChar(0xA0)) + "\n" + DescAssistTruncated);
}

TEST(DescAssist, FilesThatCannotBeReadOrAreNoFilesShowTheReadError) {
    TTestDir dir;
    dir.Write("locked.txt", "secret");
    // A FIFO that took a described file's name would block the window.
    ASSERT_EQ(::mkfifo(dir.StdFile("pipe.txt").c_str(), 0600), 0);
    // link.txt points at a regular file and pipelink.txt at the FIFO, so a link is judged by what
    // it points to.
    ASSERT_TRUE(QFile::link(dir.File("locked.txt"), dir.File("link.txt")));
    ASSERT_TRUE(QFile::link(dir.File("pipe.txt"), dir.File("pipelink.txt")));
    // A directory that has a description file's name must give the read error too.
    QDir(dir.Path()).mkdir("folder.txt");
    // The seam makes opening locked.txt fail with EACCES; returning 0 lets every other open go
    // through.
    SetDirScanFault([](TDirFault kind, const char* name) {
        return kind == TDirFault::OpenFile && std::string(name) == "locked.txt" ? EACCES : 0;
    });
    for (const char* name : {"locked.txt", "pipe.txt", "pipelink.txt", "folder.txt"})
        EXPECT_EQ(ReadDescFileText(dir.File(name), false), DescAssistReadError) << name;
    // With the seam cleared the same file reads normally, so the error above came only from the
    // fault.
    SetDirScanFault(nullptr);
    EXPECT_EQ(ReadDescFileText(dir.File("locked.txt"), false), "secret");
    // A link shows what it points to.
    EXPECT_EQ(ReadDescFileText(dir.File("link.txt"), false), "secret");
}

TEST(DescAssist, AMemberIsTakenOutOfItsArchive) {
    TToolDir dir;
    dir.Write("src/FILE_ID.DIZ", "From the archive\r\n");
    dir.Write("src/docs/FILE_ID.DIZ", "From its docs folder\r\n");
    QProcess zip;
    zip.setWorkingDirectory(dir.File("src"));
    QDir(dir.Path()).mkdir("sub");
    // zip runs in src, so the members are stored as FILE_ID.DIZ and docs/FILE_ID.DIZ. The archive
    // lands at sub/pack.zip, the same path the catalog gives it under the medium root dir.Path().
    zip.start("zip", {"-q", dir.File("sub/pack.zip"), "FILE_ID.DIZ", "docs/FILE_ID.DIZ"});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);

    TMemTree t;
    TTreeNode* sub = t.Folder(t.Disk, "sub");
    TTreeNode* pack = t.Folder(sub, "pack.zip", true);
    TFileRecord* member = t.File(pack, "FILE_ID.DIZ");
    // The catalog stores the member's folder with a backslash, and it must still pick
    // docs/FILE_ID.DIZ rather than the root member of the same name.
    TFileRecord* inDocs = t.File(pack, "docs\\FILE_ID.DIZ");
    // gone.txt is in the catalog but not on the medium, so it gives the read error rather than the
    // extract error.
    TFileRecord* plain = t.File(sub, "gone.txt");
    // Each member of that name is the one chosen.
    EXPECT_EQ(LoadDescFileText(member, dir.Path(), false), "From the archive\n");
    EXPECT_EQ(LoadDescFileText(inDocs, dir.Path(), false), "From its docs folder\n");
    EXPECT_EQ(LoadDescFileText(plain, dir.Path(), false), DescAssistReadError);
    // With the archive gone, the member gives the extract-failure text instead.
    QFile::remove(dir.File("sub/pack.zip"));
    EXPECT_EQ(LoadDescFileText(member, dir.Path(), false),
              "***  Description Assistant: UNABLE TO EXTRACT FILE  ***");
}

TEST(DescAssist, TheDialogFindsTheMediumShowsTheFirstFileAndAsksBeforeDroppingChanges) {
    TScanFixture fx;
    fx.Dir.Write("README.TXT", "Read me");
    fx.Dir.Write("FILE_ID.DIZ", "The diz text");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
    TTestDir settingsDir;
    const TTestRegistry registry(settingsDir.File("registry.conf"));
    TSettingsStore store(settingsDir.File("settings.conf"));
    SetSettingsStore(&store);
    store.Edit().DescFileMasks = kMasks;

    TDescAssistForm form;
    // Set before LoadItem so the memo shows the stored text, with its CRLF turned to LF.
    SetRecordText(fx.DiskRecord()->Description, "Old\r\ntext");
    form.LoadItem(fx.Disk(), nullptr);
    EXPECT_EQ(form.DescMemo->toPlainText(), "Old\ntext");
    // The medium is found at the scanned root, so files can be offered from it.
    EXPECT_EQ(form.AssistDrive, fx.Root);
    ASSERT_EQ(form.FilesCombo->count(), 2);
    EXPECT_EQ(form.FilesCombo->itemText(0), "FILE_ID.DIZ");
    EXPECT_TRUE(form.FilesCombo->isEnabled());
    EXPECT_EQ(form.FileMemo->toPlainText(), "The diz text");

    TScriptedMessages messages;
    form.show();
    form.CancelBtn->click(); // unchanged: closes without a question
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(form.isVisible());

    form.LoadItem(fx.Disk(), nullptr);
    form.show();
    form.DescMemo->appendPlainText("more");
    // Answering No leaves the form open with its edits.
    messages.Answer(mrNo);
    form.CancelBtn->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Close Form");
    EXPECT_EQ(messages.Shown()[0].Text, "Discard description changes?");
    EXPECT_TRUE(form.isVisible());
    messages.Answer(mrYes);
    form.CancelBtn->click();
    EXPECT_FALSE(form.isVisible());
    // Closing clears the offered files.
    EXPECT_EQ(form.FilesCombo->count(), 0);

    // A file is looked at from its folder.
    TFileRecord* readme = nullptr;
    // Walks the disk's file list from its header to find the scanned README.TXT record.
    for (TFileRecord* f = fx.Disk()->Data->Next; f; f = f->Next)
        if (f->Name() == "README.TXT") readme = f;
    ASSERT_NE(readme, nullptr);
    // Loading a file item works on its owning folder: the disk's two files are offered again while
    // the name label shows the file.
    form.LoadItem(nullptr, readme);
    EXPECT_EQ(form.AssistNode, fx.Disk());
    EXPECT_EQ(form.NameLabel->text(), "README.TXT");
    EXPECT_EQ(form.FilesCombo->count(), 2);

    // Masks are read from the settings at each LoadItem. With only *.NFO nothing matches, so the
    // combo holds a disabled placeholder line.
    store.Edit().DescFileMasks = {"*.NFO"};
    form.LoadItem(fx.Disk(), nullptr);
    ASSERT_EQ(form.FilesCombo->count(), 1);
    EXPECT_EQ(form.FilesCombo->itemText(0), "(no available description files found)");
    EXPECT_FALSE(form.FilesCombo->isEnabled());
    EXPECT_TRUE(form.FileMemo->toPlainText().isEmpty());

    // Without the medium nothing is offered and nothing is asked.
    fx.Drives.Remove(fx.Root);
    form.LoadItem(fx.Disk(), nullptr);
    EXPECT_TRUE(form.AssistDrive.isEmpty());
    EXPECT_FALSE(form.FilesCombo->isEnabled());
    EXPECT_TRUE(messages.Shown().size() == 2u);
    SetSettingsStore(nullptr);
}

// With no description-file masks (the default), "Get Files" says so and
// where they are set, instead of searching for nothing.
TEST(DescAssist, GetFilesWithoutMasksPointsToTheSetting) {
    TScanFixture fx;
    fx.Dir.Write("FILE_ID.DIZ", "The diz text");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
    TTestDir settingsDir;
    const TTestRegistry registry(settingsDir.File("registry.conf"));
    TSettingsStore store(settingsDir.File("settings.conf"));
    SetSettingsStore(&store);
    // The test relies on the default mask list being empty.
    ASSERT_TRUE(store.Current().DescFileMasks.isEmpty());

    TDescAssistForm form;
    form.LoadItem(fx.Disk(), nullptr);
    TScriptedMessages messages;
    // The scripted answer closes the information box.
    messages.Answer(mrOk);
    form.SearchBtn->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Description Assistant");
    // A \r separates the two lines of the message.
    EXPECT_EQ(messages.Shown()[0].Text,
              "There are no description files to search for: their list is empty.\rAdd file "
              "names or masks (such as FILE_ID.DIZ, DESCRIPT.ION or *.NFO) in Settings, "
              "Descriptions..., under \"Search for these files in Description Assistant:\".");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Information);

    // With a mask the button searches without a word.
    store.Edit().DescFileMasks = {"FILE_ID.DIZ"};
    form.SearchBtn->click();
    // No new message appears: the mask added through store.Edit() is seen at the click, without
    // loading the item again.
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(form.FilesCombo->itemText(0), "FILE_ID.DIZ");
    EXPECT_EQ(form.FileMemo->toPlainText(), "The diz text");
    SetSettingsStore(nullptr);
}

TEST(DescAssist, TheNoFilesLineShowsWhole) {
    TScanFixture fx;
    fx.Dir.Write("readme.md", "no description file here");
    ASSERT_TRUE(fx.Scan(TScanFixture::PlainOptions()));
    TTestDir settingsDir;
    TSettingsStore store(settingsDir.File("settings.conf"));
    SetSettingsStore(&store);
    store.Edit().DescFileMasks = kMasks;

    TDescAssistForm form;
    form.LoadItem(fx.Disk(), nullptr);
    ASSERT_EQ(form.FilesCombo->count(), 1);
    const QString text = form.FilesCombo->itemText(0);
    EXPECT_EQ(text, "(no available description files found)");
    form.show();
    // Made as narrow as it goes, the box's text area still holds the line.
    form.resize(1, form.height());
    QApplication::processEvents();
    // The edit-field rectangle comes from the combo's own style, with an option built from the
    // combo, so the width measured is the one the text is drawn in.
    QStyleOptionComboBox option;
    option.initFrom(form.FilesCombo);
    option.currentText = text;
    const QRect field = form.FilesCombo->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form.FilesCombo);
    EXPECT_GE(field.width(), form.FilesCombo->fontMetrics().horizontalAdvance(text));
    SetSettingsStore(nullptr);
}
