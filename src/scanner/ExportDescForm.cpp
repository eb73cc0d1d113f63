/*
 * Builds the export dialog and turns its controls into export options. A radio group picks one of
 * three description formats, check boxes and spin boxes set the limits, and ExportNode hands the
 * options and TargetDrive to a fresh TDescExporter. FormShow resets the controls at construction
 * and on every showing. UpdateControls enables the limit controls only for the formats they
 * concern. TargetDrive and TargetNode must be set before showing, since FormShow reads them to
 * fill the folder label and enable Properties.
 */
#include "scanner/ExportDescForm.h"

#include "core/Media.h"
#include "platform/gui/WindowPlaces.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TExportDescForm* ExportDescForm = nullptr;

std::function<void(TTreeNode*)>& TExportDescForm::ShowItemProperties() {
    // One function shared by every instance of the form, empty until something assigns it.
    static std::function<void(TTreeNode*)> show;
    return show;
}

TExportDescForm::TExportDescForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ExportDescForm"));
    setWindowTitle(QStringLiteral("Exporting Descriptions"));
    setProperty("HelpContext", 11071); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        QStringLiteral("Cartovane? can export descriptions in the catalog back to the original "
                       "media, storing them in one of three supported description formats. For "
                       "this to work, media must not be read-only."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(QStringLiteral("Selected folder:"), this));
    NodeLabel = new QLabel(this);
    NodeLabel->setTextFormat(Qt::PlainText);
    QFont bold = NodeLabel->font();
    bold.setBold(true);
    NodeLabel->setFont(bold);
    nodeRow->addWidget(NodeLabel, 1);
    PropertiesBtn = new QPushButton(QStringLiteral("Properties"), this);
    nodeRow->addWidget(PropertiesBtn);
    layout->addLayout(nodeRow);

    auto* formats = new QGroupBox(QStringLiteral("Export Descriptions as:"), this);
    auto* formatsLayout = new QVBoxLayout(formats);
    DescriptIonCheck =
        new QRadioButton(QStringLiteral("4DOS/NDOS descriptions (DESCRIPT.ION files)"), formats);
    FilesBbsCheck =
        new QRadioButton(QStringLiteral("Standard BBS descriptions (FILES.BBS files)"), formats);
    FileidDizCheck =
        new QRadioButton(QStringLiteral("FILE_ID.DIZ descriptions (folders only)"), formats);
    // The group makes the three buttons exclusive; each toggle re-runs UpdateControls so the
    // limits follow the format.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {DescriptIonCheck, FilesBbsCheck, FileidDizCheck}) {
        group->addButton(b);
        formatsLayout->addWidget(b);
        connect(b, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    }
    layout->addWidget(formats);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    KeepDescCheck = new QCheckBox(
        QStringLiteral("Keep existing descriptions in target files, if available"), settings);
    settingsLayout->addWidget(KeepDescCheck);
    // Each limit is a check box, a spin box from 1 to 9999 and a unit label; toggling the check
    // re-runs UpdateControls.
    auto limitRow = [&](QCheckBox*& check, QSpinBox*& spin, QLabel*& label, const QString& text,
                        const QString& unit) {
        auto* row = new QHBoxLayout;
        check = new QCheckBox(text, settings);
        spin = new QSpinBox(settings);
        spin->setRange(1, 9999);
        label = new QLabel(unit, settings);
        row->addWidget(check);
        row->addWidget(spin);
        row->addWidget(label);
        row->addStretch(1);
        settingsLayout->addLayout(row);
        connect(check, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    };
    limitRow(LimitLineLength, MaxChars, MaxCharsLabel,
             QStringLiteral("Limit line length for descriptions to max:"),
             QStringLiteral("characters."));
    limitRow(LimitNumberLines, MaxLines, MaxLinesLabel,
             QStringLiteral("Limit number of lines per descriptions to max:"),
             QStringLiteral("lines."));
    // Defaults of 45 characters and 10 lines; FormShow does not reset them, so values from an
    // earlier showing stay.
    MaxChars->setValue(45);
    MaxLines->setValue(10);
    SubfoldersCheck =
        new QCheckBox(QStringLiteral("Export descriptions in all subfolders, too"), settings);
    settingsLayout->addWidget(SubfoldersCheck);
    layout->addWidget(settings);

    auto* buttons = new QDialogButtonBox(this);
    ExportBtn = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ExportBtn->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(PropertiesBtn, &QPushButton::clicked, this, [this] {
        // Needs both the hook and a target node; without either, a click does nothing.
        if (ShowItemProperties() && TargetNode) ShowItemProperties()(TargetNode);
    });
    // Gives the controls their state before MakeFixedSize is applied.
    FormShow();
    MakeFixedSize(this);
}

TExportDescForm::~TExportDescForm() {
    // Clears the global only when it points at this form, so destroying another instance leaves it
    // set.
    if (ExportDescForm == this) ExportDescForm = nullptr;
}

void TExportDescForm::FormShow() {
    // Each showing starts from DESCRIPT.ION, existing descriptions kept, no limits and no
    // subfolders, whatever was chosen last time.
    SubfoldersCheck->setChecked(false);
    DescriptIonCheck->setChecked(true);
    KeepDescCheck->setChecked(true);
    LimitLineLength->setChecked(false);
    LimitNumberLines->setChecked(false);
    // Without a target node the folder label stays empty.
    NodeLabel->setText(TargetNode ? MediaFolderPath(TargetNode, TargetDrive) : QString());
    PropertiesBtn->setEnabled(bool(ShowItemProperties()) && TargetNode);
    UpdateControls();
}

void TExportDescForm::UpdateControls() {
    // The limits concern FILES.BBS and FILE_ID.DIZ only.
    const bool limits = !DescriptIonCheck->isChecked();
    LimitLineLength->setEnabled(limits);
    LimitNumberLines->setEnabled(limits);
    // A spin box and its label are enabled only when their check box is both enabled and checked.
    const bool chars = limits && LimitLineLength->isChecked();
    const bool lines = limits && LimitNumberLines->isChecked();
    MaxChars->setEnabled(chars);
    MaxCharsLabel->setEnabled(chars);
    MaxLines->setEnabled(lines);
    MaxLinesLabel->setEnabled(lines);
}

void TExportDescForm::showEvent(QShowEvent* event) {
    // Resets before the base class shows the dialog, so the first frame already has the reset
    // controls.
    FormShow();
    QDialog::showEvent(event);
}

TExportOptions TExportDescForm::Options() const {
    TExportOptions o;
    // DESCRIPT.ION is the result whenever neither of the other two is checked.
    o.Format = FilesBbsCheck->isChecked()    ? TExportFormat::FilesBbs
               : FileidDizCheck->isChecked() ? TExportFormat::FileIdDiz
                                             : TExportFormat::DescriptIon;
    o.KeepDesc = KeepDescCheck->isChecked();
    // A limit counts only while enabled, so a limit left checked is reported off under
    // DESCRIPT.ION; both maxima are passed as they stand either way.
    o.LimitLineLength = LimitLineLength->isEnabled() && LimitLineLength->isChecked();
    o.MaxChars = MaxChars->value();
    o.LimitNumberLines = LimitNumberLines->isEnabled() && LimitNumberLines->isChecked();
    o.MaxLines = MaxLines->value();
    o.Subfolders = SubfoldersCheck->isChecked();
    return o;
}

TDescExporter TExportDescForm::ExportNode(TTreeNode* node) const {
    // A new exporter per call, so nothing from an earlier export carries over; returning it lets
    // the caller read what went wrong.
    TDescExporter exporter;
    exporter.Options = Options();
    exporter.TargetDrive = TargetDrive;
    exporter.ExportNode(node);
    return exporter;
}
