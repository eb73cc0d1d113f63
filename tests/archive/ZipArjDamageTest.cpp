// ZIP directories and ARJ headers with one field damaged: the listing and
// the extraction stop at the same place, give the same members, and each
// says why it stopped or what it left out, so that neither hands over less
// than the archive holds without a word. Judged by the damage sweep's own
// outcome (what arclist lists and arcextract -k writes, and the first code
// each gives that a scan or a failed run would show).
#include "ArcTestSupport.h"

#include "InflateTestTools.h"
#include "archive/Extractors.h"
#include "support/TestFiles.h"
#include "support/TestZip.h"
#include "sweep/DamageCheck.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TNames = std::vector<std::string>;

struct TExpected {
    TNames Listed;
    int ListingCode = 0;
    TNames Written;
    int ExtractionCode = 0;
};

void ExpectOutcome(const std::string& archive, const TTestDir& dir, const TExpected& e) {
    const TArchiveOutcome o = RunArchive(archive, dir.StdFile("out"), true);
    EXPECT_EQ(o.ListedNames, e.Listed);
    EXPECT_EQ(o.ListingCode, e.ListingCode);
    EXPECT_FALSE(o.ListingRaised);
    EXPECT_EQ(o.WrittenPaths, e.Written);
    EXPECT_EQ(o.ExtractionCode, e.ExtractionCode);
}

void PutLE(std::string& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Where the n-th central header starts, and where the end record does.
size_t CentralHeader(const std::string& zip, int n) {
    size_t at = zip.find("PK\x01\x02");
    for (; n > 0 && at != std::string::npos; --n)
        at = zip.find("PK\x01\x02", at + 4);
    return at;
}

size_t EndRecord(const std::string& zip) {
    return zip.rfind("PK\x05\x06");
}

// Central header fields.
constexpr size_t CenVersionMade = 4, CenExtraLength = 30, CenCommentLength = 32,
                 CenExternalAttr = 38, EndEntries = 10;

} // namespace

// Damage in the central directory, and sound directories beside it that
// must stay silent.
TEST(ZipArjDamageTest, ZipDirectoryDamageIsSaidByListingAndExtractionAlike) {
    const std::vector<TTestZipMember> members = {
        {"a.txt", "alpha"}, {"b.txt", "bravo"}, {"c.txt", "charlie"}};
    const TNames all = {"a.txt", "b.txt", "c.txt"};
    const TNames onlyA = {"a.txt"};
    const TNames aAndC = {"a.txt", "c.txt"};
    using TDamage = std::function<void(std::string&)>;
    const struct {
        const char* What;
        TDamage Damage;
        TExpected Expected;
    } cases[] = {
        {"sound", [](std::string&) {}, {all, 0, all, 0}},
        // The walk cannot know where the next entry starts.
        {"a comment length that runs past the directory",
         [](std::string& z) { PutLE(z, CentralHeader(z, 1) + CenCommentLength, 0xFF00, 2); },
         {onlyA, ArcErr::ReadError, onlyA, ArcErr::ReadError}},
        {"an extra length that leaves less than a header before the end record",
         [](std::string& z) {
             const size_t at = CentralHeader(z, 0);
             PutLE(z, at + CenExtraLength, EndRecord(z) - (at + 46 + 5) - 10, 2);
         },
         {onlyA, ArcErr::ReadError, onlyA, ArcErr::BadFileHeader}},
        {"an end record that promises more entries than there are",
         [](std::string& z) { PutLE(z, EndRecord(z) + EndEntries, 5, 2); },
         {all, ArcErr::ReadError, all, ArcErr::ReadError}},
        // A member with data marked as a folder or a volume label is listed
        // as a file; the extraction, which passes folders and labels by,
        // names it as left out.
        {"a member with data marked as a folder",
         [](std::string& z) { PutLE(z, CentralHeader(z, 1) + CenExternalAttr, 0x30, 4); },
         {all, 0, aAndC, ArcErr::BadFileHeader}},
        {"a member with data marked as a volume label",
         [](std::string& z) { PutLE(z, CentralHeader(z, 1) + CenExternalAttr, 0x28, 4); },
         {all, 0, aAndC, ArcErr::BadFileHeader}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTestDir dir;
        std::string zip = MakeTestZip(members);
        c.Damage(zip);
        WriteFileBytes(dir.File("t.zip"), zip);
        ExpectOutcome(dir.StdFile("t.zip"), dir, c.Expected);
    }

    // An empty file made on Unix, whose attribute byte says folder while
    // its mode says regular file; and, silent, a folder entry and an empty
    // volume label as archivers write them.
    const struct {
        const char* What;
        const char* Name;
        uint8_t MadeBy;
        uint32_t Attributes;
        bool Lost;
    } empty[] = {
        {"an empty Unix file with folder bits", "e.txt", 3, 0x81A400FF, true},
        {"a folder entry", "d/", 3, 0x41ED0010, false},
        {"a volume label", "LABEL", 0, 0x08, false},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.What);
        TTestDir dir;
        std::string zip = MakeTestZip({{"a.txt", "alpha"}, {c.Name, ""}});
        const size_t at = CentralHeader(zip, 1);
        zip[at + CenVersionMade + 1] = char(c.MadeBy);
        PutLE(zip, at + CenExternalAttr, c.Attributes, 4);
        WriteFileBytes(dir.File("t.zip"), zip);
        const TArchiveOutcome o = RunArchive(dir.StdFile("t.zip"), dir.StdFile("out"), true);
        EXPECT_EQ(o.ListingCode, 0);
        EXPECT_EQ(o.WrittenPaths, onlyA);
        EXPECT_EQ(o.ExtractionCode, c.Lost ? ArcErr::BadFileHeader : 0);
    }
}

// The lister checks every ARJ header's CRC as the extractor does: a
// garbled name is never listed as sound, and a main header it cannot read
// is a notice, not an empty listing.
TEST(ZipArjDamageTest, ArjHeadersAreCheckedByTheListerAsByTheExtractor) {
    const std::string sample = FixturePath("arj/bla.arj");
    if (sample.empty()) GTEST_SKIP() << "the fixture arj/bla.arj is absent";
    const std::string sound = ReadFileBytes(QString::fromStdString(sample));
    // bla.arj: the main header at 0 (size at 2), test1.xml's header at 53
    // (its name at 103), test2.xml's at 150 (its name at 200).
    ASSERT_EQ(sound.substr(103, 9), "test1.xml");
    ASSERT_EQ(sound.substr(200, 9), "test2.xml");
    const TNames both = {"test1.xml", "test2.xml"};
    const TNames first = {"test1.xml"};
    const struct {
        const char* What;
        size_t Offset;
        uint8_t Value;
        TExpected Expected;
    } cases[] = {
        {"the first name", 103, 0x8B, {{}, ArcErr::HeaderCrcError, {}, ArcErr::HeaderCrcError}},
        {"the second name",
         200,
         0x75,
         {first, ArcErr::HeaderCrcError, first, ArcErr::HeaderCrcError}},
        // The extraction, which looks for a main header it can take, takes
        // the first member's and fails at the data after it.
        {"the main header's size, 0",
         2,
         0x00,
         {{}, ArcErr::BadFileHeader, {}, ArcErr::BadFileHeader}},
        // The members' own headers still check out: they are listed, and
        // they come out.
        {"a main header field",
         10,
         0x55,
         {both, ArcErr::HeaderCrcError, both, ArcErr::HeaderCrcError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTestDir dir;
        std::string bytes = sound;
        bytes[c.Offset] = char(c.Value);
        WriteFileBytes(dir.File("bla.arj"), bytes);
        ExpectOutcome(dir.StdFile("bla.arj"), dir, c.Expected);
    }
}

// A member the user chose from the catalog, which holds what the listing
// gave, lies before the damage: it comes out, and the run succeeds, as the
// damage after it takes nothing that was asked for (viewing a member of a
// damaged archive works). Of two members of the chosen name, the later
// (the newer) comes out, as in a run that takes every member. A volume
// that only members not chosen go on in is not needed.
TEST(ZipArjDamageTest, AMemberChosenBeforeTheDamageComesOutWithoutAWord) {
    struct TCase {
        std::string Name;
        std::string Bytes;
        std::string Chosen;
        std::string Content;         // empty: not checked
        std::vector<int> Codes = {}; // the notices said
    };
    std::vector<TCase> cases;
    std::string zip = MakeTestZip({{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"c.txt", "charlie"}});
    PutLE(zip, CentralHeader(zip, 1) + CenCommentLength, 0xFF00, 2);
    cases.push_back({"t.zip", zip, "a.txt", "alpha"});
    std::string twice = MakeTestZip({{"x.txt", "first"}, {"x.txt", "second"}, {"c.txt", "c"}});
    PutLE(twice, CentralHeader(twice, 2) + CenCommentLength, 0xFF00, 2);
    cases.push_back({"twice.zip", twice, "x.txt", "second"});
    // The third member's name, under its header's CRC.
    std::string arj = StoredArj({{"x.txt", "first"}, {"x.txt", "second"}, {"c.txt", "c"}});
    const size_t third = arj.rfind("c.txt");
    ASSERT_NE(third, std::string::npos);
    arj[third] = 'd';
    cases.push_back({"twice.arj", arj, "x.txt", "second"});
    if (const std::string sample = FixturePath("arj/bla.arj"); !sample.empty()) {
        std::string bytes = ReadFileBytes(QString::fromStdString(sample));
        bytes[200] = 0x75; // the second name, under its header's CRC
        cases.push_back({"bla.arj", bytes, "test1.xml", ""});
    }
    if (HaveTool("arj")) {
        // Volumes of 10000 bytes: noise.bin, after the chosen member, goes
        // on in set.a01, which is not there; it is named as passed over, as
        // every ARJ member not asked for is.
        TToolDir src;
        WriteFileBytes(src.File("first.txt"), "first");
        WriteFileBytes(src.File("noise.bin"), SampleData(30000, 7));
        RunCommand("cd " + ShellQuote(src.Path().toStdString()) +
                   " && arj a -y -m0 -v10000 set.arj first.txt noise.bin >/dev/null");
        ASSERT_TRUE(QFileInfo::exists(src.File("set.a01")));
        cases.push_back({"set.arj",
                         ReadFileBytes(src.File("set.arj")),
                         "first.txt",
                         "first",
                         {ArcErr::SkippedFile}});
    } else {
        ADD_FAILURE() << "needs arj";
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDir dir;
        const QString archive = dir.File(QString::fromStdString(c.Name));
        WriteFileBytes(archive, c.Bytes);
        std::unique_ptr<TUnBase> x = NewExtractor(DetectArchive(archive.toStdString()).Type);
        ASSERT_TRUE(x);
        std::vector<int> codes;
        x->SetArchiveFile(archive.toStdString());
        x->SetExtractDir(dir.StdFile("out"));
        x->ExtractFileList = {c.Chosen};
        x->OnError = [&codes](TZipCommon&, const std::string&, const std::string&, int code) {
            codes.push_back(code);
        };
        EXPECT_NO_THROW(x->Extract());
        EXPECT_EQ(codes, c.Codes);
        const QString out = dir.File(QString::fromStdString("out/" + c.Chosen));
        EXPECT_TRUE(QFileInfo::exists(out));
        if (!c.Content.empty()) {
            EXPECT_EQ(ReadFileBytes(out), c.Content);
        }
    }
}
