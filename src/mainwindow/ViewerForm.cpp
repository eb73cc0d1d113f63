/*
 * A modal text viewer for one file on a medium. ShowTextViewer builds a TViewerForm on its stack,
 * points the global ViewerForm at it and calls ViewFile, which checks that the file exists, asks
 * before reading more than SizeLimit bytes, reads the bytes and fills the edit from ReadRtf's runs
 * or from ViewerPlainText's decoded text. The window then runs in its own event loop until
 * closeEvent emits Closed; Escape, from the window or through the edit's event filter, and File >
 * Exit both close it. The font is read from the fsViewerFont setting, which Set Font writes before
 * ApplyViewerFont reads it again.
 */
#include "mainwindow/ViewerForm.h"

#include "components/FormPlacement.h"
#include "components/WidgetUtils.h"
#include "core/DescFiles.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/RtfReader.h"
#include "platform/MediaNames.h"
#include "platform/MessageService.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextEdit>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The open viewer or null; the destructor clears it only while it still points at the form being
// destroyed.
TViewerForm* ViewerForm = nullptr;
// 64 shifted left by 20 is 67108864 bytes; a larger file is offered only in part.
qint64 TViewerForm::SizeLimit = qint64(64) << 20;

namespace {

// Shows a document of runs; one format change per run, not per character.
void FillRichText(QTextEdit* edit, const std::vector<TRtfRun>& runs) {
    QTextDocument* document = edit->document();
    document->clear();
    QTextCursor cursor(document);
    // All insertions are grouped as one edit of the document.
    cursor.beginEditBlock();
    // Each run starts from a fresh format set from its three flags, so no style carries over from
    // the run before.
    for (const TRtfRun& run : runs) {
        QTextCharFormat format;
        format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.Italic);
        format.setFontUnderline(run.Underline);
        // A paragraph break is a block; the rest is inserted as it is.
        const QStringList paragraphs = run.Text.split(QLatin1Char('\n'));
        // Example: "a\nb" gives "a", a new block, then "b"; a trailing "\n" gives an empty last
        // piece, so only the block is added.
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) cursor.insertBlock();
            if (!paragraphs[i].isEmpty()) cursor.insertText(paragraphs[i], format);
        }
    }
    cursor.endEditBlock();
}

QString MegaBytes(qint64 bytes) {
    return FormatSize(double(bytes));
}

} // namespace

// NFO and DIZ files go through DecodeDescText; any other file is tried as UTF-8 and, if any
// sequence is invalid, the whole file is decoded again as windows-1252.
QString ViewerPlainText(const QByteArray& bytes, const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    QString text;
    if (suffix.compare(QLatin1String("NFO"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("DIZ"), Qt::CaseInsensitive) == 0) {
        text = DecodeDescText(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            QStringDecoder ansi("windows-1252", QStringDecoder::Flag::Stateless);
            text = ansi.decode(bytes);
        }
    }
    // Binary files are shown, never refused: what cannot be shown becomes a
    // replacement character.
    QChar* data = text.data();
    // Example: NUL or ESC (0x1B) becomes U+FFFD, while tab, LF, CR and form feed stay; every
    // character from 0x20 up is kept.
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
            data[i] = QChar(0xFFFD);
    }
    return text;
}

TViewerForm::TViewerForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ViewerForm"));
    setWindowTitle(QStringLiteral("ASCII Viewer"));
    // Closing only hides the form: it lives on ShowTextViewer's stack, and that scope destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    RichEdit = new QTextEdit(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setReadOnly(true);
    // Read-only, but with a caret that the keys move as in any editor:
    // Ctrl+End and Ctrl+Home go to the end and the start of the text. Without
    // it only the scroll bar moves, and End stops where the layout of a long
    // text, which goes on in the background, has got to.
    RichEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit->setAcceptRichText(true);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets eventFilter see Escape before the edit handles the key.
    RichEdit->installEventFilter(this);
    setCentralWidget(RichEdit);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    MenuWordWrap =
        options->addAction(QStringLiteral("&Word Wrap"), this, [this] { WordWrapClick(); });
    MenuWordWrap->setCheckable(true);
    MenuSetFont =
        options->addAction(QStringLiteral("Set &Font..."), this, [this] { SetFontClick(); });
    MenuHelp = menuBar()->addAction(QStringLiteral("&Help"), this, [] {
        if (MainWindowHooks().ShowHelpContext) MainWindowHooks().ShowHelpContext(22);
    });
    // Help exists only once the help window does.
    MenuHelp->setEnabled(bool(MainWindowHooks().ShowHelpContext));

    // A default size, which the saved placement loaded next may replace.
    resize(640, 480);
    ApplyViewerFont();
    LoadFormPlacement(this, QStringLiteral("ViewerWndPos"));
}

TViewerForm::~TViewerForm() {
    if (ViewerForm == this) ViewerForm = nullptr;
}

void TViewerForm::ApplyViewerFont() {
    // Updates are off while the font changes, so the edit repaints once.
    RichEdit->setUpdatesEnabled(false);
    RichEdit->setFont(FontFromSetting(GetFontSetting(fsViewerFont)));
    RichEdit->setUpdatesEnabled(true);
}

bool TViewerForm::ViewFile(const QString& path) {
    RichEdit->clear();
    // Opened by the bytes the medium names it by, which need not be UTF-8.
    const std::string bytes = MediaPathBytes(path);
    struct stat st;
    // lstat checks the entry itself, so a symlink whose target is gone still passes this check.
    if (::lstat(bytes.c_str(), &st) != 0) {
        MessageBox(QStringLiteral("Sorry, selected file does not exist any more on the media.\r"
                                  "Please update data for this media."),
                   QStringLiteral("File not found"), TMsgIcon::Warning);
        return false;
    }
    qint64 limit = -1;
    // stat follows links; when it fails the size is 0, no prompt is shown and the open below
    // reports the error.
    const qint64 size = ::stat(bytes.c_str(), &st) == 0 ? qint64(st.st_size) : 0;
    // Example: a 100 MiB file asks; Yes sets limit to 64 MiB, and any other answer returns false
    // with the title unchanged.
    if (size > SizeLimit) {
        const int answer =
            MessageBox(QStringLiteral("The file is %1 large.\rShow only its first %2?")
                           .arg(MegaBytes(size), MegaBytes(SizeLimit)),
                       QStringLiteral("Large file"), TMsgIcon::Question, mbYesNo);
        if (answer != mrYes) return false;
        limit = SizeLimit;
    }

    setWindowTitle(QStringLiteral("ASCII Viewer - ") + path);
    // The wait window stays up until the function returns.
    TWaitWindowGuard wait(QStringLiteral("Opening file to view..."), false, false);
    SetBusyState(QStringLiteral("Opening file in ASCII viewer, please wait"), 3);
    QFile file;
    QByteArray content;
    // open() takes the raw path bytes, and QFile wraps the descriptor.
    const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
    bool readOk = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // errno is read right after open() fails, before any other call can change it.
    const QString openError = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
    // Once QFile has opened the descriptor, AutoCloseHandle closes it; only when QFile refuses is
    // it closed here.
    if (fd >= 0 && !readOk) ::close(fd);
    if (readOk) {
        // read(limit) returns at most limit bytes; a read error is taken from the file's state.
        content = limit >= 0 ? file.read(limit) : file.readAll();
        readOk = file.error() == QFileDevice::NoError;
    }
    if (!readOk) {
        SetBusyState(QString(), 0);
        // open()'s error is shown when the descriptor failed, otherwise QFile's.
        MessageBox(QStringLiteral("Cannot read %1:\r%2")
                       .arg(path, openError.isEmpty() ? file.errorString() : openError),
                   QStringLiteral("File not found"), TMsgIcon::Warning);
        return false;
    }
    // Only the suffix chooses RTF; the content is not examined.
    const bool rtf =
        QFileInfo(path).suffix().compare(QLatin1String("RTF"), Qt::CaseInsensitive) == 0;
    RichEdit->setUpdatesEnabled(false);
    if (rtf) {
        FillRichText(RichEdit, ReadRtf(content));
    } else {
        QString text = ViewerPlainText(content, path);
        RichEdit->setPlainText(text);
    }
    // The note on the cut is appended as a block of its own after the text shown.
    if (limit >= 0) {
        QTextCursor cursor(RichEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("[Only the first %1 of %2 are shown.]")
                              .arg(MegaBytes(limit), MegaBytes(size)));
    }
    // The caret goes to the start, so the view opens at the top.
    RichEdit->moveCursor(QTextCursor::Start);
    RichEdit->setUpdatesEnabled(true);
    SetBusyState(QString(), 0);
    return true;
}

void TViewerForm::WordWrapClick() {
    // Toggles between no wrap and wrapping at the edit's width; the menu check follows the new
    // mode.
    const bool wrap = RichEdit->lineWrapMode() == QTextEdit::NoWrap;
    RichEdit->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    MenuWordWrap->setChecked(wrap);
}

void TViewerForm::SetFontClick() {
    const TFontSetting current = GetFontSetting(fsViewerFont);
    TFontDialogRequest request;
    // With no stored name the dialog opens on the family the edit shows now.
    request.Name = current.Name.isEmpty() ? RichEdit->font().family() : current.Name;
    request.Height = current.Height;
    request.Style = current.Style;
    // Cancelling leaves the stored setting untouched.
    if (!Messages().ShowFontDialog(request)) return;
    TFontSetting& slot = SettingsStore().Edit().FontSlots[fsViewerFont];
    slot.Name = request.Name;
    slot.Height = request.Height;
    slot.Style = uint8_t(request.Style);
    // The slot is marked custom before ApplyViewerFont reads it back through GetFontSetting.
    slot.UseCustom = 1;
    ApplyViewerFont();
}

void TViewerForm::closeEvent(QCloseEvent* event) {
    // Placement is saved even if the close is then refused; Closed, which ends ShowTextViewer's
    // loop, is emitted only when it is accepted.
    SaveFormPlacement(this, QStringLiteral("ViewerWndPos"), -1);
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}

void TViewerForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TViewerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RichEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        // Consumes Escape so the edit does not handle it as well.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ShowTextViewer(const QString& path) {
    // The control that had the focus gets it back once the viewer is gone:
    // the window it belongs to would otherwise hand it to its first control.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    {
        // When ViewFile fails, the return destroys the form at once and the focus is not restored.
        TViewerForm viewer(QApplication::activeWindow());
        ViewerForm = &viewer;
        if (!viewer.ViewFile(path)) return false;
        // Shown modally: the window has a menu bar, so it is a main window
        // run in its own loop until it closes.
        viewer.setWindowModality(Qt::ApplicationModal);
        viewer.show();
        QEventLoop loop;
        QObject::connect(&viewer, &TViewerForm::Closed, &loop, &QEventLoop::quit);
        // Blocks until Closed; leaving the scope then destroys the viewer, and its destructor
        // clears ViewerForm.
        loop.exec();
    }
    // The pointer is null if the focused widget was deleted while the viewer ran.
    if (focus) {
        focus->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
    return true;
}
