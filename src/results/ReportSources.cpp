/*
 * Keeps the five report sources, the printer list and the writer hooks in function-local statics,
 * each built on first use and shared by every caller. A window fills its slot through
 * ReportSource, and ReportSourceData turns that slot into the count, cell-text and total callbacks
 * the line preparation calls. Callbacks the source gives itself win; otherwise they are built over
 * its catalog record vector. Printer names come from the system unless SetPrinterList has put
 * other functions in place.
 */
#include "results/ReportSources.h"

#include "core/TreeNode.h"
#include "platform/MessageService.h"

#include <QPdfWriter>
#include <QPrinterInfo>

#include <array>

namespace {

std::array<TReportSource, ReportSourceCount>& Sources() {
    static std::array<TReportSource, ReportSourceCount> sources;
    return sources;
}

TPrinterList& Printers() {
    static TPrinterList printers;
    return printers;
}

QString Quoted(const TTreeNode* node) {
    return u'"' + QString::fromStdString(node->Text()) + u'"';
}

} // namespace

TReportSource& ReportSource(int source) {
    // An out-of-range id is clamped rather than rejected: -1 gives source 0 and 9 gives source 4.
    return Sources()[size_t(std::clamp(source, 0, ReportSourceCount - 1))];
}

void ClearReportSource(int source) {
    // A default-constructed source has no callbacks and no Records, so every later use of it sees
    // an empty slot.
    ReportSource(source) = TReportSource{};
}

TReportSourceData ReportSourceData(const TReportSource& source) {
    TReportSourceData data;
    if (source.Count)
        data.Count = source.Count();
    else if (source.Records)
        data.Count = int(source.Records->size());
    if (source.CellText) {
        data.CellText = source.CellText;
    } else if (source.Records) {
        // The source's own options are used when it gives them, with WholeDescription forced on so
        // descriptions print in full.
        TItemTextOptions options = source.TextOptions ? source.TextOptions() : TItemTextOptions{};
        options.WholeDescription = true;
        // A report reads the list twice, and prints between: a list that
        // changed meanwhile gives empty cells past its end, never a crash.
        data.CellText = [records = source.Records, kind = source.Kind, options](int record,
                                                                                int column) {
            // The lambda holds the vector's pointer, so it reads the list as it stands at each
            // call.
            if (size_t(record) >= records->size()) return QString();
            const TItemHeader* item = (*records)[size_t(record)];
            return ItemColumnText(item, ColumnIdOf(kind, column, item), options);
        };
    }
    if (source.Total) {
        data.Total = source.Total;
    } else if (source.Records) {
        // The back record is read once, here, so later changes behind TextOptions do not reach the
        // totals.
        const TItemHeader* back = source.TextOptions ? source.TextOptions().BackRecord : nullptr;
        data.Total = [records = source.Records, back](int record) {
            // A record past the end is skipped and adds 0.
            if (size_t(record) >= records->size()) return TReportItemTotal{rkSkip, 0};
            return ReportItemTotal((*records)[size_t(record)], back);
        };
    }
    return data;
}

QString MainListReportTitle(const TTreeNode* node) {
    if (!node || !node->Data) return {};
    switch (ItemKind(node->Data->KindFlags)) {
    case ikFolder:
        return (node->Data->KindFlags & kfArchive ? QStringLiteral("Contents of file ")
                                                  : QStringLiteral("Contents of folder ")) +
               Quoted(node);
    case ikDisk:
        return QString::fromStdString(node->Text());
    case ikCatalog:
        return QStringLiteral("Catalog ") + Quoted(node);
    default:
        return {};
    }
}

TReportWriterHooks& ReportWriterHooks() {
    static TReportWriterHooks hooks;
    return hooks;
}

bool ReportPrinterAvailable(bool warn) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) return true;
    // The PDF writer is part of the toolkit; it needs nothing installed.
    QPdfWriter probe(QString{});
    if (probe.pageLayout().isValid()) return true;
    if (warn)
        MessageBox(QStringLiteral("No Printers Installed"), QStringLiteral("No Printers Installed"),
                   TMsgIcon::Warning);
    return false;
}

QString CurrentPrinterName() {
    const QString name =
        Printers().Default ? Printers().Default() : QPrinterInfo::defaultPrinterName();
    // When neither the test list nor the system names a default printer, the name shown is "PDF
    // file".
    return name.isEmpty() ? QStringLiteral("PDF file") : name;
}

QStringList AvailablePrinterNames() {
    return Printers().Names ? Printers().Names() : QPrinterInfo::availablePrinterNames();
}

void SetPrinterList(TPrinterList list) {
    Printers() = std::move(list);
}
