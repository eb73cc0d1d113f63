/*
 * A dialog that edits the report's printed parts, printer, paper, margins, units and slot fonts,
 * holding them in Settings and reading and writing them through LoadReportSettings and
 * SaveReportSettings. Edits take effect at once: each checkbox, combo and finished number box
 * calls ApplyToReport, which reads the boxes, converts lengths to millimetres and ends with
 * ShowValues, which shows everything again in the chosen units. ShowValues and FillPaperList raise
 * m_showing while they change widgets, so the signals their own changes emit do not apply the
 * boxes again. The papers depend on Settings.Printer, so SelectPrinter refills the list before
 * showing values. done saves on OK and reloads the stored values otherwise.
 */
#include "results/RepSettingsForm.h"

#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "platform/gui/WindowPlaces.h"
#include "results/ReportSources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSize>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Indexed by font slot from 1 to ReportFontSlots; entry 0 is unused, matching the 1-based slot
// arrays of the form.
const char* const SlotCaptions[ReportFontSlots + 1] = {
    "", "Page header:", "Title:", "Column header:", "Details:", "Summary:", "Page footer:"};
// In the order of MarginEdits and Settings.MarginsMM: top, bottom, left, right.
const char* const MarginCaptions[4] = {"Top:", "Bottom:", "Left:", "Right:"};

// The validator admits 0 to 100000 with up to four decimals in plain notation, so an exponent form
// such as 1e3 is not accepted.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Only numbers get in; a box left empty keeps the value it showed.
    auto* validator = new QDoubleValidator(0.0, 100000.0, 4, edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
    edit->setMaximumWidth(80);
    return edit;
}

// The value of a number box, or nothing when it holds no number.
std::optional<double> BoxValue(const QLineEdit* edit) {
    // Only Acceptable counts, so an empty box or a partial entry that is merely Intermediate
    // yields no value.
    QString text = edit->text();
    int pos = 0;
    if (!edit->validator() || edit->validator()->validate(text, pos) != QValidator::Acceptable)
        return std::nullopt;
    bool ok = false;
    // Read in the default locale, so a comma decimal point is taken where the locale uses one;
    // infinities and NaN are refused too.
    const double value = QLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

// Points at the form constructed last, until that form is destroyed.
TRepSettingsForm* RepSettingsForm = nullptr;

TRepSettingsForm::TRepSettingsForm(QWidget* parent) : QDialog(parent) {
    RepSettingsForm = this;
    setObjectName(QStringLiteral("RepSettingsForm"));
    setWindowTitle(QStringLiteral("Report Settings"));
    setProperty("HelpContext", 11050); // F1 and What's This: the manual's topic

    auto* partsBox = new QGroupBox(QStringLiteral("Report items to include"), this);
    auto* partsLayout = new QHBoxLayout(partsBox);
    HeaderCheck = new QCheckBox(QStringLiteral("Header"), partsBox);
    TitleCheck = new QCheckBox(QStringLiteral("Title"), partsBox);
    SummaryCheck = new QCheckBox(QStringLiteral("Summary"), partsBox);
    FooterCheck = new QCheckBox(QStringLiteral("Footer"), partsBox);
    HeaderCheck->setObjectName(QStringLiteral("HeaderCheck"));
    TitleCheck->setObjectName(QStringLiteral("TitleCheck"));
    SummaryCheck->setObjectName(QStringLiteral("SummaryCheck"));
    FooterCheck->setObjectName(QStringLiteral("FooterCheck"));
    for (QCheckBox* c : {HeaderCheck, TitleCheck, SummaryCheck, FooterCheck})
        partsLayout->addWidget(c);

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    auto* printerLayout = new QHBoxLayout(printerBox);
    printerLayout->addWidget(new QLabel(QStringLiteral("Selected printer:"), printerBox));
    PrinterLabel = new QLabel(printerBox);
    PrinterLabel->setObjectName(QStringLiteral("PrinterLabel"));
    printerLayout->addWidget(PrinterLabel, 1);
    PrinterSetupButton = new QPushButton(QStringLiteral("Printer Setup"), printerBox);
    PrinterSetupButton->setObjectName(QStringLiteral("PrinterSetupButton"));
    // Not auto-default, so Enter keeps going to OK rather than to a focused push button.
    PrinterSetupButton->setAutoDefault(false);
    printerLayout->addWidget(PrinterSetupButton);
    connect(PrinterSetupButton, &QPushButton::clicked, this, [this] { PrinterSetupClick(); });

    auto* pageBox = new QGroupBox(QStringLiteral("Page"), this);
    auto* page = new QGridLayout(pageBox);
    PaperSizeCombo = new QComboBox(pageBox);
    PaperSizeCombo->setObjectName(QStringLiteral("PaperSizeCombo"));
    PaperLayoutCombo = new QComboBox(pageBox);
    PaperLayoutCombo->setObjectName(QStringLiteral("PaperLayoutCombo"));
    // Index 0 is portrait and 1 landscape; ApplyToReport and ShowValues rely on that order.
    PaperLayoutCombo->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    UnitsCombo = new QComboBox(pageBox);
    UnitsCombo->setObjectName(QStringLiteral("UnitsCombo"));
    // The item index is used directly as the TReportUnits value, clamped to 0..2 when the units
    // change.
    UnitsCombo->addItems(
        {QStringLiteral("mm"), QStringLiteral("inches"), QStringLiteral("pixels")});
    page->addWidget(new QLabel(QStringLiteral("Paper size:"), pageBox), 0, 0);
    page->addWidget(PaperSizeCombo, 0, 1, 1, 3);
    page->addWidget(new QLabel(QStringLiteral("Layout:"), pageBox), 1, 0);
    page->addWidget(PaperLayoutCombo, 1, 1);
    page->addWidget(new QLabel(QStringLiteral("Units:"), pageBox), 1, 2);
    page->addWidget(UnitsCombo, 1, 3);
    WidthEdit = NumberEdit(pageBox, "WidthEdit");
    HeightEdit = NumberEdit(pageBox, "HeightEdit");
    page->addWidget(new QLabel(QStringLiteral("Width:"), pageBox), 2, 0);
    page->addWidget(WidthEdit, 2, 1);
    page->addWidget(new QLabel(QStringLiteral("Height:"), pageBox), 2, 2);
    page->addWidget(HeightEdit, 2, 3);
    static const char* const marginNames[4] = {"TopEdit", "BottomEdit", "LeftEdit", "RightEdit"};
    for (int i = 0; i < 4; ++i) {
        MarginEdits[i] = NumberEdit(pageBox, marginNames[i]);
        // Two margins per row from grid row 3: top at columns 0 and 1, bottom at columns 2 and 3,
        // then left and right the same way on row 4.
        page->addWidget(new QLabel(QString::fromLatin1(MarginCaptions[i]), pageBox), 3 + i / 2,
                        (i % 2) * 2);
        page->addWidget(MarginEdits[i], 3 + i / 2, (i % 2) * 2 + 1);
    }

    auto* fontBox = new QGroupBox(QStringLiteral("Fonts"), this);
    auto* fonts = new QGridLayout(fontBox);
    // Each grid row is the slot number, so row 0 stays empty.
    for (int slot = 1; slot <= ReportFontSlots; ++slot) {
        fonts->addWidget(new QLabel(QString::fromLatin1(SlotCaptions[slot]), fontBox), slot, 0);
        FontSwatches[slot] = new QFrame(fontBox);
        FontSwatches[slot]->setFixedSize(16, 16);
        FontSwatches[slot]->setFrameShape(QFrame::Box);
        // Auto-filled so the Window colour that ShowValues puts in the palette shows as the slot's
        // colour.
        FontSwatches[slot]->setAutoFillBackground(true);
        FontSwatches[slot]->setProperty("Tag", slot);
        fonts->addWidget(FontSwatches[slot], slot, 1);
        FontLabels[slot] = new QLabel(fontBox);
        FontLabels[slot]->setProperty("Tag", slot);
        fonts->addWidget(FontLabels[slot], slot, 2);
        FontButtons[slot] = new QPushButton(QStringLiteral("Font"), fontBox);
        FontButtons[slot]->setObjectName(QStringLiteral("FontButton%1").arg(slot));
        FontButtons[slot]->setProperty("Tag", slot);
        FontButtons[slot]->setAutoDefault(false);
        fonts->addWidget(FontButtons[slot], slot, 3);
        // slot is captured by value, so each button calls back with its own slot.
        connect(FontButtons[slot], &QPushButton::clicked, this, [this, slot] { FontClick(slot); });
        ColorButtons[slot] = new QPushButton(QStringLiteral("Color"), fontBox);
        ColorButtons[slot]->setObjectName(QStringLiteral("ColorButton%1").arg(slot));
        ColorButtons[slot]->setProperty("Tag", slot);
        ColorButtons[slot]->setAutoDefault(false);
        fonts->addWidget(ColorButtons[slot], slot, 4);
        connect(ColorButtons[slot], &QPushButton::clicked, this,
                [this, slot] { ColorClick(slot); });
    }
    // The font description column takes the spare width.
    fonts->setColumnStretch(2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(partsBox);
    layout->addWidget(printerBox);
    layout->addWidget(pageBox);
    layout->addWidget(fontBox);
    layout->addWidget(buttons);

    // Changes reach the report as they are made.
    auto apply = [this] {
        // m_showing is raised while ShowValues or FillPaperList change the widgets, so their own
        // signals do not read the boxes back mid-update.
        if (!m_showing) ApplyToReport();
    };
    connect(PaperSizeCombo, &QComboBox::currentIndexChanged, this, apply);
    connect(PaperLayoutCombo, &QComboBox::currentIndexChanged, this, apply);
    for (QLineEdit* edit :
         {MarginEdits[0], MarginEdits[1], MarginEdits[2], MarginEdits[3], WidthEdit, HeightEdit})
        connect(edit, &QLineEdit::editingFinished, this, apply);
    for (QCheckBox* c : {HeaderCheck, TitleCheck, SummaryCheck, FooterCheck})
        connect(c, &QCheckBox::toggled, this, apply);
    connect(UnitsCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing) return;
        ApplyToReport(); // takes what was typed in the old units first
        // ApplyToReport ends in ShowValues, which sets this combo back to the old units while
        // m_showing is raised; once the new units are stored, the second ShowValues shows every
        // length in them.
        Settings.Units = TReportUnits(std::clamp(index, 0, 2));
        ShowValues();
    });

    Settings.Units = ruMM;
    FillPaperList();
    // LoadSettings ends in SelectPrinter, which refills the papers for the stored printer and
    // shows the values.
    LoadSettings();
    MakeFixedSize(this);
}

TRepSettingsForm::~TRepSettingsForm() {
    if (RepSettingsForm == this) RepSettingsForm = nullptr;
}

// Converts from millimetres with FromMM and formats in the default locale, then drops trailing
// zeros and a bare decimal point: 12.50 becomes 12.5 and 3.000 becomes 3.
QString TRepSettingsForm::Number(double mm) const {
    const double value = FromMM(mm, Settings.Units);
    // Whole pixels; millimetres and inches to the hundredth.
    const int decimals = Settings.Units == ruPixels ? 0 : Settings.Units == ruInches ? 3 : 2;
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
    // Only text with a decimal point is trimmed, so a whole value such as 100 keeps its zeros.
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point)) text.chop(1);
    }
    return text;
}

void TRepSettingsForm::FillPaperList() {
    // m_showing is saved and restored rather than cleared, so a call made while it is raised
    // leaves it raised; clearing and adding items changes the current index, which would otherwise
    // apply.
    const bool was = m_showing;
    m_showing = true;
    PaperSizeCombo->clear();
    // The default paper is always the first item; each item's data is its paper table index, which
    // ApplyToReport stores and ShowValues looks up.
    PaperSizeCombo->addItem(PaperName(PaperDefault), PaperDefault);
    const QPrinterInfo printer = QPrinterInfo::printerInfo(Settings.Printer);
    // Flags by paper table index, set from the printer's page sizes by their Windows paper ids;
    // ids outside 1 to PaperCustom - 1 are ignored.
    std::vector<bool> offered(PaperTableSize, false);
    if (!printer.isNull()) {
        for (const QPageSize& size : printer.supportedPageSizes()) {
            const int code = size.windowsId();
            if (code >= 1 && code < PaperCustom) offered[size_t(code)] = true;
        }
        offered[PaperCustom] = printer.supportsCustomPageSizes();
    } else {
        // A PDF file takes every paper and any size.
        std::fill(offered.begin() + 1, offered.end(), true);
    }
    // Two codes of one paper (Tabloid is also "11x17") are offered once.
    std::vector<QString> names;
    // Of two indexes sharing a name the lower one is listed, and an index whose name is empty is
    // left out.
    for (int index = 1; index < PaperTableSize; ++index) {
        const QString name = PaperName(index);
        if (!offered[size_t(index)] || name.isEmpty() ||
            std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        PaperSizeCombo->addItem(name, index);
    }
    m_showing = was;
}

void TRepSettingsForm::LoadSettings() {
    TRegistryEx registry;
    // Stored values over the defaults; the paper, custom size and printer
    // chosen stay where nothing is stored.
    TReportSettings loaded;
    loaded.PaperIndex = Settings.PaperIndex;
    loaded.CustomSizeMM = Settings.CustomSizeMM;
    loaded.Printer = Settings.Printer;
    LoadReportSettings(registry, loaded);
    // A stored printer that is gone leaves the current one.
    const QStringList printers = AvailablePrinterNames();
    // Walks the printers backwards so that, of names differing only in case, the first in the list
    // wins, in the list's own spelling; with no match the current Settings.Printer is kept.
    QString printer = Settings.Printer;
    for (qsizetype i = printers.size() - 1; i >= 0; --i)
        if (printers[i].compare(loaded.Printer, Qt::CaseInsensitive) == 0) printer = printers[i];
    // loaded replaces Settings whole; SelectPrinter then sets the printer found above, refills the
    // papers and falls back to the default paper if the stored one is not offered.
    Settings = loaded;
    SelectPrinter(printer);
}

void TRepSettingsForm::SaveSettings() {
    TRegistryEx registry;
    SaveReportSettings(registry, Settings);
}

void TRepSettingsForm::ApplyToReport() {
    // Parts is rebuilt from the four boxes, so any other bits it held are cleared.
    Settings.Parts =
        (HeaderCheck->isChecked() ? rpHeader : 0) | (TitleCheck->isChecked() ? rpTitle : 0) |
        (SummaryCheck->isChecked() ? rpSummary : 0) | (FooterCheck->isChecked() ? rpFooter : 0);
    // Only what the user typed is taken back: a value shown rounded stays
    // exact until it is edited.
    for (int i = 0; i < 4; ++i)
        if (MarginEdits[i]->isModified())
            if (auto value = BoxValue(MarginEdits[i]))
                Settings.MarginsMM[size_t(i)] = ToMM(*value, Settings.Units);
    Settings.Portrait = PaperLayoutCombo->currentIndex() == 0;
    // The combo's data is the paper table index; the first item gives PaperDefault.
    Settings.PaperIndex = PaperSizeCombo->currentData().toInt();
    // Width and height count only for the custom paper, only when positive, and are converted to
    // millimetres from the current units.
    if (Settings.PaperIndex == PaperCustom) {
        if (WidthEdit->isModified())
            if (auto value = BoxValue(WidthEdit); value && *value > 0)
                Settings.CustomSizeMM.setWidth(ToMM(*value, Settings.Units));
        if (HeightEdit->isModified())
            if (auto value = BoxValue(HeightEdit); value && *value > 0)
                Settings.CustomSizeMM.setHeight(ToMM(*value, Settings.Units));
    }
    // ShowValues rewrites each box with setText, which clears isModified, so only later typing is
    // taken next time; it also shows the values just read in their rounded form.
    ShowValues();
}

void TRepSettingsForm::ShowValues() {
    // Raised so the setters below do not call ApplyToReport through their signals.
    m_showing = true;
    HeaderCheck->setChecked(Settings.Parts & rpHeader);
    TitleCheck->setChecked(Settings.Parts & rpTitle);
    SummaryCheck->setChecked(Settings.Parts & rpSummary);
    FooterCheck->setChecked(Settings.Parts & rpFooter);
    // An empty printer name stands for the current printer, whose name is shown instead.
    PrinterLabel->setText(Settings.Printer.isEmpty() ? CurrentPrinterName() : Settings.Printer);
    // Printer Setup works only when the report writer provides a PrinterSetup hook.
    PrinterSetupButton->setEnabled(bool(ReportWriterHooks().PrinterSetup));
    UnitsCombo->setCurrentIndex(Settings.Units);
    for (int i = 0; i < 4; ++i)
        MarginEdits[i]->setText(Number(Settings.MarginsMM[size_t(i)]));
    // A paper the list does not offer gives -1, shown as the first item, the default paper;
    // Settings.PaperIndex itself is not changed here.
    const int paper = std::max(0, PaperSizeCombo->findData(Settings.PaperIndex));
    PaperSizeCombo->setCurrentIndex(paper);
    // Only the custom paper shows its size; for any other the boxes are cleared and disabled.
    const bool custom = Settings.PaperIndex == PaperCustom;
    WidthEdit->setText(custom ? Number(Settings.CustomSizeMM.width()) : QString());
    HeightEdit->setText(custom ? Number(Settings.CustomSizeMM.height()) : QString());
    WidthEdit->setEnabled(custom);
    HeightEdit->setEnabled(custom);
    PaperLayoutCombo->setCurrentIndex(Settings.Portrait ? 0 : 1);
    // Style bits 0 to 3 in this order: a style of 5 gives a line such as "Name, 10 pt, Bold,
    // Underline".
    static const char* const styles[4] = {"Bold", "Italic", "Underline", "Strike-out"};
    for (int slot = 1; slot <= ReportFontSlots; ++slot) {
        const TReportFont& font = Settings.Fonts[size_t(slot)];
        QString text =
            font.Name + QStringLiteral(", ") + QString::number(font.Size) + QStringLiteral(" pt");
        for (int bit = 0; bit < 4; ++bit)
            if (font.Style & (1 << bit)) text += QStringLiteral(", ") + QLatin1String(styles[bit]);
        FontLabels[slot]->setText(text);
        QPalette palette = FontSwatches[slot]->palette();
        // The swatch shows the slot colour as ReportFontColor converts it.
        palette.setColor(QPalette::Window, ReportFontColor(font.Color));
        FontSwatches[slot]->setPalette(palette);
    }
    m_showing = false;
}

void TRepSettingsForm::FontClick(int slot) {
    TReportFont& font = Settings.Fonts[size_t(slot)];
    TFontDialogRequest request;
    request.Title = QStringLiteral("Font");
    request.Name = font.Name;
    // The dialog is given the height as a negative pixel value.
    request.Height = -FontPixelHeight(font);
    request.Style = font.Style;
    // Cancel leaves the font as it was and applies nothing.
    if (!Messages().ShowFontDialog(request)) return;
    font.Name = request.Name;
    // The returned height is turned back into points at ReportPixelsPerInch, at least 1: at 96
    // pixels per inch, 16 pixels give 12 pt; a height of 0 keeps the old size.
    const int pixels = std::abs(request.Height);
    if (pixels > 0) font.Size = std::max(1, int(std::lround(pixels * 72.0 / ReportPixelsPerInch)));
    // Only the four style bits that ShowValues names are kept.
    font.Style = uint8_t(request.Style & 0x0F);
    // Also takes in whatever the boxes hold, then shows the result.
    ApplyToReport();
}

void TRepSettingsForm::ColorClick(int slot) {
    TReportFont& font = Settings.Fonts[size_t(slot)];
    TColorDialogRequest request;
    request.Title = QStringLiteral("Color");
    // The alpha channel is masked off, leaving 24-bit RGB for the colour dialog.
    request.Rgb = ReportFontColor(font.Color).rgb() & 0xFFFFFFu;
    if (!Messages().ShowColorDialog(request)) return;
    font.Color = StoredReportColor(QColor(QRgb(request.Rgb)));
    ApplyToReport();
}

void TRepSettingsForm::PrinterSetupClick() {
    // Without the report writer's PrinterSetup hook nothing happens; ShowValues disables the
    // button in that case.
    if (!ReportWriterHooks().PrinterSetup) return;
    QString name = Settings.Printer;
    // The hook gets a copy of the name and may change it; only on success is the new name selected
    // and the papers refilled.
    if (!ReportWriterHooks().PrinterSetup(name, this)) return;
    SelectPrinter(name);
}

void TRepSettingsForm::SelectPrinter(const QString& name) {
    Settings.Printer = name;
    // The papers are the printer's own.
    FillPaperList();
    // A paper the new printer does not offer falls back to the default paper.
    if (PaperSizeCombo->findData(Settings.PaperIndex) < 0) Settings.PaperIndex = PaperDefault;
    ShowValues();
}

TBandLayout TRepSettingsForm::Band(int slot) const {
    // Slots outside 1..ReportFontSlots give a default-constructed TBandLayout.
    if (slot < 1 || slot > ReportFontSlots) return {};
    return BandLayout(slot, FontPixelHeight(Settings.Fonts[size_t(slot)]));
}

void TRepSettingsForm::showEvent(QShowEvent* event) {
    // Every box is refreshed from Settings before the dialog appears.
    ShowValues();
    QDialog::showEvent(event);
}

void TRepSettingsForm::done(int result) {
    if (result == QDialog::Accepted) {
        // The boxes are taken once more as they stand before Settings is saved.
        ApplyToReport();
        SaveSettings();
    } else {
        LoadSettings(); // back to what is stored
    }
    QDialog::done(result);
}
