/*
 * Every event the application delivers passes through TEscapedReadErrors::Deliver. A catalog read
 * error that escapes a handler is caught there, and its text is kept for a box shown later from a
 * queued call. The flags stop further boxes until the user presses a key or button.
 */
#include "app/ProgramApplication.h"

#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/ReadAhead.h"

#include <QScopeGuard>

namespace {

// Something the user did, which may rightly meet the failure again.
bool IsUserAction(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
           type == QEvent::MouseButtonDblClick;
}

} // namespace

bool TEscapedReadErrors::Deliver(const QEvent* event, const std::function<bool()>& deliver) {
    // Presses inside the box answer it: they are no new action.
    if (!m_showing && IsUserAction(event->type())) m_told = false;
    try {
        return deliver();
    } catch (const EInvalidCatalog& e) {
        Tell(e.what());
    } catch (const EReadBufferError& e) {
        Tell(e.what());
    }
    return false;
}

void TEscapedReadErrors::Tell(const char* what) {
    // Any flag set means a box is waiting, is up, or was shown with no user action since, so this
    // failure is dropped.
    if (m_posted || m_showing || m_told) return;
    m_posted = true;
    m_text = what;
    QMetaObject::invokeMethod(
        this, [this] { ShowPosted(); }, Qt::QueuedConnection);
}

void TEscapedReadErrors::ShowPosted() {
    m_posted = false;
    m_showing = true;
    // The guard clears m_showing even if showing the box throws.
    const auto shown = qScopeGuard([this] {
        m_showing = false;
        m_told = true;
    });
    ShowCatalogReadError(m_text.constData());
}

bool TProgramApplication::notify(QObject* receiver, QEvent* event) {
    return m_readErrors.Deliver(event, [&] { return QApplication::notify(receiver, event); });
}
