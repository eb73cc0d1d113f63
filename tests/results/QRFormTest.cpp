/*
 * Tests that the report form prints a job to PDF with the right page bands, page size, column
 * layout and wrapping, and that it leaves no stray files when it is cancelled or fails. The
 * fixture gives each test its own folder, an English locale and scripted message boxes, and its
 * Print helper runs one job through a print dialog that is bound to a target path. Most tests read
 * the result back as per-page text or word boxes from command-line PDF tools. Others drive the
 * form directly, or through wait-window doubles that record progress and press Cancel at chosen
 * moments.
 */
#include "results/QRForm.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "core/WaitWindow.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>

namespace {

class QRFormTest : public ::testing::Test {
protected:
    TTestDir dir;
    TEnglishLocale locale;
    TScriptedMessages messages;
    // Members are initialised in declaration order, so dir must stay declared above pdf, which
    // builds its path from it.
    QString pdf = dir.File(QStringLiteral("report.pdf"));

    // The dialog object is constructed before the form and lives until PrintReport returns, so it
    // is in place for the whole print. Returns whatever PrintReport reports: false on cancel or
    // failure.
    bool Print(const TReportJob& job, const QString& target) {
        TPdfPrintDialog dialog(target);
        TQRForm form;
        form.SetJob(job);
        return form.PrintReport();
    }
    // Hidden files are listed too, so a leftover temporary or partial output file also makes the
    // checks fail.
    QStringList Leftovers() const { return QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden); }
};

// A wait window whose Cancel is pressed once the report has printed a page.
class TCancellingWait final : public TWaitUI {
public:
    TCancellingWait() { SetWaitUI(this); }
    ~TCancellingWait() override { SetWaitUI(nullptr); }
    void SetWaitText(const QString& text) override {
        Texts << text;
        // The first page-progress text sets the flag, so the next WaitCancelled poll stops the job
        // after page 1.
        if (text.startsWith(QStringLiteral("Printing report, page"))) cancelled = true;
    }
    void ShowWaitWindow(const QString& text, bool, bool withCancel) override {
        Texts << text;
        WithCancel = withCancel;
    }
    bool WaitCancelled() const override { return cancelled; }
    void ResetWaitCancelled() override { cancelled = false; }
    QStringList Texts;
    bool WithCancel = false;

private:
    bool cancelled = false;
};

} // namespace

// With 150 rows, the output must span at least 3 pages. The test then checks the page bands one
// page at a time.
TEST_F(QRFormTest, EveryPageHasItsBands) {
    const int rows = 150;
    ASSERT_TRUE(Print(MakeReportJob(rows), pdf));
    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    // pdfinfo's page count must match the number of pages the text extraction found, so no blank
    // or lost page goes unnoticed.
    EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QString::number(pages.size()));
    int rowsSeen = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString& page = pages[i];
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(page.contains(QStringLiteral("Cartovane? 1.0 RC1")));
        // The title appears only on the first page, while the page header and column header repeat
        // on every page.
        EXPECT_EQ(page.contains(QStringLiteral("Test Report")), i == 0);
        EXPECT_TRUE(
            page.contains(QRegularExpression(QStringLiteral("Name\\s+Size\\s+Description"))));
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1").arg(i + 1)));
        // The summary appears only on the last page.
        EXPECT_EQ(page.contains(QStringLiteral("Total of ")), i == pages.size() - 1);
        // Counting row names across all pages, and requiring exactly 150, catches rows that are
        // dropped or printed twice at a page break.
        rowsSeen += int(page.count(QRegularExpression(QStringLiteral("file\\d{4}\\.txt"))));
    }
    EXPECT_EQ(rowsSeen, rows);
    // Rows keep their order and their cells stay on one line.
    EXPECT_TRUE(pages[0].contains(
        QRegularExpression(QStringLiteral("file0001.txt\\s+100\\s+Row 1 of 150"))));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Total of 150 files (")));
    // The only file left in the folder is the report itself.
    EXPECT_TRUE(Leftovers() == QStringList{QStringLiteral("report.pdf")})
        << Leftovers().join(u' ').toStdString();
}

TEST_F(QRFormTest, PageAndPartsFollowTheSettings) {
    struct Case {
        int paper;
        bool portrait;
        uint32_t parts;
        const char* size;
    };
    // Each case pairs a paper index and orientation with the size pdfinfo must report, and
    // switches off some of the optional bands.
    const Case cases[] = {
        {9, true, rpHeader | rpTitle | rpSummary | rpFooter, "595 x 842 pts (A4)"},
        {1, false, rpHeader | rpTitle | rpSummary | rpFooter, "792 x 612 pts (letter)"},
        {9, false, rpTitle, "842 x 595 pts (A4)"},
        {1, true, rpSummary | rpFooter, "612 x 792 pts (letter)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TReportJob job = MakeReportJob(5);
        job.Settings.PaperIndex = c.paper;
        job.Settings.Portrait = c.portrait;
        job.Settings.Parts = c.parts;
        ASSERT_TRUE(Print(job, pdf));
        EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Page size")), QLatin1String(c.size));
        // Pages are joined with form feeds, so one search covers the whole document.
        const QString text = PdfPages(pdf).join(u'\f');
        // Each optional band is checked by one string it prints, present exactly when its flag is
        // set. Rows print whatever the flags are.
        EXPECT_EQ(text.contains(QStringLiteral("Cartovane? 1.0 RC1")), bool(c.parts & rpHeader));
        EXPECT_EQ(text.contains(QStringLiteral("Test Report")), bool(c.parts & rpTitle));
        EXPECT_EQ(text.contains(QStringLiteral("Total of 5 files")), bool(c.parts & rpSummary));
        EXPECT_EQ(text.contains(QStringLiteral("Page 1")), bool(c.parts & rpFooter));
        EXPECT_TRUE(text.contains(QStringLiteral("file0005.txt")));
    }
}

// With the extra flag set, the one generated row must print as no ".." entry. Only the column
// header and a zero total remain.
TEST_F(QRFormTest, OnlyTheParentEntryPrintsHeaderAndZeroTotals) {
    TReportJob job = MakeReportJob(1);
    job.Data = GeneratedRows(1, true);
    ASSERT_TRUE(Print(job, pdf));
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Name\\s+Size"))));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("..")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Total of 0 files (")));
}

TEST_F(QRFormTest, LongTextsWrapInsideTheirColumnOnThePage) {
    // A description far wider than the page and a name wider than a column.
    QString words;
    for (int i = 1; i <= 150; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    TReportJob job = MakeReportJob(3);
    // Each description is 150 words on one line, then a CR LF, then a second line.
    job.Data = GeneratedRows(3, false, words.trimmed() + QStringLiteral("\r\nSecondLine"));
    const int unbroken = 400;
    // Only record 1, column 0, is replaced, with 400 X characters and no place to break. All other
    // cells come from the original generator.
    job.Data.CellText = [inner = job.Data.CellText](int record, int column) {
        if (record == 1 && column == 0) return QString(unbroken, u'X');
        return inner(record, column);
    };
    ASSERT_TRUE(Print(job, pdf));
    // Every word is printed, in order, and inside the page's margins.
    const QString boxes =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Page width and a 10 mm margin, both in points (25.4 mm per inch, 72 points per inch). The
    // checks allow 1 point of slack.
    const double pageWidth = 595.276, margin = 10 / 25.4 * 72;
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    int next = 1, xs = 0, second = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        EXPECT_GE(m.captured(1).toDouble(), margin - 1) << m.captured(3).toStdString();
        EXPECT_LE(m.captured(2).toDouble(), pageWidth - margin + 1) << m.captured(3).toStdString();
        const QString text = m.captured(3);
        if (text == QStringLiteral("word%1").arg(next)) ++next;
        if (text == QStringLiteral("word150")) next = 1;
        if (text == QStringLiteral("SecondLine")) ++second;
        // The long name may be split over several lines. Summing the lengths of all-X words must
        // still give 400, so no character is lost or repeated.
        if (text.startsWith(u'X') && text.count(u'X') == text.size()) xs += int(text.size());
    }
    // Each of the 3 rows must print its second description line once.
    EXPECT_EQ(second, 3);
    EXPECT_EQ(xs, unbroken);
}

TEST_F(QRFormTest, ARowTallerThanAPageGoesOnOverThePages) {
    QString words;
    // Each of the 2 rows holds 2500 words, far more than one page can hold.
    for (int i = 1; i <= 2500; ++i)
        words += QStringLiteral("w%1 ").arg(i);
    TReportJob job = MakeReportJob(2);
    job.Data = GeneratedRows(2, false, words.trimmed());
    ASSERT_TRUE(Print(job, pdf));
    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    // Every word once and in order (nothing hidden under the footer or
    // printed twice); each page keeps its header and footer.
    int next = 1, rounds = 0, seen = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1").arg(i + 1)));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Cartovane? 1.0 RC1")));
        for (const QString& word : pages[i].split(QRegularExpression(QStringLiteral("\\s+")))) {
            if (!word.startsWith(u'w')) continue;
            ++seen;
            EXPECT_EQ(word, QStringLiteral("w%1").arg(next));
            ++next;
            // Reaching w2500 completes one row. It must happen exactly twice, with 5000 words seen
            // in all, each in sequence.
            if (next > 2500) {
                next = 1;
                ++rounds;
            }
        }
    }
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(seen, 5000);
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Total of 2 files")));
}

TEST_F(QRFormTest, ColumnWidthsAreCutToThePage) {
    struct Case {
        std::vector<int> measured;
        int page;
        std::vector<int> fitted;
    };
    // Worked cases: 50 + 440 leaves 10 of the 500 for the one gap. 315 + 50 + 315 and 100 × 3 each
    // leave 20 for the two gaps. Columns that already fit keep their measured width.
    const Case cases[] = {
        {{50, 60, 70}, 300, {50, 60, 70}},       // fits
        {{50, 1000}, 500, {50, 440}},            // the wide one takes the rest
        {{1000, 50, 900}, 700, {315, 50, 315}},  // the wide ones share it
        {{400, 400, 400}, 320, {100, 100, 100}}, // all cut equally
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TQRForm::FitColumnWidths(c.measured, c.page), c.fitted);
        const auto fitted = TQRForm::FitColumnWidths(c.measured, c.page);
        // Widths plus one ColumnGap between each pair of columns must never exceed the page.
        int total = ColumnGap * int(fitted.size() - 1);
        for (int w : fitted)
            total += w;
        EXPECT_LE(total, c.page);
    }
}

TEST_F(QRFormTest, HeaderLabelsStandAboveTheirColumns) {
    TQRForm form;
    form.SetJob(MakeReportJob(3));
    // The report is run into a layout target rather than a printer, and its labels are then
    // inspected. Label arrays are indexed from 1.
    TQRLayoutTarget pages(*form.QuickReport);
    ASSERT_EQ(form.Run(pages), TQuickRep::TResult::Finished);
    ASSERT_EQ(form.ColumnCount, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(form.HeaderLabels[i]->Left, form.DetailLabels[i]->Left);
        EXPECT_EQ(form.HeaderLabels[i]->Width, form.DetailLabels[i]->Width);
        if (i > 1) {
            // Each column starts 10 points after the end of the one before it, and column 1 starts
            // at 0.
            EXPECT_EQ(form.DetailLabels[i]->Left,
                      form.DetailLabels[i - 1]->Left + form.DetailLabels[i - 1]->Width + 10);
        }
    }
    EXPECT_EQ(form.DetailLabels[1]->Left, 0);
    EXPECT_EQ(form.DetailLabels[2]->Alignment, Qt::AlignRight);
}

TEST_F(QRFormTest, CancelledDialogPrintsNothing) {
    // The dialog is built to answer with Cancel. It must be shown once, and no message box or file
    // may follow.
    TPdfPrintDialog dialog(pdf, false);
    TQRForm form;
    form.SetJob(MakeReportJob(5));
    EXPECT_FALSE(form.PrintReport());
    EXPECT_EQ(dialog.Shown, 1);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(QRFormTest, CancelStopsTheJobAndLeavesNoFile) {
    // A file with known content is written first, to prove that cancelling leaves an existing
    // report untouched.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TCancellingWait wait;
    TPdfPrintDialog dialog(pdf);
    TQRForm form;
    form.SetJob(MakeReportJob(400));
    EXPECT_FALSE(form.PrintReport());
    EXPECT_TRUE(form.Cancelled);
    EXPECT_TRUE(wait.WithCancel);
    EXPECT_EQ(wait.Texts.value(0), QStringLiteral("Preparing to print report, please wait..."));
    // Only "page 1" is reported, because the cancel flag is raised by that text.
    EXPECT_EQ(wait.Texts.filter(QStringLiteral("Printing report, page")),
              QStringList{QStringLiteral("Printing report, page 1")});
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(ReadAll(pdf), QByteArray("old"));
    EXPECT_EQ(Leftovers(), QStringList{QStringLiteral("report.pdf")});
}

// The first pass over a long list hands its progress on at a bounded rate
// (not once per row) and stops at a Cancel before any page is printed.
TEST_F(QRFormTest, MeasuringPassPacesProgressAndHearsCancel) {
    class TCountingWait final : public TWaitUI {
    public:
        explicit TCountingWait(int looks) : m_looks(looks) { SetWaitUI(this); }
        ~TCountingWait() override { SetWaitUI(nullptr); }
        void AdvanceWaitProgress(double delta) override {
            ++Passes;
            Progress += delta;
        }
        // Counts down on each poll and reports Cancel from the given poll onwards. It is mutable
        // because the method is const. INT_MAX in effect never cancels.
        bool WaitCancelled() const override { return --m_looks <= 0; }
        void SetWaitText(const QString& text) override { Texts << text; }
        int Passes = 0;
        double Progress = 0;
        QStringList Texts;

    private:
        mutable int m_looks;
    };
    const int rows = 3000;
    {
        TCountingWait wait(INT_MAX);
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(Print(MakeReportJob(rows), pdf));
        // At most one progress call per 25 ms of print time, plus 2. Calling once per row would
        // exceed this for 3000 rows.
        EXPECT_LE(wait.Passes, 2 + timer.elapsed() / 25);
        // The deltas must still add up to exactly one unit per row.
        EXPECT_EQ(wait.Progress, rows);
    }
    // Cancel on the 100th poll arrives during measuring, so no page text may appear and no file
    // may be created.
    TCountingWait wait(100);
    EXPECT_FALSE(Print(MakeReportJob(rows), dir.File(QStringLiteral("cancelled.pdf"))));
    EXPECT_TRUE(wait.Texts.filter(QStringLiteral("Printing report, page")).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("cancelled.pdf"))));
}

TEST_F(QRFormTest, FailuresAreReportedNeverShownAsFinished) {
    // A folder that is not there: the output cannot even begin.
    const QString missing = dir.File(QStringLiteral("no/such/folder/report.pdf"));
    // Scripts the answer to the one error box that is expected.
    messages.Answer(mrOk);
    EXPECT_FALSE(Print(MakeReportJob(5), missing));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, QStringLiteral("Print error"));
    EXPECT_TRUE(messages.Shown()[0].Text.startsWith(
        QStringLiteral("The report could not be printed to ") + missing));
    messages.Clear();
    messages.Answer(mrOk);

    // The disk fills up while the pages are written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 20000;
    // Output is capped at 20000 bytes, which a 2000-row report exceeds.
    setrlimit(RLIMIT_FSIZE, &small);
    const bool printed = Print(MakeReportJob(2000), pdf);
    // The limit and the signal are restored before any ASSERT can return early, so later tests are
    // not affected.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(printed);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, QStringLiteral("Print error"));
    EXPECT_TRUE(messages.Shown()[0].Text.endsWith(QStringLiteral("the disk may be full.")))
        << messages.Shown()[0].Text.toStdString();
    // Neither the partial PDF nor any temporary file may remain.
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

TEST_F(QRFormTest, PrinterSetupAndDialogTitles) {
    TReportWriterInstalled writer;
    TPdfPrintDialog dialog(pdf);
    QString name;
    // Printer setup shows its own titled dialog and returns the printer name "PDF file". Printing
    // with that name then shows a dialog titled "Print" for the "PDF" printer.
    ASSERT_TRUE(ReportWriterHooks().PrinterSetup(name, nullptr));
    EXPECT_EQ(dialog.Title, QStringLiteral("Printer Setup"));
    EXPECT_EQ(name, QStringLiteral("PDF file"));
    TReportJob job = MakeReportJob(2);
    job.Settings.Printer = name;
    EXPECT_TRUE(ReportWriterHooks().PrintReport(job));
    EXPECT_EQ(dialog.Title, QStringLiteral("Print"));
    EXPECT_EQ(dialog.PrinterName, QStringLiteral("PDF"));
    EXPECT_TRUE(QFile::exists(pdf));
}
