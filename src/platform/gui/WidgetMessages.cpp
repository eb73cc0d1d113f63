#include "platform/gui/WidgetMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <utility>

namespace {

struct ButtonMap {
    unsigned Button;
    QMessageBox::StandardButton Standard;
    int Result;
};

const ButtonMap kButtons[] = {
    {mbOK, QMessageBox::Ok, mrOk},
    {mbYes, QMessageBox::Yes, mrYes},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNo, QMessageBox::No, mrNo},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbHelp, QMessageBox::Help, mrNone},
};

QMessageBox::Icon ToQtIcon(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The window a box or dialog belongs to: the active one, unless it is out
// of sight or a progress window; then the program's main window.
QWidget* DialogParent() {
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && !active->property(NoMessageParentProperty).toBool())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

// True while a window of the program that stays on top of the others is in
// sight: the splash during start-up, the comparison's counters.
bool OnTopWindowShown() {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    return false;
}

// A message box is as wide as its text needs; a short text under a long
// title would get a title bar too narrow for the title.
void MakeRoomForTitle(QMessageBox& box) {
    const QString title = box.windowTitle();
    QFont font = box.font();
    font.setBold(true);
    // Room for the window icon and the title bar's buttons.
    constexpr int kTitleBarExtras = 140;
    const int needed = QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtras;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

int TWidgetMessages::Show(TMessageRequest& request) {
    QString text = request.Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(ToQtIcon(request.Icon), request.Caption, text, QMessageBox::NoButton,
                    DialogParent());
    for (const auto& b : kButtons) {
        if (!(request.Buttons & b.Button)) continue;
        QPushButton* button = box.addButton(b.Standard);
        if (request.DefaultButton == b.Result) box.setDefaultButton(button);
    }
    QCheckBox* check = nullptr;
    if (!request.CheckBoxText.isEmpty()) {
        check = new QCheckBox(request.CheckBoxText, &box);
        check->setChecked(request.CheckBoxChecked);
        box.setCheckBox(check);
    }
    MakeRoomForTitle(box);
    // A box under such a window could only be answered blind.
    if (OnTopWindowShown()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    if (check) request.CheckBoxChecked = check->isChecked();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& b : kButtons)
        if ((request.Buttons & b.Button) && b.Standard == clicked) return b.Result;
    return (request.Buttons & mbCancel) ? mrCancel : mrNone;
}

bool TWidgetMessages::ShowFileDialog(TFileDialogRequest& request) {
    QFileDialog dialog(DialogParent(), request.Title, request.InitialDir, request.Filter);
    if (!request.DefaultExt.isEmpty()) dialog.setDefaultSuffix(request.DefaultExt);
    switch (request.Kind) {
    case TFileDialogKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.Multiple ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
        break;
    case TFileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case TFileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    request.FileNames = dialog.selectedFiles();
    request.FileName = request.FileNames.value(0);
    return !request.FileName.isEmpty();
}

TEventKeyState::TEventKeyState() {
    qApp->installEventFilter(this);
    // Once another window has the keyboard, the release of a key pressed
    // before may go where the program never sees it (to a window a modal one
    // blocks, or to another program): the key counts as released.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { m_escDown = false; });
    m_sincePoll.start();
}

bool TEventKeyState::EscapeDown() {
    // Pending input is looked at every 50 ms at most: a poll per sorted item
    // would cost more than the sort.
    if (m_sincePoll.elapsed() >= 50) {
        const int outer = std::exchange(m_pollLevel, QThread::currentThread()->loopLevel());
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        m_pollLevel = outer;
        m_sincePoll.restart();
    }
    return m_escDown;
}

bool TEventKeyState::Polling() const {
    return m_pollLevel >= 0 && QThread::currentThread()->loopLevel() == m_pollLevel;
}

namespace {

// Input the windows get from the user. A close request from the window
// manager reaches the widget as a spontaneous close event; the program's own
// close() does not.
bool IsUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return event->spontaneous();
    default:
        return false;
    }
}

} // namespace

bool TEventKeyState::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool polling = Polling();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (!key->isAutoRepeat()) m_escDown = type == QEvent::KeyPress;
            // Esc pressed while the work looks is the work's.
            if (polling) return true;
        }
    }
    if (!polling) return QObject::eventFilter(watched, event);
    // A shortcut is a key press on its way to a command.
    if (type == QEvent::Shortcut) return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !IsUserInput(event) ||
        widget->window()->property(InputDuringWorkProperty).toBool())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::Close) event->ignore(); // the request is refused
    return true;
}

bool TWidgetMessages::ShowFontDialog(TFontDialogRequest& request) {
    QFont asked;
    if (!request.Name.isEmpty()) asked.setFamily(request.Name);
    if (request.Height < 0) asked.setPixelSize(-request.Height);
    asked.setBold(request.Style & 1);
    asked.setItalic(request.Style & 2);
    asked.setUnderline(request.Style & 4);
    asked.setStrikeOut(request.Style & 8);
    // The dialog lists installed faces only and opens any other name as the
    // program's default face, plain: it starts instead on the face that is
    // drawn for the name (one of the same measures where there is one), in
    // the style asked for where that face has it.
    const QFontInfo drawn(asked);
    QFont initial = asked;
    initial.setFamily(drawn.family());
    QFontDialog dialog(DialogParent());
    dialog.setWindowTitle(request.Title);
    dialog.setCurrentFont(initial);
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont font = dialog.selectedFont();
    // What the user left as the dialog showed it keeps the value asked for,
    // so that a font that is not installed, or a style that its stand-in
    // lacks, is not lost when only the size changes.
    if (request.Name.isEmpty() || font.family() != shown.family()) request.Name = font.family();
    if (request.Height >= 0 || font.pointSize() != shown.pointSize()) {
        const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        request.Height = -pixels;
    }
    unsigned style = request.Style & 3u;
    if (font.bold() != shown.bold()) style = (style & ~1u) | (font.bold() ? 1u : 0u);
    if (font.italic() != shown.italic()) style = (style & ~2u) | (font.italic() ? 2u : 0u);
    request.Style = style | (font.underline() ? 4u : 0u) | (font.strikeOut() ? 8u : 0u);
    return true;
}

bool TWidgetMessages::ShowColorDialog(TColorDialogRequest& request) {
    const QColor color =
        QColorDialog::getColor(QColor(QRgb(request.Rgb)), DialogParent(), request.Title);
    if (!color.isValid()) return false;
    request.Rgb = color.rgb() & 0xFFFFFFu;
    return true;
}
