// Dockable toolbars: the four docks along a window's edges, the toolbars in
// them, their separators, and the small tool window a toolbar floats in.
//
// The window's own toolbar areas lay the docked toolbars out; these classes
// keep the names, tags, rows, offsets, floating rectangle and events that
// the windows and the stored positions use, and run the drag themselves. A
// toolbar never floats the toolkit's way: it floats in a tool window of its
// own with the window manager's caption and close box, where its controls
// wrap onto as many lines as the window's width asks for. Dragging it by its
// grip (or any free spot, separators included) shows an outline: over a
// dock it docks there at the row and offset dropped on, elsewhere it floats
// where dropped; Ctrl keeps it floating. Moving the floating window by its
// caption over a dock docks it too. A double-click moves it between its
// floating place and its default dock.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMainWindow;
class TToolbar97;
class TFloatParent;
struct TToolbarDrag;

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
    // The strip of the form this dock takes, in the form's coordinates:
    // top and bottom span the form, left and right lie between them. An
    // empty dock is a line 0 pixels thick at its edge.
    QRect DockRect() const;
    // The lines of toolbars across the dock: each line's start (from the
    // dock's edge) and thickness, first line first.
    std::vector<std::pair<int, int>> Rows() const;
    // The row that an offset across the dock falls in: a point within 5
    // pixels of a row's leading edge asks for a new row there (newRow),
    // one inside a row is that row, one past the last row a new last row.
    int RowOf(int offset, bool* newRow) const;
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
    // Nothing while the form is hidden: done when it shows.
    void MoveOnScreen(bool onlyIfFullyOffscreen);

    // The client size of the floating toolbar with its controls wrapped at
    // wrapWidth (0: one line).
    QSize FloatingClientSize(int wrapWidth) const;
    // The client sizes a floating window can take, one per way of
    // wrapping, widest first.
    std::vector<QSize> FloatingSizes() const;
    // True while the user drags the toolbar; the outline's screen
    // rectangle and the dock it would land in (nullptr: floating).
    bool Dragging() const;
    QRect DragOutline() const;
    TDock97* DragTarget() const;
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
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TFloatParent;
    void CloseBoxPressed();
    void UpdateFloatingShown();
    void PlaceFloatingWindow();
    QRect DefaultFloatingRect() const;
    // The frame and caption of the floating window, or the best guess
    // until the window manager has framed it.
    int FrameGuess() const;
    int CaptionGuess() const;
    void SetFloatingRectFromClient(const QRect& rect);
    int EffectiveWrap() const;
    // Places the controls of the floating toolbar on their lines and sizes
    // the window to them.
    void ArrangeFloating();
    // Arranges once the events at hand are through.
    void ScheduleArrange();
    // The user resized the floating window: the nearest way of wrapping.
    void FitFloatingTo(const QSize& client);
    // The drag: a press starts it, moves show the outline, the release
    // docks or floats.
    void BeginDrag(const QPoint& grab, bool ctrl);
    void UpdateDrag(const QPoint& global, bool ctrl);
    void EndDrag(bool accept);
    QSize SizeInDock(const TDock97* dock) const;
    bool DockAccepts(const TDock97* dock, const QPoint& global, const QPoint& grab,
                     const QSize& start, QRect* outline) const;
    TDock97* FindDock(const QPoint& global, const QPoint& grab, const QSize& start,
                      QRect* outline) const;
    void DropOnDock(TDock97* dock, const QRect& outline);
    // The floating window was moved by the window manager.
    void FloatingWindowMoved();

    QMainWindow* m_form;
    TDock97* m_dock = nullptr;
    // The form may delete the window first when the toolbar left it.
    QPointer<TFloatParent> m_floatParent;
    bool m_changingDock = false;
    bool m_laidOut = false; // the form has been shown
    // The form is showing but its window is not up yet: the floating
    // window waits, or the window manager would stack it below the form.
    bool m_awaitingForm = false;
    bool m_frameKnown = false; // the floating window has been framed
    bool m_settling = false;   // waiting for that
    int m_placing = 0;         // the program moves or sizes the window
    bool m_dockingPending = false;
    bool m_arranging = false;
    bool m_arrangePending = false;
    QSize m_clientSize;            // what the floating window was last sized to
    QPoint m_guessedFrame{-1, -1}; // frame and caption FloatingRect was placed with
    QRect m_placeBeforeMove;       // where a move by the caption started
    QElapsedTimer m_lastUserMove;
    // Lines between the wrapped groups of a floating toolbar: offset from
    // the top and whether the separator that made it is blank.
    std::vector<std::pair<int, bool>> m_lineSeparators;
    std::unique_ptr<TToolbarDrag> m_drag;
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
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TToolbar97;
    QRect m_normal;        // the last place as it floats
    TToolbar97* m_toolbar; // nil once the toolbar is gone
};

// The rectangle moved onto the available areas as a stored window place is
// (MoveOntoArea): wholly onto the area it overlaps most, its left and top
// edges kept on the area when it is larger. A rectangle that overlaps no
// area goes to the nearest edge of the first. With onlyIfFullyOffscreen a
// rectangle that overlaps any area stays.
QRect MoveRectOnScreen(const QRect& rect, const QList<QRect>& areas, bool onlyIfFullyOffscreen);

// The lines of a floating toolbar. Controls are cut into groups, each up to
// and including a separator; a group that no longer fits the wrap width
// starts a new line (6 pixels further down, its separator then drawn as a
// line across), a control that does not fit inside its group breaks the
// group onto the next line. A wrap width smaller than a control still shows
// every control, one a line.
struct TFloatItem {
    QSize Size;
    bool Separator = false;
    bool Blank = false;
};
struct TFloatArrangement {
    std::vector<QRect> Rects; // per item, in the toolbar's client area
    std::vector<std::pair<int, bool>> LineSeparators;
    QSize Size; // the client size
};
TFloatArrangement ArrangeFloatingItems(const std::vector<TFloatItem>& items, int wrapWidth);

// The image of a toolbar button: the desktop theme's image named
// themeIcon where the desktop has one, else the program's own glyph (a name
// under the resources' glyphs, "ButtonPrint").
QIcon ToolbarButtonIcon(const char* themeIcon, const char* glyph);

// The docks and toolbars of a form, in creation order.
QList<TDock97*> FormDocks(const QWidget* form);
QList<TToolbar97*> FormToolbars(const QWidget* form);
