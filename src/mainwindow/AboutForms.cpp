/*
 * Builds the small windows that sit around the main window and hands them to the main window
 * through the hooks that InstallAboutWindows fills. The splash and the shutting-down notice live
 * in the globals SplashForm and CloseAppForm. Both are shown through ShowPainted, because the
 * event loop is held right after they appear. The splash clears its global when it closes, so
 * later progress texts are dropped. The tip and about dialogs are built on the stack for each
 * modal run. The about box fills itself from the kernel-version and memory helpers here, and a
 * timer refreshes the memory figures while it is shown.
 */
#include "mainwindow/AboutForms.h"

#include "core/Utils.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"
#include "platform/Seams.h"
#include "platform/Shell.h"
#include "platform/gui/WindowPlaces.h"
#include "resources/ProgramImages.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

// Set by ShowSplash and cleared by the splash itself when it closes or is destroyed, so a non-null
// value means a live splash.
TSplashForm* SplashForm = nullptr;
// Made on first use by the shutting-down hook and reused after that; FreeCloseAppForm deletes it.
TCloseAppForm* CloseAppForm = nullptr;

namespace {

// The size of the card drawn when the logo picture cannot be loaded.
constexpr int kLogoWidth = 400;
constexpr int kLogoHeight = 260;
// The message band takes the colour of this row of the logo.
constexpr int kBandSourceRow = 229;
// The band starts at row 234 and is 19 rows high, so it ends at row 253; on a shorter picture it
// is moved up so it stays inside.
constexpr int kBandHeight = 19;
constexpr int kBandTop = 234;

QPixmap LogoPixmap() {
    QPixmap logo(QString::fromLatin1(LogoResource));
    if (logo.isNull()) {
        // Without the picture (no SVG support) a plain navy card stands in.
        logo = QPixmap(kLogoWidth, kLogoHeight);
        logo.fill(QColor(0x14, 0x2a, 0x4d));
    }
    return logo;
}

// The longest wait for the window system to show the splash or the
// shutting-down notice.
constexpr qint64 ExposeWaitMs = 500;

// Shows a window that stands while the event loop is held (start-up, the
// exit) and paints it before returning. The window system shows a new
// window after a round trip through the window manager: until then nothing
// drawn reaches the screen, and with the loop held next, the window would
// stay unpainted for its whole life. Waits (briefly) until it can be seen.
void ShowPainted(QWidget* window) {
    window->show();
    QElapsedTimer waited;
    waited.start();
    // Polls in 2 ms sleeps and handles only non-input events, so no click or key reaches other
    // windows during the wait. After 500 ms it gives up and paints anyway, which bounds the delay
    // when the window never becomes exposed.
    while (!window->windowHandle()->isExposed() && waited.elapsed() < ExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    // repaint paints at once instead of queueing. The processEvents after it lets the painted
    // frame reach the window system before the caller holds the loop.
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString ProgramName() {
    return QStringLiteral("Cartovane? 1.0 RC1");
}

} // namespace

// ---------------------------------------------------------------------------
// Link label

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    SetTextColor(Qt::blue);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    // The menu is a child of the label and goes with it; its one action copies the visible
    // caption, not the URL.
    m_popup = new QMenu(this);
    m_popup->addAction(QStringLiteral("Copy"), this, [this] { CopyCaption(); });
}

void TUrlLabel::SetTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QString TUrlLabel::Target() const {
    // Example: a URL of "  " with a caption of " help " gives "help"; any non-blank URL is chosen
    // over the caption.
    const QString url = URL.trimmed();
    return url.isEmpty() ? text().trimmed() : url;
}

bool TUrlLabel::OpenTarget() {
    const QString target = Target();
    if (target.isEmpty()) return false;
    if (ShellService().OpenTarget(target)) return true;
    // The failure message tells mail links from web links; for a mail link, mid(7) drops the seven
    // characters of "mailto:" so only the part after the scheme is shown.
    const bool mail = target.startsWith(u"mailto:", Qt::CaseInsensitive);
    MessageBox(mail ? QStringLiteral("No e-mail program could be started to write to ") +
                          target.mid(7) + u'.'
                    : QStringLiteral("No web browser could be started to open ") + target + u'.',
               QStringLiteral("Can't open link"), TMsgIcon::Information);
    return false;
}

void TUrlLabel::CopyCaption() {
    QApplication::clipboard()->setText(text());
}

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The colour before the press is saved so the release puts back whatever colour the label
        // had, not a fixed blue.
        m_savedColor = palette().color(QPalette::WindowText);
        SetTextColor(PressedColor);
        m_pressed = true;
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
    // m_pressed pairs this release with a press on this label. The link opens only when the button
    // is released inside the label, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        SetTextColor(m_savedColor);
        if (rect().contains(event->position().toPoint())) OpenTarget();
    }
    QLabel::mouseReleaseEvent(event);
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* event) {
    m_popup->popup(event->globalPos());
}

// ---------------------------------------------------------------------------
// Splash

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    // Closing the splash deletes it, and the destructor then clears SplashForm.
    setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap logo = LogoPixmap();
    // The window takes the logo's size, whether that is the picture or the 400 by 260 card.
    setFixedSize(logo.size());

    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setPixmap(logo);
    SplashImage->setGeometry(QRect(QPoint(0, 0), logo.size()));

    // The band behind the message is the logo's row 229 drawn down 19 rows,
    // so the text sits on a clean strip of the picture's own colour.
    const QImage image = logo.toImage();
    QPixmap band(logo.width(), kBandHeight);
    {
        QPainter painter(&band);
        // Clamping keeps the copied row inside a picture shorter than 230 rows; that one row is
        // drawn 19 times, once per band row.
        const int row = std::min(kBandSourceRow, image.height() - 1);
        const QImage line = image.copy(0, row, image.width(), 1);
        for (int y = 0; y < kBandHeight; ++y)
            painter.drawImage(0, y, line);
    }
    MessageImage = new QLabel(this);
    MessageImage->setPixmap(band);
    // Placed at row 234 unless that would run past the picture's bottom, in which case it sits
    // flush with the bottom.
    MessageImage->setGeometry(0, std::min(kBandTop, logo.height() - kBandHeight), logo.width(),
                              kBandHeight);

    MessageLabel = new QLabel(QStringLiteral("Initializing..."), this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    // The text takes the band's rectangle, inset by 12 pixels on the left and on the right.
    MessageLabel->setGeometry(MessageImage->geometry().adjusted(12, 0, -12, 0));
    QPalette p = MessageLabel->palette();
    p.setColor(QPalette::WindowText, QColor(0xdd, 0xe6, 0xf4));
    MessageLabel->setPalette(p);

    SplashTimer = new QTimer(this);
    // Ticks every 3500 ms; each tick only checks whether start-up has reported "Done.".
    SplashTimer->setInterval(DefaultInterval);
    connect(SplashTimer, &QTimer::timeout, this, [this] { SplashTimerTimer(); });
    SplashTimer->start();

    // Centred on the primary screen's available area; with no screen, the window stays where the
    // system places it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TSplashForm::~TSplashForm() {
    // Keeps the global from pointing at a deleted form, whichever way the form is destroyed.
    if (SplashForm == this) SplashForm = nullptr;
}

void TSplashForm::SetMessage(const QString& text) {
    MessageLabel->setText(text);
    // Start-up is over: the splash steps aside at once (it stays on top of
    // everything) and is freed at its next tick.
    if (text == QLatin1String("Done."))
        hide();
    else if (isVisible())
        MessageLabel->repaint();
}

void TSplashForm::SplashTimerTimer() {
    // Ticks before "Done." do nothing, so the splash stays up however long start-up takes.
    if (MessageLabel->text() != QLatin1String("Done.")) return;
    SplashTimer->stop();
    if (SplashForm == this) SplashForm = nullptr;
    close(); // deletes itself
}

void TSplashForm::mousePressEvent(QMouseEvent* event) {
    // Closes at once once start-up has finished.
    SplashTimer->setInterval(1);
    QWidget::mousePressEvent(event);
}

void ShowSplash() {
    // Only one splash exists at a time; a call while one is up does nothing.
    if (SplashForm) return;
    SplashForm = new TSplashForm;
    ShowPainted(SplashForm);
}

// ---------------------------------------------------------------------------
// Tips

QString TTipsDialog::TipText(int tip) {
    static const char* const tips[TipCount] = {
        "You can adjust size of buttons in a toolbar. Have a look in the program settings and "
        "resize them to fit your screen best.",
        "Toolbar can be dragged away to become floating, or docked to any side of the main "
        "window. Just click it by the edge and drag it to a new location.",
        "Most commands can be accessed faster if you right-click on an item.",
        "Catalogs can be autoloaded when program starts up. If you work constantly with the same "
        "catalogs every time, it may be a good idea to list them in the autoload settings.",
        "User list can help you collect items of interest in one place. Use searching or just "
        "select item to add in the main window and add it to user list. User list is most "
        "commonly used as a source for report generator.",
        "Fonts in all major windows can be adjusted to fit your needs. You can select new fonts "
        "specially for Cartovane? in the settings menu.",
        "Disks or catalogs can easily be renamed if you select them in main window and after a "
        "while click them again - just like in a file manager.",
        "You can quickly get selected item's properties if you click on the status bar.",
        "While in details view, you can quickly sort data by any column, just by clicking on the "
        "column header.",
        "You can customize columns layout when data is displayed in the details mode. Just "
        "right-click on column header, or select \"View / Columns Setup\" from main menu.",
    };
    // Tip numbers are 1-based: tip 1 is tips[0] and tip 10 is tips[9]. Any number outside 1 to
    // TipCount gives an empty string.
    if (tip < 1 || tip > TipCount) return QString();
    return QString::fromLatin1(tips[tip - 1]);
}

TTipsDialog::TTipsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TipsDialog"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setProperty("HelpContext", 11101); // F1 and What's This: the manual's topic

    auto* header = new QLabel(QStringLiteral("Welcome to Cartovane?"));
    QFont big = header->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    header->setFont(big);

    auto* bulb = new QLabel;
    bulb->setPixmap(QIcon(QString::fromLatin1(TipBulbResource)).pixmap(25, 32));
    bulb->setFixedSize(25, 32);
    auto* didYouKnow = new QLabel(QStringLiteral("Did you know..."));
    QFont bold = didYouKnow->font();
    bold.setBold(true);
    didYouKnow->setFont(bold);

    TipLabel = new QLabel;
    TipLabel->setObjectName(QStringLiteral("TipLabel"));
    TipLabel->setWordWrap(true);
    TipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TipLabel->setMinimumSize(320, 90);

    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette pp = panel->palette();
    // The tip panel is filled with the palette's base colour, the one behind text fields, so it
    // stands apart from the dialog's background.
    pp.setColor(QPalette::Window, pp.color(QPalette::Base));
    panel->setPalette(pp);
    auto* panelLayout = new QGridLayout(panel);
    panelLayout->addWidget(bulb, 0, 0, Qt::AlignTop);
    panelLayout->addWidget(didYouKnow, 0, 1);
    panelLayout->addWidget(TipLabel, 1, 1);
    panelLayout->setColumnStretch(1, 1);

    ShowOnStartup =
        new QCheckBox(QStringLiteral("Show these tips the next time you start program"));
    ShowOnStartup->setObjectName(QStringLiteral("ShowOnStartup"));

    auto* next = new QPushButton(QStringLiteral("&Next Tip"));
    next->setObjectName(QStringLiteral("NextTipButton"));
    auto* previous = new QPushButton(QStringLiteral("&Previous Tip"));
    previous->setObjectName(QStringLiteral("PreviousTipButton"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { NextTipClick(); });
    connect(previous, &QPushButton::clicked, this, [this] { PreviousTipClick(); });
    // Close ends the dialog with result 2; the hook that runs the dialog reads the check box, not
    // this result.
    connect(close, &QPushButton::clicked, this, [this] { done(2); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(previous);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* left = new QVBoxLayout;
    left->addWidget(header);
    left->addWidget(panel, 1);
    left->addWidget(ShowOnStartup);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    MakeFixedSize(this);
}

void TTipsDialog::ShowTip(int tip) {
    // Clamps any number into 1 to TipCount, so ShowTip(0) shows tip 1 and ShowTip(99) shows tip
    // 10.
    CurrentTip = std::clamp(tip, 1, TipCount);
    TipLabel->setText(TipText(CurrentTip));
}

void TTipsDialog::NextTipClick() {
    // Wraps around: Next after tip 10 shows tip 1, and Previous before tip 1 shows tip 10.
    ShowTip(CurrentTip >= TipCount ? 1 : CurrentTip + 1);
}

void TTipsDialog::PreviousTipClick() {
    ShowTip(CurrentTip <= 1 ? TipCount : CurrentTip - 1);
}

void TTipsDialog::showEvent(QShowEvent* event) {
    ShowOnStartup->setEnabled(true);
    // bounded(TipCount) yields 0 to 9, so adding 1 picks a tip from 1 to 10 each time the dialog
    // is shown.
    ShowTip(int(QRandomGenerator::global()->bounded(TipCount)) + 1);
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------
// About

QString FormatOsVersion(int major, int minor, const QString& build) {
    // The minor number is padded to two digits: (6, 1, "") gives "Version 6.01", and a non-empty
    // build is added after a dot.
    QString text = QStringLiteral("Version %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
    if (!build.isEmpty()) text += QLatin1Char('.') + build;
    return text;
}

QString SystemVersionText() {
    // "6.1.0-25-amd64": major, minor and the rest as the build.
    const QString kernel = QSysInfo::kernelVersion();
    // The optional third group takes everything after the "." or "-" that follows the minor
    // number. A kernel string without two leading numbers is shown as it is, after "Version ".
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:[.-](.*))?$"));
    const QRegularExpressionMatch match = pattern.match(kernel);
    if (!match.hasMatch()) return QStringLiteral("Version ") + kernel;
    // "6.1.0-25-amd64" yields 6, 1 and "0-25-amd64", so the text reads "Version 6.01.0-25-amd64".
    return FormatOsVersion(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3));
}

TSystemMemory ReadSystemMemory(const QString& meminfoPath) {
    TSystemMemory memory;
    QFile file(meminfoPath);
    // An unreadable file leaves every figure at 0, which the header documents as unknown.
    if (!file.open(QIODevice::ReadOnly)) return memory;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, such as the empty one after the final newline, are skipped.
        if (colon < 0) continue;
        const QByteArray key = line.left(colon);
        // Values are in kB.
        const double value = line.mid(colon + 1).trimmed().split(' ').value(0).toDouble() * 1024;
        if (key == "MemTotal")
            memory.Total = value;
        else if (key == "MemAvailable")
            memory.Available = value;
        else if (key == "SwapTotal")
            memory.SwapTotal = value;
        else if (key == "SwapFree")
            memory.SwapFree = value;
    }
    return memory;
}

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Cartovane? v1.0 RC1"));
    setProperty("HelpContext", 11100); // F1 and What's This: the manual's topic

    auto* logo = new QLabel;
    logo->setPixmap(LogoPixmap());

    ProgramLabel = new QLabel;
    ProgramLabel->setObjectName(QStringLiteral("ProgramLabel"));
    QFont bold = ProgramLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ProgramLabel->setFont(bold);

    auto* system = new QGroupBox(QStringLiteral("System Info"));
    OSName = new QLabel;
    OSVersion = new QLabel;
    FreePhysical = new QLabel;
    PageFile = new QLabel;
    MyUsage = new QLabel;
    for (QLabel* figure : {FreePhysical, PageFile, MyUsage})
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* grid = new QGridLayout(system);
    grid->addWidget(OSName, 0, 0, 1, 2);
    grid->addWidget(OSVersion, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Free Physical Mem:")), 2, 0);
    grid->addWidget(FreePhysical, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Page File Usage:")), 3, 0);
    grid->addWidget(PageFile, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Used by Cartovane?:")), 4, 0);
    grid->addWidget(MyUsage, 4, 1);

    auto* contact = new QGroupBox(QStringLiteral("Contact information:"));
    EMailLabel = new TUrlLabel;
    EMailLabel->setText(QStringLiteral("support@vantorelle.example"));
    EMailLabel->URL = QStringLiteral("mailto:support@vantorelle.example");
    WebLabel = new TUrlLabel;
    WebLabel->setText(QStringLiteral("www.vantorelle.example/cartovane"));
    WebLabel->URL = QStringLiteral("https://www.vantorelle.example/cartovane");
    auto* contactGrid = new QGridLayout(contact);
    contactGrid->addWidget(new QLabel(QStringLiteral("E-Mail:")), 0, 0);
    contactGrid->addWidget(EMailLabel, 0, 1);
    contactGrid->addWidget(new QLabel(QStringLiteral("WWW:")), 1, 0);
    contactGrid->addWidget(WebLabel, 1, 1);
    contactGrid->setColumnStretch(1, 1);

    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });

    auto* right = new QVBoxLayout;
    right->addWidget(ProgramLabel);
    right->addWidget(system);
    right->addWidget(contact);
    right->addStretch();
    right->addWidget(ok, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(logo, 0, Qt::AlignTop);
    layout->addLayout(right, 1);

    MemoryTimer = new QTimer(this);
    // Refreshes the memory figures every half second. The timer starts only in showEvent, so
    // building the dialog reads nothing by itself.
    MemoryTimer->setInterval(500);
    connect(MemoryTimer, &QTimer::timeout, this, [this] { UpdateMemoryFigures(); });
    MakeFixedSize(this);
}

void TAboutDlg::UpdateMemoryFigures() {
    const TSystemMemory memory = ReadSystemMemory();
    // When Total is 0 (unknown), the percentage shows 0 rather than dividing by zero; 4 GiB
    // available of 16 GiB gives 25.
    const int percent = memory.Total > 0 ? int(memory.Available * 100 / memory.Total) : 0;
    FreePhysical->setText(FormatSize(memory.Available) + QStringLiteral(" (%1%)").arg(percent));
    // Swap in use is total minus free, held at 0 or above.
    PageFile->setText(FormatSize(std::max(0.0, memory.SwapTotal - memory.SwapFree)));
    // The program's own usage comes from its heap meter, not from the system file.
    MyUsage->setText(FormatSize(double(HeapMeter().BytesInUse())));
}

void TAboutDlg::showEvent(QShowEvent* event) {
    // The texts are filled when the dialog is shown, not when it is built, so each showing reads
    // fresh system data.
    ProgramLabel->setText(ProgramName());
    OSName->setText(QSysInfo::prettyProductName());
    OSVersion->setText(SystemVersionText());
    UpdateMemoryFigures();
    MemoryTimer->start();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------
// Shutting-down notice

TCloseAppForm::TCloseAppForm() : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("CloseAppForm"));
    setWindowTitle(QStringLiteral("Cartovane?"));
    // Shown while the main window closes: it must not keep the program
    // running once the main window is gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QString::fromLatin1(ProgramIconResource)).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    auto* text = new QLabel(QStringLiteral("Cartovane? is shutting down..."));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    layout->setContentsMargins(16, 12, 24, 12);
    layout->setSpacing(14);
}

void FreeCloseAppForm() {
    // Deleting nullptr does nothing, so this may be called whether or not the notice was ever
    // shown. Clearing the global makes the hook build a new form if it runs again.
    delete CloseAppForm;
    CloseAppForm = nullptr;
}

// ---------------------------------------------------------------------------

void InstallAboutWindows() {
    TMainWindowHooks& hooks = MainWindowHooks();
    hooks.SplashText = [](const QString& text) {
        // Progress texts that arrive after the splash is gone are dropped.
        if (SplashForm) SplashForm->SetMessage(text);
    };
    hooks.ShowTipOfDay = [] {
        // The dialog lives on the stack for its modal run, parented to whatever window is active
        // at that moment.
        TTipsDialog tips(QApplication::activeWindow());
        tips.ShowOnStartup->setChecked(Settings().ShowTipsAtStartup);
        tips.exec();
        // The setting is written through Edit only when the check box was changed, so closing the
        // dialog unchanged leaves the store untouched.
        if (tips.ShowOnStartup->isChecked() != Settings().ShowTipsAtStartup)
            SettingsStore().Edit().ShowTipsAtStartup = tips.ShowOnStartup->isChecked();
    };
    hooks.ShowAbout = [] {
        TAboutDlg about(QApplication::activeWindow());
        about.exec();
    };
    hooks.ShowShuttingDownNotice = [] {
        if (!CloseAppForm) CloseAppForm = new TCloseAppForm;
        // Sized to its contents before centring, so the centre is taken from the final size.
        CloseAppForm->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            CloseAppForm->move(screen->availableGeometry().center() -
                               CloseAppForm->rect().center());
        // Painted before the slow part of the exit begins; it stays up
        // until its end.
        ShowPainted(CloseAppForm);
    };
}
