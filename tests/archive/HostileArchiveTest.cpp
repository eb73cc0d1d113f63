// Archives made to hurt: huge names, members sharing one stream, members
// larger than declared, names that clash with the archive or with links in
// the target, names that cannot be created, and names that would forge
// listing lines. Each is made here with Python's zipfile/tarfile or by hand.
#include "ArcTestSupport.h"
#include "InflateTestTools.h"
#include "archive/UnZIP.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a Python script in dir; false when it failed.
bool Python(const QString& script, const QString& dir) {
    int rc = -1;
    RunTool("python3", {"-c", "import zipfile, tarfile, struct, io\n" + script}, dir, &rc);
    return rc == 0;
}

class HostileArchive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(ArcToolPath("arcextract")) || !HaveTool("python3"))
            GTEST_SKIP() << "needs the tools and python3";
    }
    TTestDir dir;
};

} // namespace

TEST(ArcBase, MatchesFileSpecTakesNamesOfAnyLength) {
    const std::string longName = "dir/" + std::string(200000, 'n') + ".txt";
    EXPECT_TRUE(MatchesFileSpec(longName, "*.*"));
    EXPECT_TRUE(MatchesFileSpec(longName, "n*n.TXT"));
    EXPECT_FALSE(MatchesFileSpec(longName, "*.doc"));
    EXPECT_TRUE(MatchesFileSpec("a.txt", std::string(100000, '*')));
    // Stars on the name's side too.
    EXPECT_TRUE(MatchesFileSpec(std::string(100000, '*'), "a.txt"));
}

TEST_F(HostileArchive, HugeMemberNamesAreListedAndExtractedWithoutCrash) {
    ASSERT_TRUE(Python("with zipfile.ZipFile('long.zip', 'w') as z:\n"
                       "    z.writestr('d/' + 'n' * 65000, b'zip')\n"
                       "t = tarfile.open('long.tar', 'w', format=tarfile.GNU_FORMAT)\n"
                       "i = tarfile.TarInfo('t' * 60000); i.size = 3\n"
                       "t.addfile(i, io.BytesIO(b'tar'))\n"
                       "t.close()\n"
                       "t = tarfile.open('pax.tar', 'w', format=tarfile.PAX_FORMAT)\n"
                       "i = tarfile.TarInfo('p' * 60000); i.size = 3\n"
                       "t.addfile(i, io.BytesIO(b'pax'))\n"
                       "t.close()\n"
                       // LHA level 2: the name in an extended header of its own.
                       "ext = b'\\x01' + b'l' * 60000 + struct.pack('<H', 0)\n"
                       "h = struct.pack('<H5sIIIBBHBH', 26 + len(ext), b'-lh0-', 3, 3, 0, "
                       "0x20, 2, 0, 0x55, len(ext))\n"
                       "open('long.lzh', 'wb').write(h + ext + b'lha' + b'\\0')\n",
                       dir.Path()));
    for (const char* name : {"long.zip", "long.tar", "pax.tar", "long.lzh"}) {
        const TListing l = ListArchive(dir.StdFile(name));
        ASSERT_EQ(l.Members.size(), 1u) << name;
        EXPECT_GE(l.Members[0].Name.size(), 60000u) << name;
        const TShellRun r = ToolShell(QStringLiteral("\"$ARCLIST\" %1").arg(name), dir.Path());
        EXPECT_EQ(r.Exit, 0) << name << r.Err.toStdString();
    }
    // The name is too long for the file system: reported, not fatal.
    const TShellRun r = ToolShell("\"$ARCEXTRACT\" -d out long.zip", dir.Path());
    EXPECT_NE(r.Exit, -1);
    EXPECT_TRUE(r.Err.startsWith("error 25134 Error opening file: n")) << r.Err.toStdString();
}

TEST_F(HostileArchive, OverlappingMembersAreRefused) {
    // One 20 MiB deflate stream and 300 directory entries pointing at it.
    ASSERT_TRUE(Python("with zipfile.ZipFile('one.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    z.writestr('a.bin', bytes(20 << 20))\n"
                       "    z.writestr('ok.txt', b'fine')\n"
                       "d = open('one.zip', 'rb').read()\n"
                       "cd = d.index(b'PK\\x01\\x02'); end = d.index(b'PK\\x05\\x06')\n"
                       "ok = d.index(b'PK\\x01\\x02', cd + 4)\n"
                       "first, second = d[cd:ok], d[ok:end]\n"
                       "n = 300\n"
                       "dirs = b''.join(first.replace(b'a.bin', b'%05d' % i) for i in range(n))\n"
                       "dirs += second\n"
                       "out = d[:cd] + dirs + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n + 1, "
                       "n + 1, len(dirs), cd, 0)\n"
                       "open('bomb.zip', 'wb').write(out)\n",
                       dir.Path()));
    ASSERT_LT(QFileInfo(dir.File("bomb.zip")).size(), 200000);
    const TShellRun r = ToolShell("\"$ARCEXTRACT\" -d out bomb.zip", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_TRUE(r.Err.startsWith("error 25108 Bad file header: 00000\n")) << r.Err.toStdString();
    EXPECT_EQ(r.Err.count("error 25108 Bad file header"), 300);
    // The member beside them is whole and extracted.
    EXPECT_EQ(ReadFileBytes(dir.File("out/ok.txt")), "fine");
    EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::Files).size(), 1);
}

TEST_F(HostileArchive, MemberLargerThanDeclaredStopsAtItsSize) {
    // Deflated and stored members of 1 MiB whose headers claim 10 bytes.
    ASSERT_TRUE(Python("for name, method in (('d.zip', zipfile.ZIP_DEFLATED), "
                       "('s.zip', zipfile.ZIP_STORED)):\n"
                       "    with zipfile.ZipFile(name, 'w', method) as z:\n"
                       "        z.writestr('liar.bin', b'x' * (1 << 20))\n"
                       "    d = bytearray(open(name, 'rb').read())\n"
                       "    struct.pack_into('<I', d, d.index(b'PK\\x01\\x02') + 24, 10)\n"
                       "    struct.pack_into('<I', d, d.index(b'PK\\x03\\x04') + 22, 10)\n"
                       "    open(name, 'wb').write(d)\n",
                       dir.Path()));
    for (const char* name : {"d.zip", "s.zip"}) {
        const TShellRun r =
            ToolShell(QStringLiteral("\"$ARCEXTRACT\" -d %1.out %1").arg(name), dir.Path());
        EXPECT_EQ(r.Exit, 1) << name;
        EXPECT_EQ(r.Err, "error 25140 Bad lengths: liar.bin\n") << name;
        // Stopped at its declared size, and a member that failed leaves
        // nothing half-written.
        EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("%1.out/liar.bin").arg(name))))
            << name;
    }
}

TEST_F(HostileArchive, OutputNeverReplacesTheArchiveOrWritesThroughALink) {
    ASSERT_TRUE(Python("with zipfile.ZipFile('self.zip', 'w') as z:\n"
                       "    z.writestr('self.zip', b'not the archive')\n"
                       "    z.writestr('a.txt', b'new')\n",
                       dir.Path()));
    const QByteArray archive = ReadAll(dir.File("self.zip"));
    // A hard link and a symbolic link in the target to files outside it.
    QDir().mkpath(dir.File("out"));
    WriteFileBytes(dir.File("victim"), "keep");
    WriteFileBytes(dir.File("victim2"), "keep too");
    ASSERT_EQ(::link(dir.StdFile("victim").c_str(), dir.StdFile("out/a.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../victim2", dir.StdFile("out/self.zip").c_str()), 0);

    // Into the archive's own folder: the member named like it is refused.
    TShellRun r = ToolShell("\"$ARCEXTRACT\" self.zip", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error 25134 Error opening file: self.zip: an archive cannot be extracted "
                     "over itself\n");
    EXPECT_EQ(ReadAll(dir.File("self.zip")), archive);
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), "new");

    r = ToolShell("\"$ARCEXTRACT\" -d out self.zip", dir.Path());
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_EQ(ReadFileBytes(dir.File("victim")), "keep");
    EXPECT_EQ(ReadFileBytes(dir.File("victim2")), "keep too");
    EXPECT_EQ(ReadFileBytes(dir.File("out/a.txt")), "new");
    EXPECT_EQ(ReadFileBytes(dir.File("out/self.zip")), "not the archive");
    EXPECT_FALSE(QFileInfo(dir.File("out/self.zip")).isSymLink());
}

TEST_F(HostileArchive, MemberThatCannotBeWrittenIsReportedWithTheSystemsReason) {
    ASSERT_TRUE(Python("with zipfile.ZipFile('t.zip', 'w') as z:\n"
                       "    z.writestr('x' * 300, b'too long a name')\n"
                       "    z.writestr('small.txt', b'small')\n"
                       "    z.writestr('big.bin', bytes(200000))\n",
                       dir.Path()));
    // Too long a name: skipped, the rest extracted.
    TShellRun r = ToolShell("\"$ARCEXTRACT\" -d out t.zip", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err,
              "error 25134 Error opening file: " + QString(300, 'x') + ": File name too long\n");
    EXPECT_EQ(ReadFileBytes(dir.File("out/small.txt")), "small");
    EXPECT_EQ(QFileInfo(dir.File("out/big.bin")).size(), 200000);

    // A write past the file-size limit is an ordinary error, not a signal.
    r = ToolShell("ulimit -f 100; \"$ARCEXTRACT\" -d lim t.zip big.bin", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error 25114 Error writing to file: big.bin: File too large\n");
}

TEST_F(HostileArchive, ListingEscapesControlBytesInNames) {
    ASSERT_TRUE(Python("with zipfile.ZipFile('c.zip', 'w') as z:\n"
                       "    z.writestr('a\\tb\\nfake\\t1\\r\\x1b[31m\\\\x\\x7f', b'x')\n",
                       dir.Path()));
    const TShellRun r = ToolShell("\"$ARCLIST\" c.zip", dir.Path());
    EXPECT_EQ(r.Exit, 0);
    const QList<QByteArray> lines = r.Out.split('\n');
    ASSERT_EQ(lines.size(), 4); // kind, the member, totals, and the end
    // The stored backslash is a separator, shown as "/".
    EXPECT_TRUE(lines[1].startsWith("a\\tb\\nfake\\t1\\r\\x1B[31m/x\\x7F\t1\t")) << lines[1].data();
    const QByteArray help = ToolShell("\"$ARCLIST\" --help", dir.Path()).Out;
    EXPECT_TRUE(help.contains("\\xHH"));
    EXPECT_TRUE(help.contains("Names show / between folders")); // the rule is told

    // Errors name such a member escaped too: one line per error.
    ASSERT_TRUE(Python("with zipfile.ZipFile('e.zip', 'w') as z:\n"
                       "    z.writestr('x' * 300 + '\\nerror 0 forged', b'x')\n",
                       dir.Path()));
    const TShellRun e = ToolShell("\"$ARCEXTRACT\" -d out e.zip", dir.Path());
    EXPECT_EQ(e.Exit, 1);
    EXPECT_EQ(e.Err, "error 25134 Error opening file: " + QString(300, 'x') +
                         "\\nerror 0 forged: File name too long\n"
                         "error 26999 Nothing to do\n");
}

TEST_F(HostileArchive, GzipNameThatNeverEndsIsCapped) {
    ASSERT_TRUE(Python("open('n.gz', 'wb').write(b'\\x1f\\x8b\\x08\\x08' + bytes(6) + "
                       "b'a' * 100000)\n",
                       dir.Path()));
    const TListing l = ListArchive(dir.StdFile("n.gz"));
    ASSERT_EQ(l.Members.size(), 1u);
    EXPECT_EQ(l.Members[0].Name, std::string(255, 'a'));
    const TShellRun r = ToolShell("\"$ARCEXTRACT\" -d out n.gz", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error 25135 Error reading file or unexpected end of file\n");
}

TEST_F(HostileArchive, KindsWithoutAnExtractorSaySo) {
    const std::string cab = FixturePath("cab/test_read_format_cab_1.cab");
    if (cab.empty()) GTEST_SKIP() << "no cabinet fixture";
    const TShellRun r = ToolShell(
        QStringLiteral("\"$ARCEXTRACT\" -d out '%1'").arg(QString::fromStdString(cab)), dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error CAB: extraction of this kind is not supported\n");
}
