// Widget helpers shared by the windows: button sizing by tag, the control
// under a point, the status-bar font and masked drive glyphs.
//
// Qt widgets have no Tag: a widget takes part in the button numbering
// through an int dynamic property "Tag" (widget->setProperty("Tag", 101)).
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <initializer_list>
#include <utility>

class QAbstractButton;
class QWidget;
struct TFontSetting;

// Lays out the tagged buttons of container: for n = 1, 2, ... the first
// direct child widget whose "Tag" mod 100 is n; the numbering stops at the
// first n that none has. Separators and other tagged widgets only count;
// a button found becomes buttonSizeBar * 2 + 21 pixels square and flat
// unless oldButtons. Returns how many buttons were sized.
int ApplyButtonSettings(QWidget* container, int buttonSizeBar, bool oldButtons);

// Keys of a window that press its buttons: each key clicks its button while
// the button is enabled, wherever the window's focus is.
void BindButtonKeys(QWidget* window,
                    std::initializer_list<std::pair<QKeySequence, QAbstractButton*>> keys);

// The innermost visible child of container under the global point; the
// container itself when no child is there; nullptr when the point lies
// outside the container.
QWidget* FindControlAt(QWidget* container, const QPoint& screenPoint);

// Takes the platform's status-bar font: family, size, italic, and bold when
// heavier than medium.
void SetupStatusFont(QFont& font);

// The icon drawn on white at size, with every non-white pixel painted in
// color and every white pixel transparent.
QPixmap MakeMaskedBitmap(const QIcon& icon, const QColor& color, const QSize& size = QSize(16, 16));

// Printing here always has a PDF printer, so a printer is always set up;
// warn is kept for callers and nothing is ever shown.
bool CheckPrinterInstalled(bool warn);

// A font slot's setting as a font: a negative height is the character height
// in pixels, a positive one the cell height; 0 and an empty name keep the
// toolkit's default size and family.
QFont FontFromSetting(const TFontSetting& setting);
// The setting a font gives back (for the font dialogs).
TFontSetting SettingFromFont(const QFont& font);
