/*
 * Makes menu items at least as large as the program's own measuring rule, and maps menu item names
 * to their glyphs. TMenuStyle sits on the application style. It widens and heightens each item to
 * MeasureMenuItem's size plus an icon column. It also strips the text from separators before the
 * base style sizes or draws them. MenuStyle supplies one shared instance and UseMenuStyle hands it
 * to a menu tree. The glyph table is parsed once from GlyphRows into a map that MenuGlyphSource
 * and MenuGlyph read.
 */
#include "components/OwnerMenus.h"

#include "resources/ProgramImages.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <map>

// Example: a caption "&Open" 40 pixels wide, where "&" is 6, with a 35-pixel shortcut gives 40 +
// 15 - 6 + 35 + 25 = 109. Only one "&" width is taken off, however many the caption holds.
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& caption, const QString& shortcut,
                      int menuButtonHeight) {
    int width = metrics.horizontalAdvance(caption) + 15;
    if (caption.contains(u'&')) width -= metrics.horizontalAdvance(u'&');
    width += shortcut.isEmpty() ? 20 : metrics.horizontalAdvance(shortcut) + 25;
    return {width, std::max(menuButtonHeight, 18)};
}

TMenuStyle::TMenuStyle() : QProxyStyle() {}

QSize TMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // A separator that carries text is sized as a plain line: a copy with no text goes to the base
    // style, and the rule's minimum is not added.
    if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator) {
        QStyleOptionMenuItem line = *item;
        line.text.clear();
        return QProxyStyle::sizeFromContents(type, &line, size, widget);
    }
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Only menu items get the rule; every other kind of content keeps the base style's size.
    if (type != CT_MenuItem || !item) return result;
    // The caption and the shortcut travel tab-separated.
    const QString caption = item->text.section(u'\t', 0, 0);
    const QString shortcut = item->text.section(u'\t', 1);
    QFont font = item->font;
    // A default item is drawn bold, so its caption is measured bold; the bar height below uses the
    // unbolded font.
    if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
    // The menu bar's button height: a line of text and the bar's margins.
    const int barButton = QFontMetrics(item->font).height() +
                          2 * pixelMetric(PM_MenuBarVMargin, option, widget) +
                          2 * pixelMetric(PM_MenuBarPanelWidth, option, widget);
    const QSize rule = MeasureMenuItem(QFontMetrics(font), caption, shortcut, barButton);
    // Room for the icon column, at least 16 plus 6: a menu with no icons (maxIconWidth 0) adds 22.
    const int glyphColumn = std::max(item->maxIconWidth, 16) + 6;
    // Each dimension is the larger of the base style's value and the rule's, so this style never
    // shrinks an item.
    return {std::max(result.width(), rule.width() + glyphColumn),
            std::max(result.height(), rule.height())};
}

void TMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Only separators that carry text need the copy; every other item, bare separators included,
    // goes straight to the base style below.
    if (element == CE_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator &&
        !item->text.isEmpty()) {
        QStyleOptionMenuItem line = *item;
        line.text.clear();
        QProxyStyle::drawControl(element, &line, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

TMenuStyle* MenuStyle() {
    // Made on the first call and kept for the rest of the program's life; it has no parent,
    // nothing here deletes it, and all menus share it.
    static TMenuStyle* style = [] {
        auto* s = new TMenuStyle;
        s->setParent(nullptr);
        return s;
    }();
    return style;
}

void UseMenuStyle(QMenu* menu) {
    if (!menu) return;
    menu->setStyle(MenuStyle());
    // Walks only the submenus present now; a submenu added later needs another call.
    for (QAction* action : menu->actions())
        if (action->menu()) UseMenuStyle(action->menu());
}

namespace {

struct TRow {
    const char* Item;
    const char* Source;
};

// Item name and glyph source; "M.", "S.", "U." + a button name, "R" + n.
const TRow GlyphRows[] = {
    {"GenericMRUItem", "R4"},
    {"MenuNewCat", "M.ButtonNew"},
    {"MenuOpen", "M.ButtonOpen"},
    {"MenuSave", "M.ButtonSave"},
    {"MenuSearch", "M.ButtonSearch"},
    {"MenuUserList", "M.ButtonUserList"},
    {"MenuAddUser", "M.ButtonAddList"},
    {"MenuReportGen", "M.ButtonPrint"},
    {"MenuEditDesc", "M.ButtonEditDesc"},
    {"MenuOpenExplorer", "M.ButtonExplorer"},
    {"MenuViewFile", "M.ButtonView"},
    {"MenuLaunchFile", "M.ButtonLaunch"},
    {"MenuExtractTo", "M.ButtonExtract"},
    {"MenuAddDisk", "M.ButtonAddDisk"},
    {"MenuCompare", "M.ButtonCompare"},
    {"MenuCheckCat", "R6"},
    {"MenuProperties", "M.ButtonProperties"},
    {"MenuReverseSort", "M.ButtonReverseSort"},
    {"MenuBackLevel", "M.ButtonBack"},
    {"MenuSetupWizard", "R5"},
    {"MenuSettingsInterface", "R1"},
    {"MenuSettings", "R1"},
    {"MenuSettingsToolbar", "R1"},
    {"MenuSettingsImage", "R1"},
    {"MenuSettingsFonts", "R1"},
    {"MenuSettingsExtract", "R1"},
    {"MenuSettingsDesc", "R1"},
    {"MenuSettingsAutoload", "R1"},
    {"MenuCatManager", "R4"},
    {"MenuCatalogInfo", "R2"},
    {"MenuWhatIsHelp", "M.ButtonHelp"},
    {"MenuTips", "R3"},
    {"MenuSetCat", "M.ButtonSetCat"},
    {"TreeMenuDescription", "M.ButtonEditDesc"},
    {"TreeMenuNewDisk", "M.ButtonAddDisk"},
    {"TreeMenuUpdateDisk", "M.ButtonAddDisk"},
    {"TreeMenuCompare", "M.ButtonCompare"},
    {"TreeMenuOpenExplorer", "M.ButtonExplorer"},
    {"TreeMenuSetCat", "M.ButtonSetCat"},
    {"TreeMenuAddList", "M.ButtonAddList"},
    {"TreeMenuViewFile", "M.ButtonView"},
    {"TreeMenuLaunchFile", "M.ButtonLaunch"},
    {"TreeMenuExtractTo", "M.ButtonExtract"},
    {"TreeMenuAddCat", "M.ButtonNew"},
    {"TreeMenuOpenCat", "M.ButtonOpen"},
    {"TreeMenuSaveCat", "M.ButtonSave"},
    {"TreeMenuCatManager", "R4"},
    {"TreeMenuProperties", "M.ButtonProperties"},
    {"ListMenuUpdateDisk", "M.ButtonAddDisk"},
    {"ListMenuCompare", "M.ButtonCompare"},
    {"ListMenuDescription", "M.ButtonEditDesc"},
    {"ListMenuOpenExplorer", "M.ButtonExplorer"},
    {"ListMenuViewFile", "M.ButtonView"},
    {"ListMenuLaunchFile", "M.ButtonLaunch"},
    {"ListMenuExtractTo", "M.ButtonExtract"},
    {"ListMenuAddList", "M.ButtonAddList"},
    {"ListMenuSetCat", "M.ButtonSetCat"},
    {"ListMenuProperties", "M.ButtonProperties"},
    {"DiskPropertiesMenu", "M.ButtonProperties"},
    {"DiskUpdateMenu", "M.ButtonAddDisk"},
    {"SearchLocateMenu", "S.BtnTarget"},
    {"SearchEditDescMenu", "M.ButtonEditDesc"},
    {"SearchExplorerMenu", "M.ButtonExplorer"},
    {"SearchViewMenu", "M.ButtonView"},
    {"SearchLaunchMenu", "M.ButtonLaunch"},
    {"SearchExtractMenu", "M.ButtonExtract"},
    {"SearchSetCatMenu", "M.ButtonSetCat"},
    {"SearchAddListMenu", "M.ButtonAddList"},
    {"SearchRemoveMenu", "S.BtnDelete"},
    {"SearchPropertiesMenu", "M.ButtonProperties"},
    {"UserLocateMenu", "U.BtnTarget"},
    {"UserEditDescMenu", "M.ButtonEditDesc"},
    {"UserExplorerMenu", "M.ButtonExplorer"},
    {"UserViewMenu", "M.ButtonView"},
    {"UserLaunchMenu", "M.ButtonLaunch"},
    {"UserExtractMenu", "M.ButtonExtract"},
    {"UserSetCatMenu", "M.ButtonSetCat"},
    {"UserRemoveMenu", "U.BtnDelete"},
    {"UserPropertiesMenu", "M.ButtonProperties"},
    {"CompareLocateMenu", "S.BtnTarget"},
    {"CompareEditDescMenu", "M.ButtonEditDesc"},
    {"CompareExplorerMenu", "M.ButtonExplorer"},
    {"CompareViewMenu", "M.ButtonView"},
    {"CompareLaunchMenu", "M.ButtonLaunch"},
    {"CompareExtractMenu", "M.ButtonExtract"},
    {"CompareSetCatMenu", "M.ButtonSetCat"},
    {"CompareAddListMenu", "M.ButtonAddList"},
    {"ComparePropertiesMenu", "M.ButtonProperties"},
};

// Parsed once, on the first lookup; later calls return the same map.
const std::map<QString, TMenuGlyphSource>& Table() {
    static const std::map<QString, TMenuGlyphSource> table = [] {
        std::map<QString, TMenuGlyphSource> t;
        for (const TRow& row : GlyphRows) {
            const QString source = QString::fromLatin1(row.Source);
            TMenuGlyphSource s;
            // "R4" gives Window 'R' and Picture 4; "M.ButtonNew" gives Window 'M' and Button
            // "ButtonNew", with mid(2) skipping the letter and the dot.
            if (source.startsWith(u'R')) {
                s.Window = 'R';
                s.Picture = source.mid(1).toInt();
            } else {
                s.Window = char(source.at(0).unicode());
                s.Button = source.mid(2);
            }
            // A name listed twice keeps its last row.
            t[QString::fromLatin1(row.Item)] = s;
        }
        return t;
    }();
    return table;
}

} // namespace

TMenuGlyphSource MenuGlyphSource(const QString& itemName) {
    const auto it = Table().find(itemName);
    // An unknown name yields the default source, Window 0, which MenuGlyph turns into a null icon.
    return it == Table().end() ? TMenuGlyphSource{} : it->second;
}

QIcon MenuGlyph(const QString& itemName,
                const std::function<QIcon(char window, const QString& button)>& buttonIcon) {
    const TMenuGlyphSource source = MenuGlyphSource(itemName);
    // Menu pictures come from the program's resources; button glyphs come from the caller's
    // buttonIcon, and without one the item gets a null icon.
    if (source.Window == 'R') return QIcon(MenuPictureResource(source.Picture));
    if (source.Window && buttonIcon) return buttonIcon(source.Window, source.Button);
    return {};
}
