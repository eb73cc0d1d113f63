// The banded report writer: a report is a stack of bands (page header,
// title, column header, detail, summary, page footer), each a strip of
// fixed height holding labels, system data and shapes. The owner fills the
// labels band by band through OnNeedData; the writer paginates: the page
// header and footer on every page, the title once on the first, the column
// header at the top of every page, a detail band per data request and the
// summary at the end.
//
// Everything is laid out in report pixels (96 per inch) and painted through
// a page target: a paged device (a printer or a PDF file), or no device at
// all for the preview, which keeps only where each page starts and has the
// page painted again whenever it is shown (PrintPage). Nothing is kept per
// detail row, so a report of any length costs the memory of one page.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

inline constexpr double ReportPixelsPerInchF = 96.0;

// What the writer knows while it paints: the page number and the time the
// report started, for system data.
struct TQRPrintContext {
    int PageNumber = 1;
    QDateTime Now;
    // The part of the band on this page (band coordinates): a band taller
    // than a page is printed in slices, and each text line and shape goes
    // on the page where its top is.
    int VisibleTop = std::numeric_limits<int>::min();
    int VisibleBottom = std::numeric_limits<int>::max();
    bool Visible(int top) const { return top >= VisibleTop && top < VisibleBottom; }
};

class TQRPrintable {
public:
    virtual ~TQRPrintable() = default;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Enabled = true;
    // The height the element takes when printed (a stretching label grows).
    virtual int NeededHeight(const TQRPrintContext& context) const {
        (void)context;
        return Height;
    }
    // Paints at the band's origin; bandHeight is the band's printed height.
    virtual void Print(QPainter& painter, int bandWidth, int bandHeight,
                       const TQRPrintContext& context) const = 0;
    // Tops of text lines (relative to the band) where a page may not break.
    virtual void LineSpans(std::vector<std::pair<int, int>>& spans,
                           const TQRPrintContext& context) const {
        (void)spans, (void)context;
    }
};

// A text: one caption, or several lines. Word wrap breaks lines at the
// label's width (words longer than the width are broken anywhere); a
// stretching label grows to the height of all its lines.
class TQRLabel : public TQRPrintable {
public:
    QString Caption;
    QStringList Lines; // when not empty, printed instead of Caption
    QFont Font;
    QColor Color = Qt::black;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool WordWrap = false;
    bool AutoStretch = false;
    int Tag = 0; // free for the owner (the list column a label stands for)

    void SetCaption(const QString& caption) {
        Lines.clear();
        Caption = caption;
    }
    int NeededHeight(const TQRPrintContext& context) const override;
    void Print(QPainter& painter, int bandWidth, int bandHeight,
               const TQRPrintContext& context) const override;
    void LineSpans(std::vector<std::pair<int, int>>& spans,
                   const TQRPrintContext& context) const override;

    // The text lines as printed (after wrapping), and the height of one.
    QStringList LaidOutLines(const TQRPrintContext& context) const;
    double LineHeight() const;

protected:
    virtual QString Text(const TQRPrintContext& context) const;
};

// Text the writer supplies: the date, the time, both, or the page number,
// after the label's Caption.
class TQRSysData : public TQRLabel {
public:
    enum TData { qrsDate, qrsTime, qrsDateTime, qrsPageNumber };
    TData Data = qrsDateTime;

protected:
    QString Text(const TQRPrintContext& context) const override;
};

class TQRShape : public TQRPrintable {
public:
    enum TShape { qrsHorLine, qrsVertLine, qrsRectangle };
    TShape Shape = qrsHorLine;
    int PenWidth = 1;
    QColor Color = Qt::black;
    void Print(QPainter& painter, int bandWidth, int bandHeight,
               const TQRPrintContext& context) const override;
};

enum class TQRBandKind { PageHeader, Title, ColumnHeader, Detail, Summary, PageFooter };

class TQRBand {
public:
    explicit TQRBand(TQRBandKind kind) : Kind(kind) {}
    TQRBandKind Kind;
    int Height = 20;
    bool Enabled = true;
    bool LineAbove = false;
    bool LineBelow = false;
    std::vector<std::unique_ptr<TQRPrintable>> Items;

    template <class T> T* Add() {
        auto item = std::make_unique<T>();
        T* raw = item.get();
        Items.push_back(std::move(item));
        return raw;
    }
    void Remove(const TQRPrintable* item);
    // The band's height with its stretching labels.
    int NeededHeight(const TQRPrintContext& context) const;
};

// Where a page begins, enough to paint it again without keeping its
// drawing: the owner's data position (OnMark) before the data request that
// filled the band the page opens with, that band, and how much of it
// earlier pages took (a band taller than a page goes on over the pages).
struct TQRPageStart {
    int PageNumber = 0;
    qint64 Mark = 0;
    bool Summary = false; // the page opens with the summary band, else a detail band
    int SliceTop = 0;
};

// What painting a page again needs besides its start: where the report's
// data began, and the time the report was started (its system data).
struct TQRRun {
    qint64 StartMark = 0;
    QDateTime Started;
};

// Where the pages go. BeginPage gives the painter for the next page, set
// up in report pixels; EndPage finishes it (false: the output failed). A
// target that does not paint gives no painter: the pages are laid out only.
class TQRPageTarget {
public:
    virtual ~TQRPageTarget() = default;
    virtual QPainter* BeginPage(int pageNumber) = 0;
    virtual bool EndPage(int pageNumber) = 0;
    virtual bool Paints() const { return true; }
};

// Pages straight onto a paged device (a printer or a PDF writer).
class TQRDeviceTarget final : public TQRPageTarget {
public:
    explicit TQRDeviceTarget(QPagedPaintDevice& device);
    ~TQRDeviceTarget() override;
    QPainter* BeginPage(int pageNumber) override;
    bool EndPage(int pageNumber) override;
    // Ends the painting; false when the device reported a failure.
    bool Finish();
    bool Failed() const { return m_failed; }

private:
    QPagedPaintDevice& m_device;
    std::unique_ptr<QPainter> m_painter;
    bool m_failed = false;
};

class TQuickRep;

// The pages laid out and not painted: each page's start is handed to
// PageReady (false stops the report), for a preview that paints a page when
// it is shown.
class TQRLayoutTarget final : public TQRPageTarget {
public:
    explicit TQRLayoutTarget(const TQuickRep& report) : m_report(report) {}
    std::function<bool(const TQRPageStart& page)> PageReady;
    QPainter* BeginPage(int pageNumber) override;
    bool EndPage(int pageNumber) override;
    bool Paints() const override { return false; }

private:
    const TQuickRep& m_report;
};

class TQuickRep : public QObject {
    Q_OBJECT
public:
    explicit TQuickRep(QObject* parent = nullptr);
    ~TQuickRep() override;

    TQRBand PageHeaderBand{TQRBandKind::PageHeader};
    TQRBand TitleBand{TQRBandKind::Title};
    TQRBand ColHeaderBand{TQRBandKind::ColumnHeader};
    TQRBand DetailBand{TQRBandKind::Detail};
    TQRBand SummaryBand{TQRBandKind::Summary};
    TQRBand PageFooterBand{TQRBandKind::PageFooter};

    // Paper, orientation and margins.
    QPageLayout Page;
    QString ReportTitle;

    // A data request: fill the detail labels (and switch bands) for one more
    // detail band; false when there is no more data.
    std::function<bool()> OnNeedData;
    // Called after each finished page.
    std::function<void(int pageNumber)> OnEndPage;
    // Called between detail bands, so a long report can process events.
    std::function<void()> OnProgress;
    // The owner's data position: OnMark tells where the next data request
    // starts, OnSeek goes back there, so that a page can be painted again
    // from its start (PrintPage). Without them a report starts at 0 and
    // PrintPage cannot go back.
    std::function<qint64()> OnMark;
    std::function<void(qint64 mark)> OnSeek;

    enum class TResult { Finished, Cancelled, Failed };
    // Runs the report onto target. The first data request comes before the
    // first page begins, so the title and header labels are filled first.
    TResult Generate(TQRPageTarget& target);
    // The run of the last Generate, and the start of the page being made.
    const TQRRun& LastRun() const { return m_run; }
    const TQRPageStart& PageStart() const { return m_pageStart; }
    // Paints page again onto painter (set up in report pixels) as Generate
    // painted it, for a report laid out with the same bands, labels and data
    // as the run's: the data requests go back to the report's start (which
    // fills what every page shows) and then to the page's start, and the
    // bands follow until the page ends. False when the report is running
    // or the page could not be painted.
    bool PrintPage(const TQRRun& run, const TQRPageStart& page, QPainter& painter);
    // Stops a running Generate after the band being printed.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    bool Running() const { return m_running; }
    int PageCount() const { return m_pageCount; }

    // The page and the printable area in report pixels.
    QSizeF PageSizePixels() const;
    QRectF PrintableRectPixels() const;

signals:
    void PageFinished(int pageNumber);

private:
    // Runs the bands onto target: from the report's start, or (page set)
    // only that page from its start.
    TResult Produce(TQRPageTarget& target, const TQRRun& run, const TQRPageStart* page);
    bool NeedData();
    bool StartPage(TQRPageTarget& target, bool first);
    bool FinishPage(TQRPageTarget& target);
    bool PrintBand(TQRPageTarget& target, const TQRBand& band, int sliceTop = 0);
    // Ends the page and starts the next, which opens with the summary band
    // or a detail band, of which sliceTop went on earlier pages.
    bool NextPage(TQRPageTarget& target, bool summary, int sliceTop);
    void PaintBand(const TQRBand& band, int top, int height, int sliceTop, int sliceHeight);
    int BottomLimit() const;

    QPainter* m_painter = nullptr;
    TQRPrintContext m_context;
    TQRRun m_run;
    TQRPageStart m_pageStart;
    // The position of the last data request that gave data: its labels are
    // the ones being printed.
    qint64 m_dataMark = 0;
    int m_y = 0;
    int m_contentTop = 0;
    int m_pageCount = 0;
    int m_onlyPage = 0;      // PrintPage: the page to paint; 0 while generating
    bool m_pageDone = false; // PrintPage: the page is painted
    bool m_cancelled = false;
    bool m_running = false;
    bool m_failed = false;
};

// Report fonts: a family by name, with a metric-compatible stand-in when the
// machine lacks it ("Arial" is printed in "Liberation Sans"). Size is the
// character height in report pixels.
QFont ReportFont(const QString& family, int pixelHeight, bool bold, bool italic,
                 bool underline = false, bool strikeOut = false);
QString ResolveFontFamily(const QString& family);

// The print dialog of the report writer, as a seam: the default shows the
// platform's print dialog for printer; tests install their own. Returns
// false when the user cancelled.
using TPrintDialogFunction =
    std::function<bool(class QPrinter& printer, class QWidget* parent, const QString& title)>;
TPrintDialogFunction& ReportPrintDialog();
