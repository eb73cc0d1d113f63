// RAR extraction through the library layer: the outcomes of the archive
// kinds this system meets, checked against the stored CRCs and unar, and
// the member selection and Cancel.
#include "archive/UnRAR.h"

#include "ArcTestSupport.h"
#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/Crc.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Copies the fixtures of a set into dir (all but the one left out).
std::string CopySet(const TTestDir& dir, const std::vector<std::string>& files,
                    const std::string& leaveOut = "") {
    std::string first;
    for (const std::string& f : files) {
        const std::string from = FixturePath("rar/" + f);
        if (from.empty()) return std::string();
        if (first.empty()) first = dir.StdFile(QString::fromStdString(f));
        if (f != leaveOut)
            fs::copy_file(from, dir.StdFile(QString::fromStdString(f)),
                          fs::copy_options::overwrite_existing);
    }
    return first;
}

uint32_t FileCrc(const std::string& path) {
    const std::string data = ReadFileBytes(QString::fromStdString(path));
    return Crc32(data.data(), data.size());
}

// The first file header of a RAR 2-4 archive marked encrypted (header CRC
// made right again): what an archive made with a password looks like.
std::string MarkFirstMemberEncrypted(const std::string& archive) {
    std::string b = ReadFileBytes(QString::fromStdString(archive));
    const size_t at = 7 + uint8_t(b[7 + 5]) + (uint8_t(b[7 + 6]) << 8);
    if (at + 7 > b.size() || uint8_t(b[at + 2]) != 0x74) return std::string();
    b[at + 3] = char(uint8_t(b[at + 3]) | 0x04);
    const size_t size = uint8_t(b[at + 5]) | (uint8_t(b[at + 6]) << 8);
    const uint32_t crc = Crc32(b.data() + at + 2, size - 2);
    b[at] = char(crc & 0xFF);
    b[at + 1] = char((crc >> 8) & 0xFF);
    return b;
}

const std::vector<std::pair<std::string, uint32_t>> OriginalFiles = {{"exe/test.exe", 0xcfb109c8},
                                                                     {"jpg/test.jpg", 0x088814e3}};

} // namespace

TEST(UnRarTest, OutcomesOfTheArchiveKinds) {
    if (FixturePath("rar/Rar2.rar").empty()) GTEST_SKIP() << "archive fixtures not found";
    const std::vector<std::string> oldSet = {"Rar2.multi.rar", "Rar2.multi.r00", "Rar2.multi.r01",
                                             "Rar2.multi.r02", "Rar2.multi.r03", "Rar2.multi.r04",
                                             "Rar2.multi.r05"};
    const std::vector<std::string> newSet = {"test_rar_multivolume_single_file.part1.rar",
                                             "test_rar_multivolume_single_file.part2.rar",
                                             "test_rar_multivolume_single_file.part3.rar"};
    const std::pair<std::string, uint32_t> html = {"LibarchiveAddingTest.html", 0x5e05a663};
    struct TCase {
        const char* What;
        std::vector<std::string> Files; // the set; the first is opened
        std::string LeaveOut;           // a volume that is missing
        int Raised;
        int VolumeNotices;
        std::vector<std::pair<std::string, uint32_t>> Members; // extracted, with CRC-32
        std::vector<std::string> Absent;                       // never left behind
    };
    const std::vector<TCase> cases = {
        {"solid RAR 3", {"Rar.solid.rar"}, "", 0, 0, OriginalFiles, {}},
        {"RAR 2", {"Rar2.rar"}, "", 0, 0, OriginalFiles, {}},
        {"RAR 3",
         {"test_read_format_rar_compress_normal.rar"},
         "",
         0,
         0,
         {html, {"testdir/test.txt", 0xbec8a242}},
         {}},
        {"RAR 5 solid",
         {"test_read_format_rar5_solid.rar"},
         "",
         0,
         0,
         {{"test.bin", 0x7cca70cd}, {"test1.bin", 0x7e13b2c6}, {"test6.bin", 0x36a448ff}},
         {}},
        {"RAR 5 with a comment", {"Rar5.comment.rar"}, "", 0, 0, OriginalFiles, {}},
        {"volumes x.rar, x.r00...", oldSet, "", 0, 6, OriginalFiles, {}},
        {"volumes x.partN.rar", newSet, "", 0, 2, {html}, {}},
        {"missing volume x.r03",
         oldSet,
         "Rar2.multi.r03",
         ArcErr::OpenError,
         4,
         {OriginalFiles[0]},
         {"jpg/test.jpg"}},
        {"missing volume x.part3.rar", newSet, newSet[2], ArcErr::OpenError, 2, {}, {html.first}},
        {"encrypted headers RAR 3",
         {"test_read_format_rar_encryption_header.rar"},
         "",
         ArcErr::PasswordProtected,
         0,
         {},
         {}},
        {"encrypted headers RAR 5",
         {"test_read_format_rar5_encrypted_filenames.rar"},
         "",
         ArcErr::PasswordProtected,
         0,
         {},
         {"a.txt"}},
        {"RAR 1.5", {"Rar15.rar"}, "", ArcErr::VersionError, 0, {}, {"TECT.TXT"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TToolDir dir;
        const std::string archive = CopySet(dir, c.Files, c.LeaveOut);
        ASSERT_FALSE(archive.empty());
        const std::string out = dir.StdFile("out");
        const TExtractEvents ev = RunExtractor<TUnRAR>(archive, out, true);
        EXPECT_EQ(ev.Raised, c.Raised);
        EXPECT_EQ(ev.Count(ArcErr::NextVolume), c.VolumeNotices);
        // The extracted files are those unar makes (where unar reads the
        // archive: it fails on the RAR 5 solid one).
        const std::string theirs = dir.StdFile("unar");
        int unarRc = -1;
        if (c.Raised == 0 && HaveTool("unar"))
            RunTool("unar",
                    {"-q", "-f", "-D", "-o", QString::fromStdString(theirs),
                     QString::fromStdString(archive)},
                    dir.Path(), &unarRc);
        for (const auto& [name, crc] : c.Members) {
            EXPECT_EQ(FileCrc(out + "/" + name), crc) << name;
            if (unarRc == 0) {
                EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/" + name)),
                          ReadFileBytes(QString::fromStdString(theirs + "/" + name)))
                    << name;
            }
        }
        for (const std::string& name : c.Absent)
            EXPECT_FALSE(fs::exists(out + "/" + name)) << name;
    }
}

// Encrypted data: neither library decrypts RAR, so a member made with a
// password ends with "Password protected", whatever password is known.
TEST(UnRarTest, EncryptedDataEndsPasswordProtected) {
    const std::string source = FixturePath("rar/test_read_format_rar_compress_normal.rar");
    if (source.empty()) GTEST_SKIP() << "archive fixtures not found";
    TTestDir dir;
    const std::string marked = MarkFirstMemberEncrypted(source);
    ASSERT_FALSE(marked.empty());
    WriteFileBytes(dir.File("enc.rar"), marked);
    for (const std::vector<std::string>& passwords :
         std::vector<std::vector<std::string>>{{}, {"right"}, {"wrong"}}) {
        const TExtractEvents ev =
            RunExtractor<TUnRAR>(dir.StdFile("enc.rar"), dir.StdFile("o"), false,
                                 [&](TUnRAR& x) { x.Passwords = passwords; });
        EXPECT_EQ(ev.Raised, ArcErr::PasswordProtected);
        EXPECT_FALSE(fs::exists(dir.StdFile("o/LibarchiveAddingTest.html")));
    }
}

TEST(UnRarTest, SelectionAndCancel) {
    const std::string archive = FixturePath("rar/test_read_format_rar5_solid.rar");
    const std::string rar3 = FixturePath("rar/Rar.solid.rar");
    if (archive.empty() || rar3.empty()) GTEST_SKIP() << "archive fixtures not found";
    TTestDir dir;
    // One name without wildcards: the first match ends the walk; the wait
    // window hears of every member passed over before it.
    int waitTexts = 0;
    TExtractEvents ev = RunExtractor<TUnRAR>(archive, dir.StdFile("one"), false, [&](TUnRAR& x) {
        x.SetFileSpec("test3.bin");
        x.OnWaitText = [&](const std::string& text) {
            EXPECT_EQ(text, "Scanning for file to extract...");
            ++waitTexts;
        };
    });
    EXPECT_EQ(ev.Raised, 0);
    ASSERT_EQ(ev.Ended.size(), 1u);
    EXPECT_EQ(waitTexts, 3);
    EXPECT_EQ(FileCrc(dir.StdFile("one/test3.bin")), 0x9fb123d9u);
    // A list of two names: both, whatever their case, and nothing else.
    ev = RunExtractor<TUnRAR>(archive, dir.StdFile("two"), false, [](TUnRAR& x) {
        x.ExtractFileList = {"TEST5.BIN", "test2.bin"};
    });
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(ev.Ended.size(), 2u);
    EXPECT_EQ(FileCrc(dir.StdFile("two/test5.bin")), 0xb9d155f2u);
    EXPECT_EQ(FileCrc(dir.StdFile("two/test2.bin")), 0xf166afcbu);
    EXPECT_FALSE(fs::exists(dir.StdFile("two/test6.bin")));
    // Cancel while a member is written: stopped, nothing half-written left.
    ev = RunExtractor<TUnRAR>(rar3, dir.StdFile("c"), false, [](TUnRAR& x) {
        x.OnProgress = [](TUnBase& s, const std::string&, uint8_t) { s.Cancel = true; };
    });
    EXPECT_EQ(ev.Raised, ArcErr::UserAborted);
    EXPECT_FALSE(fs::exists(dir.StdFile("c/тест.txt")));
}

// The bytes written are checked against the header's CRC (the library
// itself lets a damaged stored member through): a mismatch is bad data,
// reported to OnEnd and by name, and no file is left; the member after it
// is still extracted.
TEST(UnRarTest, CrcMismatchIsBadData) {
    TTestDir dir;
    const std::string data = "the member's own bytes, damaged on the way";
    WriteFileBytes(dir.File("good.rar"), StoredRar5({{"m.txt", data}}));
    WriteFileBytes(dir.File("bad.rar"),
                   StoredRar5({{"m.txt", data, 0x12345678}, {"after.txt", "still here"}}));
    TExtractEvents ev = RunExtractor<TUnRAR>(dir.StdFile("good.rar"), dir.StdFile("o"), false);
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("o/m.txt")), data);
    std::vector<std::string> named;
    ev = RunExtractor<TUnRAR>(dir.StdFile("bad.rar"), dir.StdFile("b"), false, [&](TUnRAR& x) {
        x.OnError = [&](TZipCommon& s, const std::string& fn, const std::string&, int code) {
            EXPECT_TRUE(s.ErrorSkipsMember);
            named.push_back(std::to_string(code) + " " + fn);
        };
    });
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(named, std::vector<std::string>{"25111 " + dir.StdFile("b/m.txt")});
    ASSERT_EQ(ev.Ended.size(), 2u);
    EXPECT_FALSE(ev.Ended[0].second);
    EXPECT_FALSE(fs::exists(dir.StdFile("b/m.txt")));
    EXPECT_EQ(ReadFileBytes(dir.File("b/after.txt")), "still here");
}

// Without "keep folder structure" a member lands flat, as from every kind;
// with it, below its stored folder.
TEST(UnRarTest, StoredFoldersOnlyWhenAsked) {
    const std::string archive = FixturePath("rar/Rar2.rar");
    if (archive.empty()) GTEST_SKIP() << "archive fixtures not found";
    TTestDir dir;
    TExtractEvents ev = RunExtractor<TUnRAR>(archive, dir.StdFile("flat"), false);
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(FileCrc(dir.StdFile("flat/test.exe")), OriginalFiles[0].second);
    EXPECT_FALSE(fs::exists(dir.StdFile("flat/exe")));
    ev = RunExtractor<TUnRAR>(archive, dir.StdFile("kept"), true);
    EXPECT_EQ(ev.Raised, 0);
    EXPECT_EQ(FileCrc(dir.StdFile("kept/exe/test.exe")), OriginalFiles[0].second);
}

// A member whose file cannot be made is reported by name with the system's
// reason and left out; the members after it still come out.
TEST(UnRarTest, AMemberThatCannotBeMadeIsSkipped) {
    TTestDir dir;
    const std::string longName(300, 'x');
    WriteFileBytes(dir.File("t.rar"),
                   StoredRar5({{longName, "too long a name"}, {"small.txt", "small"}}));
    std::vector<std::pair<std::string, int>> skipped;
    const TExtractEvents ev =
        RunExtractor<TUnRAR>(dir.StdFile("t.rar"), dir.StdFile("o"), false, [&](TUnRAR& x) {
            x.OnError = [&](TZipCommon& s, const std::string& fn, const std::string&, int code) {
                if (s.ErrorSkipsMember) skipped.push_back({fs::path(fn).filename(), s.SysError});
                EXPECT_EQ(code, ArcErr::OpenError);
            };
        });
    EXPECT_EQ(ev.Raised, 0);
    // The library's header record holds 259 bytes of the name: still too long.
    EXPECT_EQ(skipped,
              (std::vector<std::pair<std::string, int>>{{longName.substr(0, 259), ENAMETOOLONG}}));
    EXPECT_EQ(ReadFileBytes(dir.File("o/small.txt")), "small");
}
