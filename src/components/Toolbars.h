// Dockable toolbars: the four docks along a window's edges, the toolbars in
// them, their separators, and the small tool window a toolbar floats in.
//
// The window's own toolbar areas do the layout and the dragging between
// edges; these classes keep the names, tags, rows, offsets, floating
// rectangle and events that the windows and the stored positions use. A
// toolbar never floats the toolkit's way: it floats in a tool window of its
// own with the window manager's caption and close box, and a double-click
// on it moves it between that window and its default dock.
#pragma once

#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QWidget>

#include <functional>

class QMainWindow;
class TToolbar97;
class TFloatParent;

enum TDockPosition : int { dpTop = 0, dpBottom = 1, dpLeft = 2, dpRight = 3 };

// One edge of a window that holds toolbars in rows. Found among the form's
// children by its object name ("DocksTop"); its "Tag" property carries the
// number the window's menus use.
class TDock97 : public QObject {
    Q_OBJECT
public:
    TDock97(QMainWindow* form, const QString& name, TDockPosition position, int tag = 0);

    QMainWindow* Form() const { return m_form; }
    TDockPosition Position() const { return m_position; }
    Qt::ToolBarArea Area() const;
    bool Vertical() const { return m_position == dpLeft || m_position == dpRight; }

    // False: toolbars here cannot be dragged out, no toolbar can be dragged
    // in, and no stored position moves a toolbar here.
    bool AllowDrag = true;
    bool LimitToOneRow = false;

    // The visible toolbars docked here, by row and offset.
    QList<TToolbar97*> DockList() const;
    // Lays the toolbars out again: rows closed up (0, 3 become 0, 1) and
    // each row in offset order. Nothing while arrangement is disabled.
    void ArrangeToolbars();
    int DisableArrangeToolbars = 0;

private:
    QMainWindow* m_form;
    TDockPosition m_position;
};

// The separator between groups of buttons. Takes SizeHorz pixels along a
// horizontal or floating toolbar and SizeVert along a vertical one; a blank
// one only takes the room. Mouse presses fall through to the toolbar, so a
// toolbar can be dragged and double-clicked by its separators.
class TToolbarSep97 : public QWidget {
    Q_OBJECT
public:
    explicit TToolbarSep97(QWidget* parent = nullptr);

    int SizeHorz() const { return m_sizeHorz; }
    int SizeVert() const { return m_sizeVert; }
    bool Blank() const { return m_blank; }
    void SetSizeHorz(int size);
    void SetSizeVert(int size);
    void SetBlank(bool blank);
    bool VerticalLine() const; // in a vertical dock

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_sizeHorz = 6;
    int m_sizeVert = 6;
    bool m_blank = false;
};

class TToolbar97 : public QToolBar {
    Q_OBJECT
public:
    // A toolbar of form, docked to dock (nullptr: it starts floating).
    TToolbar97(QMainWindow* form, const QString& name, TDock97* dock);
    ~TToolbar97() override;

    QMainWindow* Form() const { return m_form; }

    // The dock it sits in; nullptr while floating. Writing it moves the
    // toolbar (OnDockChanging and OnDockChanged fire only on a change).
    TDock97* DockedTo() const { return m_dock; }
    void SetDockedTo(TDock97* dock);
    bool Floating() const { return m_dock == nullptr; }

    // Shown or hidden by the user or the program. A floating toolbar is
    // also kept out of sight while its form is hidden or minimised; that
    // does not change this.
    // A toolbar made after its form was shown waits to be shown by the
    // layout; only an explicit hide counts as hidden.
    bool Visible() const { return !(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)); }
    void setVisible(bool visible) override;

    // The dock a double-click on the floating toolbar returns it to.
    TDock97* DefaultDock = nullptr;
    bool CanDockLeftRight = true;
    void SetCanDockLeftRight(bool can);
    int DockRow = 0;
    int DockPos = -1;
    // The floating window's client rectangle in screen coordinates, empty
    // until the toolbar first floats or a position is loaded; FloatRightX
    // is the floating wrap width (0: one line), kept for the stored form.
    QRect FloatingRect;
    int FloatRightX = 0;
    // The floating window's caption and whether it has a close box.
    void SetCaption(const QString& caption);
    bool CloseButton = true;

    std::function<void()> OnDockChanging;
    std::function<void()> OnDockChanged;
    // After the floating window's close box hid the toolbar.
    std::function<void()> OnClose;
    // After Visible changed.
    std::function<void()> OnVisibleChanged;

    // Reads where the user's drags left the toolbar: its dock, row and
    // offset. Fires the dock events when the dock changed.
    void SyncFromLayout();
    // The double-click: a floating toolbar docks to DefaultDock at the
    // front of row 0 (stays floating without one); a docked one floats.
    void ToggleDocking();
    // Keeps the floating window on the screens' available area: with
    // onlyIfFullyOffscreen only a window that no screen shows is moved.
    void MoveOnScreen(bool onlyIfFullyOffscreen);

    // Moves control to position index of the toolbar's order (limited to
    // the toolbar's range). False when control is not on the toolbar.
    bool SetOrderIndex(QWidget* control, int index);

    // The floating window (exists from construction on).
    TFloatParent* FloatParent() const { return m_floatParent; }
    // Where the floating window shows on the screen, also while hidden.
    QRect FloatingWindowRect() const;
    // The frame thickness and caption height the window manager gives the
    // floating window (0 before it was first shown).
    int FrameSize() const;
    int CaptionSize() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TFloatParent;
    void CloseBoxPressed();
    void UpdateFloatingShown();
    void PlaceFloatingWindow();

    QMainWindow* m_form;
    TDock97* m_dock = nullptr;
    // The form may delete the window first when the toolbar left it.
    QPointer<TFloatParent> m_floatParent;
    bool m_changingDock = false;
    bool m_laidOut = false;    // the form has been shown
    bool m_frameKnown = false; // the floating window has been framed
    bool m_settling = false;   // waiting for that
};

// The small tool window a floating toolbar lives in: the window manager's
// caption (the toolbar's caption) and close box; closing it hides the
// toolbar.
class TFloatParent : public QWidget {
    Q_OBJECT
public:
    explicit TFloatParent(TToolbar97* toolbar);
    ~TFloatParent() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TToolbar97;
    TToolbar97* m_toolbar; // nil once the toolbar is gone
};

// The rectangle moved onto the available areas: left when its right edge
// is beyond the area's right, up when its bottom is below the area's
// bottom, then right when its left is before the area's left, down when its
// top is above the area's top. The area is the one of areas the rectangle
// overlaps most, else the first. With onlyIfFullyOffscreen a rectangle that
// overlaps any area stays.
QRect MoveRectOnScreen(const QRect& rect, const QList<QRect>& areas, bool onlyIfFullyOffscreen);
// The available geometry of every screen, the primary one first.
QList<QRect> AvailableScreenAreas();

// The docks and toolbars of a form, in creation order.
QList<TDock97*> FormDocks(const QWidget* form);
QList<TToolbar97*> FormToolbars(const QWidget* form);
