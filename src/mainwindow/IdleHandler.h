// Work to do when the event queue has run empty. Qt has no idle event: the
// event dispatcher says when it is about to wait for events, and that is the
// moment. The handler runs then, through one posted call so that it never
// runs inside the dispatcher itself, and only when some event was handled
// since the last pass; it never runs inside itself (a message box it shows
// waits without a nested pass).
#pragma once

#include <QObject>

#include <functional>

class TIdleHandler : public QObject {
    Q_OBJECT
public:
    explicit TIdleHandler(std::function<void()> onIdle, QObject* parent = nullptr);
    ~TIdleHandler() override;

    // Runs the handler now (tests call this; also what a queue-empty pass does).
    void RunIdle();
    // Passes run so far.
    int Passes() const { return m_passes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void AboutToBlock();

    std::function<void()> m_onIdle;
    bool m_dirty = true;   // an event was handled since the last pass
    bool m_posted = false; // a pass is on its way through the queue
    bool m_running = false;
    int m_passes = 0;
};
