/*
 * Keeps one tracker, made on first use and owned by the application, that remembers the last
 * active window; when the application goes inactive, the user counts as elsewhere only if the
 * window losing the keyboard is still visible, and becoming active again clears that.
 */
#include "components/UserElsewhere.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

class TUserElsewhere final : public QObject {
public:
    explicit TUserElsewhere(QObject* parent) : QObject(parent) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
            // A moment with no active window keeps the previous one remembered.
            if (QWidget* active = QApplication::activeWindow()) m_lastActive = active;
        });
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        m_elsewhere = false;
                        return;
                    }
                    // Qt still names the window that loses the keyboard
                    // when it tells the new state.
                    QWidget* from = QApplication::activeWindow();
                    if (!from) from = m_lastActive;
                    // A window that closed itself is hidden by now, so its going away is no
                    // leaving.
                    m_elsewhere = from && from->isVisible();
                });
    }
    bool Elsewhere() const { return m_elsewhere; }

private:
    QPointer<QWidget> m_lastActive;
    bool m_elsewhere = false;
};

} // namespace

bool UserInAnotherProgram() {
    // Nothing is tracked before the first call, so an earlier loss of the keyboard goes unseen.
    static QPointer<TUserElsewhere> tracker;
    if (!tracker) tracker = new TUserElsewhere(qApp);
    return tracker->Elsewhere();
}
