// Saves that must not lose another program's work: a catalog changed on
// disk since it was read, the owner of a catalog saved by root, temporary
// files left by a killed save, and names that are no catalog file at all.
#include "CatalogTestSupport.h"

#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString SampleFile(const TTestDir& dir, const QString& name) {
    TCatalogTree built;
    WriteCatalogFile(BuildSampleCatalog(built), dir.File(name), false);
    return dir.File(name);
}

} // namespace

TEST(CatalogSaveSafety, CatalogChangedByAnotherProgramIsNotOverwritten) {
    TTestDir dir;
    TScriptedMessages messages;
    const QString file = SampleFile(dir, "s.ctf");
    // Two programs read the same catalog.
    TCatalogTree first, second;
    TTreeNode* a = OpenCatalogFile(first.Tree, file);
    TTreeNode* b = OpenCatalogFile(second.Tree, file);
    a->SetText("First");
    Cat(a)->Modified = 1;
    WriteCatalogFile(a, file, false);
    const QByteArray saved = ReadAll(file);

    b->SetText("Second");
    Cat(b)->Modified = 1;
    try {
        WriteCatalogFile(b, file, false);
        ADD_FAILURE() << "the other program's save was overwritten";
    } catch (const ECatalogChanged& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The catalog file " + file.toStdString() + " was changed by another program.");
    }
    EXPECT_EQ(ReadAll(file), saved);
    EXPECT_EQ(Cat(b)->Modified, 1);

    // Through the command: Save As is offered, and taken.
    messages.Answer(mrYes);
    messages.AnswerFile(dir.File("mine.ctf"));
    EXPECT_TRUE(SaveCatalog(b, false));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "The catalog file " + file +
                  " was changed by another program.\rSave this catalog under another name?");
    EXPECT_EQ(messages.Shown()[0].Buttons, unsigned(mbYesNo));
    EXPECT_EQ(ReadAll(file), saved);
    EXPECT_EQ(OpenCatalogFile(first.Tree, dir.File("mine.ctf"))->Text(), "Second");

    // The first program's own saves go on.
    a->SetText("First again");
    Cat(a)->Modified = 1;
    EXPECT_NO_THROW(WriteCatalogFile(a, file, false));
    // A new catalog never replaces one made meanwhile.
    TTreeNode* fresh = first.NewCatalog("Fresh");
    EXPECT_THROW(WriteCatalogFile(fresh, file, false, true), ECatalogChanged);
    EXPECT_NO_THROW(WriteCatalogFile(fresh, dir.File("fresh.ctf"), false, true));
    // Nor through a link; a link to no file yet leads to where it is made.
    ASSERT_EQ(::symlink("s.ctf", dir.StdFile("old-link.ctf").c_str()), 0);
    ASSERT_EQ(::symlink("new.ctf", dir.StdFile("new-link.ctf").c_str()), 0);
    TTreeNode* another = first.NewCatalog("Another");
    EXPECT_THROW(WriteCatalogFile(another, dir.File("old-link.ctf"), false, true), ECatalogChanged);
    EXPECT_NO_THROW(WriteCatalogFile(another, dir.File("new-link.ctf"), false, true));
    EXPECT_TRUE(QFileInfo(dir.File("new-link.ctf")).isSymLink());
    EXPECT_EQ(OpenCatalogFile(second.Tree, dir.File("new.ctf"))->Text(), "Another");
}

TEST(CatalogSaveSafety, SavingAsRootKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TTestDir dir;
    const QString file = SampleFile(dir, "o.ctf");
    const std::string local = file.toStdString();
    ASSERT_EQ(::chown(local.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(local.c_str(), 0640), 0);
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    cat->SetText("Changed");
    Cat(cat)->Modified = 1;
    WriteCatalogFile(cat, file, false);
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(CatalogSaveSafety, StaleTemporaryFilesOfTheCatalogAreRemoved) {
    TTestDir dir;
    const QString file = SampleFile(dir, "s.ctf");
    // Left by a killed save of s.ctf, one of a save still running (locked),
    // and files that only look alike.
    for (const char* name :
         {".s.ctf.Ab3xY9", ".s.ctf.live01", ".o.ctf.Ab3xY9", ".s.ctf.toolong1", "s.ctf.Ab3xY9"})
        dir.Write(name, "x");
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {".s.ctf.Ab3xY9", ".s.ctf.live01", ".o.ctf.Ab3xY9"})
        ::utimensat(AT_FDCWD, dir.StdFile(name).c_str(), old, 0);
    const int live = ::open(dir.StdFile(".s.ctf.live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    Cat(cat)->Modified = 1;
    WriteCatalogFile(cat, file, false);
    ::close(live);
    QStringList left = QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{".o.ctf.Ab3xY9", ".s.ctf.live01", ".s.ctf.toolong1", "s.ctf",
                                 "s.ctf.Ab3xY9"}));
}

TEST(CatalogSaveSafety, NamesThatAreNoFileSayWhatTheyAre) {
    TTestDir dir;
    QDir().mkpath(dir.File("folder.ctf"));
    ASSERT_EQ(::mkfifo(dir.StdFile("pipe.ctf").c_str(), 0644), 0);
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {{"folder.ctf", "This is a folder, not a catalog file!"},
                 {"pipe.ctf", "This is a named pipe, not a catalog file!"}};
    for (const auto& c : cases) {
        TCatalogTree t;
        try {
            OpenCatalogFile(t.Tree, dir.File(c.Name));
            ADD_FAILURE() << c.Name;
        } catch (const EInvalidCatalog& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// Targets a save may not replace: no catalog file at all (a device would be
// renamed aside, a pipe would block the open), or a catalog whose
// permissions make it read-only (also for root, whom the system never
// refuses). Nothing is opened for writing, renamed or backed up.
TEST(CatalogSaveSafety, TargetsThatMayNotBeReplacedAreRefused) {
    TTestDir dir;
    const QString readOnly = SampleFile(dir, "readonly.ctf");
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    ASSERT_EQ(::mkfifo(dir.StdFile("pipe.ctf").c_str(), 0644), 0);
    QDir().mkpath(dir.File("folder.ctf"));
    struct TCase {
        QString Name;
        QString Refusal;
    };
    std::vector<TCase> cases = {
        {"readonly.ctf", "This catalog file is read-only."},
        {"pipe.ctf", "This is a named pipe, not a catalog file!"},
        {"folder.ctf", "This is a folder, not a catalog file!"},
    };
    if (::mknod(dir.StdFile("device.ctf").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"device.ctf", "This is a device, not a catalog file!"});
    // A reader on the pipe: an open for writing would not block, but write.
    const int pipeReader = ::open(dir.StdFile("pipe.ctf").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipeReader, 0);
    const QByteArray readOnlyBytes = ReadAll(readOnly);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const std::string path = dir.StdFile(c.Name);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        EXPECT_EQ(SaveTargetRefusal(dir.File(c.Name)), c.Refusal);
        TCatalogTree t;
        TTreeNode* cat = BuildSampleCatalog(t);
        try {
            WriteCatalogFile(cat, dir.File(c.Name), true);
            ADD_FAILURE() << "replaced";
        } catch (const ECatalogWriteError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.Refusal);
        }
        EXPECT_EQ(Cat(cat)->Modified, 1);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_FALSE(QFileInfo::exists(BackupFileName(dir.File(c.Name))));
        // Save As onto it: the dialog says why and asks again; the second
        // time the same answer ends the save.
        TScriptedMessages messages;
        for (int time = 0; time < 2; ++time) {
            messages.AnswerFile(dir.File(c.Name));
            messages.Answer(mrOk);
        }
        EXPECT_FALSE(SaveCatalog(cat, true));
        ASSERT_FALSE(messages.Shown().empty());
        EXPECT_EQ(messages.Shown()[0].Caption, "File create error");
        EXPECT_EQ(messages.Shown()[0].Text,
                  c.Name == "readonly.ctf"
                      ? QStringLiteral("Can not create this file for writing.\rPlease enter a "
                                       "valid file name and path, on write-enabled device.")
                      : c.Refusal + QStringLiteral("\rPlease enter another file name."));
    }
    char unread;
    EXPECT_LE(::read(pipeReader, &unread, 1), 0); // nothing was written into the pipe
    ::close(pipeReader);
    EXPECT_EQ(ReadAll(readOnly), readOnlyBytes);
}

// Saving a catalog over its own file after that file was made read-only:
// the save says so and the catalog stays modified, its file as it was.
TEST(CatalogSaveSafety, OwnCatalogMadeReadOnlyIsKept) {
    TTestDir dir;
    const QString file = SampleFile(dir, "mine.ctf");
    TCatalogTree t;
    TTreeNode* cat = OpenCatalogFile(t.Tree, file);
    cat->SetText("Changed");
    Cat(cat)->Modified = 1;
    ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0444), 0);
    const QByteArray before = ReadAll(file);
    TScriptedMessages messages;
    messages.Answer(mrOk);
    EXPECT_FALSE(SaveCatalog(cat, false));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Save error");
    EXPECT_EQ(messages.Shown()[0].Text, "An error occurred while saving the catalog " + file +
                                            ".\rThis catalog file is read-only.");
    EXPECT_EQ(Cat(cat)->Modified, 1);
    EXPECT_EQ(ReadAll(file), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}
