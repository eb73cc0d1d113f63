// Criteria preparation and the record tests, on records built in memory.
#include "results/SearchCriteria.h"
#include "core/CatalogTestSupport.h"
#include "core/Utils.h"

#include <gtest/gtest.h>

namespace {

// Packs a date and time into the DOS form kept in Modified; the hour defaults to noon, so a case
// given only a date falls in mid-day.
uint32_t Dos(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return PackDosDateTime({y, mo, d, h, mi, s});
}

struct TFixture {
    TCatalogTree T;
    TTreeNode* CatNode = T.NewCatalog("Cat");
    TTreeNode* DiskNode = T.AddDisk(CatNode, "Disk");
    // Folder sizes are kept times 10000; this folder holds 5000 bytes.
    TTreeNode* FolderNode = T.AddFolder(DiskNode, "Docs", 5000LL * 10000);

    // Each call adds a new file to the same folder, so a name may appear in more than one case.
    TFileRecord* File(const std::string& name, int32_t size = 0, uint32_t modified = 0) {
        TFileRecord* f = TCatalogTree::AddFile(FolderNode, name, "", size);
        f->Modified = modified;
        return f;
    }
    // CheckCriteriaValues must accept the input with an empty message before the criteria are
    // prepared and one file is matched within the catalog of CatNode.
    bool Match(TCriteriaInput in, const TFileRecord* f) {
        EXPECT_EQ(CheckCriteriaValues(in), QString());
        const TSearchCriteria c = PrepareCriteria(in);
        TRecordMatcher m(c);
        m.SetCatalog(Cat(CatNode));
        return m.MatchFile(f);
    }
};

TCriteriaInput ByName(uint8_t mode, const QString& text) {
    TCriteriaInput in;
    in.ByName = true;
    in.NameMode = mode;
    in.NameText = text;
    return in;
}

TEST(SearchCriteria, NameModes) {
    TFixture fx;
    struct TCase {
        uint8_t Mode;
        const char* Text;
        const char* Name;
        bool Hit;
    } cases[] = {
        {nmPart, "port", "Report.TXT", true},
        {nmPart, "PORT", "report.txt", true},
        {nmPart, "xyz", "report.txt", false},
        {nmMask, "*.TXT", "A.B.TXT", true}, // backtracking
        {nmMask, "*.txt", "a.b.txt", true},
        {nmMask, "r?port.*", "report.txt", true},
        {nmMask, "*.doc", "report.txt", false},
        {nmMask, "*.", "README", true}, // a name without "." ends in one for "*."
        {nmMask, "RE*.", "README", true},
        {nmMask, "*S*", "\xC5\xBF", true}, // long s: "S" only after upper casing
        {nmExact, "report.txt", "REPORT.TXT", true},
        {nmExact, "report", "report.txt", false},
        // "txt, doc": the second piece begins with a blank.
        {nmExtension, "txt, doc", "a.TXT", true},
        {nmExtension, "txt, doc", "a.doc", false},
        {nmExtension, "txt", "txt", false}, // no full stop
        {nmExtension, "gz", "a.tar.gz", true},
        {nmPart, "ÄRGER", "das ärgernis", true}, // locale upper case beyond ASCII
    };
    // Each case gets a fresh file; mode, text and name are streamed so a failing row can be found.
    for (const TCase& c : cases)
        EXPECT_EQ(fx.Match(ByName(c.Mode, QString::fromUtf8(c.Text)), fx.File(c.Name)), c.Hit)
            << int(c.Mode) << " " << c.Text << " " << c.Name;

    // With NameCaseSensitive set, "Port" matches only where the name holds that exact casing.
    TCriteriaInput caseSensitive = ByName(nmPart, "Port");
    caseSensitive.NameCaseSensitive = true;
    EXPECT_TRUE(fx.Match(caseSensitive, fx.File("RePort")));
    EXPECT_FALSE(fx.Match(caseSensitive, fx.File("REPORT")));

    // File-type mode ignores NameText and reads its extensions from a list with each entry
    // followed by \x01; the upper-case ".JPEG" still matches, while "photo.jp" fails since ".jp"
    // is only a prefix of ".jpg".
    TCriteriaInput fileType = ByName(nmFileType, {});
    fileType.FileTypeExtensions = QStringLiteral(".jpg\x01.jpeg\x01");
    EXPECT_TRUE(fx.Match(fileType, fx.File("photo.JPEG")));
    EXPECT_FALSE(fx.Match(fileType, fx.File("photo.jp")));
}

// The quick look for the mask's literals in order must never turn away a
// name the full match takes: every mask against every name, against the
// full match alone.
TEST(SearchCriteria, MaskLiteralsLookedForInOrderAgreeWithTheFullMatch) {
    TFixture fx;
    const char* const masks[] = {"*_1234*.dat", "*5?7*.dat", "file_9*.dat", "*.",    "*.*",
                                 "re*.",        "a?c",       "?*",          "*ab?",  "ab*ab",
                                 "*a*a*a",      "???",       "?a*b?",       "*.TXT", "a*",
                                 "*b",          "ab",        "?.?*",        "x*y*x", "*ab*ab*"};
    const char* const names[] = {"file_1234.dat",
                                 "file_91234.DAT",
                                 "file_507.dat",
                                 "file_5.7.dat",
                                 "file_9.dat",
                                 "file_9",
                                 "README",
                                 "re.adme",
                                 "abc",
                                 "a.c",
                                 "ac",
                                 "abab",
                                 "ab",
                                 "aba",
                                 "aaa",
                                 "",
                                 "a",
                                 "xyx",
                                 "xy",
                                 "a.b.txt",
                                 ("\xC5\xBF"
                                  "ab")};
    // Every mask meets every name: 20 masks × 21 names, 420 pairs.
    for (const char* mask : masks)
        for (const char* name : names) {
            // The reference, MatchesWildcard, is given the mask upper-cased, while the matcher
            // under test gets the mask as typed.
            const QString upper = QString::fromUtf8(mask).toUpper();
            EXPECT_EQ(fx.Match(ByName(nmMask, QString::fromUtf8(mask)), fx.File(name)),
                      MatchesWildcard(QString::fromUtf8(name), upper))
                << mask << " " << name;
        }
}

TEST(SearchCriteria, AttributesAndSearchType) {
    TFixture fx;
    TFileRecord* hidden = fx.File("x.dat");
    // This attribute value is what AttrHidden tests for, as the checks below show.
    hidden->Attributes = 0x02;
    TCriteriaInput in = ByName(nmPart, "nomatch");
    in.AttrHidden = asSet;
    EXPECT_FALSE(fx.Match(in, hidden)); // all conditions: the name fails
    in.SearchType = 1;
    EXPECT_TRUE(fx.Match(in, hidden)); // at least one: the attribute passes
    in.AttrHidden = asClear;
    EXPECT_FALSE(fx.Match(in, hidden));
}

TEST(SearchCriteria, SizeValues) {
    QString value = QStringLiteral("1.5");
    int unit = 1;
    // 1.5 in unit 1 becomes 1.5 × 1024 = 1536 bytes; the text and the unit are rewritten to that
    // byte count and unit 0.
    EXPECT_EQ(GetSizeValue(value, unit), 1536);
    EXPECT_EQ(value, QStringLiteral("1536"));
    EXPECT_EQ(unit, 0);
    value = QStringLiteral("5");
    unit = 3;
    // 5 in unit 3 is 5 × 2^30 = 5,368,709,120, above 32 bits, and it comes back whole.
    EXPECT_EQ(GetSizeValue(value, unit), 5LL << 30); // no longer -1 beyond 32 bits

    TFixture fx;
    // 0xFFFFFFFF in the signed 32-bit size field is -1 if read signed; read unsigned it is just
    // under 4 GiB, larger than 3 in unit 3, that is 3 GiB.
    TFileRecord* big = fx.File("big", int32_t(0xFFFFFFFFu)); // 4 GiB or more
    TCriteriaInput in;
    in.BySize = true;
    in.SizeMode = smLarger;
    in.SizeValue1 = QStringLiteral("3");
    in.SizeUnit1 = 3;
    EXPECT_TRUE(fx.Match(in, big)); // read unsigned, not as a negative size
    in.SizeMode = smBetween;
    in.SizeValue1 = QStringLiteral("100");
    in.SizeUnit1 = 0;
    in.SizeValue2 = QStringLiteral("200");
    // Between includes both ends: 100 and 200 pass, 201 does not.
    EXPECT_TRUE(fx.Match(in, fx.File("a", 100)));
    EXPECT_TRUE(fx.Match(in, fx.File("b", 200)));
    EXPECT_FALSE(fx.Match(in, fx.File("c", 201)));
    in.SizeMode = smEqual;
    in.SizeAllowTolerance = true;
    in.SizeTolerance = QStringLiteral("10");
    // Equal to 100 with a tolerance of 10 takes 90 to 110: 110 passes and 111 fails.
    EXPECT_TRUE(fx.Match(in, fx.File("d", 110)));
    EXPECT_FALSE(fx.Match(in, fx.File("e", 111)));

    // A value with trailing letters is refused by CheckCriteriaValues before any matching.
    in.SizeValue1 = QStringLiteral("12abc");
    EXPECT_NE(CheckCriteriaValues(in), QString());
}

TEST(SearchCriteria, Dates) {
    TFixture fx;
    TCriteriaInput in;
    in.ByDate = true;
    // DateKind 2 compares against the Modified value each fixture file carries.
    in.DateKind = 2;
    in.Date1 = QDate(2020, 1, 30);
    struct TCase {
        uint8_t Mode;
        int Tolerance;
        uint32_t Value;
        bool Hit;
    } cases[] = {
        {dmOn, 0, Dos(2020, 1, 30, 0, 0, 0), true},
        {dmOn, 0, Dos(2020, 1, 30, 15, 30), true}, // the whole day
        {dmOn, 0, Dos(2020, 1, 30, 23, 59, 58), true},
        {dmOn, 0, Dos(2020, 1, 31, 0, 0, 0), false},
        {dmOn, 0, Dos(2020, 1, 29, 23, 59, 58), false},
        // Five days across the end of the month: February 4th, not a day 35.
        {dmOn, 5, Dos(2020, 2, 4, 20), true},
        {dmOn, 5, Dos(2020, 2, 5, 1), false},
        {dmOn, 5, Dos(2020, 1, 25, 1), true},
        {dmBefore, 0, Dos(2020, 1, 29, 23), true},
        {dmBefore, 0, Dos(2020, 1, 30, 1), false},
        {dmBefore, 2, Dos(2020, 1, 31, 23), true}, // the bound moves two days later
        {dmAfter, 0, Dos(2020, 1, 30, 1), true},
        {dmAfter, 0, Dos(2020, 1, 29, 23), false},
    };
    // A tolerance widens the day by that many days on each side: with 5, January 30 covers January
    // 25 through February 4, so February 4 at 20:00 passes and February 5 at 01:00 fails.
    for (const TCase& c : cases) {
        in.DateMode = c.Mode;
        in.DateAllowTolerance = c.Tolerance > 0;
        in.DateTolerance = c.Tolerance;
        EXPECT_EQ(fx.Match(in, fx.File("f", 0, c.Value)), c.Hit)
            << int(c.Mode) << " " << c.Tolerance << " " << std::hex << c.Value;
    }
    // Between takes both dates as whole days: February 2 at 22:00 is inside, February 3 at
    // midnight is not.
    in.DateMode = dmBetween;
    in.DateAllowTolerance = false;
    in.Date2 = QDate(2020, 2, 2);
    EXPECT_TRUE(fx.Match(in, fx.File("f", 0, Dos(2020, 2, 2, 22))));
    EXPECT_FALSE(fx.Match(in, fx.File("f", 0, Dos(2020, 2, 3, 0))));

    // An archive member has only a modification time: a created date is no
    // condition for it, so with "all conditions" it passes.
    in.DateKind = 1;
    TFileRecord* member = fx.File("m");
    member->KindFlags |= kfArchive;
    EXPECT_TRUE(fx.Match(in, member));

    in.Date2 = QDate(2021, 2, 30); // does not exist
    EXPECT_NE(CheckCriteriaValues(in), QString());

    // A time condition looks only at the time of day: 09:30 lies between 09:00 and 10:00, while
    // 10:00:02 is past the upper bound.
    TCriteriaInput time;
    time.ByDate = true;
    time.TimeKind = 2;
    time.TimeMode = dmBetween;
    time.Time1 = QTime(9, 0);
    time.Time2 = QTime(10, 0);
    EXPECT_TRUE(fx.Match(time, fx.File("t", 0, Dos(2001, 5, 5, 9, 30))));
    EXPECT_FALSE(fx.Match(time, fx.File("t", 0, Dos(2001, 5, 5, 10, 0, 2))));
}

TEST(SearchCriteria, DescriptionsAndCategories) {
    TFixture fx;
    // Categories pair a name with a number, and a file's CategoryFlags hold that number: "Text" is
    // 7, "Music" is 1.
    Cat(fx.CatNode)->Categories = {{"Music", 1}, {"Text", 7}};
    SetRecordText(Cat(fx.CatNode)->FlagNames[1], "Important");
    TFileRecord* described = fx.File("d");
    SetRecordText(described->Description, "Holiday, photos.\r\nfrom Rome");
    TFileRecord* plain = fx.File("p");

    TCriteriaInput in;
    in.ByDescription = true;
    in.DescText = QStringLiteral("photos from");
    // The description's line break and punctuation fall between the two words, and the match still
    // holds.
    EXPECT_TRUE(fx.Match(in, described)); // blanks, commas, stops, breaks ignored
    EXPECT_FALSE(fx.Match(in, plain));
    // DescMode 1 marks the criteria as description-only and still needs the words; DescMode 3
    // clears that mark and lets a file without a description pass.
    in.DescMode = 1;
    EXPECT_TRUE(PrepareCriteria(in).DescriptionOnly);
    EXPECT_FALSE(fx.Match(in, plain));
    in.DescMode = 3;
    EXPECT_TRUE(fx.Match(in, plain));
    EXPECT_FALSE(PrepareCriteria(in).DescriptionOnly);

    TCriteriaInput cat;
    cat.ByCategory = true;
    cat.CheckedCategories = {QStringLiteral("Text")};
    cat.CheckedFlags = {QStringLiteral("Important")};
    TFileRecord* text = fx.File("t");
    text->CategoryFlags = 7;
    TFileRecord* flagged = fx.File("f");
    flagged->CategoryFlags = 3 | UserFlag2; // category 3 has no entry: found by its flag
    TFileRecord* music = fx.File("m");
    music->CategoryFlags = 1;
    EXPECT_TRUE(fx.Match(cat, text));
    EXPECT_TRUE(fx.Match(cat, flagged));
    // Category 1 is "Music", which was not checked, and the file has no checked flag.
    EXPECT_FALSE(fx.Match(cat, music));
    EXPECT_FALSE(fx.Match(cat, plain));
}

TEST(SearchCriteria, FoldersAndDisks) {
    TFixture fx;
    Disk(fx.DiskNode)->TotalClusters = 100;
    Disk(fx.DiskNode)->SectorsPerCluster = 8;
    Disk(fx.DiskNode)->BytesPerSector = 512; // 409,600 bytes
    TCriteriaInput in;
    in.BySize = true;
    in.SizeMode = smBetween;
    in.SizeValue1 = QStringLiteral("4000");
    in.SizeValue2 = QStringLiteral("500000");
    TSearchCriteria c = PrepareCriteria(in);
    TRecordMatcher m(c);
    EXPECT_TRUE(m.MatchFolder(fx.FolderNode)); // 5000 bytes, kept x 10000
    EXPECT_TRUE(m.MatchDisk(fx.DiskNode));     // without "by Categories"
    // An upper bound of 4999 leaves the 5000-byte folder outside.
    in.SizeValue2 = QStringLiteral("4999");
    c = PrepareCriteria(in);
    EXPECT_FALSE(TRecordMatcher(c).MatchFolder(fx.FolderNode));

    // A disk needs a passed condition; a folder with no condition that
    // applies passes.
    TCriteriaInput created;
    created.ByDate = true;
    created.DateKind = 1;
    created.Date1 = QDate(2000, 1, 1);
    // Marked as archives, neither folder nor disk has a created date the condition could apply to.
    Folder(fx.FolderNode)->KindFlags |= kfArchive;
    Disk(fx.DiskNode)->KindFlags |= kfArchive;
    c = PrepareCriteria(created);
    TRecordMatcher m2(c);
    EXPECT_TRUE(m2.MatchFolder(fx.FolderNode));
    EXPECT_FALSE(m2.MatchDisk(fx.DiskNode));

    // A name part matches the disk "Disk" regardless of case.
    TCriteriaInput name = ByName(nmPart, "dis");
    c = PrepareCriteria(name);
    EXPECT_TRUE(TRecordMatcher(c).MatchDisk(fx.DiskNode));
}

} // namespace
