#include "results/PreviewForm.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "support/FixedClock.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A preview filled with a report's pages, as the report form hands them
// over, without waiting for the window to be closed.
struct TFilledPreview {
    explicit TFilledPreview(int rows) : TFilledPreview(MakeReportJob(rows)) {}
    explicit TFilledPreview(const TReportJob& job) {
        report.SetJob(job);
        report.ProducePages(preview);
    }
    ~TFilledPreview() { report.ReleasePages(preview); }
    TQRForm report;
    TPreviewForm preview;
};

QString Enabled(const TPreviewForm& f) {
    QString s;
    for (const QToolButton* b : {f.BtnFirstPage, f.BtnPrevPage, f.BtnNextPage, f.BtnLastPage})
        s += b->isEnabled() ? u'1' : u'0';
    return s;
}

// Calls back at each tick of a watched timer, before the tick acts.
class TTimerTicks final : public QObject {
public:
    explicit TTimerTicks(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}
    void Watch(QTimer* timer) {
        if (!timer || timer == m_timer) return;
        m_timer = timer;
        timer->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_timer && event->type() == QEvent::Timer) m_onTick();
        return false;
    }

private:
    std::function<void()> m_onTick;
    QPointer<QTimer> m_timer;
};

// A character the report font lacks but another installed font has, so
// that it is drawn in a fallback font; none when no font has one.
QString FallbackText(const QFont& font) {
    const QRawFont primary = QRawFont::fromFont(font);
    for (const char32_t c : {U'\u540D', U'\u2200', U'\u21D2', U'\u2A00'}) {
        if (primary.supportsCharacter(c)) continue;
        for (const QString& family : QFontDatabase::families())
            if (QRawFont::fromFont(QFont(family, 12)).supportsCharacter(c))
                return QString::fromUcs4(&c, 1);
    }
    return {};
}

} // namespace

// The preview shows a page as it is printed: a name in a fallback font
// (CJK names in a Latin report font) keeps the row's baseline and height.
TEST(PreviewFormTest, PagesLookAsPrinted) {
    const QFont font = ReportFont(QStringLiteral("Arial"), 13, false, false);
    const QString odd = FallbackText(font);
    if (odd.isEmpty()) GTEST_SKIP() << "no font with a character the report font lacks";
    TQuickRep report;
    report.Page = QPageLayout(QPageSize(QSizeF(90, 30), QPageSize::Millimeter),
                              QPageLayout::Portrait, QMarginsF(5, 5, 5, 5));
    for (TQRBand* band : {&report.PageHeaderBand, &report.TitleBand, &report.ColHeaderBand,
                          &report.SummaryBand, &report.PageFooterBand})
        band->Enabled = false;
    report.DetailBand.Height = 40;
    const QStringList rows{odd + odd + QStringLiteral(".txt"), QStringLiteral("plain.txt"),
                           QStringLiteral("a") + odd + QStringLiteral("b.mp3 ") + odd};
    std::vector<TQRLabel*> labels;
    for (int i = 0; i < int(rows.size()); ++i) {
        TQRLabel* label = report.DetailBand.Add<TQRLabel>();
        label->Font = font;
        label->Left = 4 + 95 * i;
        label->Top = 4;
        label->Width = 90;
        label->Height = 20;
        label->Caption = rows[i];
    }
    for (const double scale : {1.0, 2.5}) {
        const QSize size = (report.PageSizePixels() * scale).toSize();
        int requests = 0;
        report.OnNeedData = [&requests] { return requests++ == 0; };
        TImageTarget printed(size, scale);
        ASSERT_EQ(report.Generate(printed), TQuickRep::TResult::Finished);
        ASSERT_EQ(printed.Images.size(), 1u);

        // The preview lays the page out, and paints it again when shown.
        requests = 0;
        std::vector<TQRPageStart> pages;
        TQRLayoutTarget laidOut(report);
        laidOut.PageReady = [&](const TQRPageStart& page) {
            pages.push_back(page);
            return true;
        };
        ASSERT_EQ(report.Generate(laidOut), TQuickRep::TResult::Finished);
        ASSERT_EQ(pages.size(), 1u);
        requests = 0;
        QImage previewed = BlankPage(size);
        {
            QPainter painter(&previewed);
            SetUpPainter(painter, scale);
            ASSERT_TRUE(report.PrintPage(report.LastRun(), pages[0], painter));
        }
        const QImage& paper = printed.Images[0];
        int differing = 0, inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                differing += paper.pixel(x, y) != previewed.pixel(x, y);
                inked += paper.pixel(x, y) != qRgb(255, 255, 255);
            }
        ASSERT_GT(inked, 0) << scale;
        EXPECT_EQ(differing, 0) << "at " << scale;
    }
}

TEST(PreviewFormTest, PagingEnablesTheButtonsInRange) {
    TEnglishLocale locale;
    {
        TFilledPreview one(3);
        EXPECT_EQ(one.preview.PageCount, 1);
        EXPECT_EQ(Enabled(one.preview), QStringLiteral("0000"));
        EXPECT_TRUE(one.preview.BtnPrint->isEnabled());
    }
    TFilledPreview f(150);
    TPreviewForm& p = f.preview;
    ASSERT_GE(p.PageCount, 3);
    const int last = p.PageCount;
    EXPECT_EQ(p.PageCombo->count(), last);
    EXPECT_EQ(p.PageCombo->itemText(last - 1), QString::number(last));
    EXPECT_EQ(p.PageCombo->toolTip(), QStringLiteral("Go to Page..."));
    struct Step {
        std::function<void()> action;
        int page;
        const char* enabled;
    };
    const Step steps[] = {
        {[] {}, 1, "0011"},
        {[&] { p.BtnNextPage->click(); }, 2, "1111"},
        {[&] { p.BtnLastPage->click(); }, last, "1100"},
        {[&] { p.BtnPrevPage->click(); }, last - 1, "1111"},
        {[&] { p.BtnFirstPage->click(); }, 1, "0011"},
        {[&] { p.PageCombo->activated(1); }, 2, "1111"},
        {[&] { QTest::keyClick(&p, Qt::Key_PageDown, Qt::ControlModifier); }, last, "1100"},
        {[&] { QTest::keyClick(&p, Qt::Key_PageUp, Qt::ControlModifier); }, 1, "0011"},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(p.QRPreview->PageNumber(), s.page);
        EXPECT_EQ(Enabled(p), QLatin1String(s.enabled)) << s.page;
        EXPECT_EQ(p.PageCombo->currentIndex(), s.page - 1);
        EXPECT_EQ(p.StatusPanels[0]->text(), QStringLiteral("Total pages: %1").arg(last));
        EXPECT_EQ(p.StatusPanels[1]->text(), QStringLiteral("Page: %1").arg(s.page));
    }
}

TEST(PreviewFormTest, ZoomStepsTypedValuesAndClicks) {
    TEnglishLocale locale;
    TFilledPreview f(5);
    TPreviewForm& p = f.preview;
    EXPECT_EQ(p.ZoomCombo->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(p.ZoomCombo->count(), 18);
    struct Case {
        const char* typed;
        int zoom;
        const char* step; // the step selected in the list
        const char* shown;
    };
    const Case cases[] = {
        {"450", 300, "300%", "300%"}, {"75", 75, "70%", "75%"}, {"120%", 120, "120%", "120%"},
        {"", 120, "120%", "120%"},    {"5", 5, "10%", "5%"},    {"0", 1, "10%", "1%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        p.ZoomCombo->lineEdit()->setText(QLatin1String(c.typed));
        QTest::keyClick(p.ZoomCombo, Qt::Key_Return);
        EXPECT_EQ(p.QRPreview->Zoom(), c.zoom);
        EXPECT_EQ(p.ZoomCombo->itemText(p.ZoomCombo->currentIndex()), QLatin1String(c.step));
        EXPECT_EQ(p.ZoomCombo->currentText(), QLatin1String(c.shown));
        EXPECT_EQ(p.ZoomCombo->lineEdit()->selectedText(), QLatin1String(c.shown));
    }
    // Text that is not a number cannot be typed.
    int at = 0;
    QString text = QStringLiteral("abc");
    EXPECT_EQ(p.ZoomCombo->validator()->validate(text, at), QValidator::Invalid);
    text = QStringLiteral("1x0");
    EXPECT_EQ(p.ZoomCombo->validator()->validate(text, at), QValidator::Invalid);
    text = QStringLiteral("80 %");
    EXPECT_NE(p.ZoomCombo->validator()->validate(text, at), QValidator::Invalid);

    // Clicks on the page step up and down, and stop at the ends.
    p.BtnZoom100->click();
    EXPECT_EQ(p.QRPreview->Zoom(), 100);
    QWidget* page = p.QRPreview->widget();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(p.QRPreview->Zoom(), 110);
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(p.QRPreview->Zoom(), 90);
    p.ZoomStep(100);
    EXPECT_EQ(p.QRPreview->Zoom(), 90);
    p.ZoomCombo->setCurrentIndex(17);
    p.ZoomCombo->activated(17);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(p.QRPreview->Zoom(), 300);

    // Whole page and full width fit the window, and the box shows the zoom.
    p.showNormal();
    const int narrow = std::max(p.minimumSizeHint().width(), 300) + 50;
    p.resize(narrow, 400);
    QCoreApplication::processEvents();
    p.BtnZoomPage->click();
    const int whole = p.QRPreview->Zoom();
    p.BtnZoomWidth->click();
    const int width = p.QRPreview->Zoom();
    EXPECT_LT(whole, width);
    EXPECT_EQ(p.ZoomCombo->currentText(), QString::number(width) + u'%');
    p.resize(narrow + 300, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(p.QRPreview->Zoom(), width); // the fit follows the window
}

TEST(PreviewFormTest, ClosingWhilePagesAreProducedStopsProduction) {
    TEnglishLocale locale;
    TReportWriterInstalled writer;
    TScriptedMessages messages;
    const TReportJob job = MakeReportJob(900); // about 20 pages
    TQRForm report;
    int produced = 0;
    // Whether the writer was still busy at each tick of the preview's close
    // timer, seen before the tick acts.
    std::vector<bool> busyAtTicks;
    TTimerTicks ticks([&] { busyAtTicks.push_back(report.Busy()); });
    QObject::connect(report.QuickReport, &TQuickRep::PageFinished, [&](int page) {
        produced = page;
        ASSERT_TRUE(PreviewForm);
        EXPECT_TRUE(PreviewForm->isVisible());
        ticks.Watch(PreviewForm->findChild<QTimer*>(QStringLiteral("CloseTimer")));
        // Close while page 3 is being produced.
        if (page == 2) QTimer::singleShot(0, PreviewForm, [] { PreviewForm->BtnClose->click(); });
    });
    ReportWriterHooks().PreviewReport(job);
    EXPECT_LE(produced, 3);
    EXPECT_TRUE(report.Cancelled);
    EXPECT_FALSE(report.Busy());
    EXPECT_EQ(PreviewForm, nullptr);
    // The window goes at the close timer's first tick after the writer's
    // stop: every tick before that one found the writer busy.
    ASSERT_FALSE(busyAtTicks.empty());
    EXPECT_FALSE(busyAtTicks.back());
    EXPECT_EQ(std::count(busyAtTicks.begin(), busyAtTicks.end(), false), 1);

    // The same report runs whole afterwards, and closes at once when done.
    QObject::disconnect(report.QuickReport, &TQuickRep::PageFinished, nullptr, nullptr);
    bool sawAll = false;
    QObject::connect(report.QuickReport, &TQuickRep::PageFinished, [&](int page) {
        if (page >= 19) sawAll = true;
    });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (PreviewForm && !report.Busy() && PreviewForm->isVisible()) {
            EXPECT_EQ(PreviewForm->PageCount, report.QuickReport->PageCount());
            QTest::keyClick(PreviewForm, Qt::Key_Escape);
        }
    });
    closer.start(10);
    ReportWriterHooks().PreviewReport(job);
    EXPECT_TRUE(sawAll);
    EXPECT_FALSE(report.Cancelled);
    EXPECT_EQ(PreviewForm, nullptr);
}

// The preview's Print gives the pages the dialog's own Print gives: every
// page whole, at the printer's resolution, not a magnified corner of it.
TEST(PreviewFormTest, PrintFromThePreviewGivesTheDialogsPages) {
    TEnglishLocale locale;
    TScriptedMessages messages;
    const TFixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    TTestDir dir;
    const QString fromDialog = dir.File(QStringLiteral("dialog.pdf"));
    const QString fromPreview = dir.File(QStringLiteral("preview.pdf"));
    for (const int rows : {3, 120}) {
        SCOPED_TRACE(rows);
        {
            const TPdfPrintDialog dialog(fromDialog);
            TQRForm report;
            report.SetJob(MakeReportJob(rows));
            ASSERT_TRUE(report.PrintReport());
        }
        TFilledPreview f(rows);
        {
            const TPdfPrintDialog dialog(fromPreview);
            f.preview.BtnPrint->click();
            EXPECT_EQ(dialog.Shown, 1);
        }
        const QStringList expected = PdfPages(fromDialog);
        ASSERT_EQ(expected.size(), f.preview.PageCount);
        ASSERT_TRUE(expected.join(u'\f').contains(QStringLiteral("Row %1 of %1").arg(rows)));
        EXPECT_EQ(PdfPages(fromPreview), expected);
        EXPECT_EQ(PdfInfo(fromPreview, QStringLiteral("Page size")),
                  PdfInfo(fromDialog, QStringLiteral("Page size")));
        EXPECT_TRUE(messages.Shown().empty());
    }
}

// Over a modal window (the comparison window is one) the preview takes the
// input: its Close, clicked as the window system delivers a click, closes it.
TEST(PreviewFormTest, AModalWindowBelowLeavesThePreviewUsable) {
    TEnglishLocale locale;
    TReportWriterInstalled writer;
    TScriptedMessages messages;
    QDialog below;
    below.setWindowModality(Qt::ApplicationModal);
    bool topmost = false, closed = false;
    QTimer::singleShot(0, &below, [&] {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!PreviewForm || !PreviewForm->isVisible() || PreviewForm->Generating()) return;
            poll.stop();
            topmost = QApplication::activeModalWidget() == PreviewForm;
            QToolButton* close = PreviewForm->BtnClose;
            QTest::mouseClick(PreviewForm->windowHandle(), Qt::LeftButton, {},
                              close->mapTo(PreviewForm, close->rect().center()));
            closed = !PreviewForm->isVisible();
            // Whatever happened, the test does not hang on the preview.
            if (!closed) PreviewForm->BtnClose->click();
        });
        poll.start(10);
        ReportWriterHooks().PreviewReport(MakeReportJob(3));
        below.reject();
    });
    below.exec();
    EXPECT_TRUE(topmost);
    EXPECT_TRUE(closed);
}

namespace {

// A list whose rows 8, 48, 88, ... have a description of 120 lines, taller
// than a page, with the number of cell texts asked for counted.
TReportJob TallRowsJob(int rows, int* cellTexts) {
    TReportJob job = MakeReportJob(rows);
    const auto cell = job.Data.CellText;
    job.Data.CellText = [cell, cellTexts](int record, int column) {
        ++*cellTexts;
        if (column != 6 || record % 40 != 7) return cell(record, column);
        QStringList lines;
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("Line %1 of row %2").arg(i).arg(record + 1);
        return lines.join(QStringLiteral("\r\n"));
    };
    return job;
}

} // namespace

// The preview keeps where each page starts, not its drawing, and paints a
// page again from its rows when it is shown: every page, shown in any order,
// is the printed page (rows taller than a page go on over the pages; the
// totals may open a page of their own), and showing one reads the list only
// for the rows on it.
TEST(PreviewFormTest, PagesArePaintedFromTheirRowsAsPrinted) {
    TEnglishLocale locale;
    const TFixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    int cellTexts = 0;
    const TReportJob job = TallRowsJob(150, &cellTexts);
    const std::vector<QImage> printed = PrintedPages(job);
    TFilledPreview f(job);
    const TQRPreview& preview = *f.preview.QRPreview;
    ASSERT_EQ(size_t(preview.PageCount()), printed.size());
    ASSERT_GE(preview.PageCount(), 8);
    EXPECT_TRUE(std::any_of(preview.Pages().begin(), preview.Pages().end(),
                            [](const TQRPageStart& page) { return page.SliceTop > 0; }));
    const QSize size = printed[0].size();
    std::vector<int> order;
    for (int page = preview.PageCount(); page >= 1; --page)
        order.push_back(page);
    order.insert(order.end(), {2, 5, 3, 1, preview.PageCount()});
    for (const int page : order)
        EXPECT_TRUE(PreviewPage(preview, page, size, 1) == printed[size_t(page - 1)]) << page;

    // Page 3 reads its own rows (a few dozen cells), not the list's 450.
    cellTexts = 0;
    PreviewPage(preview, 3, size, 1);
    EXPECT_GT(cellTexts, 0);
    EXPECT_LT(cellTexts, 3 * 60);

    // A list whose totals do not fit on the page of its last row: they open
    // a page of their own, as printed.
    int count = 0;
    for (int rows = 30; rows < 90; ++rows) {
        TFilledPreview g(MakeReportJob(rows));
        const TQRPreview& shown = *g.preview.QRPreview;
        if (!shown.Pages().back().Summary) continue;
        const std::vector<QImage> paper = PrintedPages(MakeReportJob(rows));
        ASSERT_EQ(size_t(shown.PageCount()), paper.size());
        for (int page = 1; page <= shown.PageCount(); ++page)
            EXPECT_TRUE(PreviewPage(shown, page, size, 1) == paper[size_t(page - 1)]) << page;
        ++count;
        break;
    }
    EXPECT_EQ(count, 1);
}

// The first page shows while the rest is still being produced, painted as
// printed; closing the preview gives back every page it kept.
TEST(PreviewFormTest, FirstPageShowsWhileTheRestIsProducedAndClosingFreesThePages) {
    TEnglishLocale locale;
    TReportWriterInstalled writer;
    TScriptedMessages messages;
    const TFixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const TReportJob job = MakeReportJob(3000);
    const std::vector<QImage> printed = PrintedPages(job);
    TQRForm report;
    bool shownWhileProducing = false;
    int pagesAtFirst = 0;
    QImage firstPage;
    QObject::connect(report.QuickReport, &TQuickRep::PageFinished, [&](int page) {
        if (page != 1 || !PreviewForm) return;
        shownWhileProducing = PreviewForm->isVisible() && report.Busy();
        pagesAtFirst = PreviewForm->PageCount;
        firstPage = PreviewPage(*PreviewForm->QRPreview, 1, printed[0].size(), 1);
    });
    int pages = 0, keptAfterClose = -1;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!PreviewForm || report.Busy() || !PreviewForm->isVisible()) return;
        closer.stop();
        pages = PreviewForm->PageCount;
        TPreviewForm* form = PreviewForm;
        QObject::connect(form, &TPreviewForm::ReleasedSignal,
                         [&, form] { keptAfterClose = form->QRPreview->PageCount(); });
        QTest::keyClick(form, Qt::Key_Escape);
    });
    closer.start(10);
    ReportWriterHooks().PreviewReport(job);
    EXPECT_TRUE(shownWhileProducing);
    EXPECT_EQ(pagesAtFirst, 1);
    EXPECT_TRUE(firstPage == printed[0]);
    EXPECT_EQ(size_t(pages), printed.size());
    EXPECT_GT(pages, 20);
    EXPECT_EQ(keptAfterClose, 0);
    EXPECT_EQ(PreviewForm, nullptr);
}
