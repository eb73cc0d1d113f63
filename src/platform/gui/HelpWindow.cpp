/*
 * Shows the manual's pages in one help window that the whole program shares. HelpPageFor turns a
 * context id into a "qrc:/help/" URL. ShowHelpContext makes the window on first use and keeps it
 * in a QPointer. Closing only hides the window, so the same window and its back and forward
 * history come back on the next call. Each page change goes through the sourceChanged handler,
 * which adds room below the page, scrolls to the URL's anchor and sets the title. QuitHelp frees
 * the window at the end.
 */
#include "platform/gui/HelpWindow.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolBar>
#include <QUrl>

#include <map>

namespace {

// A QPointer empties itself when the window is deleted, so HelpWindow() returns nullptr after
// QuitHelp and ShowHelpContext would make a new window.
QPointer<THelpWindow> Window;

// The page used for any context id missing from the table in HelpPageFor.
const char* const ContentsPage = "index.html";

} // namespace

// Several ids may share one page and anchor. For example, 5016 gives
// "qrc:/help/items.html#launch", and an id not in the table, such as 4242, gives
// "qrc:/help/index.html".
QString HelpPageFor(int context) {
    // Context ids of the windows and of the main toolbar's buttons.
    static const std::map<int, const char*> pages = {
        {1, "index.html"},
        {5000, "catalogs.html#new"},
        {5001, "catalogs.html#open"},
        {5002, "catalogs.html#save"},
        {5006, "reports.html"},
        {5010, "search.html"},
        {5012, "userlist.html"},
        {5013, "browsing.html#back"},
        {5014, "items.html#folder"},
        {5015, "items.html#view"},
        {5016, "items.html#launch"},
        {5017, "items.html#extract"},
        {5018, "items.html#userlist"},
        {5019, "items.html#categories"},
        {5020, "items.html#description"},
        {5021, "items.html#properties"},
        {5022, "browsing.html#sort"},
        {5023, "browsing.html#sort"},
        {5024, "browsing.html#styles"},
        {5028, "adddisk.html"},
        {5029, "compare.html"},
        {5037, "help.html"},
        {22, "viewer.html"},
        {10000, "adddisk.html"},
        {10001, "adddisk.html#name"},
        {10002, "adddisk.html#catalog"},
        {10003, "adddisk.html#virtual"},
        {10004, "adddisk.html#archives"},
        {10005, "adddisk.html#descriptions"},
        {10006, "adddisk.html#descriptions"},
        {10007, "adddisk.html#descriptions"},
        {10008, "adddisk.html#descriptions"},
        {10009, "adddisk.html#keep"},
        {10010, "adddisk.html#descriptions"},
        {10011, "adddisk.html#default"},
        {10012, "adddisk.html#advanced"},
        {10013, "adddisk.html#advanced"},
        {10014, "adddisk.html#scan"},
        {10015, "adddisk.html#scan"},
        {10016, "adddisk.html#drive"},
        {10017, "adddisk.html#status"},
        {10018, "adddisk.html#eject"},
        {10019, "adddisk.html#archives"},
        {10020, "adddisk.html#archives"},
        {10404, "compare.html#check"},
        {10503, "settings.html#descriptions"},
        {10504, "settings.html#descriptions"},
        {10602, "settings.html#autoload"},
        {10603, "settings.html#autoload"},
        {10405, "compare.html#check"},
        {10400, "compare.html#check"},
        {10706, "tools.html#categories"},
        // The dialogs, and the pages of the settings dialog.
        {11000, "settings.html"},
        {11001, "settings.html#interface"},
        {11002, "settings.html#general"},
        {11003, "settings.html#toolbar"},
        {11004, "settings.html#fonts"},
        {11005, "settings.html#diskimage"},
        {11006, "settings.html#archives"},
        {11007, "settings.html#descriptions"},
        {11008, "settings.html#autoload"},
        {11010, "settings.html#wizard"},
        {11020, "items.html#advanced"},
        {11030, "tools.html#manager"},
        {11031, "catalogs.html#names"},
        {11040, "tools.html#categories"},
        {11050, "reports.html#settings"},
        {11051, "reports.html#preview"},
        {11060, "tools.html#columns"},
        {11070, "tools.html#import"},
        {11071, "tools.html#export"},
        {11080, "adddisk.html#serial"},
        {11081, "adddisk.html#chooser"},
        {11082, "adddisk.html#folder"},
        {11090, "items.html#media"},
        {11100, "help.html#about"},
        {11101, "help.html#tips"},
    };
    const auto it = pages.find(context);
    return QStringLiteral("qrc:/help/") +
           QString::fromLatin1(it == pages.end() ? ContentsPage : it->second);
}

THelpWindow::THelpWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Help"));
    // Closing hides the window instead of deleting it, so Window stays valid and the browser keeps
    // its history.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_browser = new QTextBrowser(this);
    // A link outside the manual, such as https or mailto, is handed to the desktop instead of
    // loading in the browser.
    m_browser->setOpenExternalLinks(true);
    // Lets a relative link such as "items.html#view" resolve inside the help resource folder.
    m_browser->setSearchPaths({QStringLiteral(":/help")});
    setCentralWidget(m_browser);

    auto* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    QAction* contents = bar->addAction(QStringLiteral("Contents"), this,
                                       [this] { m_browser->setSource(QUrl(HelpPageFor(1))); });
    contents->setObjectName(QStringLiteral("HelpContents"));
    QAction* back = bar->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
    QAction* forward = bar->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    // Both buttons start disabled and then follow the browser's history signals, so they are only
    // enabled when there is a page to go to.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        // Room below the page's end, so that a section near it can be
        // brought to the top of the window as every other one is.
        QTextFrame* root = m_browser->document()->rootFrame();
        QTextFrameFormat format = root->frameFormat();
        // The margin is the viewport's height. It is only ever raised, never made smaller.
        const int room = m_browser->viewport()->height();
        if (format.bottomMargin() < room) {
            format.setBottomMargin(room);
            root->setFrameFormat(format);
        }
        // The scroll comes after the margin is added; without that room, an anchor near the end of
        // the page could not reach the top of the window.
        if (url.hasFragment()) m_browser->scrollToAnchor(url.fragment());
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help")
                                       : QStringLiteral("Help - ") + title);
    });
    resize(560, 480);
}

// The page is set before the window is shown. raise and activateWindow bring a window that is
// already open to the front, above the window that asked for help.
void THelpWindow::ShowContext(int context) {
    m_browser->setSource(QUrl(HelpPageFor(context)));
    show();
    raise();
    activateWindow();
}

void THelpWindow::keyPressEvent(QKeyEvent* event) {
    // Only a plain Esc closes the window; Esc with any modifier goes on to QMainWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

QString THelpWindow::CurrentPage() const {
    // The full URL, including any anchor, as HelpPageFor builds it.
    return m_browser->source().toString();
}

THelpWindow* HelpWindow() {
    return Window;
}

void ShowHelpContext(int context) {
    // The window is made without a parent, so it is a top-level window of its own and is not
    // closed or deleted along with any other window.
    if (!Window) Window = new THelpWindow();
    Window->ShowContext(context);
}

void QuitHelp() {
    // When no window was ever made, this deletes a null pointer, which does nothing.
    delete Window;
}
