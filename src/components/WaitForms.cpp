#include "components/WaitForms.h"

#include "components/DiskAnimation.h"
#include "components/UserElsewhere.h"
#include "platform/MessageService.h"
#include "platform/gui/WidgetMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

TWaitForm* WaitForm = nullptr;
TWaitUpdateForm* WaitUpdateForm = nullptr;

namespace {

QPointer<QWidget> g_mainWindow;
TBusyStateHook g_busyHook;

constexpr Qt::WindowFlags kProgressWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Rounded percentage of done against total; a total of 0 (or less) is 0 %.
int Percent(float done, float total) {
    if (!(total > 0)) return 0;
    const double percent = std::round(double(done) / double(total) * 100.0);
    if (!(percent > 0)) return 0;
    return percent > 100 ? 100 : int(percent);
}

} // namespace

void SetWaitMainWindow(QWidget* window) {
    g_mainWindow = window;
}

QWidget* WaitMainWindow() {
    if (g_mainWindow) return g_mainWindow;
    QWidget* active = QApplication::activeWindow();
    if (active == WaitForm || active == WaitUpdateForm) return nullptr;
    return active;
}

void SetBusyStateHook(TBusyStateHook hook) {
    g_busyHook = std::move(hook);
}

// ---- TWindowDisabler ----

void TWindowDisabler::DisableOthers(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isWindow() || !w->isEnabled()) continue;
        // The other progress window stays usable (it is never both).
        if (w == WaitForm || w == WaitUpdateForm) continue;
        w->setEnabled(false);
        m_disabled.emplace_back(w);
    }
}

void TWindowDisabler::Restore() {
    for (const QPointer<QWidget>& w : m_disabled)
        if (w) w->setEnabled(true);
    m_disabled.clear();
}

void CenterOnMainWindow(QWidget* window) {
    QWidget* main = WaitMainWindow();
    if (!main || main == window) return;
    const QRect m = main->frameGeometry();
    const QSize own = window->frameGeometry().size();
    window->move(m.left() + (m.width() - own.width()) / 2,
                 m.top() + (m.height() - own.height()) / 2);
}

// ---- TActivationReturn ----

void TActivationReturn::Remember(const QWidget* progress) {
    UserInAnotherProgram(); // follows the user from here at the latest
    QWidget* active = QApplication::activeWindow();
    if (!active || active == progress || !active->isVisible() ||
        active->property(NoMessageParentProperty).toBool())
        active = WaitMainWindow();
    m_window = active != progress ? active : nullptr;
}

void TActivationReturn::GiveBack(const QWidget* progress) const {
    // The keyboard stays in the program the user went to.
    if (UserInAnotherProgram()) return;
    QWidget* window = m_window;
    // Closed during the work (a dialog that started it): the main window.
    if (!window || !window->isVisible()) window = WaitMainWindow();
    if (!window || window == progress || !window->isVisible() || !window->isEnabled() ||
        window->isMinimized())
        return;
    // A window of the program that is in sight and active keeps the keys.
    QWidget* active = QApplication::activeWindow();
    if (active && active != progress && active->isVisible()) return;
    // A modal window other than the one to return to is in the way.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal != progress && modal->isVisible()) return;
    window->activateWindow();
}

// ---- TWaitForm ----

TWaitForm::TWaitForm() : QWidget(nullptr, kProgressWindowFlags) {
    setObjectName(QStringLiteral("WaitForm"));
    setWindowTitle(QCoreApplication::applicationName());
    setAttribute(Qt::WA_DeleteOnClose, false);
    FramePanel = new QFrame(this);
    FramePanel->setFrameShape(QFrame::Panel);
    FramePanel->setFrameShadow(QFrame::Raised);
    WaitLabel = new QLabel(this);
    WaitLabel->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    connect(CancelBtn, &QPushButton::clicked, this, &TWaitForm::CancelBtnClick);
    setFixedSize(kWidth, kFullHeight);
    m_fullHeight = height();
    setProperty(NoMessageParentProperty, true);
    // Modal like the dialog it may be shown over (the report dialog runs
    // exports and prints under it): a window that is not would be blocked
    // by that dialog, kept under it by the window manager, its Cancel dead.
    setWindowModality(Qt::ApplicationModal);
    setProperty(InputDuringWorkProperty, true);
    qApp->installEventFilter(this);
    m_returnTo.Remember(this);
}

TWaitForm::~TWaitForm() {
    qApp->removeEventFilter(this);
    m_disabled.Restore();
    if (WaitForm == this) WaitForm = nullptr;
}

void TWaitForm::Setup(const QString& text, bool withProgress, bool withCancel) {
    m_hiddenByProgram = false;
    Cancelled = false;
    OnCancel = nullptr;
    m_progressSum = 0;
    WaitLabel->setText(text);
    ProgressBar->setValue(0);
    ProgressBar->setVisible(withProgress);
    CancelBtn->setVisible(withCancel);

    const int h = withCancel ? m_fullHeight : m_fullHeight - kButtonHeight - 4;
    setFixedSize(kWidth, h);
    FramePanel->setGeometry(4, 4, kWidth - 8, h - 8);
    ProgressBar->setGeometry(16, kBarTop, kWidth - 32, 16);
    CancelBtn->setGeometry((kWidth - 80) / 2, kButtonTop, 80, kButtonHeight);

    const int labelHeight = WaitLabel->fontMetrics().height() * (text.count(u'\n') + 1);
    int top;
    if (withProgress)
        top = (kBarTop - 5 - labelHeight) / 2 + 5;
    else if (withCancel)
        top = (kButtonTop - 5 - labelHeight) / 2 + 5;
    else
        top = (h - labelHeight) / 2;
    WaitLabel->setGeometry(12, top, kWidth - 24, labelHeight);
}

void TWaitForm::Dispose() {
    m_disposed = true;
    m_steppedAside = false;
    m_modalsOver.clear();
    m_disabled.Restore();
    hide();
    m_returnTo.GiveBack(this);
    deleteLater();
}

void TWaitForm::SetText(const QString& text) {
    WaitLabel->setText(text);
    WaitLabel->repaint();
}

void TWaitForm::AdvanceProgress(float delta) {
    m_progressSum += delta;
    ProgressBar->setValue(Percent(m_progressSum, m_progressMax));
    QCoreApplication::processEvents();
}

void TWaitForm::HideByProgram() {
    m_hiddenByProgram = true;
    hide();
    // A message box follows: the other windows must answer while the wait
    // window is out of sight. The next show disables them again.
    m_disabled.Restore();
}

void TWaitForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_hiddenByProgram) CenterOnMainWindow(this);
    m_disabled.Restore();
    m_disabled.DisableOthers(this);
    m_hiddenByProgram = false;
}

void TWaitForm::closeEvent(QCloseEvent* event) {
    // Only the program closes it (CloseWaitWindow), never a close request.
    event->ignore();
}

void TWaitForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Out of sight, it must not keep the program disabled.
    if (!event->spontaneous()) m_disabled.Restore();
}

bool TWaitForm::eventFilter(QObject* watched, QEvent* event) {
    // A message box over the wait window would hide the wait window's title
    // and text and leave an empty frame around the box: the wait window
    // steps out of sight while modal windows are shown and comes back after.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || window == this || !window->isWindow() || !window->isModal()) return false;
    if (type == QEvent::Show) {
        if (isVisible()) {
            m_steppedAside = true;
            hide();
        }
        if (m_steppedAside) {
            m_modalsOver.emplace_back(window);
            // The box belongs to a window that must take its input.
            m_disabled.Restore();
        }
        return false;
    }
    std::erase_if(m_modalsOver, [window](const QPointer<QWidget>& w) { return !w || w == window; });
    if (m_steppedAside && m_modalsOver.empty()) {
        // The other windows wait again at once. The window itself comes back
        // only once the work lets events through: work that ends as its box
        // closes would otherwise show it for a moment and close it, and a
        // window manager may hand the keyboard to that window after the
        // program has closed it, leaving no window of the program with keys
        // that work until a click.
        if (!m_hiddenByProgram && !m_disposed) m_disabled.DisableOthers(this);
        QMetaObject::invokeMethod(this, &TWaitForm::ComeBack, Qt::QueuedConnection);
    }
    return false;
}

void TWaitForm::ComeBack() {
    if (!m_steppedAside || !m_modalsOver.empty()) return;
    m_steppedAside = false;
    if (!m_hiddenByProgram && !m_disposed) show();
}

void TWaitForm::CancelBtnClick() {
    Cancelled = true;
    WaitLabel->setText(QStringLiteral("Canceled..."));
    WaitLabel->repaint();
    if (OnCancel) OnCancel();
}

// ---- TWaitUpdateForm ----

namespace {

// A one-line label that keeps its whole text and shows it elided in the
// middle, so a deep path shows its start and its last folders.
class TMiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

} // namespace

TWaitUpdateForm::TWaitUpdateForm() : QWidget(nullptr, kProgressWindowFlags) {
    setObjectName(QStringLiteral("WaitUpdateForm"));
    setWindowTitle(QCoreApplication::applicationName());
    setProperty(InputDuringWorkProperty, true);
    TopLabel = new QLabel(QStringLiteral("Scanning disk, please wait..."), this);
    BottomLabel = new QLabel(QStringLiteral("Reading folder:"), this);
    DirLabel = new TMiddleElidedLabel(this);
    DirLabel->setTextFormat(Qt::PlainText);
    DirLabel->setMinimumWidth(300);
    DirLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    DescFoundLabel = new QLabel(this);
    Animation = new TDiskAnimation(TDiskAnimation::akScan, this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ButtonCancel = new QPushButton(tr("Cancel"), this);
    connect(ButtonCancel, &QPushButton::clicked, this, &TWaitUpdateForm::ButtonCancelClick);
    m_returnTo.Remember(this);

    auto* top = new QHBoxLayout;
    top->addWidget(Animation);
    auto* texts = new QVBoxLayout;
    texts->addWidget(TopLabel);
    texts->addWidget(BottomLabel);
    texts->addWidget(DirLabel);
    texts->addWidget(DescFoundLabel);
    top->addLayout(texts, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();
    main->addLayout(buttons);
    setFixedWidth(420);
    Animation->Start();
}

TWaitUpdateForm::~TWaitUpdateForm() {
    m_disabled.Restore();
    if (WaitUpdateForm == this) WaitUpdateForm = nullptr;
}

void TWaitUpdateForm::Dispose() {
    m_disabled.Restore();
    Animation->Stop();
    hide();
    m_returnTo.GiveBack(this);
    deleteLater();
}

void TWaitUpdateForm::AdvanceProgress(float delta) {
    ProgressDone += delta;
    ProgressBar->setValue(Percent(ProgressDone, ProgressTotal));
    QCoreApplication::processEvents();
}

void TWaitUpdateForm::ShowProgressBar(bool determinate) {
    ProgressBar->setRange(0, determinate ? 100 : 0);
    ProgressBar->setValue(0);
    ProgressBar->show();
}

void TWaitUpdateForm::SetPosition(int percent) {
    if (ProgressBar->maximum() == 0) ProgressBar->setRange(0, 100);
    ProgressBar->setValue(qBound(0, percent, 100));
    ProgressBar->repaint();
}

void TWaitUpdateForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    adjustSize();
    CenterOnMainWindow(this);
    m_disabled.Restore();
    m_disabled.DisableOthers(this);
}

void TWaitUpdateForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) m_disabled.Restore();
}

void TWaitUpdateForm::closeEvent(QCloseEvent* event) {
    // A close request means the same as Cancel; the program frees it.
    event->ignore();
    ButtonCancelClick();
}

void TWaitUpdateForm::ButtonCancelClick() {
    if (ScanCancelled) return;
    if (MessageBox(QStringLiteral("Do you really want to abort disk scan?"),
                   QStringLiteral("Abort Disk Scan"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    ScanCancelled = true;
    if (OnScanCancel) OnScanCancel();
}

// ---- The seam ----

void TWidgetWaitUI::ShowWaitWindow(const QString& text, bool withProgress, bool withCancel) {
    if (!WaitForm) WaitForm = new TWaitForm;
    WaitForm->Setup(text, withProgress, withCancel);
    WaitForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWidgetWaitUI::SetWaitProgressMax(double maximum) {
    if (WaitForm) WaitForm->SetProgressMax(float(maximum));
}

void TWidgetWaitUI::AdvanceWaitProgress(double delta) {
    if (WaitForm) WaitForm->AdvanceProgress(float(delta));
}

bool TWidgetWaitUI::WaitCancelled() const {
    return WaitForm && WaitForm->Cancelled;
}

void TWidgetWaitUI::ResetWaitCancelled() {
    if (WaitForm) WaitForm->Cancelled = false;
}

void TWidgetWaitUI::HideWaitByProgram() {
    if (WaitForm) WaitForm->HideByProgram();
}

void TWidgetWaitUI::CloseWaitWindow() {
    if (TWaitForm* form = std::exchange(WaitForm, nullptr)) form->Dispose();
}

void TWidgetWaitUI::SetWaitText(const QString& text) {
    if (WaitForm) WaitForm->SetText(text);
}

void TWidgetWaitUI::ShowWaitUpdate() {
    if (!WaitUpdateForm) WaitUpdateForm = new TWaitUpdateForm;
    WaitUpdateForm->ScanCancelled = false;
    WaitUpdateForm->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWidgetWaitUI::CloseWaitUpdate() {
    if (TWaitUpdateForm* form = std::exchange(WaitUpdateForm, nullptr)) form->Dispose();
}

void TWidgetWaitUI::SetScanTopText(const QString& text) {
    if (WaitUpdateForm) WaitUpdateForm->TopLabel->setText(text);
}

void TWidgetWaitUI::SetScanBottomText(const QString& text) {
    if (WaitUpdateForm) WaitUpdateForm->BottomLabel->setText(text);
}

void TWidgetWaitUI::SetScanDirText(const QString& text) {
    if (WaitUpdateForm) WaitUpdateForm->DirLabel->setText(text);
}

void TWidgetWaitUI::SetScanDescFoundText(const QString& text) {
    if (WaitUpdateForm) WaitUpdateForm->DescFoundLabel->setText(text);
}

void TWidgetWaitUI::SetScanProgressTotal(double total) {
    if (WaitUpdateForm) WaitUpdateForm->ProgressTotal = float(total);
}

void TWidgetWaitUI::AdvanceScanProgress(double delta) {
    if (WaitUpdateForm) WaitUpdateForm->AdvanceProgress(float(delta));
}

void TWidgetWaitUI::SetScanProgressPosition(int percent) {
    if (WaitUpdateForm) WaitUpdateForm->SetPosition(percent);
}

void TWidgetWaitUI::ShowScanProgressBar(bool determinate) {
    if (WaitUpdateForm) WaitUpdateForm->ShowProgressBar(determinate);
}

bool TWidgetWaitUI::ScanCancelRequested() const {
    return WaitUpdateForm && WaitUpdateForm->ScanCancelled;
}

void TWidgetWaitUI::SetBusyState(const QString& text, int flags) {
    const bool wantCursor = flags != 0 && (flags & 1);
    if (wantCursor && !m_busyCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!wantCursor && m_busyCursor)
        QApplication::restoreOverrideCursor();
    m_busyCursor = wantCursor;
    if (g_busyHook) g_busyHook(text, flags);
}

void TWidgetWaitUI::ProcessMessages() {
    QCoreApplication::processEvents();
}

void InstallWaitWindows() {
    static TWidgetWaitUI ui;
    SetWaitUI(&ui);
    UserInAnotherProgram(); // follows the user from the start
}
