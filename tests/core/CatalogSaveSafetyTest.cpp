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
