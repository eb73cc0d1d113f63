/*
 * Builds the eight-page settings dialog and moves settings between the store and its controls.
 * FormShow copies the store's current settings into Edited, and LoadControls fills every control
 * while m_loading holds back their handlers. After that, each control handler writes its one field
 * of Edited and calls Changed, which marks the dialog modified and re-runs SetupPages so dependent
 * controls follow the new values. Apply and OK hand Edited to the store, and Cancel drops it. The
 * toolbar page edits a layout through Customiser, whose insert mode OK, Esc, close and tab changes
 * cancel first, and FillToolbarBox rebuilds the list after every change.
 */
#include "mainwindow/OptionsForm.h"

#include "components/DirTree.h"
#include "components/SmallControls.h"
#include "components/WidgetUtils.h"
#include "core/Utils.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"
#include "platform/gui/WindowPlaces.h"
#include "resources/ProgramImages.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "settings/SettingsHooks.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

// Cleared by the destructor when it still points at the dialog being destroyed.
TOptionsForm* OptionsForm = nullptr;

namespace {

// Index i names Pages[i] and tab i; the constructor and Execute loop over exactly these eight.
const char* const PageNames[8] = {"InterfacePage", "GeneralPage",    "ToolbarPage", "FontsPage",
                                  "DiskImagePage", "ExtractingPage", "DescPage",    "AutoloadPage"};
// Tab captions, in the same order as PageNames.
const char* const PageCaptions[8] = {
    "User interface",      "General",       "Toolbar",      "Customize Fonts",
    "Disk Image Settings", "Archive Files", "Descriptions", "Auto Load"};
// The settings topic; its page n has the context + n.
constexpr int OptionsPageHelpContext = 11000;

// Combo entries in slot order: the combo's current index is the index into Edited.FontSlots and
// FontHelpTexts.
const char* const FontSlotTexts[FontSlotCount] = {
    "Catalog Tree (Left Window)", "File List (Right Window)", "Descriptions in Properties",
    "Description File Contents",  "Descriptions as Tips",     "ASCII Viewer"};
// Shown under the sample for the slot chosen in the combo.
const char* const FontHelpTexts[FontSlotCount] = {
    "Change font, used in the tree pane window, on the main window's left side, displaying "
    "catalogs, disks, and folders.",
    "Change font used in the icon pane window, on the right side, showing content of the selected "
    "item in tree pane.",
    "Select font, used to display and edit description in the item's properties and in "
    "Description Assistant.",
    "Select display font, used to display content of defined description files in the "
    "Description Assistant.",
    "Select font for displaying descriptions as tool-tips.",
    "Select font for viewing ASCII files in the internal ASCII viewer."};

// Entry t - 1 belongs to the checkbox whose Tag is t and to Edited.ArchiveSupport[t - 1]; the
// checkbox is named "Arc" plus this text, e.g. "ArcZIP".
const char* const ArchiveNames[ArchiveKindCount] = {
    "ARC", "ARJ", "CAB", "HA", "LHA", "LZH", "PAK", "RAR", "ZIP", "ZOO", "EXE", "TAR", "GZIP", "Z"};

// The Add button of the autoload page is disabled once the list holds this many catalogs.
constexpr int MaxAutoloadCatalogs = 99;

// Linear search of the design for the first button with this tag. Separators are skipped by their
// null Name, so tag 0 never matches one, and an unknown tag gives nullptr.
const TMainToolbarItem* ToolbarItem(uint8_t tag) {
    for (const TMainToolbarItem& item : MainToolbarItems())
        if (item.Name && item.Tag == tag) return &item;
    return nullptr;
}

// An empty string when no button of the design has the tag.
QString ButtonHint(uint8_t tag) {
    const TMainToolbarItem* item = ToolbarItem(tag);
    return item ? QString::fromLatin1(item->Hint) : QString();
}

// Draws the customiser's entries: raised buttons with glyph and hint,
// etched separators and the "Unused Buttons" band.
class TToolbarBoxDelegate final : public QStyledItemDelegate {
public:
    // Parented to the list so Qt deletes it with the list; it keeps a reference to the form, so it
    // must not outlive the dialog.
    TToolbarBoxDelegate(TOptionsForm& form) : QStyledItemDelegate(form.ToolbarBox), m_form(form) {}

    // Heights 28 (button), 16 (separator) and 20 (divider) match the size hints FillToolbarBox
    // puts on the items; the width is the view's.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The entry comes from Customiser, not from the list item, so the placeholder texts of the
        // items are never drawn.
        const TToolbarEntry entry = EntryAt(index.row());
        const int height = entry.Kind == tekButton ? 28 : entry.Kind == tekSeparator ? 16 : 20;
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TToolbarEntry entry = EntryAt(index.row());
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->save();
        // Background first: highlight for the selected row, base colour otherwise; the branches
        // below draw over it.
        p->fillRect(r, selected ? pal.highlight() : pal.base());
        // The divider is a grey band with a bold yellow caption, painted over the background, so
        // selection shows only as the outline drawn below.
        if (entry.Kind == tekDivider) {
            p->fillRect(r, QColor(128, 128, 128));
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(QColor(255, 255, 0));
            p->drawText(r, Qt::AlignCenter, QStringLiteral("Unused Buttons"));
            if (selected) { // the place after the last used button
                p->setPen(QPen(pal.color(QPalette::Highlight), 2));
                p->drawRect(r.adjusted(1, 1, -1, -1));
            }
        } else if (entry.Kind == tekSeparator) {
            // An etched line: a dark line and a light one a pixel below it, inset 4 pixels at each
            // end.
            const int y = r.center().y();
            p->setPen(pal.color(QPalette::Dark));
            p->drawLine(r.left() + 4, y, r.right() - 4, y);
            p->setPen(pal.color(QPalette::Light));
            p->drawLine(r.left() + 4, y + 1, r.right() - 4, y + 1);
        } else {
            const TMainToolbarItem* item = ToolbarItem(entry.Tag);
            // A 24 x 24 raised frame 2 pixels in from the row's corner: light top and left edges,
            // dark bottom and right.
            const QRect frame(r.left() + 2, r.top() + 2, 24, 24);
            p->fillRect(frame, pal.button());
            p->setPen(pal.color(QPalette::Light));
            p->drawLine(frame.topLeft(), frame.topRight());
            p->drawLine(frame.topLeft(), frame.bottomLeft());
            p->setPen(pal.color(QPalette::Dark));
            p->drawLine(frame.bottomLeft(), frame.bottomRight());
            p->drawLine(frame.topRight(), frame.bottomRight());
            // A tag not found in the design leaves the frame empty, and ButtonHint then gives no
            // text either.
            if (item) {
                const QIcon icon = MainToolbarIcon(*item);
                // Without a glyph the button's short Text is drawn in the frame at 70 % of the
                // font's point size; the font is set back before the hint is drawn.
                if (!icon.isNull())
                    icon.paint(p, frame.adjusted(4, 4, -4, -4));
                else {
                    QFont small = option.font;
                    small.setPointSizeF(small.pointSizeF() * 0.7);
                    p->setFont(small);
                    p->setPen(pal.color(QPalette::ButtonText));
                    p->drawText(frame, Qt::AlignCenter, QString::fromLatin1(item->Text));
                    p->setFont(option.font);
                }
            }
            // While a button waits for its place, its source row is drawn in dark red, unless it
            // is also the selected row, which keeps the highlighted text colour.
            const bool inserting = m_form.Customiser.InsertMode() &&
                                   index.row() == m_form.Customiser.InsertSource() && !selected;
            p->setPen(inserting  ? QColor(128, 0, 0)
                      : selected ? pal.color(QPalette::HighlightedText)
                                 : pal.color(QPalette::Text));
            // The hint starts 30 pixels in, just right of the frame (2 + 24 + 4).
            p->drawText(QRect(r.left() + 30, r.top(), r.width() - 30, r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, ButtonHint(entry.Tag));
        }
        // Restores pen and font, which the branches above change.
        p->restore();
    }

private:
    // Rows outside the customiser's entries give a default entry instead of reading out of range.
    TToolbarEntry EntryAt(int row) const {
        const auto& entries = m_form.Customiser.Entries();
        return row >= 0 && row < int(entries.size()) ? entries[size_t(row)] : TToolbarEntry{};
    }
    TOptionsForm& m_form;
};

// The box takes over the layout; it has no parent until a page layout adds it.
QGroupBox* Group(const QString& title, QLayout* layout) {
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

// autoDefault is off, so a focused push button does not become the default and Enter goes to the
// dialog's default button (OK, or Add while a mask is typed).
QPushButton* Button(const QString& caption, const char* name = nullptr) {
    auto* button = new QPushButton(caption);
    if (name) button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// The page step equals the tick interval, so PageUp and PageDown move one mark.
TrhTrackBar* Slider(const char* name, int low, int high, int tick) {
    auto* bar = new TrhTrackBar;
    bar->setObjectName(QString::fromLatin1(name));
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(low, high);
    bar->setTickInterval(tick);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setPageStep(tick);
    return bar;
}

// Values typed outside low..high are held to the range by QSpinBox.
QSpinBox* Spin(const char* name, int low, int high) {
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(low, high);
    return spin;
}

// The marks under a slider, spread along its width.
QWidget* Marks(const QStringList& marks) {
    // Labels with stretches between them: the first mark sits at the left edge, the last at the
    // right and the rest spread evenly.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < marks.size(); ++i) {
        if (i > 0) layout->addStretch();
        layout->addWidget(new QLabel(marks[i]));
    }
    return row;
}

// Each set style flag adds ", Name" in a fixed order, e.g. bold and italic give ", Bold, Italic";
// no flag gives an empty string. FontLabel shows it after the point size.
QString StyleText(uint8_t style) {
    QString text;
    if (style & fsBold) text += QStringLiteral(", Bold");
    if (style & fsItalic) text += QStringLiteral(", Italic");
    if (style & fsUnderline) text += QStringLiteral(", Underline");
    if (style & fsStrikeOut) text += QStringLiteral(", Strike-out");
    return text;
}

} // namespace

// Trims, lets CleanMask check or rewrite the mask, and uppercases the result; a mask CleanMask
// refuses comes back empty, which DescAddClick treats as nothing to add.
QString CleanedDescMask(const QString& text) {
    QString mask = text.trimmed();
    if (!CleanMask(mask)) return {};
    return mask.toUpper();
}

// Shows the shared folder browser, read-only and without its custom check or drive lock, opened at
// the edit's path. Returns true only when the edit received a newly chosen path.
bool BrowseForFolder(QLineEdit* edit, const QString& title, const QString& fallback) {
    // An edit that does not name an existing folder gets the fallback before the browser opens, so
    // it may have changed even when false is returned; the Browse handlers compare the text for
    // that reason.
    if (!QFileInfo(edit->text()).isDir()) edit->setText(fallback);
    TBrowseFolderForm& browser = GetBrowseFolderForm();
    browser.setWindowTitle(title);
    browser.ReadOnlyMode = true;
    browser.ShowCustomCheck = false;
    browser.LockToDrive(QString());
    browser.DirTree->OpenPath(edit->text());
    // Anything but 1 from RunModal is a cancel.
    if (RunModal(browser) != 1) return false;
    const QString path = browser.DirTree->GetSelectedPath();
    // An empty path or "?" counts as no choice and leaves the edit as it is.
    if (path.isEmpty() || path == QLatin1String("?")) return false;
    edit->setText(path);
    return true;
}

// Builds all eight pages before adding any tab, so that SetupPages and LoadControls can find every
// control they touch.
TOptionsForm::TOptionsForm(TSettingsStore& store, QWidget* parent)
    : QDialog(parent), m_store(store) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Program Settings"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new TExPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    QList<QIcon> glyphs;
    // Tab pictures are numbered from 1: page i uses TabPictureResource(i + 1).
    for (int i = 0; i < 8; ++i) {
        Pages[i] = new QWidget;
        Pages[i]->setObjectName(QString::fromLatin1(PageNames[i]));
        glyphs << QIcon(TabPictureResource(i + 1));
    }
    BuildInterfacePage(Pages[0]);
    BuildGeneralPage(Pages[1]);
    BuildToolbarPage(Pages[2]);
    BuildFontsPage(Pages[3]);
    BuildDiskImagePage(Pages[4]);
    BuildArchivesPage(Pages[5]);
    BuildDescriptionsPage(Pages[6]);
    BuildAutoloadPage(Pages[7]);
    for (int i = 0; i < 8; ++i)
        PageControl->addTab(Pages[i], QString::fromLatin1(PageCaptions[i]));
    // Every tab stays in sight: the dialog is as wide as its tabs.
    PageControl->setUsesScrollButtons(false);
    // The glyphs are set after the tabs exist, then UpdateGlyphs draws them on the tabs.
    PageControl->SetGlyphs(glyphs);
    PageControl->UpdateGlyphs();
    layout->addWidget(PageControl);
    // F1 anywhere in the dialog (a control of the page, the tabs, OK and the
    // other buttons) opens the section of the page shown, unless the control
    // has a topic of its own.
    const auto followPage = [this](int index) {
        // Page index n gets the context 11000 + n + 1, e.g. the Toolbar page (index 2) gets 11003.
        setProperty("HelpContext", OptionsPageHelpContext + index + 1);
    };
    connect(PageControl, &QTabWidget::currentChanged, this, followPage);
    // currentChanged does not fire for the page already shown, so the first page's context is set
    // by hand.
    followPage(PageControl->currentIndex());

    // The wizard button sits alone at the left; the stretch pushes OK, Cancel and Apply to the
    // right.
    auto* buttons = new QHBoxLayout;
    WizardBtn = Button(QStringLiteral("Run Setup Wizard"), "WizardBtn");
    OKBtn = Button(QStringLiteral("OK"), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Button(QStringLiteral("Cancel"), "CancelBtn");
    ApplyBtn = Button(QStringLiteral("Apply"), "ApplyBtn");
    buttons->addWidget(WizardBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ApplyBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    // Goes through the reject() override, so Cancel first ends a pending toolbar insertion instead
    // of closing.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(WizardBtn, &QPushButton::clicked, this, [this] { WizardClick(); });
    // Leaving a page cancels a pending toolbar insertion; the Fonts page is redrawn each time it
    // is shown.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        LeaveInsertMode();
        if (PageControl->currentWidget() == Pages[3]) SetupFontsPage();
    });
    OKBtn->setFocus();
    // Called last, once every page and the button row are laid out.
    MakeFixedSize(this);
}

TOptionsForm::~TOptionsForm() {
    if (OptionsForm == this) OptionsForm = nullptr;
}

// Creates a checkbox and, when member is given, records it with its TSettings field so
// LoadControls sets every such box in one loop and the toggle writes the field back. With a null
// member the box is neither recorded nor connected; the archive checks connect their own handler.
QCheckBox* TOptionsForm::Check(const char* name, const QString& caption, bool TSettings::*member) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(QString::fromLatin1(name));
    if (member) {
        m_checks.emplace_back(check, member);
        connect(check, &QCheckBox::toggled, this, [this, member](bool on) {
            // LoadControls calls setChecked with m_loading set; without this guard every load
            // would write Edited back and mark the dialog modified.
            if (m_loading) return;
            Edited.*member = on;
            Changed();
        });
    }
    return check;
}

void TOptionsForm::BuildInterfacePage(QWidget* page) {
    auto* display = new QVBoxLayout;
    ShowPrevCheck =
        Check("ShowPrevCheck", QStringLiteral("Show \"..\" (&parent folder) item in the file list"),
              &TSettings::ShowParentFolderItem);
    ArchivesSortCheck =
        Check("ArchivesSortCheck", QStringLiteral("Sort &archive files together with folders"),
              &TSettings::SortArchivesAsFolders);
    FormattedSizesCheck = Check("FormattedSizesCheck", QStringLiteral("Show &formatted file sizes"),
                                &TSettings::FormattedSizes);
    DisableSmoothCheck =
        Check("DisableSmoothCheck",
              QStringLiteral("Disable s&mooth expanding and collapsing of the tree"),
              &TSettings::DisableSmoothExpand);
    ShowShortcutsCheck =
        Check("ShowShortcutsCheck", QStringLiteral("Show shortcut &keys in toolbar tips"),
              &TSettings::ShowShortcutsInTooltips);
    ViewStatusCheck =
        Check("ViewStatusCheck", QStringLiteral("Show &status bar"), &TSettings::ShowStatusBar);
    TipsCheck = Check("TipsCheck", QStringLiteral("Show &tip of the day at startup"),
                      &TSettings::ShowTipsAtStartup);
    for (QWidget* w :
         {static_cast<QWidget*>(ShowPrevCheck), static_cast<QWidget*>(ArchivesSortCheck),
          static_cast<QWidget*>(FormattedSizesCheck), static_cast<QWidget*>(DisableSmoothCheck),
          static_cast<QWidget*>(ShowShortcutsCheck), static_cast<QWidget*>(ViewStatusCheck),
          static_cast<QWidget*>(TipsCheck)})
        display->addWidget(w);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(new QLabel(QStringLiteral("Double-clicking file means:")));
    FileDoubleClickCombo = new QComboBox;
    FileDoubleClickCombo->setObjectName(QStringLiteral("FileDoubleClickCombo"));
    FileDoubleClickCombo->addItems({QStringLiteral("Nothing"),
                                    QStringLiteral("Display File's Properties"),
                                    QStringLiteral("Open File's Folder"),
                                    QStringLiteral("Launch File"), QStringLiteral("View File")});
    // The combo index is stored as the action itself, so the item order must match the stored
    // values; LoadControls shows an out-of-range value as no item (-1), which the guard keeps from
    // being stored.
    connect(FileDoubleClickCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_loading) return;
        Edited.FileDoubleClickAction = index;
        Changed();
    });
    actionRow->addWidget(FileDoubleClickCombo, 1);
    display->addLayout(actionRow);

    auto* tips = new QGridLayout;
    DescAsTipsCheck = Check("DescAsTipsCheck", QStringLiteral("S&how descriptions as tips"),
                            &TSettings::ShowDescriptionTips);
    tips->addWidget(DescAsTipsCheck, 0, 0, 1, 2);
    DescWaitLabel = new QLabel(QStringLiteral("Wait before showing"));
    // The wait slider runs 0..20 with marks 0, 1, 2 s, that is tenths of a second; the hide slider
    // runs 0..15 with a mark every 3 seconds.
    DescWaitBar = Slider("DescWaitBar", 0, 20, 2);
    DescHideLabel = new QLabel(QStringLiteral("Autohide after"));
    DescHideBar = Slider("DescHideBar", 0, 15, 3);
    tips->addWidget(DescWaitLabel, 1, 0);
    tips->addWidget(DescWaitBar, 1, 1);
    tips->addWidget(Marks({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2 s")}), 2, 1);
    tips->addWidget(DescHideLabel, 3, 0);
    tips->addWidget(DescHideBar, 3, 1);
    tips->addWidget(Marks({QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("6"),
                           QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("15 s")}),
                    4, 1);
    // setValue with the cap re-enters this handler with MaxDescTipDelay, and that call stores it.
    connect(DescWaitBar, &QSlider::valueChanged, this, [this](int value) {
        if (m_loading) return;
        // The stored field holds 0..15 tenths: the slider stops at 1.5 s.
        if (value > MaxDescTipDelay) {
            DescWaitBar->setValue(MaxDescTipDelay);
            return;
        }
        Edited.DescTipDelay = value;
        Changed();
    });
    connect(DescHideBar, &QSlider::valueChanged, this, [this](int value) {
        if (m_loading) return;
        Edited.DescTipHideDelay = value;
        Changed();
    });

    // The tips grid goes in an untitled group under the display settings.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Display Settings"), display));
    layout->addWidget(Group(QString(), tips));
    layout->addStretch();
}

void TOptionsForm::BuildGeneralPage(QWidget* page) {
    auto* loading = new QGridLayout;
    loading->addWidget(new QLabel(QStringLiteral("Default path to catalog files:")), 0, 0, 1, 3);
    CatalogPathEdit = new QLineEdit;
    CatalogPathEdit->setObjectName(QStringLiteral("CatalogPathEdit"));
    CatalogBrowseBtn = Button(QStringLiteral("Browse"), "CatalogBrowseBtn");
    loading->addWidget(CatalogPathEdit, 1, 0, 1, 2);
    loading->addWidget(CatalogBrowseBtn, 1, 2);
    CreateBakCheck =
        Check("CreateBakCheck", QStringLiteral("Create &backup (.BAK) files when saving catalogs"),
              &TSettings::CreateBackupFiles);
    loading->addWidget(CreateBakCheck, 2, 0, 1, 3);
    auto* autoSave = new QHBoxLayout;
    AutoSaveCheck = Check("AutoSaveCheck", QStringLiteral("Auto-save catalog(s) every"),
                          &TSettings::AutoSaveCatalogs);
    AutoSaveEdit = Spin("AutoSaveEdit", MinAutoSaveInterval, MaxAutoSaveInterval);
    autoSave->addWidget(AutoSaveCheck);
    autoSave->addWidget(AutoSaveEdit);
    autoSave->addWidget(new QLabel(QStringLiteral("minutes.")));
    autoSave->addStretch();
    loading->addLayout(autoSave, 3, 0, 1, 3);
    loading->setColumnStretch(0, 1);
    // textEdited fires only on user typing, not on setText, so LoadControls and ApplyClick can set
    // the text without this handler and no m_loading check is needed.
    connect(CatalogPathEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edited.CatalogFolder = text;
        Changed();
    });
    connect(CatalogBrowseBtn, &QPushButton::clicked, this, [this] { BrowseCatalogClick(); });
    // The spin box's range keeps the value between MinAutoSaveInterval and MaxAutoSaveInterval.
    connect(AutoSaveEdit, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_loading) return;
        Edited.AutoSaveInterval = value;
        Changed();
    });

    auto* viewer = new QGridLayout;
    // The two radios end up in the same group box and are exclusive; only the external one is
    // connected, its toggling off records the internal viewer.
    InternalViewerCheck = new QRadioButton(QStringLiteral("Use &internal ASCII viewer"));
    InternalViewerCheck->setObjectName(QStringLiteral("InternalViewerCheck"));
    ExternalViewerCheck = new QRadioButton(QStringLiteral("Use e&xternal viewer:"));
    ExternalViewerCheck->setObjectName(QStringLiteral("ExternalViewerCheck"));
    ViewerEdit = new QLineEdit;
    ViewerEdit->setObjectName(QStringLiteral("ViewerEdit"));
    ShortFilenamesCheck =
        Check("ShortFilenamesCheck", QStringLiteral("Pass &short file names to the viewer"),
              &TSettings::ShortFilenameParams);
    viewer->addWidget(InternalViewerCheck, 0, 0, 1, 2);
    viewer->addWidget(ExternalViewerCheck, 1, 0);
    viewer->addWidget(ViewerEdit, 1, 1);
    viewer->addWidget(ShortFilenamesCheck, 2, 1);
    connect(ExternalViewerCheck, &QRadioButton::toggled, this, [this](bool on) {
        if (m_loading) return;
        Edited.UseExternalViewer = on;
        Changed();
    });
    // Same as the catalog path: only user typing updates Edited.
    connect(ViewerEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edited.ExternalViewer = text;
        Changed();
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Loading and Saving Catalogs"), loading));
    layout->addWidget(Group(QStringLiteral("ASCII Viewer"), viewer));
    layout->addStretch();
}

void TOptionsForm::BuildToolbarPage(QWidget* page) {
    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Dock toolbar to:")), 0, 0);
    // Button-group id i (0 top .. 3 right side) is what ToolbarDock stores; the Tag property and
    // object name carry i + 1, matching the dock tags 1..4.
    const char* const dockCaptions[4] = {"&Top", "Bo&ttom", "&Left side", "&Right side"};
    auto* docks = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        ToolbarDockRadio[i] = new QRadioButton(QString::fromLatin1(dockCaptions[i]));
        ToolbarDockRadio[i]->setObjectName(QStringLiteral("Toolbar%1").arg(i + 1));
        ToolbarDockRadio[i]->setProperty("Tag", i + 1);
        docks->addButton(ToolbarDockRadio[i], i);
        settings->addWidget(ToolbarDockRadio[i], 1 + i / 2, i % 2);
    }
    // idToggled fires for the button turned off as well; only the one turned on stores its id.
    connect(docks, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (m_loading || !on) return;
        Edited.ToolbarDock = id;
        Changed();
    });
    ToolbarVisible =
        Check("ToolbarVisible", QStringLiteral("Toolbar &visible"), &TSettings::ToolbarVisible);
    ToolbarFloating =
        Check("ToolbarFloating", QStringLiteral("Toolbar &floating"), &TSettings::ToolbarFloating);
    settings->addWidget(ToolbarVisible, 0, 2);
    settings->addWidget(ToolbarFloating, 1, 2);
    auto* sizeLabel = new QLabel(QStringLiteral("&Button Size:"));
    settings->addWidget(sizeLabel, 3, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Min")));
    // Whole steps from MinButtonSize to MaxButtonSize; the value is stored as ButtonSize.
    ButtonSizeBar = Slider("ButtonSizeBar", MinButtonSize, MaxButtonSize, 1);
    sizeLabel->setBuddy(ButtonSizeBar);
    sizeRow->addWidget(ButtonSizeBar, 1);
    sizeRow->addWidget(new QLabel(QStringLiteral("Max")));
    settings->addLayout(sizeRow, 3, 1);
    OldButtonsCheck = Check("OldButtonsCheck", QStringLiteral("&Old style (not flat) buttons"),
                            &TSettings::OldStyleButtons);
    settings->addWidget(OldButtonsCheck, 3, 2);
    connect(ButtonSizeBar, &QSlider::valueChanged, this, [this](int value) {
        if (m_loading) return;
        Edited.ButtonSize = value;
        Changed();
    });

    auto* custom = new QGridLayout;
    // The delegate paints every row; the item texts and heights FillToolbarBox sets only give the
    // rows their sizes.
    ToolbarBox = new QListWidget;
    ToolbarBox->setObjectName(QStringLiteral("ToolbarBox"));
    ToolbarBox->setItemDelegate(new TToolbarBoxDelegate(*this));
    ToolbarBox->setUniformItemSizes(false);
    ToolbarBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Key presses reach the list itself and mouse presses its viewport; eventFilter watches both
    // while a button waits to be inserted.
    ToolbarBox->installEventFilter(this);
    ToolbarBox->viewport()->installEventFilter(this);
    custom->addWidget(ToolbarBox, 0, 0, 5, 1);
    ToolUpBtn = Button(QStringLiteral("&Up"), "ToolUpBtn");
    ToolDownBtn = Button(QStringLiteral("&Down"), "ToolDownBtn");
    ToolFunctionBtn = Button(QStringLiteral("&Remove"), "ToolFunctionBtn");
    ToolSeparatorBtn = Button(QStringLiteral("Add &Separator"), "ToolSeparatorBtn");
    custom->addWidget(ToolUpBtn, 0, 1);
    custom->addWidget(ToolDownBtn, 1, 1);
    custom->addWidget(ToolFunctionBtn, 2, 1);
    custom->addWidget(ToolSeparatorBtn, 3, 1);
    ToolbarHintLabel = new QLabel;
    ToolbarHintLabel->setObjectName(QStringLiteral("ToolbarHintLabel"));
    ToolbarHintLabel->setWordWrap(true);
    custom->addWidget(ToolbarHintLabel, 5, 0, 1, 2);
    connect(ToolUpBtn, &QPushButton::clicked, this, [this] { ToolbarMoveClick(-1); });
    connect(ToolDownBtn, &QPushButton::clicked, this, [this] { ToolbarMoveClick(+1); });
    connect(ToolFunctionBtn, &QPushButton::clicked, this, [this] { ToolbarFunctionClick(); });
    connect(ToolSeparatorBtn, &QPushButton::clicked, this, [this] { ToolbarAddSeparatorClick(); });
    // Row -1 comes from clear() and empty lists, and FillToolbarBox sets m_loading around its own
    // row changes; only user selection moves Customiser.Selected here.
    connect(ToolbarBox, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_loading || row < 0) return;
        Customiser.Selected = row;
        ToolbarBoxClick();
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Toolbar Settings"), settings));
    layout->addWidget(Group(QStringLiteral("Customize Toolbar"), custom), 1);
}

void TOptionsForm::BuildFontsPage(QWidget* page) {
    auto* fonts = new QGridLayout;
    auto* fontLabel = new QLabel(QStringLiteral("C&hange font for:"));
    fonts->addWidget(fontLabel, 0, 0);
    FontSettingsCombo = new QComboBox;
    fontLabel->setBuddy(FontSettingsCombo);
    FontSettingsCombo->setObjectName(QStringLiteral("FontSettingsCombo"));
    // Slot order, matching Edited.FontSlots.
    for (const char* text : FontSlotTexts)
        FontSettingsCombo->addItem(QString::fromLatin1(text));
    fonts->addWidget(FontSettingsCombo, 0, 1, 1, 2);
    UseSystemFont = new QRadioButton(QStringLiteral("Use &default font"));
    UseSystemFont->setObjectName(QStringLiteral("UseSystemFont"));
    UseCustomFont = new QRadioButton(QStringLiteral("Use &custom font:"));
    UseCustomFont->setObjectName(QStringLiteral("UseCustomFont"));
    SelectFontBtn = Button(QStringLiteral("Select &Font"), "SelectFontBtn");
    FontLabel = new QLabel;
    FontLabel->setObjectName(QStringLiteral("FontLabel"));
    fonts->addWidget(UseSystemFont, 1, 0, 1, 3);
    fonts->addWidget(UseCustomFont, 2, 0);
    fonts->addWidget(FontLabel, 2, 1);
    fonts->addWidget(SelectFontBtn, 2, 2);
    auto* sampleLayout = new QVBoxLayout;
    FontSample = new QLabel;
    FontSample->setObjectName(QStringLiteral("FontSample"));
    FontSample->setMinimumSize(360, 70);
    FontSample->setAlignment(Qt::AlignCenter);
    FontHelp = new QLabel;
    FontHelp->setObjectName(QStringLiteral("FontHelp"));
    FontHelp->setWordWrap(true);
    sampleLayout->addWidget(FontSample);
    sampleLayout->addWidget(FontHelp);
    fonts->addWidget(Group(QStringLiteral("Font Sample"), sampleLayout), 3, 0, 1, 3);
    // No m_loading guard: SetupFontsPage only reads Edited and sets its own radios under the flag.
    connect(FontSettingsCombo, &QComboBox::currentIndexChanged, this, [this] { SetupFontsPage(); });
    // Only the custom radio is connected: turning it off, when the default radio is picked, stores
    // UseCustom 0. max(0, ...) keeps an empty combo (index -1) at slot 0.
    connect(UseCustomFont, &QRadioButton::toggled, this, [this](bool on) {
        if (m_loading) return;
        const int slot = std::max(0, FontSettingsCombo->currentIndex());
        Edited.FontSlots[size_t(slot)].UseCustom = on ? 1 : 0;
        Changed();
        SetupFontsPage();
    });
    connect(SelectFontBtn, &QPushButton::clicked, this, [this] { SelectFontClick(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Browser Fonts"), fonts));
    layout->addStretch();
}

void TOptionsForm::BuildDiskImagePage(QWidget* page) {
    auto* import = new QGridLayout;
    import->addWidget(new QLabel(QStringLiteral(
                          "Import descriptions from these sources (in the following order):")),
                      0, 0, 1, 2);
    ImportDescList = new QListWidget;
    ImportDescList->setObjectName(QStringLiteral("ImportDescList"));
    // Capped at 90 pixels so the page fits the fixed dialog size.
    ImportDescList->setMaximumHeight(90);
    import->addWidget(ImportDescList, 1, 0, 2, 1);
    HigherPriorityBtn = Button(QStringLiteral("Higher priority"), "HigherPriorityBtn");
    // The Tag values equal the steps the two buttons pass to PriorityClick.
    HigherPriorityBtn->setProperty("Tag", -1);
    LowerPriorityBtn = Button(QStringLiteral("Lower priority"), "LowerPriorityBtn");
    LowerPriorityBtn->setProperty("Tag", 1);
    import->addWidget(HigherPriorityBtn, 1, 1);
    import->addWidget(LowerPriorityBtn, 2, 1);
    auto* truncRow = new QHBoxLayout;
    DescTruncCheck = Check("DescTruncCheck", QStringLiteral("Truncate descriptions if longer than"),
                           &TSettings::TruncateDescriptions);
    DescTruncEdit = Spin("DescTruncEdit", MinTruncateLines, MaxTruncateLines);
    truncRow->addWidget(DescTruncCheck);
    truncRow->addWidget(DescTruncEdit);
    truncRow->addWidget(new QLabel(QStringLiteral("lines.")));
    truncRow->addStretch();
    import->addLayout(truncRow, 3, 0, 1, 2);
    connect(HigherPriorityBtn, &QPushButton::clicked, this, [this] { PriorityClick(-1); });
    connect(LowerPriorityBtn, &QPushButton::clicked, this, [this] { PriorityClick(+1); });
    // itemChanged fires for check-box clicks; rows map one to one to Edited.ImportDescList, and
    // rows outside DescSourceCount are ignored. FillDescSources sets m_loading, so rebuilding the
    // list stores nothing.
    connect(ImportDescList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_loading) return;
        const int row = ImportDescList->row(item);
        if (row < 0 || row >= DescSourceCount) return;
        Edited.ImportDescList[size_t(row)].Checked = item->checkState() == Qt::Checked;
        Changed();
    });
    connect(DescTruncEdit, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_loading) return;
        Edited.TruncateDescriptionLines = value;
        Changed();
    });

    auto* update = new QGridLayout;
    DescKeepCurrentCheck = Check("DescKeepCurrentCheck",
                                 QStringLiteral("&Keep current descriptions when updating a disk"),
                                 &TSettings::KeepCurrentDescriptions);
    UpdateNameCheck = Check("UpdateNameCheck", QStringLiteral("Keep the disk &name when updating"),
                            &TSettings::KeepOldDiskName);
    EjectMediaCheck = Check("EjectMediaCheck", QStringLiteral("&Eject media after cataloguing"),
                            &TSettings::EjectMediaAfterScan);
    IgnoreFoldersCheck = Check("IgnoreFoldersCheck", QStringLiteral("Skip hidden f&olders"),
                               &TSettings::SkipHiddenFolders);
    IgnoreFilesCheck = Check("IgnoreFilesCheck", QStringLiteral("Skip hidden &files"),
                             &TSettings::SkipHiddenFiles);
    IgnoreRecycleCheck = Check("IgnoreRecycleCheck", QStringLiteral("Skip &trash folders"),
                               &TSettings::SkipRecycleBin);
    // SetupPages enables "Ask first" only while this box is checked in Edited.
    SetSerialCheck =
        Check("SetSerialCheck", QStringLiteral("Allow writing a new volume &serial number"),
              &TSettings::AllowSerialChange);
    SerialAskCheck =
        Check("SerialAskCheck", QStringLiteral("Ask first"), &TSettings::AskBeforeSerialChange);
    update->addWidget(DescKeepCurrentCheck, 0, 0, 1, 2);
    update->addWidget(UpdateNameCheck, 1, 0, 1, 2);
    update->addWidget(EjectMediaCheck, 2, 0, 1, 2);
    update->addWidget(IgnoreFoldersCheck, 3, 0);
    update->addWidget(IgnoreFilesCheck, 3, 1);
    update->addWidget(IgnoreRecycleCheck, 4, 0, 1, 2);
    update->addWidget(SetSerialCheck, 5, 0);
    update->addWidget(SerialAskCheck, 5, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Importing Descriptions"), import));
    layout->addWidget(Group(QStringLiteral("Updating Disks"), update));
    layout->addStretch();
}

void TOptionsForm::BuildArchivesPage(QWidget* page) {
    InsideZipCheck =
        Check("InsideZipCheck", QStringLiteral("&Browse inside compressed files when scanning"),
              &TSettings::BrowseInsideArchives);
    auto* kinds = new QGridLayout;
    // Tags run from 1. The name is built into a temporary byte array that lives only until the end
    // of the call; Check copies it into the object name at once. Seven boxes go to a row, so the
    // fourteen names fill rows 0 and 1 and the two option checks below take rows 2 and 3.
    for (int t = 1; t <= ArchiveKindCount; ++t) {
        QCheckBox* box = Check(QStringLiteral("Arc%1")
                                   .arg(QString::fromLatin1(ArchiveNames[t - 1]))
                                   .toLatin1()
                                   .constData(),
                               QString::fromLatin1(ArchiveNames[t - 1]), nullptr);
        box->setProperty("Tag", t);
        ArchiveChecks[t - 1] = box;
        kinds->addWidget(box, (t - 1) / 7, (t - 1) % 7);
        // t is captured by value, so each box writes its own ArchiveSupport entry.
        connect(box, &QCheckBox::toggled, this, [this, t](bool on) {
            if (m_loading) return;
            Edited.ArchiveSupport[size_t(t - 1)] = on;
            Changed();
        });
    }
    ArchiveDescOnly = Check("ArchiveDescOnly",
                            QStringLiteral("Read &descriptions only, not the archives' file lists"),
                            &TSettings::ArchiveDescriptionsOnly);
    ArchiveQuickScan =
        Check("ArchiveQuickScan", QStringLiteral("&Quick archive pass when updating a disk"),
              &TSettings::ArchiveQuickScan);
    kinds->addWidget(ArchiveDescOnly, 2, 0, 1, 7);
    kinds->addWidget(ArchiveQuickScan, 3, 0, 1, 7);

    auto* extract = new QGridLayout;
    extract->addWidget(new QLabel(QStringLiteral("Temporary folder to extract files to:")), 0, 0, 1,
                       2);
    ExtractDir = new QLineEdit;
    ExtractDir->setObjectName(QStringLiteral("ExtractDir"));
    ExtractBrowseBtn = Button(QStringLiteral("Browse"), "ExtractBrowseBtn");
    extract->addWidget(ExtractDir, 1, 0);
    extract->addWidget(ExtractBrowseBtn, 1, 1);
    RestoreDirCheck = Check("RestoreDirCheck",
                            QStringLiteral("&Keep the archive's folder structure when extracting"),
                            &TSettings::RestoreArchiveFolders);
    extract->addWidget(RestoreDirCheck, 2, 0, 1, 2);
    // Only user typing updates Edited.TempFolder.
    connect(ExtractDir, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edited.TempFolder = text;
        Changed();
    });
    connect(ExtractBrowseBtn, &QPushButton::clicked, this, [this] { BrowseTempClick(); });

    auto* removal = new QVBoxLayout;
    AlwaysRemoveTemp = new QRadioButton(QStringLiteral("Always &delete extracted files at exit"));
    AlwaysRemoveTemp->setObjectName(QStringLiteral("AlwaysRemoveTemp"));
    AlwaysLeaveTemp =
        new QRadioButton(QStringLiteral("&Leave extracted files in the temporary folder"));
    AlwaysLeaveTemp->setObjectName(QStringLiteral("AlwaysLeaveTemp"));
    AskRemoveTemp = new QRadioButton(QStringLiteral("As&k before deleting extracted files"));
    AskRemoveTemp->setObjectName(QStringLiteral("AskRemoveTemp"));
    // Each radio is paired with the ExtractedFilesRemoval value it stands for.
    const std::pair<QRadioButton*, int> radios[3] = {
        {AlwaysRemoveTemp, efrRemove}, {AlwaysLeaveTemp, efrLeave}, {AskRemoveTemp, efrAsk}};
    for (const auto& [radio, mode] : radios) {
        removal->addWidget(radio);
        // The init-capture copies the bound mode into the lambda; only the radio turned on stores
        // its value.
        connect(radio, &QRadioButton::toggled, this, [this, mode = mode](bool on) {
            if (m_loading || !on) return;
            Edited.ExtractedFilesRemoval = mode;
            Changed();
        });
    }

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(InsideZipCheck);
    layout->addWidget(Group(QStringLiteral("Compressed files to look into"), kinds));
    layout->addLayout(extract);
    layout->addWidget(Group(QStringLiteral("Removing Temporary Extracted Files"), removal));
    layout->addStretch();
}

void TOptionsForm::BuildDescriptionsPage(QWidget* page) {
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Search for these files in Description Assistant:")),
                    0, 0, 1, 2);
    DescList = new QListWidget;
    DescList->setObjectName(QStringLiteral("DescList"));
    // Extended selection: Delete, Up and Down act on every selected mask at once.
    DescList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(DescList, 1, 0, 5, 1);
    DescEdit = new QLineEdit;
    DescEdit->setObjectName(QStringLiteral("DescEdit"));
    // The filter swaps the default button while this edit has focus.
    DescEdit->installEventFilter(this);
    grid->addWidget(DescEdit, 6, 0);
    DescAddBtn = Button(QStringLiteral("Add"), "DescAddBtn");
    DescDeleteBtn = Button(QStringLiteral("Delete"), "DescDeleteBtn");
    DescUpBtn = Button(QStringLiteral("Up"), "DescUpBtn");
    DescDownBtn = Button(QStringLiteral("Down"), "DescDownBtn");
    // These two buttons carry help topics of their own, which F1 prefers to the page's context.
    DescUpBtn->setProperty("HelpContext", 10503);
    DescDownBtn->setProperty("HelpContext", 10504);
    grid->addWidget(DescDeleteBtn, 1, 1);
    grid->addWidget(DescUpBtn, 2, 1);
    grid->addWidget(DescDownBtn, 3, 1);
    grid->addWidget(DescAddBtn, 6, 1);
    auto* levels = new QHBoxLayout;
    DescAlwaysCheck = Check("DescAlwaysCheck", QStringLiteral("Search in subfolders (max."),
                            &TSettings::DescSearchSubfolders);
    DescMaxLevels = Spin("DescMaxLevels", MinDescSearchDepth, MaxDescSearchDepth);
    levels->addWidget(DescAlwaysCheck);
    levels->addWidget(DescMaxLevels);
    levels->addWidget(new QLabel(QStringLiteral("levels deep)")));
    levels->addStretch();
    grid->addLayout(levels, 7, 0, 1, 2);
    // textChanged, not textEdited, so clearing the edit in code also disables Add through
    // SetupPages.
    connect(DescEdit, &QLineEdit::textChanged, this, [this] { SetupPages(); });
    connect(DescEdit, &QLineEdit::returnPressed, this, [this] { DescAddClick(); });
    connect(DescAddBtn, &QPushButton::clicked, this, [this] { DescAddClick(); });
    connect(DescDeleteBtn, &QPushButton::clicked, this, [this] { DescDeleteClick(); });
    connect(DescUpBtn, &QPushButton::clicked, this, [this] { DescMoveClick(-1); });
    connect(DescDownBtn, &QPushButton::clicked, this, [this] { DescMoveClick(+1); });
    connect(DescMaxLevels, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_loading) return;
        Edited.DescSearchDepth = value;
        Changed();
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Description Assistant"), grid));
    layout->addStretch();
}

// The autoload list is changed only through its four buttons; nothing is edited in place.
void TOptionsForm::BuildAutoloadPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    AutoloadCheck =
        Check("AutoloadCheck", QStringLiteral("&Enable catalog autoload on program startup"),
              &TSettings::AutoloadOnStartup);
    grid->addWidget(AutoloadCheck, 0, 0, 1, 2);
    AutoloadLabel = new QLabel(QStringLiteral("Catalogs to load:"));
    grid->addWidget(AutoloadLabel, 1, 0, 1, 2);
    AutoloadList = new QListWidget;
    AutoloadList->setObjectName(QStringLiteral("AutoloadList"));
    AutoloadList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(AutoloadList, 2, 0, 5, 1);
    AutoloadAddBtn = Button(QStringLiteral("&Add"), "AutoloadAddBtn");
    AutoloadRemoveBtn = Button(QStringLiteral("&Remove"), "AutoloadRemoveBtn");
    AutoloadUpBtn = Button(QStringLiteral("&Up"), "AutoloadUpBtn");
    AutoloadDownBtn = Button(QStringLiteral("&Down"), "AutoloadDownBtn");
    AutoloadUpBtn->setProperty("HelpContext", 10602);
    AutoloadDownBtn->setProperty("HelpContext", 10603);
    grid->addWidget(AutoloadAddBtn, 2, 1);
    grid->addWidget(AutoloadRemoveBtn, 3, 1);
    grid->addWidget(AutoloadUpBtn, 4, 1);
    grid->addWidget(AutoloadDownBtn, 5, 1);
    // The stretch row below the buttons keeps them at the top next to the list.
    grid->setRowStretch(6, 1);
    connect(AutoloadAddBtn, &QPushButton::clicked, this, [this] { AutoloadAddClick(); });
    connect(AutoloadRemoveBtn, &QPushButton::clicked, this, [this] { AutoloadRemoveClick(); });
    connect(AutoloadUpBtn, &QPushButton::clicked, this, [this] { AutoloadMoveClick(-1); });
    connect(AutoloadDownBtn, &QPushButton::clicked, this, [this] { AutoloadMoveClick(+1); });
}

// ---------------------------------------------------------------------------
// Showing, OK, Cancel, Apply

int TOptionsForm::Execute(int page, bool restricted) {
    // page is 1-based and held to 1..8, e.g. 0 opens the first page and 12 the last. In restricted
    // mode only that tab and no wizard button show; both are restored after the dialog closes,
    // whatever it returned.
    m_restricted = restricted;
    const int index = std::clamp(page, 1, 8) - 1;
    for (int i = 0; i < 8; ++i)
        PageControl->setTabVisible(i, !restricted || i == index);
    WizardBtn->setVisible(!restricted);
    PageControl->setCurrentIndex(index);
    // Loads the settings into the controls before the modal loop starts.
    FormShow();
    // The dialog's result: 1 from OK and the wizard button.
    const int result = RunModal(*this);
    for (int i = 0; i < 8; ++i)
        PageControl->setTabVisible(i, true);
    WizardBtn->setVisible(true);
    m_restricted = false;
    return result;
}

void TOptionsForm::FormShow() {
    // Saves settings the store still holds unsaved, then starts from a cleared wizard request.
    if (m_store.Modified) m_store.SaveSettings();
    m_store.RunWizardRequested = false;
    // Edited is a working copy: the store changes only on Apply, OK or the wizard button.
    Edited = m_store.Current();
    // Customiser gets its own copy of the layout; ApplyClick and OKClick copy it back into Edited.
    Customiser.SetEntries(Edited.ToolbarEntries);
    m_loading = true;
    // Each showing starts on the first font slot with an empty mask edit.
    FontSettingsCombo->setCurrentIndex(0);
    DescEdit->clear();
    m_loading = false;
    LoadControls();
    // OK always hands the settings over, so that they are applied and saved.
    Modified = true;
    SetupPages();
    OKBtn->setFocus();
}

// Sets every control from Edited with m_loading held for the whole pass, so no handler writes
// back; the fill helpers save and restore the flag around their own work.
void TOptionsForm::LoadControls() {
    m_loading = true;
    const TSettings& s = Edited;
    for (const auto& [check, member] : m_checks)
        check->setChecked(s.*member);
    // An action outside 0..fdcView selects no item.
    FileDoubleClickCombo->setCurrentIndex(
        s.FileDoubleClickAction >= 0 && s.FileDoubleClickAction <= fdcView ? s.FileDoubleClickAction
                                                                           : -1);
    DescWaitBar->setValue(s.DescTipDelay);
    DescHideBar->setValue(s.DescTipHideDelay);
    CatalogPathEdit->setText(s.CatalogFolder);
    AutoSaveEdit->setValue(s.AutoSaveInterval);
    (s.UseExternalViewer ? ExternalViewerCheck : InternalViewerCheck)->setChecked(true);
    ViewerEdit->setText(s.ExternalViewer);
    // A stored dock outside 0..3 is shown as the nearest end (top or right side).
    ToolbarDockRadio[std::clamp(s.ToolbarDock, 0, 3)]->setChecked(true);
    ButtonSizeBar->setValue(s.ButtonSize);
    DescTruncEdit->setValue(s.TruncateDescriptionLines);
    for (int t = 1; t <= ArchiveKindCount; ++t)
        ArchiveChecks[t - 1]->setChecked(s.ArchiveSupport[size_t(t - 1)]);
    ExtractDir->setText(s.TempFolder);
    (s.ExtractedFilesRemoval == efrRemove  ? AlwaysRemoveTemp
     : s.ExtractedFilesRemoval == efrLeave ? AlwaysLeaveTemp
                                           : AskRemoveTemp)
        ->setChecked(true);
    DescMaxLevels->setValue(s.DescSearchDepth);
    // Reloaded with no selection.
    FillStringList(DescList, s.DescFileMasks, {});
    FillStringList(AutoloadList, s.AutoloadCatalogs, {});
    // The first source is selected after loading.
    FillDescSources(0);
    FillToolbarBox();
    m_loading = false;
    // Called after the flag is cleared; it guards its own radio changes. SetupPages is not run
    // here; FormShow runs it.
    SetupFontsPage();
}

// Every handler ends here: the dialog is marked modified and the dependent controls are re-enabled
// to match.
void TOptionsForm::Changed() {
    Modified = true;
    SetupPages();
}

// Enabled states come from Edited, not from the controls, so they follow every handler that wrote
// a field.
void TOptionsForm::SetupPages() {
    const TSettings& s = Edited;
    for (QWidget* w : {static_cast<QWidget*>(DescWaitBar), static_cast<QWidget*>(DescHideBar),
                       static_cast<QWidget*>(DescWaitLabel), static_cast<QWidget*>(DescHideLabel)})
        w->setEnabled(s.ShowDescriptionTips);
    ViewerEdit->setEnabled(s.UseExternalViewer);
    ShortFilenamesCheck->setEnabled(s.UseExternalViewer);
    DescTruncEdit->setEnabled(s.TruncateDescriptions);
    SerialAskCheck->setEnabled(s.AllowSerialChange);
    for (QCheckBox* box : ArchiveChecks)
        box->setEnabled(s.BrowseInsideArchives);
    ArchiveDescOnly->setEnabled(s.BrowseInsideArchives);
    ArchiveQuickScan->setEnabled(s.BrowseInsideArchives);
    // The Delete, Up and Down buttons follow the list's item count; Add follows the edit's text.
    const bool hasMasks = DescList->count() > 0;
    DescAddBtn->setEnabled(!DescEdit->text().isEmpty());
    DescDeleteBtn->setEnabled(hasMasks);
    DescUpBtn->setEnabled(hasMasks);
    DescDownBtn->setEnabled(hasMasks);
    DescMaxLevels->setEnabled(s.DescSearchSubfolders);
    AutoloadList->setEnabled(s.AutoloadOnStartup);
    AutoloadLabel->setEnabled(s.AutoloadOnStartup);
    // Switching autoload off drops the selection, so nothing selected stays hidden in the disabled
    // list.
    if (!s.AutoloadOnStartup) AutoloadList->clearSelection();
    // Add is also disabled at 99 catalogs.
    AutoloadAddBtn->setEnabled(s.AutoloadOnStartup && AutoloadList->count() < MaxAutoloadCatalogs);
    AutoloadRemoveBtn->setEnabled(s.AutoloadOnStartup);
    AutoloadUpBtn->setEnabled(s.AutoloadOnStartup && AutoloadList->count() > 0);
    AutoloadDownBtn->setEnabled(s.AutoloadOnStartup && AutoloadList->count() > 0);
    // These two checks are always enabled, whatever the other settings.
    TipsCheck->setEnabled(true);
    AutoloadCheck->setEnabled(true);
    // Apply is enabled only while there are edits not yet handed to the store.
    ApplyBtn->setEnabled(Modified);
}

// Ends a pending insertion first so the customiser's layout is complete, then hands Edited to the
// store, runs OnApplySettings when one is set, and saves.
void TOptionsForm::ApplyClick() {
    LeaveInsertMode();
    Edited.ToolbarEntries = Customiser.Entries();
    m_store.Assign(Edited);
    if (OnApplySettings) OnApplySettings();
    m_store.SaveSettings();
    // The folder checks may have replaced a folder.
    Edited = m_store.Current();
    // Only the two folder edits are reloaded from the store's copy; every other control already
    // shows Edited.
    m_loading = true;
    CatalogPathEdit->setText(Edited.CatalogFolder);
    ExtractDir->setText(Edited.TempFolder);
    m_loading = false;
    // With Modified false, SetupPages disables Apply until the next edit.
    Modified = false;
    SetupPages();
    SetupFontsPage();
}

void TOptionsForm::OKClick() {
    // OK, or Enter through the default button, only ends a pending insertion; the dialog stays
    // open.
    if (Customiser.InsertMode()) {
        LeaveInsertMode();
        return;
    }
    Edited.ToolbarEntries = Customiser.Entries();
    m_store.Assign(Edited);
    // FormShow sets Modified, so the store is marked unless an Apply left nothing new; nothing is
    // saved here.
    if (Modified) m_store.Modified = true;
    done(1);
}

// Applies and saves everything, then flags the wizard request for whoever handles the closed
// dialog; FormShow clears the flag on the next showing.
void TOptionsForm::WizardClick() {
    ApplyClick();
    m_store.RunWizardRequested = true;
    done(1);
}

void TOptionsForm::reject() {
    // Esc while a button waits for its place only ends the waiting.
    if (Customiser.InsertMode()) {
        LeaveInsertMode();
        return;
    }
    // The edits are dropped; the store keeps what was last applied.
    Edited = m_store.Current();
    Modified = false;
    QDialog::reject();
}

// Closing from the title bar while a button waits for its place only ends the waiting; the dialog
// stays open.
void TOptionsForm::closeEvent(QCloseEvent* event) {
    if (Customiser.InsertMode()) {
        LeaveInsertMode();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Focus changes of the mask edit swap the default button and always pass on. The toolbar list's
// events are taken over only in insert mode: a click or Space drops the waiting button at the
// chosen place.
bool TOptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DescEdit) {
        // "Add" is the default button while the mask is being typed.
        if (event->type() == QEvent::FocusIn) {
            OKBtn->setDefault(false);
            DescAddBtn->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            DescAddBtn->setDefault(false);
            OKBtn->setDefault(true);
        }
        return false;
    }
    if (!Customiser.InsertMode()) return false;
    if (watched == ToolbarBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click below the last row finds no item; row() then gives -1 and the current selection
        // is kept as the target.
        const int row = ToolbarBox->row(ToolbarBox->itemAt(mouse->position().toPoint()));
        if (row >= 0) {
            // Selecting under m_loading keeps the currentRowChanged handler from running
            // ToolbarBoxClick in the middle of the insertion.
            m_loading = true;
            ToolbarBox->setCurrentRow(row);
            m_loading = false;
            Customiser.Selected = row;
        }
        ToolbarInsertHere();
        // Consumed, so the list does not also handle the press itself.
        return true;
    }
    if (watched == ToolbarBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToolbarInsertHere();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Toolbar customiser

void TOptionsForm::FillToolbarBox() {
    // Saves and restores m_loading, so the same code runs inside LoadControls and from the
    // customiser buttons, and clear() and setCurrentRow do not reach the row handler.
    const bool loading = m_loading;
    m_loading = true;
    ToolbarBox->clear();
    for (const TToolbarEntry& entry : Customiser.Entries()) {
        // Placeholder texts: the delegate draws each row from the customiser's entry.
        auto* item =
            new QListWidgetItem(entry.Kind == tekDivider     ? QStringLiteral("Unused Buttons")
                                : entry.Kind == tekSeparator ? QStringLiteral("(separator)")
                                                             : QStringLiteral("(button)"));
        item->setSizeHint(QSize(0, entry.Kind == tekButton      ? 28
                                   : entry.Kind == tekSeparator ? 16
                                                                : 20));
        ToolbarBox->addItem(item);
    }
    // The list follows Customiser.Selected, not the other way round.
    ToolbarBox->setCurrentRow(Customiser.Selected);
    m_loading = loading;
    // Runs after the flag is restored, so the buttons match the rebuilt list.
    ToolbarBoxClick();
}

// While inserting, the four buttons are hidden and nothing else changes. Otherwise each is enabled
// by the customiser, the function button reads Add or Remove for the selected entry, and the hint
// line is cleared.
void TOptionsForm::ToolbarBoxClick() {
    const bool inserting = Customiser.InsertMode();
    for (QPushButton* b : {ToolUpBtn, ToolDownBtn, ToolFunctionBtn, ToolSeparatorBtn})
        b->setVisible(!inserting);
    if (inserting) return;
    ToolUpBtn->setEnabled(Customiser.CanMoveUp());
    ToolDownBtn->setEnabled(Customiser.CanMoveDown());
    ToolFunctionBtn->setText(Customiser.FunctionIsAdd() ? QStringLiteral("&Add")
                                                        : QStringLiteral("&Remove"));
    ToolFunctionBtn->setEnabled(Customiser.CanFunction());
    ToolSeparatorBtn->setEnabled(Customiser.CanAddSeparator());
    ToolbarHintLabel->clear();
}

void TOptionsForm::ToolbarAddSeparatorClick() {
    Customiser.AddSeparator();
    Changed();
    FillToolbarBox();
}

// Add starts an insert: the source row is remembered before BeginInsert, the list is rebuilt, and
// the hint is set afterwards because ToolbarBoxClick clears it. Focus goes to the list so Space
// reaches the event filter. Nothing is marked changed until ToolbarInsertHere places the button.
void TOptionsForm::ToolbarFunctionClick() {
    if (!Customiser.CanFunction()) return;
    if (Customiser.FunctionIsAdd()) {
        const int source = Customiser.Selected;
        Customiser.BeginInsert();
        const TToolbarEntry entry = Customiser.Entries()[size_t(source)];
        FillToolbarBox();
        ToolbarHintLabel->setText(
            QStringLiteral("Click with mouse or press SPACE button on place to insert the ") +
            ButtonHint(entry.Tag) + QStringLiteral(" button (ESC to cancel)."));
        ToolbarBox->setFocus();
        return;
    }
    // Remove acts at once on the selected entry.
    Customiser.Remove();
    Changed();
    FillToolbarBox();
}

void TOptionsForm::ToolbarMoveClick(int step) {
    Customiser.Move(step);
    Changed();
    FillToolbarBox();
}

// When the customiser reports that nothing was inserted, the dialog is neither marked changed nor
// redrawn.
void TOptionsForm::ToolbarInsertHere() {
    if (!Customiser.InsertAtSelected()) return;
    Changed();
    FillToolbarBox();
}

// A no-op unless a button is waiting; tab changes, Apply, OK, Esc and closing all call it.
void TOptionsForm::LeaveInsertMode() {
    if (!Customiser.InsertMode()) return;
    Customiser.CancelInsert();
    FillToolbarBox();
}

// ---------------------------------------------------------------------------
// Lists

std::vector<bool> TOptionsForm::SelectedRows(QListWidget* list) const {
    // One flag per row, in list order.
    std::vector<bool> rows(size_t(list->count()), false);
    for (int i = 0; i < list->count(); ++i)
        rows[size_t(i)] = list->item(i)->isSelected();
    return rows;
}

// Restores the selection for as many rows as there are flags; an empty vector leaves nothing
// selected.
void TOptionsForm::FillStringList(QListWidget* list, const QStringList& items,
                                  const std::vector<bool>& selected) {
    list->clear();
    list->addItems(items);
    for (int i = 0; i < list->count() && size_t(i) < selected.size(); ++i)
        list->item(i)->setSelected(selected[size_t(i)]);
}

void TOptionsForm::AutoloadAddClick() {
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Open;
    // Starts in the catalog folder from Edited, so a path typed but not yet applied is used.
    request.InitialDir = Edited.CatalogFolder;
    request.Filter = QStringLiteral("Catalog files (*.ctf);;All files (*)");
    // A cancelled dialog or an empty file name adds nothing.
    if (!Messages().ShowFileDialog(request) || request.FileName.isEmpty()) return;
    // A catalog already listed is refused with a notice and nothing changes.
    if (AutoloadListed(Edited.AutoloadCatalogs, request.FileName)) {
        MessageBox(QStringLiteral("Selected catalog is already listed for autoloading."),
                   QStringLiteral("Notice"), TMsgIcon::Information);
        return;
    }
    Edited.AutoloadCatalogs << request.FileName;
    FillStringList(AutoloadList, Edited.AutoloadCatalogs, {});
    Changed();
}

void TOptionsForm::AutoloadRemoveClick() {
    const std::vector<bool> selected = SelectedRows(AutoloadList);
    // Removes from the back so earlier indexes stay valid: with rows 1 and 3 selected, row 3 goes
    // first, then row 1.
    for (int i = int(selected.size()) - 1; i >= 0; --i)
        if (selected[size_t(i)]) Edited.AutoloadCatalogs.removeAt(i);
    FillStringList(AutoloadList, Edited.AutoloadCatalogs, {});
    Changed();
}

void TOptionsForm::AutoloadMoveClick(int step) {
    // The flags are handed to the move and then used to reselect the rows.
    std::vector<bool> selected = SelectedRows(AutoloadList);
    if (step < 0)
        MoveSelectedUp(Edited.AutoloadCatalogs, selected);
    else
        MoveSelectedDown(Edited.AutoloadCatalogs, selected);
    FillStringList(AutoloadList, Edited.AutoloadCatalogs, selected);
    Changed();
}

void TOptionsForm::DescAddClick() {
    const QString mask = CleanedDescMask(DescEdit->text());
    // A mask CleanedDescMask refuses empties the edit and adds nothing; duplicates of listed masks
    // are not checked.
    if (mask.isEmpty()) {
        DescEdit->setText(mask);
        return;
    }
    Edited.DescFileMasks << mask;
    FillStringList(DescList, Edited.DescFileMasks, {});
    DescEdit->clear();
    Changed();
}

void TOptionsForm::DescDeleteClick() {
    const std::vector<bool> selected = SelectedRows(DescList);
    // Back to front, as on the autoload page.
    for (int i = int(selected.size()) - 1; i >= 0; --i)
        if (selected[size_t(i)]) Edited.DescFileMasks.removeAt(i);
    FillStringList(DescList, Edited.DescFileMasks, {});
    Changed();
}

void TOptionsForm::DescMoveClick(int step) {
    std::vector<bool> selected = SelectedRows(DescList);
    if (step < 0)
        MoveSelectedUp(Edited.DescFileMasks, selected);
    else
        MoveSelectedDown(Edited.DescFileMasks, selected);
    FillStringList(DescList, Edited.DescFileMasks, selected);
    Changed();
}

// Rebuilds the checkable source list in the priority order of Edited.ImportDescList and selects
// row select; the archive-comment source gets " file comments" after its name.
void TOptionsForm::FillDescSources(int select) {
    const bool loading = m_loading;
    m_loading = true;
    ImportDescList->clear();
    for (const TDescSourceItem& source : Edited.ImportDescList) {
        QString text = DescSourceText(source.Id);
        if (source.Id == dsArchiveComment) text += QStringLiteral(" file comments");
        auto* item = new QListWidgetItem(text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(source.Checked ? Qt::Checked : Qt::Unchecked);
        ImportDescList->addItem(item);
    }
    ImportDescList->setCurrentRow(select);
    m_loading = loading;
}

void TOptionsForm::PriorityClick(int step) {
    const int row = ImportDescList->currentRow();
    // The neighbour must exist: row 0 cannot move up (other is -1) and the last row cannot move
    // down; nothing happens then.
    const int other = row + step;
    if (row < 0 || other < 0 || other >= DescSourceCount) return;
    std::swap(Edited.ImportDescList[size_t(row)], Edited.ImportDescList[size_t(other)]);
    // The selection follows the moved source to its new row.
    FillDescSources(other);
    Changed();
}

// ---------------------------------------------------------------------------
// Folders and fonts

void TOptionsForm::BrowseCatalogClick() {
    // Stores the path when a folder was picked, and also after a cancel if BrowseForFolder
    // replaced an unusable path by the default folder.
    if (BrowseForFolder(CatalogPathEdit, QStringLiteral("Select Default Catalog Path"),
                        DefaultCatalogFolder()) ||
        CatalogPathEdit->text() != Edited.CatalogFolder) {
        Edited.CatalogFolder = CatalogPathEdit->text();
        Changed();
    }
}

void TOptionsForm::BrowseTempClick() {
    // Same rule as the catalog folder, with the default temporary folder as fallback.
    if (BrowseForFolder(ExtractDir, QStringLiteral("Select Temporary Folder"),
                        DefaultTempFolder()) ||
        ExtractDir->text() != Edited.TempFolder) {
        Edited.TempFolder = ExtractDir->text();
        Changed();
    }
}

// Shows the stored font when the slot uses a custom one, else the slot's default, and reports its
// size in points from pixels.
void TOptionsForm::SetupFontsPage() {
    const int slot = std::clamp(FontSettingsCombo->currentIndex(), 0, FontSlotCount - 1);
    const TFontSetting& stored = Edited.FontSlots[size_t(slot)];
    const TFontSetting font = stored.UseCustom == 1 ? stored : DefaultFont(slot);
    const QFont qfont = FontFromSetting(font);
    // A negative Height is a pixel size, e.g. -16 gives 16 pixels; otherwise QFontInfo measures
    // the font.
    const int pixels = font.Height < 0 ? -font.Height : QFontInfo(qfont).pixelSize();
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // pixels x 72 / dpi, rounded: 16 pixels at 96 dpi give 12 pt, at 120 dpi 9.6 gives 10 pt.
    const int points = int(std::lround(pixels * 72.0 / dpi));
    FontLabel->setText(font.Name + QStringLiteral(", ") + QString::number(points) +
                       QStringLiteral(" pt") + StyleText(font.Style));
    // The sample is painted on a pixmap of the label's minimum size, 360 x 70, in the button
    // colours.
    QPixmap sample(FontSample->minimumSize());
    sample.fill(palette().color(QPalette::Button));
    {
        QPainter p(&sample);
        p.setFont(qfont);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(sample.rect(), Qt::AlignCenter, QStringLiteral("AaBbCc 12345"));
    }
    FontSample->setPixmap(sample);
    // The radio is set under m_loading so the UseCustomFont handler does not write the slot back
    // or loop into this method.
    const bool loading = m_loading;
    m_loading = true;
    (stored.UseCustom == 1 ? UseCustomFont : UseSystemFont)->setChecked(true);
    m_loading = loading;
    // Font choosing is offered only for a slot using a custom font.
    SelectFontBtn->setEnabled(stored.UseCustom == 1);
    FontLabel->setEnabled(stored.UseCustom == 1);
    FontHelp->setText(QString::fromLatin1(FontHelpTexts[slot]));
}

void TOptionsForm::SelectFontClick() {
    const int slot = std::clamp(FontSettingsCombo->currentIndex(), 0, FontSlotCount - 1);
    // A reference: the dialog's answer goes straight into the slot of Edited.
    TFontSetting& stored = Edited.FontSlots[size_t(slot)];
    TFontDialogRequest request;
    request.Name = stored.Name;
    request.Height = stored.Height;
    request.Style = stored.Style;
    // A cancelled font dialog leaves the slot and the dialog as they were.
    if (!Messages().ShowFontDialog(request)) return;
    stored.Name = request.Name;
    stored.Height = request.Height;
    // The dialog's style is narrowed to the byte TFontSetting stores.
    stored.Style = uint8_t(request.Style);
    Changed();
    SetupFontsPage();
}
