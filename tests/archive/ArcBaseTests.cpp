// The shared pieces of the archive readers: checksums, error texts, the
// member filter, output naming, progress steps and the small helpers.
#include "archive/ArcBase.h"
#include "archive/Crc.h"

#include "support/TestFiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opens up the shared extraction steps for the test.
class TTestUnBase : public TUnBase {
public:
    using TUnBase::BeginMember;
    using TUnBase::CloseMemberOutput;
    using TUnBase::MemberSkipped;
    using TUnBase::OpenMemberOutput;
    using TUnBase::WantMember;
    using TUnBase::WriteOutput;
};
} // namespace

// Crc32 on one buffer and UpdateCrc32 fed in two parts must agree, and both tables are checked at
// entry 1, so a change to the polynomial or bit order fails here.
TEST(ArcCrc, CheckValues) {
    const char* check = "123456789";
    EXPECT_EQ(Crc32(check, 9), 0xCBF43926u);
    EXPECT_EQ(Crc16(check, 9), 0xBB3Du);
    EXPECT_EQ(Crc32("", 0), 0u);
    // Feeding in pieces gives the same register.
    uint32_t r = UpdateCrc32(Crc32Start, check, 4);
    // The second part carries on from the first part's register. Crc32 returns the complement of
    // the final register, so a caller feeding pieces must invert it itself, as the next line does.
    r = UpdateCrc32(r, check + 4, 5);
    EXPECT_EQ(~r, 0xCBF43926u);
    EXPECT_EQ(Crc32Table()[1], 0x77073096u);
    EXPECT_EQ(Crc16Table()[1], 0xC0C1u);
}

TEST(ArcErrors, TextsAndUnknown) {
    struct {
        int code;
        const char* text;
    } cases[] = {
        {25108, "Bad file header"},
        {25111, "Invalid code encountered"},
        {25135, "Error reading file or unexpected end of file"},
        {25145, "Inconsistent local header"},
        {25171, "OnRead event not assigned"},
        {25903, "Next volume in set"},
        {26999, "Nothing to do"},
    };
    // Each listed code must map to its exact text.
    for (auto& c : cases)
        EXPECT_STREQ(ArcErrorText(c.code), c.text) << c.code;
    // A code with no text gives a null pointer from ArcErrorText, while ArcErrorMessage falls back
    // to "Unknown error".
    EXPECT_EQ(ArcErrorText(25101), nullptr);
    EXPECT_EQ(ArcErrorMessage(12345), "Unknown error");
    // An E_RAISE built from the enum carries both the text, through what(), and the numeric code.
    E_RAISE e(ArcErr::NothingToDo);
    EXPECT_STREQ(e.what(), "Nothing to do");
    EXPECT_EQ(e.Code(), 26999);
}

TEST(ArcErrors, RaiseFiresOnErrorThenThrowsNoticeOnlyFires) {
    TZipCommon c;
    std::vector<int> codes;
    std::string fn, vol;
    c.OnError = [&](TZipCommon&, const std::string& f, const std::string& v, int code) {
        codes.push_back(code);
        fn = f;
        vol = v;
    };
    // DoError only reports to OnError and returns normally; RaiseError reports with the same file,
    // volume and code and then throws.
    c.DoError("a.arj", "0", ArcErr::SkippedFile);
    EXPECT_EQ(codes, std::vector<int>{26900});
    try {
        c.RaiseError("x.zip", "vol", ArcErr::HeaderIdError);
        FAIL() << "no exception";
    } catch (const E_RAISE& e) {
        EXPECT_EQ(e.Code(), 25137);
        EXPECT_STREQ(e.what(), "Header ID error");
    }
    // OnError ran before the throw, so the last code and names recorded are the raised ones.
    EXPECT_EQ(codes.back(), 25137);
    EXPECT_EQ(fn, "x.zip");
    EXPECT_EQ(vol, "vol");
}

// Matching ignores case. A mask without a folder part is tested against the file name after the
// last separator of either kind.
TEST(ArcBase, MatchesFileSpecTable) {
    struct {
        const char* name;
        const char* fileSpec;
        bool match;
    } cases[] = {
        {"README", "*.*", true},
        {"a.txt", "A.T?T", true},
        {"a.txt", "*.doc", false},
        {"dir\\sub\\a.txt", "*.TXT", true},
        // A mask with a folder part matches the stored path whole, either
        // separator; a leading "\" or ".\" stands for the archive's root.
        {"dir/sub/a.txt", "dir\\sub\\*.txt", true},
        {"dir/sub/a.txt", "sub/*.txt", false},
        {"a/readme.txt", "docs\\readme.txt", false},
        {"docs/readme.txt", "DOCS\\README.TXT", true},
        {"readme.txt", "\\README.TXT", true},
        {"./readme.txt", "\\readme.txt", true},
        {"a/readme.txt", "\\readme.txt", false},
        {"docs/README", "docs/*.*", true},
        {"dir\\", "*.*", false}, // folder part without a file name
        {"", "*", true},
        {"", "a", false},
        {"abc", "", false},
        {"*", "", true},
        {"FILE_ID.DIZ", "file_id.diz", true},
        {"file_id.diz", "FILE_ID.DI", false},
        {"a.txt", "a.txt*", true}, // trailing star on the longer side
        {"a.t?t", "A.TXT", true},  // '?' on either side
        {"name.", "NAME", true},   // trailing '.' removed
        {"x.tar.gz", "*.gz", true},
        // "*.*", the lister's own mask, with names that end in a '.'.
        {"abc.", "*.*", false},
        {"dir/abc.", "*.*", false},
        {"a.b.", "*.*", true},
        {".", "*.*", true},
        {"", "*.*", true},
        {"dir/.hidden", "*.*", true},
        {"a*b.", "*.*", true},
        {"?", "*.*", true},
        {"x/", "*.*", false},
        {"x.tar.gz", "*.tar", false},
    };
    // Each row is checked in both directions of a mismatch, and the message names both strings.
    for (auto& c : cases)
        EXPECT_EQ(MatchesFileSpec(c.name, c.fileSpec), c.match) << c.name << " vs " << c.fileSpec;
}

// A 2000-character name against 200 star-and-letter pairs ending in a letter the name lacks. A
// matcher that retries every split of every star would take too long; the test only checks the
// result and relies on the runner's time limit.
TEST(ArcBase, MatchesFileSpecHostileStarsStayFast) {
    std::string name(2000, 'a');
    std::string fileSpec;
    for (int i = 0; i < 200; ++i)
        fileSpec += "*a";
    fileSpec += "b";
    EXPECT_FALSE(MatchesFileSpec(name, fileSpec));
}

TEST(ArcBase, PropertiesClampAndNormalise) {
    TZipCommon c;
    // The comment buffer size is clamped to the range 0 to 32767.
    c.SetZipCmntBufSize(40000);
    EXPECT_EQ(c.ZipCmntBufSize(), 32767);
    c.SetZipCmntBufSize(-5);
    EXPECT_EQ(c.ZipCmntBufSize(), 0);
    // Forward slashes in the mask become backslashes.
    c.SetFileSpec("sub/dir/*.TXT"); // the folder part is kept: it names a place
    EXPECT_EQ(c.FileSpec(), "sub\\dir\\*.TXT");
    // An empty mask becomes "*.*" once Loaded() runs.
    c.SetFileSpec("");
    c.Loaded();
    EXPECT_EQ(c.FileSpec(), "*.*");
    EXPECT_EQ(c.ArcType(), TArcType::NA);
    // A path that does not exist is not kept, and the type stays NA.
    c.SetArchiveFile("/nonexistent/file.zip");
    EXPECT_EQ(c.ArchiveFile(), "");
    EXPECT_EQ(c.ArcType(), TArcType::NA);
}

TEST(ArcBase, MakeOutputNameNeverLeavesExtractDir) {
    TUnBase u;
    // The extract folder gets forward slashes and one trailing slash.
    u.SetExtractDir("/out\\here");
    EXPECT_EQ(u.ExtractDir(), "/out/here/");
    // Without stored folders only the last name part is kept. With them, "." and ".." parts,
    // roots, drive letters and share prefixes are dropped rather than resolved, as "a/./b/../c"
    // giving "a/b/c" shows. A name that ends in a separator, or is only "..", gives an empty
    // result.
    struct {
        const char* stored;
        bool storedDirs;
        const char* expected;
    } cases[] = {
        {"a.txt", false, "/out/here/a.txt"},
        {"dir\\sub/a.txt", false, "/out/here/a.txt"},
        {"dir\\sub/a.txt", true, "/out/here/dir/sub/a.txt"},
        {"../../etc/passwd", true, "/out/here/etc/passwd"},
        {"..\\..\\evil.exe", true, "/out/here/evil.exe"},
        {"/etc/passwd", true, "/out/here/etc/passwd"},
        {"\\\\server\\share\\x", true, "/out/here/server/share/x"},
        {"C:\\Windows\\x.dll", true, "/out/here/Windows/x.dll"},
        {"C:x.dll", true, "/out/here/x.dll"},
        {"a/./b/../c", true, "/out/here/a/b/c"},
        {"..", true, ""},
        {"../", false, ""},
        {"dir/", true, ""},
        {"..", false, ""},
    };
    for (auto& c : cases) {
        u.UseStoredDirs = c.storedDirs;
        EXPECT_EQ(u.MakeOutputName(c.stored), c.expected) << c.stored;
    }
    // An empty stored name leaves OutputName empty.
    u.MakeOutputName("");
    EXPECT_EQ(u.OutputName, "");
}

TEST(ArcBase, ProgressDueSteps) {
    // Twenty: events at 20, 40, 60, 80 and 100 percent only.
    std::vector<int> seen;
    int last = 0; // the extractors start each member at 0
    // done runs 1, 8, 15 and so on. 204 is the first value at or past 20 percent, 400 gives 40,
    // 603 gives 60 and 806 gives 80. The loop stops at 995 (99 percent), so the final call with
    // 1000 supplies 100.
    for (int done = 1; done <= 1000; done += 7) {
        if (ProgressDue(false, 20, last, 1000, done)) seen.push_back(last);
    }
    if (ProgressDue(false, 20, last, 1000, 1000)) seen.push_back(last);
    EXPECT_EQ(seen, (std::vector<int>{20, 40, 60, 80, 100}));
    last = -1;
    // A total of zero never reports.
    EXPECT_FALSE(ProgressDue(false, 10, last, 0, 5));
    // With true as the first argument, 33 of 100 is reported and stored in last, and the same
    // value again is not reported.
    EXPECT_TRUE(ProgressDue(true, 10, last, 100, 33));
    EXPECT_EQ(last, 33);
    EXPECT_FALSE(ProgressDue(true, 10, last, 100, 33)); // unchanged
    TUnBase u;
    u.ProgressNotify = TProgressNotify::TwentyFive;
    EXPECT_EQ(u.ProgressStep(), 25);
}

TEST(ArcBase, OctalAndNames) {
    EXPECT_EQ(OctalToInt("0000644 "), 0644);
    EXPECT_EQ(OctalToInt(""), 0);
    // Spaces and characters that are not octal digits are skipped, leaving digits 1, 2 and 3.
    EXPECT_EQ(OctalToInt(" 1 2x9 3"), 0123);
    // Forty sevens overflow, so the result saturates at INT64_MAX.
    EXPECT_EQ(OctalToInt(std::string(40, '7')), INT64_MAX);
    EXPECT_EQ(AddBackslash("a"), "a\\");
    EXPECT_EQ(AddBackslash("a\\"), "a\\");
    EXPECT_EQ(SlashToBackslash("a/b/c"), "a\\b\\c");

    int counter = 0;
    // The extension is replaced by its first letter, in its own case, and a two-digit counter.
    // From 100 on the counter takes all three places, and past 999 the result is empty. Each call
    // increments the counter.
    EXPECT_EQ(NextVolumeName("/x/set.ARJ", counter), "/x/set.A01");
    EXPECT_EQ(counter, 1);
    counter = 9;
    EXPECT_EQ(NextVolumeName("/x/set.arj", counter), "/x/set.a10");
    counter = 99;
    EXPECT_EQ(NextVolumeName("/x/set.arj", counter), "/x/set.100");
    counter = 998;
    EXPECT_EQ(NextVolumeName("/x/set.arj", counter), "/x/set.999");
    EXPECT_EQ(NextVolumeName("/x/set.arj", counter), "");
    counter = 0;
    // A name without an extension gets ".A01", even when its folder name contains a dot.
    EXPECT_EQ(NextVolumeName("/x.d/set", counter), "/x.d/set.A01");
    // A walk from a later volume goes on to the one after it.
    const struct {
        const char *Path, *Next;
    } walks[] = {{"/x/set.arj", "/x/set.a01"},
                 {"/x/set.A01", "/x/set.A02"},
                 {"/x/set.a10", "/x/set.a11"},
                 {"/x/set.100", "/x/set.101"},
                 {"/x/set.999", ""},
                 {"/x/set.A00", "/x/set.A01"},
                 {"/x/set.099", "/x/set.A01"},
                 {"/x/set.a1x", "/x/set.a01"},
                 {"/x.a01/set", "/x.a01/set.A01"}};
    // VolumeNumberOf reads the number from a volume extension. Extensions not taken as a later
    // volume, such as .arj, .A00, .099 and .a1x, go on to 01.
    for (const auto& w : walks) {
        int from = VolumeNumberOf(w.Path);
        EXPECT_EQ(NextVolumeName(w.Path, from), w.Next) << w.Path;
    }
}

TEST(ArcBase, DosDateTimes) {
    // 2021-03-04 05:06:08
    const uint32_t dos = ((41u << 9 | 3u << 5 | 4u) << 16) | (5u << 11 | 6u << 5 | 4u);
    TDateTime dt = DosDateTimeToDateTime(dos);
    EXPECT_EQ(FormatDateTime(dt), "2021-03-04 05:06:08");
    EXPECT_EQ(DateTimeToDosDateTime(dt), dos);
    // Zero, and a packed date with month 13, both decode to the epoch. Packing the small value
    // 100.0 gives the same result as packing the epoch.
    EXPECT_EQ(DosDateTimeToDateTime(0), DosEpochDateTime);
    EXPECT_EQ(FormatDateTime(DosEpochDateTime), "1980-01-01 00:00:00");
    // Month 13 is not a date.
    EXPECT_EQ(DosDateTimeToDateTime((41u << 9 | 13u << 5 | 4u) << 16), DosEpochDateTime);
    EXPECT_EQ(DateTimeToDosDateTime(100.0), DateTimeToDosDateTime(DosEpochDateTime));
}

TEST(ArcBase, ExtractionStepsWriteBelowTheFolderOnly) {
    TTestDir dir;
    // The file's leading bytes are enough for ArcType to report ZIP; the rest is filler.
    const std::string arc = dir.Write("a.bin", QByteArray("PK\x03\x04 dummy", 10)).toStdString();
    TTestUnBase u;
    u.SetArchiveFile(arc);
    EXPECT_EQ(u.ArcType(), TArcType::ZIP);
    u.SetExtractDir(dir.StdFile("out"));
    u.UseStoredDirs = true;
    // A link placed where a member's folder would go is not followed.
    ASSERT_EQ(::mkdir(dir.StdFile("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.StdFile("outside").c_str(), 0755), 0);
    // out/link points at a sibling folder, so a stored "link/x.txt" would write outside out if the
    // link were followed.
    ASSERT_EQ(::symlink(dir.StdFile("outside").c_str(), dir.StdFile("out/link").c_str()), 0);
    std::vector<int> codes;
    u.OnError = [&](TZipCommon&, const std::string&, const std::string&, int code) {
        codes.push_back(code);
    };
    // The member is reported and skipped; the extraction goes on.
    ASSERT_TRUE(u.WantMember("link/x.txt", 0));
    // The steps run in order: WantMember, BeginMember, OpenMemberOutput, WriteOutput, then
    // CloseMemberOutput with a packed DOS date.
    ASSERT_TRUE(u.BeginMember());
    u.OpenMemberOutput();
    EXPECT_TRUE(u.MemberSkipped());
    EXPECT_EQ(codes, std::vector<int>{ArcErr::OpenError}); // the error reaches OnError
    // Writing to a skipped member reports success but discards the data.
    EXPECT_TRUE(u.WriteOutput("dropped", 7));
    EXPECT_FALSE(QFileInfo::exists(dir.File("outside/x.txt")));
    ASSERT_TRUE(u.WantMember("sub/x.txt", 0));
    ASSERT_TRUE(u.BeginMember());
    u.OpenMemberOutput();
    EXPECT_TRUE(u.WriteOutput("hello", 5));
    u.CloseMemberOutput(((41u << 9 | 3u << 5 | 4u) << 16));
    EXPECT_EQ(ReadAll(dir.File("out/sub/x.txt")), QByteArray("hello"));
    // WantMember returns false for these two attribute values, so such entries are never
    // extracted.
    EXPECT_FALSE(u.WantMember("folder", 0x10));
    EXPECT_FALSE(u.WantMember("label", 0x08));
}
