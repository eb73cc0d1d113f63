// Which window a dialog or window belongs to, and where the focus goes when
// it closes. A window opened from another (a dialog from the search window,
// the search window from the main window) belongs to it: it is shown on its
// behalf, and when it closes, the control that had the focus there gets it
// back, so that the next key acts where the user was. A dialog stays above
// the window it belongs to; the search window and the user list are
// ordinary windows beside the main window, which a click brings in front.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, every top-level window shown is taken to belong to the
// window that was active when it opened (for one opened while no window is
// active, the owner of the window that closed last). A modal window is made
// transient for its owner, whatever its parent; a window that is not modal
// keeps the parent it was made with. When a window closes, its owner's
// control that had the focus gets it again, and the owner is activated
// unless another modal window is up or the user is in another program.
class TWindowOwners final : public QObject {
public:
    explicit TWindowOwners(QObject* parent = nullptr);
    ~TWindowOwners() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        QPointer<QWidget> Owner;
        QPointer<QWidget> Focus;
    };
    void Shown(QWidget* window);
    void Hidden(QWidget* window);

    QHash<const QWidget*, TEntry> m_entries;
    QPointer<QWidget> m_lastOwner;
};

// The flags of a window that belongs to another (its parent) and stays above
// it, while it has the title bar and buttons of a window of its own: the
// window manager keeps a dialog above the window it is transient for, and
// an ordinary top-level window anywhere.
Qt::WindowFlags OwnedWindowFlags();

// Puts window above all windows that are not on top, or back among them
// ("Stay On Top"), without hiding, moving or activating it.
void SetStayOnTop(QWidget* window, bool on);

// Shows window in front of the program's other windows and activates it,
// restored first when it is minimized: a command that shows its result
// there (Locate in Catalog) from another window leaves it where the user
// sees it.
void BringToFront(QWidget* window);
