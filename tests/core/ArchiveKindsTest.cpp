/*
 * Checks how file names map to archive types by extension, including volume-numbered parts of
 * multipart sets, which of those types count as extractable archives, and how
 * CleanupExtractedFiles deletes extracted files and the folders made for them under each removal
 * setting. The cleanup tests share the global settings store and the global lists of extracted
 * files and folders, so their fixture saves the setting and clears both lists before each test and
 * restores the setting afterwards.
 */
#include "core/ArchiveKinds.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Matching ignores case and looks only at the last extension. A volume number keeps the type only
// as the letter plus two digits (Z05, A07, r00), not a7, z9, R0 or x.000; a slash after the
// extension, a non-ASCII byte and an empty stem other than ".zip" give aeNone.
TEST(ArchiveKinds, TypeByExtensionWithVolumeNumbers) {
    const struct {
        const char* Name;
        int Type;
    } cases[] = {
        {"archive.zip", aeZIP},
        {"ARCHIVE.Z05", aeZIP},
        {"x.tar", aeTAR},
        {"x.gz", aeGZ},
        {"x.z", aeZ},
        {"x.c01", aeNone},
        {"set.A07", aeARJ},
        {"set.r00", aeRAR},
        {"old.lzh", aeLZH},
        {"a.b.arc", aeARC},
        {"dir.zip/readme", aeNone},
        {"noext", aeNone},
        {"x.zipx", aeNone},
        {"x.", aeNone},
        {"/p/x.Cab", aeCAB},
        {"x.a7", aeNone},
        {"x.ZA1", aeNone},
        {"setup.exe", aeEXE},
        {"x.Ha", aeHA},
        {"x.gZ", aeGZ},
        {"x.pak", aePAK},
        {"x.Lha", aeLHA},
        {"x.zoo", aeZOO},
        {"x.rar", aeRAR},
        {"x.arj", aeARJ},
        {"x.a00", aeARJ},
        {"x.Z99", aeZIP},
        {".zip", aeZIP},
        {"x.R0", aeNone},
        {"x.R0A", aeNone},
        {"x.A1B", aeNone},
        {"x.000", aeNone},
        {"x.z9", aeNone},
        {"x.hat", aeNone},
        {"x.ex", aeNone},
        {"x.\xC5xe", aeNone},
        {"", aeNone},
        {"dir.tar/", aeNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetArchiveType(c.Name), c.Type) << c.Name;
    // Every extension of the table names its own type.
    for (int type = 1; type <= ArchiveExtTypeCount; ++type)
        EXPECT_EQ(GetArchiveType(std::string("x.") + ArchiveExtensions[size_t(type - 1)]), type);
}

TEST(ArchiveKinds, OnlyExtractableKindsAreArchiveFiles) {
    // These types are recognised by GetArchiveType but are not treated as extractable.
    for (const char* name : {"a.cab", "a.pak", "a.exe", "a.ha", "a.z", "a.txt"})
        EXPECT_FALSE(IsArchiveFile(name)) << name;
    for (const char* name :
         {"a.arc", "a.arj", "a.lha", "a.lzh", "a.rar", "a.zip", "a.zoo", "a.tar", "a.gz"})
        EXPECT_TRUE(IsArchiveFile(name)) << name;
}

class CleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = Settings().ExtractedFilesRemoval;
        ExtractedFiles().clear();
        ExtractedFolders().clear();
    }
    // Resetting Modified keeps the test's own edit of the removal mode from leaving the store
    // marked as changed.
    void TearDown() override {
        SettingsStore().Edit().ExtractedFilesRemoval = m_saved;
        SettingsStore().Modified = false;
        ExtractedFiles().clear();
        ExtractedFolders().clear();
    }
    void Mode(int removal) { SettingsStore().Edit().ExtractedFilesRemoval = removal; }

    // Dir.File only builds a path inside the temporary folder, while Dir.Write creates the file,
    // which is how the tests mix existing and missing entries.
    TTestDir Dir;

private:
    int m_saved = efrAsk;
};

TEST_F(CleanupTest, AsksOnlyWhileExtractedFilesRemain) {
    TScriptedMessages messages;
    Mode(efrAsk);
    // Every file gone already: nothing to ask.
    ExtractedFiles() << Dir.File("gone.txt");
    // In ask mode a list holding only missing files raises no question.
    CleanupExtractedFiles();
    EXPECT_TRUE(messages.Shown().empty());

    const QString a = Dir.Write("a.txt", "a"), b = Dir.Write("b.txt", "b");
    ExtractedFiles() = QStringList{a, Dir.File("gone.txt"), b};
    messages.Answer(mrNo);
    // One question covers all remaining files; answering No keeps both a and b on disk.
    CleanupExtractedFiles();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Cartovane?");
    EXPECT_EQ(messages.Shown()[0].Text, "There are still some extracted files left in the "
                                        "temporary folder.\rShould these files be deleted from "
                                        "your disk?");
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b));

    messages.Answer(mrYes);
    CleanupExtractedFiles();
    // Answering Yes deletes them and empties the list, including the missing entry.
    EXPECT_FALSE(QFile::exists(a) || QFile::exists(b));
    EXPECT_TRUE(ExtractedFiles().isEmpty());
}

TEST_F(CleanupTest, RemoveAndLeaveModesDoNotAsk) {
    TScriptedMessages messages;
    const QString a = Dir.Write("a.txt", "a");
    ExtractedFiles() << a;
    Mode(efrLeave);
    CleanupExtractedFiles();
    EXPECT_TRUE(QFile::exists(a));
    Mode(efrRemove);
    CleanupExtractedFiles();
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(CleanupTest, FoldersMadeForExtractedFilesGoOnceEmpty) {
    TScriptedMessages messages;
    Mode(efrAsk);
    // The private folder, a folder per member; the user put a file of his own in one.
    const QString kept = Dir.Write("own/x-2/mine.txt", "m");
    const QString a = Dir.Write("own/x-1/a.txt", "a");
    ExtractedFolders() = QStringList{Dir.File("own"), Dir.File("own/x-1"), Dir.File("own/x-2")};
    ExtractedFiles() << a;
    messages.Answer(mrNo);
    // After No, the files stay and so does the folder that still holds one.
    CleanupExtractedFiles();
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QDir(Dir.File("own/x-1")).exists());

    messages.Answer(mrYes);
    CleanupExtractedFiles();
    EXPECT_FALSE(QDir(Dir.File("own/x-1")).exists());
    EXPECT_TRUE(QFile::exists(kept));
    // After Yes, x-1 is emptied and removed, while x-2 keeps the user's own file and "own" still
    // holds x-2, so both stay in the list.
    EXPECT_EQ(ExtractedFolders(), (QStringList{Dir.File("own"), Dir.File("own/x-2")}));

    // Nothing left to ask about: the emptied folders still go.
    QFile::remove(kept);
    // With no extracted files left nothing is asked, yet folders that are now empty are still
    // removed, innermost first, which leaves two questions in all.
    CleanupExtractedFiles();
    EXPECT_FALSE(QDir(Dir.File("own")).exists());
    EXPECT_TRUE(ExtractedFolders().isEmpty());
    EXPECT_EQ(messages.Shown().size(), 2u);
}
