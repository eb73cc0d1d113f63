// Keeping where a form's toolbars are: shown or not, the dock with row and
// offset, or the floating rectangle. One registry sub-key per toolbar,
// named after the toolbar; every value a string, numbers as decimal text.
//
//   "Visible"      1 shown, 0 hidden
//   "DockedTo"     the dock's name ("DocksTop"), or "nil" when floating
//   "DockRow", "DockPos"
//   "FloatLeft", "FloatTop", "FloatRight", "FloatBottom"
//                  the floating window's client left, right and size, its
//                  frame's top (the rectangle with frame and caption off)
//   "FloatRightX"  the floating wrap width
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// The store: toolbar name (the section), value name, and the default for
// reads.
using TReadIntProc =
    std::function<int32_t(const QString& section, const QString& name, int32_t defaultValue)>;
using TReadStringProc = std::function<QString(const QString& section, const QString& name,
                                              const QString& defaultValue)>;
using TWriteIntProc =
    std::function<void(const QString& section, const QString& name, int32_t value)>;
using TWriteStringProc =
    std::function<void(const QString& section, const QString& name, const QString& value)>;

// Places every toolbar of form as the store says. A toolbar without a
// section keeps its place; an unknown dock name, a dock that allows no
// dragging, or floating without a rectangle of some size leaves it where it
// is. Rows, offsets and wrap widths are limited to what the screens present
// can show, and a floating window is moved onto them.
void CustomLoadToolbarPositions(QWidget* form, const TReadIntProc& readInt,
                                const TReadStringProc& readString);
void CustomSaveToolbarPositions(QWidget* form, const TWriteIntProc& writeInt,
                                const TWriteStringProc& writeString);

// The same over the registry: each toolbar's section is a sub-key of
// baseKey ("\SOFTWARE\Vantorelle\Cartovane?").
void RegLoadToolbarPositions(QWidget* form, const QString& baseKey);
void RegSaveToolbarPositions(QWidget* form, const QString& baseKey);

// A stored number: decimal, or hexadecimal after "0x"; anything else, or a
// value out of the 32-bit range, gives defaultValue.
int32_t ParseStoredInt(const QString& text, int32_t defaultValue);
