/*
 * The print preview window of a report: a tool panel for paging, zoom, print and close, a
 * TQRPreview that shows the pages, and a status bar of three panels. While the report is produced,
 * pages arrive one by one through PageAvailable; the first one closes the wait window and shows
 * this window maximized, and each one adds an entry to the page box. GenerationFinished enables
 * Print once there are pages. Closing during production cancels the report and hides the window,
 * and CloseTimer keeps retrying until Generating() is false; only then are the pages cleared,
 * once, and ReleasedSignal emitted.
 */
#include "results/PreviewForm.h"

#include "components/SmallControls.h"
#include "components/Toolbars.h"
#include "core/WaitWindow.h"
#include "results/QRForm.h"
#include "results/ReportGenForm.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Set by the constructor; the destructor clears it only while it still points to that form.
TPreviewForm* PreviewForm = nullptr;

// Zoom percentages in the order the zoom box lists them, so a box index is an index into this
// array; ZoomStep relies on that.
const int TPreviewForm::ZoomSteps[18] = {10,  20,  30,  40,  50,  60,  70,  80,  90,
                                         100, 110, 120, 130, 140, 150, 200, 250, 300};

namespace {

// Typed zooms are clamped to 1..300, so the 9999 that the validator's four digits allow becomes
// 300.
constexpr int MaxTypedZoom = 300;

// The program's own glyph is named after the button unless glyph names
// another (one the main toolbar shares).
QToolButton* ToolButton(const char* name, const QString& hint, const char* icon, QWidget* parent,
                        const QString& caption = {}, const char* glyph = nullptr) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(ToolbarButtonIcon(icon, glyph ? glyph : name));
    if (!caption.isEmpty()) {
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        // Without a caption the hint is also the button's text, which shows only where the style
        // shows text.
        button->setText(hint);
    }
    button->setAutoRaise(true);
    // The buttons take no focus, so keys stay with the preview or the boxes, whose filters pass
    // them to HandleKey.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TPreviewForm::TPreviewForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setProperty("HelpContext", 11051); // F1 and What's This: the manual's topic
    // Closing never deletes the window: closeEvent ignores the close and CloseClick only hides, so
    // the form can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ToolPanel"));
    auto* tools = new QHBoxLayout(panel);
    tools->setContentsMargins(4, 2, 4, 2);
    BtnFirstPage =
        ToolButton("BtnFirstPage", QStringLiteral("Go to First Page"), "go-first", panel);
    BtnPrevPage = ToolButton("BtnPrevPage", QStringLiteral("Previous Page"), "go-previous", panel);
    // Tag is the step the Previous/Next handler adds to the current page: -1 here, +1 for Next.
    BtnPrevPage->setProperty("Tag", -1);
    BtnNextPage = ToolButton("BtnNextPage", QStringLiteral("Next Page"), "go-next", panel);
    BtnNextPage->setProperty("Tag", 1);
    BtnLastPage = ToolButton("BtnLastPage", QStringLiteral("Go to Last Page"), "go-last", panel);
    PageCombo = new QComboBox(panel);
    PageCombo->setObjectName(QStringLiteral("PageCombo"));
    PageCombo->setToolTip(QStringLiteral("Go to Page..."));
    PageCombo->setMinimumContentsLength(5);
    BtnZoomPage =
        ToolButton("BtnZoomPage", QStringLiteral("Zoom to Whole Page"), "zoom-fit-best", panel);
    BtnZoom100 = ToolButton("BtnZoom100", QStringLiteral("Zoom to 100%"), "zoom-original", panel);
    BtnZoomWidth =
        ToolButton("BtnZoomWidth", QStringLiteral("Zoom to Full Width"), "zoom-fit-width", panel);
    ZoomCombo = new QComboBox(panel);
    ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
    ZoomCombo->setToolTip(QStringLiteral("Custom Zoom"));
    ZoomCombo->setEditable(true);
    ZoomCombo->setInsertPolicy(QComboBox::NoInsert);
    // Box index i shows ZoomSteps[i].
    for (int step : ZoomSteps)
        ZoomCombo->addItem(QString::number(step) + u'%');
    // Only a number, optionally followed by the per-cent sign, can be typed.
    ZoomCombo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*[0-9]{0,4}\\s*%?\\s*")), ZoomCombo));
    ZoomCombo->setMinimumContentsLength(6);
    BtnPrint = ToolButton("BtnPrint", QStringLiteral("Print Report"), "document-print", panel,
                          QStringLiteral("Print"), "ButtonPrint");
    BtnFullScreen =
        ToolButton("BtnFullScreen", QStringLiteral("Full Screen"), "view-fullscreen", panel);
    BtnFullScreen->setCheckable(true);
    BtnClose = ToolButton("BtnClose", QStringLiteral("Close Preview"), "window-close", panel,
                          QStringLiteral("Close"));
    for (QWidget* w : std::initializer_list<QWidget*>{BtnFirstPage, BtnPrevPage, PageCombo,
                                                      BtnNextPage, BtnLastPage})
        tools->addWidget(w);
    tools->addSpacing(12);
    for (QWidget* w :
         std::initializer_list<QWidget*>{BtnZoomPage, BtnZoom100, BtnZoomWidth, ZoomCombo})
        tools->addWidget(w);
    tools->addSpacing(12);
    tools->addWidget(BtnPrint);
    tools->addWidget(BtnFullScreen);
    tools->addStretch();
    tools->addWidget(BtnClose);

    QRPreview = new TQRPreview(this);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    // Panel 0 shows the page total, panel 1 the current page, and panel 2, which takes the spare
    // width, transient status such as "Generating page".
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(i < 2 ? 120 : 200);
        StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(QRPreview, 1);
    layout->addWidget(StatusBar);

    MakeFormLimits(this, TLimitedWindow::Preview);
    // Polls every 100 ms after a close during production, and closes for good once Generating()
    // turns false.
    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(100);
    connect(CloseTimer, &QTimer::timeout, this, [this] {
        if (!Generating()) CloseClick();
    });

    connect(BtnFirstPage, &QToolButton::clicked, this, [this] { GotoPage(1); });
    // The page box gets one item per page that arrives, so its count is the last page number.
    connect(BtnLastPage, &QToolButton::clicked, this, [this] { GotoPage(PageCombo->count()); });
    for (QToolButton* b : {BtnPrevPage, BtnNextPage})
        connect(b, &QToolButton::clicked, this,
                [this, b] { GotoPage(QRPreview->PageNumber() + b->property("Tag").toInt()); });
    connect(PageCombo, &QComboBox::activated, this, [this](int index) { GotoPage(index + 1); });
    // The zoom buttons scroll to the top before applying their zoom, then bring the zoom box in
    // line with the result.
    auto zoom = [this](auto apply) {
        QRPreview->verticalScrollBar()->setValue(0);
        apply();
        UpdateZoomCombo();
    };
    connect(BtnZoomPage, &QToolButton::clicked, this,
            [=, this] { zoom([this] { QRPreview->ZoomToFit(); }); });
    connect(BtnZoom100, &QToolButton::clicked, this,
            [=, this] { zoom([this] { QRPreview->SetZoom(100); }); });
    connect(BtnZoomWidth, &QToolButton::clicked, this,
            [=, this] { zoom([this] { QRPreview->ZoomToWidth(); }); });
    connect(ZoomCombo, &QComboBox::activated, this, [this] { ZoomTyped(); });
    connect(QRPreview, &TQRPreview::PageClicked, this,
            [this](Qt::MouseButton button) { ZoomStep(button == Qt::LeftButton ? 1 : -1); });
    connect(BtnPrint, &QToolButton::clicked, this, [this] { PrintClick(); });
    connect(BtnFullScreen, &QToolButton::toggled, this, [this](bool on) { SetFullScreen(on); });
    connect(BtnClose, &QToolButton::clicked, this, [this] { CloseClick(); });

    // The window's keys reach it wherever the focus is but in the zoom box,
    // which keeps its editing keys (and gives Enter to the zoom).
    QRPreview->installEventFilter(this);
    // Keys can land on the preview, its viewport or the page widget inside it, so each one is
    // filtered.
    QRPreview->viewport()->installEventFilter(this);
    QRPreview->widget()->installEventFilter(this);
    PageCombo->installEventFilter(this);
    // Keys typed into the zoom box reach the box first, which hands them on
    // to its editor without passing any filter of the editor.
    ZoomCombo->installEventFilter(this);
    ZoomCombo->lineEdit()->installEventFilter(this);

    // Print stays off until GenerationFinished sees at least one page.
    BtnPrint->setEnabled(false);
    UpdatePageInfo();
    QRPreview->SetZoom(100);
    UpdateZoomCombo();
    PreviewForm = this;
}

TPreviewForm::~TPreviewForm() {
    CloseTimer->stop();
    QRPreview->Clear();
    if (PreviewForm == this) PreviewForm = nullptr;
}

bool TPreviewForm::Generating() const {
    // After GenerationFinished this stays false even if the report still reports Busy.
    return Report && Report->Busy() && !m_finished;
}

void TPreviewForm::PageAvailable(const TQRPageStart& page) {
    // Once the pages are cleared and released, late pages are dropped.
    if (m_released) return;
    QRPreview->AddPage(page);
    // The first page closes the wait window and shows the window, unless the user has already
    // closed it.
    if (page.PageNumber == 1 || PageCount == 0) {
        CloseWaitWindow();
        if (!m_closing) showMaximized();
    }
    ++PageCount;
    PageCombo->addItem(QString::number(PageCount));
    UpdatePageInfo();
}

void TPreviewForm::GenerationFinished() {
    m_finished = true;
    BtnPrint->setEnabled(QRPreview->PageCount() > 0);
    StatusPanels[2]->clear();
}

void TPreviewForm::UpdatePageInfo() {
    const int current = QRPreview->PageNumber();
    StatusPanels[0]->setText(QStringLiteral("Total pages: ") + QString::number(PageCount));
    StatusPanels[1]->setText(QStringLiteral("Page: ") + QString::number(current));
    PageCombo->setCurrentIndex(current - 1);
    // For example, on page 1 of 3, First and Previous are disabled and Next and Last are enabled.
    BtnFirstPage->setEnabled(current > 1);
    BtnPrevPage->setEnabled(current > 1);
    BtnNextPage->setEnabled(current < PageCombo->count());
    BtnLastPage->setEnabled(current < PageCombo->count());
}

void TPreviewForm::GotoPage(int page) {
    // Pages outside 1..PageCount are ignored, so Previous on page 1 does nothing.
    if (page < 1 || page > QRPreview->PageCount()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatusPanels[2]->setText(QStringLiteral("Generating page ") + QString::number(page));
    // Repaints now so the status is visible before the page switch, which can be slow; updates
    // stay off until the switch is done.
    StatusPanels[2]->repaint();
    setUpdatesEnabled(false);
    QRPreview->SetPageNumber(page);
    UpdatePageInfo();
    StatusPanels[2]->clear();
    QApplication::restoreOverrideCursor();
    setUpdatesEnabled(true);
}

void TPreviewForm::UpdateZoomCombo() {
    const int zoom = QRPreview->Zoom();
    int index = 0;
    // The index is the last step not above the zoom. A zoom of 175 selects 150 (index 14) but
    // shows "175%", so ZoomStep then goes to 200 or 140; a zoom below 10 selects index 0.
    for (int i = 0; i < int(std::size(ZoomSteps)); ++i)
        if (ZoomSteps[i] <= zoom) index = i;
    ZoomCombo->setCurrentIndex(index);
    ZoomCombo->setEditText(QString::number(zoom) + u'%');
}

void TPreviewForm::ResetScroll() {
    QRPreview->verticalScrollBar()->setValue(0);
}

void TPreviewForm::ZoomTyped() {
    QString text = ZoomCombo->currentText().trimmed();
    // An empty box keeps the current zoom.
    if (text.isEmpty()) text = QString::number(QRPreview->Zoom());
    if (text.endsWith(u'%')) text.chop(1);
    bool ok = false;
    // The trailing % is chopped and the text trimmed: " 85 % " gives 85. A lone "%" leaves an
    // empty string, which fails toInt and restores the shown zoom.
    int zoom = text.trimmed().toInt(&ok);
    if (!ok) { // the validator lets nothing else in; keep the zoom shown
        UpdateZoomCombo();
        return;
    }
    // 0 becomes 1.
    zoom = std::clamp(zoom, 1, MaxTypedZoom);
    QRPreview->SetZoom(zoom);
    ResetScroll();
    UpdateZoomCombo();
    // Selected so the next typing replaces the whole value.
    ZoomCombo->lineEdit()->selectAll();
}

void TPreviewForm::ZoomStep(int delta) {
    const int index = ZoomCombo->currentIndex() + delta;
    // Moves to the neighbouring step in the box; at either end nothing happens.
    if (index < 0 || index >= ZoomCombo->count()) return;
    QRPreview->SetZoom(ZoomSteps[index]);
    UpdateZoomCombo();
}

void TPreviewForm::SetFullScreen(bool on) {
    setUpdatesEnabled(false);
    if (on) {
        // The state and normal geometry are saved before going full screen, so leaving restores
        // the size and then maximizes again if the window was maximized.
        m_savedState = windowState();
        m_savedGeometry = normalGeometry();
        showFullScreen();
    } else {
        showNormal();
        if (m_savedGeometry.isValid()) setGeometry(m_savedGeometry);
        if (m_savedState & Qt::WindowMaximized) showMaximized();
    }
    setUpdatesEnabled(true);
}

void TPreviewForm::CloseClick() {
    // During production the window only hides and cancels; it stays unreleased until the timer
    // sees Generating() false and calls back here.
    if (Generating()) {
        // Production stops first; the timer closes the window for good
        // once the report writer has let go.
        if (Report) Report->CancelReport();
        CloseTimer->start();
        if (ReportGenForm) ReportGenForm->ComeBack();
        m_closing = true;
        hide();
        return;
    }
    CloseTimer->stop();
    m_closing = true;
    hide();
    // The m_released guard makes repeated closes clear the pages and emit ReleasedSignal only
    // once.
    if (!m_released) {
        m_released = true;
        QRPreview->Clear();
        emit ReleasedSignal();
    }
}

void TPreviewForm::PrintClick() {
    // Guards the P key and the button alike: nothing happens without a report or before Print is
    // enabled.
    if (!BtnPrint->isEnabled() || !Report) return;
    // The report runs again onto the printer, as the dialog's Print runs it.
    // The pages shown are recorded pictures: played onto a printer they are
    // scaled by its resolution once more, and the print dialog may choose
    // another paper than the one they were laid out on.
    Report->PrintReport(this);
}

void TPreviewForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window again stops a pending close retry, so the timer cannot hide the reopened
    // window.
    CloseTimer->stop();
    UpdateZoomCombo();
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
    // The window's close box acts as the Close button.
    event->ignore();
    CloseClick();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // After a resize the preview reapplies its fit, and the zoom box then shows whatever zoom
    // results.
    QRPreview->ReapplyFit();
    UpdateZoomCombo();
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are routed; other events take the base path.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // In the zoom box, Enter applies the typed zoom, and Esc and PageUp/PageDown go to the window.
    if (watched == ZoomCombo || watched == ZoomCombo->lineEdit()) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ZoomTyped();
            return true; // swallowed
        }
        // Paging and Esc act on the window; the rest edits the zoom.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown)
            return HandleKey(key);
        return false;
    }
    // On the other watched widgets, keys HandleKey takes are consumed and the rest pass on.
    return HandleKey(key) || QWidget::eventFilter(watched, event);
}

void TPreviewForm::keyPressEvent(QKeyEvent* event) {
    // Keys sent to the window itself take the same table.
    if (!HandleKey(event)) QWidget::keyPressEvent(event);
}

bool TPreviewForm::HandleKey(QKeyEvent* event) {
    QScrollBar* v = QRPreview->verticalScrollBar();
    QScrollBar* h = QRPreview->horizontalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The view scrolls only when the vertical bar is visible and has a range.
    const bool scrolls = v->isVisible() && v->maximum() > v->minimum();
    switch (event->key()) {
    case Qt::Key_Escape:
        CloseClick();
        return true;
    case Qt::Key_PageUp:
        // Ctrl+PageUp goes to the first page. Plain PageUp scrolls up a screen until the top and
        // then turns to the previous page; PageDown mirrors this toward the end.
        if (ctrl) {
            if (BtnFirstPage->isEnabled()) BtnFirstPage->click();
        } else if (scrolls && v->value() > v->minimum()) {
            v->setValue(v->value() - v->pageStep());
        } else if (BtnPrevPage->isEnabled()) {
            BtnPrevPage->click();
        }
        return true;
    case Qt::Key_PageDown:
        if (ctrl) {
            if (BtnLastPage->isEnabled()) BtnLastPage->click();
        } else if (scrolls && v->value() < v->maximum()) {
            v->setValue(v->value() + v->pageStep());
        } else if (BtnNextPage->isEnabled()) {
            BtnNextPage->click();
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The step is a fiftieth of the range, at least 1: a range of 1000 scrolls by 20.
        const int step = std::max(1, (v->maximum() - v->minimum()) / 50);
        v->setValue(v->value() + (event->key() == Qt::Key_Up ? -step : step));
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = std::max(1, (h->maximum() - h->minimum()) / 50);
        h->setValue(h->value() + (event->key() == Qt::Key_Left ? -step : step));
        return true;
    }
    case Qt::Key_Home:
        v->setValue(v->minimum());
        return true;
    case Qt::Key_End:
        v->setValue(v->maximum());
        return true;
    case Qt::Key_P:
        // The key is consumed even when Print is disabled.
        if (BtnPrint->isEnabled()) PrintClick();
        return true;
    default:
        return false;
    }
}
