/*
 * Checks the folder listing layer against the real file system. ReadFolder fills a vector with a
 * whole folder's entries. TDirReader can open a folder by path, or list a handle the caller got
 * from OpenFolderAt. It then hands out one TDirEntry per Next call until Next returns false, and
 * Error tells whether that end was a failure. ByName keys results by name, so entries can be
 * looked up and two listings compared regardless of order.
 */
#include "platform/DirScan.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A repeated name keeps the last entry seen; looking up an absent name with operator[] yields a
// default TDirEntry instead of failing.
std::map<std::string, TDirEntry> ByName(const std::vector<TDirEntry>& entries) {
    std::map<std::string, TDirEntry> m;
    for (const auto& e : entries)
        m[e.Name] = e;
    return m;
}

} // namespace

TEST(DirScan, EntriesTypesAndAttributes) {
    TTestDir dir;
    dir.Write(QStringLiteral("a.txt"), QByteArray(1234, 'x'));
    dir.Write(QStringLiteral(".hidden"), "h");
    dir.Write(QStringLiteral("sub/inner"), "i");
    QDir(dir.Path()).mkdir(QStringLiteral(".cache"));
    const std::string ro = dir.StdFile(QStringLiteral("ro.txt"));
    // The path is taken before the file exists, so chmod to 0444 must follow the write.
    dir.Write(QStringLiteral("ro.txt"), "r");
    ::chmod(ro.c_str(), 0444);
    ASSERT_EQ(::symlink("..", dir.StdFile(QStringLiteral("loop")).c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.StdFile(QStringLiteral("FILE_ID.DIZ")).c_str(), 0644), 0);

    std::vector<TDirEntry> entries;
    ASSERT_TRUE(ReadFolder(dir.Path().toStdString(), entries));
    auto m = ByName(entries);
    // Checked before any m[...] lookup, since operator[] inserts missing names and would grow the
    // map.
    ASSERT_EQ(m.size(), 7u); // no "." or ".."
    EXPECT_EQ(m["a.txt"].Type, TEntryType::File);
    EXPECT_EQ(m["a.txt"].Size, 1234u);
    EXPECT_EQ(m["a.txt"].Attributes, 0);
    EXPECT_EQ(m[".hidden"].Attributes, 0x02);
    // A dot-named folder combines the folder bit 0x10 seen on sub with the 0x02 seen on .hidden.
    EXPECT_EQ(m[".cache"].Attributes, 0x12);
    EXPECT_EQ(m["sub"].Type, TEntryType::Folder);
    EXPECT_EQ(m["sub"].Attributes, 0x10);
    EXPECT_FALSE(m["sub"].OtherDevice);
    EXPECT_EQ(m["ro.txt"].Attributes, 0x01);
    EXPECT_EQ(m["loop"].Type, TEntryType::Link); // never followed
    EXPECT_EQ(m["FILE_ID.DIZ"].Type, TEntryType::Other);
    struct stat st;
    ASSERT_EQ(::stat(dir.StdFile(QStringLiteral("a.txt")).c_str(), &st), 0);
    EXPECT_EQ(m["a.txt"].Modified, st.st_mtime);
}

TEST(DirScan, RefusesLinksAndMissingFolders) {
    TTestDir dir;
    QDir(dir.Path()).mkdir(QStringLiteral("real"));
    ASSERT_EQ(::symlink("real", dir.StdFile(QStringLiteral("link")).c_str()), 0);
    TDirReader r;
    EXPECT_FALSE(r.Open(dir.StdFile(QStringLiteral("link"))));
    EXPECT_NE(r.Error(), 0);
    EXPECT_FALSE(r.Open(dir.StdFile(QStringLiteral("missing"))));
    // The reader that just failed twice is reused, so a failed Open leaves it ready for the next
    // one.
    EXPECT_TRUE(r.Open(dir.StdFile(QStringLiteral("real"))));
}

TEST(DirScan, MarksMountPointsOfOtherFileSystems) {
    // /proc is always another file system than "/".
    TDirReader r;
    ASSERT_TRUE(r.Open("/"));
    TDirEntry e;
    bool sawProc = false;
    while (r.Next(e))
        if (e.Name == "proc") {
            sawProc = true;
            EXPECT_TRUE(e.OtherDevice);
        }
    EXPECT_TRUE(sawProc);
}

// Listing through the walk's own handle gives what a listing of its own
// gives, across many blocks of raw entries, and leaves the handle usable.
TEST(DirScan, ListingThroughTheHandleGivesTheSameEntries) {
    TTestDir dir;
    // Long names over 1500 files spread the listing across many raw blocks; sizes cycle 0 to 6 so
    // entries mixed up with each other show.
    for (int i = 0; i < 1500; ++i)
        dir.Write(QStringLiteral("a_rather_long_file_name_to_fill_the_blocks_%1.txt").arg(i),
                  QByteArray(i % 7, 'x'));
    QDir(dir.Path()).mkdir(QStringLiteral("sub"));
    std::vector<TDirEntry> own;
    ASSERT_TRUE(ReadFolder(dir.Path().toStdString(), own));

    const int fd = OpenFolderAt(AT_FDCWD, dir.Path().toStdString());
    ASSERT_GE(fd, 0);
    TDirReader r;
    ASSERT_TRUE(r.ListHandle(fd));
    std::vector<TDirEntry> through;
    TDirEntry e;
    while (r.Next(e))
        through.push_back(e);
    EXPECT_EQ(r.Error(), 0);
    // Close ends the listing but not fd: a sub-folder still opens through fd afterwards, so the
    // reader never owned the handle.
    r.Close();
    auto a = ByName(own), b = ByName(through);
    ASSERT_EQ(b.size(), 1501u);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, entry] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_EQ(b[name].Size, entry.Size) << name;
        EXPECT_EQ(b[name].Type, entry.Type) << name;
        EXPECT_EQ(b[name].Attributes, entry.Attributes) << name;
    }
    // The handle is still the caller's: a sub-folder opens through it.
    const int sub = OpenFolderAt(fd, "sub");
    EXPECT_GE(sub, 0);
    if (sub >= 0) ::close(sub);
    ::close(fd);
}
