// ZOO, LHA and BH walks end only where their format says the archive ends:
// one damaged byte that ends or thins the walk anywhere else gives a
// notice in the listing and makes the extraction fail with the same code,
// instead of passing off the members before it as the whole archive.
// Each row is a real archive (a shared fixture or a seed of the fuzz
// corpus) with one byte changed.
#include "ArcTestSupport.h"

#include "ExtractEvents.h"
#include "InflateTestTools.h"
#include "archive/UnARC.h"
#include "archive/UnLHA.h"
#include "archive/UnZoo.h"
#include "support/TestFiles.h"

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

// What an archive may carry after its end: zero bytes after the LHA end
// mark and after the BH headers are padding, not damage.
TEST(ChainDamageTest, ZeroPaddingAfterTheEndIsNoDamage) {
    TTestDir dir;
    for (const char* sample : {"lha/lha_unix114i_h2_subdir.lzh", "corpus/archa/two.bh"}) {
        SCOPED_TRACE(sample);
        const std::string path = SamplePath(sample);
        if (path.empty()) continue;
        const TListing sound = ListArchive(path);
        const std::string bytes =
            ReadFileBytes(QString::fromStdString(path)) + std::string(200, '\0');
        const TListing padded =
            ListArchive(dir.Write(QFileInfo(sample).fileName(), QByteArray::fromStdString(bytes))
                            .toStdString());
        EXPECT_EQ(ListingText(padded), ListingText(sound));
        EXPECT_TRUE(padded.Notices.empty());
    }
}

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
