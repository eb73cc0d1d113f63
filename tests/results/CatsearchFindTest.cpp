// The catsearch tool over a scanned tree against find over the same tree:
// name masks, sizes and dates, one table.
#include "scanner/ToolRun.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

// Sets the access and modification times to the same whole second, since utime takes seconds since
// the epoch. An ASSERT in a void helper ends only the helper, so a failure is recorded and the
// test goes on.
void SetTime(const QString& path, const QDateTime& when) {
    utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// Path in the catalog -> size; -1 for a folder, whose size in the catalog is
// its total.
using THits = QMap<QString, qint64>;

// Runs find from root with -mindepth 1, so the root itself is never a hit. Find's printf turns
// "\t" into a tab and prints the type letter, the path relative to root and the size. Each hit is
// keyed as prefix + "/" + relative path, so the keys match the tool's paths. For example,
// "f\tdocs/notes.md\t1994" becomes prefix/docs/notes.md -> 1994, and a "d" line maps to -1.
THits FindHits(const QString& root, const QString& prefix, const QStringList& args) {
    QProcess find;
    find.start("find", QStringList{root, "-mindepth", "1"} + args +
                           QStringList{"-printf", "%y\\t%P\\t%s\\n"});
    // A timeout is recorded, but whatever output arrived is still parsed.
    EXPECT_TRUE(find.waitForFinished(30000));
    THits hits;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Drops every line that does not split into exactly three fields, such as the empty piece
        // after the final newline.
        if (f.size() != 3) continue;
        hits.insert(prefix + "/" + QString::fromUtf8(f[1]), f[0] == "d" ? -1 : f[2].toLongLong());
    }
    return hits;
}

// Splits each "path<TAB>size" line at its last tab. A path that the find map marks as a folder
// (-1) gets -1, because find reports a directory's own size and not the catalog total. A path
// missing from expected keeps the tool's size, so an extra hit still makes the maps differ.
THits ToolHits(const QByteArray& out, const THits& expected) {
    THits hits;
    for (const QByteArray& line : out.split('\n')) {
        const int tab = line.lastIndexOf('\t');
        if (tab < 0) continue;
        const QString path = QString::fromUtf8(line.left(tab));
        // Folder totals are not compared.
        hits.insert(path, expected.value(path, 0) == -1 ? -1 : line.mid(tab + 1).toLongLong());
    }
    return hits;
}

} // namespace

TEST(Catsearch, MatchesFindForNamesSizesAndDates) {
    TTestDir home, data, out;
    // Names, sizes (all below 64 KiB) and noon times from 2010 to 2019.
    const char* names[] = {"report.txt", "Report.TXT", "a.b.txt", "notes.md",    "abc.dat",
                           "axc.DAT",    "photo.jpeg", "README",  "data.tar.gz", "report-2.doc"};
    const QDateTime base(QDate(2010, 3, 1), QTime(12, 0));
    int n = 0;
    // Five folders of ten names give 50 files, n = 0..49. The largest size is 49 × 997 = 48853,
    // which is below 65000, so the modulo never wraps. n = 1 gives 997 and n = 2 gives 1994, the
    // bounds used in the size cases.
    for (const char* dir : {"", "docs/", "docs/old/", "media/", "media/raw/"})
        for (const char* name : names) {
            const QString path =
                data.Write(QString::fromLatin1(dir) + name, QByteArray((n * 997) % 65000, 'x'));
            // Each file is dated 37 × n days after 2010-03-01 at noon, which keeps every time
            // hours away from the midnight bounds in the date cases.
            SetTime(path, base.addDays(n * 37));
            ++n;
        }
    // Each folder holds 1 MiB of ballast from 2001, so no folder total and
    // no folder date falls in the ranges below.
    const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
    for (const char* dir : {"", "docs/", "docs/old/", "media/", "media/raw/"})
        SetTime(data.Write(QString::fromLatin1(dir) + "ballast.bin", QByteArray(1 << 20, 'b')),
                old);
    // Folder times are set after all writes, because creating a file in a folder updates that
    // folder's modification time.
    for (const char* dir : {"docs/old", "docs", "media/raw", "media"})
        SetTime(data.File(dir), old);
    // Canonical path, so find's root and the catalogued root name the same folder even through a
    // symlink.
    const QString root = QDir(data.Path()).canonicalPath();
    const QString catalog = out.File("Tree.ctf");
    ASSERT_EQ(RunTool("catscan", {catalog, root}, home.Path()), 0);
    // Hit paths start with the catalog file's base name and the scanned folder's name, e.g.
    // Tree/<folder>/docs/notes.md.
    const QString prefix = "Tree/" + QDir(root).dirName();

    // Each tool query is paired with find arguments. -iname is used because the tool's names
    // ignore case, and a bare word like "report" works as *report*. Find's -size +1993c means
    // above 1993 bytes, so the inclusive range 1994..20000 becomes +1993c -20001c. "! -newermt X"
    // means not modified after X. Size cases need -type f, because folder sizes differ between the
    // two.
    struct TCase {
        QStringList Tool, Find;
    } cases[] = {
        {{"--name", "*.txt"}, {"-iname", "*.txt"}},
        {{"--name", "report"}, {"-iname", "*report*"}},
        {{"--name", "a?c.*"}, {"-iname", "a?c.*"}},
        {{"--name", "*.*.*"}, {"-iname", "*.*.*"}},
        {{"--name", "docs"}, {"-iname", "*docs*"}},
        {{"--min-size", "1994", "--max-size", "20000"},
         {"-type", "f", "-size", "+1993c", "-size", "-20001c"}},
        {{"--max-size", "997"}, {"-type", "f", "-size", "-998c"}},
        {{"--min-size", "40000", "--max-size", "48853"},
         {"-type", "f", "-size", "+39999c", "-size", "-48854c"}},
        {{"--after", "2012-01-01", "--before", "2013-06-01"},
         {"-newermt", "2012-01-01 00:00:00", "!", "-newermt", "2013-06-01 00:00:00"}},
        {{"--before", "2011-01-01"}, {"!", "-newermt", "2011-01-01 00:00:00"}}, // with the folders
        {{"--name", "*.txt", "--min-size", "10000", "--before", "2014-01-01"},
         {"-iname", "*.txt", "-size", "+9999c", "!", "-newermt", "2014-01-01 00:00:00"}},
    };
    for (const TCase& c : cases) {
        const THits expected = FindHits(root, prefix, c.Find);
        // An empty result would make empty equal empty, so each case must find something.
        EXPECT_FALSE(expected.isEmpty()) << c.Tool.join(' ').toStdString();
        QByteArray output;
        ASSERT_EQ(RunTool("catsearch", c.Tool + QStringList{catalog}, home.Path(), &output), 0);
        EXPECT_EQ(ToolHits(output, expected), expected) << c.Tool.join(' ').toStdString();
    }
}

// A hit is one line whatever the names hold: control characters and the
// backslash print escaped, every other name as it is.
TEST(Catsearch, NamesPrintOneHitPerLine) {
    TTestDir home, data, out;
    struct TCase {
        QByteArray Name, Printed;
    } cases[] = {
        {"line\nbreak", "line\\nbreak"},
        {"tab\there", "tab\\there"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"back\\slash", "back\\\\slash"},
        {"bell\a esc\033 del\177", "bell\\x07 esc\\x1B del\\x7F"},
        {"two\\n", "two\\\\n"},
        {"caf\xc3\xa9 and spaces", "caf\xc3\xa9 and spaces"},
    };
    // Each name is wrapped as f-<name>.n so that the *.n mask matches all of them. decodeName
    // turns the raw bytes into the QString the file system would give.
    for (const TCase& c : cases)
        data.Write(QFile::decodeName("f-" + c.Name + ".n"), "x");
    // Only the file below this folder matches, so the tab is checked inside a path's folder part.
    data.Write(QStringLiteral("folder\twith tab/inside.n"), "xy");
    const QString root = QDir(data.Path()).canonicalPath();
    const QString catalog = out.File("Names.ctf");
    ASSERT_EQ(RunTool("catscan", {catalog, root}, home.Path()), 0);
    QByteArray output;
    ASSERT_EQ(RunTool("catsearch", {"--name", "*.n", catalog}, home.Path(), &output), 0);

    // Built as bytes with encodeName, to compare against the raw output; the sizes after the tab
    // are 2 for "xy" and 1 for "x".
    const QByteArray prefix = "Names/" + QFile::encodeName(QDir(root).dirName()) + "/";
    QList<QByteArray> expected{prefix + "folder\\twith tab/inside.n\t2"};
    for (const TCase& c : cases)
        expected << prefix + "f-" + c.Printed + ".n\t1";
    QList<QByteArray> lines = output.split('\n');
    // The split of output ending in '\n' leaves one empty last piece, which shows that the last
    // hit is newline-terminated too.
    ASSERT_EQ(lines.takeLast(), QByteArray()); // the last line ends too
    // Hit order is not compared, so both lists are sorted.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// Runs the binary directly to read stdout and stderr apart. The values cover an impossible date, a
// size with a suffix, a word for a date, an unknown key and a key used together with a size bound.
// none.ctf is never created. Each list must give exit code 2, a message and no output.
TEST(Catsearch, RefusesBadValuesWithAMessage) {
    TTestDir home, out;
    for (const QStringList& args :
         {QStringList{"--after", "2021-02-30"}, QStringList{"--min-size", "12k"},
          QStringList{"--before", "yesterday"}, QStringList{"--duplicates", "name,colour"},
          QStringList{"--duplicates", "size", "--min-size", "1"}}) {
        QProcess p;
        p.start(QStringLiteral(CARTOVANE_BINARY_DIR "/tools/catsearch/catsearch"),
                args + QStringList{out.File("none.ctf")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

namespace {

// Lines of a shell pipeline's output.
QStringList ShellLines(const QString& command) {
    QProcess sh;
    // Goes through sh -c so that pipes work; empty lines are dropped.
    sh.start("sh", {"-c", command});
    EXPECT_TRUE(sh.waitForFinished(30000));
    return QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(Catsearch, DuplicatesMatchUniqOverFind) {
    TTestDir home, data, out;
    // Names and sizes that repeat across folders, ASCII case differing.
    const char* names[] = {"a.txt", "A.TXT", "b.dat", "c", "unique1", "Notes.md"};
    const int sizes[] = {100, 200, 300};
    int n = 0;
    for (const char* dir : {"", "docs/", "docs/old/", "media/", "media/raw/"})
        for (const char* name : names) {
            // A name seen in a folder for the first time keeps its size, so
            // some name-and-size pairs repeat and some do not.
            data.Write(QString::fromLatin1(dir) + name, QByteArray(sizes[(n * 7 / 5) % 3], 'x'));
            ++n;
        }
    // A 17-byte file in the root whose name and size match nothing else.
    data.Write("unique2", QByteArray(17, 'u'));
    // Ballast of its own size in each folder: no folder total equals
    // another's or a file's.
    int k = 0;
    // Ballast sizes are 1 MiB + 13·k for k = 0..3, so each of the four folders differs.
    for (const char* dir : {"docs/", "docs/old/", "media/", "media/raw/"}) {
        data.Write(QString::fromLatin1(dir) + "ballast" + QString::number(k),
                   QByteArray((1 << 20) + 13 * k, 'b'));
        ++k;
    }
    const QString root = QDir(data.Path()).canonicalPath();
    const QString catalog = out.File("Dups.ctf");
    ASSERT_EQ(RunTool("catscan", {catalog, root}, home.Path()), 0);

    struct TCase {
        QString Keys, Format;
    } cases[] = {{"name,size", "%f %s"}, {"size", "%s"}, {"name", "%f"}};
    for (const TCase& c : cases) {
        // What find and uniq call repeated, ASCII case ignored.
        QStringList expected = ShellLines("find '" + root + "' -type f -printf '" + c.Format +
                                          "\\n' | LC_ALL=C sort -f | LC_ALL=C uniq -D -i");
        ASSERT_FALSE(expected.isEmpty()) << c.Keys.toStdString();
        QByteArray output;
        ASSERT_EQ(RunTool("catsearch", {"--duplicates", c.Keys, catalog}, home.Path(), &output), 0);
        // The tool's groups in the same form: each group one repeated key,
        // no two groups with the same key.
        QStringList got, keysSeen;
        // The tool separates groups with blank lines.
        const QStringList groups = QString::fromUtf8(output).split("\n\n", Qt::SkipEmptyParts);
        for (const QString& group : groups) {
            QStringList lines;
            for (const QString& hit : group.split('\n', Qt::SkipEmptyParts)) {
                // Each hit is rebuilt in find's format, from the base name and the size after the
                // first tab, then lowercased to match uniq -i.
                const QString path = hit.section('\t', 0, 0), size = hit.section('\t', 1);
                QString line = c.Format;
                line.replace("%f", path.section('/', -1)).replace("%s", size);
                lines << line.toLower();
            }
            EXPECT_GE(lines.size(), 2);
            // Every line of a group must equal the first, so a group holds one key only; keysSeen
            // makes sure a key is not split over two groups.
            EXPECT_EQ(lines.count(lines.first()), lines.size()) << group.toStdString();
            EXPECT_FALSE(keysSeen.contains(lines.first())) << group.toStdString();
            keysSeen << lines.first();
            got << lines;
        }
        for (QString& line : expected)
            line = line.toLower();
        // Sorted because the tool's group order need not match sort's.
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected) << c.Keys.toStdString();
    }
}

TEST(Catsearch, DuplicatesInsideArchivesOnlyWhenAsked) {
    TToolDir data, inner;
    TTestDir home, out;
    const QByteArray content(100, 'a');
    data.Write("x/a.txt", content);
    inner.Write("a.txt", content);
    QProcess zip;
    zip.setWorkingDirectory(inner.Path());
    // Zipped from inside inner, so the entry is stored as plain a.txt with the same 100 bytes as
    // x/a.txt.
    zip.start("zip", {"-q", data.File("arch.zip"), "a.txt"});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QString root = QDir(data.Path()).canonicalPath();
    const QString catalog = out.File("Z.ctf");
    ASSERT_EQ(RunTool("catscan", {catalog, root}, home.Path()), 0);
    const QString prefix = "Z/" + QDir(root).dirName();
    QByteArray output;
    ASSERT_EQ(RunTool("catsearch", {"--duplicates", "name,size", catalog}, home.Path(), &output),
              0);
    EXPECT_EQ(output, QByteArray());
    ASSERT_EQ(RunTool("catsearch", {"--duplicates", "name,size", "--with-archives", catalog},
                      home.Path(), &output),
              0);
    // The archive entry's path runs through arch.zip. The two trailing empty pieces show the group
    // ends with a blank line.
    EXPECT_EQ(QString::fromUtf8(output).split('\n'),
              (QStringList{prefix + "/arch.zip/a.txt\t100", prefix + "/x/a.txt\t100", "", ""}));
}
