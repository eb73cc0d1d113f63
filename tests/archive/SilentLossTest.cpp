// One changed byte in an archive's headers never makes the listing or an
// extraction lose members without a word, nor, where a header CRC covers
// it, pass a damaged name off as sound: each damaged copy below either
// gives what its sound archive gives or says that it is damaged. The copies are the shared fixtures
// and a seed of the fuzz corpus with one byte changed, judged by the damage sweep's own rule
// (fuzz/sweep/DamageCheck.h). The scan catalogues what the listing reports and names the archive on
// the same notices, so a listing that speaks up makes the scan speak up too.
#include "ArcTestSupport.h"

#include "InflateTestTools.h"
#include "support/TestFiles.h"
#include "sweep/DamageCheck.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace {

struct TDamagedByte {
    const char* What;   // the row's name in the test's name
    const char* Sample; // below the shared fixtures' archives, or "corpus/..."
    size_t Offset;
    uint8_t Old, New;
    // The byte lies under a header CRC: a changed name must not pass for
    // sound either (where no CRC covers a name, nothing can tell).
    bool UnderCrc = false;
};

std::string Joined(const std::vector<std::string>& list) {
    std::string s;
    for (const std::string& item : list)
        s += (s.empty() ? "" : ", ") + item;
    return "[" + s + "]";
}

std::string Told(const TArchiveOutcome& o) {
    char text[200];
    std::snprintf(text, sizeof text, "listed %d (code %d), wrote %d (code %d)", o.Listed,
                  o.ListingCode, o.Written, o.ExtractionCode);
    return text + std::string(": ") + Joined(o.ListedNames) + " / " + Joined(o.WrittenPaths);
}

void PrintTo(const TDamagedByte& c, std::ostream* os) {
    *os << c.Sample << " byte " << c.Offset << " -> " << int(c.New);
}

class SilentLossTest : public testing::TestWithParam<TDamagedByte> {};

} // namespace

TEST_P(SilentLossTest, ADamagedByteNeverLosesMembersInSilence) {
    const TDamagedByte& c = GetParam();
    const std::string path = SamplePath(c.Sample);
    if (path.empty()) GTEST_SKIP() << "the sample is absent: " << c.Sample;
    TTestDir dir;
    const TArchiveOutcome sound = RunArchive(path, dir.StdFile("sound"), true);
    ASSERT_GT(sound.Listed, 0) << Told(sound);
    ASSERT_FALSE(sound.ListingSaid()) << Told(sound);

    std::string bytes = ReadFileBytes(QString::fromStdString(path));
    ASSERT_LT(c.Offset, bytes.size());
    ASSERT_EQ(uint8_t(bytes[c.Offset]), c.Old);
    bytes[c.Offset] = char(c.New);
    // Under the sample's own name: detection reads some kinds by it.
    const QString copy =
        dir.Write("copy/" + QFileInfo(c.Sample).fileName(), QByteArray::fromStdString(bytes));
    const TArchiveOutcome damaged = RunArchive(copy.toStdString(), dir.StdFile("damaged"), true);

    const std::string told = "sound " + Told(sound) + "\ndamaged " + Told(damaged);
    const TSilentLoss lost = SilentLoss(sound, damaged);
    EXPECT_FALSE(lost.Listing) << told;
    EXPECT_FALSE(lost.Extraction) << told;
    if (c.UnderCrc) {
        const TSilentLoss renamed = SilentRenaming(sound, damaged);
        EXPECT_FALSE(renamed.Listing) << told;
        EXPECT_FALSE(renamed.Extraction) << told;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SilentLossTest,
    testing::Values(
        // The high byte of the second central header's comment length: the
        // extraction walks past the end of the central directory.
        TDamagedByte{"ZipCommentLength", "zip/Zip.uncompressed.zip", 367, 0x00, 0xFF},
        // A central name changed into the next member's: two members of one
        // name, the second written over the first.
        TDamagedByte{"ZipSameNameTwice", "zip/SHRUNK.ZIP", 270, 0x31, 0x32},
        // The first file header's type: a block of another type, whose
        // header CRC went unchecked, hides a member.
        TDamagedByte{"Rar4BlockType", "rar/test_read_format_rar_compress_normal.rar", 22, 0x74,
                     0x75},
        // The main header's size: the walk starts past every member.
        TDamagedByte{"Rar4MainHeaderSize", "rar/Rar.comment.rar", 13, 0x00, 0xFF},
        // The first entry's pointer to the next, sent past the end of the
        // file.
        TDamagedByte{"ZooNextEntryPastTheEnd", "zoo/t.zoo", 49, 0x00, 0xFF},
        // The first entry's deleted flag.
        TDamagedByte{"ZooDeletedFlag", "zoo/t.zoo", 72, 0x00, 0xFF},
        // The level-2 header's size: the walk stops at a zero byte where
        // the data go on.
        TDamagedByte{"LhaHeaderSize", "lha/lha_unix114i_h2_subdir.lzh", 0, 0x38, 0x39},
        // A byte of the first name, under a header CRC that now fails.
        TDamagedByte{"ArjNameUnderItsCrc", "arj/bla.arj", 103, 0x74, 0x8B, true},
        // The main header's size.
        TDamagedByte{"ArjMainHeaderSize", "arj/bla.arj", 2, 0x2B, 0x00},
        // The second header's signature.
        TDamagedByte{"BhSignature", "corpus/archa/two.bh", 48, 0x42, 0xBD}),
    [](const testing::TestParamInfo<TDamagedByte>& info) { return info.param.What; });
