/*
 * Binds the toolbar's sort buttons and the View menu's sort items to the sort logic, and mirrors
 * that logic's state back onto them. InstallSortCommands finds the buttons by object name,
 * connects them, builds the Sort Items submenu once, and sets the UpdateSortButtons hook.
 * ShowSortCommands asks UpdateSortCommands for a view of the state and copies its enabled, checked
 * and caption values onto whichever widgets exist. Every handler holds a QPointer to the window
 * and does nothing once the window is gone.
 */
#include "mainwindow/SortCommands.h"

#include "core/ItemCompare.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// Buttons 1 to 4 send the tags 26 to 29 to ButtonSortClick.
constexpr int FirstSortButtonTag = 26;

// A lookup by object name; nullptr when the widget is absent, in which case callers skip that
// widget.
QAbstractButton* Button(TMainForm& form, const char* name) {
    return form.findChild<QAbstractButton*>(QString::fromLatin1(name));
}

QAction* Action(TMainForm& form, const QString& name) {
    return form.findChild<QAction*>(name);
}

// The View menu is recognised as the top-level menu that contains MenuBackLevel. Without one, no
// Sort Items submenu is built.
QMenu* ViewMenu(TMainForm& form) {
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->menu()->actions().contains(form.MenuBackLevel))
            return action->menu();
    return nullptr;
}

} // namespace

// Button i is shown down when ButtonDown equals i, and menu item tag when MenuChecked equals tag.
// Tooltips and captions are rewritten only when the view reports that the level changed.
void ShowSortCommands(TMainForm& form) {
    TSortButtonsView view;
    UpdateSortCommands(form.SortState, form.SelectedNode(), int(form.ListItems.size()), view);
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "ButtonSort" + QByteArray::number(i + 1);
        if (QAbstractButton* button = Button(form, name.constData())) {
            button->setEnabled(view.Enabled);
            button->setCheckable(true);
            button->setChecked(view.ButtonDown == i);
            if (view.LevelChanged) button->setToolTip(view.Hints[i]);
        }
    }
    if (QAbstractButton* reverse = Button(form, "ButtonReverseSort")) {
        reverse->setEnabled(view.Enabled);
        reverse->setCheckable(true);
        reverse->setChecked(view.ReverseChecked);
    }
    if (QAction* items = Action(form, QStringLiteral("MenuSortItems")))
        items->setEnabled(view.Enabled);
    for (int tag = 0; tag < 6; ++tag)
        if (QAction* item = Action(form, QStringLiteral("MenuSort%1").arg(tag + 1))) {
            item->setChecked(view.MenuChecked == tag);
            if (view.LevelChanged) item->setText(view.MenuCaptions[tag]);
        }
    if (QAction* reverse = Action(form, QStringLiteral("MenuReverseSort")))
        reverse->setChecked(view.ReverseChecked);
}

void InstallSortCommands(TMainForm& form) {
    QPointer<TMainForm> window(&form);
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "ButtonSort" + QByteArray::number(i + 1);
        if (QAbstractButton* button = Button(form, name.constData()))
            QObject::connect(button, &QAbstractButton::clicked, &form, [window, i] {
                if (window)
                    ButtonSortClick(window->SortState, window->SortHooks(), FirstSortButtonTag + i);
            });
    }
    if (QAbstractButton* reverse = Button(form, "ButtonReverseSort")) {
        reverse->setCheckable(true);
        QObject::connect(reverse, &QAbstractButton::clicked, &form, [window, reverse] {
            if (!window) return;
            // The button passes its check state after Qt toggled it, while the menu item passes
            // the stored ReverseSort flag. The two calls differ in their last argument.
            bool down = reverse->isChecked();
            ButtonReverseSortClick(window->SortState, window->SortHooks(), down, false);
            // Refreshes all sort commands, so the button and the menu item agree afterwards.
            window->UpdateCommands(ucSort);
        });
    }

    // View > Sort Items: "Arrange by" one of the level's six keys, and the
    // reverse order.
    if (QMenu* view = ViewMenu(form); view && !Action(form, QStringLiteral("MenuSortItems"))) {
        auto* items = new QMenu(QStringLiteral("&Sort Items"), view);
        items->menuAction()->setObjectName(QStringLiteral("MenuSortItems"));
        // Placed just above MenuBackLevel, with a separator between them.
        view->insertMenu(form.MenuBackLevel, items);
        view->insertSeparator(form.MenuBackLevel);
        // Item tags 0 to 5 are both the "Tag" property and the value passed to MenuSortClick. The
        // captions are placeholders until ShowSortCommands writes the level's captions.
        for (int tag = 0; tag < 6; ++tag) {
            QAction* item = items->addAction(QStringLiteral("Arrange by &%1").arg(tag + 1));
            item->setObjectName(QStringLiteral("MenuSort%1").arg(tag + 1));
            item->setProperty("Tag", tag);
            item->setCheckable(true);
            QObject::connect(item, &QAction::triggered, &form, [window, tag] {
                if (window) MenuSortClick(window->SortState, window->SortHooks(), tag);
                if (window) ShowSortCommands(*window); // the clicked item stays the checked one
            });
        }
        items->addSeparator();
        QAction* reverse = items->addAction(QStringLiteral("&Reverse Sort Order"));
        reverse->setObjectName(QStringLiteral("MenuReverseSort"));
        reverse->setCheckable(true);
        QObject::connect(reverse, &QAction::triggered, &form, [window] {
            if (!window) return;
            bool down = window->SortState.ReverseSort;
            ButtonReverseSortClick(window->SortState, window->SortHooks(), down, true);
            window->UpdateCommands(ucSort);
        });
        // Opening the submenu refreshes the sort commands.
        QObject::connect(items, &QMenu::aboutToShow, &form, [window] {
            if (window) ShowSortCommands(*window);
        });
    }

    // The captions follow the level from the first refresh on.
    form.SortState.SortLevelShown = -1;
    MainWindowHooks().UpdateSortButtons = [window] {
        if (window) ShowSortCommands(*window);
    };
    // Clears the hook once the window is destroyed, so the hook never calls into a dead window.
    QObject::connect(&form, &QObject::destroyed,
                     [] { MainWindowHooks().UpdateSortButtons = nullptr; });
    // The first refresh sets the initial states and captions.
    ShowSortCommands(form);
}
