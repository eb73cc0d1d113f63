// The lists a report can be made of, as the windows that own them register
// them, and what the report writer (printing and preview) is asked to do.
// The main window's list is source 0; the search window registers source 1,
// the user list source 2, the comparison window sources 3 (with the media)
// and 4 (files with the catalog). A source nobody registered is never
// offered.
#pragma once

#include "mainwindow/ItemText.h"
#include "results/ReportLines.h"
#include "results/ReportSettings.h"

#include <QString>

#include <functional>
#include <vector>

class QObject;
class QWidget;
class TExtListView;
class TTreeNode;

enum TReportSourceId : int {
    rsCatalog = 0,
    rsSearch = 1,
    rsUser = 2,
    rsCompareMedia = 3,
    rsCheckFiles = 4,
    ReportSourceCount = 5
};

struct TReportSource {
    TExtListView* View = nullptr;
    // Catalog records of the list; unset for lists of other records, which
    // give Count, CellText and Total themselves.
    std::vector<TItemHeader*>* Records = nullptr;
    TRecordListKind Kind = TRecordListKind::Other;
    std::function<TItemTextOptions()> TextOptions;
    std::function<int()> Count;
    std::function<QString(int record, int listColumn)> CellText;
    std::function<TReportItemTotal(int record)> Total;
    // The window exists and its list may be reported (see the dialog).
    std::function<bool()> Offered;
    // The report title when this source is chosen.
    std::function<QString()> Title;
    // The Report button of the window: opening the dialog from it chooses
    // this source.
    QObject* ReportButton = nullptr;
};

TReportSource& ReportSource(int source);
void ClearReportSource(int source);

// Record count, cell texts and totals of a source, for the line preparation.
// Catalog records give the texts their list shows, descriptions whole.
TReportSourceData ReportSourceData(const TReportSource& source);

// The title of a main-window report for the tree's selected node; empty
// (the title stays) for any other node.
QString MainListReportTitle(const TTreeNode* node);

// One report, as the report writer is handed it.
struct TReportJob {
    TReportSourceData Data;
    std::vector<TReportColumn> Columns;
    QString Title; // never empty
    TReportSettings Settings;
};

// The printed report and its preview come with the report writer; until it
// is installed the dialog's Print and Print Preview stay disabled.
struct TReportWriterHooks {
    std::function<bool(const TReportJob&)> PrintReport;
    std::function<void(const TReportJob&)> PreviewReport;
    // Chooses a printer; false when cancelled.
    std::function<bool(QString& printerName, QWidget* parent)> PrinterSetup;
};
TReportWriterHooks& ReportWriterHooks();

// A printer to report on: a PDF file can always be written, so this fails
// (with warn, showing "No Printers Installed") only where even that can't.
bool ReportPrinterAvailable(bool warn);
// The name of the printer the report goes to when none was chosen.
QString CurrentPrinterName();
QStringList AvailablePrinterNames();

// Where the two above come from: the system's printers, unless tests put a
// list of their own in place (empty functions: the system's again).
struct TPrinterList {
    std::function<QStringList()> Names;
    std::function<QString()> Default;
};
void SetPrinterList(TPrinterList list);
