/*
 * A dialog that picks a drive (or a folder on it) to scan into a catalog, either as a new disk
 * (AddMode 1) or as an update of an existing disk (AddMode 0). The constructor builds one button
 * per drive once, with captions broken into lines. showEvent runs FormShow and then a deferred
 * FormActivate, and PrepareForm and LayoutForm hide the drives that do not fit and place the rest
 * in a grid. Picking a drive through SelectDrive fills NewDiskInfo, looks for matching disks in
 * the chosen catalog and refreshes the status line. OKBtnClick settles the matches with the user,
 * and FormHide leaves CurrentButton and UpdateNode for the caller to read.
 */
#include "scanner/AddDiskForm.h"

#include "components/DirTree.h"
#include "components/IconList.h"
#include "components/MediaForm.h"
#include "core/CatalogHooks.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/VolumeInfo.h"
#include "platform/Drives.h"
#include "platform/MessageService.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/DiskMatching.h"
#include "scanner/DiskSelectForm.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

// The dialog in use, if any; the destructor clears it only when it still points at the instance
// being destroyed.
TAddDiskForm* AddDiskForm = nullptr;

// A function-local static, so the hook set is made on the first call and the same object is
// returned every time; its hooks may be empty, and callers test them before use.
TAddDiskHooks& AddDiskHooks() {
    static TAddDiskHooks hooks;
    return hooks;
}

namespace {

// Drive buttons are square, and the grid arithmetic in LayoutForm centres this width inside each
// column.
constexpr int kButtonSize = 41;
// BuildDriveButtons widens the column from this up to kMaxColumnStep, and LayoutForm still counts
// a row's width in these least columns.
constexpr int kColumnStep = 45; // the least; wider for long captions
constexpr int kMaxColumnStep = 150;
// BuildDriveButtons raises this into m_rowStep when captions need more height.
constexpr int kRowStep = 65; // with captions of one line
// The top of a caption label below the top of its button, one pixel past the 41-pixel button.
constexpr int kLabelOffset = 42;
// A status bar keeps 6 pixels left and 12 right of its message.
constexpr int kStatusMessageMargins = 18;

// Stores the help context number as the widget's dynamic HelpContext property.
void SetHelp(QWidget* widget, int context) {
    widget->setProperty("HelpContext", context);
}

// Appends '/' only when it is missing, so "/mnt/a" and "/mnt/a/" both become "/mnt/a/" and roots
// compare equal.
QString WithSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// Shown in the virtual root label whenever no folder is set.
QString NoneText() {
    return QStringLiteral("(none)");
}

// A caption as shown under its button: a shortcut key the caption does not
// hold follows it in brackets.
QString ShownCaption(const QString& caption, QChar key) {
    // A null key or a key already in the caption leaves the caption as it is: "Data" with key 'd'
    // stays "Data", while "/" with key 'A' becomes "/ (A)".
    if (key.isNull() || caption.contains(key, Qt::CaseInsensitive)) return caption;
    return caption + QStringLiteral(" (") + key + QLatin1Char(')');
}

// The places where a caption may break: after a "/", "-", "_" or "." or at a
// space (the space itself is dropped); a caption without such a place,
// anywhere. Each is the end of one line and the start of the next.
std::vector<std::pair<qsizetype, qsizetype>> CaptionBreaks(const QString& text) {
    // Each pair is (end of one line, start of the next). "my disk" gives (2,3), which splits into
    // "my" and "disk"; "a/b" gives (2,2), which splits into "a/" and "b". Starting at index 1
    // means a caption never breaks before its first character.
    std::vector<std::pair<qsizetype, qsizetype>> breaks;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u' ')
            breaks.emplace_back(i, i + 1);
        else if (QStringView(u"/-_.").contains(text[i - 1]))
            breaks.emplace_back(i, i);
    }
    // The fallback allows a split at every position, so "ABCDEF" can break anywhere; a
    // one-character caption has no breaks at all.
    if (breaks.empty())
        for (qsizetype i = 1; i < text.size(); ++i)
            breaks.emplace_back(i, i);
    return breaks;
}

// The width of the widest of lines.
int LinesWidth(const QStringList& lines, const QFontMetrics& metrics) {
    // An empty list gives 0.
    int w = 0;
    for (const QString& line : lines)
        w = std::max(w, metrics.horizontalAdvance(line));
    return w;
}

// The caption broken into at most maxLines lines so that the widest line is
// as narrow as it can be. Captions are a path or a label, so trying every
// pair of break places is cheap.
QStringList NarrowestLines(const QString& text, const QFontMetrics& metrics, int maxLines) {
    // The unbroken caption is the starting best, and only a strictly narrower split replaces it,
    // so on a tie fewer lines are kept.
    QStringList best{text};
    int bestWidth = metrics.horizontalAdvance(text);
    const auto consider = [&](const QStringList& lines) {
        if (const int w = LinesWidth(lines, metrics); w < bestWidth) {
            bestWidth = w;
            best = lines;
        }
    };
    const auto breaks = CaptionBreaks(text);
    if (maxLines >= 2)
        for (const auto& [end, next] : breaks)
            consider({text.left(end), text.mid(next)});
    if (maxLines >= 3)
        for (size_t i = 0; i < breaks.size(); ++i)
            for (size_t j = i + 1; j < breaks.size(); ++j) {
                const auto [end1, next1] = breaks[i];
                const auto [end2, next2] = breaks[j];
                // Skips pairs that would leave an empty middle line. In "a  b" the breaks (1,2)
                // and (2,3) give end2 = 2 <= next1 = 2, so that pair is not tried.
                if (end2 <= next1) continue;
                consider({text.left(end1), text.mid(next1, end2 - next1), text.mid(next2)});
            }
    return best;
}

// The least width that shows a caption whole on at most two lines.
int CaptionWidth(const QString& text, const QFontMetrics& metrics) {
    // Used only to size the columns, so a caption never needs three lines at the chosen column
    // width unless that width was clamped at kMaxColumnStep.
    return LinesWidth(NarrowestLines(text, metrics, 2), metrics);
}

// A caption's lines within width: one when it fits, else two, else three,
// each time the break whose widest line is narrowest; only a caption too
// long even for three lines is cut, in the middle of a line.
QStringList CaptionLines(const QString& text, const QFontMetrics& metrics, int width) {
    // A caption wider than n lines side by side cannot fit on n lines: that
    // test keeps a very long mount point from trying every pair of breaks.
    const int whole = metrics.horizontalAdvance(text);
    for (int n = 1; n <= 3 && whole <= n * width; ++n)
        if (QStringList lines = NarrowestLines(text, metrics, n);
            LinesWidth(lines, metrics) <= width)
            return lines;
    // A caption at most three label widths long is split into up to three lines, a longer one into
    // up to two, and each line still wider than width is shortened in the middle with an ellipsis.
    QStringList lines = NarrowestLines(text, metrics, whole <= 3 * width ? 3 : 2);
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines;
}

// The caption's lines as the label shows them, the shortcut key underlined.
QString CaptionHtml(const QStringList& lines, QChar key) {
    // Every piece is HTML-escaped because the label shows rich text. Only the first occurrence of
    // the key across all lines is underlined, in the caption's own letter case: for lines {"Data"}
    // and key 'd' the result is "<u>D</u>ata".
    QString html;
    bool underlined = key.isNull();
    for (const QString& line : lines) {
        if (!html.isEmpty()) html += QStringLiteral("<br>");
        const qsizetype at = underlined ? -1 : line.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0) {
            html += line.toHtmlEscaped();
            continue;
        }
        html += line.left(at).toHtmlEscaped() + QStringLiteral("<u>") +
                QString(line.at(at)).toHtmlEscaped() + QStringLiteral("</u>") +
                line.mid(at + 1).toHtmlEscaped();
        underlined = true;
    }
    return html;
}

} // namespace

// A checkable 41-pixel button with a 32-pixel icon; TabFocus lets the keyboard reach it without a
// mouse click taking focus.
TDriveButton::TDriveButton(const QString& root, const QString& caption, uint8_t mediaType,
                           QWidget* parent)
    : QToolButton(parent), Root(root), Caption(caption), MediaType(mediaType) {
    setCheckable(true);
    setAutoRaise(false);
    setFixedSize(kButtonSize, kButtonSize);
    setIconSize(QSize(32, 32));
    setFocusPolicy(Qt::TabFocus);
    SetHelp(this, 10012);
}

TAddDiskForm::TAddDiskForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddDiskForm"));
    setWindowTitle(QStringLiteral("Add New Disk"));
    SetHelp(this, kHelpContext);
    // The record that SelectDrive fills for the picked drive; the dialog owns it and frees it in
    // the destructor.
    NewDiskInfo = NewDiskRecord();
    m_largeImages = std::make_unique<TIconImageList>(QSize(32, 32));
    m_smallImages = std::make_unique<TIconImageList>(QSize(16, 16));
    // The icon list gets raw pointers to both image lists, which the dialog also holds.
    m_icons = std::make_unique<TIconList>(m_largeImages.get(), m_smallImages.get());

    // Drive buttons and their labels are placed inside this area by LayoutForm with absolute
    // moves, not by a layout.
    DriveArea = new QWidget(this);
    // PrepareForm shows this label only when no drive button fits.
    EmptyDriveLabel = new QLabel(QStringLiteral("No drives are available"), DriveArea);
    EmptyDriveLabel->move(16, 28);
    EmptyDriveLabel->adjustSize();

    auto* lower = new QWidget(this);
    DiskNameLabel = new QLabel(QStringLiteral("Disk &name:"), lower);
    DiskName = new QLineEdit(lower);
    DiskName->setMaxLength(255);
    DiskNameLabel->setBuddy(DiskName);
    SetHelp(DiskName, 10001);
    auto* catalogLabel = new QLabel(QStringLiteral("&Catalog:"), lower);
    DatabaseList = new QComboBox(lower);
    catalogLabel->setBuddy(DatabaseList);
    SetHelp(DatabaseList, 10002);
    VirtualRootCheck = new QCheckBox(QStringLiteral("Virtual root:"), lower);
    SetHelp(VirtualRootCheck, 10003);
    // Plain text, so a folder path is never read as markup.
    VirtualRootLabel = new QLabel(NoneText(), lower);
    VirtualRootLabel->setTextFormat(Qt::PlainText);
    SetHelp(VirtualRootLabel, 10003);
    AdvancedBtn = new QPushButton(QStringLiteral("Advanced >>"), lower);
    // Its checked state decides in LayoutForm whether OptionsPanel is shown and which arrow the
    // button text carries.
    AdvancedBtn->setCheckable(true);
    SetHelp(AdvancedBtn, 10013);
    DiskInfoBtn = new QPushButton(QStringLiteral("Disk &Info"), lower);
    SetHelp(DiskInfoBtn, 10016);
    DefaultCheck = new QCheckBox(QStringLiteral("Save as default"), lower);
    SetHelp(DefaultCheck, 10011);
    OKBtn = new QPushButton(QStringLiteral("OK"), lower);
    // Enter triggers OK.
    OKBtn->setDefault(true);
    SetHelp(OKBtn, 10014);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), lower);
    SetHelp(CancelBtn, 10015);

    OptionsPanel = new QWidget(lower);
    BrowseArchiveCheck = new QCheckBox(
        QStringLiteral("Browse inside compressed files (ZIP, ARJ, RAR...)"), OptionsPanel);
    SetHelp(BrowseArchiveCheck, 10004);
    Import4DOSCheck = new QCheckBox(QStringLiteral("Import 'Descript.ion' files"), OptionsPanel);
    SetHelp(Import4DOSCheck, 10008);
    ImportBBSCheck = new QCheckBox(QStringLiteral("Import 'Files.bbs' files"), OptionsPanel);
    SetHelp(ImportBBSCheck, 10006);
    ImportDizCheck = new QCheckBox(QStringLiteral("Import 'File_id.diz' files"), OptionsPanel);
    SetHelp(ImportDizCheck, 10005);
    ImportCommentCheck = new QCheckBox(QStringLiteral("Import archive's comment"), OptionsPanel);
    SetHelp(ImportCommentCheck, 10007);
    KeepCurrentCheck =
        new QCheckBox(QStringLiteral("Copy descriptions in catalog from:"), OptionsPanel);
    ImportDescCombo = new QComboBox(OptionsPanel);
    // Index 0 is the updated disk and index 1 is every disk in the catalog; OKBtnClick sets the
    // index itself when an add turns into an update.
    ImportDescCombo->addItems(
        {QStringLiteral("disk you are updating"), QStringLiteral("all disks in the catalog")});
    SetHelp(ImportDescCombo, 10010);
    EjectMediaCheck = new QCheckBox(
        QStringLiteral("Eject media when finished (if supported by drive)"), OptionsPanel);
    SetHelp(EjectMediaCheck, 10018);
    ArchiveGroup = new QGroupBox(OptionsPanel);
    SetHelp(ArchiveGroup, 10004);
    ArchiveQuickScan = new QCheckBox(
        QStringLiteral("Allow quick archive scan when updating disk image"), ArchiveGroup);
    SetHelp(ArchiveQuickScan, 10020);
    ArchiveDescOnly = new QCheckBox(
        QStringLiteral("Look only for descriptions, do not import file contents"), ArchiveGroup);
    SetHelp(ArchiveDescOnly, 10019);

    auto* archiveLayout = new QVBoxLayout(ArchiveGroup);
    archiveLayout->addWidget(ArchiveQuickScan);
    archiveLayout->addWidget(ArchiveDescOnly);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(KeepCurrentCheck);
    keepRow->addWidget(ImportDescCombo);
    keepRow->addStretch();
    auto* options = new QVBoxLayout(OptionsPanel);
    options->setContentsMargins(0, 6, 0, 0);
    options->addWidget(BrowseArchiveCheck);
    options->addWidget(ImportDizCheck);
    options->addWidget(ImportBBSCheck);
    options->addWidget(Import4DOSCheck);
    options->addWidget(ImportCommentCheck);
    options->addLayout(keepRow);
    options->addWidget(EjectMediaCheck);
    options->addWidget(ArchiveGroup);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(DiskNameLabel);
    nameRow->addWidget(DiskName, 1);
    auto* catalogRow = new QHBoxLayout;
    catalogRow->addWidget(catalogLabel);
    catalogRow->addWidget(DatabaseList, 1);
    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(VirtualRootCheck);
    rootRow->addWidget(VirtualRootLabel, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(AdvancedBtn);
    buttonRow->addWidget(DiskInfoBtn);
    buttonRow->addStretch();
    buttonRow->addWidget(OKBtn);
    buttonRow->addWidget(CancelBtn);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(16, 0, 16, 8);
    lowerLayout->addLayout(nameRow);
    lowerLayout->addLayout(catalogRow);
    lowerLayout->addLayout(rootRow);
    lowerLayout->addWidget(DefaultCheck);
    lowerLayout->addLayout(buttonRow);
    lowerLayout->addWidget(OptionsPanel);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    SetHelp(StatusBar, 10017);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a fixed size constraint the dialog always takes its layout's size hint, so each
    // adjustSize after a change resizes it and the user cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(DriveArea);
    layout->addWidget(lower);
    layout->addWidget(StatusBar);

    // Key events for these focusable children pass through eventFilter first, so drive shortcut
    // keys reach HandleDriveKey before the widget uses them.
    for (QWidget* w : std::initializer_list<QWidget*>{DiskName, DatabaseList, ImportDescCombo,
                                                      OKBtn, CancelBtn, DiskInfoBtn})
        w->installEventFilter(this);

    connect(OKBtn, &QPushButton::clicked, this, &TAddDiskForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TAddDiskForm::reject);
    // With itself as sender, PrepareForm only resizes and keeps the current selection and button
    // visibility.
    connect(AdvancedBtn, &QPushButton::clicked, this, [this] { PrepareForm(AdvancedBtn); });
    connect(VirtualRootCheck, &QCheckBox::clicked, this, &TAddDiskForm::VirtualRootCheckClick);
    // activated fires only on a user's choice, not for the setCurrentIndex in FormShow.
    connect(DatabaseList, &QComboBox::activated, this, &TAddDiskForm::DatabaseListChange);
    connect(KeepCurrentCheck, &QCheckBox::clicked, this, &TAddDiskForm::KeepCurrentCheckClick);
    connect(DiskInfoBtn, &QPushButton::clicked, this, [this] {
        if (AddDiskHooks().ShowDiskProperties) AddDiskHooks().ShowDiskProperties(NewDiskInfo);
    });
    // Each box passes itself as sender so SetupDialog knows which box changed.
    for (QCheckBox* box : {BrowseArchiveCheck, Import4DOSCheck, ImportBBSCheck, ImportDizCheck,
                           ImportCommentCheck, ArchiveQuickScan, ArchiveDescOnly})
        connect(box, &QCheckBox::clicked, this, [this, box] { SetupDialog(box); });

    // Buttons are made only here; DrivesChanged lets a caller learn that the drive list has
    // changed since.
    BuildDriveButtons();
}

TAddDiskForm::~TAddDiskForm() {
    // The record's texts are freed before the record itself.
    ClearNewDiskInfo();
    FreeDiskRecord(NewDiskInfo);
    if (AddDiskForm == this) AddDiskForm = nullptr;
}

// Column width example: a widest shown caption of 80 pixels gives 86, which is clamped into
// 45..150 and stays 86. The labels are then 84 wide and the caption lines must fit 82. A widest
// caption of 10 pixels gives the least width, 45.
void TAddDiskForm::BuildDriveButtons() {
    const std::vector<TDrive> drives = DriveService().List();
    QStringList captions;
    for (const TDrive& drive : drives)
        captions << DriveDisplayName(drive);
    // One key per caption, read alongside the drive list by index; a null key means the drive has
    // none.
    const std::vector<QChar> keys = AssignDriveShortcuts(captions);
    // Mount points and labels are longer than drive letters: the columns
    // widen until every caption shows whole on at most two lines.
    const QFontMetrics metrics = DriveArea->fontMetrics();
    int widest = 0;
    for (size_t i = 0; i < drives.size(); ++i)
        widest = std::max(widest, CaptionWidth(ShownCaption(captions[int(i)], keys[i]), metrics));
    m_columnStep = std::clamp(widest + 6, kColumnStep, kMaxColumnStep);
    const int labelWidth = m_columnStep - 2;
    for (size_t i = 0; i < drives.size(); ++i) {
        const TDrive& drive = drives[i];
        const uint8_t media = GetDriveMediaType(drive);
        auto* button = new TDriveButton(drive.Root, captions[int(i)], media, DriveArea);
        button->Shortcut = keys[i];
        button->setIcon(m_largeImages->Icon(m_icons->GetDriveIcon(media, 0)));
        // The media type and the mount point; the shortcut key is underlined
        // in the caption below the button.
        const QString hint =
            GetMediaTypeName(media) + QStringLiteral(" (") + drive.Root + QStringLiteral(")");
        button->setToolTip(hint);
        button->Label = new QLabel(DriveArea);
        button->Label->setTextFormat(Qt::RichText);
        button->Label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        button->Label->setFixedWidth(labelWidth);
        // The lines are fitted to two pixels less than the label width.
        const QStringList shown =
            CaptionLines(ShownCaption(button->Caption, button->Shortcut), metrics, labelWidth - 2);
        button->Label->setText(CaptionHtml(shown, button->Shortcut));
        button->Label->adjustSize();
        button->Label->setToolTip(hint);
        connect(button, &QToolButton::clicked, this, [this, button] { DriveButtonClick(button); });
        DriveButtons.push_back(button);
        // Roots are kept in button order, and DrivesChanged compares against this list.
        DriveRoots << drive.Root;
    }
    m_labelHeight = 0;
    for (const TDriveButton* b : DriveButtons)
        m_labelHeight = std::max(m_labelHeight, b->Label->height());
    // Captions of one line keep the 65-pixel row step. A 34-pixel label of two lines gives max(65,
    // 42+34+6) = 82.
    m_rowStep = std::max(kRowStep, kLabelOffset + m_labelHeight + 6);
    // A freshly built dialog starts in add mode with no drive picked.
    AddMode = 1;
    CurrentButton = nullptr;
}

// The comparison is order-sensitive, so the same drives listed in a new order also count as a
// change.
bool TAddDiskForm::DrivesChanged() const {
    QStringList now;
    for (const TDrive& drive : DriveService().List())
        now << drive.Root;
    return now != DriveRoots;
}

// An exact string match on the root; it returns nullptr when no button has that root.
TDriveButton* TAddDiskForm::ButtonFor(const QString& root) const {
    for (TDriveButton* b : DriveButtons)
        if (b->Root == root) return b;
    return nullptr;
}

// The catalog node pointer stored by FormShow in the item data; with no item selected (index -1)
// it returns nullptr.
TTreeNode* TAddDiskForm::SelectedCatalog() const {
    const int i = DatabaseList->currentIndex();
    return i < 0 ? nullptr
                 : reinterpret_cast<TTreeNode*>(DatabaseList->itemData(i).value<quintptr>());
}

// Frees only the two texts; the record itself stays allocated for reuse.
void TAddDiskForm::ClearNewDiskInfo() {
    FreeRecordText(NewDiskInfo->Description);
    FreeRecordText(NewDiskInfo->VirtualRoot);
}

// ---------------------------------------------------------------------------
// Preparing and showing

void TAddDiskForm::PrepareForm(QObject* sender) {
    // A full prepare recomputes which buttons are visible, recentres the dialog and clears the
    // selection; a resize only relayouts.
    const bool resizeOnly = sender == AdvancedBtn;
    // The disk's properties need the properties dialog: without it the
    // button is not offered.
    DiskInfoBtn->setVisible(bool(AddDiskHooks().ShowDiskProperties));
    int oldMedia = -1;
    // In update mode only drives that DriveFits accepts for the old disk's media type are offered;
    // in add mode, or with no old record, every drive fits.
    if (AddMode == 0 && UpdateNode && UpdateNode->Data)
        oldMedia = static_cast<const TDiskRecord*>(UpdateNode->Data)->MediaType;
    int fitting = 0;
    for (TDriveButton* b : DriveButtons) {
        const int media = GetDriveMediaType(b->Root);
        // A result of 255 keeps the media type the button already had.
        if (media != 255) b->MediaType = uint8_t(media);
        const bool fits = AddMode == 1 || oldMedia < 0 || DriveFits(false, b->MediaType, oldMedia);
        if (!resizeOnly) {
            b->setVisible(fits);
            b->Label->setVisible(fits);
        }
        if (fits) ++fitting;
    }
    EmptyDriveLabel->setVisible(fitting == 0);
    // The dialog is centred only on a full prepare, so opening Advanced does not move it.
    LayoutForm(fitting, !resizeOnly);
    VirtualRootLabel->setEnabled(VirtualRootCheck->isChecked());
    if (!resizeOnly) {
        // After a full prepare OK stays disabled until a drive is picked.
        OKBtn->setEnabled(false);
        DiskInfoBtn->setEnabled(false);
        for (TDriveButton* b : DriveButtons)
            b->setChecked(false);
    }
}

// DriveButtonGrid counts columns in the least width. Example: with PerRow 8 the row is 360 pixels
// wide, and with a column step of 90 that gives 4 buttons per row, so 10 fitting drives take
// (9)/4+1 = 3 rows.
void TAddDiskForm::LayoutForm(int fitting, bool center) {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen a width of 1024 is assumed.
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const TDriveGrid grid = DriveButtonGrid(fitting, screenWidth);
    // The row keeps its width; wider columns make fewer of them per row.
    const int rowWidth = grid.PerRow * kColumnStep;
    const int perRow = std::max(1, rowWidth / m_columnStep);
    const int rows = fitting > 0 ? (fitting - 1) / perRow + 1 : 1;
    int index = 0;
    for (TDriveButton* b : DriveButtons) {
        // Hidden buttons are skipped and index counts only shown ones, so the grid has no gaps.
        if (b->isHidden()) continue;
        const int column = index % perRow, row = index / perRow;
        // The 41-pixel button is centred in a widened column: with a step of 90 it is shifted
        // (90-45)/2 = 22 pixels.
        const int left = 16 + m_columnStep * column + (m_columnStep - kColumnStep) / 2;
        b->move(left, 16 + m_rowStep * row);
        // The label is centred under the button; a label wider than 41 pixels gets a negative
        // offset and overhangs both sides equally.
        b->Label->move(left + (kButtonSize - b->Label->width()) / 2,
                       16 + m_rowStep * row + kLabelOffset);
        ++index;
    }
    // The height is the larger of the plain row formula and the room the lowest labels need. With
    // 2 rows, a row step of 82 and 34-pixel labels: max(2*65+8 = 138, 16+82+42+34+4 = 178) = 178.
    DriveArea->setFixedSize(rowWidth + 33,
                            std::max(rows * kRowStep + 8, 16 + (rows - 1) * m_rowStep +
                                                              kLabelOffset + m_labelHeight + 4));
    // Set before adjustSize, so the dialog is already as wide as its longest possible status
    // message.
    StatusBar->setMinimumWidth(StatusLineWidth());
    OptionsPanel->setVisible(AdvancedBtn->isChecked());
    AdvancedBtn->setText(AdvancedBtn->isChecked() ? QStringLiteral("Advanced <<")
                                                  : QStringLiteral("Advanced >>"));
    adjustSize();
    if (center && screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// For each shown button this measures both the add and the update text for all four combinations
// of the virtual-disk flag and the match flag.
int TAddDiskForm::StatusLineWidth() const {
    // The longest text each shown drive can bring, so that the dialog keeps
    // its width while drives are picked.
    const QFontMetrics metrics = StatusBar->fontMetrics();
    int width = metrics.horizontalAdvance(NoDriveStatusText());
    // A fresh scratch record that only feeds the status texts, freed before returning.
    TDiskRecord* probe = NewDiskRecord();
    probe->SerialNumber = 0x88888888;
    for (const TDriveButton* b : DriveButtons) {
        if (b->isHidden()) continue;
        probe->MediaType = b->MediaType;
        for (const bool virtualDisk : {false, true})
            for (const bool yes : {false, true})
                width = std::max({width,
                                  metrics.horizontalAdvance(
                                      AddModeStatusText(*probe, virtualDisk, b->Root, yes)),
                                  metrics.horizontalAdvance(
                                      UpdateModeStatusText(*probe, virtualDisk, b->Root, yes))});
    }
    FreeDiskRecord(probe);
    // The status bar's own 18 pixels of margin are added.
    return width + kStatusMessageMargins;
}

void TAddDiskForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restore, and do not rerun
    // FormShow.
    if (event->spontaneous()) return;
    m_activated = false;
    FormShow();
    // FormActivate runs from the event loop after the dialog is shown, and only if the dialog is
    // still visible and has not been activated yet.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !m_activated) FormActivate();
    });
}

void TAddDiskForm::FormShow() {
    // The open catalogs; an update stays in its own disk's catalog.
    DatabaseList->clear();
    // The catalog to preselect is the top-level ancestor of the disk being updated, or otherwise
    // of the node selected elsewhere.
    TTreeNode* wanted = nullptr;
    if (AddMode == 0 && UpdateNode)
        wanted = UpdateNode;
    else
        wanted = hooks::SelectedNode();
    while (wanted && wanted->Parent())
        wanted = wanted->Parent();
    TTreeNodes* tree = CatalogHooks().Tree;
    // The first catalog is the default, and the index is -1 when there are no catalogs.
    int chosen = tree && tree->Count() ? 0 : -1;
    for (int i = 0; tree && i < tree->Count(); ++i) {
        TTreeNode* node = tree->Item(i);
        // The node pointer travels as quintptr and SelectedCatalog reads it back.
        DatabaseList->addItem(QString::fromStdString(node->Text()),
                              QVariant::fromValue(quintptr(node)));
        if (node == wanted) chosen = i;
    }
    DatabaseList->setCurrentIndex(chosen);

    // Options are reloaded from settings on every show, so changes not saved last time are
    // dropped.
    CopyOptionsFromSettings();
    DefaultCheck->setChecked(false);
    if (AddMode == 1) {
        setWindowTitle(QStringLiteral("Add New Disk"));
        KeepCurrentCheck->setText(
            QStringLiteral("Import existing descriptions from other disks in the catalog"));
        // Help context 10009 is used in add mode and 10010 in update mode, the latter shared with
        // the combo.
        SetHelp(KeepCurrentCheck, 10009);
    } else {
        setWindowTitle(QStringLiteral("Update Disk"));
        KeepCurrentCheck->setText(QStringLiteral("Import existing descriptions from:"));
        SetHelp(KeepCurrentCheck, 10010);
    }
    // The source combo is offered only in update mode, reset to its first entry and usable only
    // while KeepCurrentCheck is checked.
    ImportDescCombo->setVisible(AddMode == 0);
    ImportDescCombo->setCurrentIndex(0);
    ImportDescCombo->setEnabled(KeepCurrentCheck->isChecked());

    CurrentButton = nullptr;
    // Add mode forgets any previous update target; update mode keeps the node the caller set.
    if (AddMode == 1) UpdateNode = nullptr;
    DiskCandidates.clear();
    // SetupDialog(nullptr) applies the enable rules without changing any box, and
    // SelectDrive(nullptr) clears the selection and shows the no-drive status.
    SetupDialog(nullptr);
    SelectDrive(nullptr);
}

// Every button's virtual root is cleared first. Add mode stops there, while update mode looks for
// the drive that holds the updated disk's medium.
void TAddDiskForm::FormActivate() {
    m_activated = true;
    for (TDriveButton* b : DriveButtons)
        b->VirtualRoot.clear();
    if (AddMode != 0 || !UpdateNode) return;
    StatusBar->showMessage(QStringLiteral("Looking for selected media, please wait..."));
    QString root;
    FindMediaDrive(UpdateNode, root, false, true);
    if (root.isEmpty()) {
        // With no drive holding the medium, the dialog closes at once with result 2.
        done(2);
        return;
    }
    TDriveButton* button = ButtonFor(root);
    const auto* old = static_cast<const TDiskRecord*>(UpdateNode->Data);
    // For a virtual disk the old folder is restored with a trailing slash; an empty folder leaves
    // the button with no virtual root.
    if (button && (old->KindFlags & kfVirtual)) {
        const QString folder = QString::fromUtf8(RecordText(old->VirtualRoot));
        button->VirtualRoot = folder.isEmpty() ? QString() : WithSlash(folder);
    }
    // If the root found has no button, nullptr is passed and nothing ends up selected.
    SelectDrive(button);
}

void TAddDiskForm::CopyOptionsFromSettings() {
    const TSettings& s = Settings();
    ImportDizCheck->setChecked(s.DescSourceEnabled(dsFileIdDiz));
    ImportBBSCheck->setChecked(s.DescSourceEnabled(dsFilesBbs));
    Import4DOSCheck->setChecked(s.DescSourceEnabled(dsDescriptIon));
    ImportCommentCheck->setChecked(s.DescSourceEnabled(dsArchiveComment));
    // Keeping current descriptions is preset only in update mode.
    KeepCurrentCheck->setChecked(AddMode == 0 && s.KeepCurrentDescriptions);
    BrowseArchiveCheck->setChecked(s.BrowseInsideArchives);
    EjectMediaCheck->setChecked(s.EjectMediaAfterScan);
    ArchiveDescOnly->setChecked(s.ArchiveDescriptionsOnly);
    ArchiveQuickScan->setChecked(s.ArchiveQuickScan);
}

// Called only from FormHide, when the dialog was accepted with Save as default checked.
void TAddDiskForm::SaveOptionsToSettings() {
    TSettings& s = SettingsStore().Edit();
    s.SetDescSourceEnabled(dsFileIdDiz, ImportDizCheck->isChecked());
    s.SetDescSourceEnabled(dsFilesBbs, ImportBBSCheck->isChecked());
    s.SetDescSourceEnabled(dsDescriptIon, Import4DOSCheck->isChecked());
    s.SetDescSourceEnabled(dsArchiveComment, ImportCommentCheck->isChecked());
    s.KeepCurrentDescriptions = KeepCurrentCheck->isChecked();
    s.BrowseInsideArchives = BrowseArchiveCheck->isChecked();
    s.EjectMediaAfterScan = EjectMediaCheck->isChecked();
    s.ArchiveDescriptionsOnly = ArchiveDescOnly->isChecked();
    s.ArchiveQuickScan = ArchiveQuickScan->isChecked();
}

void TAddDiskForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    FormHide();
}

// CurrentButton is rebuilt from the checked buttons (the last checked one wins), so the caller
// reads the chosen drive after the dialog closes.
void TAddDiskForm::FormHide() {
    CurrentButton = nullptr;
    for (TDriveButton* b : DriveButtons)
        if (b->isChecked()) CurrentButton = b;
    if (result() == 1 && DefaultCheck->isChecked()) SaveOptionsToSettings();
}

// ---------------------------------------------------------------------------
// Drives and matching

void TAddDiskForm::DriveButtonClick(TDriveButton* button) {
    SelectDrive(button);
}

void TAddDiskForm::SelectDrive(TDriveButton* button) {
    // Picking the current drive again clears the selection.
    if (button && button == CurrentButton) button = nullptr; // a second click deselects
    // While this flag is set, VirtualRootCheckClick ignores clicks, including ones dispatched by
    // processEvents below.
    m_selecting = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Pending events are handled after the busy cursor is set and before the drive readiness
    // check, which may take time.
    QCoreApplication::processEvents();
    CurrentButton = nullptr;
    for (TDriveButton* b : DriveButtons)
        if (b != button) b->setChecked(false);

    // A drive that is not ready falls to the else branch and stays unchecked.
    if (button && CheckDriveReady(button->Root, true)) {
        // The old texts are freed before InitDiskRecord fills the record for the new drive.
        ClearNewDiskInfo();
        InitDiskRecord(button->Root, NewDiskInfo);
        CurrentButton = button;
        button->setChecked(true);
        OKBtn->setEnabled(true);
        DiskInfoBtn->setEnabled(bool(AddDiskHooks().ShowDiskProperties));
        // Only a medium that can be taken out is ejected.
        EjectMediaCheck->setEnabled(MediaCanBeEjected(button->MediaType));
        VirtualRootCheck->setChecked(!button->VirtualRoot.isEmpty());
        VirtualRootLabel->setText(button->VirtualRoot.isEmpty() ? NoneText() : button->VirtualRoot);
        // This also fills DiskName and copies the matched disk's description into NewDiskInfo.
        UpdateNode = FindMatchingDisks(NewDiskInfo, button->Root);
    } else {
        if (button) button->setChecked(false);
        DiskName->clear();
        OKBtn->setEnabled(false);
        DiskInfoBtn->setEnabled(false);
        VirtualRootCheck->setChecked(false);
        VirtualRootLabel->setText(NoneText());
        // In update mode UpdateNode is kept, because the disk to update is fixed by the caller.
        if (AddMode == 1) {
            UpdateNode = nullptr;
            DiskCandidates.clear();
        }
    }
    VirtualRootCheck->setEnabled(CurrentButton != nullptr);
    VirtualRootLabel->setEnabled(VirtualRootCheck->isEnabled() && VirtualRootCheck->isChecked());
    // With no drive picked, the eject box is enabled again whatever the last drive's media.
    if (!CurrentButton) EjectMediaCheck->setEnabled(true);
    QApplication::restoreOverrideCursor();
    m_selecting = false;
    UpdateStatusLine();
}

// In update mode the match is the disk being updated. In add mode it is the first candidate found
// in the selected catalog, or nullptr when there is none.
TTreeNode* TAddDiskForm::FindMatchingDisks(TDiskRecord* diskInfo, const QString& root) {
    (void)root;
    TTreeNode* result = nullptr;
    if (AddMode == 0) {
        result = UpdateNode;
    } else {
        // A folder catalogued as a disk is named after the folder, a whole
        // drive after its volume label.
        const bool folder =
            VirtualRootCheck->isChecked() && CurrentButton && !CurrentButton->VirtualRoot.isEmpty();
        DiskName->setText(folder ? VirtualDiskName(CurrentButton->VirtualRoot)
                                 : QString::fromUtf8(diskInfo->VolumeLabel.View()));
        TMediumQuery query{diskInfo, VirtualRootCheck->isChecked(),
                           CurrentButton ? CurrentButton->VirtualRoot : QString()};
        DiskCandidates = FindDiskCandidates(SelectedCatalog(), query);
        result = DiskCandidates.empty() ? nullptr : DiskCandidates.front();
    }
    // The description is cleared first, so a drive with no match starts with none.
    FreeRecordText(diskInfo->Description);
    if (result && result->Data) {
        // With the KeepOldDiskName setting on, the matched disk's catalog name replaces the name
        // just filled in.
        if (Settings().KeepOldDiskName) DiskName->setText(QString::fromStdString(result->Text()));
        const auto* found = static_cast<const TDiskRecord*>(result->Data);
        SetRecordText(diskInfo->Description, RecordText(found->Description));
    }
    // The whole name is selected so typing replaces it.
    DiskName->selectAll();
    return result;
}

bool TAddDiskForm::MediaMatches() const {
    // The result is false when there is no disk to compare, no stored record or no drive picked.
    if (!UpdateNode || !UpdateNode->Data || !CurrentButton) return false;
    TMediumQuery query{NewDiskInfo, VirtualRootCheck->isChecked(), CurrentButton->VirtualRoot};
    return ::MediaMatches(*static_cast<const TDiskRecord*>(UpdateNode->Data), query);
}

// Add mode reports whether any matching disk was found, and update mode reports whether the medium
// matches the disk being updated.
void TAddDiskForm::UpdateStatusLine() {
    QString text;
    if (!CurrentButton)
        text = NoDriveStatusText();
    else if (AddMode == 1)
        text = AddModeStatusText(*NewDiskInfo, VirtualRootCheck->isChecked(), CurrentButton->Root,
                                 UpdateNode != nullptr);
    else
        text = UpdateModeStatusText(*NewDiskInfo, VirtualRootCheck->isChecked(),
                                    CurrentButton->Root, MediaMatches());
    StatusBar->showMessage(text);
    // A medium whose type was learnt only now may bring a longer text.
    const int needed = StatusBar->fontMetrics().horizontalAdvance(text) + kStatusMessageMargins;
    // The bar only ever grows during a session; it is never narrowed back.
    if (needed > StatusBar->minimumWidth()) {
        StatusBar->setMinimumWidth(needed);
        adjustSize();
    }
}

void TAddDiskForm::DatabaseListChange() {
    // Changing the catalog reruns the matching for the picked drive; without a drive only the
    // status line is refreshed.
    if (CurrentButton) UpdateNode = FindMatchingDisks(NewDiskInfo, CurrentButton->Root);
    UpdateStatusLine();
}

void TAddDiskForm::VirtualRootCheckClick() {
    // Clicks that arrive while SelectDrive runs are ignored.
    if (m_selecting) return;
    TDriveButton* button = CurrentButton;
    if (!button) {
        VirtualRootCheck->setChecked(false);
        VirtualRootCheck->setEnabled(false);
        VirtualRootLabel->setEnabled(false);
        return;
    }
    bool browsed = false;
    // Any click clears the folder first, so unchecking removes it and checking always browses
    // anew.
    button->VirtualRoot.clear();
    if (VirtualRootCheck->isChecked()) {
        // The folder is one of the selected drive's: the browser offers
        // that drive alone, from its root.
        TBrowseFolderForm& browser = GetBrowseFolderForm();
        browser.setWindowTitle(QStringLiteral("Select virtual root folder"));
        browser.LockToDrive(button->Root);
        browser.DirTree->OpenPath(button->Root);
        browser.DirTree->expand(browser.DirTree->TreeModel()->index(0, 0));
        browser.ReadOnlyMode = true;
        browser.ShowCustomCheck = false;
        browsed = true;
        if (RunModal(browser) == 1) {
            const QString chosen = browser.DirTree->GetSelectedPath();
            const std::optional<TDrive> drive =
                chosen == QLatin1String("?") ? std::nullopt : DriveService().DriveOf(chosen);
            // The drive's root is the whole drive, not a folder of it.
            if (drive && WithSlash(drive->Root) == WithSlash(button->Root) &&
                chosen != WithSlash(button->Root))
                button->VirtualRoot = WithSlash(chosen);
        }
    }
    const bool none = button->VirtualRoot.isEmpty();
    VirtualRootLabel->setEnabled(!none);
    VirtualRootLabel->setText(none ? NoneText() : button->VirtualRoot);
    // The check ends up reflecting whether a folder was taken, so a cancelled browse leaves it
    // unchecked.
    VirtualRootCheck->setChecked(!none);
    // Matching is redone because the name and the candidates depend on the folder.
    UpdateNode = FindMatchingDisks(NewDiskInfo, button->Root);
    UpdateStatusLine();
    if (browsed) {
        TBrowseFolderForm& browser = GetBrowseFolderForm();
        // The browser is unlocked and put back at "/" after use.
        browser.LockToDrive(QString());
        browser.DirTree->OpenPath(QStringLiteral("/"));
    }
}

void TAddDiskForm::SetupDialog(QObject* sender) {
    // Turning off browsing inside archives also turns off archive comment import, and turning that
    // import on turns browsing back on.
    if (sender == BrowseArchiveCheck && !BrowseArchiveCheck->isChecked())
        ImportCommentCheck->setChecked(false);
    if (sender == ImportCommentCheck && ImportCommentCheck->isChecked())
        BrowseArchiveCheck->setChecked(true);
    const bool anySource = ImportDizCheck->isChecked() || ImportBBSCheck->isChecked() ||
                           ImportCommentCheck->isChecked() || Import4DOSCheck->isChecked();
    // Descriptions only needs both browsing inside archives and at least one description source;
    // quick scan is offered only in update mode.
    ArchiveDescOnly->setEnabled(BrowseArchiveCheck->isChecked() && anySource);
    ArchiveQuickScan->setEnabled(AddMode == 0 && BrowseArchiveCheck->isChecked());
}

void TAddDiskForm::KeepCurrentCheckClick() {
    ImportDescCombo->setEnabled(KeepCurrentCheck->isChecked());
}

// ---------------------------------------------------------------------------
// OK

void TAddDiskForm::OKBtnClick() {
    // Both values are reset each time OK is pressed; SameDiskCount counts the candidates found.
    SameDiskCount = int(DiskCandidates.size());
    ChangeSerial = 0;
    if (AddMode == 1 && UpdateNode) {
        // Several candidates go to the chooser. Update takes its focused disk, or the first
        // candidate when none is focused; Add as new clears the target; any other answer keeps the
        // dialog open.
        if (SameDiskCount > 1) {
            TDiskSelectForm local(this);
            // The global chooser is used when it exists; otherwise a local one lives for this call
            // only.
            TDiskSelectForm& chooser = DiskSelectForm ? *DiskSelectForm : local;
            chooser.DiskCandidates.clear();
            for (TTreeNode* node : DiskCandidates)
                chooser.DiskCandidates.push_back(node->Data);
            const int answer = RunModal(chooser);
            if (answer == TDiskSelectForm::kUpdate) {
                TDiskRecord* disk = chooser.FocusedDisk();
                UpdateNode = disk ? disk->Node : DiskCandidates.front();
            } else if (answer == TDiskSelectForm::kAddAsNew) {
                UpdateNode = nullptr;
            } else {
                return;
            }
        } else {
            const QString text =
                QStringLiteral(
                    "Disk with the same serial number, label and capacity is\ralready in "
                    "the catalog as \"") +
                QString::fromStdString(UpdateNode->Text()) +
                QStringLiteral("\". \r\rWould you like to update the disk currently in the "
                               "catalog?\r(selecting \"No\" will add a new disk to the catalog)");
            const int answer = MessageBox(text, QStringLiteral("Update Old Data?"),
                                          TMsgIcon::Question, mbYesNoCancel);
            // No adds the disk as new, Yes turns this into an update, and Cancel keeps the dialog
            // open.
            if (answer == mrNo) {
                UpdateNode = nullptr;
            } else if (answer == mrYes) {
                AddMode = 0;
                // Index 1 (every disk in the catalog) is chosen if descriptions were already being
                // imported, otherwise index 0; then importing is switched on.
                ImportDescCombo->setCurrentIndex(KeepCurrentCheck->isChecked() ? 1 : 0);
                KeepCurrentCheck->setChecked(true);
            } else {
                return;
            }
        }
    } else if (AddMode == 0) {
        // When updating a disk whose properties differ from the medium, anything but Yes keeps the
        // dialog open.
        if (!MediaMatches()) {
            const QString text =
                QStringLiteral("Properties of selected media do not match properties of the disk "
                               "you are updating!\rThis may be right if you have formatted media "
                               "since it has been last catalogued.\r\rAre you sure you want to "
                               "replace data for \"") +
                QString::fromStdString(UpdateNode ? UpdateNode->Text() : std::string()) +
                QStringLiteral("\" with the selected media?");
            if (MessageBox(text, QStringLiteral("Warning"), TMsgIcon::Warning, mbYesNo) != mrYes)
                return;
        }
    }
    // Updating without importing descriptions needs a Yes. Otherwise the Advanced panel is opened
    // if needed and the import box gets focus.
    if (UpdateNode && !KeepCurrentCheck->isChecked()) {
        if (MessageBox(QStringLiteral("You did not choose to import existing descriptions for the "
                                      "disk you\r\nare updating. All existing descriptions will be "
                                      "lost! Proceed?"),
                       QStringLiteral("Warning"), TMsgIcon::Warning, mbYesNo) != mrYes) {
            if (!AdvancedBtn->isChecked()) {
                AdvancedBtn->setChecked(true);
                PrepareForm(AdvancedBtn);
            }
            KeepCurrentCheck->setFocus();
            return;
        }
    }
    // Result 1 is also what FormHide checks before saving options as default.
    done(1);
}

// ---------------------------------------------------------------------------
// Keys: a drive's shortcut key, alone or with Alt, selects it.

bool TAddDiskForm::HandleDriveKey(QKeyEvent* event, bool typedIntoEdit) {
    // Only Shift, Control, Alt and Meta are considered, so other modifier bits do not block a
    // match.
    const Qt::KeyboardModifiers mods =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // In the name field an unmodified letter is typed as text, so only Alt+key selects a drive
    // there; elsewhere plain or Alt both work.
    if (typedIntoEdit && mods == Qt::NoModifier) return false;
    if (mods != Qt::NoModifier && mods != Qt::AltModifier) return false;
    const int key = event->key();
    if (!((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
        return false;
    for (TDriveButton* b : DriveButtons) {
        // The Qt key code is compared with the shortcut character's code, which for letters is the
        // upper-case letter, so Key_D matches 'D'. Hidden drives are skipped.
        if (b->Shortcut.isNull() || b->Shortcut.unicode() != key || b->isHidden()) continue;
        // A ShortcutOverride is only claimed, so the key comes back as a KeyPress instead of
        // firing another shortcut such as the Alt+N label mnemonic, and only the KeyPress selects.
        if (event->type() == QEvent::KeyPress) {
            // SelectDrive's rule still applies, so pressing the key of the current drive deselects
            // it.
            b->setChecked(true);
            SelectDrive(b);
        }
        return true;
    }
    return false;
}

void TAddDiskForm::keyPressEvent(QKeyEvent* event) {
    // Keys not taken by a child's filter come here, never counted as typed into the name field.
    if (HandleDriveKey(event, false)) return;
    QDialog::keyPressEvent(event);
}

bool TAddDiskForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the name field counts as an edit, so in the combos and buttons a plain letter also
        // selects a drive.
        if (HandleDriveKey(key, watched == DiskName)) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
