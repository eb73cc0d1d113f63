/*
 * Builds the item Properties dialog, the Advanced Disk Info dialog and the pie chart that dialog
 * draws. ShowPropertiesDialog and ShowNewDiskProperties create the one TPropertiesForm on first
 * use and pass it the item. LoadItem chooses the file, folder, disk or catalog sheet from the
 * record's kind, shows only that tab and fills its rows through SetRow, which finds each row by
 * its caption. It also loads the description into the sheet's memo. After OK, Edits returns the
 * category byte and the description, the latter only when it changed. The disk sheet also
 * refreshes AdvDiskForm when CreateAdvDiskForm has made it, and FreePropertiesForms deletes both
 * dialogs.
 */
#include "mainwindow/PropertiesForm.h"

#include "components/WidgetUtils.h"
#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/ItemText.h"
#include "settings/SettingsHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Null until EnsurePropertiesForm first creates it; FreePropertiesForms deletes it and sets it
// back to null.
TPropertiesForm* PropertiesForm = nullptr;
// Only CreateAdvDiskForm creates it. While it is null, the Advanced button and LoadDisk skip it,
// and its parent widget is also the parent EnsurePropertiesForm gives the Properties dialog.
TAdvDiskForm* AdvDiskForm = nullptr;

namespace {

// The limit counts QString units (UTF-16), not characters, so a text in an astral script reaches
// it sooner.
constexpr int MaxDescriptionChars = 4096;

// Passes the view's length explicitly, so the text need not be null-terminated.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Empty when the DOS date does not convert to a valid QDateTime; otherwise the locale's short
// date, a comma, then its short time.
QString DateText(uint32_t dos) {
    const QDateTime t = DosDateTimeToQDateTime(dos);
    if (!t.isValid()) return {};
    const QLocale locale;
    return locale.toString(t.date(), QLocale::ShortFormat) + ", " +
           locale.toString(t.time(), QLocale::ShortFormat);
}

// The exact count is truncated to a whole number, e.g. 1536.7 bytes gives FormatSize's text
// followed by "(1,536 Bytes)" in an English locale.
QString SizeWithBytes(double bytes) {
    return FormatSize(bytes) + "  (" + QLocale().toString(qlonglong(bytes)) + " Bytes)";
}

// The argument is in ten-thousandths of a byte: 50000 gives 5 bytes to FormatSize.
QString Bytes(int64_t tenThousandths) {
    return FormatSize(double(tenThousandths) / 10000.0);
}

// The dot must come after the first character, so ".profile" has no extension, "a.tar.gz" gives
// "gz" and "name." gives an empty string.
QString ExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Matches by extension only, so file content is never read. When the MIME database knows no type,
// only the default type or one without a comment, the text falls back to the extension, e.g. "XYZ
// file".
QString FileTypeText(const QString& name) {
    const QString ext = ExtensionOf(name);
    if (ext.isEmpty()) return QStringLiteral("unknown file type");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty()) return type.comment();
    return ext.toUpper() + " file";
}

QIcon StandardIcon(QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------
// The pie

TPieChart::TPieChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 180);
}

void TPieChart::Clear() {
    m_slices.clear();
    update();
}

void TPieChart::AddSlice(const TPieSlice& slice) {
    m_slices.push_back(slice);
    update();
}

void TPieChart::SetFooter(const QString& text) {
    m_footer = text;
    update();
}

// Leaves a footer strip at the bottom and sizes the pie to fit two text lines above and below it
// and the widest label on each side. For example, an area of 400×200 with a font height of 16 and
// labels 60 wide gives a diameter of min(200−32−24, 400−120−24) = 144, and never less than 20.
void TPieChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    const int footerHeight = fm.height() + 6;
    const QRect area = rect().adjusted(6, 6, -6, -footerHeight);
    // Room for the labels at the sides.
    int labelWidth = 0;
    for (const TPieSlice& s : m_slices)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(s.Label));
    const int diameter = std::max(
        20, std::min(area.height() - 2 * fm.height() - 24, area.width() - 2 * labelWidth - 24));
    const QRectF pie(area.center().x() - diameter / 2.0, area.center().y() - diameter / 2.0,
                     diameter, diameter);
    // Only positive values count. Zero or negative slices take no angle and get no label.
    int total = 0;
    for (const TPieSlice& s : m_slices)
        total += std::max(0, s.Value);
    p.setPen(QPen(palette().text().color(), 1));
    // Nothing positive to show: an empty circle marked "(unknown)" instead of slices.
    if (total <= 0) {
        p.setBrush(palette().window());
        p.drawEllipse(pie);
        p.drawText(pie, Qt::AlignCenter, QStringLiteral("(unknown)"));
    } else {
        // Starts at 90°, the top of the circle. Qt angles run counterclockwise in sixteenths of a
        // degree, hence the ×16 in drawPie.
        double start = 90.0;
        for (const TPieSlice& s : m_slices) {
            if (s.Value <= 0) continue;
            // For example, values 1 and 3 give spans of 90° and 270°, the first running from the
            // top to the left side.
            const double span = 360.0 * s.Value / total;
            p.setBrush(QColor::fromRgb(QRgb(s.Rgb)));
            // A slice that holds the whole total is drawn as a full ellipse rather than as a pie
            // segment.
            if (span >= 360.0)
                p.drawEllipse(pie);
            else
                p.drawPie(pie, int(start * 16), int(span * 16));
            // The label beside the middle of its slice; a whole circle's
            // at its right.
            const double mid = span >= 360.0 ? 0.0 : (start + span / 2.0) * M_PI / 180.0;
            // The y coordinate subtracts the sine because screen y grows downward while the angles
            // grow counterclockwise.
            const QPointF edge(pie.center().x() + std::cos(mid) * diameter / 2.0,
                               pie.center().y() - std::sin(mid) * diameter / 2.0);
            const QPointF out(pie.center().x() + std::cos(mid) * (diameter / 2.0 + 14),
                              pie.center().y() - std::sin(mid) * (diameter / 2.0 + 14));
            p.drawLine(edge, out);
            const int w = fm.horizontalAdvance(s.Label);
            // Labels on the right half start 3 px past the leader's end, and labels on the left
            // half end 3 px before it. Half the ascent is added to the y coordinate to centre the
            // text on the line.
            const QPointF at(std::cos(mid) >= 0 ? out.x() + 3 : out.x() - 3 - w,
                             out.y() + fm.ascent() / 2.0);
            p.drawText(at, s.Label);
            start += span;
        }
    }
    // The footer spans the whole widget width, not just the pie area.
    p.drawText(QRect(0, height() - footerHeight, width(), footerHeight), Qt::AlignCenter, m_footer);
}

// ---------------------------------------------------------------------------
// Advanced disk information

TAdvDiskForm::TAdvDiskForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Advanced Disk Info"));
    // Two columns: the icon, name and figures with the Close button on the left, and the pie on
    // the right, which takes the extra width.
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    DiskIcon = new QLabel(this);
    DiskName = new QLabel(this);
    QFont bold = DiskName->font();
    bold.setBold(true);
    DiskName->setFont(bold);
    head->addWidget(DiskIcon);
    head->addWidget(DiskName, 1);
    left->addLayout(head);
    auto* form = new QFormLayout;
    // Adds a caption row to the form and returns its empty, mouse-selectable value label.
    const auto row = [&](const char* caption) {
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(caption), value);
        return value;
    };
    FileSystem = row("File System:");
    MaxNameLength = row("Max. Filename Length:");
    TotalFiles = row("Total Files:");
    TotalFolders = row("Total Folders:");
    ClusterSize = row("Cluster Size:");
    BytesPerSector = row("Bytes per Sector:");
    SectorsPerCluster = row("Sectors per Cluster:");
    LostSpace = row("Lost in File System:");
    left->addLayout(form);
    left->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    left->addWidget(buttons);
    layout->addLayout(left);
    PieChart = new TPieChart(this);
    layout->addWidget(PieChart, 1);
    resize(620, 280);
    setProperty("HelpContext", 11020);
}

// Expects a non-null disk, since its fields are read directly. inCatalog is passed on to
// DiskSpaceFigures.
void TAdvDiskForm::LoadDisk(const TDiskRecord* disk, const QString& name, bool inCatalog) {
    DiskName->setText(name);
    DiskIcon->setPixmap(StandardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    FileSystem->setText(Utf8(disk->FileSystem.View()));
    MaxNameLength->setText(QString::number(disk->MaxFileNameLength));
    TotalFiles->setText(QString::number(disk->TotalFiles));
    TotalFolders->setText(QString::number(disk->TotalFolders));
    BytesPerSector->setText(QString::number(disk->BytesPerSector));
    SectorsPerCluster->setText(QString::number(disk->SectorsPerCluster));
    // The product is taken in 64 bits so a large sector count cannot overflow, e.g. 512 × 8 shows
    // "4096 B".
    ClusterSize->setText(QString::number(uint64_t(disk->BytesPerSector) * disk->SectorsPerCluster) +
                         " B");
    const TDiskSpaceFigures figures = DiskSpaceFigures(disk, inCatalog);
    LostSpace->setText(figures.LostText);
    // Cleared first, so loading another disk replaces the slices instead of adding to them.
    PieChart->Clear();
    for (const TPieSlice& s : figures.Slices)
        PieChart->AddSlice(s);
    PieChart->SetFooter(figures.Footer);
}

// ---------------------------------------------------------------------------
// Properties

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages, 1);
    const QStringList dates{"Created on:", "Last Modified on:", "Last Accessed on:"};
    // The captions double as the keys SetRow, Value and LoadFile use, so any change here must be
    // matched there character for character.
    MakeSheet(FileSheet, QStringList{"File Type:", "File Size:"} + dates +
                             QStringList{"Disk Name:", "Location on Disk:"});
    MakeSheet(DirectorySheet, QStringList{"Item Type:", "Folder Size:"} + dates +
                                  QStringList{"Disk Name:", "Location on Disk:"});
    MakeSheet(DiskSheet,
              {"Volume Label:", "Media Type:", "Serial No.:", "Total Capacity:", "Free Space:",
               "Catalog Name:", "Updated in Catalog:", "Virtual Root Folder:"});
    // "Hard disks :" keeps its space before the colon; LoadCatalog's caption array must match it
    // exactly.
    MakeSheet(CatalogSheet,
              {"Item Type:", "Disks in Catalog:", "Total Storage Space:", "Total Used Space:",
               "Total Files:", "Total Folders:", "CD-ROMs:", "Hard disks :", "Floppy disks:",
               "Removable:", "Virtual disks:", "Other:"});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A dialog of one size: neither resized nor maximised, so that it never
    // opens again in a state the user did not choose for the next item.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    // The fixed size never drops below what the layout needs.
    setFixedSize(QSize(440, 560).expandedTo(minimumSizeHint()));
    setProperty("HelpContext", 5021); // F1 opens the manual's page on properties
}

void TPropertiesForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Whatever maximises it (a window manager that ignores the fixed size,
    // say), the dialog goes back to its own size.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

// sheet is 1 to 4 and indexes titles, m_icons, m_names, m_forms, m_rows and m_sheets directly;
// index 0 has an empty title and no sheet.
QWidget* TPropertiesForm::MakeSheet(int sheet, const QStringList& rows) {
    static const char* const titles[5] = {"", "Properties", "Folder info", "Disk info",
                                          "Catalog info"};
    auto* page = new QWidget(Pages);
    page->setProperty("Tag", sheet);
    auto* layout = new QVBoxLayout(page);
    auto* head = new QHBoxLayout;
    m_icons[sheet] = new QLabel(page);
    m_names[sheet] = new QLabel(page);
    QFont bold = m_names[sheet]->font();
    bold.setBold(true);
    m_names[sheet]->setFont(bold);
    m_names[sheet]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(m_icons[sheet]);
    head->addWidget(m_names[sheet], 1);
    layout->addLayout(head);
    auto* form = new QFormLayout;
    m_forms[sheet] = form;
    // Rows go into form until the catalog sheet reaches "CD-ROMs:". Then form is placed, and that
    // row and all later ones go into the form of a "Disks Statistics" group box.
    QFormLayout* target = form;
    for (const QString& caption : rows) {
        if (sheet == CatalogSheet && caption == QLatin1String("CD-ROMs:")) {
            layout->addLayout(form);
            auto* group = new QGroupBox(QStringLiteral("Disks Statistics:"), page);
            target = new QFormLayout(group);
            layout->addWidget(group);
        }
        auto* label = new QLabel(caption, page);
        auto* value = new QLabel(page);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        target->addRow(label, value);
        // Each row is stored under its caption, so two equal captions on one sheet would leave
        // only the last row reachable.
        m_rows[sheet][caption] = {label, value};
    }
    // Without a split, form has not been placed yet. After a split it was already added above.
    if (target == form) layout->addLayout(form);
    if (sheet == FileSheet || sheet == DirectorySheet) {
        auto* attrs = new QHBoxLayout;
        const char* names[4] = {"Archive", "Hidden", "System", "Read-Only"};
        for (int i = 0; i < 4; ++i) {
            auto* box = new QCheckBox(QString::fromLatin1(names[i]), page);
            // The attribute boxes only display values: they take no clicks and no focus, so they
            // cannot be changed.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            attrs->addWidget(box);
            m_attributes[sheet][i] = box;
        }
        layout->addLayout(attrs);
        // The file sheet gets index 0 and the folder sheet index 1, the same indices LoadFile and
        // LoadFolder pass to FillCategories and Edits computes as m_sheet − 1.
        const int which = sheet - 1;
        auto* cat = new QHBoxLayout;
        cat->addWidget(new QLabel(QStringLiteral("Category:"), page));
        CategoryList[which] = new QComboBox(page);
        cat->addWidget(CategoryList[which], 1);
        EditBtn[which] = new QPushButton(QStringLiteral("&Edit"), page);
        cat->addWidget(EditBtn[which]);
        FlagsBtn[which] = new QToolButton(page);
        FlagsBtn[which]->setText(QStringLiteral("&Flags"));
        FlagsMenu[which] = new QMenu(FlagsBtn[which]);
        cat->addWidget(FlagsBtn[which]);
        layout->addLayout(cat);
        connect(EditBtn[which], &QPushButton::clicked, this, &TPropertiesForm::EditCategoriesClick);
        connect(FlagsBtn[which], &QToolButton::clicked, this, [this, which] {
            // Opens the flags menu just below the button.
            FlagsMenu[which]->exec(
                FlagsBtn[which]->mapToGlobal(QPoint(0, FlagsBtn[which]->height())));
        });
    }
    if (sheet == DiskSheet) {
        auto* row = new QHBoxLayout;
        m_compressed = new QCheckBox(QStringLiteral("Volume is Compressed"), page);
        m_compressed->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_compressed->setFocusPolicy(Qt::NoFocus);
        row->addWidget(m_compressed, 1);
        AdvancedBtn = new QPushButton(QStringLiteral("Advanced >>"), page);
        row->addWidget(AdvancedBtn);
        layout->addLayout(row);
        connect(AdvancedBtn, &QPushButton::clicked, this, [this] {
            // Does nothing when the advanced form does not exist. The button stays disabled while
            // that modal dialog runs, so it cannot be opened twice.
            if (!AdvDiskForm) return;
            AdvancedBtn->setEnabled(false);
            AdvDiskForm->exec();
            AdvancedBtn->setEnabled(true);
        });
    }
    m_descLabels[sheet] = new QLabel(QStringLiteral("Description:"), page);
    layout->addWidget(m_descLabels[sheet]);
    QPlainTextEdit* memo = new QPlainTextEdit(page);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(FontFromSetting(GetFontSetting(2)));
    // Each change longer than the limit is cut back to it. The setPlainText call fires textChanged
    // again, but by then the text fits and the handler returns at once.
    connect(memo, &QPlainTextEdit::textChanged, this, [memo] {
        const QString text = memo->toPlainText();
        if (text.size() <= MaxDescriptionChars) return;
        // Never split a surrogate pair at the limit.
        int keep = MaxDescriptionChars;
        // For example, with 4097 units, 4096 are kept, or 4095 when unit 4096 is the first half of
        // a surrogate pair.
        if (text.at(keep - 1).isHighSurrogate()) --keep;
        memo->setPlainText(text.left(keep));
        memo->moveCursor(QTextCursor::End);
    });
    // Memo is indexed by sheet − 1, unlike the other per-sheet arrays.
    Memo[sheet - 1] = memo;
    layout->addWidget(memo, 1);
    Pages->addTab(page, QString::fromLatin1(titles[sheet]));
    m_sheets[sheet] = page;
    return page;
}

void TPropertiesForm::SetRow(int sheet, const QString& caption, const QString& value, bool shown) {
    // A caption the sheet lacks is ignored, so a misspelt caption silently sets nothing.
    const auto it = m_rows[sheet].find(caption);
    if (it == m_rows[sheet].end()) return;
    it->second.Value->setText(value);
    it->second.Caption->setVisible(shown);
    it->second.Value->setVisible(shown);
    // The rows below a hidden one move up.
    if (sheet != CatalogSheet) m_forms[sheet]->setRowVisible(it->second.Value, shown);
}

// Matches the caption's current text, not the stored key, so on an archive member "Compressed
// Size:" finds the row stored as "Created on:". Returns empty before any item is loaded.
QString TPropertiesForm::Value(const QString& caption) const {
    if (m_sheet <= 0) return {};
    for (const auto& [key, row] : m_rows[m_sheet])
        if (row.Caption->text() == caption) return row.Value->text();
    return {};
}

// Reports the value label's own hidden flag, which SetRow sets through setVisible.
bool TPropertiesForm::RowShown(const QString& caption) const {
    if (m_sheet <= 0) return false;
    for (const auto& [key, row] : m_rows[m_sheet])
        if (row.Caption->text() == caption) return !row.Value->isHidden();
    return false;
}

// Both the combo and the flags menu are emptied first, so without a catalog both stay empty.
void TPropertiesForm::FillCategories(int which, TCatalogRecord* catalog, uint8_t value) {
    QComboBox* combo = CategoryList[which];
    combo->clear();
    FlagsMenu[which]->clear();
    if (!catalog) return;
    // Up to three flags. A null or empty flag name gets no menu item. Flag f is checked from bit 5
    // + f of value (0x20, 0x40, 0x80), and its Tag f + 1 is what Edits reads back.
    for (int f = 0; f < 3; ++f) {
        const char* name = catalog->FlagNames[f];
        if (!name || !*name) continue;
        QAction* item = FlagsMenu[which]->addAction(QString::fromUtf8(name));
        item->setCheckable(true);
        item->setProperty("Tag", f + 1);
        item->setChecked(value & (1u << (4 + f + 1)));
    }
    FlagsBtn[which]->setEnabled(!FlagsMenu[which]->isEmpty());
    // A catalog without categories gets a single disabled "(no categories defined)" item whose
    // data is 0.
    if (catalog->Categories.empty()) {
        combo->addItem(QStringLiteral("(no categories defined)"), 0);
        combo->setEnabled(false);
        return;
    }
    combo->setEnabled(true);
    combo->addItem(QStringLiteral("(none)"), 0);
    for (const TCategory& c : catalog->Categories)
        combo->addItem(Utf8(c.Name), int(c.Number));
    // Sorting by text can move "(none)" away from the top, so it is removed and inserted again at
    // row 0.
    combo->model()->sort(0);
    // "(none)" stays first.
    const int none = combo->findData(0);
    if (none > 0) {
        combo->removeItem(none);
        combo->insertItem(0, QStringLiteral("(none)"), 0);
    }
    // Selects the category whose number matches value & CategoryMask; an unknown number falls back
    // to row 0, "(none)".
    const int selected = combo->findData(int(value & CategoryMask));
    combo->setCurrentIndex(selected >= 0 ? selected : 0);
}

void TPropertiesForm::LoadItem(TTreeNode* node, TItemHeader* record, const QString& diskName,
                               const QString& catalogName) {
    // With no record given, the node's Data is used. The arguments are kept so EditCategoriesClick
    // can load the same item again.
    if (!record && node) record = node->Data;
    m_node = node;
    m_record = record;
    m_diskName = diskName;
    m_catalogName = catalogName;
    // With no record, the previous sheet, tab and memo stay as they were.
    if (!record) return;
    // Any kind other than file, folder or disk is loaded as a catalog record.
    switch (ItemKind(record->KindFlags)) {
    case ikFile:
        m_sheet = FileSheet;
        LoadFile(static_cast<TFileRecord*>(record));
        break;
    case ikFolder:
        m_sheet = DirectorySheet;
        LoadFolder(static_cast<TFolderRecord*>(record));
        break;
    case ikDisk:
        m_sheet = DiskSheet;
        LoadDisk(static_cast<TDiskRecord*>(record), diskName, catalogName);
        break;
    default:
        m_sheet = CatalogSheet;
        LoadCatalog(static_cast<TCatalogRecord*>(record));
        break;
    }
    // Only the chosen sheet's tab stays visible, so the dialog shows one page per item.
    for (int s = 1; s <= 4; ++s)
        Pages->setTabVisible(Pages->indexOf(m_sheets[s]), s == m_sheet);
    Pages->setCurrentWidget(m_sheets[m_sheet]);
    char** description = DescriptionField(record);
    // The loaded text is kept so Edits can tell whether the user changed it; a record with no
    // description field loads an empty text.
    m_loadedDescription = description ? QString::fromUtf8(RecordText(*description)) : QString();
    QPlainTextEdit* memo = Memo[m_sheet - 1];
    memo->setPlainText(m_loadedDescription);
    // The disk sheet's memo is disabled for a disk record that has no tree node.
    memo->setEnabled(!(m_sheet == DiskSheet && !record->Node));
    if (memo->isEnabled()) memo->setFocus();
}

void TPropertiesForm::LoadFile(TFileRecord* file) {
    const QString name = Utf8(file->Name());
    m_names[FileSheet]->setText(name);
    m_icons[FileSheet]->setPixmap(StandardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    TTreeNode* owner = file->Node;
    SetRow(FileSheet, "File Type:", FileTypeText(name));
    SetRow(FileSheet, "File Size:", SizeWithBytes(file->FileSize()));
    const bool member = file->KindFlags & kfArchive;
    // An archive member keeps its packed size and CRC where others keep
    // the creation and access dates.
    auto& rows = m_rows[FileSheet];
    // Both captions are set again on every load, so a plain file shown after an archive member
    // gets its date captions back.
    rows["Created on:"].Caption->setText(member ? "Compressed Size:" : "Created on:");
    rows["Last Accessed on:"].Caption->setText(member ? "File CRC:" : "Last Accessed on:");
    if (member) {
        SetRow(FileSheet,
               "Created on:", CompressedSizeText(file->AccessedOrPackedSize, file->FileSize()));
        SetRow(FileSheet, "Last Accessed on:",
               QString::number(file->CreatedOrCrc, 16).toUpper().rightJustified(8, '0'));
    } else {
        SetRow(FileSheet, "Created on:", DateText(file->CreatedOrCrc));
        SetRow(FileSheet, "Last Accessed on:", DateText(file->AccessedOrPackedSize));
    }
    SetRow(FileSheet, "Last Modified on:", DateText(file->Modified));
    const TTreeNode* disk = owner ? DiskNodeOf(owner) : nullptr;
    SetRow(FileSheet, "Disk Name:", disk ? Utf8(disk->Text()) : QString());
    SetRow(FileSheet,
           "Location on Disk:", owner ? Utf8(GetItemPath(owner, true, true)) : QString());
    // The DOS attribute bits in the order of the check boxes: Archive, Hidden, System, Read-Only.
    const uint8_t bits[4] = {0x20, 0x02, 0x04, 0x01};
    for (int i = 0; i < 4; ++i)
        m_attributes[FileSheet][i]->setChecked(file->Attributes & bits[i]);
    m_descLabels[FileSheet]->setText(QStringLiteral("File Description:"));
    FillCategories(0, owner ? CatalogRecordOf(owner) : nullptr, file->CategoryFlags);
}

void TPropertiesForm::LoadFolder(TFolderRecord* folder) {
    TTreeNode* node = folder->Node;
    const QString name = node ? Utf8(node->Text()) : QString();
    m_names[DirectorySheet]->setText(name);
    const bool archive = folder->KindFlags & kfArchive;
    m_icons[DirectorySheet]->setPixmap(
        StandardIcon(archive ? QStyle::SP_FileIcon : QStyle::SP_DirIcon).pixmap(32, 32));
    QString type = QStringLiteral("Folder");
    // An archive shown as a folder: the archive's own node is the one whose
    // parent is no archive folder.
    const bool isArchiveItself = archive && node && node->Parent() && node->Parent()->Data &&
                                 !(ItemKind(node->Parent()->Data->KindFlags) == ikFolder &&
                                   (node->Parent()->Data->KindFlags & kfArchive));
    if (isArchiveItself) {
        const QString ext = ExtensionOf(name).toUpper();
        // For example, "setup.exe" shows "Self-extracted compressed file" and "data.zip" shows
        // "Compressed file (ZIP)".
        type = ext == QLatin1String("EXE") ? QStringLiteral("Self-extracted compressed file")
                                           : "Compressed file (" + ext + ")";
    }
    SetRow(DirectorySheet, "Item Type:", type);
    // The folder size is stored in ten-thousandths of a byte, as Bytes expects too.
    SetRow(DirectorySheet, "Folder Size:", SizeWithBytes(double(folder->Size) / 10000.0));
    SetRow(DirectorySheet, "Created on:", DateText(folder->Created));
    SetRow(DirectorySheet, "Last Modified on:", DateText(folder->Modified));
    SetRow(DirectorySheet, "Last Accessed on:", DateText(folder->Accessed));
    const TTreeNode* disk = node ? DiskNodeOf(node) : nullptr;
    SetRow(DirectorySheet, "Disk Name:", disk ? Utf8(disk->Text()) : QString());
    // A folder's location is its parent's path. For a file, the path of its owning node is used.
    SetRow(DirectorySheet, "Location on Disk:",
           node && node->Parent() ? Utf8(GetItemPath(node->Parent(), true, true)) : QString());
    const uint8_t bits[4] = {0x20, 0x02, 0x04, 0x01};
    for (int i = 0; i < 4; ++i)
        m_attributes[DirectorySheet][i]->setChecked(folder->Attributes & bits[i]);
    m_descLabels[DirectorySheet]->setText(isArchiveItself
                                              ? QStringLiteral("Archive File Description:")
                                              : QStringLiteral("Folder Description:"));
    FillCategories(1, node ? CatalogRecordOf(node) : nullptr, folder->CategoryFlags);
}

void TPropertiesForm::LoadDisk(TDiskRecord* disk, const QString& diskName,
                               const QString& catalogName) {
    TTreeNode* node = disk->Node;
    // A disk with no tree node, such as one not yet in a catalog, takes the name the caller
    // passed.
    const QString name = node ? Utf8(node->Text()) : diskName;
    m_names[DiskSheet]->setText(name);
    m_icons[DiskSheet]->setPixmap(
        StandardIcon(disk->MediaType == 10 ? QStyle::SP_DriveCDIcon : QStyle::SP_DriveHDIcon)
            .pixmap(32, 32));
    SetRow(DiskSheet, "Volume Label:", Utf8(disk->VolumeLabel.View()));
    SetRow(DiskSheet, "Media Type:", GetMediaTypeName(disk->MediaType, disk->KindFlags));
    // Eight hex digits split in half, e.g. 0x12AB34CD shows "12AB-34CD".
    const QString serial = QString::number(disk->SerialNumber, 16).toUpper().rightJustified(8, '0');
    SetRow(DiskSheet, "Serial No.:", serial.left(4) + "-" + serial.mid(4));
    // Negative figures from GetDiskSpace show as zero.
    SetRow(DiskSheet,
           "Total Capacity:", Bytes(std::max<int64_t>(0, GetDiskSpace(disk, dsCapacity))));
    SetRow(DiskSheet, "Free Space:", Bytes(std::max<int64_t>(0, GetDiskSpace(disk, dsFree))));
    QString catalog;
    // The catalog is the disk node's parent. Without one, the caller's name is used, or "(not in
    // catalog yet)" when that is empty.
    if (node && node->Parent())
        catalog = Utf8(node->Parent()->Text());
    else
        catalog = catalogName.isEmpty() ? QStringLiteral("(not in catalog yet)") : catalogName;
    SetRow(DiskSheet, "Catalog Name:", catalog);
    SetRow(DiskSheet, "Updated in Catalog:", LastUpdatedText(disk->LastUpdated));
    const bool isVirtual = disk->KindFlags & kfVirtual;
    // The virtual root row is hidden, and the rows below it move up, for disks without kfVirtual.
    SetRow(DiskSheet, "Virtual Root Folder:", QString::fromUtf8(RecordText(disk->VirtualRoot)),
           isVirtual);
    m_compressed->setChecked(disk->KindFlags & 0x10);
    m_descLabels[DiskSheet]->setText(QStringLiteral("Disk Description:"));
    // The lost space needs the root's files.
    if (node && !disk->FilesLoaded) {
        // A failed load is ignored, so the dialog still opens, with whatever space figures the
        // disk already has.
        try {
            LoadFileList(node);
        } catch (const std::exception&) {
        }
    }
    // inCatalog is true exactly when the disk has a tree node.
    if (AdvDiskForm) AdvDiskForm->LoadDisk(disk, name, node != nullptr);
}

void TPropertiesForm::LoadCatalog(TCatalogRecord* catalog) {
    TTreeNode* node = catalog->Node;
    m_names[CatalogSheet]->setText(node ? Utf8(node->Text()) : QString());
    m_icons[CatalogSheet]->setPixmap(StandardIcon(QStyle::SP_DirHomeIcon).pixmap(32, 32));
    const TCatalogStats s = CatalogStats(node);
    SetRow(CatalogSheet, "Item Type:", QStringLiteral("Catalog"));
    SetRow(CatalogSheet, "Disks in Catalog:", QString::number(s.Disks));
    SetRow(CatalogSheet, "Total Storage Space:", FormatSize(s.Capacity));
    SetRow(CatalogSheet, "Total Used Space:", FormatSize(s.Used));
    SetRow(CatalogSheet, "Total Files:", QLocale().toString(qlonglong(s.Files)));
    SetRow(CatalogSheet, "Total Folders:", QLocale().toString(qlonglong(s.Folders)));
    // The order must follow the groups in s.Groups, one caption per group, spelt as in the
    // constructor.
    const char* rows[mgCount] = {
        "CD-ROMs:", "Hard disks :", "Floppy disks:", "Removable:", "Virtual disks:", "Other:"};
    for (int g = 0; g < mgCount; ++g)
        SetRow(CatalogSheet, rows[g], CatalogGroupText(s.Groups[size_t(g)]));
    m_descLabels[CatalogSheet]->setText(QStringLiteral("Catalog Description:"));
}

void TPropertiesForm::EditCategoriesClick() {
    TTreeNode* owner = m_record ? m_record->Node : nullptr;
    // Does nothing when the item has no tree node or the categories dialog reports no change.
    if (!owner || !ShowCategoriesDialog(CatalogNodeOf(owner))) return;
    // The categories changed: load the item again, keeping the text typed.
    const QString typed = Memo[m_sheet - 1]->toPlainText();
    const QString loaded = m_loadedDescription;
    LoadItem(m_node, m_record, m_diskName, m_catalogName);
    m_loadedDescription = loaded;
    Memo[m_sheet - 1]->setPlainText(typed);
    if (RepaintRecordLists) RepaintRecordLists();
}

// Only file and folder sheets set CategoryFlags, built from the combo's category number and the
// flags checked by Tag. The description is assigned only when it differs from the text loaded.
TPropertiesEdits TPropertiesForm::Edits() const {
    TPropertiesEdits edits;
    if (m_sheet == FileSheet || m_sheet == DirectorySheet) {
        const int which = m_sheet - 1;
        const int number = CategoryList[which]->currentData().toInt();
        std::array<bool, 3> flags{};
        for (QAction* item : FlagsMenu[which]->actions()) {
            const int tag = item->property("Tag").toInt();
            if (tag >= 1 && tag <= 3) flags[size_t(tag - 1)] = item->isChecked();
        }
        edits.CategoryFlags = ComposeCategoryFlags(number, flags);
    }
    const QString text = Memo[m_sheet - 1]->toPlainText();
    if (m_sheet > 0 && text != m_loadedDescription) edits.Description = text;
    return edits;
}

// ---------------------------------------------------------------------------

void CreateAdvDiskForm(QWidget* parent) {
    // Creates the form only once; later calls with another parent are ignored.
    if (!AdvDiskForm) AdvDiskForm = new TAdvDiskForm(parent);
}

// Both pointers are reset, so EnsurePropertiesForm and CreateAdvDiskForm can create new dialogs
// afterwards.
void FreePropertiesForms() {
    delete PropertiesForm;
    delete AdvDiskForm;
    PropertiesForm = nullptr;
    AdvDiskForm = nullptr;
}

namespace {
TPropertiesForm& EnsurePropertiesForm() {
    if (!PropertiesForm)
        PropertiesForm = new TPropertiesForm(AdvDiskForm ? AdvDiskForm->parentWidget() : nullptr);
    return *PropertiesForm;
}
} // namespace

// A given file is loaded as the record with no node, so LoadItem uses the file instead of the
// node's Data. Cancel gives nullopt, OK the edits, and the one form is reused for every call.
std::optional<TPropertiesEdits> ShowPropertiesDialog(TTreeNode* node, TFileRecord* file) {
    TPropertiesForm& form = EnsurePropertiesForm();
    form.LoadItem(file ? nullptr : node, file ? static_cast<TItemHeader*>(file) : nullptr);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Edits();
}

void ShowNewDiskProperties(TDiskRecord* disk, const QString& diskName, const QString& catalogName) {
    // A null disk opens nothing. Whatever the user edits here is discarded, since Edits is never
    // called.
    if (!disk) return;
    TPropertiesForm& form = EnsurePropertiesForm();
    form.LoadItem(nullptr, disk, diskName, catalogName);
    form.exec();
}
