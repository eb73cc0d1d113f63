// The catscan tool end to end: a catalog created, updated and added to,
// read back with ctfdump and checked against find over the same tree.
#include "ToolRun.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Adds to the caller's counters instead of resetting them, so they must start at zero; every
// nested folder counts once, the disk node itself not.
void Totals(const QJsonObject& node, int& files, int& folders, qint64& bytes) {
    for (const QJsonValue& f : node["files"].toArray()) {
        ++files;
        bytes += qint64(f.toObject()["size"].toDouble());
    }
    for (const QJsonValue& sub : node["folders"].toArray()) {
        ++folders;
        Totals(sub.toObject(), files, folders, bytes);
    }
}

} // namespace

TEST(Catscan, CreatesUpdatesAndAddsDisksThatMatchFind) {
    TTestDir home, data, out;
    // Sixty files of i * 37 bytes (0 to 2183, so f0 is empty) spread over d0 to d3, each with
    // subfolders e0 to e6.
    for (int i = 0; i < 60; ++i)
        data.Write(QStringLiteral("d%1/e%2/f%3.dat").arg(i % 4).arg(i % 7).arg(i),
                   QByteArray(i * 37, 'x'));
    data.Write(".hidden", "skipped by the first-run settings");
    // An empty folder must be counted as a folder both by find and in the catalog.
    QDir(data.Path()).mkpath("emptydir");
    const QString folder = QDir(data.Path()).canonicalPath();
    const QString catalog = out.File("test.ctf");

    ASSERT_EQ(RunTool("catscan", {"--catalog", "Mine", catalog, folder}, home.Path()), 0);
    QByteArray json;
    ASSERT_EQ(RunTool("ctfdump", {catalog}, home.Path(), &json), 0);
    QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root["name"].toString(), "Mine");
    QJsonArray disks = root["disks"].toArray();
    ASSERT_EQ(disks.size(), 1);
    QJsonObject disk = disks[0].toObject();
    EXPECT_EQ(disk["virtualRoot"].toString(), folder);
    EXPECT_EQ(disk["name"].toString(), QDir(folder).dirName());
    // Only the lowest bit of scanFlags is checked.
    EXPECT_EQ(disk["scanFlags"].toInt() & 1, 1);

    QProcess find;
    // -mindepth 1 leaves out the root itself, -not -name ".*" leaves out dot names at any depth,
    // and each line is the type letter, a space and the size.
    find.start("find", {folder, "-mindepth", "1", "-not", "-name", ".*", "-printf", "%y %s\\n"});
    ASSERT_TRUE(find.waitForFinished(30000));
    int files = 0, folders = 0;
    qint64 bytes = 0;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n')) {
        if (line.startsWith('d'))
            ++folders;
        else if (line.startsWith('f')) {
            ++files;
            // mid(2) skips the type letter and the space before the size; entries of other types
            // are not counted.
            bytes += line.mid(2).toLongLong();
        }
    }
    int jsonFiles = 0, jsonFolders = 0;
    qint64 jsonBytes = 0;
    Totals(disk, jsonFiles, jsonFolders, jsonBytes);
    EXPECT_EQ(jsonFiles, files);
    EXPECT_EQ(jsonFolders, folders);
    EXPECT_EQ(jsonBytes, bytes);
    EXPECT_EQ(disk["totalFiles"].toInt(), files);
    EXPECT_EQ(disk["totalFolders"].toInt(), folders);

    // --update replaces the disk of that folder; without it a second disk comes.
    data.Write("d0/added.txt", "new");
    ASSERT_EQ(RunTool("catscan", {"--update", catalog, folder}, home.Path()), 0);
    ASSERT_EQ(RunTool("ctfdump", {catalog}, home.Path(), &json), 0);
    disks = QJsonDocument::fromJson(json).object()["disks"].toArray();
    ASSERT_EQ(disks.size(), 1);
    // Only d0/added.txt is new, so the replaced disk has one more file.
    EXPECT_EQ(disks[0].toObject()["totalFiles"].toInt(), files + 1);
    ASSERT_EQ(RunTool("catscan", {catalog, folder}, home.Path()), 0);
    ASSERT_EQ(RunTool("ctfdump", {catalog}, home.Path(), &json), 0);
    disks = QJsonDocument::fromJson(json).object()["disks"].toArray();
    ASSERT_EQ(disks.size(), 2);

    // Both a missing folder and no folder argument at all must fail.
    EXPECT_NE(RunTool("catscan", {catalog, out.File("missing")}, home.Path()), 0);
    EXPECT_NE(RunTool("catscan", {catalog}, home.Path()), 0);

    // A catalog made read-only is not replaced by an update.
    ASSERT_TRUE(
        QFile::setPermissions(catalog, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = ReadAll(catalog);
    data.Write("d0/later.txt", "later");
    EXPECT_NE(RunTool("catscan", {"--update", catalog, folder}, home.Path()), 0);
    // A failed update leaves the catalog's bytes unchanged and does not add write permission back.
    EXPECT_EQ(ReadAll(catalog), before);
    EXPECT_FALSE(QFileInfo(catalog).permissions() &
                 (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// A tool that is not built fails the test that runs it, with a message,
// instead of passing an empty output on to be read.
TEST(ToolRun, AToolThatIsNotBuiltFailsWithAMessage) {
    TTestDir home;
    int rc = 0;
    // RunTool must report the missing tool as a non-fatal failure whose message contains "is not
    // built"; the macro catches that failure, so this test passes only when it occurs.
    EXPECT_NONFATAL_FAILURE(rc = RunTool("no-such-tool", {}, home.Path()), "is not built");
    // The unbuilt tool also makes RunTool return -1.
    EXPECT_EQ(rc, -1);
}
