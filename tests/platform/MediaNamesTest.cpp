// Names on a medium are bytes: the text the catalog keeps for them, and the
// way back from that text to the existing file, one component at a time.
#include "platform/MediaNames.h"
#include "platform/DirScan.h"

#include "support/ByteNames.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

TEST(MediaNames, NamesAreKeptAsUtf8OrReadAsWindows1252) {
    const struct {
        std::string Bytes, Text;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // UTF-8 as it is
        {"caf\xE9", "caf\xC3\xA9"},                       // Latin-1
        {"\x80\x81\x9F", "\xE2\x82\xAC\xC2\x81\xC5\xB8"}, // euro, unassigned, Y diaeresis
        {"\xC3\x28", "\xC3\x83("},                        // a broken sequence
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // a surrogate is no UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(MediaNameText(c.Bytes), c.Text);
        // Decoded, then encoded back: the very bytes, where they were no UTF-8.
        std::string back;
        if (!IsValidUtf8(c.Bytes)) {
            ASSERT_TRUE(Windows1252Bytes(c.Text, back));
            EXPECT_EQ(back, c.Bytes);
        }
    }
    std::string out;
    EXPECT_FALSE(Windows1252Bytes("\xE2\x98\x83", out)); // a snowman has no byte
    EXPECT_FALSE(Windows1252Bytes("\xF0\x9F\x98\x80", out));
    // Each component of a path on its own: a Latin-1 folder, a UTF-8 file.
    EXPECT_EQ(MediaPathText("/m/caf\xE9/\xC3\xA9t\xC3\xA9"), "/m/caf\xC3\xA9/\xC3\xA9t\xC3\xA9");

    // The catalog keeps what fits its names, cut between characters.
    const struct {
        std::string Bytes, Name;
    } kept[] = {
        {"caf\xE9", "caf\xC3\xA9"},
        {LongLatin1Name, LongLatin1Text},
        {std::string(90, '\x80'),
         [] { // euro signs of three bytes: 85 fit
             std::string euros;
             for (int i = 0; i < 85; ++i)
                 euros += "\xE2\x82\xAC";
             return euros;
         }()},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.Bytes.size());
        EXPECT_EQ(CatalogName(c.Bytes), c.Name);
    }
}

TEST(MediaNames, CatalogPathsFindTheBytesOfTheExistingFile) {
    TTestDir dir;
    TByteNames media(dir.Path());
    ASSERT_TRUE(media.File("caf\xE9/notes-\xC3\xA9t\xC3\xA9.txt", "a"));
    ASSERT_TRUE(media.File("lat\xE9.txt", "b"));
    // Both forms of one name: the UTF-8 one is taken first.
    ASSERT_TRUE(media.File("both-\xE9", "latin"));
    ASSERT_TRUE(media.File("both-\xC3\xA9", "utf8"));
    // Names the catalog keeps cut: found by listing their folder.
    ASSERT_TRUE(media.File(LongLatin1Name, "long"));
    ASSERT_TRUE(media.File("caf\xE9/" + LongLatin1Name, "long inside"));
    const std::string capitals = std::string(150, '\xC9') + ".TXT";
    ASSERT_TRUE(media.File(capitals, "capitals"));
    std::string recased = "\xC3\x89";
    for (int i = 0; i < 126; ++i)
        recased += "\xC3\xA9";
    std::string otherLong;
    for (int i = 0; i < 127; ++i)
        otherLong += "\xC3\xA8";
    const std::string root = media.Root();
    const struct {
        std::string Catalog, Bytes;
    } cases[] = {
        {root + "/lat\xC3\xA9.txt", root + "/lat\xE9.txt"},
        {root + "/caf\xC3\xA9/notes-\xC3\xA9t\xC3\xA9.txt",
         root + "/caf\xE9/notes-\xC3\xA9t\xC3\xA9.txt"},
        {root + "/caf\xC3\xA9", root + "/caf\xE9"},
        {root + "/both-\xC3\xA9", root + "/both-\xC3\xA9"},
        // Nothing of either name: the catalog's text as it is.
        {root + "/gone-\xC3\xA9/x", root + "/gone-\xC3\xA9/x"},
        {root + "/caf\xC3\xA9/gone-\xC3\xA9", root + "/caf\xE9/gone-\xC3\xA9"},
        // No byte for the character: nothing else to try.
        {root + "/\xE2\x98\x83", root + "/\xE2\x98\x83"},
        {root + "/" + LongLatin1Text, root + "/" + LongLatin1Name},
        {root + "/caf\xC3\xA9/" + LongLatin1Text, root + "/caf\xE9/" + LongLatin1Name},
        // Re-cased by a scan of a volume that ignores case.
        {root + "/" + recased, root + "/" + capitals},
        {root + "/" + otherLong, root + "/" + otherLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Catalog);
        EXPECT_EQ(MediaPathBytes(c.Catalog), c.Bytes);
    }
    EXPECT_TRUE(MediaPathExists(QString::fromStdString(root + "/lat\xC3\xA9.txt")));
    EXPECT_TRUE(MediaPathExists(QString::fromStdString(root + "/" + LongLatin1Text)));
    // One name of a folder given by its bytes, as the description export
    // writes it.
    EXPECT_EQ(MediaNameBytes(root + "/caf\xE9", LongLatin1Text), LongLatin1Name);
    EXPECT_EQ(MediaNameBytes(root, "lat\xC3\xA9.txt"), "lat\xE9.txt");
    EXPECT_EQ(MediaNameBytes(root, "gone-\xC3\xA9"), "gone-\xC3\xA9");
    EXPECT_TRUE(MediaFolderExists(QString::fromStdString(root + "/caf\xC3\xA9")));
    EXPECT_FALSE(MediaFolderExists(QString::fromStdString(root + "/lat\xC3\xA9.txt")));

    // A folder Qt's classes can name while the handle lives.
    const TMediaFolder folder(QString::fromStdString(root + "/caf\xC3\xA9"));
    ASSERT_FALSE(folder.Path().isEmpty());
    EXPECT_EQ(ReadAll(folder.Path() + QString::fromUtf8("/notes-\xC3\xA9t\xC3\xA9.txt")), "a");
}

TEST(MediaNames, ListingsGiveTheCatalogsTextAndTheBytesThatOpen) {
    TTestDir dir;
    TByteNames media(dir.Path());
    ASSERT_TRUE(media.File("caf\xE9/inner.txt", "a"));
    ASSERT_TRUE(media.File("ascii.txt", "b"));
    ASSERT_TRUE(media.File(LongLatin1Name, "c"));
    TDirReader reader;
    ASSERT_TRUE(reader.Open(media.Root()));
    std::map<std::string, TDirEntry> entries;
    TDirEntry e;
    while (reader.Next(e))
        entries[e.Name] = e;
    ASSERT_EQ(entries.size(), 3u);
    // Named as the catalog keeps it, cut; opened by its whole name.
    EXPECT_EQ(entries.at(LongLatin1Text).MediaName(), LongLatin1Name);
    const TDirEntry& folder = entries.at("caf\xC3\xA9");
    EXPECT_EQ(folder.MediaName(), "caf\xE9");
    EXPECT_EQ(entries.at("ascii.txt").MediaName(), "ascii.txt");
    EXPECT_TRUE(entries.at("ascii.txt").Bytes.empty());
    const int parent = ::open(media.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    const int fd = OpenFolderAt(parent, folder);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    ::close(parent);
}

} // namespace
