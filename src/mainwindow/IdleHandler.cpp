/*
 * Runs a callback when the event loop is about to wait. An application-wide event filter marks the
 * handler dirty on every event not sent to it. The dispatcher's aboutToBlock then posts a single
 * low-priority IdleEvent, and event() turns that event into RunIdle. m_posted keeps at most one
 * such event queued, and m_running turns away a pass started from inside the callback.
 */
#include "mainwindow/IdleHandler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {
// Registered once during static initialization, so this event type does not clash with other
// registered types in the process.
const QEvent::Type IdleEvent = QEvent::Type(QEvent::registerEventType());
}

TIdleHandler::TIdleHandler(std::function<void()> onIdle, QObject* parent)
    : QObject(parent), m_onIdle(std::move(onIdle)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TIdleHandler::AboutToBlock, Qt::DirectConnection);
}

TIdleHandler::~TIdleHandler() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void TIdleHandler::RunIdle() {
    if (m_running) return;
    m_running = true;
    m_dirty = false;
    ++m_passes;
    if (m_onIdle) m_onIdle();
    m_running = false;
}

bool TIdleHandler::eventFilter(QObject* watched, QEvent* event) {
    // Any event but our own pass means there may be work for the next pass.
    if (watched != this) m_dirty = true;
    (void)event;
    // Returning false lets every event go on to its receiver unchanged; the filter only watches.
    return false;
}

bool TIdleHandler::event(QEvent* event) {
    if (event->type() == IdleEvent) {
        m_posted = false;
        RunIdle();
        return true;
    }
    return QObject::event(event);
}

void TIdleHandler::AboutToBlock() {
    if (!m_dirty || m_posted || m_running) return;
    m_posted = true;
    QCoreApplication::postEvent(this, new QEvent(IdleEvent), Qt::LowEventPriority);
}
