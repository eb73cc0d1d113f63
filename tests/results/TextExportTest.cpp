#include "results/TextExport.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString DataDir = QStringLiteral(CARTOVANE_SOURCE_DIR "/tests/results/data/");

TTextExportOptions Options(QChar separator, const QString& title) {
    TTextExportOptions options;
    options.Separator = separator;
    options.Title = title;
    options.Now = QDateTime(QDate(2026, 12, 12), QTime(17, 5, 9));
    return options;
}

struct TExportCase {
    const char* golden;
    QChar separator;
    QString title;
    bool empty;
    // The line under the column header: each column's width of "-", each
    // followed by the separator, the last one too.
    QByteArray underline;
};

class TextExport : public ::testing::TestWithParam<TExportCase> {
protected:
    TEnglishLocale locale;
    TReportCatalog catalog;
    TTestDir dir;
};

} // namespace

// The whole file, byte for byte: frame, program line, title, header,
// underline, rows (a right-aligned size, a two-line description, a comma in
// a name), totals and end banner. Set CARTOVANE_WRITE_GOLDEN=1 to rewrite.
TEST_P(TextExport, MatchesGoldenFile) {
    const TExportCase& c = GetParam();
    if (!c.empty) catalog.FolderList();
    const TReportSourceData source = ReportSourceData(catalog.Source());
    const auto columns = NameSizeDescription();
    const QString file = dir.File(QStringLiteral("report.txt"));
    ASSERT_EQ(ExportToTextFile(file, source, columns, MeasureReport(source, columns),
                               Options(c.separator, c.title))
                  .Result,
              TTextExportResult::Written);
    // The underline, the line after the column header.
    const QList<QByteArray> lines = ReadAll(file).split('\n');
    const auto header = std::find_if(
        lines.begin(), lines.end(), [](const QByteArray& line) { return line.startsWith("Name"); });
    if (c.empty) {
        EXPECT_EQ(header, lines.end());
    } else {
        ASSERT_LT(header + 1, lines.end());
        EXPECT_EQ(*(header + 1), c.underline + '\r');
    }

    const QString golden = DataDir + QLatin1String(c.golden);
    if (qEnvironmentVariableIsSet("CARTOVANE_WRITE_GOLDEN")) {
        QFile::remove(golden);
        QFile::copy(file, golden);
    }
    EXPECT_EQ(ReadAll(file), ReadAll(golden));

    // Every frame line is 80 characters, and so is the program line.
    const QList<QByteArray> textLines = ReadAll(file).split('\n');
    for (qsizetype i = 0; i < textLines.size() - 1; ++i) {
        ASSERT_TRUE(textLines[i].endsWith('\r')) << "line " << i;
        if (textLines[i].startsWith('=') || i == 1) {
            EXPECT_EQ(textLines[i].size() - 1, 80) << "line " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TextExport,
    ::testing::Values(TExportCase{"spaces.txt", u' ', QStringLiteral("Docs"), false,
                                  "------- --------- ----------- "},
                      TExportCase{"tabs.txt", u'\t',
                                  QStringLiteral("A title that is longer than the eighty "
                                                 "characters of the frame around the whole report"),
                                  false, "-------\t---------\t-----------\t"},
                      TExportCase{"commas.txt", u',', QString(), false,
                                  "-------,---------,-----------,"},
                      TExportCase{"empty.txt", u' ', QStringLiteral("Nothing here"), true, {}}),
    [](const auto& info) {
        return QString::fromLatin1(info.param.golden).section(u'.', 0, 0).toStdString();
    });

// Names, kinds and descriptions in Chinese, Japanese and Korean, full-width
// letters, combining accents and an emoji, space-aligned: every column
// starts at the same display column in every row (a wide character takes
// two columns of a monospaced display), as do the centred title and the
// right-aligned sizes.
TEST(TextExportWide, ColumnsLineUpOnAMonospacedDisplay) {
    TEnglishLocale locale;
    struct Row {
        const char16_t *name, *size, *kind, *description;
    };
    static const Row rows[] = {
        {u"\u5831\u544A\u66F8.txt", u"1,234", u"\u6587\u66F8",
         u"\u5E74\u6B21\u5831\u544A\r\n\u7B2C\u4E8C\u884C"},
        {u"readme.txt", u"5", u"text", u"Plain"},
        {u"\u30C7\u30FC\u30BF.csv", u"12,345,678", u"\u8868", u"e\u0301te\u0301"},
        {u"\uD55C\uAD6D\uC5B4 \uBB38\uC11C", u"0", u"docs", u"\uFF21\uFF22\uFF23 full width"},
        {u"\U0001F4F7 photo.jpg", u"4,096", u"\u753B\u50CF", u""},
    };
    TReportSourceData source;
    source.Count = int(std::size(rows));
    source.CellText = [](int record, int column) {
        const Row& row = rows[record];
        const char16_t* cells[] = {row.name, row.size, row.kind, row.description};
        return QString::fromUtf16(cells[column]);
    };
    source.Total = [](int) { return TReportItemTotal{rkFile, 0}; };
    const std::vector<TReportColumn> columns = {
        {QStringLiteral("Name"), 0, Qt::AlignLeft},
        {QStringLiteral("Size"), 1, Qt::AlignRight},
        {QString::fromUtf16(u"\u7A2E\u985E"), 2, Qt::AlignHCenter},
        {QStringLiteral("Description"), 3, Qt::AlignLeft}};
    const QString text =
        ReportText(source, columns, MeasureReport(source, columns),
                   Options(u' ', QString::fromUtf16(u"\u5831\u544A Report \uD55C\uAD6D\uC5B4")));
    const QString golden = DataDir + QStringLiteral("wide.txt");
    if (qEnvironmentVariableIsSet("CARTOVANE_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    EXPECT_EQ(text.toUtf8(), ReadAll(golden));
}

// The comma rows from the header to the totals read back as CSV records
// with one field per column, and the comma inside a name is gone; the
// underline ends each column with a comma, the last one too, so it reads
// back with an empty field after them.
TEST(TextExportCsv, CommaRowsReadBackByPythonCsv) {
    const QString script = QStringLiteral(
        "import csv,sys\n"
        "lines=open(sys.argv[1],newline='',encoding='utf-8').read().split('\\r\\n')\n"
        "start=next(i for i,l in enumerate(lines) if l.startswith('Name,'))\n"
        "end=lines.index('---')\n"
        "for row in csv.reader(lines[start:end]): print(len(row), '|'.join(row))\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, DataDir + QStringLiteral("commas.txt")});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList rows =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 7); // header, underline, old.zip, a_b.txt, big.bin (2 rows), notes
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 1) continue; // the underline
        EXPECT_TRUE(rows[i].startsWith(QStringLiteral("3 "))) << rows[i].toStdString();
    }
    EXPECT_EQ(rows[1], QStringLiteral("4 -------|---------|-----------|"));
    EXPECT_TRUE(rows.contains(QStringLiteral("3 a_b.txt|5|"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("3 ||Second line")));
}

TEST(TextExportRows, SpaceAlignmentAndSeparators) {
    const std::vector<TReportColumn> columns = {{QStringLiteral("Size"), 2, Qt::AlignRight},
                                                {QStringLiteral("Mid"), 3, Qt::AlignHCenter},
                                                {QStringLiteral("Text"), 6, Qt::AlignLeft}};
    const std::vector<int> widths = {7, 5, 4};
    struct Case {
        QStringList fields;
        bool item;
        QChar separator;
        QString row;
    } cases[] = {
        {{"123", "ab", "x"}, true, u' ', "    123  ab   x    \r\n"},
        {{"Size", "Mid", "Text"}, false, u' ', "Size    Mid   Text \r\n"},
        {{"1", "", "two\r\nlines"}, true, u' ', "      1       two  \r\n              lines\r\n"},
        {{"1", "", "two\nlines"}, true, u'\t', "1\t\ttwo\r\n\t\tlines\r\n"},
        {{"a,b", "c", "d"}, true, u',', "a_b,c,d\r\n"},
        {{"toolongvalue", "", ""}, true, u' ', "toolongvalue            \r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteTextRow(c.fields, c.item, widths, columns, c.separator, QStringLiteral("_")),
                  c.row)
            << c.fields.join(u'|').toStdString();
}

TEST(TextExportRows, ReplacementThatHoldsTheSeparatorEnds) {
    struct Case {
        QString text;
        QChar separator;
        QString replacement, result;
    } cases[] = {
        {"a,b,c", u',', ",,", "a,,b,,c"},    {",,", u',', ",", ",,"},
        {"a\tb", u'\t', "<TAB>", "a<TAB>b"}, {"a,b", u',', "", "ab"},
        {"plain", u',', ",,,", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceSeparator(c.text, c.separator, c.replacement), c.result);
}

// Cancel leaves nothing behind: no temporary file, and a file already at
// the target keeps its old contents.
TEST(TextExportFile, CancelAndFailureLeaveNoPartialFile) {
    TEnglishLocale locale;
    TReportCatalog catalog;
    catalog.FolderList();
    const auto columns = NameSizeDescription();
    const TReportSourceData source = ReportSourceData(catalog.Source());
    const TReportMeasures measures = MeasureReport(source, columns);
    TTestDir dir;
    const QString old = dir.Write(QStringLiteral("old.txt"), "keep me");
    const QString fresh = dir.File(QStringLiteral("new.txt"));
    for (const QString& target : {old, fresh}) {
        int polls = 0;
        TTextExportProgress progress;
        progress.Cancelled = [&polls] { return ++polls == 3; };
        EXPECT_EQ(ExportToTextFile(target, source, columns, measures, Options(u' ', "T"), progress)
                      .Result,
                  TTextExportResult::Cancelled);
        EXPECT_EQ(polls, 3);
    }
    EXPECT_EQ(ReadAll(old), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});

    const TTextExport failed = ExportToTextFile(dir.File(QStringLiteral("no/such/folder.txt")),
                                                source, columns, measures, Options(u' ', "T"));
    EXPECT_EQ(failed.Result, TTextExportResult::Failed);
    EXPECT_FALSE(failed.Error.isEmpty());
}

TEST(TextExportFile, ProgressTextEveryTwentyLines) {
    // 43 items, title, header and summary: 46 lines.
    const TReportSourceData source = GeneratedRows(43);
    const std::vector<TReportColumn> columns = {{QStringLiteral("X"), 0, Qt::AlignLeft}};
    QStringList texts;
    TTextExportProgress progress;
    progress.SetText = [&texts](const QString& text) { texts << text; };
    ReportText(source, columns, MeasureReport(source, columns), Options(u' ', "T"), progress);
    EXPECT_EQ(texts, (QStringList{"Exporting report (2%)", "Exporting report (45%)",
                                  "Exporting report (89%)"}));

    // A long list shows each percentage once, not once per twenty lines.
    const TReportSourceData many = GeneratedRows(20000);
    texts.clear();
    ReportText(many, columns, MeasureReport(many, columns), Options(u' ', "T"), progress);
    EXPECT_EQ(texts.size(), 100);
    EXPECT_EQ(texts.removeDuplicates(), 0);
    EXPECT_EQ(texts.back(), QStringLiteral("Exporting report (99%)"));
}
