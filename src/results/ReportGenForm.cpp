/*
 * A report generator dialog: the user picks a source list, a title, the columns with their order
 * and ticks, and whether to print, preview or export the report as text. Column choices live in
 * ReportColumnTable, one row per source: FillColumnList builds the list from a row,
 * StoreColumnChoice writes the list back when the source changes or the dialog is destroyed, and
 * LoadSettings and SaveSettings keep the table and output choices in the registry. MakeJob gathers
 * the source data, ticked columns, title and the page settings of the dialog's own
 * TRepSettingsForm for the report writer hooks; export goes through ExportReportWithWaitWindow.
 * ButtonPrintClick runs the dialog for the menu command and toolbar button that
 * InstallReportCommand adds to the main window.
 */
#include "results/ReportGenForm.h"

#include "components/ExtListView.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "platform/gui/WindowPlaces.h"
#include "results/PreviewForm.h"
#include "results/QRForm.h"
#include "results/RepSettingsForm.h"
#include "results/TextExport.h"
#include "scanner/DialogRunner.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Per source, one signed entry per column slot: its magnitude is a 1-based column index, positive
// when ticked and negative when not, so 3 and -3 both name column 2, listed in the entry's slot
// order.
int8_t ReportColumnTable[ReportSourceCount][ReportColumnSlots];
TReportGenForm* ReportGenForm = nullptr;

void ResetReportColumnTable() {
    // Every row becomes 1, 2, 3 and so on: all columns in their natural order, all ticked.
    for (auto& row : ReportColumnTable)
        for (int k = 0; k < ReportColumnSlots; ++k)
            row[k] = int8_t(k + 1);
}

namespace {

// Indexed by source number, like the radio buttons and the table rows.
const char* const SourceNames[ReportSourceCount] = {"SourceCatalog", "SourceSearch", "SourceUser",
                                                    "SourceCompareMedia", "SourceCheckFiles"};
const char* const SourceCaptions[ReportSourceCount] = {
    "Contents in Main Window", "Search results list", "User list", "Compare to Media results",
    "Check for Files in Catalog results"};

// Bits of "MainSettings".
constexpr uint32_t msPrint = 1, msReplace = 2, msNormal = 4, msTab = 8, msComma = 16;

// The main window's contents need only a view; any other source also needs an Offered hook that
// returns true.
bool Offered(int source) {
    const TReportSource& s = ReportSource(source);
    if (source == rsCatalog) return s.View != nullptr;
    return s.View && s.Offered && s.Offered();
}

// Not auto-default, so Enter is left to Print, the dialog's default button.
QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TReportGenForm::TReportGenForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportGenForm"));
    setWindowTitle(QStringLiteral("Report Generator"));
    setProperty("HelpContext", 5006); // F1 and What's This: the manual's topic

    auto* sourceBox = new QGroupBox(QStringLiteral("Create Report From:"), this);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    auto* sourceGroup = new QButtonGroup(this);
    for (int i = 0; i < ReportSourceCount; ++i) {
        Sources[i] = new QRadioButton(QString::fromLatin1(SourceCaptions[i]), sourceBox);
        Sources[i]->setObjectName(QString::fromLatin1(SourceNames[i]));
        Sources[i]->setProperty("Tag", i);
        sourceGroup->addButton(Sources[i], i);
        sourceLayout->addWidget(Sources[i]);
        // toggled comes for the button turned off as well as the one turned on; only the latter
        // runs SourceChange, so a switch runs it once.
        connect(Sources[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) SourceChange();
        });
    }

    auto* typeBox = new QGroupBox(QStringLiteral("Report type"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    auto* fromList =
        new QRadioButton(QStringLiteral("Generate Report from one of the lists"), typeBox);
    fromList->setChecked(true);
    auto* custom = new QRadioButton(
        QStringLiteral("Custom Report from Main Window (not implemented yet)"), typeBox);
    custom->setEnabled(false);
    typeLayout->addWidget(fromList);
    typeLayout->addWidget(custom);

    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));

    auto* columnBox = new QGroupBox(QStringLiteral("Columns to include"), this);
    auto* columnLayout = new QHBoxLayout(columnBox);
    ColumnList = new QListWidget(columnBox);
    ColumnList->setObjectName(QStringLiteral("ColumnList"));
    columnLayout->addWidget(ColumnList, 1);
    auto* columnButtons = new QVBoxLayout;
    UpButton = Button("UpButton", QStringLiteral("Move &Up"), columnBox);
    // The tags match the directions these buttons pass to MoveLine.
    UpButton->setProperty("Tag", -1);
    DownButton = Button("DownButton", QStringLiteral("Move &Down"), columnBox);
    DownButton->setProperty("Tag", 1);
    SelectAllButton = Button("SelectAllButton", QStringLiteral("Select &All"), columnBox);
    SelectNoneButton = Button("SelectNoneButton", QStringLiteral("Select &None"), columnBox);
    CopyFromListButton = Button("CopyFromListButton", QStringLiteral("Copy from &List"), columnBox);
    for (QPushButton* b :
         {UpButton, DownButton, SelectAllButton, SelectNoneButton, CopyFromListButton})
        columnButtons->addWidget(b);
    columnButtons->addStretch();
    columnLayout->addLayout(columnButtons);
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveLine(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveLine(1); });
    connect(SelectAllButton, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(SelectNoneButton, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(CopyFromListButton, &QPushButton::clicked, this, [this] { CopyFromList(); });
    // m_filling is raised while the code itself fills, moves or ticks lines, so
    // UpdateEnabledStates runs once afterwards instead of for each item.
    connect(ColumnList, &QListWidget::itemChanged, this, [this] {
        if (!m_filling) UpdateEnabledStates();
    });
    connect(ColumnList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling) UpdateEnabledStates();
    });

    auto* outputBox = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputLayout = new QVBoxLayout(outputBox);
    PrintRadio = new QRadioButton(QStringLiteral("Print report"), outputBox);
    PrintRadio->setObjectName(QStringLiteral("PrintRadio"));
    ExportRadio = new QRadioButton(QStringLiteral("Export report to ASCII file"), outputBox);
    ExportRadio->setObjectName(QStringLiteral("ExportRadio"));
    SepNormal = new QRadioButton(QStringLiteral("Normal, space-aligned report"), outputBox);
    SepNormal->setObjectName(QStringLiteral("SepNormal"));
    SepTab = new QRadioButton(QStringLiteral("Report with TAB-delimited columns"), outputBox);
    SepTab->setObjectName(QStringLiteral("SepTab"));
    SepComma = new QRadioButton(QStringLiteral("Report with comma-separated columns"), outputBox);
    SepComma->setObjectName(QStringLiteral("SepComma"));
    ReplaceCheck =
        new QCheckBox(QStringLiteral("Replace delimiter character in text with"), outputBox);
    ReplaceCheck->setObjectName(QStringLiteral("ReplaceCheck"));
    ReplaceEdit = new QLineEdit(QStringLiteral("_"), outputBox);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    // At most five characters; LoadSettings cuts a stored value to the same length.
    ReplaceEdit->setMaxLength(5);
    ReplaceEdit->setMaximumWidth(60);
    // Two button groups: print and export exclude each other, and the three separations exclude
    // each other, independently.
    auto* outputGroup = new QButtonGroup(this);
    outputGroup->addButton(PrintRadio);
    outputGroup->addButton(ExportRadio);
    auto* sepGroup = new QButtonGroup(this);
    for (QRadioButton* b : {SepNormal, SepTab, SepComma})
        sepGroup->addButton(b);
    outputLayout->addWidget(PrintRadio);
    outputLayout->addWidget(ExportRadio);
    auto* sepLayout = new QVBoxLayout;
    sepLayout->setContentsMargins(20, 0, 0, 0);
    sepLayout->addWidget(SepNormal);
    sepLayout->addWidget(SepTab);
    sepLayout->addWidget(SepComma);
    auto* replaceLayout = new QHBoxLayout;
    replaceLayout->addWidget(ReplaceCheck);
    replaceLayout->addWidget(ReplaceEdit);
    replaceLayout->addStretch();
    sepLayout->addLayout(replaceLayout);
    outputLayout->addLayout(sepLayout);
    // Any output change refreshes the Print button's label and which controls are enabled.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             PrintRadio, ExportRadio, SepNormal, SepTab, SepComma, ReplaceCheck})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateOutputChoices(); });

    PrintButton = Button("PrintButton", QStringLiteral("Print"), this);
    PrintButton->setDefault(true);
    PreviewButton = Button("PreviewButton", QStringLiteral("Print Preview"), this);
    SetupButton = Button("SetupButton", QStringLiteral("Report Setup"), this);
    CloseButton = Button("CloseButton", QStringLiteral("Close"), this);
    // Generic glyphs of the desktop's icon theme.
    PrintButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    PreviewButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print-preview")));
    SetupButton->setIcon(QIcon::fromTheme(QStringLiteral("document-page-setup")));
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintOrExport(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(SetupButton, &QPushButton::clicked, this, [this] { ReportSetupClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(sourceBox);
    left->addWidget(typeBox);
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(QStringLiteral("Report &title:"), this);
    titleLabel->setBuddy(TitleEdit);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(TitleEdit, 1);
    left->addLayout(titleRow);
    left->addWidget(outputBox);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(columnBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {PrintButton, PreviewButton, SetupButton, CloseButton})
        buttons->addWidget(b);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    ReportGenForm = this;
    // The report form and the report settings live as long as the dialog.
    new TQRForm(this);
    new TRepSettingsForm(this);
    // -1 means no source yet, so the first SourceChange has no list to store back.
    CurrentSource = -1;
    // Reset before loading, so the table stays in natural order where nothing usable is stored.
    ResetReportColumnTable();
    LoadSettings();
    // Sets the first enabled states; the column list is still empty here, so Print and Preview
    // start disabled.
    UpdateOutputChoices();
    MakeFixedSize(this);
}

TReportGenForm::~TReportGenForm() {
    // The list shown belongs to CurrentSource; storing it first puts it into the table that
    // SaveSettings writes.
    if (CurrentSource >= 0) StoreColumnChoice(CurrentSource);
    SaveSettings();
    if (ReportGenForm == this) ReportGenForm = nullptr;
}

const TReportSource& TReportGenForm::Current() const {
    // Before any source is chosen, -1 reads as source 0.
    return ReportSource(std::max<int>(CurrentSource, 0));
}

void TReportGenForm::LoadSettings() {
    TRegistryEx registry;
    // Without the key the output choices take their defaults and the column table is left as it
    // is.
    if (!registry.OpenKeyReadOnly(QString::fromLatin1(ReportGenKey))) {
        PrintRadio->setChecked(true);
        SepNormal->setChecked(true);
        ReplaceCheck->setChecked(true);
        return;
    }
    // The column blob is copied byte for byte only when its size equals the table's; any other
    // size leaves the table unchanged.
    if (auto columns = registry.ReadBinary(QStringLiteral("Columns"));
        columns && columns->size() == int(sizeof ReportColumnTable))
        std::copy(columns->begin(), columns->end(), &ReportColumnTable[0][0]);
    // Defaults apply when MainSettings is missing or not four bytes long; only its first two bytes
    // are read.
    uint32_t bits = msPrint | msReplace | msNormal;
    if (auto main = registry.ReadBinary(QStringLiteral("MainSettings")); main && main->size() == 4)
        bits = uint32_t(uint8_t(main->at(0))) | uint32_t(uint8_t(main->at(1))) << 8;
    PrintRadio->setChecked(bits & msPrint);
    ExportRadio->setChecked(!(bits & msPrint));
    ReplaceCheck->setChecked(bits & msReplace);
    // One separation is always chosen, whatever the stored bits say.
    SepComma->setChecked(bits & msComma);
    // Within the group the last one set wins: bits 24 (tab and comma) check comma, then tab, so
    // tab is chosen; the normal bit, or neither tab nor comma, selects normal.
    SepTab->setChecked(bits & msTab);
    if ((bits & msNormal) || !(bits & (msTab | msComma))) SepNormal->setChecked(true);
    if (auto text = registry.ReadString(QStringLiteral("ReplaceDelimiter")))
        ReplaceEdit->setText(text->left(5));
}

void TReportGenForm::SaveSettings() {
    TRegistryEx registry;
    // OpenKey may create the key; if it cannot be opened nothing is written.
    if (!registry.OpenKey(QString::fromLatin1(ReportGenKey), true)) return;
    registry.WriteBinary(QStringLiteral("Columns"),
                         QByteArray(reinterpret_cast<const char*>(&ReportColumnTable[0][0]),
                                    int(sizeof ReportColumnTable)));
    // All five bits together stay below 32, so they fit in the first byte of the four-byte
    // MainSettings value, and the other three bytes are zero.
    const uint32_t bits = (PrintRadio->isChecked() ? msPrint : 0) |
                          (ReplaceCheck->isChecked() ? msReplace : 0) |
                          (SepNormal->isChecked() ? msNormal : 0) |
                          (SepTab->isChecked() ? msTab : 0) | (SepComma->isChecked() ? msComma : 0);
    QByteArray main(4, '\0');
    main[0] = char(bits & 0xFF);
    registry.WriteBinary(QStringLiteral("MainSettings"), main);
    registry.WriteString(QStringLiteral("ReplaceDelimiter"), ReplaceEdit->text());
    registry.Flush();
}

void TReportGenForm::StoreColumnChoice(int source) {
    // -1, meaning no source yet, is ignored like any other index out of range.
    if (source < 0 || source >= ReportSourceCount) return;
    const int lines = ColumnList->count();
    // Each slot gets its line's column index plus 1, negated when unticked, and slots past the
    // list get their own number: lines for column 2 ticked and column 0 unticked give 3 and -1 in
    // the first two slots.
    for (int k = 1; k <= ReportColumnSlots; ++k) {
        if (k > lines) {
            ReportColumnTable[source][k - 1] = int8_t(k);
            continue;
        }
        const QListWidgetItem* item = ColumnList->item(k - 1);
        const int value = item->data(Qt::UserRole).toInt() + 1;
        ReportColumnTable[source][k - 1] =
            int8_t(item->checkState() == Qt::Checked ? value : -value);
    }
}

void TReportGenForm::FillColumnList(int oldSource) {
    // The list of the source being left is stored first; -1 skips that, as CopyFromList needs.
    if (oldSource >= 0) StoreColumnChoice(oldSource);
    m_filling = true;
    ColumnList->clear();
    const TExtListView* view = Current().View;
    // No view gives an empty list; at most ReportColumnSlots columns are offered.
    const int count = view ? std::min(view->ColumnCount(), ReportColumnSlots) : 0;
    // Only the first count entries of the row are read.
    const int8_t* row = ReportColumnTable[std::max<int>(CurrentSource, 0)];
    // A stored row that names a column twice or one the list lacks is
    // completed with the missing columns, ticked, in their natural order.
    std::vector<int> order;
    std::vector<bool> checked, used(size_t(count), false);
    for (int k = 0; k < count; ++k) {
        const int index = std::abs(int(row[k])) - 1;
        if (index >= 0 && index < count && !used[size_t(index)]) {
            used[size_t(index)] = true;
            order.push_back(index);
            checked.push_back(row[k] > 0);
        }
    }
    // With three columns and a row of 2, -2, -1: column 1 ticked, the second entry for column 1
    // skipped as a repeat, column 0 unticked, then column 2 added ticked, giving 1, 0, 2.
    for (int index = 0; index < count; ++index)
        if (!used[size_t(index)]) {
            order.push_back(index);
            checked.push_back(true);
        }
    for (size_t k = 0; k < order.size(); ++k) {
        auto* item = new QListWidgetItem(view->Columns()[size_t(order[k])].Caption, ColumnList);
        // Checkable but not editable; UserRole holds the column index that StoreColumnChoice and
        // ReportColumns read back.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, order[k]);
        item->setCheckState(checked[k] ? Qt::Checked : Qt::Unchecked);
    }
    // Selecting the first line lets Move Down work at once when there are two or more lines.
    if (ColumnList->count() > 0) ColumnList->setCurrentRow(0);
    m_filling = false;
    UpdateEnabledStates();
}

void TReportGenForm::SourceChange() {
    const int old = CurrentSource;
    int source = 0;
    // The exclusive group leaves at most one checked; with none, source 0 is used.
    for (int i = 0; i < ReportSourceCount; ++i)
        if (Sources[i]->isChecked()) source = i;
    CurrentSource = int8_t(source);
    switch (source) {
    // The main list's title replaces the typed one only when the hook gives a non-empty one.
    case rsCatalog: {
        const QString title = Current().Title ? Current().Title() : QString();
        if (!title.isEmpty()) TitleEdit->setText(title);
        break;
    }
    case rsSearch:
        TitleEdit->setText(QStringLiteral("Search Results"));
        break;
    case rsUser:
        TitleEdit->setText(QStringLiteral("User List Contents"));
        break;
    default:
        // Compare and check results set a title only when their source has a Title hook.
        if (Current().Title) TitleEdit->setText(Current().Title());
        break;
    }
    // Stores the old source's choice, then builds the list for the new one.
    FillColumnList(old);
}

void TReportGenForm::SetupFromCaller() {
    // Runs first so only the sources offered now can be picked.
    UpdateEnabledStates();
    int source = rsCatalog;
    // With no caller, or one that matches no report button, the main window's contents are used; a
    // search or user list is taken only when offered, and either results button prefers compare
    // results, then check files, then the catalog.
    if (Caller) {
        if (Caller == ReportSource(rsSearch).ReportButton && Offered(rsSearch))
            source = rsSearch;
        else if (Caller == ReportSource(rsUser).ReportButton && Offered(rsUser))
            source = rsUser;
        else if (Caller == ReportSource(rsCompareMedia).ReportButton ||
                 Caller == ReportSource(rsCheckFiles).ReportButton)
            source = Offered(rsCompareMedia) ? rsCompareMedia
                     : Offered(rsCheckFiles) ? rsCheckFiles
                                             : rsCatalog;
    }
    // setChecked on a button already checked emits no toggled signal, so the change is run
    // directly then.
    if (Sources[source]->isChecked())
        SourceChange();
    else
        Sources[source]->setChecked(true); // runs the source change
    // The whole title is selected, so typing replaces it.
    TitleEdit->setFocus();
    TitleEdit->selectAll();
}

void TReportGenForm::UpdateEnabledStates() {
    // Each source is rechecked every time, since whether it is offered is asked anew.
    for (int i = 0; i < ReportSourceCount; ++i)
        Sources[i]->setEnabled(Offered(i));
    const int row = ColumnList->currentRow();
    // With no current row (-1) both are disabled; Up needs a row above, Down one below.
    UpButton->setEnabled(row > 0);
    DownButton->setEnabled(row >= 0 && row < ColumnList->count() - 1);
    UpdateOutputChoices();
}

void TReportGenForm::UpdateOutputChoices() {
    const bool print = PrintRadio->isChecked();
    // One button does both jobs, its label following the output choice.
    PrintButton->setText(print ? QStringLiteral("Print") : QStringLiteral("Export"));
    bool anyChecked = false;
    for (int i = 0; i < ColumnList->count(); ++i)
        anyChecked = anyChecked || ColumnList->item(i)->checkState() == Qt::Checked;
    // Printing and its preview need the report writer.
    const bool writer = bool(ReportWriterHooks().PrintReport);
    // Needs at least one ticked column; printing also needs the PrintReport hook, export does not.
    PrintButton->setEnabled(anyChecked && (!print || writer));
    PreviewButton->setEnabled(print && anyChecked && ReportWriterHooks().PreviewReport);
    for (QRadioButton* b : {SepNormal, SepTab, SepComma})
        b->setEnabled(!print);
    // Replacing the delimiter applies only to tab- or comma-separated export.
    ReplaceCheck->setEnabled(!print && !SepNormal->isChecked());
    ReplaceEdit->setEnabled(ReplaceCheck->isEnabled() && ReplaceCheck->isChecked());
}

void TReportGenForm::MoveLine(int direction) {
    const int row = ColumnList->currentRow();
    const int other = row + direction;
    // A move past either end does nothing: Up on row 0 gives -1.
    if (row < 0 || other < 0 || other >= ColumnList->count()) return;
    // takeItem and insertItem keep the line's tick and column index; m_filling holds back the
    // signals until the move is done.
    m_filling = true;
    QListWidgetItem* item = ColumnList->takeItem(row);
    ColumnList->insertItem(other, item);
    ColumnList->setCurrentRow(other);
    m_filling = false;
    UpdateEnabledStates();
}

void TReportGenForm::CheckAll(bool checked) {
    m_filling = true;
    for (int i = 0; i < ColumnList->count(); ++i)
        ColumnList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    UpdateEnabledStates();
}

void TReportGenForm::CopyFromList() {
    const TExtListView* view = Current().View;
    if (!view || CurrentSource < 0) return;
    // Takes the view's displayed column order; a column narrower than 1 pixel is stored unticked,
    // and slots past the view's columns keep their old entries.
    const std::vector<int> order = view->GetColumnOrder();
    const int count = view->ColumnCount();
    for (int k = 0; k < ReportColumnSlots && k < count && k < int(order.size()); ++k) {
        const int index = order[size_t(k)];
        ReportColumnTable[CurrentSource][k] =
            int8_t(view->ColumnWidth(index) < 1 ? -(index + 1) : index + 1);
    }
    // -1 keeps FillColumnList from first storing the old list over the row just copied.
    FillColumnList(-1);
}

std::vector<TReportColumn> TReportGenForm::ReportColumns() const {
    std::vector<TReportColumn> columns;
    const TExtListView* view = Current().View;
    if (!view) return columns;
    // Lines are read in display order, ticked ones only, up to ReportColumnSlots; an index the
    // view no longer has is skipped.
    for (int i = 0; i < ColumnList->count() && int(columns.size()) < ReportColumnSlots; ++i) {
        const QListWidgetItem* item = ColumnList->item(i);
        if (item->checkState() != Qt::Checked) continue;
        const int index = item->data(Qt::UserRole).toInt();
        if (index >= view->ColumnCount()) continue;
        const TListColumn& column = view->Columns()[size_t(index)];
        columns.push_back({column.Caption, index, column.Alignment});
    }
    return columns;
}

QString TReportGenForm::ReportTitle() const {
    // An empty title gives a fixed default title.
    return TitleEdit->text().isEmpty() ? QStringLiteral("Cartovane? report") : TitleEdit->text();
}

TReportJob TReportGenForm::MakeJob() const {
    TReportJob job;
    job.Data = ReportSourceData(Current());
    job.Columns = ReportColumns();
    job.Title = ReportTitle();
    // Without a settings form the job keeps its default settings.
    if (RepSettingsForm) job.Settings = RepSettingsForm->Settings;
    return job;
}

bool TReportGenForm::ExportReport(const QString& fileName) {
    const TReportJob job = MakeJob();
    TTextExportOptions options;
    // The normal, space-aligned export uses a space as separator.
    options.Separator = SepTab->isChecked() ? u'\t' : SepComma->isChecked() ? u',' : u' ';
    options.Replacement = ReplaceEdit->text();
    options.Title = TitleEdit->text();
    options.Now = Clock().Now();
    const TTextExport result = ExportReportWithWaitWindow(fileName, job.Data, job.Columns, options);
    // Only a failure shows a message; true is returned only when the file was written.
    if (result.Result == TTextExportResult::Failed)
        MessageBox(QStringLiteral("The report could not be written to ") + fileName +
                       QStringLiteral(".\r") + result.Error,
                   QStringLiteral("Export error"), TMsgIcon::Error);
    return result.Result == TTextExportResult::Written;
}

void TReportGenForm::PrintOrExport() {
    // No ticked columns means nothing to print or export.
    if (ReportColumns().empty()) return;
    if (PrintRadio->isChecked()) {
        if (ReportWriterHooks().PrintReport) ReportWriterHooks().PrintReport(MakeJob());
        return;
    }
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Save;
    request.Title = QStringLiteral("Export report");
    request.Filter = QStringLiteral("Text files (*.txt);;All files (*)");
    request.DefaultExt = QStringLiteral("txt");
    request.OverwritePrompt = true;
    // Cancelling the save dialog or an empty name exports nothing.
    if (!Messages().ShowFileDialog(request) || request.FileName.isEmpty()) return;
    ExportReport(request.FileName);
}

void TReportGenForm::PreviewClick() {
    if (!ReportWriterHooks().PreviewReport || ReportColumns().empty()) return;
    // A preview closed while its pages were made waits for the writer to
    // stop: it only comes to the front again, above this dialog.
    if (PreviewForm) {
        ReportWriterHooks().PreviewReport(MakeJob());
        return;
    }
    // The dialog hides while the preview runs and shows again once PreviewReport returns.
    StepAside();
    ReportWriterHooks().PreviewReport(MakeJob());
    ComeBack();
}

void TReportGenForm::StepAside() {
    // Does nothing when already hidden, so m_place keeps the last place the dialog was seen at.
    if (!isVisible()) return;
    m_place = geometry();
    // Hiding a dialog the usual way would end its modal loop, and the
    // dialog would be gone after the preview. Hidden, it stops being modal;
    // the preview is modal in its place.
    QWidget::setVisible(false);
}

void TReportGenForm::ComeBack() {
    // Closed while the preview's close waited, the dialog is on its way out:
    // shown again, it would be modal once more just as its modal loop ends,
    // and the toolkit would go on holding the other windows' mouse input
    // after it has gone.
    if (m_closed || isVisible()) return;
    // Shown again, a dialog is centred anew on its parent, and under a
    // window manager its frame is counted twice (a title bar lower each
    // time): it takes the place it left, in the window's own coordinates.
    if (m_place.isValid()) setGeometry(m_place);
    show();
}

void TReportGenForm::done(int result) {
    // Out of sight (stepped aside) the toolkit would not end the modal loop
    // of a dialog closed by the program: that one comes back as before.
    if (isVisible()) m_closed = true;
    QDialog::done(result);
}

void TReportGenForm::ReportSetupClick() {
    if (!RepSettingsForm) return;
    // Cancel reloads the stored settings, which may name no printer or one
    // that is gone: the printer chosen before is put back here.
    const QString printer = RepSettingsForm->Settings.Printer;
    // On OK the settings form's done has already applied and saved the settings.
    if (RunModal(*RepSettingsForm) != QDialog::Accepted) RepSettingsForm->SelectPrinter(printer);
}

void ButtonPrintClick(QObject* sender) {
    // Nothing opens unless ReportPrinterAvailable allows it.
    if (!ReportPrinterAvailable(true)) return;
    QObject* caller = sender;
    // From the main menu while another window is active, that window's
    // Report button is the caller.
    QWidget* active = QApplication::activeWindow();
    // Looks through the other sources for a view in the active window; without a break, the last
    // match wins.
    if (MainForm && active && active != MainForm && sender &&
        sender->objectName() == QLatin1String("MenuReportGen"))
        for (int s = rsSearch; s < ReportSourceCount; ++s)
            if (const TReportSource& source = ReportSource(s);
                source.View && source.View->window() == active && source.ReportButton)
                caller = source.ReportButton;
    // Built on the stack and run modally; when exec returns, its destructor stores the column
    // choice and saves the settings.
    TReportGenForm form(MainForm);
    form.Caller = caller;
    form.SetupFromCaller();
    form.exec();
}

void InstallReportCommand(TMainForm& form) {
    InstallReportWriter();
    TReportSource& main = ReportSource(rsCatalog);
    main.View = form.ListView;
    main.Records = &form.ListItems;
    main.Kind = TRecordListKind::MainList;
    // These hooks capture the form by reference.
    main.TextOptions = [&form] { return form.TextOptions(); };
    main.Title = [&form] { return MainListReportTitle(form.SelectedNode()); };
    // The source and the commands go with the window: no later report
    // offers the list of a window that is gone.
    QObject::connect(&form, &QObject::destroyed, [view = form.ListView] {
        // Another window may have installed its list since; only this window's own source is
        // cleared.
        if (ReportSource(rsCatalog).View != view) return;
        ClearReportSource(rsCatalog);
        SetCommandAvailable("MenuReportGen", false);
        SetCommandAvailable("ButtonPrint", false);
    });

    // The menu bar's first menu is taken as the File menu; with no menu bar actions the command
    // gets no menu item.
    QMenu* file =
        form.menuBar()->actions().value(0) ? form.menuBar()->actions()[0]->menu() : nullptr;
    auto* action = new QAction(QStringLiteral("&Report..."), &form);
    action->setObjectName(QStringLiteral("MenuReportGen"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(action, &QAction::triggered, &form, [action] { ButtonPrintClick(action); });
    if (file) {
        const QList<QAction*> items = file->actions();
        const qsizetype exit = items.indexOf(form.MenuExit);
        // Goes before the item just above Exit; with Exit first it goes before Exit, and with Exit
        // absent from the menu it is appended.
        file->insertAction(exit > 0 ? items[exit - 1] : form.MenuExit, action);
    }
    SetCommandAvailable("MenuReportGen", true);
    // Enabled only when the tree has nodes, as is the toolbar button below.
    action->setEnabled(form.Nodes.Count() > 0);
    if (QToolButton* button = MainToolbarButton(form, "ButtonPrint")) {
        QObject::connect(button, &QToolButton::clicked, &form,
                         [button] { ButtonPrintClick(button); });
        SetCommandAvailable("ButtonPrint", true);
        button->setEnabled(form.Nodes.Count() > 0);
    }
}
