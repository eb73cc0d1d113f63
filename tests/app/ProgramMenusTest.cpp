// Every menu item of the program that has a picture in the menu-picture
// table shows it, in the main window's menus and in the popups of the
// other windows.
#include "ProgramTest.h"

#include "components/OwnerMenus.h"
#include "mainwindow/AboutForms.h"
#include "results/CompareForm.h"
#include "results/UserListWiring.h"

#include <QMenu>
#include <QMenuBar>

namespace {

// The items of menu that are meant to show a picture and show none, each
// as "menu: item".
void CollectMissing(QMenu* menu, QStringList& missing) {
    // A menu takes its pictures as it is first polished and as it opens.
    menu->ensurePolished();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (!MenuGlyphSource(action->objectName()).Window) continue;
        if (action->icon().pixmap(16, 16).isNull())
            missing << menu->objectName() + QStringLiteral(": ") + action->objectName();
    }
}

} // namespace

TEST_F(TProgramTest, EveryMenuItemMeantToHaveAPictureHasOne) {
    ASSERT_TRUE(SearchForm);
    ASSERT_TRUE(EnsureUserListForm());
    TCompareForm compare;
    QSet<QMenu*> menus;
    for (QAction* top : m_form->menuBar()->actions())
        if (top->menu()) menus << top->menu();
    for (QWidget* window : {static_cast<QWidget*>(m_form.get()), static_cast<QWidget*>(SearchForm),
                            static_cast<QWidget*>(UserListForm), static_cast<QWidget*>(&compare)})
        for (QMenu* menu : window->findChildren<QMenu*>())
            menus << menu;
    QStringList missing;
    for (QMenu* menu : menus)
        CollectMissing(menu, missing);
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

TEST_F(TProgramTest, TheColumnsSetupIsInTheMenuTheTipNames) {
    QStringList tips;
    for (int tip = 1; tip <= TTipsDialog::TipCount; ++tip)
        tips << TTipsDialog::TipText(tip);
    ASSERT_EQ(tips.filter(QStringLiteral("\"View / Columns Setup\"")).size(), 1);
    QAction* columns = m_form->findChild<QAction*>(QStringLiteral("MenuColumnsSetup"));
    ASSERT_TRUE(columns);
    QStringList menus;
    for (QAction* top : m_form->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(columns))
            menus << top->text().remove(u'&') + QStringLiteral(" / ") +
                         columns->text().remove(u'&');
    EXPECT_EQ(menus, QStringList{QStringLiteral("View / Columns Setup...")});
}

// In each menu of the main window every underlined letter is one item's: the
// letter runs that item, not a walk between items that share it.
TEST_F(TProgramTest, EachMenuUnderlinesEachLetterOnce) {
    QList<QMenu*> menus;
    for (QAction* top : m_form->menuBar()->actions())
        if (top->menu()) menus << top->menu();
    QStringList shared;
    for (int i = 0; i < menus.size(); ++i) {
        QMenu* menu = menus[i];
        emit menu->aboutToShow();
        QMap<QChar, QStringList> byLetter;
        for (QAction* action : menu->actions()) {
            if (action->menu()) menus << action->menu();
            if (action->isSeparator() || !action->isVisible()) continue;
            const QString text = action->text();
            for (qsizetype at = text.indexOf(u'&'); at >= 0 && at + 1 < text.size();
                 at = text.indexOf(u'&', at + 2))
                if (text[at + 1] != u'&') {
                    byLetter[text[at + 1].toLower()] << text;
                    break;
                }
        }
        for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
            if (it.value().size() > 1)
                shared << menu->title() + QStringLiteral(": ") +
                              it.value().join(QStringLiteral(", "));
    }
    EXPECT_TRUE(shared.isEmpty()) << shared.join(u'\n').toStdString();
}
