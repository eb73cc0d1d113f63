// ZIP extraction: against unzip -p on archives made here, against the
// plaintext of the legacy-method fixtures, and the password, naming and
// damage rules.
#include "archive/UnZIP.h"
#include "archive/Crc.h"
#include "archive/ZipCrypt.h"

#include "ArcTestSupport.h"
#include "InflateTestTools.h"
#include "support/TestFiles.h"
#include "support/TestZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests TUnZIP by running whole extractions and checking what lands on disk and which events fire.
// Extract points the extractor at an archive, a file spec and a folder, and wires its OnError,
// OnBegin, OnEnd and OnDecodeWarning callbacks into a TEvents record. A raised E_RAISE is caught
// there, so every test can inspect both notices and the raised code. Archives come from the shared
// fixtures, from the zip tool run on data written here, or from MakeTestZip. Some are then damaged
// byte by byte to check that each failure ends in a code, a notice or a CRC result.
struct TEvents {
    // Codes passed to OnError, in the order they arrived; a code that is later raised is expected
    // here too.
    std::vector<int> Errors;
    // Member names as given to OnBegin, one per member chosen for extraction.
    std::vector<std::string> Begins;
    // One (name, pass) pair per OnEnd; pass is false for a member that failed its check.
    std::vector<std::pair<std::string, bool>> Ends;
    std::vector<std::string> Warnings;
    // Code of the caught E_RAISE, or 0 when Extract returned normally.
    int Raised = 0;
    // True when a raise came without a matching last OnError code; for example, Errors {26517} and
    // a raise of 25145 sets it.
    bool RaisedWithoutOnError = false;
};

// Runs an extraction and records its events; a raised error is caught.
TEvents Extract(TUnZIP& x, const QString& archive, const QString& dir, bool keepDirs = true,
                const std::string& fileSpec = "*.*") {
    TEvents ev;
    x.SetArchiveFile(archive.toStdString());
    x.SetFileSpec(fileSpec);
    x.SetExtractDir(dir.toStdString());
    x.UseStoredDirs = keepDirs;
    // The lambdas capture ev by reference, so the events of one call land in the record that this
    // call returns.
    x.OnError = [&ev](TZipCommon&, const std::string&, const std::string&, int code) {
        ev.Errors.push_back(code);
    };
    x.OnBegin = [&ev](TUnBase&, const std::string& fn, int, bool&) { ev.Begins.push_back(fn); };
    x.OnEnd = [&ev](TUnBase&, const std::string& fn, bool pass) { ev.Ends.emplace_back(fn, pass); };
    x.OnDecodeWarning = [&ev](TUnBase&, const std::string& t) { ev.Warnings.push_back(t); };
    try {
        x.Extract();
    } catch (const E_RAISE& e) {
        ev.Raised = e.Code();
        // Compares only the last reported code, because OnError is expected to announce the same
        // code just before it is raised.
        ev.RaisedWithoutOnError = ev.Errors.empty() || ev.Errors.back() != e.Code();
    }
    return ev;
}

uint32_t FileCrc(const QString& path) {
    // Reads the whole file into memory and returns its CRC-32, the value the fixtures' tables
    // list.
    const std::string b = ReadFileBytes(path);
    return Crc32(b.data(), b.size());
}

bool HaveZipTools() {
    return HaveTool("zip") && HaveTool("unzip");
}

// Reads an unsigned little-endian value of bytes bytes at offset at, starting from the highest
// byte; bytes 0x34 0x12 with bytes=2 give 0x1234.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

// A wrong password passes the one-byte header check of a member one time in
// 256, and zip picks its encryption header at random: true when one of
// wrong would pass for some encrypted member of archive.
bool AWrongPasswordPasses(const QString& archive, const std::vector<std::string>& wrong) {
    const std::string b = ReadFileBytes(archive);
    // Scans every offset for a central directory signature; 46 is the fixed size of a central
    // header, so all fields read below lie inside b.
    for (size_t at = 0; at + 46 <= b.size(); ++at) {
        if (b.compare(at, 4, "PK\x01\x02") != 0) continue;
        // General-purpose flags sit at central offset 8; bit 0 marks a traditionally encrypted
        // member.
        const uint32_t flags = Le(b, at + 8, 2);
        if (!(flags & 1)) continue;
        const uint8_t check =
            (flags & 8) ? uint8_t(Le(b, at + 12, 2) >> 8) : uint8_t(Le(b, at + 16, 4) >> 24);
        // The central header's offset of the member's local header, at offset 42.
        const size_t local = Le(b, at + 42, 4);
        // An offset that leaves no room for a local header counts as a pass, so the caller treats
        // the archive as unusable rather than trusting it.
        if (local + 30 > b.size()) return true;
        // The encryption header starts after the 30-byte local header, its name (length at 26) and
        // its extra field (length at 28).
        const size_t header = local + 30 + Le(b, local + 26, 2) + Le(b, local + 28, 2);
        if (header + TZipCrypt::HeaderSize > b.size()) return true;
        for (const std::string& w : wrong) {
            // A new TZipCrypt for each candidate, so key state from one tried password never
            // affects the next.
            TZipCrypt crypt;
            if (crypt.TryPassword(w, reinterpret_cast<const uint8_t*>(b.data() + header), check))
                return true;
        }
    }
    return false;
}

// Replaces every occurrence of from by to (same length) in a file.
void Patch(const QString& file, const std::string& from, const std::string& to) {
    std::string b = ReadFileBytes(file);
    // Searching again from p+1 still finds every match, because to has the same length as from and
    // leaves the later offsets unchanged.
    for (size_t p = b.find(from); p != std::string::npos; p = b.find(from, p + 1))
        b.replace(p, to.size(), to);
    WriteFileBytes(file, b);
}

} // namespace

TEST(UnZipTest, LegacyMethodFixturesGiveTheirPlaintext) {
    const QString zipDir = FixturesDir() + "/archives/zip";
    // The fixture tests skip rather than fail when the shared fixture folder is missing.
    if (FixturesDir().isEmpty() || !QDir(zipDir).exists())
        GTEST_SKIP() << "the shared archive fixtures are absent";
    struct TMember {
        const char* Name;
        qint64 Size;
        uint32_t Crc;
    };
    // The shrink and reduce fixtures all hold the same three files, so they share one table of
    // sizes and CRCs.
    const std::vector<TMember> original = {{"TECT.TXT", 15498, 0x9bd160fa},
                                           {"TEST.EXE", 45056, 0xcfb109c8},
                                           {"TEST.JPG", 40372, 0x088814e3}};
    const std::vector<std::pair<const char*, std::vector<TMember>>> fixtures = {
        {"SHRUNK.ZIP", {{"TEST1.XML", 76, 0x393a497a}, {"TEST2.XML", 81, 0xd19abf92}}},
        {"Zip.shrink.zip", original},
        {"Zip.reduce1.zip", original},
        {"Zip.reduce2.zip", original},
        {"Zip.reduce3.zip", original},
        {"Zip.reduce4.zip", original},
        {"imploding-4Kdict-2trees.zip", {{"HEADER.TXT", 818, 0x3222d8c7}}},
        {"imploding-8Kdict-3trees.zip", {{"LICENSE.TXT", 11560, 0x495fc599}}},
        {"Zip.deflate.zip",
         {{"ΓÑßΓ.txt", 15498, 0x9bd160fa},
          {"exe/test.exe", 45056, 0xcfb109c8},
          {"jpg/test.jpg", 40372, 0x088814e3}}},
        {"Zip.uncompressed.zip",
         {{"Folder/File2.rtf", 7, 0xcbb3aae6}, {"Folder2/File2.txt", 5, 0x3b190769}}},
        {"sfx.zip.exe", {{"clouds.jpg", 478883, 0x515d4b66}}},
    };
    for (const auto& [file, members] : fixtures) {
        SCOPED_TRACE(file);
        TTestDir dir;
        TUnZIP x;
        // Each fixture gets a fresh folder and extractor; keepDirs defaults to true, so
        // "exe/test.exe" lands in a subfolder.
        const TEvents ev = Extract(x, zipDir + "/" + file, dir.Path());
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Errors.empty());
        // Every member that reached OnEnd must have passed its check, not only those listed in the
        // table.
        for (const auto& [fn, pass] : ev.Ends)
            EXPECT_TRUE(pass) << fn;
        for (const TMember& m : members) {
            const QString path = dir.File(m.Name);
            EXPECT_EQ(QFileInfo(path).size(), m.Size) << m.Name;
            EXPECT_EQ(FileCrc(path), m.Crc) << m.Name;
        }
    }
}

TEST(UnZipTest, DamagedLegacyMembersEndInACodeOrANotice) {
    const QString zipDir = FixturesDir() + "/archives/zip";
    if (FixturesDir().isEmpty() || !QDir(zipDir).exists())
        GTEST_SKIP() << "the shared archive fixtures are absent";
    TTestDir dir;
    // One fixture per legacy method family: shrink, reduce 2 and 4, and both implode variants.
    for (const char* file : {"SHRUNK.ZIP", "Zip.shrink.zip", "Zip.reduce2.zip", "Zip.reduce4.zip",
                             "imploding-4Kdict-2trees.zip", "imploding-8Kdict-3trees.zip"}) {
        const std::string original = ReadFileBytes(zipDir + "/" + file);
        // Damage inside the member data only (the first local header and
        // name stay), at a stride that reaches every member.
        const size_t step = std::max<size_t>(1, original.size() / 60);
        for (size_t at = 60; at < original.size(); at += step) {
            std::string b = original;
            // XOR with 0xA5 always changes the byte, so each copy differs from the original in
            // exactly one place.
            b[at] = char(b[at] ^ 0xA5);
            WriteFileBytes(dir.File("d.zip"), b);
            TUnZIP x;
            // Extract catches any raise, so the loop only requires that each run returns and that
            // every reported code has a text.
            const TEvents ev = Extract(x, dir.File("d.zip"), dir.File("out"));
            // Whatever the damage: a numbered error, a notice, or a member
            // that still passes its CRC; never a crash or a hang.
            for (int code : ev.Errors)
                EXPECT_NE(ArcErrorText(code), nullptr) << file << " at " << at;
        }
    }
}

TEST(UnZipTest, NamesThatAreNotUtf8) {
    const QString zipDir = FixturesDir() + "/archives/zip";
    if (FixturesDir().isEmpty() || !QDir(zipDir).exists())
        GTEST_SKIP() << "the shared archive fixtures are absent";
    // The stored name is "тест.txt" in code page 866, with no UTF-8
    // flag: written under its code page 437 reading, and found by its stored bytes.
    TTestDir dir;
    TUnZIP x;
    const TEvents ev =
        Extract(x, zipDir + "/Zip.deflate.zip", dir.Path(), true, "\xE2\xA5\xE1\xE2.txt");
    EXPECT_EQ(ev.Raised, 0);
    // The spec must select exactly one member, the one checked by size below.
    ASSERT_EQ(ev.Ends.size(), 1u);
    EXPECT_EQ(QFileInfo(dir.File(QString::fromUtf8("ΓÑßΓ.txt"))).size(), 15498);
}

TEST(UnZipTest, EncryptedFixtureAndBadCrcFixture) {
    const QString zipDir = FixturesDir() + "/archives/zip";
    if (FixturesDir().isEmpty() || !QDir(zipDir).exists())
        GTEST_SKIP() << "the shared archive fixtures are absent";
    {
        TTestDir dir;
        TUnZIP x;
        // Only this one password is given; no OnGetPassword is set, so extraction must succeed on
        // the list alone.
        x.Passwords = {"12345678"};
        const TEvents ev = Extract(
            x, zipDir + "/test_read_format_zip_traditional_encryption_data.zip", dir.Path());
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Errors.empty());
        EXPECT_EQ(FileCrc(dir.File("bar.txt")), 0xa4d8fd47u);
        EXPECT_EQ(FileCrc(dir.File("foo.txt")), 0xb493c7ebu);
    }
    {
        // file2's stored CRC is wrong on purpose: a notice, and the rest goes on.
        TTestDir dir;
        TUnZIP x;
        const TEvents ev = Extract(x, zipDir + "/test_read_format_zip.zip", dir.Path());
        EXPECT_EQ(ev.Raised, 0);
        // Exactly one notice, the CRC failure, and nothing is raised; the other member still comes
        // out.
        EXPECT_EQ(ev.Errors, std::vector<int>{ArcErr::CrcFailed});
        ASSERT_EQ(ev.Ends.size(), 2u);
        for (const auto& [fn, pass] : ev.Ends)
            EXPECT_EQ(pass, fn.find("file2") == std::string::npos) << fn;
        // Either location of file1 is accepted: inside "dir" or directly in the output folder.
        EXPECT_EQ(FileCrc(dir.File("dir/file1")) == 0x3d66373a ||
                      FileCrc(dir.File("file1")) == 0x3d66373a,
                  true);
    }
}

TEST(UnZipTest, MatchesUnzipOnArchivesMadeHere) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    WriteFileBytes(src.File("text.txt"), SampleData(300000, 21));
    WriteFileBytes(src.File("empty.dat"), "");
    // Multiplicative hashing of the index fills noise.bin with bytes that vary from position to
    // position.
    std::string noise(70000, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    WriteFileBytes(src.File("noise.bin"), noise);
    QDir(src.Path()).mkpath("sub/deeper");
    WriteFileBytes(src.File("sub/deeper/big.txt"), SampleData(1100000, 22));
    const QStringList members = {"text.txt", "empty.dat", "noise.bin", "sub/deeper/big.txt"};

    struct TVariant {
        const char* Name;
        QStringList Args;
        // Streamed archives carry sizes and CRCs in data descriptors after each member, which
        // tests that code path.
        bool Stream; // written to standard output: data descriptors
    };
    const std::vector<TVariant> variants = {
        {"stored", {"-0"}, false},
        {"fastest", {"-1"}, false},
        {"best", {"-9"}, false},
        {"encrypted", {"-6", "-P", "s3cret"}, false},
        {"encrypted stored", {"-0", "-P", "s3cret"}, false},
        {"data descriptors", {"-6"}, true},
        {"encrypted with descriptors", {"-6", "-P", "s3cret"}, true},
    };
    for (const TVariant& v : variants) {
        SCOPED_TRACE(v.Name);
        TToolDir work;
        const QString archive = work.File("a.zip");
        int rc = 0;
        // Passing "-" as the archive name makes zip write to standard output; the bytes are then
        // saved as the archive.
        if (v.Stream) {
            const QByteArray bytes = RunTool(
                "zip", QStringList{"-q"} + v.Args + QStringList{"-"} + members, src.Path(), &rc);
            WriteFileBytes(archive, std::string(bytes.constData(), size_t(bytes.size())));
        } else {
            RunTool("zip", QStringList{"-q"} + v.Args + QStringList{archive} + members, src.Path(),
                    &rc);
        }
        ASSERT_EQ(rc, 0);
        TUnZIP x;
        // The password is set for every variant; unencrypted members must extract with it present
        // but unused.
        x.Passwords = {"s3cret"};
        const TEvents ev = Extract(x, archive, work.File("out"));
        ASSERT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Errors.empty());
        // One OnEnd per member, including the empty file.
        EXPECT_EQ(ev.Ends.size(), size_t(members.size()));
        for (const QString& m : members) {
            const QByteArray expected =
                RunTool("unzip", {"-p", "-P", "s3cret", archive, m}, work.Path(), &rc);
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(ReadFileBytes(work.File("out/" + m)) ==
                        std::string(expected.constData(), size_t(expected.size())))
                << m.toStdString();
        }
    }
}

TEST(UnZipTest, PasswordOrderAndEvents) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    WriteFileBytes(src.File("a.txt"), SampleData(5000, 31));
    WriteFileBytes(src.File("b.txt"), SampleData(6000, 32));
    WriteFileBytes(src.File("plain.txt"), SampleData(7000, 33));
    const QString archive = src.File("p.zip");
    // zip picks random encryption headers, so the archive is rebuilt until none of the four wrong
    // passwords passes a header check; with 4 passwords and 2 members, about 8/256 of builds fail.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QFile::remove(archive);
        RunTool("zip", {"-q", "-P", "right", archive, "a.txt", "b.txt"}, src.Path());
        RunTool("zip", {"-q", archive, "plain.txt"}, src.Path());
        if (!AWrongPasswordPasses(archive, {"one", "two", "bad", "nope"})) break;
    }
    ASSERT_FALSE(AWrongPasswordPasses(archive, {"one", "two", "bad", "nope"}));
    // Confirms that the check accepts the right password, so a false result above carries meaning.
    ASSERT_TRUE(AWrongPasswordPasses(archive, {"right"})) << "the check itself must work";

    {
        // The third entry opens the first member without any event; the
        // second member is tried with it first.
        TToolDir out;
        TUnZIP x;
        // "right" is third in the list; the two wrong entries must be rejected silently, without
        // asking.
        x.Passwords = {"one", "two", "right"};
        int asked = 0;
        x.OnGetPassword = [&asked](TUnBase&, const std::string&, std::string&, bool&) { ++asked; };
        const TEvents ev = Extract(x, archive, out.Path());
        EXPECT_EQ(ev.Raised, 0);
        // No OnGetPassword call, because the list already holds a working password.
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(ev.Errors.empty());
        EXPECT_EQ(ReadFileBytes(out.File("b.txt")), SampleData(6000, 32));
    }
    {
        // Asked: a wrong answer gives 26517, the right one is kept in front.
        TToolDir out;
        TUnZIP x;
        x.Passwords = {"nope"};
        std::vector<std::string> answers = {"bad", "right"};
        size_t asked = 0;
        x.OnGetPassword = [&](TUnBase&, const std::string&, std::string& pw, bool& again) {
            // Answers are handed out in order: first "bad", then "right", then empty once the list
            // runs out.
            pw = asked < answers.size() ? answers[asked] : "";
            // again=true asks the extractor to try the answer and ask again if it fails.
            again = true;
            ++asked;
        };
        const TEvents ev = Extract(x, archive, out.Path());
        EXPECT_EQ(ev.Raised, 0);
        // Two calls only: after "right" opens the first member, the second member needs no prompt.
        EXPECT_EQ(asked, 2u);
        // The single InvalidPassword comes from the answer "bad"; the listed "nope" fails without
        // a notice.
        EXPECT_EQ(ev.Errors, std::vector<int>{ArcErr::InvalidPassword});
        ASSERT_FALSE(x.Passwords.empty());
        // The working password is moved to the front of Passwords, which is why the second member
        // opens at once.
        EXPECT_EQ(x.Passwords.front(), "right");
        EXPECT_EQ(ReadFileBytes(out.File("a.txt")), SampleData(5000, 31));
        EXPECT_EQ(ReadFileBytes(out.File("b.txt")), SampleData(6000, 32));
    }
    {
        // No event and no fitting password: 25172 per encrypted member, and
        // the members after them are still extracted.
        TToolDir out;
        TUnZIP x;
        // No passwords and no OnGetPassword: each encrypted member gives NoOnPassword and is
        // skipped.
        const TEvents ev = Extract(x, archive, out.Path());
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_EQ(ev.Errors, (std::vector<int>{ArcErr::NoOnPassword, ArcErr::NoOnPassword}));
        // A skipped encrypted member leaves no file behind.
        EXPECT_FALSE(QFileInfo::exists(out.File("a.txt")));
        EXPECT_EQ(ReadFileBytes(out.File("plain.txt")), SampleData(7000, 33));
    }
    {
        // The user gives up: 26517 then 26522, once per member.
        TToolDir out;
        TUnZIP x;
        x.OnGetPassword = [](TUnBase&, const std::string&, std::string&, bool& again) {
            // pw is left empty and again=false, so the extractor gives up on each member after one
            // failed try.
            again = false;
        };
        const TEvents ev = Extract(x, archive, out.Path());
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_EQ(ev.Errors, (std::vector<int>{ArcErr::InvalidPassword, ArcErr::PasswordFailed,
                                               ArcErr::InvalidPassword, ArcErr::PasswordFailed}));
        EXPECT_EQ(ReadFileBytes(out.File("plain.txt")), SampleData(7000, 33));
    }
}

TEST(UnZipTest, NamesStayInsideTheFolderAndLinksAreNotFollowed) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    // Placeholder names have the same 14 characters as the names patched in below, so Patch keeps
    // every offset valid.
    WriteFileBytes(src.File("XXXXXXevil.txt"), "up and out");
    WriteFileBytes(src.File("_abs_evil2.txt"), "absolute");
    const QString archive = src.File("n.zip");
    RunTool("zip", {"-q", "-0", archive, "XXXXXXevil.txt", "_abs_evil2.txt"}, src.Path());
    // Patch rewrites both the local and the central copy of each name; stored data is not touched.
    Patch(archive, "XXXXXXevil.txt", "../../evil.txt");
    Patch(archive, "_abs_evil2.txt", "/abs/evil2.txt");

    TToolDir root;
    // The output folder is two levels below root/a, so an unsanitized "../../" would write
    // root/a/evil.txt.
    const QString out = root.File("a/b/out");
    QDir().mkpath(out);
    TUnZIP x;
    const TEvents ev = Extract(x, archive, out);
    EXPECT_EQ(ev.Raised, 0);
    // The leading "../" parts are dropped and the file is written inside the output folder.
    EXPECT_EQ(ReadFileBytes(out + "/evil.txt"), "up and out");
    // An absolute stored name is written relative to the output folder.
    EXPECT_EQ(ReadFileBytes(out + "/abs/evil2.txt"), "absolute");
    EXPECT_FALSE(QFileInfo::exists(root.File("a/evil.txt")));
    EXPECT_FALSE(QFileInfo::exists("/abs/evil2.txt"));

    // A link already standing where a member goes is replaced, not written
    // through.
    TToolDir out2;
    WriteFileBytes(root.File("target.txt"), "keep me");
    // out2/evil.txt is a link to a file outside the output folder.
    ASSERT_EQ(::symlink(root.File("target.txt").toLocal8Bit().constData(),
                        out2.File("evil.txt").toLocal8Bit().constData()),
              0);
    TUnZIP y;
    // keepDirs is false here, so the member is written under its bare name straight into out2.
    const TEvents ev2 = Extract(y, archive, out2.Path(), false);
    EXPECT_EQ(ev2.Raised, 0);
    // The link target must keep its content.
    EXPECT_EQ(ReadFileBytes(root.File("target.txt")), "keep me");
    EXPECT_FALSE(QFileInfo(out2.File("evil.txt")).isSymLink());
    EXPECT_EQ(ReadFileBytes(out2.File("evil.txt")), "up and out");
}

TEST(UnZipTest, StoredLinkBecomesAPlainFile) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    ASSERT_EQ(::symlink("/etc/passwd", src.File("ln").toLocal8Bit().constData()), 0);
    // zip -y stores the link itself, so the member's data is the target path text.
    RunTool("zip", {"-q", "-y", src.File("l.zip"), "ln"}, src.Path());
    TToolDir out;
    TUnZIP x;
    EXPECT_EQ(Extract(x, src.File("l.zip"), out.Path()).Raised, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(out.File("ln").toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The stored link comes out as a regular file with mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadFileBytes(out.File("ln")), "/etc/passwd");
}

TEST(UnZipTest, FoldersFilterDatesAndModes) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    QDir(src.Path()).mkpath("dir/sub");
    WriteFileBytes(src.File("dir/sub/one.txt"), "one");
    WriteFileBytes(src.File("ro.txt"), "read only");
    WriteFileBytes(src.File("private.doc"), "mine");
    ::chmod(src.File("ro.txt").toLocal8Bit().constData(), 0444);
    ::chmod(src.File("private.doc").toLocal8Bit().constData(), 0600);
    // A fixed modification time, so the extracted ro.txt can be compared with the source's.
    RunTool("touch", {"-d", "2001-02-03 04:05:06", "ro.txt"}, src.Path());
    const QString archive = src.File("f.zip");
    RunTool("zip", {"-q", "-r", archive, "dir", "ro.txt", "private.doc"}, src.Path());

    TToolDir out;
    TUnZIP x;
    // "*.txt" selects dir/sub/one.txt and ro.txt, so exactly two OnBegin calls are expected.
    const TEvents ev = Extract(x, archive, out.Path(), true, "*.txt");
    EXPECT_EQ(ev.Raised, 0);
    // Folder entries and private.doc are no candidates: no OnBegin for them.
    EXPECT_EQ(ev.Begins.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(out.File("private.doc")));
    EXPECT_EQ(ReadFileBytes(out.File("dir/sub/one.txt")), "one");
    struct stat st {};
    ASSERT_EQ(::stat(out.File("ro.txt").toLocal8Bit().constData(), &st), 0);
    // The stored permission bits are applied, read-only included.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    struct stat orig {};
    ::stat(src.File("ro.txt").toLocal8Bit().constData(), &orig);
    // The extracted file gets the stored modification time back.
    EXPECT_EQ(st.st_mtime, orig.st_mtime);

    TToolDir out2;
    TUnZIP y;
    // A spec naming one member exactly, without wildcards, also selects it.
    EXPECT_EQ(Extract(y, archive, out2.Path(), false, "private.doc").Raised, 0);
    ASSERT_EQ(::stat(out2.File("private.doc").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing matches: 26999.
    TToolDir out3;
    TUnZIP z;
    // A spec that matches no member raises NothingToDo instead of finishing quietly.
    EXPECT_EQ(Extract(z, archive, out3.Path(), false, "*.none").Raised, ArcErr::NothingToDo);
}

TEST(UnZipTest, DamageAndUnsupportedMethods) {
    if (!HaveZipTools()) GTEST_SKIP() << "zip/unzip are not installed";
    TToolDir src;
    WriteFileBytes(src.File("m.txt"), SampleData(20000, 41));
    const QString stored = src.File("s.zip");
    RunTool("zip", {"-q", "-0", stored, "m.txt"}, src.Path());
    const QString deflated = src.File("d.zip");
    RunTool("zip", {"-q", "-9", deflated, "m.txt"}, src.Path());
    const std::string bytes = ReadFileBytes(deflated);

    {
        // Method 7 in both headers: raised, with OnError naming the member.
        std::string b = ReadFileBytes(stored);
        // Offset 8 of the first local header is the low byte of its method field; 10 is the same
        // field in the central header.
        b[8] = 7;
        const size_t cen = b.find("PK\x01\x02");
        ASSERT_NE(cen, std::string::npos);
        b[cen + 10] = 7;
        WriteFileBytes(src.File("m7.zip"), b);
        TToolDir out;
        TUnZIP x;
        const TEvents ev = Extract(x, src.File("m7.zip"), out.Path());
        EXPECT_EQ(ev.Raised, ArcErr::UnsupportedMethod);
        // The raise must follow an OnError carrying the same code.
        EXPECT_FALSE(ev.RaisedWithoutOnError);
    }
    {
        // Block type 3 at the start of the deflated data: "Bad block".
        std::string b = bytes;
        // Deflated data starts after the 30-byte header, the name (length at 26) and the extra
        // field (length at 28).
        const size_t data =
            30 + uint8_t(b[26]) + uint8_t(b[27]) * 256 + uint8_t(b[28]) + uint8_t(b[29]) * 256;
        // Setting bits 1 and 2 of the first deflate byte makes the block type 3, which deflate
        // does not define.
        b[data] = char(b[data] | 0x06);
        WriteFileBytes(src.File("bad.zip"), b);
        TToolDir out;
        TUnZIP x;
        EXPECT_EQ(Extract(x, src.File("bad.zip"), out.Path()).Raised, ArcErr::BadBlock);
    }
    {
        // A second member whose local header is not one: notice 25145, that
        // member skipped, the first one extracted.
        WriteFileBytes(src.File("n.txt"), "second");
        RunTool("zip", {"-q", "-0", src.File("two.zip"), "m.txt", "n.txt"}, src.Path());
        std::string b = ReadFileBytes(src.File("two.zip"));
        // Searching from offset 4 skips the first member's local header and finds the second.
        const size_t second = b.find("PK\x03\x04", 4);
        ASSERT_NE(second, std::string::npos);
        // Changes that member's signature to PK\x03\x05, so it no longer reads as a local header.
        b[second + 3] = 5;
        WriteFileBytes(src.File("two.zip"), b);
        TToolDir out;
        TUnZIP x;
        const TEvents ev = Extract(x, src.File("two.zip"), out.Path());
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_EQ(ev.Errors, std::vector<int>{ArcErr::InconsistentLocalHeader});
        EXPECT_EQ(ReadFileBytes(out.File("m.txt")), SampleData(20000, 41));
        EXPECT_FALSE(QFileInfo::exists(out.File("n.txt")));
    }
    {
        // Every damaged copy ends in a code or a CRC notice, never a crash.
        for (size_t at = 30; at < bytes.size(); at += 97) {
            std::string b = bytes;
            b[at] = char(b[at] ^ 0x5A);
            WriteFileBytes(src.File("x.zip"), b);
            TToolDir out;
            TUnZIP x;
            Extract(x, src.File("x.zip"), out.Path());
        }
    }
}

// The end record lies before the archive's comment, which may be as long as
// its 16-bit length allows: listing and extraction find it alike, and
// every member listed comes out.
TEST(UnZipTest, TheMembersComeOutWhateverTheCommentsLength) {
    // 0, a mid length, and 65535, the longest comment the 16-bit length field allows.
    for (const size_t length : {size_t(0), size_t(40000), size_t(65535)}) {
        SCOPED_TRACE(length);
        TTestDir dir;
        std::string comment(length, ' ');
        // The comment cycles through the letters a to z, so a misplaced end record gives a
        // different comment.
        for (size_t i = 0; i < length; ++i)
            comment[i] = char('a' + i % 26);
        WriteFileBytes(dir.File("t.zip"),
                       MakeTestZip({{"a.txt", "alpha"}, {"b.txt", "bravo"}}, comment));
        // Listing must find both members and read back the whole comment, with no notices.
        const TListing l = ListArchive(dir.StdFile("t.zip"));
        EXPECT_EQ(l.RaisedCode, 0);
        EXPECT_TRUE(l.Notices.empty());
        EXPECT_EQ(l.Members.size(), 2u);
        EXPECT_TRUE(l.ZipComment == comment);
        TUnZIP x;
        const TEvents ev = Extract(x, dir.File("t.zip"), dir.File("out"));
        EXPECT_EQ(ev.Raised, 0);
        EXPECT_TRUE(ev.Errors.empty());
        EXPECT_EQ(ReadFileBytes(dir.File("out/a.txt")), "alpha");
        EXPECT_EQ(ReadFileBytes(dir.File("out/b.txt")), "bravo");
    }
}
