// The lister over the real archives of other projects' test suites: the
// listings agree with SOURCES.md and, where it reads the format, with
// lsar's JSON listing.
#include "ArcTestSupport.h"

#include "support/TestFiles.h"
#include "support/TimeZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <map>

namespace {

// One expected member: the name with backslash separators as the lister gives it, the unpacked
// size, and the CRC compared exactly as listed. For some formats that is a 16-bit value (the LHA,
// ZOO and ARC cases), and 0 for the cabinets.
struct TExpect {
    const char* name;
    uint64_t size;
    uint32_t crc;
};

// One fixture. The file path is relative to the fixture root and goes through FixturePath. The
// members list only non-folder entries, in listing order. The method is compared against the first
// listed file only, and only when it is not null.
struct TFixtureCase {
    const char* file;
    std::vector<TExpect> members; // in listing order
    const char* method = nullptr; // of the first member, when checked
};

// The fixture set counts as present when SOURCES.md can be found, so each test skips as a whole
// instead of failing file by file.
bool FixturesPresent() {
    return !FixturePath("SOURCES.md").empty();
}

} // namespace

// Each fixture is listed, its folder entries (Attr bit 0x10) are dropped, and the rest are
// compared by position with the expected members, so order matters as much as content.
TEST(ZipTVFixtures, ListingsMatchTheSources) {
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    const TFixtureCase cases[] = {
        {"zip/Zip.uncompressed.zip",
         {{"Folder\\File1.txt", 5, 0xd27aa25c},
          {"Folder\\File2.rtf", 7, 0xcbb3aae6},
          {"Folder2\\File1.txt", 5, 0xd27aa25c},
          {"Folder2\\File2.txt", 5, 0x3b190769}},
         "Stored"},
        {"zip/SHRUNK.ZIP",
         {{"TEST1.XML", 76, 0x393a497a}, {"TEST2.XML", 81, 0xd19abf92}},
         "Shrunk"},
        {"zip/Zip.reduce3.zip",
         {{"TECT.TXT", 15498, 0x9bd160fa},
          {"TEST.EXE", 45056, 0xcfb109c8},
          {"TEST.JPG", 40372, 0x088814e3}}},
        {"zip/imploding-8Kdict-3trees.zip", {{"LICENSE.TXT", 11560, 0x495fc599}}, "Imploded"},
        {"zip/test_read_format_zip.zip",
         {{"file1", 18, 0x3d66373a}, {"file2", 18, 0x78787878}},
         "DeflateN"},
        {"zip/test_read_format_zip_comment_stored_1.zip",
         {{"file0", 0, 0}, {"build.sh", 23, 0x7dea58ea}}},
        {"zip/Zip.EntryComment.zip", {{"test.txt", 15, 0xd296755a}}},
        {"zip/sfx.zip.exe", {{"clouds.jpg", 478883, 0x515d4b66}}},
        {"zip/test_read_format_zip_traditional_encryption_data.zip",
         {{"bar.txt", 495, 0xa4d8fd47}, {"foo.txt", 495, 0xb493c7eb}}},
        {"arj/stored.arj", {{"LICENSE", 11357, 0x7b5d04bc}}, "Stored"},
        {"arj/method4.arj", {{"LICENSE", 11357, 0x7b5d04bc}}, "Fastest"},
        {"arj/bla.arj", {{"test1.xml", 30, 0x1b9bd1ee}, {"test2.xml", 31, 0x757e523d}}},
        // Spans three volumes: the sizes of the parts add up.
        {"arj/test_file.arj", {{"TEST.ICY", 29813, 0x2757100e}}},
        {"lha/lharc113_lh1.lzh", {{"GPL-2", 18092, 0xa33a}}, "Frozen-1"},
        {"lha/lha_unix114i_h0_lh5.lzh", {{"gpl-2", 18092, 0xa33a}}, "Frozen-5"},
        {"lha/lha_unix114i_h1_lh6.lzh", {{"gpl-2", 18092, 0xa33a}}},
        {"lha/lha_unix114i_h2_lh7.lzh", {{"gpl-2", 18092, 0xa33a}}},
        {"lha/larc333_lz5.lzs", {{"GPL-2", 18092, 0xa33a}}, "Unknown"},
        {"lha/generated_lzs_lzs.lzs", {{"GPL-2", 18092, 0xa33a}}},
        {"lha/lha_amiga_122_level0.lzh", {{"subdir\\subdir2\\hello.txt", 12, 0x9778}}, "Stored"},
        {"lha/lha213_sfx.exe", {{"GPL-2", 18092, 0xa33a}}},
        {"lha/lha_unix114i_h2_subdir.lzh", {{"subdir\\subdir2\\hello.txt", 12, 0x9778}}},
        {"zoo/store.zoo", {{"..\\license", 11357, 0xb065}}, "Stored"},
        {"zoo/default.zoo", {{"license", 11357, 0xb065}}, "Fastest"},
        {"zoo/high_per.zoo", {{"..\\license", 11357, 0xb065}}, "Greatest"},
        {"zoo/t.zoo", {{"t.txt", 2, 0x1597}, {"t2.txt", 2, 0x1597}}},
        {"arc/store.arc", {{"LICENSE", 11357, 0xb065}}, "Stored"},
        {"arc/Arc.squeezed.arc",
         {{"TECT.TXT", 15498, 0x8952}, {"TEST.EXE", 45056, 0xd179}, {"TEST.JPG", 40372, 0x990a}},
         "Squeezed"},
        {"arc/crunch.arc", {{"LICENSE", 11357, 0xb065}}, "Crunched"},
        {"arc/squashed.arc", {{"LICENSE", 11357, 0xb065}}, "Squashed"},
        {"arc/license_crushed.pak", {{"LICENSE", 11357, 0xb065}}, "Crushed"},
        {"ha/copy.ha", {{"license", 11357, 0x7b5d04bc}}, "Cpy"},
        {"ha/asc.ha", {{"license", 11357, 0x7b5d04bc}}, "Asc"},
        {"ha/hsc.ha", {{"license", 11357, 0x7b5d04bc}}, "HSC"},
        {"cab/test_read_format_cab_1.cab",
         {{"empty", 0, 0}, {"dir1\\file1", 60, 0}, {"dir2\\file2", 78, 0}},
         "Stored"},
        {"cab/test_read_format_cab_2.cab",
         {{"empty", 0, 0}, {"zero", 33000, 0}, {"dir1\\file1", 60, 0}, {"dir2\\file2", 78, 0}},
         "MSZIP"},
        {"cab/test_read_format_cab_3.cab",
         {{"empty", 0, 0}, {"zero", 33000, 0}, {"dir1\\file1", 60, 0}, {"dir2\\file2", 78, 0}},
         "LZX"},
        {"cab/test_read_format_cab_multi.p1.cab", {{"ones", 512, 0}}},
        {"tar/license.tar", {{"LICENSE", 11357, 0x14d3}}, "Stored"},
        {"gzip/LICENSE.gz", {{"LICENSE", 11357, 0x7b5d04bc}}, "Deflate"},
        {"gzip/license.tgz", {{"license", 20480, 0x4fac33a3}}},
        {"rar/Rar15.rar",
         {{"EXE\\TEST.EXE", 45056, 0xcfb109c8},
          {"JPG\\TEST.JPG", 40372, 0x088814e3},
          {"TECT.TXT", 15498, 0x9bd160fa}}},
        {"rar/Rar2.rar",
         {{"exe\\test.exe", 45056, 0xcfb109c8},
          {"jpg\\test.jpg", 40372, 0x088814e3},
          {"\xd1\x82\xd0\xb5\xd1\x81\xd1\x82.txt", 15498, 0x9bd160fa}}},
        {"rar/Rar.solid.rar",
         {{"\xd1\x82\xd0\xb5\xd1\x81\xd1\x82.txt", 15498, 0x9bd160fa},
          {"exe\\test.exe", 45056, 0xcfb109c8},
          {"jpg\\test.jpg", 40372, 0x088814e3}}},
        {"rar/test_read_format_rar_compress_normal.rar",
         {{"LibarchiveAddingTest.html", 20111, 0x5e05a663},
          {"testlink", 25, 0x11fcd3f1},
          {"testdir\\test.txt", 20, 0xbec8a242},
          {"testdir\\LibarchiveAddingTest.html", 20111, 0x5e05a663}},
         "Normal"},
        {"rar/test_rar_multivolume_single_file.part1.rar",
         {{"LibarchiveAddingTest.html", 20111, 0x05bcca90}}},
        {"rar/test_read_format_rar5_compressed.rar", {{"test.bin", 1200, 0x7cca70cd}}},
        {"rar/test_read_format_rar5_solid.rar",
         {{"test.bin", 1200, 0x7cca70cd},
          {"test1.bin", 4096, 0x7e13b2c6},
          {"test2.bin", 4096, 0xf166afcb},
          {"test3.bin", 4096, 0x9fb123d9},
          {"test4.bin", 4096, 0x10c43ed4},
          {"test5.bin", 4096, 0xb9d155f2},
          {"test6.bin", 4096, 0x36a448ff}}},
        {"rar/Rar5.comment.rar",
         {{"exe\\test.exe", 45056, 0xcfb109c8},
          {"jpg\\test.jpg", 40372, 0x088814e3},
          {"\xd1\x82\xd0\xb5\xd1\x81\xd1\x82.txt", 15498, 0x9bd160fa}}},
    };
    for (const TFixtureCase& c : cases) {
        // Names the fixture in every failure raised inside this iteration.
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        // With the fixture set present, a missing single file fails instead of skipping. ASSERT
        // leaves the whole test, so the cases after it are not run.
        ASSERT_FALSE(path.empty());
        // A fixture must list without a raised error, though notices are not checked here.
        TListing l = ListArchive(path);
        EXPECT_EQ(l.RaisedCode, 0);
        // Only members without the folder bit are compared, which is why the folder-holding
        // archives give fewer expected entries than they hold.
        std::vector<TListed> files;
        for (const TListed& m : l.Members)
            if (!(m.Attr & 0x10)) {
                files.push_back(m);
            }
        // A fatal check, so the indexing below stays in bounds and files[0] exists for the method
        // check.
        ASSERT_EQ(files.size(), c.members.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].Name, c.members[i].name);
            EXPECT_EQ(files[i].Size, c.members[i].size) << files[i].Name;
            EXPECT_EQ(files[i].Crc, c.members[i].crc) << files[i].Name;
        }
        // The method is that of the first file after folders are dropped, not necessarily the
        // first entry in the archive.
        if (c.method) {
            EXPECT_EQ(files[0].Method, c.method);
        }
        // The totals reported count every listed member, folders included, as Members still holds
        // them.
        EXPECT_EQ(l.Totals, static_cast<int>(l.Members.size()));
    }
}

// Archive comments, member comments, RAR folders, encrypted headers, cabinet sets and a missing
// ARJ volume, each on its own fixture.
TEST(ZipTVFixtures, CommentsFoldersAndSpecialCases) {
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    TListing l = ListArchive(FixturePath("zip/test_read_format_zip_comment_stored_1.zip"));
    // The archive's own comment, as against the per-member comment checked next.
    EXPECT_EQ(l.ZipComment, "This is a sample file for issue 271.");
    l = ListArchive(FixturePath("zip/Zip.EntryComment.zip"));
    ASSERT_EQ(l.Members.size(), 1u);
    EXPECT_EQ(l.Members[0].Comment, "This is a comment on test.txt");
    // A RAR 5 archive comment keeps its trailing newline.
    l = ListArchive(FixturePath("rar/Rar5.comment.rar"));
    EXPECT_EQ(l.ZipComment, "This is another comment\n");
    // RAR folders are reported as folders.
    ASSERT_NE(l.Find("Empty"), nullptr);
    EXPECT_EQ(l.Find("Empty")->Attr & 0x10, 0x10u);

    // Encrypted RAR headers: a notice and an empty listing.
    l = ListArchive(FixturePath("rar/test_read_format_rar_encryption_header.rar"));
    // Encrypted headers give no members and exactly one notice. Nothing is raised, so the listing
    // ends quietly instead of failing.
    EXPECT_TRUE(l.Members.empty());
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::PasswordProtected});

    // A cabinet set: the file that goes on into the next cabinet is listed
    // once.
    l = ListArchive(FixturePath("cab/test_read_format_cab_multi.p1.cab"));
    // The member continuing into the next cabinet counts once, and the listing does not raise even
    // though it crosses into another part.
    EXPECT_EQ(l.Members.size(), 1u);
    EXPECT_EQ(l.RaisedCode, 0);

    // A member spanning volumes whose next volume is missing: the notice,
    // then "File not found".
    TTestDir dir;
    // Copied alone into a fresh folder, so the volumes that follow it in the fixture folder are
    // not beside it and the walk must report the next one missing.
    dir.Write("test_file.arj", ReadAll(QString::fromStdString(FixturePath("arj/test_file.arj"))));
    // Each error is kept as its code and bare file name. The text after the last slash is taken;
    // with no slash, npos + 1 wraps to 0 and the whole name stays.
    std::vector<std::pair<int, std::string>> errors;
    TZipTV tv;
    tv.OnError = [&](TZipCommon&, const std::string& fn, const std::string&, int code) {
        errors.push_back({code, fn.substr(fn.find_last_of('/') + 1)});
    };
    // A do-nothing handler is needed, as Activate refuses to run without OnRead (see the Activate
    // tests).
    tv.OnRead = [](TZipTV&, int64_t, int) {};
    tv.SetArchiveFile(dir.StdFile("test_file.arj"));
    // Activate must end by throwing; a return is itself a failure.
    try {
        tv.Activate();
        ADD_FAILURE() << "no error";
    } catch (const E_RAISE& e) {
        EXPECT_EQ(e.Code(), ArcErr::FileNotFound);
    }
    // Exactly two reports: first the notice naming the missing volume test_file.a01, then the
    // FileNotFound that is also the thrown code.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(ArcErr::NextVolume, std::string("test_file.a01")));
    EXPECT_EQ(errors[1].first, ArcErr::FileNotFound);
}

// Member times as the lister reports them, in local time: RAR 5 keeps
// Unix or Windows times (shown here as in Central Europe, DOS seconds
// even), RAR 2 and 3 keep local DOS times as they are.
TEST(ZipTVFixtures, RarMemberTimesAreTheStoredOnes) {
    // The time zone is pinned for the scope so the RAR 5 times convert the same on any machine.
    // The stored local DOS times of RAR 2 do not depend on it.
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    const TTimeZoneScope zone("Europe/Berlin");
    const struct {
        const char* file;
        const char* member;
        const char* date;
    } cases[] = {
        {"rar/Rar5.comment.rar", "exe\\test.exe", "2002-05-19 14:43:42"},
        {"rar/Rar5.comment.rar", "jpg\\test.jpg", "2011-07-05 23:00:16"},
        {"rar/Rar5.comment.rar", "\xd1\x82\xd0\xb5\xd1\x81\xd1\x82.txt", "2011-06-24 03:35:52"},
        {"rar/Rar5.comment.rar", "Empty", "2011-07-05 22:39:52"},
        {"rar/test_read_format_rar5_compressed.rar", "test.bin", "2018-09-27 06:07:38"},
        {"rar/test_read_format_rar5_solid.rar", "test6.bin", "2018-09-27 07:15:10"},
        {"rar/Rar2.rar", "exe\\test.exe", "2022-02-14 09:38:20"},
    };
    // Each case looks its member up by name, so it does not depend on listing order.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.member);
        const TListing l = ListArchive(FixturePath(c.file));
        const TListed* m = l.Find(c.member);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Date, c.date);
    }
}

// Every fixture that lsar reads: the same files with the same sizes and CRCs.
TEST(ZipTVFixtures, AgreeWithLsar) {
    // Needs both the fixtures and lsar on the path; either missing skips the test.
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    SKIP_WITHOUT_TOOL("lsar");
    // The fixture root with its trailing slash: the path of SOURCES.md with its ten characters cut
    // off.
    const std::string root =
        FixturePath("SOURCES.md").substr(0, FixturePath("SOURCES.md").size() - 10);
    // The first volume of each set is kept, and later parts (.a0N, .r0N, part2/3, p2) are left
    // out, so a set is compared once. The sort keeps the run order fixed.
    const std::string files = RunCommand("cd " + ShellQuote(root) +
                                         " && find . -type f ! -name '*.md' ! -name '*.[ar]0[0-9]' "
                                         "! -name '*.part[23].rar' ! -name '*.p2.cab' "
                                         "! -name '*.tgz' | sort");
    int compared = 0;
    // find prints paths as "./dir/file"; mid(2) drops the "./" before joining to the root.
    for (const QString& rel : QString::fromStdString(files).split('\n', Qt::SkipEmptyParts)) {
        const std::string path = root + rel.mid(2).toStdString();
        SCOPED_TRACE(path);
        int rc = 0;
        // lsar's exit code goes into rc and its standard error is discarded; only its JSON on
        // standard output is read.
        const std::string json = RunCommand("lsar -j " + ShellQuote(path) + " 2>/dev/null", &rc);
        const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        const QJsonArray entries = doc.value("lsarContents").toArray();
        if (rc != 0 || entries.isEmpty())
            continue; // lsar does not read it (HA, some LHA, encrypted RAR)
        // lsar's files keyed by name with slashes turned to backslashes, matching the lister's
        // separators. Folders and links are left out as the lister's folders are below.
        std::map<std::string, QJsonObject> theirs;
        for (const QJsonValue& v : entries) {
            const QJsonObject e = v.toObject();
            if (e.value("XADIsDirectory").toBool() || e.value("XADIsLink").toBool()) continue;
            std::string name = e.value("XADFileName").toString().toStdString();
            theirs[SlashToBackslash(name)] = e;
        }
        TListing ours = ListArchive(path);
        // Our folder entries are passed by, as lsar's were.
        for (const TListed& m : ours.Members) {
            if (m.Attr & 0x10) continue;
            auto it = theirs.find(m.Name);
            // A name lsar lacks is a failure only when every byte is below 0x80. Any higher byte
            // means a legacy code page that the two may decode differently.
            if (it == theirs.end()) {
                // Names in legacy code pages are decoded differently.
                bool ascii = true;
                for (unsigned char ch : m.Name)
                    ascii &= ch < 0x80;
                EXPECT_FALSE(ascii) << "lsar does not list " << m.Name;
                continue;
            }
            const QJsonObject& e = it->second;
            // lsar gives no size for GZIP, and for an ARJ member spanning
            // volumes the size of the first part only.
            if (e.contains("XADFileSize") && !path.ends_with("test_file.arj")) {
                // lsar writes numbers as JSON doubles, so the size is read as a double and cast
                // back for the exact compare.
                EXPECT_EQ(m.Size, static_cast<uint64_t>(e.value("XADFileSize").toDouble()))
                    << m.Name;
            }
            // In a RAR volume set the first part's CRC covers that part;
            // lsar joins the volumes.
            const bool rarVolume =
                path.find("multi") != std::string::npos && ours.Kind == TArcType::RAR;
            // The first key ending in CRC32 or CRC16 is compared and the search stops; which key
            // that is follows the order keys() returns.
            for (const QString& key : e.keys()) {
                if (rarVolume) break;
                if (key.endsWith("CRC32") || key.endsWith("CRC16")) {
                    EXPECT_EQ(m.Crc, static_cast<uint32_t>(e.value(key).toDouble()))
                        << m.Name << " " << key.toStdString();
                    break;
                }
            }
            // Counted whenever lsar lists the member, even where the size or CRC check was passed
            // over.
            ++compared;
        }
    }
    // More than 50 matched members are required, so a run where lsar skips nearly everything
    // cannot pass unnoticed.
    EXPECT_GT(compared, 50);
}

// The scan lists through one open file: every fixture (volume sets
// included) gives the same listing, errors and notices as through two.
TEST(ZipTVFixtures, OneOpenFileListsAsTwo) {
    // Every fixture file is taken here, later volumes included, so volume parts opened on their
    // own are also compared.
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    const std::string root =
        FixturePath("SOURCES.md").substr(0, FixturePath("SOURCES.md").size() - 10);
    const std::string files =
        RunCommand("cd " + ShellQuote(root) + " && find . -type f ! -name '*.md' | sort");
    int compared = 0;
    for (const QString& rel : QString::fromStdString(files).split('\n', Qt::SkipEmptyParts)) {
        const std::string path = root + rel.mid(2).toStdString();
        // The usual listing, against which the one-open-file listing (third argument true, spec
        // "*.*") must match as text.
        const TListing two = ListArchive(path);
        EXPECT_EQ(ListingText(ListArchive(path, "*.*", true)), ListingText(two)) << path;
        compared += int(two.Members.size());
    }
    // Counts members of the ordinary listing; over 100 shows the sweep reached real archives.
    EXPECT_GT(compared, 100);
}

// A random-damage sweep: flipped, cut and zeroed bytes in every fixture
// end in a listing or an error, never in a crash or a hang.
TEST(ZipTVFixtures, DamagedCopiesEndWithinBounds) {
    // Damaged copies of every fixture under 100k, each listed two ways; the file set and the
    // damage are the same on every run.
    if (!FixturesPresent()) GTEST_SKIP() << "archive fixtures not found";
    const std::string root =
        FixturePath("SOURCES.md").substr(0, FixturePath("SOURCES.md").size() - 10);
    const std::string files = RunCommand("cd " + ShellQuote(root) +
                                         " && find . -type f ! -name '*.md' -size -100k | sort");
    TToolDir dir;
    // A fixed seed makes the sweep repeat exactly. Each draw advances a 32-bit linear congruential
    // state and drops its low eight bits.
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int runs = 0;
    for (const QString& rel : QString::fromStdString(files).split('\n', Qt::SkipEmptyParts)) {
        const QByteArray original = ReadAll(QString::fromStdString(root) + rel.mid(2));
        const QString name = rel.section('/', -1);
        // Twelve copies per fixture; an empty fixture gets none, which also keeps the modulo by
        // size below away from zero.
        for (int i = 0; i < 12 && !original.isEmpty(); ++i) {
            QByteArray b = original;
            // Headers sit mostly near the start and the end: damage there.
            const int span = std::min<int>(static_cast<int>(b.size()), 512);
            // The bound is drawn again on each check. The first pass always runs and the bound
            // never exceeds 6, so one to six bytes change.
            for (int k = 0; k < 1 + static_cast<int>(rnd() % 6); ++k) {
                int at = static_cast<int>(rnd() % span);
                // Half the draws mirror the offset from the end: in a 1000-byte file, offset 10
                // becomes 989.
                if (rnd() & 1) at = static_cast<int>(b.size()) - 1 - at;
                b[at] = static_cast<char>(rnd());
            }
            // Copies 3, 7 and 11 are also cut to a random length below their size, possibly to
            // nothing.
            if (i % 4 == 3) b.truncate(static_cast<int>(rnd() % b.size()));
            // Written under the fixture's own name, so each copy replaces the previous one in the
            // same folder.
            const std::string path = dir.Write(name, b).toStdString();
            TListing l = ListArchive(path);
            // A bound on runaway listings: a damaged count field must not yield an absurd member
            // list.
            EXPECT_LE(l.Members.size(), 100000u);
            // One open file for the detection and the walk: the same outcome.
            EXPECT_EQ(ListingText(ListArchive(path, "*.*", true)), ListingText(l)) << path;
            ++runs;
        }
    }
    EXPECT_GT(runs, 100);
}
