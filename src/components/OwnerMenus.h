// The look of the program's menus: the item measuring rule of its windows,
// a style that keeps menu items at least that large, and the table of menu
// glyphs (an item's picture comes from a toolbar button of a window, or is
// one of the program's menu pictures).
#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <QString>

#include <functional>

class QFontMetrics;
class QMenu;

// The width and height a menu item needs: caption + 15 (less the width of
// "&" when it holds one), + shortcut width + 25 with a shortcut, else + 20;
// the height is the menu bar's button height, at least 18.
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& caption, const QString& shortcut,
                      int menuButtonHeight);

// Lays menu items out no smaller than MeasureMenuItem (plus the icon
// column), and draws a separator as a line even when its item carries a
// text ("-" in the recent-catalogs list); everything else as the style
// below it does.
class TMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    TMenuStyle();
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
// The style every menu of the program's windows uses (made on first use).
TMenuStyle* MenuStyle();
// Gives menu and its submenus the menu style.
void UseMenuStyle(QMenu* menu);

// Where a menu item's glyph comes from: a button of a window ('M' main,
// 'S' search, 'U' user list) or picture n of the menu pictures ('R').
struct TMenuGlyphSource {
    char Window = 0; // 0: the item has no row
    QString Button;  // for 'M', 'S', 'U'
    int Picture = 0; // for 'R'
};
TMenuGlyphSource MenuGlyphSource(const QString& itemName);
// The glyph of a menu item: nothing when the item has no row or its window
// does not exist. buttonIcon(window, name) finds a window's button glyph
// (null icon when the window or the button does not exist).
QIcon MenuGlyph(const QString& itemName,
                const std::function<QIcon(char window, const QString& button)>& buttonIcon);
