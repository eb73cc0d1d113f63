/*
 * Runs the description assistant window. The top holds one item's description in an editor, and
 * the bottom lists the description files found near the item in the catalog, with the chosen
 * file's text below. LoadItem fills the window and runs SearchDescriptionFiles at once when the
 * item's medium is found mounted; the Get Files button runs the same search on demand.
 * SearchDescriptionFiles fills FilesCombo with each file's TFileRecord pointer as item data, and
 * LoadDescriptionFile reads the selected file through LoadDescFileText. SearchDone and FilesFound,
 * set by the search, drive UpdateControls and gate the file loading.
 */
#include "scanner/DescAssistForm.h"

#include "components/FormPlacement.h"
#include "components/MediaForm.h"
#include "components/SplitterEx.h"
#include "components/WidgetUtils.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "scanner/DescAssist.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The one window DescriptionAssistantCommand creates and reuses; the destructor sets it back to
// nullptr when it is the window going away.
TDescAssistForm* DescAssistForm = nullptr;

namespace {

const QString kPlacement = QStringLiteral("DescAssistWndPos");
const QString kNoFiles = QStringLiteral("(no available description files found)");

const QString NoMasksText = QStringLiteral(
    "There are no description files to search for: their list is empty.\rAdd file names or "
    "masks (such as FILE_ID.DIZ, DESCRIPT.ION or *.NFO) in Settings, Descriptions..., under "
    "\"Search for these files in Description Assistant:\".");

// Uses the file's record when a file is given, otherwise the node's own record, and reads the
// stored description bytes as UTF-8.
QString DescriptionOf(TTreeNode* node, TFileRecord* file) {
    const TItemHeader* record = file ? file : node ? node->Data : nullptr;
    const std::string_view text = ItemDescription(record);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// A function-local static, so every window shares one callback; it stays empty until other code
// assigns it, and LoadItem then shows no icon.
std::function<QIcon(TTreeNode*, TFileRecord*)>& TDescAssistForm::ItemIcon() {
    static std::function<QIcon(TTreeNode*, TFileRecord*)> icon;
    return icon;
}

TDescAssistForm::TDescAssistForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DescAssistForm"));
    setWindowTitle(QStringLiteral("Description Assistant"));
    setProperty("HelpContext", 5020); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    IconImage = new QLabel(this);
    IconImage->setFixedSize(32, 32);
    NameLabel = new QLabel(this);
    NameLabel->setTextFormat(Qt::PlainText);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);
    RedLabel = new QLabel(QStringLiteral("Description Assistant"), this);
    RedLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    head->addWidget(IconImage);
    head->addWidget(NameLabel, 1);
    head->addWidget(RedLabel);
    layout->addLayout(head);

    Splitter = new TSplitterEx(Qt::Vertical, this);
    TopPanel = new QWidget(Splitter);
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    DescMemo = new QPlainTextEdit(TopPanel);
    DescMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DescMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    top->addWidget(DescMemo);

    BottomPanel = new QWidget(Splitter);
    auto* bottom = new QVBoxLayout(BottomPanel);
    // The grab bar's handle reaches a little into the panels: keep the
    // controls clear of it.
    bottom->setContentsMargins(0, 6, 0, 0);
    auto* files = new QHBoxLayout;
    DescLabel = new QLabel(QStringLiteral("Description files:"), BottomPanel);
    FilesCombo = new QComboBox(BottomPanel);
    FilesCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Never narrower than the line that says there is nothing to choose.
    FilesCombo->setMinimumContentsLength(int(kNoFiles.size()));
    SearchBtn = new QPushButton(QStringLiteral("Get &Files"), BottomPanel);
    ConvertCheck = new QCheckBox(QStringLiteral("ANSI Convert"), BottomPanel);
    files->addWidget(DescLabel);
    files->addWidget(FilesCombo, 1);
    files->addWidget(SearchBtn);
    files->addWidget(ConvertCheck);
    bottom->addLayout(files);
    FileMemo = new QPlainTextEdit(BottomPanel);
    FileMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    bottom->addWidget(FileMemo);
    Splitter->addWidget(TopPanel);
    Splitter->addWidget(BottomPanel);
    layout->addWidget(Splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(false);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    const QFont font = FontFromSetting(GetFontSetting(fsDescFileFont));
    DescMemo->setFont(font);
    FileMemo->setFont(font);
    Splitter->SetDragUpdate(true);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel goes through the overridden reject, the same path Esc takes, so both ask before
    // unsaved edits are dropped.
    connect(CancelBtn, &QPushButton::clicked, this, &TDescAssistForm::reject);
    connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
    // activated fires only on the user's choice, not on setCurrentIndex, which is why
    // SearchDescriptionFiles loads the first file itself; toggling the checkbox reads the chosen
    // file again with the new conversion setting.
    connect(FilesCombo, &QComboBox::activated, this, [this] { LoadDescriptionFile(); });
    connect(ConvertCheck, &QCheckBox::clicked, this, [this] { LoadDescriptionFile(); });
    // Every edit is checked against kMaxDescription.
    connect(DescMemo, &QPlainTextEdit::textChanged, this, [this] { LimitDescription(); });

    resize(560, 460);
    // The value returned is the bottom panel height the destructor saved; only a positive one is
    // used, otherwise fixed sizes apply.
    const int32_t bottomHeight = LoadFormPlacement(this, kPlacement, -1);
    if (bottomHeight > 0) {
        // The top gets what is left after 120 for the head and buttons, but the total is at least
        // twice the bottom height. With height 460 and bottom 220, the total is max(340, 440) =
        // 440, giving sizes 220/220; with bottom 100, the total is 340, giving 240/100.
        const int total = qMax(height() - 120, 2 * bottomHeight);
        Splitter->setSizes({qMax(40, total - bottomHeight), bottomHeight});
    } else {
        Splitter->setSizes({160, 220});
    }
}

TDescAssistForm::~TDescAssistForm() {
    if (DescAssistForm == this) DescAssistForm = nullptr;
    // The bottom panel's height is stored with the placement and fed back into the splitter sizes
    // by the constructor.
    SaveFormPlacement(this, kPlacement, BottomPanel->height());
}

void TDescAssistForm::LimitDescription() {
    // characterCount includes the document's closing paragraph separator, so one less is the
    // text's length; at or under kMaxDescription nothing is done.
    if (DescMemo->document()->characterCount() - 1 <= kMaxDescription) return;
    // Blocking signals keeps the setPlainText below from raising textChanged and entering this
    // method again.
    const QSignalBlocker block(DescMemo);
    QTextCursor cursor = DescMemo->textCursor();
    const int position = cursor.position();
    DescMemo->setPlainText(DescMemo->toPlainText().left(kMaxDescription));
    cursor = DescMemo->textCursor();
    // The cursor returns where it was, clamped to the new end: a paste leaving 4,100 characters
    // with the cursor at 4,100 ends with both text and cursor at 4,096.
    cursor.setPosition(qMin(position, kMaxDescription));
    DescMemo->setTextCursor(cursor);
    // Marked modified so that reject still asks before the shortened text is dropped.
    DescMemo->document()->setModified(true);
}

void TDescAssistForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The description editor takes the keyboard each time the window opens.
    DescMemo->setFocus();
}

void TDescAssistForm::LoadItem(TTreeNode* node, TFileRecord* file) {
    // A file is looked at from its folder (or disk).
    AssistNode = node ? node : file ? file->Node : nullptr;
    // The previous item's search state and files are cleared before anything is looked up, so a
    // failed lookup leaves an empty list.
    SearchDone = false;
    FilesFound = false;
    FilesCombo->clear();
    FileMemo->clear();
    NameLabel->setText(file ? QString::fromUtf8(file->Name().data(), qsizetype(file->Name().size()))
                       : node ? QString::fromStdString(node->Text())
                              : QString());
    const QIcon icon = ItemIcon() ? ItemIcon()(node, file) : QIcon();
    IconImage->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    {
        // With signals blocked, loading does not run LimitDescription, so a stored description
        // longer than kMaxDescription is shown whole until the first edit.
        const QSignalBlocker block(DescMemo);
        // Stored descriptions use CR LF; the editor gets bare line feeds, and
        // DescriptionAssistantCommand turns them back.
        DescMemo->setPlainText(DescriptionOf(node, file).replace(QLatin1String("\r\n"), "\n"));
    }
    // Only the user's edits from here on count as changes for reject.
    DescMemo->document()->setModified(false);
    AssistDrive.clear();
    // Looks the medium up with the same arguments LoadDescriptionFile uses, unlike the search
    // button's final true; the search runs right away only when a mount point came back.
    if (AssistNode) FindMediaDrive(AssistNode, AssistDrive, false, false);
    if (!AssistDrive.isEmpty()) SearchDescriptionFiles();
    UpdateControls();
}

void TDescAssistForm::UpdateControls() {
    // The search button stays enabled whatever happened, so a search can always be run again.
    SearchBtn->setEnabled(true);
    DescLabel->setEnabled(SearchDone);
    // When nothing was found the combo holds only the placeholder line and is disabled, which also
    // makes LoadDescriptionFile return early.
    FilesCombo->setEnabled(FilesFound);
}

void TDescAssistForm::SearchBtnClick() {
    if (!AssistNode) return;
    // With no masks (the default) a search finds nothing: say where they are
    // set instead of asking for the medium first.
    if (Settings().DescFileMasks.isEmpty()) {
        MessageBox(NoMasksText, QStringLiteral("Description Assistant"), TMsgIcon::Information);
        return;
    }
    // Unlike LoadItem, the last argument is true; AssistDrive is refilled, and a search follows
    // only when it is not empty.
    FindMediaDrive(AssistNode, AssistDrive, false, true);
    if (!AssistDrive.isEmpty()) SearchDescriptionFiles();
    UpdateControls();
}

void TDescAssistForm::SearchDescriptionFiles() {
    {
        // The wait window and busy state last only for the search; the scope closes before the
        // controls update and the first file is read.
        TWaitWindowGuard wait(QStringLiteral("Searching for description files..."), false, false);
        SetBusyState(QStringLiteral("Searching for description files, please wait..."), 3);
        FilesCombo->clear();
        const TSettings& s = Settings();
        const std::vector<TDescFileEntry> found = CollectDescFiles(
            AssistNode, s.DescFileMasks, s.DescSearchSubfolders, s.DescSearchDepth);
        for (const TDescFileEntry& e : found)
            FilesCombo->addItem(e.Text, QVariant::fromValue(static_cast<void*>(e.File)));
        SearchDone = true;
        FilesFound = !found.empty();
        // The placeholder has no data, so it can never be loaded.
        if (!FilesFound) FilesCombo->addItem(kNoFiles);
        // Index 0 is the first entry in CollectDescFiles's order (the earliest mask that matched),
        // or the placeholder.
        FilesCombo->setCurrentIndex(0);
        SetBusyState(QString(), 0);
    }
    UpdateControls();
    // Called directly because setCurrentIndex does not emit activated.
    LoadDescriptionFile();
}

void TDescAssistForm::LoadDescriptionFile() {
    // Cleared first so that every early return leaves the file pane empty.
    FileMemo->clear();
    // The enabled check relies on UpdateControls having run after the search.
    if (!FilesFound || !FilesCombo->isEnabled() || FilesCombo->currentIndex() < 0) return;
    auto* file = static_cast<TFileRecord*>(FilesCombo->currentData().value<void*>());
    if (!file || !AssistNode) return;
    QString drive;
    // The mount point is looked up again for each load instead of reusing AssistDrive, and nothing
    // is read when the medium is not found.
    FindMediaDrive(AssistNode, drive, false, false);
    if (drive.isEmpty()) return;
    SetBusyState(QStringLiteral("Loading description file..."), 3);
    FileMemo->setPlainText(LoadDescFileText(file, drive, ConvertCheck->isChecked()));
    SetBusyState(QString(), 0);
}

void TDescAssistForm::reject() {
    // Any answer but Yes keeps the window open with the edits.
    if (DescMemo->document()->isModified() &&
        MessageBox(QStringLiteral("Discard description changes?"), QStringLiteral("Close Form"),
                   TMsgIcon::Question, mbYes | mbNo) != mrYes)
        return;
    // The file text and list are dropped before hiding because the window is kept for the next
    // item; OK goes through accept and skips this.
    FileMemo->clear();
    FilesCombo->clear();
    QDialog::reject();
}
