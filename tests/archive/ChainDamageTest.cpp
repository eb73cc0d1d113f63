// ZOO, LHA and BH walks end only where their format says the archive ends:
// one damaged byte that ends or thins the walk anywhere else gives a
// notice in the listing and makes the extraction fail with the same code,
// instead of passing off the members before it as the whole archive.
// Each row is a real archive (a shared fixture or a seed of the fuzz
// corpus) with one byte changed. What only looks like such an end in a
// sound archive (padding after it, a name's last byte) says nothing.
#include "ArcTestSupport.h"

#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/LhaHeader.h"
#include "archive/UnARC.h"
#include "archive/UnLHA.h"
#include "archive/UnZoo.h"
#include "support/TestFiles.h"
#include "sweep/DamageCheck.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TDamage {
    const char* What;
    const char* Sample; // below the shared fixtures' archives, or "corpus/..."
    size_t Offset;
    uint8_t Old, New;
    std::vector<std::string> Listed; // in order
    int Notice;                      // the listing's notice, 0 for none
    int Failure; // the code the extraction fails with; 0: not judged here (BH has no extractor)
};

void PrintTo(const TDamage& c, std::ostream* os) {
    *os << c.Sample << " byte " << c.Offset << " -> " << int(c.New);
}

class ChainDamageTest : public testing::TestWithParam<TDamage> {};

} // namespace

TEST_P(ChainDamageTest, TheWalkSaysWhereItEnds) {
    const TDamage& c = GetParam();
    const std::string path = SamplePath(c.Sample);
    if (path.empty()) GTEST_SKIP() << "the sample is absent: " << c.Sample;
    std::string bytes = ReadFileBytes(QString::fromStdString(path));
    ASSERT_LT(c.Offset, bytes.size());
    ASSERT_EQ(uint8_t(bytes[c.Offset]), c.Old);
    bytes[c.Offset] = char(c.New);
    TTestDir dir;
    const std::string copy =
        dir.Write(QFileInfo(c.Sample).fileName(), QByteArray::fromStdString(bytes)).toStdString();

    const TListing l = ListArchive(copy);
    std::vector<std::string> listed;
    for (const TListed& m : l.Members)
        listed.push_back(m.Name);
    EXPECT_EQ(listed, c.Listed);
    EXPECT_EQ(l.Notices, c.Notice ? std::vector<int>{c.Notice} : std::vector<int>{});
    EXPECT_EQ(l.RaisedCode, 0);

    if (!c.Failure) return;
    const std::string out = dir.StdFile("out");
    TExtractEvents x;
    if (l.Kind == TArcType::ZOO)
        x = RunExtractor<TUnZOO>(copy, out, true);
    else if (l.Kind == TArcType::ARC)
        x = RunExtractor<TUnARC>(copy, out, true);
    else
        x = RunExtractor<TUnLHA>(copy, out, true);
    EXPECT_TRUE(x.Raised == c.Failure || x.Count(c.Failure) == 1)
        << "raised " << x.Raised << ", " << x.Notices.size() << " notices";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChainDamageTest,
    testing::Values(
        // A type 2 entry carries its own CRC: the first entry marked deleted
        // (0 -> 1) is no longer taken for a deleted entry.
        TDamage{"ZooDeletedUnderItsCrc",
                "zoo/t.zoo",
                72,
                0x00,
                0x01,
                {},
                ArcErr::HeaderCrcError,
                ArcErr::HeaderCrcError},
        // Type 1 entries carry none. The first entry's next pointer sent
        // past the end of the file.
        TDamage{"ZooPointerPastTheEnd",
                "corpus/arczoo/three.zoo",
                66,
                0x00,
                0xFF,
                {"a.txt"},
                ArcErr::ReadError,
                ArcErr::ReadError},
        // A deleted flag that is neither 0 nor 1.
        TDamage{"ZooDeletedFlagOutOfRange",
                "corpus/arczoo/three.zoo",
                88,
                0x00,
                0xFF,
                {},
                ArcErr::BadFileHeader,
                ArcErr::BadFileHeader},
        // A packed size that runs past the end of the file: the member is
        // listed, and the listing says it is cut short (the extraction stops
        // at the unpacked size and checks the CRC).
        TDamage{"ZooDataPastTheEnd",
                "corpus/arczoo/three.zoo",
                85,
                0x00,
                0xFF,
                {"a.txt", "b.txt"},
                ArcErr::ReadError,
                0},
        // The level 2 header CRC: a changed time byte.
        TDamage{"LhaLevel2Crc",
                "lha/lha_unix114i_h2_lh7.lzh",
                16,
                0x3B,
                0x3C,
                {},
                ArcErr::HeaderCrcError,
                ArcErr::HeaderCrcError},
        // The size of a level 2 header that has no CRC, one byte more: the
        // next header is sought at a zero byte that data follow.
        TDamage{"LhaZeroByteBeforeData",
                "corpus/arclha/levels.lzh",
                83,
                0x24,
                0x25,
                {"a.txt", "dir\\b.txt"},
                ArcErr::BadFileHeader,
                ArcErr::BadFileHeader},
        // A level 1 extended header changed into a name header that holds
        // no name: the member would have no file name.
        TDamage{"LhaNamelessMember",
                "corpus/arclha/levels.lzh",
                66,
                0x00,
                0x01,
                {"a.txt"},
                ArcErr::BadFileHeader,
                ArcErr::BadFileHeader},
        // The first member's name one byte longer: the next header is
        // sought one byte late, where there is none.
        TDamage{"BhMisalignedHeader",
                "corpus/archa/two.bh",
                33,
                0x07,
                0x08,
                {"ONE.TXTp"},
                ArcErr::BadFileHeader,
                0},
        // A method byte that no version defines is a member's (one that
        // cannot be decoded), not an information record to pass over.
        TDamage{"ArcUnknownMethod",
                "corpus/arcarc/two.arc",
                42,
                0x08,
                0xF7,
                {"a.txt", "b.txt"},
                0,
                ArcErr::UnsupportedMethod},
        // A member's entry of a type other than 1 or 2: without it the entry
        // would pass for sound under its short name.
        TDamage{"ZooEntryType",
                "zoo/high_per.zoo",
                46,
                0x02,
                0x03,
                {},
                ArcErr::BadFileHeader,
                ArcErr::BadFileHeader},
        // An information record (methods 20 to 29) is no member.
        TDamage{"ArcInformationRecord", "corpus/arcarc/two.arc", 42, 0x08, 20, {"a.txt"}, 0, 0}),
    [](const testing::TestParamInfo<TDamage>& info) { return info.param.What; });

namespace {

// A sound archive with bytes after its end.
struct TPadding {
    const char* What;
    const char* Sample; // below the shared fixtures' archives, or "corpus/..."
    char Fill;
    size_t Count;
};

void PrintTo(const TPadding& c, std::ostream* os) {
    *os << c.Sample << " + " << c.Count << " x " << int(uint8_t(c.Fill));
}

class PaddingTest : public testing::TestWithParam<TPadding> {};

} // namespace

// What an archive may carry after its end: zero bytes, and the 0x1A bytes
// that fill the last 128-byte block of a file sent as blocks, are padding,
// not damage: the listing and the extraction are those of the archive
// without them.
TEST_P(PaddingTest, PaddingAfterTheEndIsNoDamage) {
    const TPadding& c = GetParam();
    const std::string path = SamplePath(c.Sample);
    if (path.empty()) GTEST_SKIP() << "the sample is absent: " << c.Sample;
    TTestDir dir;
    const std::string bytes =
        ReadFileBytes(QString::fromStdString(path)) + std::string(c.Count, c.Fill);
    const std::string copy =
        dir.Write("copy/" + QFileInfo(c.Sample).fileName(), QByteArray::fromStdString(bytes))
            .toStdString();
    const TListing sound = ListArchive(path);
    ASSERT_FALSE(sound.Members.empty());
    const TListing padded = ListArchive(copy);
    EXPECT_EQ(ListingText(padded), ListingText(sound));
    EXPECT_TRUE(padded.Notices.empty());
    EXPECT_EQ(padded.RaisedCode, 0);

    // Extracted as arcextract extracts (where the kind has an extractor).
    const TArchiveOutcome soundRun = RunArchive(path, dir.StdFile("sound"), true);
    const TArchiveOutcome paddedRun = RunArchive(copy, dir.StdFile("padded"), true);
    EXPECT_EQ(paddedRun.ExtractionCode, 0);
    EXPECT_EQ(paddedRun.WrittenPaths, soundRun.WrittenPaths);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PaddingTest,
    testing::Values(TPadding{"LhaZeros", "lha/lha_unix114i_h2_subdir.lzh", '\0', 200},
                    TPadding{"LhaBlockFill", "lha/lha_unix114i_h2_subdir.lzh", '\x1A', 100},
                    TPadding{"LhaShortBlockFill", "lha/lha_unix114i_h2_subdir.lzh", '\x1A', 10},
                    TPadding{"LhaLevel0Zeros", "lha/lharc113_lh1.lzh", '\0', 127},
                    TPadding{"LhaLevel0BlockFill", "lha/lharc113_lh1.lzh", '\x1A', 127},
                    TPadding{"BhZeros", "corpus/archa/two.bh", '\0', 200},
                    TPadding{"BhBlockFill", "corpus/archa/two.bh", '\x1A', 100},
                    TPadding{"BhShortBlockFill", "corpus/archa/two.bh", '\x1A', 10},
                    TPadding{"ArcZeros", "arc/store.arc", '\0', 100},
                    TPadding{"ArcBlockFill", "arc/store.arc", '\x1A', 100},
                    TPadding{"ZooBlockFill", "zoo/store.zoo", '\x1A', 100},
                    TPadding{"HaZeros", "ha/asc.ha", '\0', 100},
                    TPadding{"HaBlockFill", "ha/asc.ha", '\x1A', 100}),
    [](const testing::TestParamInfo<TPadding>& info) { return info.param.What; });

namespace {

class LhaNameTest : public testing::TestWithParam<int> {};

} // namespace

// A stored name is its bytes: one whose last byte is 0x5C, the second byte
// of many Shift-JIS characters (95 5C), is neither damage nor a member
// without a name, at any header level. (Read with "\" between folders, as
// the member filter reads every name, it has no file name part: the
// listing and the extraction pass it over, and go on to the members after
// it.)
TEST_P(LhaNameTest, ANameEndingInByte5CIsNoDamage) {
    const std::string kanji = "\x95\x5C";
    TTestDir dir;
    const std::string path =
        dir.Write("names.lzh",
                  QByteArray::fromStdString(StoredLhaAtLevel(
                      {{kanji, "kanji"}, {"docs/" + kanji, "too"}, {"z.txt", "zed"}}, GetParam())))
            .toStdString();
    TArcFile f;
    ASSERT_TRUE(f.Open(path));
    std::vector<std::string> read;
    TLhaHeader h;
    int rc;
    for (int64_t pos = 0; (rc = ReadLhaHeader(f, pos, h)) == LhaHeaderRead; pos = h.Next)
        read.push_back(h.Name);
    EXPECT_EQ(read, (std::vector<std::string>{kanji, "docs\\" + kanji, "z.txt"}));
    EXPECT_EQ(rc, LhaArchiveEnd);

    const TListing l = ListArchive(path);
    EXPECT_NE(l.Find("z.txt"), nullptr);
    EXPECT_TRUE(l.Notices.empty());
    EXPECT_EQ(l.RaisedCode, 0);

    const std::string out = dir.StdFile("out");
    const TExtractEvents x = RunExtractor<TUnLHA>(path, out, true);
    EXPECT_EQ(x.Raised, 0);
    EXPECT_TRUE(x.Notices.empty());
    EXPECT_EQ(ReadFileBytes(QString::fromStdString(out + "/z.txt")), "zed");
}

INSTANTIATE_TEST_SUITE_P(Levels, LhaNameTest, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

// The first cabinet of a set holds no part of a member continued from an
// earlier one: its one member's folder index turned from "continued in the
// next cabinet" (FFFE) into "continued from the previous one too" (FFFF)
// used to hide it without a word.
TEST(ChainDamageTest, ACabinetWithoutAPreviousOneHoldsNoContinuedPart) {
    const std::string first = FixturePath("cab/test_read_format_cab_multi.p1.cab");
    const std::string second = FixturePath("cab/test_read_format_cab_multi.p2.cab");
    if (first.empty() || second.empty()) GTEST_SKIP() << "fixtures missing";
    TTestDir dir;
    std::string bytes = ReadFileBytes(QString::fromStdString(first));
    ASSERT_EQ(uint8_t(bytes[87]), 0xFE);
    bytes[87] = char(0xFF);
    const std::string copy =
        dir.Write("test_read_format_cab_multi.p1.cab", QByteArray::fromStdString(bytes))
            .toStdString();
    dir.Write("test_read_format_cab_multi.p2.cab",
              QByteArray::fromStdString(ReadFileBytes(QString::fromStdString(second))));
    const TListing l = ListArchive(copy);
    EXPECT_TRUE(l.Members.empty());
    EXPECT_EQ(l.Notices, std::vector<int>{ArcErr::BadFileHeader});
    EXPECT_EQ(l.RaisedCode, 0);
}
