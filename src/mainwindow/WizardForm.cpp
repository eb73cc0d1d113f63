/*
 * Builds an eleven-page modal settings wizard on a stacked widget and moves part of the settings
 * between its controls and the settings store. Execute calls FormShow, which snapshots the store
 * and loads the controls, then runs the dialog, and Back and Next step through the pages through
 * MoveClick. Every close ends in done: result 1, from Finish on the last page, writes the controls
 * back, applies and saves. Any other result, from Cancel, Esc, the close box or the
 * normal-configuration button, puts the snapshot back. m_closing makes that work run once per
 * showing.
 */
#include "mainwindow/WizardForm.h"

#include "mainwindow/OptionsForm.h"
#include "platform/MessageService.h"
#include "platform/gui/WindowPlaces.h"
#include "scanner/DialogRunner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so a newer wizard's pointer survives an older one's destruction.
TWizardForm* WizardForm = nullptr;

namespace {

// FormShow puts one of these two texts on the first page, chosen by FirstRun.
const QString FirstRunText = QStringLiteral(
    "This seems to be the first time you have started this program, and it is not configured yet. "
    "You may want to use this Quick-Setup Wizard to help you with the most important "
    "configuration options needed for program to run as desired.");
const QString LaterRunText = QStringLiteral(
    "This Wizard can help you adjust the most important settings for the program to run as "
    "desired. You can use it always if you would like to be guided through basic configuration "
    "steps and be sure not to miss anything important.");

QRadioButton* Radio(const char* name, const QString& caption) {
    auto* radio = new QRadioButton(caption);
    radio->setObjectName(QString::fromLatin1(name));
    return radio;
}

QCheckBox* CheckBox(const char* name, const QString& caption) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

// Auto-default is off so that Enter presses only the button made default, NextBtn, and not
// whichever of these buttons has focus.
QPushButton* Button(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TWizardForm::TWizardForm(TSettingsStore& store, TOptionsForm* options, QWidget* parent)
    : QDialog(parent), m_store(store), m_options(options) {
    WizardForm = this;
    setObjectName(QStringLiteral("WizardForm"));
    setWindowTitle(QStringLiteral("Quick-Setup Wizard"));
    setProperty("HelpContext", 11010); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);
    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    // Strong focus lets MoveClick hand focus to the page area after a step, rather than leave it
    // on a button that may have just been disabled, such as Back on the first page.
    Notebook->setFocusPolicy(Qt::StrongFocus);
    Notebook->setMinimumSize(480, 260);
    layout->addWidget(Notebook, 1);

    // 1
    QWidget* page = AddPage(QStringLiteral("Welcome to Quick-Setup Wizard!"), QString());
    // AddPage gives every page a body label named PageText; this page gets empty text there
    // because FormShow fills it on each showing.
    IntroText = page->findChild<QLabel*>(QStringLiteral("PageText"));
    NormalConfigBtn =
        Button("NormalConfigBtn", QStringLiteral("Click here for normal configuration"));
    // The cast holds because AddPage always gives a page a QVBoxLayout; the alignment keeps the
    // button at its natural width instead of stretching it across the page.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(NormalConfigBtn, 0, Qt::AlignLeft);
    connect(NormalConfigBtn, &QPushButton::clicked, this, [this] { NormalConfigClick(); });

    // 2
    page = AddPage(QStringLiteral("Catalogs Location"),
                   QStringLiteral("Choose the folder where your catalog files are kept. The "
                                  "Open and Save dialogs start there."));
    auto* row = new QHBoxLayout;
    WizardCatDir = new QLineEdit;
    WizardCatDir->setObjectName(QStringLiteral("WizardCatDir"));
    CatDirBrowseBtn = Button("CatDirBrowseBtn", QStringLiteral("Browse"));
    row->addWidget(WizardCatDir, 1);
    row->addWidget(CatDirBrowseBtn);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    WizardBakCheck = CheckBox("WizardBakCheck",
                              QStringLiteral("Create backup (.BAK) files when saving catalogs"));
    page->layout()->addWidget(WizardBakCheck);
    connect(CatDirBrowseBtn, &QPushButton::clicked, this, [this] {
        BrowseForFolder(WizardCatDir, QStringLiteral("Select Default Catalog Path"),
                        DefaultCatalogFolder());
    });

    // 3
    page = AddPage(QStringLiteral("Analyzing compressed files"),
                   QStringLiteral("The program can list the files inside compressed files "
                                  "(archives) while it catalogs a disk, so that you can search "
                                  "for them too. This takes longer."));
    // Once added to the page's layout these radio buttons share the page as parent, so Qt's
    // auto-exclusivity makes them one group; each page's radio set works the same way.
    BrowseCompressedYes = Radio("BrowseCompressedYes",
                                QStringLiteral("YES, enable browsing inside compressed files"));
    BrowseCompressedNo = Radio(
        "BrowseCompressedNo", QStringLiteral("NO, treat compressed files just as any other file."));
    page->layout()->addWidget(BrowseCompressedYes);
    page->layout()->addWidget(BrowseCompressedNo);

    // 4
    page = AddPage(QStringLiteral("Skip special files or folders"),
                   QStringLiteral("Checked items are left out when a disk is catalogued."));
    SkipHiddenFiles = CheckBox("SkipHiddenFiles", QStringLiteral("Hidden files"));
    SkipHiddenFolders = CheckBox("SkipHiddenFolders", QStringLiteral("Hidden folders"));
    SkipRecycleBin = CheckBox("SkipRecycleBin", QStringLiteral("Trash folders"));
    page->layout()->addWidget(SkipHiddenFiles);
    page->layout()->addWidget(SkipHiddenFolders);
    page->layout()->addWidget(SkipRecycleBin);

    // 5
    page = AddPage(QStringLiteral("User interface settings"), QString());
    ShowDescTooltips =
        CheckBox("ShowDescTooltips", QStringLiteral("Enable showing descriptions as tool-tips"));
    NewStyleButtons =
        Radio("NewStyleButtons", QStringLiteral("Use the new style, flat buttons (recommended)"));
    OldStyleButtons =
        Radio("OldStyleButtons", QStringLiteral("Always show buttons in the old, normal way."));
    page->layout()->addWidget(ShowDescTooltips);
    page->layout()->addWidget(NewStyleButtons);
    page->layout()->addWidget(OldStyleButtons);

    // 6
    page = AddPage(QStringLiteral("Double-clicking a file"),
                   QStringLiteral("What should happen when you double-click a file in the list?"));
    ActionNothing = Radio("ActionNothing", QStringLiteral("Do nothing"));
    ActionProperties = Radio("ActionProperties", QStringLiteral("Show file's properties"));
    ActionExplorer = Radio("ActionExplorer", QStringLiteral("Open file's folder"));
    ActionLaunch = Radio("ActionLaunch", QStringLiteral("Launch file with associated program"));
    // Only a click by the user marks the choice as touched: LoadFromOptions checks a button
    // through setChecked, which does not emit clicked, and then resets the flag.
    for (QRadioButton* radio : {ActionNothing, ActionProperties, ActionExplorer, ActionLaunch}) {
        page->layout()->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this] { m_actionTouched = true; });
    }

    // 7
    page = AddPage(QStringLiteral("Temporary folder for extracting files"),
                   QStringLiteral("Files you view or launch from inside compressed files are "
                                  "extracted to this folder first."));
    row = new QHBoxLayout;
    WizardExtractDir = new QLineEdit;
    WizardExtractDir->setObjectName(QStringLiteral("WizardExtractDir"));
    ExtractDirBrowseBtn = Button("ExtractDirBrowseBtn", QStringLiteral("Browse"));
    row->addWidget(WizardExtractDir, 1);
    row->addWidget(ExtractDirBrowseBtn);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    connect(ExtractDirBrowseBtn, &QPushButton::clicked, this, [this] {
        BrowseForFolder(WizardExtractDir, QStringLiteral("Select Temporary Folder"),
                        DefaultTempFolder());
    });

    // 8
    page = AddPage(QStringLiteral("Removing extracted files"),
                   QStringLiteral("What should happen to the extracted files when the program "
                                  "ends?"));
    AlwaysRemove =
        Radio("AlwaysRemove", QStringLiteral("Always delete all temporary extracted files"));
    AlwaysLeave = Radio("AlwaysLeave", QStringLiteral("Leave extracted files in temporary folder"));
    AskRemove = Radio("AskRemove", QStringLiteral("Ask before deleting temporary extracted files"));
    page->layout()->addWidget(AlwaysRemove);
    page->layout()->addWidget(AlwaysLeave);
    page->layout()->addWidget(AskRemove);

    // 9
    page = AddPage(QStringLiteral("Description Assistant Setup"),
                   QStringLiteral("The Description Assistant looks for description files on your "
                                  "disks. Choose which files it should look for."));
    DescSetupBtn =
        Button("DescSetupBtn", QStringLiteral("Click here to setup Description Assistant"));
    static_cast<QVBoxLayout*>(page->layout())->addWidget(DescSetupBtn, 0, Qt::AlignLeft);
    connect(DescSetupBtn, &QPushButton::clicked, this, [this] { OpenOptionsPage(opDescriptions); });

    // 10
    page = AddPage(QStringLiteral("Autoloading catalogs"),
                   QStringLiteral("Catalogs you use often can be opened every time the program "
                                  "starts."));
    AutoloadSetupBtn = Button("AutoloadSetupBtn",
                              QStringLiteral("Click here to select catalogs for auto-loading"));
    static_cast<QVBoxLayout*>(page->layout())->addWidget(AutoloadSetupBtn, 0, Qt::AlignLeft);
    connect(AutoloadSetupBtn, &QPushButton::clicked, this, [this] { OpenOptionsPage(opAutoload); });

    // 11
    AddPage(QStringLiteral("Congratulations, Cartovane? is configured !"),
            QStringLiteral("Press Finish to keep these settings. You can run this wizard again "
                           "from the Settings menu, and change every setting in Program "
                           "Settings."));

    auto* buttons = new QHBoxLayout;
    PageCountLabel = new QLabel;
    PageCountLabel->setObjectName(QStringLiteral("PageCountLabel"));
    BackBtn = Button("BackBtn", QStringLiteral("< &Back"));
    BackBtn->setProperty("Tag", -1);
    NextBtn = Button("NextBtn", QStringLiteral("&Next >"));
    NextBtn->setProperty("Tag", 1);
    NextBtn->setDefault(true);
    CancelBtn = Button("CancelBtn", QStringLiteral("Cancel"));
    buttons->addWidget(PageCountLabel);
    buttons->addStretch();
    buttons->addWidget(BackBtn);
    buttons->addWidget(NextBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(BackBtn, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { MoveClick(+1); });
    // Cancel goes through reject, which asks before discarding anything; QDialog sends Esc to
    // reject as well.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Each page's controls stand at its top.
    for (int i = 0; i < Notebook->count(); ++i)
        static_cast<QVBoxLayout*>(Notebook->widget(i)->layout())->addStretch();
    MakeFixedSize(this);
}

TWizardForm::~TWizardForm() {
    if (WizardForm == this) WizardForm = nullptr;
}

// Builds a page from a heading, a word-wrapping body label and a small gap, appends it to Notebook
// and returns it so the caller can add controls to its vertical layout; page order is the order of
// these calls, which MoveClick and the page counter rely on.
QWidget* TWizardForm::AddPage(const QString& heading, const QString& text) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(heading);
    title->setObjectName(QStringLiteral("PageHeading"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    layout->addWidget(title);
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("PageText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addSpacing(8);
    Notebook->addWidget(page);
    return page;
}

// FormShow has to run before the modal loop so every showing starts on page 1 with a fresh
// snapshot; the result is whatever RunModal returns, while done uses 1 for Finish and 2 for the
// other closes.
int TWizardForm::Execute() {
    FormShow();
    return RunModal(*this);
}

void TWizardForm::FormShow() {
    Notebook->setCurrentIndex(0);
    IntroText->setText(FirstRun ? FirstRunText : LaterRunText);
    OpenNormalSettings = false;
    // The snapshot and the Modified flag are taken before anything can change, so RestoreSnapshot
    // can also undo what the options pages opened from the wizard did.
    m_snapshot = m_store.Current();
    m_snapshotModified = m_store.Modified;
    // Cleared so that done works again on this showing after an earlier showing closed the dialog.
    m_closing = false;
    LoadFromOptions();
    UpdateButtons();
}

// Each setting maps to one control; enum values without a button of their own fall to a default
// one, so any double-click action other than properties, folder or launch shows as Do nothing, and
// any removal setting other than remove or leave shows as Ask.
void TWizardForm::LoadFromOptions() {
    const TSettings& s = m_store.Current();
    WizardCatDir->setText(s.CatalogFolder);
    WizardBakCheck->setChecked(s.CreateBackupFiles);
    (s.BrowseInsideArchives ? BrowseCompressedYes : BrowseCompressedNo)->setChecked(true);
    SkipHiddenFiles->setChecked(s.SkipHiddenFiles);
    SkipHiddenFolders->setChecked(s.SkipHiddenFolders);
    SkipRecycleBin->setChecked(s.SkipRecycleBin);
    ShowDescTooltips->setChecked(s.ShowDescriptionTips);
    OldStyleButtons->setChecked(s.OldStyleButtons);
    NewStyleButtons->setChecked(!s.OldStyleButtons);
    // Kept so SaveToOptions can tell whether a checked Do nothing is a real choice or stands for a
    // value the page cannot show.
    m_loadedAction = s.FileDoubleClickAction;
    m_actionTouched = false;
    (m_loadedAction == fdcProperties ? ActionProperties
     : m_loadedAction == fdcExplorer ? ActionExplorer
     : m_loadedAction == fdcLaunch   ? ActionLaunch
                                     : ActionNothing)
        ->setChecked(true);
    WizardExtractDir->setText(s.TempFolder);
    (s.ExtractedFilesRemoval == efrRemove  ? AlwaysRemove
     : s.ExtractedFilesRemoval == efrLeave ? AlwaysLeave
                                           : AskRemove)
        ->setChecked(true);
}

// Writes only the settings on the wizard's pages. Example for the double-click action: a loaded
// fdcView with no click on that page stays fdcView even though Do nothing is checked, but once any
// action button is clicked the checked button decides.
void TWizardForm::SaveToOptions() {
    TSettings& s = m_store.Edit();
    s.CatalogFolder = WizardCatDir->text();
    s.CreateBackupFiles = WizardBakCheck->isChecked();
    s.BrowseInsideArchives = BrowseCompressedYes->isChecked();
    s.SkipHiddenFiles = SkipHiddenFiles->isChecked();
    s.SkipHiddenFolders = SkipHiddenFolders->isChecked();
    s.SkipRecycleBin = SkipRecycleBin->isChecked();
    s.ShowDescriptionTips = ShowDescTooltips->isChecked();
    s.OldStyleButtons = OldStyleButtons->isChecked();
    // A choice the wizard does not offer ("View File") stays unless the
    // user picked another on that page; no choice at all becomes the "Do
    // nothing" the page showed.
    if (m_actionTouched || m_loadedAction != fdcView)
        s.FileDoubleClickAction = ActionProperties->isChecked() ? fdcProperties
                                  : ActionExplorer->isChecked() ? fdcExplorer
                                  : ActionLaunch->isChecked()   ? fdcLaunch
                                                                : fdcNothing;
    s.TempFolder = WizardExtractDir->text();
    s.ExtractedFilesRemoval = AlwaysRemove->isChecked()  ? efrRemove
                              : AlwaysLeave->isChecked() ? efrLeave
                                                         : efrAsk;
    if (OnApplySettings) OnApplySettings();
    m_store.SaveSettings();
}

void TWizardForm::UpdateButtons() {
    const int index = Notebook->currentIndex();
    BackBtn->setEnabled(index > 0);
    // PageCount has to match the number of AddPage calls: the Finish label and MoveClick's end
    // test use the constant, while the counter uses Notebook's real count.
    NextBtn->setText(index == PageCount - 1 ? QStringLiteral("Finish") : QStringLiteral("&Next >"));
    PageCountLabel->setText(QStringLiteral("Page %1 of %2").arg(index + 1).arg(Notebook->count()));
}

void TWizardForm::MoveClick(int step) {
    const int index = Notebook->currentIndex();
    // On the last page Next reads Finish and closes with result 1, the only path that saves.
    if (step > 0 && index == PageCount - 1) {
        done(1);
        return;
    }
    // Clamped so a step past either end stays on the first or last page; for example a step of -1
    // on index 0 stays at index 0.
    Notebook->setCurrentIndex(std::clamp(index + step, 0, PageCount - 1));
    UpdateButtons();
    Notebook->setFocus();
}

// Result 2 is a non-Finish close, so done restores the snapshot; OpenNormalSettings stays true for
// the caller to read afterwards.
void TWizardForm::NormalConfigClick() {
    OpenNormalSettings = true;
    done(2);
}

void TWizardForm::OpenOptionsPage(int page) {
    // With no options dialog these buttons do nothing; whatever that dialog applies or saves while
    // open is undone by RestoreSnapshot unless the wizard ends with Finish.
    if (m_options) m_options->Execute(page, true);
}

void TWizardForm::RestoreSnapshot() {
    // Everything changed since the wizard started goes, also what the
    // options pages opened from it applied or saved.
    const bool changed = m_store.Current() != m_snapshot;
    // changed is worked out before this Assign, which leaves the two equal.
    m_store.Assign(m_snapshot);
    // The store stays marked modified if it was before the wizard, or becomes so if anything had
    // to be put back.
    m_store.Modified = m_snapshotModified || changed;
    // Windows are reapplied only when the settings actually differed from the snapshot.
    if (changed && OnApplySettings) OnApplySettings();
}

void TWizardForm::reject() {
    // Any answer other than Yes leaves the wizard open on its current page.
    if (MessageBox(QStringLiteral("Would you like to close Setup Wizard and discard all changes?"),
                   QStringLiteral("Exit Setup Wizard"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    done(2);
}

void TWizardForm::done(int result) {
    // Save or restore runs at most once per showing, whichever path calls done; FormShow clears
    // the flag.
    if (m_closing) return;
    m_closing = true;
    // Only 1 saves; every other result restores.
    if (result == 1)
        SaveToOptions();
    else
        RestoreSnapshot();
    QDialog::done(result);
}

void TWizardForm::closeEvent(QCloseEvent* event) {
    // The window's close box asks like Cancel.
    event->ignore();
    // The close event was ignored above; if the user confirms, reject calls done, and
    // QDialog::done hides the dialog.
    reject();
}
