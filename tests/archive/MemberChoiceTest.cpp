// Extraction delivers the member asked for and nothing else: members of
// one name in different folders, archives named like a member, links and
// hard links in the target, links that lead out through links made
// before; failures name the member and leave nothing half-written.
#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/Extractors.h"
#include "archive/UnTar.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool ToolsBuilt() {
    return QFileInfo::exists(ArcToolPath("arcextract")) &&
           QFileInfo::exists(ArcToolPath("arclist"));
}

// Makes the archive name in dir from the members (written below dir/src
// first for the kinds a real archiver makes). False when the archiver is
// missing.
using TMaker = std::function<bool(const TTestDir& dir, const QString& name,
                                  const std::vector<TStoredMember>& members)>;

bool WriteSources(const TTestDir& dir, const std::vector<TStoredMember>& members,
                  QStringList& names) {
    for (const TStoredMember& m : members) {
        dir.Write("src/" + QString::fromStdString(m.Name), QByteArray::fromStdString(m.Data));
        names << QString::fromStdString(m.Name);
    }
    return true;
}

TMaker Tool(const QString& program, QStringList args) {
    return [program, args](const TTestDir& dir, const QString& name,
                           const std::vector<TStoredMember>& members) {
        if (!HaveTool(program)) return false;
        QStringList names;
        WriteSources(dir, members, names);
        int rc = -1;
        RunTool(program, QStringList(args) << dir.File(name) << names, dir.File("src"), &rc);
        return rc == 0;
    };
}

TMaker Written(std::string (*make)(const std::vector<TStoredMember>&)) {
    return [make](const TTestDir& dir, const QString& name,
                  const std::vector<TStoredMember>& members) {
        WriteFileBytes(dir.File(name), make(members));
        return true;
    };
}

struct TKind {
    const char* Ext;
    TMaker Make;
};

// Every kind whose members have folders.
const std::vector<TKind>& KindsWithFolders() {
    static const std::vector<TKind> kinds = {
        {"zip", Tool("zip", {"-q", "-X"})}, {"arj", Tool("arj", {"a", "-y"})},
        {"tar", Tool("tar", {"cf"})},       {"lzh", Written(StoredLha)},
        {"zoo", Written(StoredZoo)},        {"rar", Written(StoredRar5)},
    };
    return kinds;
}

// Extracts with the extractor of the archive's kind, without folders;
// chosen: the members the program asks for (ExtractFileList).
TExtractEvents ExtractFlat(const std::string& archive, const std::string& dir,
                           const std::string& mask, const std::vector<std::string>& chosen = {}) {
    TExtractEvents ev;
    std::unique_ptr<TUnBase> x = NewExtractor(DetectArchive(archive).Type);
    if (!x) {
        ev.Raised = -1;
        return ev;
    }
    x->Loaded();
    x->SetArchiveFile(archive);
    x->SetFileSpec(mask);
    x->SetExtractDir(dir);
    x->ExtractFileList = chosen;
    x->OnError = [&ev](TZipCommon&, const std::string&, const std::string&, int code) {
        ev.Notices.push_back(code);
    };
    x->OnEnd = [&ev](TUnBase&, const std::string& fn, bool pass) {
        ev.Ended.push_back({fn, pass});
    };
    try {
        x->Extract();
    } catch (const E_RAISE& e) {
        ev.Raised = e.Code();
    }
    return ev;
}

std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Three members named readme.txt: in a/, in docs/ and at the root, in that
// order. The stored path (either separator, any case; "\" for the root)
// gives that one member; the plain name still finds members by name.
TEST(MemberChoice, AStoredPathGivesThatMemberInEveryKind) {
    const std::vector<TStoredMember> members = {
        {"a/readme.txt", "the one in a"},
        {"docs/readme.txt", "the one in docs"},
        {"readme.txt", "the one at the root"},
    };
    const struct {
        const char* Mask;
        const char* Data;
    } asked[] = {
        {"docs\\readme.txt", "the one in docs"},
        {"DOCS/README.TXT", "the one in docs"},
        {"a/readme.txt", "the one in a"},
        {"\\readme.txt", "the one at the root"},
    };
    int made = 0;
    for (const TKind& kind : KindsWithFolders()) {
        SCOPED_TRACE(kind.Ext);
        TToolDir dir;
        const QString name = QStringLiteral("x.") + kind.Ext;
        if (!kind.Make(dir, name, members)) continue;
        ++made;
        int n = 0;
        for (const auto& a : asked) {
            SCOPED_TRACE(a.Mask);
            const std::string out = dir.StdFile(QString("out%1").arg(n++));
            const TExtractEvents ev = ExtractFlat(dir.StdFile(name), out, a.Mask);
            EXPECT_EQ(ev.Raised, 0);
            EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"readme.txt"});
            EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/readme.txt")), a.Data);
            EXPECT_EQ(ev.Ended.size(), 1u);
        }
        // A plain name matches in every folder.
        const std::string all = dir.StdFile("all");
        const TExtractEvents ev = ExtractFlat(dir.StdFile(name), all, "*.txt");
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_EQ(ev.Ended.size(), 3u);
    }
    EXPECT_GE(made, 4) << "too few archivers to make the kinds";
}

// The tool takes the stored path too, as a person types it.
TEST(MemberChoice, ArcextractTakesTheStoredPath) {
    if (!ToolsBuilt() || !HaveTool("tar")) GTEST_SKIP() << "needs the tools and tar";
    TToolDir dir;
    ASSERT_TRUE(Tool("tar", {"cf"})(
        dir, "x.tar", {{"a/readme.txt", "the one in a"}, {"docs/readme.txt", "the one in docs"}}));
    const TShellRun r = ToolShell("\"$ARCEXTRACT\" -d o x.tar 'docs\\readme.txt'", dir.Path());
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_EQ(ReadFileBytes(dir.File("o/readme.txt")), "the one in docs");
}

// Members chosen from a catalog older than the archive: those the archive
// still holds come out, and each one it no longer holds (a file, a folder,
// a file in a folder that is there) is named, in every kind and in the
// tool, which fails its run. Only when nothing at all came out is there
// "Nothing to do" as well.
TEST(MemberChoice, ChosenMembersTheArchiveDoesNotHoldAreNamed) {
    const std::vector<TStoredMember> members = {{"keep.txt", "kept"},
                                                {"sub/also.txt", "also kept"}};
    const std::vector<std::string> chosen = {"keep.txt", "gone.txt", "sub\\", "old\\",
                                             "sub\\gone.txt"};
    const QString names = "-n keep.txt -n gone.txt -n 'sub\\' -n 'old\\' -n 'sub\\gone.txt'";
    const QString notFound = "notice 25132 File not found: gone.txt\n"
                             "notice 25132 File not found: old/\n"
                             "notice 25132 File not found: sub/gone.txt\n";
    int made = 0;
    for (const TKind& kind : KindsWithFolders()) {
        SCOPED_TRACE(kind.Ext);
        TToolDir dir;
        const QString name = QStringLiteral("x.") + kind.Ext;
        if (!kind.Make(dir, name, members)) continue;
        ++made;
        const TExtractEvents ev = ExtractFlat(dir.StdFile(name), dir.StdFile("out"), "*.*", chosen);
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_EQ(ev.Notices, std::vector<int>(3, ArcErr::FileNotFound));
        EXPECT_EQ(FilesBelow(dir.StdFile("out")),
                  (std::vector<std::string>{"also.txt", "keep.txt"}));
        if (!ToolsBuilt()) continue;

        TShellRun r = ToolShell("\"$ARCEXTRACT\" -d t " + names + " " + name, dir.Path());
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Err, notFound);
        EXPECT_EQ(FilesBelow(dir.StdFile("t")), (std::vector<std::string>{"also.txt", "keep.txt"}));
        r = ToolShell("\"$ARCEXTRACT\" -d none -n gone.txt " + name, dir.Path());
        EXPECT_EQ(r.Exit, 1);
        // (ARJ names the members it passes over before.)
        EXPECT_TRUE(
            r.Err.endsWith("notice 25132 File not found: gone.txt\nerror 26999 Nothing to do\n"))
            << r.Err.toStdString();
    }
    EXPECT_GE(made, 4) << "too few archivers to make the kinds";

    // A folder the archive holds empty is there, though nothing lies below.
    made = 0;
    TToolDir dir;
    QDir().mkpath(dir.File("src/empty"));
    dir.Write("src/keep.txt", "kept");
    const struct {
        const char* Archive;
        const char* Command;
    } withEmpty[] = {{"e.tar", "tar cf ../e.tar keep.txt empty"},
                     {"e.zip", "zip -q -r ../e.zip keep.txt empty"},
                     {"e.arj", "arj a -y -r -a1 ../e.arj '*' >/dev/null"}};
    for (const auto& [archive, command] : withEmpty) {
        SCOPED_TRACE(archive);
        if (ToolShell(QString("cd src && ") + command, dir.Path()).Exit != 0) continue;
        ++made;
        const TExtractEvents ev =
            ExtractFlat(dir.StdFile(archive), dir.StdFile(QString("e-") + archive), "*.*",
                        {"keep.txt", "empty\\"});
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Notices.empty());
    }
    EXPECT_GE(made, 2) << "too few archivers to make the kinds";
}

// An archive named like one of its members, extracted into its own folder:
// the member is refused by name, the archive stays whole, the rest comes
// out. A hard link in the target to a file outside it is replaced, never
// written through.
TEST(MemberChoice, NeitherTheArchiveNorALinkedFileIsWrittenOver) {
    if (!ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    std::vector<TKind> kinds = KindsWithFolders();
    kinds.push_back({"arc", Tool("arc", {"a"})});
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.Ext);
        TToolDir dir;
        // Tool-made archives take the member from src/: the same name.
        const QString name = QStringLiteral("self.") + kind.Ext;
        const std::vector<TStoredMember> members = {{name.toStdString(), "not the archive"},
                                                    {"other.txt", "new"}};
        if (!kind.Make(dir, name, members)) continue;
        const QByteArray archive = ReadAll(dir.File(name));
        TShellRun r = ToolShell("\"$ARCEXTRACT\" " + name, dir.Path());
        EXPECT_EQ(r.Exit, 1);
        EXPECT_TRUE(r.Err.startsWith("error 25134 Error opening file: " + name))
            << r.Err.toStdString();
        EXPECT_EQ(ReadAll(dir.File(name)), archive);
        EXPECT_EQ(ReadFileBytes(dir.File("other.txt")), "new");

        QDir().mkpath(dir.File("out"));
        WriteFileBytes(dir.File("victim"), "keep");
        ASSERT_EQ(::link(dir.StdFile("victim").c_str(), dir.StdFile("out/other.txt").c_str()), 0);
        r = ToolShell("\"$ARCEXTRACT\" -d out " + name, dir.Path());
        EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
        EXPECT_EQ(ReadFileBytes(dir.File("victim")), "keep");
        EXPECT_EQ(ReadFileBytes(dir.File("out/other.txt")), "new");
    }
}

// Links l0 -> ".", l1 -> "l0/..", ... l19 -> "l18/..", then passwd ->
// "l19/etc/passwd": read alone each target stays inside, through the links
// before it l1 already leads out. No link made may lead out of the target.
TEST(MemberChoice, LinkChainsAreJudgedWhereTheyLead) {
    if (!HaveTool("tar")) GTEST_SKIP() << "tar is not installed";
    TToolDir dir;
    const std::string src = dir.StdFile("src");
    fs::create_directories(src + "/real");
    WriteFileBytes(dir.File("src/real/a.txt"), "inside");
    QStringList order = {"real"};
    auto link = [&](const std::string& name, const std::string& target) {
        ASSERT_EQ(::symlink(target.c_str(), (src + "/" + name).c_str()), 0);
        order << QString::fromStdString(name);
    };
    link("l0", ".");
    for (int i = 1; i < 20; ++i)
        link("l" + std::to_string(i), "l" + std::to_string(i - 1) + "/..");
    link("passwd", "l19/etc/passwd");
    // Links that stay inside, also through an earlier link.
    link("in", "real");
    link("deep", "in/a.txt");
    int rc = -1;
    RunTool("tar", QStringList{"cf", dir.File("chain.tar")} << order, dir.File("src"), &rc);
    ASSERT_EQ(rc, 0);

    const std::string out = dir.StdFile("out");
    std::vector<std::string> refused;
    const TExtractEvents ev =
        RunExtractor<TUnTAR>(dir.StdFile("chain.tar"), out, true, [&](TUnTAR& x) {
            x.OnError = [&](TZipCommon& s, const std::string& fn, const std::string&, int code) {
                if (code == ArcErr::SkippedFile && s.ErrorSkipsMember)
                    refused.push_back(fs::path(fn).filename().string());
            };
        });
    EXPECT_EQ(ev.Raised, 0);
    // l1 leads out through l0; the later ones go through names never made.
    std::vector<std::string> expected;
    for (int i = 1; i < 20; ++i)
        expected.push_back("l" + std::to_string(i));
    EXPECT_EQ(refused, expected);
    char resolved[PATH_MAX];
    const std::string base = fs::canonical(out).string();
    for (const auto& e : fs::directory_iterator(out)) {
        if (!e.is_symlink()) continue;
        // Every link made leads inside, or nowhere yet.
        if (::realpath(e.path().c_str(), resolved)) {
            EXPECT_EQ(std::string(resolved).rfind(base, 0), 0u) << e.path() << " -> " << resolved;
        }
    }
    EXPECT_FALSE(fs::exists(out + "/passwd")); // dangling: l19 was never made
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/deep")), "inside");
}

// Links stored in a ZIP are written as files holding the target: no chain
// can form.
TEST(MemberChoice, ZipLinksBecomeFiles) {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    TToolDir dir;
    const std::string src = dir.StdFile("src");
    fs::create_directories(src);
    ASSERT_EQ(::symlink(".", (src + "/l0").c_str()), 0);
    ASSERT_EQ(::symlink("l0/..", (src + "/l1").c_str()), 0);
    ASSERT_EQ(::symlink("l1/etc/passwd", (src + "/passwd").c_str()), 0);
    int rc = -1;
    RunTool("zip", {"-q", "-y", dir.File("l.zip"), "l0", "l1", "passwd"}, dir.File("src"), &rc);
    ASSERT_EQ(rc, 0);
    const std::string out = dir.StdFile("out");
    const TExtractEvents ev = ExtractFlat(dir.StdFile("l.zip"), out, "*.*");
    EXPECT_EQ(ev.Raised, 0);
    for (const char* name : {"l0", "l1", "passwd"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "/" + name))) << name;
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/passwd")), "l1/etc/passwd");
}

// A member that fails leaves nothing half-written: a write past the size
// limit, in every kind whose writer is the framework's.
TEST(MemberChoice, AFailedWriteLeavesNoFile) {
    if (!ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    const std::string big = SampleData(300000, 3);
    const std::vector<TStoredMember> members = {{"big.bin", big}};
    std::vector<TKind> kinds = KindsWithFolders();
    kinds.push_back(
        {"gz", [&](const TTestDir& dir, const QString& name, const std::vector<TStoredMember>&) {
             dir.Write("src/big.bin", QByteArray::fromStdString(big));
             return ToolShell("gzip -c src/big.bin > " + name, dir.Path()).Exit == 0;
         }});
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.Ext);
        TToolDir dir;
        const QString name = QStringLiteral("t.") + kind.Ext;
        if (!kind.Make(dir, name, members)) continue;
        const TShellRun r =
            ToolShell("ulimit -f 100; \"$ARCEXTRACT\" -d out " + name + " big.bin", dir.Path());
        EXPECT_EQ(r.Exit, 1);
        // The RAR library does not hand on the system's reason.
        EXPECT_TRUE(r.Err.startsWith("error 25114 Error writing to file: big.bin"))
            << r.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.File("out/big.bin")));
    }
}

// Whatever is not extracted whole fails the tool's run, and its message
// names the member: a failed CRC check, a damaged header that loses the
// members after it. Devices and pipes are passed over with a notice.
TEST(MemberChoice, ArcextractNamesWhatWasLost) {
    if (!ToolsBuilt() || !HaveTool("python3")) GTEST_SKIP() << "needs the tools and python3";
    TToolDir dir;
    int rc = -1;
    RunTool("python3",
            {"-c", "import zipfile, tarfile, io\n"
                   "with zipfile.ZipFile('crc.zip', 'w') as z:\n"
                   "    z.writestr('docs/bad.txt', b'the right bytes')\n"
                   "    z.writestr('good.txt', b'fine')\n"
                   "d = bytearray(open('crc.zip', 'rb').read())\n"
                   "d[d.index(b'the right')] ^= 1\n"
                   "open('crc.zip', 'wb').write(d)\n"
                   "t = tarfile.open('three.tar', 'w', format=tarfile.USTAR_FORMAT)\n"
                   "for n in ('one.txt', 'two.txt', 'three.txt'):\n"
                   "    i = tarfile.TarInfo(n); i.size = 3\n"
                   "    t.addfile(i, io.BytesIO(b'abc'))\n"
                   "t.close()\n"
                   "d = bytearray(open('three.tar', 'rb').read())\n"
                   "d[1024 + 124] = ord('7')\n" // the second header's size: checksum wrong
                   "open('three.tar', 'wb').write(d)\n"
                   "t = tarfile.open('dev.tar', 'w', format=tarfile.USTAR_FORMAT)\n"
                   "for n, k in (('pipe', tarfile.FIFOTYPE), ('null', tarfile.CHRTYPE)):\n"
                   "    i = tarfile.TarInfo(n); i.type = k\n"
                   "    t.addfile(i)\n"
                   "i = tarfile.TarInfo('plain.txt'); i.size = 2\n"
                   "t.addfile(i, io.BytesIO(b'ok'))\n"
                   "t.close()\n"},
            dir.Path(), &rc);
    ASSERT_EQ(rc, 0);
    TShellRun r = ToolShell("\"$ARCEXTRACT\" -d o crc.zip", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "notice 25117 File fails CRC check: bad.txt\n");
    EXPECT_EQ(ReadFileBytes(dir.File("o/good.txt")), "fine");

    r = ToolShell("\"$ARCEXTRACT\" -d t three.tar", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "notice 25108 Bad file header: two.txt\n");
    EXPECT_EQ(ReadFileBytes(dir.File("t/one.txt")), "abc");

    r = ToolShell("\"$ARCEXTRACT\" -d d dev.tar", dir.Path());
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "notice 26900 Skipped File: pipe\nnotice 26900 Skipped File: null\n");
    EXPECT_EQ(FilesBelow(dir.StdFile("d")), std::vector<std::string>{"plain.txt"});
}

// An archive the system will not let the user read says so, and why, in
// both tools. (Tests run as root, who reads anything: the tools run as
// another user.)
TEST(MemberChoice, AnUnreadableArchiveSaysWhy) {
    if (!ToolsBuilt() || ::geteuid() != 0 || !HaveTool("setpriv") || !HaveTool("tar"))
        GTEST_SKIP() << "needs root, setpriv and tar";
    TToolDir dir;
    ASSERT_TRUE(Tool("tar", {"cf"})(dir, "x.tar", {{"a.txt", "a"}}));
    ASSERT_EQ(::chmod(dir.StdFile("x.tar").c_str(), 0), 0);
    // The test folder is the owner's alone; the other user must reach it.
    for (QString d = dir.Path(); d != "/"; d = QFileInfo(d).path()) {
        struct stat st {};
        if (::stat(d.toStdString().c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(d.toStdString().c_str(), st.st_mode | S_IXOTH);
    }
    const QString as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    TShellRun r = ToolShell(as + "\"$ARCLIST\" x.tar", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err,
              "error 25135 Error reading file or unexpected end of file: Permission denied\n");
    r = ToolShell(as + "\"$ARCEXTRACT\" -d \"" + dir.File("o") + "\" x.tar", dir.Path());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "error 25134 Error opening file: Permission denied\n");
}

// The RAR library's own debug lines never reach the tool's standard error.
TEST(MemberChoice, OnlyTheToolsOwnLinesOnStandardError) {
    const std::string archive = FixturePath("rar/Rar2.rar"); // holds folder entries
    if (!ToolsBuilt() || archive.empty()) GTEST_SKIP() << "needs the tools and the fixtures";
    TToolDir dir;
    const TShellRun r =
        ToolShell("\"$ARCEXTRACT\" -k -d o '" + QString::fromStdString(archive) + "'", dir.Path());
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_TRUE(QFileInfo::exists(dir.File("o/exe/test.exe")));
}

// ---- The member a user chose: by the name the catalog shows, literally.

// How a stored name is read as text, and how it ranks as the choice of a
// catalogued path: exactly (any case, any script; "*" and "?" are plain
// characters), as the start of a name the catalog cut, or behind the
// absolute folder the scan removed (the more of the archive's own folder
// it names, the better). A folder that is not absolute never is.
TEST(MemberChoice, CataloguedPathsRankStoredNames) {
    const struct {
        std::string Stored;
        std::string Text;
    } texts[] = {
        {"docs\\plain.txt", "docs\\plain.txt"},
        {"caf\x82.txt", "caf\xC3\xA9.txt"},                   // code page 437
        {"\u00DCber.txt", "\u00DCber.txt"},                   // UTF-8 as it is
        {"\xC3\xA9t\xC3", "\xC3\xA9t"},                       // UTF-8 cut short
        {"a\xC3", "a\xE2\x94\x9C"},                           // no UTF-8 before the cut
        {"\xC0\xAF.txt", "\xE2\x94\x94\xC2\xBB.txt"},         // overlong: no UTF-8
        {"\xED\xA0\x80.txt", "\xCF\x86\xC3\xA1\xC3\x87.txt"}, // a surrogate: no UTF-8
    };
    for (const auto& t : texts)
        EXPECT_EQ(MemberNameText(t.Stored), t.Text) << EscapedText(t.Stored);

    const std::string longName = "deep\\" + std::string(300, 'n') + ".txt";
    const struct {
        std::string Stored, Chosen, Folder;
        int Rank;
    } ranks[] = {
        {"docs/readme.txt", "DOCS\\README.TXT", "/m", ChoiceExact},
        {"readme.txt", "\\readme.txt", "/m", ChoiceExact},
        {"..\\escape.txt", "..\\escape.txt", "/m", ChoiceExact},
        {"docs\\readme.txt", "readme.txt", "/m", ChoiceNone},
        {"readme.txt", "docs\\readme.txt", "/m", ChoiceNone},
        {"a*.txt", "A*.TXT", "/m", ChoiceExact},
        {"a*.txt", "abc.txt", "/m", ChoiceNone},
        {"abc.txt", "a*.txt", "/m", ChoiceNone},
        {"a?c.txt", "abc.txt", "/m", ChoiceNone},
        {"*", "x.txt", "/m", ChoiceNone},
        {"caf\x82.txt", "caf\xC3\xA9.txt", "/m", ChoiceExact},
        {"caf\x82.txt", "CAF\xC3\x89.TXT", "/m", ChoiceExact},
        {"caf\x82.txt", "CAF\x82.TXT", "/m", ChoiceExact}, // its very bytes
        {"M\x9aLLER.TXT", "M\xC3\xBCller.txt", "/m", ChoiceExact},
        {"\xCE\xA3\xCE\x99\xCE\x93\xCE\x9C\xCE\x91.TXT",
         "\xCF\x83\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1.txt", "/m", ChoiceExact},
        {longName, longName.substr(0, 255), "/m", ChoiceCut},
        {longName, longName.substr(0, 100), "/m", ChoiceNone},
        {"\\media\\usb\\dl\\x.txt", "x.txt", "/run/media/u/USB/dl", 2},
        {"\\home\\a\\x.txt", "x.txt", "/run/media/u/USB/dl", 0},
        {"C:\\DL\\x.txt", "x.txt", "/media/cd/dl/", 1},
        {"C:\\DL\\sub\\x.txt", "sub\\x.txt", "/media/cd/dl", 1},
        {"/m/x.txt", "x.txt", "/m", 1},
        {"sub\\x.txt", "x.txt", "/m/sub", ChoiceNone},
        {"C:x.txt", "x.txt", "/m", ChoiceNone},
        // A folder stands for all it holds.
        {"docs\\sub\\a.txt", "DOCS\\", "/m", ChoiceBelow},
        {"docs/sub/a.txt", "docs\\sub\\", "/m", ChoiceBelow},
        {"\\docs\\a.txt", "docs/", "/m", ChoiceBelow},
        {"caf\x82\\a.txt", "caf\xC3\xA9\\", "/m", ChoiceBelow},
        {"docs\\", "docs\\", "/m", ChoiceNone},
        {"docsx\\a.txt", "docs\\", "/m", ChoiceNone},
        {"abc\\a.txt", "a*\\", "/m", ChoiceNone},
        {"a.txt", "\\", "/m", ChoiceNone},
    };
    for (const auto& r : ranks)
        EXPECT_EQ(MemberChoiceRank(r.Stored, r.Chosen, r.Folder), r.Rank)
            << EscapedText(r.Stored) << " as " << EscapedText(r.Chosen);

    // Looked up by name, every chosen path of the table ranks every stored
    // name as it does alone.
    std::vector<std::string> chosen;
    for (const auto& r : ranks)
        chosen.push_back(r.Chosen);
    const TMemberChoices choices(chosen);
    for (const auto& r : ranks) {
        std::vector<std::pair<size_t, int>> byName, each;
        choices.Rank(r.Stored, r.Folder, [&](size_t i, int rank) { byName.push_back({i, rank}); });
        for (size_t i = 0; i < chosen.size(); ++i)
            if (const int rank = MemberChoiceRank(r.Stored, chosen[i], r.Folder);
                rank != ChoiceNone)
                each.push_back({i, rank});
        EXPECT_EQ(byName, each) << EscapedText(r.Stored);
    }
}

namespace {

// A folder of files whose names are not UTF-8, which the test folder
// cannot remove: removed first.
struct TRemovedFirst {
    std::string Path;
    ~TRemovedFirst() { fs::remove_all(Path); }
};

// Writes a file whose name is bytes, whatever they are.
void WriteRawName(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

} // namespace

// Members whose stored names are not UTF-8 (written on DOS), in every kind
// that can be extracted, beside one in UTF-8 (RAR 2-4 without its encoded
// copy too): the scan catalogues them as text, and each comes out again,
// alone, when asked for by the name the catalog shows, re-cased or not.
TEST(MemberChoice, NamesThatAreNotUtf8ComeOutByTheirCataloguedNames) {
    if (!ToolsBuilt() || !QFileInfo::exists(ArcToolPath("catscan")) ||
        !QFileInfo::exists(ArcToolPath("ctfdump")))
        GTEST_SKIP() << "the tools are not built";
    const std::string cafe = "caf\x82.txt";    // "é" in the DOS code page
    const std::string upper = "M\x9aLLER.TXT"; // "Ü": all capitals, re-cased
    const std::vector<TStoredMember> members = {{"plain.txt", "plain"},
                                                {cafe, "the café member"},
                                                {upper, "the Müller member"},
                                                {"Über.txt", "the Über member"}};
    // What each catalogued name must give.
    const std::map<QString, QByteArray> data = {{"café.txt", "the café member"},
                                                {"Müller.txt", "the Müller member"},
                                                {"MÜLLER.TXT", "the Müller member"},
                                                {"Über.txt", "the Über member"}};
    const QStringList catalogued = {"café.txt", "Müller.txt", "Über.txt"};
    // Archives the real archivers make from files of those names.
    auto tool = [&](const QString& command) {
        return [&, command](const TTestDir& dir, const QString& name) {
            for (const TStoredMember& m : members)
                WriteRawName(dir.StdFile("src/" + name + "/") + m.Name, m.Data);
            return ToolShell("cd 'src/" + name + "' && " +
                                 command.arg("'../../media/" + name + "'"),
                             dir.Path())
                       .Exit == 0;
        };
    };
    auto written = [&](std::string (*make)(const std::vector<TStoredMember>&)) {
        return [&, make](const TTestDir& dir, const QString& name) {
            WriteFileBytes(dir.File("media/" + name), make(members));
            return true;
        };
    };
    const struct {
        QString File;
        std::function<bool(const TTestDir&, const QString&)> Make;
        QStringList Catalogued; // besides plain.txt
    } kinds[] = {
        {"x.zip", tool("zip -q -X %1 *"), catalogued},
        {"x.arj", tool("arj a -y %1 * >/dev/null"), catalogued},
        // TAR names keep their case.
        {"x.tar", tool("tar cf %1 *"), {"café.txt", "MÜLLER.TXT", "Über.txt"}},
        {"x.arc", tool("arc a %1 * >/dev/null"), catalogued},
        {"x.lzh", written(StoredLha), catalogued},
        {"x.zoo", written(StoredZoo), catalogued},
        {"x4.rar", written(StoredRar4), catalogued},
        {"x5.rar", written(StoredRar5), catalogued},
    };
    TToolDir dir;
    const TRemovedFirst sources{dir.StdFile("src")};
    QDir().mkpath(dir.File("media"));
    std::vector<QString> made;
    for (const auto& k : kinds)
        if (k.Make(dir, k.File)) made.push_back(k.File);
    // GZIP: one member, named in the header.
    WriteRawName(dir.StdFile("src/gz/") + cafe, "the café member");
    if (ToolShell("cd src/gz && gzip -N -c * > ../../media/x.gz", dir.Path()).Exit == 0)
        made.push_back("x.gz");
    EXPECT_GE(made.size(), 7u) << "too few archivers to make the kinds";

    const QString catalog = dir.File("c.ctf");
    const QString env =
        "HOME='" + dir.File("home") + "' XDG_CONFIG_HOME='" + dir.File("home") + "/.config' ";
    TShellRun r = ToolShell(env + "'" + ArcToolPath("catscan") + "' c.ctf media", dir.Path());
    ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    r = ToolShell(env + "'" + ArcToolPath("ctfdump") + "' c.ctf", dir.Path());
    ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    const std::map<QString, QStringList> scanned = CataloguedMembers(r.Out);
    for (const QString& file : made) {
        SCOPED_TRACE(file.toStdString());
        QStringList want = {"plain.txt"};
        for (const auto& k : kinds)
            if (k.File == file) want += k.Catalogued;
        if (file == "x.gz") want = QStringList{"café.txt"};
        ASSERT_TRUE(scanned.count(file));
        QStringList names = scanned.at(file);
        names.sort();
        want.sort();
        EXPECT_EQ(names, want);
        for (const QString& name : want) {
            if (name == "plain.txt") continue;
            SCOPED_TRACE(name.toStdString());
            const QString out = "out/" + file + "/" + name;
            r = ToolShell("\"$ARCEXTRACT\" -d '" + out + "' -n '" + name + "' media/" + file,
                          dir.Path());
            EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
            // Alone, under its name read as text (in the case it is stored).
            const QStringList got = QDir(dir.File(out)).entryList(QDir::Files);
            ASSERT_EQ(got.size(), 1) << got.join(", ").toStdString();
            EXPECT_EQ(got[0].compare(name, Qt::CaseInsensitive), 0) << got[0].toStdString();
            EXPECT_EQ(ReadAll(dir.File(out + "/" + got[0])), data.at(name));
        }
    }
}

// "*" and "?" in a chosen name are characters of that name, and so they
// are in stored names: a member named "a*.txt" is not "abc.txt", which is
// stored after it, nor the other way round. A user's mask still matches
// all three.
TEST(MemberChoice, AChosenNameIsTakenLiterally) {
    const std::vector<TStoredMember> members = {
        {"a*.txt", "the star"}, {"abc.txt", "the letters"}, {"a?c.txt", "the question"}};
    const struct {
        const char* Chosen;
        const char* Out;
        const char* Data;
    } asked[] = {
        {"abc.txt", "abc.txt", "the letters"},
        {"A*.TXT", "a*.txt", "the star"},
        {"\\a?c.txt", "a?c.txt", "the question"},
    };
    const TKind kinds[] = {
        {"zip", Tool("zip", {"-q", "-X", "-nw"})},
        {"tar", Tool("tar", {"cf"})},
        {"lzh", Written(StoredLha)},
        {"zoo", Written(StoredZoo)},
        {"rar4", Written(StoredRar4)},
        {"rar", Written(StoredRar5)},
    };
    int made = 0;
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.Ext);
        TToolDir dir;
        const QString name = QStringLiteral("x.") + kind.Ext;
        if (!kind.Make(dir, name, members)) continue;
        ++made;
        const std::string archive = dir.StdFile(name);
        int n = 0;
        for (const auto& a : asked) {
            SCOPED_TRACE(a.Chosen);
            const std::string out = dir.StdFile(QString("out%1").arg(n++));
            const TExtractEvents ev = ExtractFlat(archive, out, "*.*", {a.Chosen});
            EXPECT_EQ(ev.Raised, 0);
            EXPECT_EQ(FilesBelow(out), std::vector<std::string>{a.Out});
            EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/" + a.Out)), a.Data);
        }
        const std::string all = dir.StdFile("all");
        EXPECT_EQ(ExtractFlat(archive, all, "a*.txt").Ended.size(), 3u);
    }
    EXPECT_GE(made, 4) << "too few archivers to make the kinds";
}

// TAR links to a member whose name is not UTF-8 lead to it under the name
// it is written with, read as text.
TEST(MemberChoice, TarLinksFollowNamesReadAsText) {
    if (!ToolsBuilt() || !HaveTool("tar")) GTEST_SKIP() << "needs the tools and tar";
    TToolDir dir;
    const TRemovedFirst sources{dir.StdFile("src")};
    QDir().mkpath(dir.File("src"));
    TShellRun r =
        ToolShell("cd src && n=\"$(printf 'caf\\202.txt')\" && printf 'DOS' > \"$n\" && "
                  "ln -s \"$n\" soft && ln \"$n\" hard && tar cf ../x.tar \"$n\" soft hard",
                  dir.Path());
    ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    r = ToolShell("\"$ARCEXTRACT\" -d o x.tar", dir.Path());
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_EQ(FilesBelow(dir.StdFile("o")), (std::vector<std::string>{"café.txt", "hard", "soft"}));
    EXPECT_EQ(fs::read_symlink(dir.StdFile("o/soft")), "café.txt");
    EXPECT_EQ(ReadFileBytes(dir.File("o/soft")), "DOS");
    EXPECT_EQ(ReadFileBytes(dir.File("o/hard")), "DOS");
}
