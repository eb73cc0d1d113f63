/*
 * Tests TRegistryEx, a key and value store kept in a file whose keys are backslash-separated
 * paths. The tests cover moving between keys, typed values surviving a write and a fresh read,
 * bounded binary reads, hand-written files and moving the default file elsewhere. The last test
 * checks that registering the catalog file type writes the MIME package and desktop entry under
 * XDG_DATA_HOME.
 */
#include "platform/Registry.h"
#include "platform/FileType.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <gtest/gtest.h>

namespace {
const QString Key = QString::fromLatin1(SettingsKey);
}

TEST(Registry, OpenKeyIsRelativeUnlessItStartsWithABackslash) {
    TTestDir dir;
    TRegistryEx reg(dir.File("r.conf"));
    EXPECT_FALSE(reg.OpenKey(Key, false)) << "no key yet";
    ASSERT_TRUE(reg.OpenKey(Key, true));
    EXPECT_EQ(reg.CurrentPath(), Key);
    EXPECT_TRUE(reg.KeyExists(Key)) << "a created key exists while empty";
    EXPECT_TRUE(reg.GetValueNames().isEmpty());

    // Without a leading backslash, Columns is opened under the current key, which gives
    // Key\Columns.
    EXPECT_FALSE(reg.OpenKey("Columns", false));
    ASSERT_TRUE(reg.OpenKey("Columns", true));
    EXPECT_EQ(reg.CurrentPath(), Key + "\\Columns");
    reg.WriteInteger("Width", 5);
    // Reopening Key makes it the current key again; Width was written under Columns, so it is not
    // a value here.
    ASSERT_TRUE(reg.OpenKey(Key, false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Columns"});
    EXPECT_FALSE(reg.ValueExists("Width"));
    // A leading backslash makes the path start from the root instead of the current key; it names
    // the same Columns key, so Width reads 5.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vantorelle\\Cartovane?\\Columns", false));
    EXPECT_EQ(reg.ReadInteger("Width"), 5);

    ASSERT_TRUE(reg.DeleteKey(Key));
    EXPECT_FALSE(reg.KeyExists(Key));
    EXPECT_FALSE(reg.KeyExists(Key + "\\Columns"));
}

TEST(Registry, ValuesKeepTheirTypeAndSizeThroughTheFile) {
    TTestDir dir;
    {
        TRegistryEx reg(dir.File("a.conf"));
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteInteger("Int", -7);
        reg.WriteBinary("Bin", QByteArray("\x00\x01\xff", 3));
        reg.WriteBinary("Empty", QByteArray());
        // A string that starts with @ and holds commas must come back exactly as it was written.
        reg.WriteString("Str", "@not a variant, with commas");
        // Digits written as a string stay a String, so ReadInteger gives nullopt instead of
        // converting them.
        reg.WriteString("Number", "12");
        ASSERT_TRUE(reg.Flush());
    }
    // A copy under another name is parsed afresh, not served from a cache.
    ASSERT_TRUE(QFile::copy(dir.File("a.conf"), dir.File("b.conf")));
    TRegistryEx reg(dir.File("b.conf"));
    ASSERT_TRUE(reg.OpenKey(Key, false));
    EXPECT_EQ(reg.GetDataType("Int"), TRegDataType::Integer);
    EXPECT_EQ(reg.ReadInteger("Int"), -7);
    EXPECT_EQ(reg.ReadBinary("Bin"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.GetDataSize("Bin"), 3);
    EXPECT_EQ(reg.ReadBinary("Empty"), QByteArray());
    EXPECT_EQ(reg.ReadString("Str"), QString("@not a variant, with commas"));
    EXPECT_EQ(reg.GetDataType("Number"), TRegDataType::String);
    // Each typed reader returns nullopt for a value of another type.
    EXPECT_EQ(reg.ReadInteger("Number"), std::nullopt);
    EXPECT_EQ(reg.ReadString("Bin"), std::nullopt);
    EXPECT_EQ(reg.ReadBinary("Str"), std::nullopt);
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::None);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
}

TEST(Registry, ReadBinaryDataSafe) {
    TTestDir dir;
    TRegistryEx reg(dir.File("r.conf"));
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteBinary("Four", QByteArray("abcd"));
    reg.WriteString("Text", "abcd");
    // Copies only a binary value that fits: four bytes into 8 returns 4, into 3 returns -1.
    char buffer[8] = {};
    EXPECT_EQ(reg.ReadBinaryDataSafe("Four", buffer, 8), 4);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("abcd"));
    EXPECT_EQ(reg.ReadBinaryDataSafe("Four", buffer, 3), -1) << "larger than the buffer";
    EXPECT_EQ(reg.ReadBinaryDataSafe("Text", buffer, 8), -1) << "not binary";
    EXPECT_EQ(reg.ReadBinaryDataSafe("Missing", buffer, 8), -1);
}

TEST(Registry, HandEditedListReadsAsItsText) {
    TTestDir dir;
    // A value under [General] is found under Key, and ReadString keeps its commas as text.
    dir.Write("h.conf", "[General]\nDescFiles=a,b,c\n");
    TRegistryEx reg(dir.File("h.conf"));
    ASSERT_TRUE(reg.OpenKey(Key, false));
    EXPECT_EQ(reg.ReadString("DescFiles"), QString("a,b,c"));
}

TEST(Registry, DefaultFileCanBeRedirected) {
    TTestDir dir;
    // Makes a TRegistryEx built with no argument use this file; calling it with an empty path
    // afterwards ends that.
    SetRegistryFile(dir.File("global.conf"));
    {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString("X", "y");
        ASSERT_TRUE(reg.Flush());
    }
    SetRegistryFile({});
    EXPECT_TRUE(QFileInfo::exists(dir.File("global.conf")));
}

TEST(FileType, RegistrationMapsCatalogFilesToTheProgramsType) {
    TTestDir dir;
    // Points XDG_DATA_HOME at the test folder so the registration files land there; the previous
    // value, or its absence, is restored at the end.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.Path().toUtf8());
    RegisterCatalogFileType("/opt/cartovane/bin/cartovane");
    const QString xml = dir.File("mime/packages/cartovane-catalog.xml");
    const QString desktop = dir.File("applications/cartovane-catalog.desktop");
    ASSERT_TRUE(QFileInfo::exists(xml));
    ASSERT_TRUE(QFileInfo::exists(desktop));
    EXPECT_TRUE(ReadAll(desktop).contains("Exec=\"/opt/cartovane/bin/cartovane\" %f\n"));

    QMimeDatabase mime;
    EXPECT_EQ(mime.mimeTypeForFile("x.ctf", QMimeDatabase::MatchExtension).name(),
              QString::fromLatin1(CatalogMimeType));

    // Written only when different: an unchanged registration leaves the files alone.
    const QDateTime stamp = QFileInfo(desktop).lastModified();
    // With only the XML removed, the missing file is written again while the unchanged desktop
    // file keeps its modification time.
    QFile::remove(xml);
    RegisterCatalogFileType("/opt/cartovane/bin/cartovane");
    EXPECT_TRUE(QFileInfo::exists(xml)) << "a missing file is written again";
    EXPECT_EQ(QFileInfo(desktop).lastModified(), stamp);
    RegisterCatalogFileType("/usr/bin/cartovane");
    EXPECT_TRUE(ReadAll(desktop).contains("Exec=\"/usr/bin/cartovane\" %f\n"));

    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}
