#include "components/WindowOwners.h"

#include "components/UserElsewhere.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The windows whose owner is tracked: those the user opens and closes.
// Popups, hints, the splash and tool windows (floating toolbars, the wait
// windows) come and go without taking the focus.
bool Tracked(const QWidget* w) {
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool Usable(const QWidget* w) {
    return w && w->isVisible() && w->isEnabled();
}

} // namespace

Qt::WindowFlags OwnedWindowFlags() {
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}

void SetStayOnTop(QWidget* window, bool on) {
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    QWindow* handle = window->windowHandle();
    if (!handle) {
        window->setWindowFlags(flags);
        return;
    }
    // Through the widget, a change of a shown window's flags hides it and
    // shows it again: the focus tracking takes it for closed and opened, and
    // the window manager places and activates it anew. The hint goes to the
    // window as it stands; the widget keeps the same flags for later.
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void BringToFront(QWidget* window) {
    if (!window || !window->isVisible()) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

TWindowOwners::TWindowOwners(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    UserInAnotherProgram(); // follows the user from here
}

TWindowOwners::~TWindowOwners() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TWindowOwners::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Destroy) ||
        !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (type == QEvent::Destroy) {
        m_entries.remove(w);
    } else if (Tracked(w) && !event->spontaneous()) {
        // (A window the window manager minimises or restores is neither
        // opened nor closed.)
        if (type == QEvent::Show)
            Shown(w);
        else
            Hidden(w);
    }
    return false;
}

void TWindowOwners::Shown(QWidget* window) {
    // The show event comes before the window system is asked to show the
    // window: what is set on its window handle here holds for this showing.
    QWidget* owner = QApplication::activeWindow();
    // A window that opens as another closes (a dialog that asks for the
    // next one) finds no active window yet: it belongs where that one did.
    if (!Usable(owner) || owner == window || window->isAncestorOf(owner)) owner = m_lastOwner;
    if (!Usable(owner) || owner == window || window->isAncestorOf(owner)) {
        m_entries.remove(window);
        return;
    }
    TEntry entry;
    entry.Owner = owner;
    QWidget* focus = QApplication::focusWidget();
    entry.Focus = focus && focus->window() == owner ? focus : owner->focusWidget();
    m_entries.insert(window, entry);
    // A modal window is shown on behalf of the window it was opened from,
    // whichever window made it: the window manager keeps it above that one.
    if (window->isModal() && window->windowHandle() && owner->windowHandle())
        window->windowHandle()->setTransientParent(owner->windowHandle());
}

void TWindowOwners::Hidden(QWidget* window) {
    const auto it = m_entries.find(window);
    if (it == m_entries.end()) return;
    const TEntry entry = *it;
    m_entries.erase(it);
    QWidget* owner = entry.Owner;
    // An owner that is gone or hidden (the program closing) takes nothing.
    if (!Usable(owner) || !owner->window()->isVisible()) return;
    QWidget* focus = entry.Focus;
    if (!window->isModal()) {
        // The user may have worked in the owner meanwhile: the focus goes
        // where they left it there; a window closed while another is
        // active leaves the activation where it is.
        if (QWidget* active = QApplication::activeWindow(); active && active != window) return;
        if (QWidget* current = owner->focusWidget()) focus = current;
    }
    m_lastOwner = owner;
    // The control that had the focus takes it again, as its window's focus
    // when that window is not active yet; the window manager's choice of the
    // next active window does not decide it.
    if (Usable(focus) && focus->window() == owner) focus->setFocus(Qt::ActiveWindowFocusReason);
    // A window the program closed while the user is in another program
    // (work that ended meanwhile) takes no keyboard from there.
    if (UserInAnotherProgram()) return;
    // Another modal window up (one that opened while this one closed) keeps
    // the activation; the owner gets it when that one closes.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == owner) owner->activateWindow();
}
