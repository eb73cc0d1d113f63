#include "core/DescFiles.h"

#include "settings/Settings.h"

#include "support/TestFiles.h"

#include <QIODevice>
#include <QStringDecoder>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct TEntry {
    QString Name;
    QString Desc;
    bool operator==(const TEntry&) const = default;
};

void PrintTo(const TEntry& e, std::ostream* os) {
    *os << "{" << e.Name.toStdString() << " | " << e.Desc.toStdString() << "}";
}

// Reads a FILES.BBS file the way the scan does: prime the look-ahead with
// the first line, then entries until the end with no look-ahead left.
std::vector<TEntry> ReadBbs(TDescTextFile& file, int maxLines = 0) {
    std::vector<TEntry> out;
    QString first;
    file.ReadLine(first);
    file.FilesBbsLookahead = first;
    for (int guard = 0; guard < 1000; ++guard) {
        TEntry e;
        if (ReadFilesBbsEntry(file, e.Name, e.Desc, maxLines)) out.push_back(e);
        if (file.Error() || (file.AtEnd() && file.FilesBbsLookahead.isEmpty())) break;
    }
    return out;
}

std::vector<TEntry> ReadBbsBytes(const QByteArray& bytes, int maxLines = 0) {
    TDescTextFile file;
    file.OpenData(bytes);
    return ReadBbs(file, maxLines);
}

std::vector<TEntry> ReadDescriptIon(TDescTextFile& file) {
    std::vector<TEntry> out;
    while (!file.AtEnd()) {
        TEntry e;
        if (ParseDescriptIonLine(file, e.Name, e.Desc)) out.push_back(e);
    }
    return out;
}

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A device that fails after handing out some bytes.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_pos >= m_bytes.size()) return -1;
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_pos);
        memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

} // namespace

TEST(DescSources, OrderLookups) {
    const QStringList design = DefaultDescSourceItems();
    EXPECT_EQ(GetDescSourceIndex(design, dsFileIdDiz), 0);
    EXPECT_EQ(GetDescSourceIndex(design, dsDescriptIon), 1);
    EXPECT_EQ(GetDescSourceIndex(design, dsFilesBbs), 2);
    EXPECT_EQ(GetDescSourceIndex(design, dsArchiveComment), 3);
    EXPECT_EQ(GetDescSourceAt(design, 1), dsDescriptIon);
    EXPECT_EQ(GetDescSourceAt(design, 4), 255);
    EXPECT_EQ(GetDescSourceIndex(design, 7), -1);

    // Case is ignored; an item the list does not name gives -1 / 255.
    const QStringList user = {"compressed comments", "files.bbs x", "Something else"};
    EXPECT_EQ(GetDescSourceIndex(user, dsArchiveComment), 0);
    EXPECT_EQ(GetDescSourceIndex(user, dsFilesBbs), 1);
    EXPECT_EQ(GetDescSourceIndex(user, dsFileIdDiz), -1);
    EXPECT_EQ(GetDescSourceAt(user, 2), 255);

    // The user's order comes from the settings.
    TTestDir dir;
    TSettingsStore store(dir.File("settings.conf"));
    SetSettingsStore(&store);
    EXPECT_EQ(GetDescSourceAt(1), dsDescriptIon);
    store.Edit().ImportDescList = {
        TDescSourceItem{dsArchiveComment, true}, TDescSourceItem{dsDescriptIon, false},
        TDescSourceItem{dsFileIdDiz, true}, TDescSourceItem{dsFilesBbs, true}};
    EXPECT_EQ(GetDescSourceAt(0), dsArchiveComment);
    EXPECT_EQ(GetDescSourceIndex(dsFileIdDiz), 2);
    EXPECT_EQ(GetDescSourceIndex(dsFilesBbs), 3);
    SetSettingsStore(nullptr);
}

TEST(DescriptIon, LineGrammar) {
    struct {
        const char* line;
        bool ok;
        const char* name;
        const char* desc;
    } cases[] = {
        {"README.TXT Read me first", true, "README.TXT", "Read me first"},
        {"file.zip    spaced out  ", true, "file.zip", "spaced out  "},
        {"\"my file.txt\" A long name", true, "my file.txt", "A long name"},
        {"\"my file.txt\"   several spaces", true, "my file.txt", "several spaces"},
        // An opening quote without a closing one: the name runs to the first space.
        {"\"broken name.txt text", true, "broken", "name.txt text"},
        {"NOSPACE", false, "", ""},
        {" LEADING.TXT text", false, "", ""},
        {"TRAIL.TXT    ", false, "", ""},
        {"CTRL.TXT \x01text", false, "", ""},
        {"\"quoted only\"", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        QString name, desc;
        EXPECT_EQ(ParseDescriptIonText(QString::fromLatin1(c.line), name, desc), c.ok) << c.line;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(desc, QString::fromLatin1(c.desc)) << c.line;
    }
}

TEST(DescriptIon, FileWithDosLineEndsOemBytesAndLongLines) {
    TTestDir dir;
    const QByteArray longDesc(5000, 'x');
    QByteArray bytes = "ONE.TXT First\r\n"
                       "\"Two Words.doc\" Second\r\n"
                       "BOX.TXT \xC9\xCD\xBB caf\x82\r\n"
                       "bad-line\r\n"
                       "LONG.TXT " +
                       longDesc +
                       "\r\n"
                       "LAST.TXT no final line end";
    TDescTextFile file;
    ASSERT_TRUE(file.Open(dir.Write("DESCRIPT.ION", bytes)));
    const auto entries = ReadDescriptIon(file);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (TEntry{"ONE.TXT", "First"}));
    EXPECT_EQ(entries[1], (TEntry{"Two Words.doc", "Second"}));
    // Not UTF-8: code page 437, whose box characters translate on request.
    EXPECT_EQ(entries[2].Desc, U("╔═╗ café"));
    EXPECT_EQ(ReplaceBoxChars(entries[2].Desc), U("+-+ café"));
    EXPECT_EQ(entries[3].Name, "LONG.TXT");
    EXPECT_EQ(entries[3].Desc.size(), kMaxDescLength);
    EXPECT_EQ(entries[4], (TEntry{"LAST.TXT", "no final line end"}));
    EXPECT_FALSE(file.Error());

    TDescTextFile missing;
    EXPECT_FALSE(missing.Open(dir.File("absent")));
    QString n, d;
    EXPECT_FALSE(ParseDescriptIonLine(missing, n, d));
}

TEST(DescTextFile, LineEndsDecodingAndBounds) {
    TDescTextFile file;
    // UTF-8 with a byte-order mark; LF, CR and CR LF ends; an empty line.
    file.OpenData("\xEF\xBB\xBF"
                  "gr\xC3\xBC\xC3\x9F"
                  "e\nb\rc\r\n\r\nlast");
    QStringList lines;
    QString line;
    while (file.ReadLine(line))
        lines << line;
    EXPECT_EQ(lines, (QStringList{U("grüße"), "b", "c", "", "last"}));

    // A line far longer than the bound keeps the bound and skips the rest,
    // and the following line is read normally.
    file.OpenData(QByteArray(kMaxDescLineBytes * 3, 'a') + "\nnext\n");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.size(), kMaxDescLineBytes);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_TRUE(file.AtEnd());

    // The bound never splits a UTF-8 character, which would turn the whole
    // line into code page 437.
    QByteArray utf8 = "a";
    for (int i = 0; i < kMaxDescLineBytes / 2 + 100; ++i)
        utf8 += "\xC3\xA9";
    file.OpenData(utf8 + "\nnext\n");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, U("a") + QString(kMaxDescLineBytes / 2 - 1, QChar(0xE9)));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "next");
    // Bytes that are not UTF-8 keep the whole bound.
    file.OpenData("a" + QByteArray(kMaxDescLineBytes + 10, '\xB3'));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.size(), kMaxDescLineBytes);

    // A read error ends the file and is reported.
    TFailingDevice failing("A.TXT one\r\nB.TXT tw");
    file.OpenDevice(&failing);
    QString name, desc;
    EXPECT_TRUE(ParseDescriptIonLine(file, name, desc));
    EXPECT_FALSE(ParseDescriptIonLine(file, name, desc));
    EXPECT_TRUE(file.Error());
    EXPECT_TRUE(file.AtEnd());
}

TEST(DescTextFile, AByteLimitEndsTheFileAtTheLastWholeLine) {
    struct TCase {
        QByteArray Bytes;
        qint64 Limit;
        QStringList Lines;
        bool Cut;
    } cases[] = {
        // The line the limit falls into is left out, not cut.
        {"one\ntwo\nthree\n", 10, {"one", "two"}, true},
        {"one\ntwo\nthree", 10, {"one", "two"}, true},
        // A line end right at the limit ends its line whole.
        {"one\ntwo\nthree\n", 8, {"one", "two"}, true},
        {"one\r\ntwo\r\n", 9, {"one", "two"}, true},
        // A file no longer than the limit is read whole, its last line too.
        {"one\ntwo", 7, {"one", "two"}, false},
        {"one\ntwo\n", 100, {"one", "two"}, false},
        {"one\ntwo", -1, {"one", "two"}, false},
        {"whole line", 0, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Bytes.toStdString() << " / " << c.Limit);
        TDescTextFile file;
        file.OpenData(c.Bytes);
        file.SetByteLimit(c.Limit);
        QStringList lines;
        QString line;
        while (file.ReadLine(line))
            lines << line;
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(file.Cut(), c.Cut);
        EXPECT_TRUE(file.AtEnd());
        EXPECT_FALSE(file.Error());
    }
}

TEST(DescTextFile, Cp437MatchesTheSystemCodec) {
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    QStringDecoder ibm437("IBM437");
    if (!ibm437.isValid()) GTEST_SKIP() << "no IBM437 codec here";
    // 0xE6 is the micro sign in the Unicode mapping table, Greek mu in ICU's.
    QString system = ibm437.decode(high);
    system[0xE6 - 0x80] = QChar(0x00B5);
    EXPECT_EQ(DecodeDescText(high), system);
    // Control characters stay what they are (Ctrl-Z must stay trimmable).
    EXPECT_EQ(DecodeDescText("\x1A\x7F\xFF"), QString::fromUtf16(u"\u001A\u007F\u00A0"));
}

TEST(DescTextFile, TextEndingInAnIncompleteUtf8Character) {
    // "Gruß" and a line of box drawing in code page 437 end in bytes that
    // would begin a UTF-8 character; nothing of them may be lost.
    EXPECT_EQ(DecodeDescText("Gru\xE1"), U("Gruß"));
    EXPECT_EQ(DecodeDescText("\xC9\xCD\xBB \xC4"), U("╔═╗ ─"));
    // UTF-8 text cut at a byte bound (the first bytes of a FILE_ID.DIZ)
    // stays UTF-8 and loses only the cut character.
    EXPECT_EQ(DecodeDescText("caf\xC3\xA9 na\xC3"), U("café na"));
    EXPECT_EQ(DecodeDescText("\xE2\x94\x80 \xF0\x9F\x98"), U("─ "));
    TDescTextFile file;
    file.OpenData("GREET.TXT Viele Gr\xE1\r\nLINE.TXT \xC4\xC4 \xC4");
    const auto entries = ReadDescriptIon(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Desc, U("Viele Grß"));
    EXPECT_EQ(entries[1].Desc, U("── ─"));
}

TEST(FilesBbs, Entries) {
    struct {
        const char* name;
        QByteArray bytes;
        int maxLines;
        std::vector<TEntry> expected;
    } cases[] = {
        {"continuation lines join with CR LF",
         "GAME.ZIP     A fine game\r\n"
         "             | with two\r\n"
         "             | more lines\r\n"
         "NEXT.ZIP     Next one\r\n",
         0,
         {{"GAME.ZIP", "    A fine game\r\n    | with two\r\n    | more lines"},
          {"NEXT.ZIP", "    Next one"}}},
        {"a single entry line", "ONLY.ZIP The only entry", 0, {{"ONLY.ZIP", "The only entry"}}},
        {"MaxLines keeps the first lines and consumes the rest",
         "TOOL.ZIP     First\r\n"
         "             2\r\n"
         "             3\r\n"
         "             4\r\n"
         "             5\r\n"
         "             6\r\n"
         "AFTER.ZIP    After\r\n",
         2,
         {{"TOOL.ZIP", "    First\r\n    2"}, {"AFTER.ZIP", "   After"}}},
        // The last line starts a new entry: it is that entry only, not also
        // a line of the one before.
        {"a new entry on the last line",
         "FIRST.ZIP    One\r\n"
         "             more\r\n"
         "LAST.ZIP     Two",
         0,
         {{"FIRST.ZIP", "   One\r\n   more"}, {"LAST.ZIP", "    Two"}}},
        // A continuation on the last line belongs to its entry, once.
        {"a continuation on the last line",
         "FIRST.ZIP    One\r\n"
         "             end",
         0,
         {{"FIRST.ZIP", "   One\r\n   end"}}},
        {"headers, short lines and blank lines are skipped",
         "\r\n"
         "Short\r\n"
         "  ---- header indented ----\r\n"
         "NAME12345678Twelvewide\r\n",
         0,
         {{"NAME12345678", "Twelvewide"}}},
        {"empty file", "", 0, {}},
        {"nothing but skipped lines", "\r\nabc\r\n   indented text here\r\n", 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadBbsBytes(c.bytes, c.maxLines), c.expected) << c.name;
}

// An entry's name also as its bytes in the file, which the scan meets with
// the names of the medium; the description decoded on its own, so that a
// name in Latin-1 leaves UTF-8 text UTF-8 (a degree sign stays one), and
// only text read as code page 437 asks for the box translation.
TEST(DescTextFile, EntriesGiveTheirNamesAsTheBytesInTheFile) {
    const struct {
        const char* Line;
        QString Name, Desc;
        QByteArray NameBytes;
        bool Cp437;
    } ion[] = {
        {"caf\xE9.txt 20\xC2\xB0, north", U("caf\xCE\x98.txt"), U("20\xC2\xB0, north"),
         "caf\xE9.txt", false},
        {"\"my caf\xE9.txt\" Text", U("my caf\xCE\x98.txt"), "Text", "my caf\xE9.txt", false},
        {"cr\xC3\xA8me.txt Cr\xC3\xA8me", U("cr\xC3\xA8me.txt"), U("Cr\xC3\xA8me"),
         "cr\xC3\xA8me.txt", false},
        {"\x82t\x82.txt \xC9\xCD\xBB", U("\xC3\xA9t\xC3\xA9.txt"),
         U("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), "\x82t\x82.txt", true},
    };
    for (const auto& c : ion) {
        SCOPED_TRACE(c.Line);
        TDescTextFile file;
        file.OpenData(QByteArray(c.Line) + "\r\n");
        QString name, desc;
        QByteArray bytes;
        ASSERT_TRUE(ParseDescriptIonLine(file, name, desc, &bytes));
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(desc, c.Desc);
        EXPECT_EQ(bytes, c.NameBytes);
        EXPECT_EQ(file.SawCp437(), c.Cp437);
    }

    // FILES.BBS: the second entry's line comes as the look-ahead the first
    // one left; its own bytes go with it.
    TDescTextFile file;
    file.OpenData("first.txt    One\r\n"
                  "caf\xE9.txt     20\xC2\xB0, north\r\n"
                  "             more\r\n");
    TDescLine first;
    ASSERT_TRUE(file.ReadLine(first));
    file.FilesBbsLookahead = first.Text;
    QString name, desc;
    QByteArray bytes;
    ASSERT_TRUE(ReadFilesBbsEntry(file, name, desc, 0, &bytes));
    EXPECT_EQ(bytes, "first.txt");
    EXPECT_EQ(desc, "   One"); // from the column after the name's space
    ASSERT_TRUE(ReadFilesBbsEntry(file, name, desc, 0, &bytes));
    EXPECT_EQ(name, U("caf\xCE\x98.txt"));
    EXPECT_EQ(bytes, "caf\xE9.txt");
    EXPECT_EQ(desc, U("    20\xC2\xB0, north\r\n    more"));
    EXPECT_FALSE(file.SawCp437());
}

TEST(FilesBbs, LongDescriptionsAreBoundedAndOemFileReads) {
    // Many continuation lines: the description stops at the bound, the rest
    // of the entry is skipped, and the next entry is read whole.
    QByteArray bytes = "BIG.ZIP  start\r\n";
    for (int i = 0; i < 200; ++i)
        bytes += "         " + QByteArray(60, 'y') + "\r\n";
    bytes += "SMALL.ZIP  small\r\n";
    const auto entries = ReadBbsBytes(bytes);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_LE(entries[0].Desc.size(), kMaxDescLength);
    EXPECT_GT(entries[0].Desc.size(), kMaxDescLength - 70);
    EXPECT_EQ(entries[1], (TEntry{"SMALL.ZIP", " small"}));

    TTestDir dir;
    TDescTextFile file;
    ASSERT_TRUE(file.Open(dir.Write("FILES.BBS", "DOS.ZIP \xB3 \xDB\xDB 25\xF8\x1A\r\n")));
    const auto oem = ReadBbs(file);
    ASSERT_EQ(oem.size(), 1u);
    EXPECT_EQ(ReplaceBoxChars(NormalizeLines(oem[0].Desc)), U("| ## 25•"));
}

TEST(TextHelpers, ReplaceBoxChars) {
    QByteArray all;
    for (const char* p = "\xC9\xCD\xC4\xBA\xDB\xFA\xF9\xF8\xFE\xB7\xB0"; *p; ++p)
        all.append(*p);
    // One pass: the middle dot that 0xFA becomes is never turned into "+".
    EXPECT_EQ(ReplaceBoxChars(DecodeDescText(all)), U("+--|#·•••+#"));
    EXPECT_EQ(ReplaceBoxChars(U("plain ASCII, é")), U("plain ASCII, é"));
}

TEST(TextHelpers, TrimNormalizeAndLineBreaks) {
    EXPECT_EQ(TrimTrailing(QString::fromLatin1("text  \r\n\x1A\t")), "text");
    EXPECT_EQ(TrimTrailing(QString::fromUtf16(u"a\u00A0 ")), "a");
    EXPECT_EQ(TrimTrailing(" \r\n"), "");

    EXPECT_EQ(NormalizeLines(QString::fromLatin1("  one \t\r\n\r\n two\n\rthree\x1A \r\n\r\n")),
              "one\r\n\r\ntwo\r\nthree");
    EXPECT_EQ(NormalizeLines(""), "");

    struct {
        const char* text;
        int pos, len;
    } breaks[] = {{"ab\n\rcd", 3, 2}, {"ab\r\ncd", 3, 2}, {"\rx", 1, 1},
                  {"ab\n\ncd", 3, 1}, {"none", 0, 0},     {"end\n", 4, 1}};
    for (const auto& b : breaks) {
        int len = -1;
        EXPECT_EQ(FindLineBreak(QString::fromLatin1(b.text), len), b.pos) << b.text;
        EXPECT_EQ(len, b.len) << b.text;
    }
}

TEST(TextHelpers, WrapText) {
    struct {
        const char* in;
        int width, maxLines;
        bool cut;
        const char* out;
    } cases[] = {
        {"short text", 50, 0, false, "short text"},
        {"aaaa bbbb cccc dddd", 10, 0, false, "aaaa bbbb\r\n cccc dddd"},
        {"aaaa bbbb cccc dddd eeee ffff", 10, 2, true, "aaaa bbbb\r\n cccc dddd"},
        {"abcdefghijklmnopqrstuvwxyz", 10, 0, false, "abcdefghij\r\nklmnopqrst\r\nuvwxyz"},
        {"one\r\ntwo three four five", 10, 0, false, "one\r\ntwo three\r\n four five"},
        {"x,yyyyyyyyyyyyyyyyyy", 10, 0, false, "x,yyyyyyyy\r\nyyyyyyyyyy"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(WrapText(text, c.width, c.maxLines), c.cut) << c.in;
        EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.in;
    }
    // Never a break inside a surrogate pair, and always progress.
    QString emoji;
    for (int i = 0; i < 20; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    QString wrapped = emoji;
    WrapText(wrapped, 1, 0);
    for (qsizetype i = 0; i + 1 < wrapped.size(); ++i)
        EXPECT_FALSE(wrapped.at(i).isHighSurrogate() && !wrapped.at(i + 1).isLowSurrogate());
    EXPECT_EQ(wrapped.remove("\r\n"), emoji);
}

TEST(DescTextFile, ReportsCodePage437SoOnlyDosTextTakesTheBoxTranslation) {
    // "20 degrees C" in UTF-8, then in code page 437.
    const QByteArray utf8("20 \xC2\xB0\x43"), dos("20 \xF8\x43");
    bool cp437 = true;
    EXPECT_EQ(DecodeDescText(utf8, &cp437), QString::fromUtf8(utf8));
    EXPECT_FALSE(cp437);
    DecodeDescText(dos, &cp437);
    EXPECT_TRUE(cp437);

    TDescTextFile file;
    file.OpenData(QByteArray("plain line\r\nDOS \xF8 line\r\n"));
    QString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_FALSE(file.SawCp437());
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_TRUE(file.SawCp437());
}
