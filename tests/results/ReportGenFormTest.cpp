/*
 * Drives the report dialog through its public widgets against a small catalog and four list views
 * built here. It checks which sources the dialog offers, how column choices are shown, kept per
 * source and stored, and how the output options enable one another. It also checks that export,
 * print, preview and report setup give the expected files and printer settings. The fixture fills
 * the global report source table in SetUp and empties it in TearDown, and flags on the fixture
 * decide which sources are offered. Each test builds a form, sets Caller when it needs to, and
 * calls SetupFromCaller before reading any widget; stored choices live in a registry file inside
 * the test directory.
 */
#include "results/ReportGenForm.h"

#include "results/PreviewForm.h"
#include "results/RepSettingsForm.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "components/ExtListView.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "platform/Registry.h"
#include "scanner/DialogRunner.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include "core/WaitWindow.h"
#include "results/TextExport.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Gives every caption an 80-wide column, right-aligned for Size and left-aligned otherwise; the
// form builds its column list from the view these columns are set on.
std::unique_ptr<TExtListView> MakeView(const QStringList& captions) {
    auto view = std::make_unique<TExtListView>();
    std::vector<TListColumn> columns;
    for (const QString& caption : captions)
        columns.push_back({caption, 80, caption == "Size" ? Qt::AlignRight : Qt::AlignLeft});
    view->SetColumns(columns);
    return view;
}

// Puts a whole column list's order and ticks into one comparable value, e.g. a ticked Name above
// an unticked Size gives {"+Name", "-Size"}.
QStringList Lines(const TReportGenForm& form) {
    QStringList lines;
    for (int i = 0; i < form.ColumnList->count(); ++i) {
        const QListWidgetItem* item = form.ColumnList->item(i);
        lines << (item->checkState() == Qt::Checked ? "+" : "-") + item->text();
    }
    return lines;
}

// Every row with that exact text is unticked; a caption not in the list changes nothing.
void Untick(TReportGenForm& form, const QString& caption) {
    for (int i = 0; i < form.ColumnList->count(); ++i)
        if (form.ColumnList->item(i)->text() == caption)
            form.ColumnList->item(i)->setCheckState(Qt::Unchecked);
}

// The main list, the search results, the user list and the comparison
// results, with what each window would tell about itself.
class ReportGenFormTest : public ::testing::Test {
protected:
    // The registry is pointed at the test directory and every source is cleared before any is
    // filled, so column choices and sources left by another test cannot leak in. The Offered
    // lambdas read the fixture's flags each time they run, so a test may change the flags before
    // it builds a form.
    void SetUp() override {
        SetRegistryFile(dir.File(QStringLiteral("registry.conf")));
        for (int s = 0; s < ReportSourceCount; ++s)
            ClearReportSource(s);
        catalog.FolderList();
        ReportSource(rsCatalog) = catalog.Source();
        // View and Title are set after the copy from the catalog, so the main list reports
        // mainView's seven columns and a fixed folder title.
        ReportSource(rsCatalog).View = mainView.get();
        ReportSource(rsCatalog).Title = [] {
            return QStringLiteral("Contents of folder \"Docs\"");
        };
        TReportSource& search = ReportSource(rsSearch);
        search.View = searchView.get();
        search.Records = &catalog.list;
        // The search results are offered only when the window exists, has at least one row and no
        // search is running.
        search.Offered = [this] { return searchExists && searchCount > 0 && !searchRunning; };
        search.ReportButton = &searchButton;
        TReportSource& user = ReportSource(rsUser);
        user.View = userView.get();
        user.Records = &catalog.list;
        user.Offered = [this] { return userExists && userCount > 0; };
        user.ReportButton = &userButton;
        // Both comparison sources share one view and one button; compareMode 1 offers only the
        // media comparison, 2 only the file comparison, and 0 neither.
        for (int s : {rsCompareMedia, rsCheckFiles}) {
            TReportSource& compare = ReportSource(s);
            compare.View = compareView.get();
            compare.Records = &catalog.list;
            compare.Offered = [this, s] { return compareMode == (s == rsCompareMedia ? 1 : 2); };
            compare.Title = [s] {
                return s == rsCompareMedia
                           ? QStringLiteral("Compare To Media Results: Same files")
                           : QStringLiteral("Compare Files to Catalog Results: Found files");
            };
            // The form matches Caller against these buttons; since both comparison sources hold
            // the same button, the cases below show the one that is offered being chosen.
            compare.ReportButton = &compareButton;
        }
    }
    // The table holds pointers into this fixture's views and lambdas that capture this, so it is
    // emptied before the fixture goes away.
    void TearDown() override {
        for (int s = 0; s < ReportSourceCount; ++s)
            ClearReportSource(s);
        SetRegistryFile({});
    }

    TTestDir dir;
    TEnglishLocale locale;
    TReportCatalog catalog;
    std::unique_ptr<TExtListView> mainView =
        MakeView({"Name", "Ext", "Size", "Date", "Time", "Attributes", "Description"});
    std::unique_ptr<TExtListView> searchView = MakeView({"Name", "Ext", "Size", "Date"});
    std::unique_ptr<TExtListView> userView = MakeView({"Name", "Ext", "Size"});
    std::unique_ptr<TExtListView> compareView = MakeView({"Name", "Size"});
    // Only the addresses of these objects matter: they act as the report buttons that a form's
    // Caller is compared with.
    QObject searchButton, userButton, compareButton;
    // The defaults offer the search results and the user list, and neither comparison.
    bool searchExists = true, searchRunning = false, userExists = true;
    int searchCount = 1, userCount = 1, compareMode = 0;
};

} // namespace

// With no Caller the form opens on the main list with its whole title selected and every column
// ticked in view order. Print output, normal separation and the replace check are chosen, with "_"
// in the replace edit.
TEST_F(ReportGenFormTest, FirstUse) {
    TReportGenForm form;
    form.SetupFromCaller();
    EXPECT_TRUE(form.Sources[rsCatalog]->isChecked());
    EXPECT_EQ(form.TitleEdit->text(), QStringLiteral("Contents of folder \"Docs\""));
    EXPECT_EQ(form.TitleEdit->selectedText(), form.TitleEdit->text());
    EXPECT_EQ(Lines(form), (QStringList{"+Name", "+Ext", "+Size", "+Date", "+Time", "+Attributes",
                                        "+Description"}));
    EXPECT_TRUE(form.PrintRadio->isChecked());
    EXPECT_TRUE(form.SepNormal->isChecked());
    EXPECT_TRUE(form.ReplaceCheck->isChecked());
    EXPECT_EQ(form.ReplaceEdit->text(), QStringLiteral("_"));
    EXPECT_EQ(form.PrintButton->text(), QStringLiteral("Print"));
    // Printing and its preview wait for the report writer.
    EXPECT_FALSE(form.PrintButton->isEnabled());
    EXPECT_FALSE(form.PreviewButton->isEnabled());
}

// Each row sets the output, the separation and the replace check, then reads the enabling that
// follows. Separation is enabled only for export, the replace check only for export with a
// separation other than normal, and its edit only when that check is also ticked. The main button
// reads Export and is enabled only for export, because no report writer is installed here.
TEST_F(ReportGenFormTest, OutputChoicesEnableEachOther) {
    TReportGenForm form;
    form.SetupFromCaller();
    struct Case {
        bool exportFile;
        // A pointer to the radio-button member, applied to the form with .*, lets one table choose
        // any of the three separations.
        QRadioButton* TReportGenForm::*separation;
        bool replaceChecked;
        bool separationEnabled, replaceEnabled, editEnabled;
        const char* button;
    } cases[] = {
        {false, &TReportGenForm::SepTab, true, false, false, false, "Print"},
        {true, &TReportGenForm::SepNormal, true, true, false, false, "Export"},
        {true, &TReportGenForm::SepTab, true, true, true, true, "Export"},
        {true, &TReportGenForm::SepComma, false, true, true, false, "Export"},
    };
    for (const Case& c : cases) {
        (c.exportFile ? form.ExportRadio : form.PrintRadio)->setChecked(true);
        (form.*c.separation)->setChecked(true);
        form.ReplaceCheck->setChecked(c.replaceChecked);
        EXPECT_EQ(form.SepTab->isEnabled(), c.separationEnabled) << c.button;
        EXPECT_EQ(form.ReplaceCheck->isEnabled(), c.replaceEnabled);
        EXPECT_EQ(form.ReplaceEdit->isEnabled(), c.editEnabled);
        EXPECT_EQ(form.PrintButton->text(), QLatin1String(c.button));
        EXPECT_EQ(form.PrintButton->isEnabled(), c.exportFile);
    }
    // With no column ticked there is nothing to export.
    form.SelectNoneButton->click();
    EXPECT_FALSE(form.PrintButton->isEnabled());
    form.SelectAllButton->click();
    EXPECT_TRUE(form.PrintButton->isEnabled());
}

// Each case sets the fixture's flags, builds a fresh form opened from one of the four callers, and
// checks which of the five sources are enabled, which one is chosen and the title. In every row
// the main list stays enabled. A caller whose source is not offered, as with a running or empty
// search, leaves the main list chosen.
TEST_F(ReportGenFormTest, SourcesOfferedAndChosenByCaller) {
    struct Case {
        const char* name;
        bool searchExists, searchRunning;
        int searchCount;
        bool userExists;
        int userCount, compareMode;
        int caller; // 0 none, 1 search, 2 user list, 3 comparison
        // Indexed by source number: main list, search, user list, media comparison, file
        // comparison.
        std::array<bool, 5> enabled;
        int chosen;
        QString title;
    } cases[] = {
        {"main list only",
         false,
         false,
         0,
         false,
         0,
         0,
         0,
         {1, 0, 0, 0, 0},
         0,
         "Contents of folder \"Docs\""},
        {"search running",
         true,
         true,
         3,
         true,
         1,
         0,
         1,
         {1, 0, 1, 0, 0},
         0,
         "Contents of folder \"Docs\""},
        {"empty search list",
         true,
         false,
         0,
         true,
         0,
         0,
         1,
         {1, 0, 0, 0, 0},
         0,
         "Contents of folder \"Docs\""},
        {"search results", true, false, 2, false, 0, 0, 1, {1, 1, 0, 0, 0}, 1, "Search Results"},
        {"user list", true, false, 2, true, 2, 0, 2, {1, 1, 1, 0, 0}, 2, "User List Contents"},
        {"compare with media",
         false,
         false,
         0,
         false,
         0,
         1,
         3,
         {1, 0, 0, 1, 0},
         3,
         "Compare To Media Results: Same files"},
        {"compare files",
         false,
         false,
         0,
         false,
         0,
         2,
         3,
         {1, 0, 0, 0, 1},
         4,
         "Compare Files to Catalog Results: Found files"},
    };
    for (const Case& c : cases) {
        searchExists = c.searchExists;
        searchRunning = c.searchRunning;
        searchCount = c.searchCount;
        userExists = c.userExists;
        userCount = c.userCount;
        compareMode = c.compareMode;
        TReportGenForm form;
        // Index 0 leaves Caller null, which opens the form as it would from the main list.
        QObject* callers[4] = {nullptr, &searchButton, &userButton, &compareButton};
        form.Caller = callers[c.caller];
        form.SetupFromCaller();
        for (int s = 0; s < ReportSourceCount; ++s)
            EXPECT_EQ(form.Sources[s]->isEnabled(), c.enabled[size_t(s)]) << c.name << " " << s;
        EXPECT_TRUE(form.Sources[c.chosen]->isChecked()) << c.name;
        EXPECT_EQ(form.CurrentSource, c.chosen) << c.name;
        EXPECT_EQ(form.TitleEdit->text(), c.title) << c.name;
    }
}

// Unticking Size for the search results and going to the user list and
// back keeps it unticked there only; the choice outlives the dialog.
TEST_F(ReportGenFormTest, ColumnChoiceIsKeptPerSource) {
    {
        TReportGenForm form;
        form.Caller = &searchButton;
        form.SetupFromCaller();
        // The untick applies to the search results' columns, since the form was opened from the
        // search button.
        Untick(form, "Size");
        // The user list shows its own three columns, all still ticked.
        form.Sources[rsUser]->setChecked(true);
        EXPECT_EQ(Lines(form), (QStringList{"+Name", "+Ext", "+Size"}));
        form.Sources[rsSearch]->setChecked(true);
        EXPECT_EQ(Lines(form), (QStringList{"+Name", "+Ext", "-Size", "+Date"}));
        // Row 3 is Date; moving it up swaps it with Size, and the selection follows the moved row
        // to row 2.
        form.ColumnList->setCurrentRow(3);
        form.UpButton->click(); // Date above Size, with its tick
        EXPECT_EQ(Lines(form), (QStringList{"+Name", "+Ext", "+Date", "-Size"}));
        EXPECT_EQ(form.ColumnList->currentRow(), 2);
        // The form is destroyed when the block ends; the stored choices are then read back from
        // the registry.
        form.Sources[rsCatalog]->setChecked(true);
    }
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(ReportGenKey), false));
    const QByteArray stored = registry.ReadBinary(QStringLiteral("Columns")).value_or(QByteArray());
    // 15 bytes for each of the five sources; with the sources numbered as above, the search
    // results' row starts at byte 15 and the user list's at byte 30.
    ASSERT_EQ(stored.size(), 75);
    EXPECT_EQ(stored.mid(15, 6), QByteArray("\x01\x02\x04\xFD\x05\x06", 6));
    EXPECT_EQ(stored.mid(30, 4), QByteArray("\x01\x02\x03\x04", 4));

    // The next form, opened from search, shows the moved and unticked columns again, read from the
    // stored value.
    ResetReportColumnTable();
    TReportGenForm form;
    form.Caller = &searchButton;
    form.SetupFromCaller();
    EXPECT_EQ(Lines(form), (QStringList{"+Name", "+Ext", "+Date", "-Size"}));
    // The first row is selected, and it can still move down.
    EXPECT_TRUE(form.DownButton->isEnabled());
    EXPECT_FALSE(form.UpButton->isEnabled()); // the first line is selected
}

TEST_F(ReportGenFormTest, DamagedColumnRowIsCompleted) {
    // Column 2 twice and 9 (not in the list): the missing ones join ticked.
    const int8_t row[15] = {2, -2, 9, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    {
        TRegistryEx registry;
        registry.OpenKey(QString::fromLatin1(ReportGenKey), true);
        // The same damaged row is written for all five sources, so the form finds it whatever
        // source it opens on.
        QByteArray columns(75, '\0');
        for (int s = 0; s < 5; ++s)
            for (int k = 0; k < 15; ++k)
                columns[s * 15 + k] = char(row[k]);
        registry.WriteBinary(QStringLiteral("Columns"), columns);
    }
    TReportGenForm form;
    // Opened from the user list, so the row is applied to that list's three columns.
    form.Caller = &userButton;
    form.SetupFromCaller();
    EXPECT_EQ(Lines(form), (QStringList{"+Ext", "+Name", "+Size"}));
}

TEST_F(ReportGenFormTest, CopyFromListTakesOrderAndHiddenColumns) {
    // The view shows Size, Name, Ext and then the rest, and Ext (view column 1) gets zero width;
    // copying takes that order and unticks the zero-width column.
    mainView->SetColumnOrder({2, 0, 1, 3, 4, 5, 6});
    mainView->SetColumnWidth(1, 0);
    TReportGenForm form;
    form.SetupFromCaller();
    form.CopyFromListButton->click();
    EXPECT_EQ(Lines(form), (QStringList{"+Size", "+Name", "-Ext", "+Date", "+Time", "+Attributes",
                                        "+Description"}));
}

// The save dialog is answered with out.csv. The export uses commas and only Name, Size and
// Description ticked, so an empty description leaves a trailing comma and the lines end in CRLF.
TEST_F(ReportGenFormTest, ExportsTheChosenColumnsToAFile) {
    TScriptedMessages messages;
    const QString file = dir.File(QStringLiteral("out.csv"));
    messages.AnswerFile(file);
    TReportGenForm form;
    form.SetupFromCaller();
    form.ExportRadio->setChecked(true);
    form.SepComma->setChecked(true);
    for (const char* caption : {"Ext", "Date", "Time", "Attributes"})
        Untick(form, caption);
    form.PrintButton->click();
    // Exactly one file dialog is shown, and it is a save dialog.
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].Kind, TFileDialogKind::Save);
    const QString text = QString::fromUtf8(ReadAll(file));
    EXPECT_TRUE(text.contains("\r\nName,Size,Description\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\na_b.txt,5,\r\n"));
    EXPECT_TRUE(text.contains("\r\nTotal of 4 files (1.17 MB)\r\n"));

    // A cancelled file dialog writes nothing.
    QFile::remove(file);
    // The next file dialog is answered with Cancel.
    messages.CancelFile();
    form.PrintButton->click();
    EXPECT_FALSE(QFile::exists(file));
}

// The printer check passes without showing any message, as the empty Shown list confirms.
TEST_F(ReportGenFormTest, ReportNeedsNoInstalledPrinter) {
    TScriptedMessages messages;
    EXPECT_TRUE(ReportPrinterAvailable(true));
    EXPECT_TRUE(messages.Shown().empty());
}

namespace {

// A wait window whose Cancel shows on the export's n-th look at it (the
// press itself arrives at an event pass, which comes at a bounded rate).
class TCancellingWait final : public TWaitUI {
public:
    // Installed as the wait UI for exactly this object's lifetime; the destructor clears it again.
    explicit TCancellingWait(int looks) : m_looks(looks) { SetWaitUI(this); }
    ~TCancellingWait() override { SetWaitUI(nullptr); }
    void ShowWaitWindow(const QString& text, bool, bool withCancel) override {
        Shown << text;
        CancelOffered = withCancel;
    }
    // Every progress step also counts as an event pass, because it calls the override below.
    void AdvanceWaitProgress(double delta) override {
        Progress += delta;
        ProcessMessages();
    }
    void ProcessMessages() override { ++Passes; }
    // Each query counts one look down, and the n-th query and every later one report Cancel, e.g.
    // with looks 3 the answers are false, false, true. mutable lets this const query change the
    // count.
    bool WaitCancelled() const override { return --m_looks <= 0; }
    void CloseWaitWindow() override { Closed = true; }
    QStringList Shown;
    bool CancelOffered = false, Closed = false;
    int Passes = 0;
    double Progress = 0;

private:
    mutable int m_looks;
};

} // namespace

// Cancel in the wait window stops the export wherever it is seen, in the
// measuring pass or in the writing, and leaves no file behind.
TEST_F(ReportGenFormTest, CancelStopsTheExportAndLeavesNoFile) {
    TReportGenForm form;
    form.SetupFromCaller();
    form.ExportRadio->setChecked(true);
    const QString file = dir.File(QStringLiteral("cancelled.txt"));
    // The list has 5 rows: 5 looks while measuring, then one per line.
    for (int looks : {1, 3, 6, 9}) {
        TCancellingWait wait(looks);
        EXPECT_FALSE(form.ExportReport(file)) << looks;
        // Even when cancelled, the wait window is shown once with Cancel offered and is closed at
        // the end.
        EXPECT_EQ(wait.Shown, QStringList{"Preparing to export report, please wait..."});
        EXPECT_TRUE(wait.CancelOffered);
        EXPECT_TRUE(wait.Closed);
        EXPECT_FALSE(QFile::exists(file)) << looks;
    }
    // 1000 looks are never used up on five rows, so this export runs to the end.
    TCancellingWait patient(1000);
    EXPECT_TRUE(form.ExportReport(file));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(patient.Progress, 5); // the bar reached the end
    // Only the written report and the registry file are in the directory, so neither the cancelled
    // runs nor the finished one left another file.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files),
              (QStringList{"cancelled.txt", "registry.conf"}));
}

// Events are handled at a bounded rate however many rows there are: a pass
// every few milliseconds, not one per row.
TEST(TextExportEvents, EventPassesAtABoundedRate) {
    TEnglishLocale locale;
    TTestDir dir;
    const int rows = 50000;
    const TReportSourceData source = GeneratedRows(rows);
    // INT_MAX looks are never used up, so the export is not cancelled.
    TCancellingWait wait(INT_MAX);
    QElapsedTimer timer;
    timer.start();
    const TTextExport result = ExportReportWithWaitWindow(
        dir.File(QStringLiteral("long.txt")), source, ReportColumnsNameSizeDescription(), {});
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(result.Result, TTextExportResult::Written);
    // One pass before the work, then at most one per 25 ms in each pass.
    EXPECT_LE(wait.Passes, 3 + 2 * (elapsed / 25 + 1)) << elapsed << " ms";
    // One progress unit per row.
    EXPECT_EQ(wait.Progress, rows);
}

TEST_F(ReportGenFormTest, PrintsAndPreviewsThroughTheReportWriter) {
    // With a report writer installed, print and preview are enabled, unlike in FirstUse.
    TReportWriterInstalled writer;
    TReportGenForm form;
    form.SetupFromCaller();
    EXPECT_TRUE(form.PrintButton->isEnabled());
    EXPECT_TRUE(form.PreviewButton->isEnabled());

    // The dialog steps aside for the preview and is back, still open, after.
    bool previewShown = false, dialogBack = false;
    // The timer acts as the user every 10 ms. Once the preview is visible and idle, it checks that
    // the dialog is hidden and that there is one page, then presses Escape. Once the preview is
    // gone and the dialog is back, it rejects the dialog so that exec returns.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (PreviewForm && PreviewForm->isVisible() && !QRForm->Busy()) {
            previewShown = true;
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(PreviewForm->PageCount, 1);
            QTest::keyClick(PreviewForm, Qt::Key_Escape);
        } else if (previewShown && !PreviewForm && form.isVisible()) {
            dialogBack = true;
            form.reject();
        }
    });
    user.start(10);
    // exec blocks, so the click is queued to run once its event loop starts.
    QTimer::singleShot(0, form.PreviewButton, &QPushButton::click);
    form.exec();
    EXPECT_TRUE(previewShown);
    EXPECT_TRUE(dialogBack);

    const QString pdf = dir.File(QStringLiteral("report.pdf"));
    // Printing goes into report.pdf, whose page texts are read back below.
    TPdfPrintDialog dialog(pdf);
    form.PrintButton->click();
    const QString text = PdfPages(pdf).join(u'\f');
    EXPECT_TRUE(text.contains(QStringLiteral("Contents of folder \"Docs\"")));
    // The multi-line description of big.bin appears after it, with its two lines in order.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("big\\.bin.*First line\\n.*Second line"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total of 4 files (1.17 MB)")));
}

// Report Setup's Cancel puts back the printer the report went to before,
// also when the stored settings name none.
TEST_F(ReportGenFormTest, ReportSetupCancelBringsBackThePrinter) {
    // Two printers, the printer setup and the settings dialog scripted, all
    // put back when the test ends.
    struct TRestore {
        // The hooks are saved on construction; the destructor restores them and clears the dialog
        // runner and the printer list, even when an ASSERT leaves the test early.
        TReportWriterHooks hooks = ReportWriterHooks();
        ~TRestore() {
            SetDialogRunner({});
            ReportWriterHooks() = hooks;
            SetPrinterList({});
        }
    } restore;
    TPrinterList printers;
    printers.Names = [] { return QStringList{"Office Laser", "Photo Inkjet"}; };
    printers.Default = [] { return QStringLiteral("Office Laser"); };
    SetPrinterList(printers);
    QString choice; // what the printer setup chooses
    // The printer setup reports success with whatever name the current case chose.
    ReportWriterHooks().PrinterSetup = [&choice](QString& name, QWidget*) {
        name = choice;
        return true;
    };
    bool confirm = false;
    // The settings dialog is not shown; the runner presses its printer setup button, checks that
    // the label shows the chosen printer, then accepts or rejects it as the case asks.
    SetDialogRunner([&confirm](QDialog& dialog) {
        auto& settings = static_cast<TRepSettingsForm&>(dialog);
        settings.PrinterSetupButton->click();
        EXPECT_EQ(settings.PrinterLabel->text(), settings.Settings.Printer);
        confirm ? settings.accept() : settings.reject();
        return settings.result();
    });
    {
        TReportGenForm form;
        form.SetupFromCaller();
        struct Case {
            const char* choice;
            bool confirm;
            const char* printer; // the report's printer afterwards
            const char* shown;
        } cases[] = {
            {"Photo Inkjet", false, "", "Office Laser"}, // none chosen before: the system's
            {"Photo Inkjet", true, "Photo Inkjet", "Photo Inkjet"},
            {"Office Laser", false, "Photo Inkjet", "Photo Inkjet"},
        };
        // The first case starts with no stored printer, so the label shows the system default
        // while the cancel leaves the printer empty. The second stores Photo Inkjet. The third
        // picks Office Laser but cancels, so Photo Inkjet stays.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.choice + std::string(c.confirm ? " OK" : " Cancel"));
            choice = QLatin1String(c.choice);
            confirm = c.confirm;
            form.SetupButton->click();
            ASSERT_TRUE(RepSettingsForm);
            EXPECT_EQ(RepSettingsForm->Settings.Printer, QLatin1String(c.printer));
            EXPECT_EQ(RepSettingsForm->PrinterLabel->text(), QLatin1String(c.shown));
            // The job built from the form carries the same printer as the settings.
            EXPECT_EQ(form.MakeJob().Settings.Printer, QLatin1String(c.printer));
        }
    }
    // The next report starts with the printer stored.
    TReportGenForm again;
    // A new form reads the printer that the OK stored.
    EXPECT_EQ(again.MakeJob().Settings.Printer, QStringLiteral("Photo Inkjet"));
}

namespace {

using ReportCommandTest = TMainFormTest;

// The main list's report source and the report commands go with the main
// window that gave them: no later report offers the list of a window that
// is gone.
TEST_F(ReportCommandTest, TheMainListSourceGoesWithItsWindow) {
    WriteRevisionMarker();
    TMainForm& form = MakeForm();
    // Installing the commands binds the main list source to this window's list view and makes the
    // report menu command available.
    InstallReportCommand(form);
    EXPECT_EQ(ReportSource(rsCatalog).View, form.ListView);
    EXPECT_TRUE(CommandAvailable("MenuReportGen"));
    // Destroying the main window clears the source's view and text options and withdraws both
    // report commands.
    m_form.reset();
    EXPECT_EQ(ReportSource(rsCatalog).View, nullptr);
    EXPECT_FALSE(ReportSource(rsCatalog).TextOptions);
    EXPECT_FALSE(CommandAvailable("MenuReportGen"));
    EXPECT_FALSE(CommandAvailable("ButtonPrint"));
}

} // namespace
