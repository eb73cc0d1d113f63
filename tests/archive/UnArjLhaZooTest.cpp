// ARJ, LHA and ZOO extraction against the archivers' own output: every ARJ
// method, a volume set, garbled members, the LHA methods and header levels,
// folder entries, the ZOO methods; damaged archives end in a numbered error
// and leave no half-written file behind.
#include "archive/Crc.h"
#include "archive/UnARJ.h"
#include "archive/UnLHA.h"
#include "archive/UnZoo.h"

#include "ArcTestSupport.h"
#include "InflateTestTools.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace {

// What one extraction reported through its callbacks, in the order they came.
struct TRun {
    std::vector<int> Notices; // codes of OnError, the fatal one included
    // File names as passed to OnBegin, one per member that started.
    std::vector<std::string> Begins;
    // The pass flag of each OnEnd, one entry per member that finished.
    std::vector<bool> Ends;
    std::vector<std::string> Volumes; // VolumeID of the 25903 notices
    // Code of the E_RAISE that ended Extract; 0 when it returned normally.
    int Raised = 0;
};

TRun Extract(TUnBase& x, const std::string& archive, const QString& dir,
             const std::string& pattern = "*.*", bool storedDirs = false) {
    // Records every callback into r and turns a thrown E_RAISE into r.Raised, so a run stopped by
    // an error still returns everything reported up to that point.
    TRun r;
    // The target folder exists even when nothing is extracted, so Files(dir) can always list it.
    QDir().mkpath(dir);
    x.SetArchiveFile(archive);
    x.SetFileSpec(pattern);
    x.SetExtractDir(dir.toStdString());
    // With storedDirs false, members land directly in dir; the folder test below checks this for a
    // member stored under subdir/subdir2.
    x.UseStoredDirs = storedDirs;
    x.OnError = [&r](TZipCommon&, const std::string&, const std::string& vol, int code) {
        r.Notices.push_back(code);
        if (code == ArcErr::NextVolume) r.Volumes.push_back(vol);
    };
    // OnBegin's int and bool& arguments are ignored.
    x.OnBegin = [&r](TUnBase&, const std::string& fn, int, bool&) { r.Begins.push_back(fn); };
    x.OnEnd = [&r](TUnBase&, const std::string&, bool pass) { r.Ends.push_back(pass); };
    try {
        x.Extract();
    } catch (const E_RAISE& e) {
        r.Raised = e.Code();
    }
    return r;
}

template <class T>
TRun ExtractWith(const std::string& archive, const QString& dir, const std::string& pattern = "*.*",
                 bool storedDirs = false) {
    // A fresh extractor for every run, so no settings or callbacks carry over.
    T x;
    return Extract(x, archive, dir, pattern, storedDirs);
}

// Every file below dir (relative path -> content).
std::map<std::string, std::string> Files(const QString& dir) {
    std::map<std::string, std::string> m;
    // Walks subfolders as well, and QDir::Hidden adds dot-files. Keys are paths relative to dir,
    // separated by '/'.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        m[QDir(dir).relativeFilePath(f).toStdString()] = ReadFileBytes(f);
    }
    return m;
}

// Lower-cases every key. Names that differ only in case fall into one entry, holding the value of
// whichever comes later in map order.
std::map<std::string, std::string> Lowered(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : files)
        m[QString::fromStdString(k).toLower().toStdString()] = v;
    return m;
}

// Empty when the fixture is not found, which the tests use to skip.
std::string Fixture(const std::string& rel) {
    return FixturePath(rel);
}

#define NEED_FIXTURE(path)                                                                         \
    const std::string path##File = Fixture(#path);                                                 \
    if (path##File.empty()) GTEST_SKIP() << "fixture missing"

// Reference output of a real archiver run in its own folder.
std::map<std::string, std::string> ToolOutput(const TTestDir& dir, const QString& name,
                                              const QString& program, const QStringList& args) {
    // The subfolder is made first; the tool runs with it as its working folder, so its output
    // lands there.
    const QString out = dir.File(name);
    QDir().mkpath(out);
    int rc = 0;
    // rc is not checked here; callers compare the files that were written.
    RunTool(program, args, out, &rc);
    // Archivers may copy read-only modes; the test folder must stay removable.
    RunTool("chmod", {"-R", "u+rwX", "."}, out);
    return Files(out);
}

// The numbered codes the damage test accepts from Raised and from notices. Built once, on the
// first call.
const std::set<int>& KnownCodes() {
    static const std::set<int> codes = {
        25108, 25109, 25110, 25111, 25113, 25114, 25115, 25116, 25117, 25118, 25132, 25134,
        25135, 25136, 25137, 25138, 25139, 25140, 25145, 25150, 25153, 25162, 25171, 25172,
        25190, 25191, 25192, 25196, 25200, 25202, 25302, 25903, 26517, 26522, 26900, 26999};
    return codes;
}

} // namespace

// ------------------------------------------------------------------- ARJ

TEST(UnArjTest, EveryMethodMatchesArj) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    QDir().mkpath(dir.File("src/sub"));
    WriteFileBytes(dir.File("src/data.bin"), SampleData(300000, 7));
    WriteFileBytes(dir.File("src/notes.txt"), std::string(5000, 'n') + "end\n");
    WriteFileBytes(dir.File("src/empty.txt"), "");
    // Archives the same three files with each of methods 0 to 4 through arj's -m option.
    for (int m = 0; m <= 4; ++m) {
        SCOPED_TRACE(m);
        const QString arj = dir.File(QStringLiteral("m%1.arj").arg(m));
        int rc = 0;
        RunTool(
            "arj",
            {"a", QStringLiteral("-m%1").arg(m), "-y", arj, "data.bin", "notes.txt", "empty.txt"},
            dir.File("src"), &rc);
        ASSERT_EQ(rc, 0);
        // arj e extracts without paths into ref<m>; its files are the reference the extractor must
        // match.
        const auto expected =
            ToolOutput(dir, QStringLiteral("ref%1").arg(m), "arj", {"e", "-y", arj});
        // The empty file counts too, so three files are expected.
        ASSERT_EQ(expected.size(), 3u);
        const QString out = dir.File(QStringLiteral("out%1").arg(m));
        const TRun r = ExtractWith<TUnARJ>(arj.toStdString(), out);
        EXPECT_EQ(r.Raised, 0);
        EXPECT_TRUE(r.Notices.empty());
        // One passing end per member, the empty file included.
        EXPECT_EQ(r.Ends, std::vector<bool>(3, true));
        EXPECT_TRUE(Files(out) == expected);
    }
}

TEST(UnArjTest, VolumeSetGivesOneFileAndANoticePerVolume) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    QDir().mkpath(dir.File("src"));
    const std::string data = SampleData(300000, 3);
    WriteFileBytes(dir.File("src/big.bin"), data);
    int rc = 0;
    // A volume size that makes three volumes of this data.
    RunTool("arj", {"a", "-m1", "-y", dir.File("whole.arj"), "big.bin"}, dir.File("src"), &rc);
    // The single archive's size sets the volume size. If packed were 300000, volumes would be
    // 122048 bytes, about 2.46 volumes' worth, so three.
    const qint64 packed = QFileInfo(dir.File("whole.arj")).size();
    const QString arj = dir.File("set.arj");
    RunTool("arj",
            {"a", "-m1", QStringLiteral("-v%1").arg(packed * 2 / 5 + 2048), "-y", arj, "big.bin"},
            dir.File("src"), &rc);
    // The three volumes are set.arj, set.a01 and set.a02.
    ASSERT_TRUE(QFile::exists(dir.File("set.a02")));
    ASSERT_FALSE(QFile::exists(dir.File("set.a03"))) << "the data should fill three volumes";
    const auto expected = ToolOutput(dir, "ref", "arj", {"e", "-v", "-y", arj});
    ASSERT_EQ(expected.at("big.bin"), data);

    const TRun r = ExtractWith<TUnARJ>(arj.toStdString(), dir.File("out"));
    EXPECT_EQ(r.Raised, 0);
    // One NextVolume notice for each step to a further volume, naming it, in order.
    EXPECT_EQ(r.Volumes,
              (std::vector<std::string>{dir.StdFile("set.a01"), dir.StdFile("set.a02")}));
    // Parts spread over the whole set end once, as one file.
    EXPECT_EQ(r.Ends, std::vector<bool>{true});
    EXPECT_TRUE(Files(dir.File("out")) == expected);

    // Extracted from a later volume, the part that began in an earlier one
    // is passed over with a notice, never written as if it were the file.
    const TRun later = ExtractWith<TUnARJ>(dir.StdFile("set.a01"), dir.File("out-later"));
    // With only a part that began earlier, nothing is extracted, so the run ends in NothingToDo
    // after a SkippedFile notice.
    EXPECT_EQ(later.Raised, ArcErr::NothingToDo);
    EXPECT_NE(std::find(later.Notices.begin(), later.Notices.end(), ArcErr::SkippedFile),
              later.Notices.end());
    EXPECT_TRUE(later.Ends.empty());
    EXPECT_TRUE(Files(dir.File("out-later")).empty());

    // A missing last volume: the notice, then "File not found", and the
    // part written so far is gone.
    QFile::remove(dir.File("set.a02"));
    const TRun m = ExtractWith<TUnARJ>(arj.toStdString(), dir.File("out2"));
    EXPECT_EQ(m.Raised, ArcErr::FileNotFound);
    EXPECT_TRUE(Files(dir.File("out2")).empty());
}

TEST(UnArjTest, GarbledMembersAreRefusedWhateverThePassword) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    const std::string data = SampleData(20000, 9);
    QDir().mkpath(dir.File("src"));
    WriteFileBytes(dir.File("src/secret.txt"), data);
    int rc = 0;
    const QString arj = dir.File("g.arj");
    RunTool("arj", {"a", "-gright", "-y", arj, "secret.txt"}, dir.File("src"), &rc);
    ASSERT_EQ(rc, 0);
    // arj itself needs the right password.
    EXPECT_EQ(ToolOutput(dir, "right", "arj", {"e", "-gright", "-y", arj}).at("secret.txt"), data);
    const auto wrong = ToolOutput(dir, "wrong", "arj", {"e", "-gwrong", "-y", arj});
    // With the wrong password arj either writes nothing or writes other bytes.
    EXPECT_TRUE(wrong.empty() || wrong.begin()->second != data);

    TUnARJ x;
    // The right password is offered, yet the garbled member is still refused with
    // PasswordProtected and no file is written.
    x.Passwords = {"right"};
    const TRun r = Extract(x, arj.toStdString(), dir.File("out"));
    EXPECT_EQ(r.Raised, ArcErr::PasswordProtected);
    EXPECT_TRUE(Files(dir.File("out")).empty());
}

TEST(UnArjTest, NamedMemberStopsAfterTheFirstMatch) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    QDir().mkpath(dir.File("src/sub"));
    WriteFileBytes(dir.File("src/a.txt"), "top");
    WriteFileBytes(dir.File("src/sub/a.txt"), "below");
    WriteFileBytes(dir.File("src/b.txt"), "other");
    int rc = 0;
    const QString arj = dir.File("n.arj");
    RunTool("arj", {"a", "-y", arj, "a.txt", "sub/a.txt", "b.txt"}, dir.File("src"), &rc);
    ASSERT_EQ(rc, 0);
    const TRun r = ExtractWith<TUnARJ>(arj.toStdString(), dir.File("out"), "A.TXT", true);
    EXPECT_EQ(r.Raised, 0);
    ASSERT_EQ(r.Begins.size(), 1u);
    EXPECT_EQ(Files(dir.File("out")), (std::map<std::string, std::string>{{"a.txt", "top"}}));
    // With a wildcard both match; b.txt is reported as skipped.
    const TRun w = ExtractWith<TUnARJ>(arj.toStdString(), dir.File("all"), "a.*", true);
    EXPECT_EQ(w.Begins.size(), 2u);
    // Exactly one notice, SkippedFile, for b.txt, the one member that does not match "a.*".
    EXPECT_EQ(w.Notices, std::vector<int>{ArcErr::SkippedFile});
}

TEST(UnArjTest, FatalErrorRemovesOnlyTheMemberBeingWritten) {
    SKIP_WITHOUT_TOOL("arj");
    TToolDir dir;
    QDir().mkpath(dir.File("src"));
    const std::string first = SampleData(100000, 31);
    WriteFileBytes(dir.File("src/first.bin"), first);
    WriteFileBytes(dir.File("src/second.bin"), SampleData(100000, 32));
    int rc = 0;
    const QString arj = dir.File("two.arj");
    RunTool("arj", {"a", "-m1", "-y", arj, "first.bin", "second.bin"}, dir.File("src"), &rc);
    ASSERT_EQ(rc, 0);
    // Cut into the second member's packed data.
    QFile f(arj);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cutting 2000 bytes off the end lands inside the second member's packed data, so reading runs
    // into the end of the file.
    ASSERT_TRUE(f.resize(f.size() - 2000));
    f.close();
    const TRun r = ExtractWith<TUnARJ>(arj.toStdString(), dir.File("out"));
    EXPECT_EQ(r.Raised, ArcErr::ReadError);
    // Both members began; the first stays whole and the second's partial file is removed.
    EXPECT_EQ(r.Begins.size(), 2u);
    EXPECT_EQ(Files(dir.File("out")), (std::map<std::string, std::string>{{"first.bin", first}}));
}

namespace {

// An ARJ header from the id on: basic header (30 bytes of fields, name,
// empty comment), its CRC-32 and no extended header.
std::string ArjHeader(uint8_t fileType, uint8_t flags, const std::string& name) {
    std::string b(30, '\0');
    b[0] = 30;
    b[1] = 11;
    b[2] = 1;
    b[4] = char(flags);
    b[6] = char(fileType);
    // The name ends with a zero byte, and a second zero byte ends the empty comment.
    b += name + '\0' + '\0';
    // The CRC-32 covers the basic header from its first field through the comment's terminator.
    const uint32_t crc = Crc32(b.data(), b.size());
    std::string h = "\x60\xEA";
    // The basic header's size follows the 0x60 0xEA id, low byte first.
    h += char(b.size() & 0xFF);
    h += char(b.size() >> 8);
    h += b;
    for (int i = 0; i < 4; ++i)
        h += char(crc >> (8 * i));
    // An extended-header size of 0: none follows.
    return h + std::string(2, '\0');
}

} // namespace

TEST(UnArjTest, TheThousandthVolumeIsRefused) {
    TTestDir dir;
    // Every volume's part of the empty member says it goes on.
    const std::string end("\x60\xEA\0\0", 4);
    auto volume = [&](const QString& name) {
        WriteFileBytes(dir.File(name),
                       ArjHeader(2, 0, "set.arj") + ArjHeader(0, 0x04, "long.txt") + end);
    };
    volume("set.arj");
    // Writes set.a01 to set.a99 and then set.100 to set.999: 999 volumes after set.arj.
    for (int n = 1; n < 1000; ++n)
        volume(n < 100 ? QStringLiteral("set.a%1").arg(n, 2, 10, QChar('0'))
                       : QStringLiteral("set.%1").arg(n));
    const TRun r = ExtractWith<TUnARJ>(dir.StdFile("set.arj"), dir.File("out"));
    // After 999 volume changes the next one is refused with MaxVolumes, and nothing is left in the
    // output.
    EXPECT_EQ(r.Raised, ArcErr::MaxVolumes);
    EXPECT_EQ(r.Volumes.size(), 999u);
    EXPECT_EQ(r.Volumes.back(), dir.StdFile("set.999"));
    EXPECT_TRUE(Files(dir.File("out")).empty());
}

TEST(UnArjTest, FixturesMatchTheirListings) {
    const std::string lic = Fixture("arj/stored.arj");
    if (lic.empty()) GTEST_SKIP() << "fixtures missing";
    TToolDir dir;
    for (const char* name : {"stored", "method1", "method2", "method3", "method4"}) {
        SCOPED_TRACE(name);
        const QString out = dir.File(name);
        const TRun r = ExtractWith<TUnARJ>(Fixture(std::string("arj/") + name + ".arj"), out);
        EXPECT_EQ(r.Raised, 0);
        const std::string got = ReadFileBytes(out + "/LICENSE");
        // All five fixtures hold the same LICENSE: 11357 bytes with this CRC-32.
        EXPECT_EQ(got.size(), 11357u);
        EXPECT_EQ(Crc32(got.data(), got.size()), 0x7b5d04bcu);
    }
    const TRun bla = ExtractWith<TUnARJ>(Fixture("arj/bla.arj"), dir.File("bla"));
    // Both members of bla.arj end with a pass.
    EXPECT_EQ(bla.Ends, (std::vector<bool>{true, true}));
    // The three-volume set; each part carries its own CRC.
    const TRun set = ExtractWith<TUnARJ>(Fixture("arj/test_file.arj"), dir.File("set"));
    EXPECT_EQ(set.Raised, 0);
    // Three volumes mean two NextVolume notices.
    EXPECT_EQ(set.Volumes.size(), 2u);
    EXPECT_EQ(set.Ends, std::vector<bool>{true});
    EXPECT_EQ(ReadFileBytes(dir.File("set/TEST.ICY")).size(), 29813u);
    // (unar reads only the first volume's part; arj reads the set.)
    if (HaveTool("arj")) {
        const auto ref =
            ToolOutput(dir, "arj", "arj",
                       {"e", "-v", "-y", QString::fromStdString(Fixture("arj/test_file.arj"))});
        EXPECT_TRUE(Files(dir.File("set")) == ref);
    }
}

// ------------------------------------------------------------------- LHA

TEST(UnLhaTest, FixturesMatchLhasa) {
    if (Fixture("lha/lharc113_lh1.lzh").empty()) GTEST_SKIP() << "fixtures missing";
    SKIP_WITHOUT_TOOL("lhasa");
    TToolDir dir;
    for (const char* name :
         {"lharc113_lh1.lzh", "lha_unix114i_h0_lh5.lzh", "lha_unix114i_h1_lh6.lzh",
          "lha_unix114i_h2_lh7.lzh", "lha_amiga_122_level0.lzh", "lha213_sfx.exe",
          "lha_unix114i_h2_subdir.lzh"}) {
        SCOPED_TRACE(name);
        const std::string path = Fixture(std::string("lha/") + name);
        const auto ref =
            ToolOutput(dir, QString("ref_") + name, "lhasa", {"xq", QString::fromStdString(path)});
        ASSERT_FALSE(ref.empty());
        const QString out = dir.File(QString("out_") + name);
        // Stored folders are kept, so the subdir fixture's paths can be compared.
        const TRun r = ExtractWith<TUnLHA>(path, out, "*.*", true);
        EXPECT_EQ(r.Raised, 0);
        EXPECT_TRUE(r.Notices.empty());
        // Every OnEnd must report a pass.
        EXPECT_TRUE(std::all_of(r.Ends.begin(), r.Ends.end(), [](bool b) { return b; }));
        // lhasa lower-cases the names of archives made on DOS.
        EXPECT_TRUE(Lowered(Files(out)) == Lowered(ref));
    }
}

TEST(UnLhaTest, Lh1AndLh5MembersInOneArchive) {
    const std::string lh1 = Fixture("lha/lharc113_lh1.lzh"),
                      lh5 = Fixture("lha/lha_unix114i_h0_lh5.lzh");
    if (lh1.empty() || lh5.empty()) GTEST_SKIP() << "fixtures missing";
    TTestDir dir;
    // Both are level-0 archives: the first one's members without its end
    // byte, then the second one whole.
    const QByteArray a = ReadAll(QString::fromStdString(lh1));
    // Dropping the first archive's last byte, its end marker, lets the second archive's members
    // follow on as one level-0 archive.
    const QString both =
        dir.Write("both.lzh", a.left(a.size() - 1) + ReadAll(QString::fromStdString(lh5)));
    const TRun r = ExtractWith<TUnLHA>(both.toStdString(), dir.File("out"));
    EXPECT_EQ(r.Raised, 0);
    EXPECT_EQ(r.Ends, (std::vector<bool>{true, true}));
    const auto files = Files(dir.File("out"));
    ASSERT_EQ(files.size(), 2u);
    // The two names differ only in case, so they are two files on a case-sensitive file system;
    // both must hold the same text.
    EXPECT_EQ(files.at("GPL-2"), files.at("gpl-2"));
    EXPECT_EQ(Crc16(files.at("gpl-2").data(), files.at("gpl-2").size()), 0xa33a);
}

TEST(UnLhaTest, FolderEntriesAreMadeOrPassedBy) {
    const std::string path = Fixture("lha/lha_unix114i_h2_subdir.lzh");
    if (path.empty()) GTEST_SKIP() << "fixtures missing";
    TTestDir dir;
    // With stored folders, subdir/subdir2 is made and hello.txt lands inside it.
    const TRun kept = ExtractWith<TUnLHA>(path, dir.File("kept"), "*.*", true);
    EXPECT_EQ(kept.Raised, 0);
    EXPECT_TRUE(QDir(dir.File("kept/subdir/subdir2")).exists());
    // Without them, folder entries are passed by with no notice, and only hello.txt appears, at
    // the top, matching the copy kept above.
    const TRun flat = ExtractWith<TUnLHA>(path, dir.File("flat"));
    EXPECT_EQ(flat.Raised, 0);
    EXPECT_TRUE(flat.Notices.empty());
    EXPECT_EQ(Files(dir.File("flat")),
              (std::map<std::string, std::string>{
                  {"hello.txt", ReadFileBytes(dir.File("kept/subdir/subdir2/hello.txt"))}}));
}

TEST(UnLhaTest, MethodIdsAreReadWhole) {
    if (Fixture("lha/larc333_lz5.lzs").empty()) GTEST_SKIP() << "fixtures missing";
    TTestDir dir;
    // -lz5- and -lzs- are methods of their own: refused, nothing written.
    for (const char* name : {"larc333_lz5.lzs", "generated_lzs_lzs.lzs"}) {
        SCOPED_TRACE(name);
        const TRun r = ExtractWith<TUnLHA>(Fixture(std::string("lha/") + name), dir.File(name));
        EXPECT_EQ(r.Raised, ArcErr::UnsupportedMethod);
        EXPECT_TRUE(Files(dir.File(name)).empty());
    }
    // -lz4- is stored; an unknown digit is refused. The level-0 header's
    // checksum is mended after the change.
    QByteArray b = ReadAll(QString::fromStdString(Fixture("lha/lha_amiga_122_level0.lzh")));
    // In this level-0 header, byte 0 is the header size, byte 1 its checksum, and the method id
    // sits at offset 2.
    ASSERT_EQ(b.mid(2, 5), QByteArray("-lh0-"));
    for (const char* id : {"-lz4-", "-lh8-", "-lx5-"}) {
        SCOPED_TRACE(id);
        // The new id has the same length, so no offsets change.
        b.replace(2, 5, id);
        uint8_t sum = 0;
        // The checksum is the 8-bit wrapping sum of the b[0] header bytes that start at offset 2,
        // stored in byte 1.
        for (int i = 2; i < uint8_t(b[0]) + 2; ++i)
            sum = uint8_t(sum + uint8_t(b[i]));
        b[1] = char(sum);
        const QString file = dir.Write(QString("id") + id + ".lzh", b);
        const TRun r = ExtractWith<TUnLHA>(file.toStdString(), dir.File(QString("o") + id));
        // Only -lz4- extracts; the other two ids raise UnsupportedMethod.
        EXPECT_EQ(r.Raised, std::string(id) == "-lz4-" ? 0 : ArcErr::UnsupportedMethod);
    }
}

TEST(UnLhaTest, Lh5ToLh7FromAnotherArchiverMatchLhasa) {
    SKIP_WITHOUT_TOOL("jlha");
    SKIP_WITHOUT_TOOL("lhasa");
    TToolDir dir;
    QDir().mkpath(dir.File("src/sub"));
    WriteFileBytes(dir.File("src/data.bin"), SampleData(400000, 21));
    WriteFileBytes(dir.File("src/small.txt"), "x");
    for (const char* m : {"5", "6", "7"}) {
        SCOPED_TRACE(m);
        const QString lzh = dir.File(QString("m") + m + ".lzh");
        int rc = 0;
        RunTool("jlha", {QString("co") + m, lzh, "data.bin", "small.txt"}, dir.File("src"), &rc);
        ASSERT_EQ(rc, 0);
        const auto ref = ToolOutput(dir, QString("ref") + m, "lhasa", {"xq", lzh});
        // Both source files must come out of lhasa.
        ASSERT_EQ(ref.size(), 2u);
        const QString out = dir.File(QString("out") + m);
        const TRun r = ExtractWith<TUnLHA>(lzh.toStdString(), out);
        EXPECT_EQ(r.Raised, 0);
        EXPECT_EQ(r.Ends, (std::vector<bool>{true, true}));
        EXPECT_TRUE(Files(out) == ref);
    }
}

// ------------------------------------------------------------------- ZOO

TEST(UnZooTest, FixturesMatchTheirListings) {
    if (Fixture("zoo/store.zoo").empty()) GTEST_SKIP() << "fixtures missing";
    TToolDir dir;
    for (const char* name : {"store.zoo", "default.zoo", "high_per.zoo"}) {
        SCOPED_TRACE(name);
        const QString out = dir.File(name);
        // Stored folders are kept, and the single file must still land at the top as "license".
        const TRun r = ExtractWith<TUnZOO>(Fixture(std::string("zoo/") + name), out, "*.*", true);
        EXPECT_EQ(r.Raised, 0);
        EXPECT_TRUE(r.Notices.empty());
        // The stored "../license" stays inside the target folder.
        const auto files = Files(out);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, "license");
        EXPECT_EQ(Crc16(files.begin()->second.data(), files.begin()->second.size()), 0xb065);
    }
    if (HaveTool("unar")) {
        const std::string t = Fixture("zoo/t.zoo");
        const auto ref =
            ToolOutput(dir, "unar", "unar", {"-q", "-o", ".", QString::fromStdString(t)});
        const TRun r = ExtractWith<TUnZOO>(t, dir.File("t"));
        EXPECT_EQ(r.Raised, 0);
        // unar puts a two-member archive into a folder of its own.
        std::map<std::string, std::string> flat;
        for (const auto& [k, v] : ref)
            flat[k.substr(k.find('/') + 1)] = v;
        EXPECT_TRUE(Files(dir.File("t")) == flat);
    }
}

// ------------------------------------------------------------ damage

// Truncations and byte changes all over each fixture: every run ends
// normally or with a numbered error, no file appears outside the target
// folder, and a fatal error leaves no file for the member it stopped in.
TEST(UnArjLhaZooDamageTest, DamagedFixturesEndInNumberedErrors) {
    if (Fixture("arj/method1.arj").empty()) GTEST_SKIP() << "fixtures missing";
    const std::vector<std::string> fixtures = {"arj/method1.arj",
                                               "arj/method3.arj",
                                               "arj/method4.arj",
                                               "arj/stored.arj",
                                               "lha/lharc113_lh1.lzh",
                                               "lha/lha_unix114i_h0_lh5.lzh",
                                               "lha/lha_unix114i_h1_lh6.lzh",
                                               "lha/lha_unix114i_h2_lh7.lzh",
                                               "zoo/default.zoo",
                                               "zoo/high_per.zoo",
                                               "zoo/t.zoo"};
    TTestDir dir;
    int runs = 0;
    for (const std::string& rel : fixtures) {
        SCOPED_TRACE(rel);
        const QByteArray original = ReadAll(QString::fromStdString(Fixture(rel)));
        // The extension picks the extractor and names the damaged copy.
        const QString ext = QString::fromStdString(rel.substr(rel.rfind('.')));
        std::vector<QByteArray> variants;
        // Truncations at fixed lengths, each kept only when shorter than the fixture.
        for (int cut : {8, 30, 60, 100, 500, 2000, 4000})
            if (cut < original.size()) variants.push_back(original.left(cut));
        uint32_t seed = 12345;
        for (int i = 0; i < 60; ++i) {
            QByteArray b = original;
            // A linear congruential step gives 60 single-byte changes. Bits from 8 up pick the
            // position, and the XOR mask lies in 1 to 255, so the byte always changes.
            seed = seed * 1103515245u + 12345u;
            const int at = int((seed >> 8) % uint32_t(b.size()));
            b[at] = char(b[at] ^ (1 + (seed >> 24) % 255));
            variants.push_back(b);
        }
        for (const QByteArray& v : variants) {
            // The same damaged file is rewritten each run, while every run gets a new output
            // folder.
            const QString file = dir.Write("damaged" + ext, v);
            const QString out = dir.File(QStringLiteral("out%1").arg(runs++));
            std::unique_ptr<TUnBase> x;
            if (ext == ".arj")
                x = std::make_unique<TUnARJ>();
            else if (ext == ".zoo")
                x = std::make_unique<TUnZOO>();
            else
                x = std::make_unique<TUnLHA>();
            const TRun r = Extract(*x, file.toStdString(), out);
            if (r.Raised != 0) {
                EXPECT_TRUE(KnownCodes().count(r.Raised)) << r.Raised;
                // The member being written when the error came is gone.
                if (!r.Begins.empty() && r.Begins.size() > r.Ends.size()) {
                    EXPECT_FALSE(QFile::exists(QString::fromStdString(r.Begins.back())));
                }
            }
            for (int code : r.Notices)
                EXPECT_TRUE(KnownCodes().count(code)) << code;
            // Only the damaged copy may appear among the files at the top of the test folder, so
            // nothing was written beside the output folders.
            for (const QString& f : QDir(dir.Path()).entryList(QDir::Files))
                EXPECT_TRUE(f.startsWith("damaged")) << f.toStdString();
            // No extracted file may exceed 1 MiB, 1048576 bytes.
            for (const auto& e : Files(out))
                EXPECT_LE(e.second.size(), 1u << 20);
            // Damaged names may not be valid UTF-8, which QDir cannot remove.
            std::error_code ec;
            // The error_code overload does not throw, so a folder it cannot remove does not end
            // the test.
            std::filesystem::remove_all(out.toStdString(), ec);
        }
    }
}
