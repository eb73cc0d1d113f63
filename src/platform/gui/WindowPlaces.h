// Where the program's windows appear. A place read from the settings may
// hold anything (a damaged file, a screen that is gone), so it is fitted to
// the screens present before a window takes it. A window shown for the
// first time without a place of its own opens centred on the window it
// belongs to, whole on one screen.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

class QDialog;
class QWidget;

// Bounds as the settings keep them: the window's outer top-left corner and
// its client size, each any 32-bit value.
struct TStoredBounds {
    int64_t Left = 0;
    int64_t Top = 0;
    int64_t Width = 0;
    int64_t Height = 0;
};

// The screens' work areas, the primary screen's first.
QList<QRect> ScreenAreas();

// The index of the area of areas that an outer rectangle (left, top, width,
// height; in 64 bits, so that stored values cannot wrap) overlaps most, the
// first of equals; -1 when it overlaps none.
int MostOverlappedArea(int64_t left, int64_t top, int64_t width, int64_t height,
                       const QList<QRect>& areas);

// The top-left corner at which an outer rectangle of width x height lies
// wholly on area, moved as little as possible from (left, top). One larger
// than the area keeps its left or top edge on the area.
QPoint MoveOntoArea(int64_t left, int64_t top, int64_t width, int64_t height, const QRect& area);

// The place for stored bounds of a window whose window-manager frame is
// frame: on the screen the bounds overlap most, shrunk to fit that screen
// and moved wholly onto it. The result has the stored bounds' meaning
// (outer top-left, client size). Bounds without area, or on no screen,
// cannot be used: the window keeps its default place.
std::optional<QRect> FitStoredBounds(const TStoredBounds& bounds, const QList<QRect>& screens,
                                     const QMargins& frame = {});

// The first place of a window of client size size (at least minimum) and
// frame: centred on anchor (an outer rectangle; an empty one means the
// middle of area), shrunk to area and wholly inside it. Same meaning as
// above.
QRect CentredPlace(QSize size, const QSize& minimum, const QMargins& frame, const QRect& anchor,
                   const QRect& area);

// The frame the window manager draws around a window: measured once the
// window has been shown, estimated from the style before.
QMargins WindowFrame(const QWidget* window);

// Gives a window stored bounds (in the normal state) when they can be used;
// false leaves the window as it is.
bool RestoreWindowBounds(QWidget* window, const TStoredBounds& bounds);

// Places a window centred on anchor (nullptr: on the screen), sized to fit.
void PlaceNewWindow(QWidget* window, const QWidget* anchor);

// While it lives, every window shown for the first time without a place of
// its own is placed by PlaceNewWindow, centred on the window it belongs to
// (its parent, else the active window). Dialogs are centred on their parent
// by the toolkit; tool windows, popups and the splash place themselves.
class TWindowPlacer final : public QObject {
public:
    TWindowPlacer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A dialog whose controls have one right size: its size follows its layout,
// the user cannot resize or maximise it, and it asks for no minimise or
// maximise button.
void MakeFixedSize(QDialog* dialog);
