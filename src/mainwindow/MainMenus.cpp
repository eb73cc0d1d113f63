/*
 * Builds the main window's menus beyond its own: the Item and Tools menus and extra View and Help
 * items, the tree, list and toolbar popups, and the dressing that gives every menu of the program
 * its glyphs and status hints. TMainMenus, a named direct child of the window found through
 * MenusOf, holds the popups, the toolbar's last dock and the node the tree popup was opened on.
 * Actions are looked up by object name anywhere under the window, so an item some command's code
 * made already is reused and not duplicated. Popup handlers run deferred, after the popup closes.
 * Toolbar visibility and dock are mirrored into the settings unless the settings are being
 * applied. InstallMainMenus runs the whole set up once and empties its hooks when the menus go
 * away.
 */
#include "mainwindow/MainMenus.h"

#include "components/MRUFileList.h"
#include "components/OwnerMenus.h"
#include "components/Toolbars.h"
#include "core/CatalogFormat.h"
#include "core/ItemCompare.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/DiskDragDrop.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "resources/ProgramImages.h"
#include "scanner/DiskCommands.h"
#include "settings/Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

// Kind 0 for a null node or a node without Data, so the tests below need no null checks.
uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

// What the menus keep between calls; a child of the window.
class TMainMenus : public QObject {
public:
    // The object name is what MenusOf searches for.
    explicit TMainMenus(TMainForm& form) : QObject(&form), Form(form) {
        setObjectName(QStringLiteral("MainMenus"));
    }
    TMainForm& Form;
    QMenu* TreePopup = nullptr;
    QMenu* ListPopup = nullptr;
    QMenu* BarPopup = nullptr;
    // Tags 1 to 4 match the dock items (1 top, 2 bottom, 3 left, 4 right); 1 until the toolbar
    // docks elsewhere.
    int LastDock = 1; // the dock the toolbar last had (its tag)
    // Node under the pointer when the tree popup opened, nullptr for a click beside the nodes; a
    // command may remove it later, hence LivePopupNode.
    TTreeNode* PopupNode = nullptr;
};

// Direct children only; nullptr before InstallMainMenus has run.
TMainMenus* MenusOf(const TMainForm& form) {
    return form.findChild<TMainMenus*>(QStringLiteral("MainMenus"), Qt::FindDirectChildrenOnly);
}

// Searches all of the window's descendants, popups and menus included, and returns the first
// object of that name.
QAction* Find(const TMainForm& form, const QString& name) {
    return form.findChild<QAction*>(name);
}

// A command is offered when its code is there and its state says so.
bool Enabled(const char* name) {
    if (!CommandAvailable(name)) return false;
    TCatalogCommands* commands = CatalogCommands();
    if (!commands) return false;
    const auto& states = commands->LastStates().Enabled;
    const auto it = states.find(name);
    return it != states.end() && it->second;
}

// The first menu among the action's associated widgets; nullptr for an action that is in no menu.
QMenu* MenuOfAction(QAction* action) {
    if (!action) return nullptr;
    for (QObject* object : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Glyphs

QIcon ButtonGlyph(const TMainForm& form, char window, const QString& button) {
    if (window == 'M') {
        QToolButton* b = MainToolbarButton(form, button.toLatin1().constData());
        return b ? b->icon() : QIcon();
    }
    // The search and user-list windows lend their buttons while they exist.
    const QString windowName =
        window == 'S' ? QStringLiteral("SearchForm") : QStringLiteral("UserListForm");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == windowName)
            if (auto* b = top->findChild<QAbstractButton*>(button)) return b->icon();
    return {};
}

void SetGlyph(const TMainForm& form, QAction* action) {
    // All recent-catalog items share one glyph source name, whatever their own object names.
    const QString name = action->property("Tag").toInt() == MRUItemTag
                             ? QStringLiteral("GenericMRUItem")
                             : action->objectName();
    // Actions with no glyph source window keep whatever icon they have.
    if (!MenuGlyphSource(name).Window) return;
    action->setIcon(MenuGlyph(name, [&form](char window, const QString& button) {
        return ButtonGlyph(form, window, button);
    }));
}

// Recurses into submenus, so nested items get glyphs too.
void SetGlyphs(const TMainForm& form, QMenu* menu) {
    for (QAction* action : menu->actions()) {
        SetGlyph(form, action);
        if (action->menu()) SetGlyphs(form, action->menu());
    }
}

// A menu item of a popup or the menu bar with its Tag (the sender kind). An
// item the window has already (made by the code of its command) stays where
// that code put it.
QAction* Item(QMenu* menu, TMainForm& form, const char* name, const char* caption, int tag,
              QKeySequence shortcut = {}) {
    // An action of that name already anywhere under the window is returned as it is: it is not
    // moved into this menu, and the caption, tag and shortcut given here are ignored.
    if (QAction* existing = Find(form, QString::fromLatin1(name))) return existing;
    auto* action = new QAction(QString::fromLatin1(caption), menu);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        // The window's own key handling runs these keys; the item names them.
        action->setShortcut(shortcut);
        // Widget scope means the shortcut only fires while the menu itself has focus; in the
        // window the key reaches the window's own handling.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // Enabled from availability at creation time only.
    action->setEnabled(CommandAvailable(name));
    action->setProperty("Tag", tag);
    menu->addAction(action);
    return action;
}

// An item of a popup. The item commands' code keeps a sender of that name
// (in no menu): the popup shows that one, so that the command sees its own
// sender.
QAction* PopupItem(QMenu* menu, TMainForm& form, const char* name, const char* caption, int tag) {
    // A sender kept in no menu is adopted by this popup: it gets the caption if it has none, and
    // the tag. One already in some menu is returned untouched and stays where it is.
    if (QAction* existing = Find(form, QString::fromLatin1(name))) {
        if (!MenuOfAction(existing)) {
            if (existing->text().isEmpty()) existing->setText(QString::fromLatin1(caption));
            existing->setProperty("Tag", tag);
            menu->addAction(existing);
        }
        return existing;
    }
    return Item(menu, form, name, caption, tag);
}

// A named separator, so Show can hide it along with its group.
QAction* Separator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

// Hints show in the status bar while the pointer is on an item.
void SetHints(const TMainForm& form, QMenu* menu) {
    // Submenus are handled before the item's own tip check, so a submenu entry with a tip still
    // has its children filled.
    for (QAction* action : menu->actions()) {
        if (action->menu()) SetHints(form, action->menu());
        if (!action->statusTip().isEmpty()) continue;
        const TMenuGlyphSource source = MenuGlyphSource(action->objectName());
        // Only items whose glyph comes from the main toolbar borrow a hint, the button's tool tip;
        // items that have a tip keep it.
        if (source.Window == 'M')
            if (QToolButton* b = MainToolbarButton(form, source.Button.toLatin1().constData()))
                action->setStatusTip(b->toolTip());
    }
}

// Every menu of the window gets its glyphs, hints and style when it opens.
void Dress(TMainForm& form, QMenu* menu) {
    // The Dressed mark makes TMenuDresser skip this menu. Glyphs and hints are redone on every
    // opening, so buttons of windows opened since then lend theirs.
    UseMenuStyle(menu);
    menu->setProperty("Dressed", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&form, menu] {
        SetGlyphs(form, menu);
        SetHints(form, menu);
    });
}

// The menus of the other windows (search, comparison, user list, disk
// chooser) take glyphs the same way: every menu of the program is dressed
// before it first shows.
class TMenuDresser : public QObject {
public:
    // An application-wide filter sees the Polish event of every widget, so menus of windows
    // created later are dressed too.
    explicit TMenuDresser(TMainForm& form) : QObject(&form), m_form(form) {
        qApp->installEventFilter(this);
        // Menus made and polished before this one (the search window's
        // popup) are dressed now.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget);
                menu && menu->testAttribute(Qt::WA_WState_Polished))
                DressOnce(menu);
    }
    // The filter is removed before the object goes away, so the application never calls into it
    // afterwards.
    ~TMenuDresser() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            if (auto* menu = qobject_cast<QMenu*>(watched)) DressOnce(menu);
        // Returning false lets every event go on to its target unchanged.
        return false;
    }

private:
    // The Dressed property keeps a menu from being connected twice; unlike Dress, the menu style
    // is not applied here.
    void DressOnce(QMenu* menu) {
        if (menu->property("Dressed").toBool()) return;
        menu->setProperty("Dressed", true);
        SetGlyphs(m_form, menu);
        SetHints(m_form, menu);
        TMainForm& form = m_form;
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&form, menu] {
            SetGlyphs(form, menu);
            SetHints(form, menu);
        });
    }

    TMainForm& m_form;
};

// ---------------------------------------------------------------------------
// Toolbar state

void MirrorToolbarVisible(TMainForm& form) {
    // Nothing happens without a toolbar, not even the item's check mark.
    TToolbar97* bar = MainToolbar(form);
    QAction* item = Find(form, QStringLiteral("ViewToolbar"));
    if (!bar) return;
    if (item) item->setChecked(bar->Visible());
    // While the settings are being applied, the toolbar's state is not written back into them.
    if (!SettingsStore().Applying) SettingsStore().Edit().ToolbarVisible = bar->Visible();
}

// Unlike the mirror above, this always writes the setting, since it answers the user's own choice.
void ShowToolbar(TMainForm& form, bool shown) {
    TToolbar97* bar = MainToolbar(form);
    if (!bar) return;
    if (QAction* item = Find(form, QStringLiteral("ViewToolbar"))) item->setChecked(shown);
    bar->setVisible(shown);
    SettingsStore().Edit().ToolbarVisible = shown;
}

// Docked to the left side, for example: tag 3 goes into LastDock, DockToLeftSide1 is checked and
// ToolbarDock becomes 2. A floating toolbar changes only the texts and the floating setting.
void ToolbarDockChanged(TMainForm& form) {
    TToolbar97* bar = MainToolbar(form);
    QAction* floating = Find(form, QStringLiteral("ToolMenuFloating"));
    if (!bar) return;
    if (bar->Floating()) {
        if (floating) floating->setText(QStringLiteral("Dock Toolbar"));
        bar->setToolTip(QStringLiteral("Doubleclick Caption to Dock..."));
    } else {
        if (floating) floating->setText(QStringLiteral("Floating Toolbar"));
        bar->setToolTip(QStringLiteral("Doubleclick To Make Floating..."));
        const int tag = bar->DockedTo()->property("Tag").toInt();
        if (TMainMenus* menus = MenusOf(form); menus && tag >= 1 && tag <= 4) menus->LastDock = tag;
        SetToolbarDockSetting(form, tag);
    }
    if (!SettingsStore().Applying) SettingsStore().Edit().ToolbarFloating = bar->Floating();
}

void InstallToolbarMenus(TMainForm& form, TMainMenus& menus) {
    TToolbar97* bar = MainToolbar(form);
    if (!bar) return;
    QMenu* popup = new QMenu(&form);
    popup->setObjectName(QStringLiteral("ToolbarPopup"));
    menus.BarPopup = popup;
    // Item enables from CommandAvailable; the toolbar's own items are always offered, so they are
    // switched on here and below.
    QAction* floating = Item(popup, form, "ToolMenuFloating", "Floating Toolbar", 0);
    floating->setEnabled(true);
    QObject::connect(floating, &QAction::triggered, &form, [&form] {
        TToolbar97* b = MainToolbar(form);
        if (!b) return;
        // A floating toolbar goes back to the dock it last had.
        if (b->Floating())
            b->SetDockedTo(MainDock(form, MenusOf(form) ? MenusOf(form)->LastDock : 1));
        else
            b->ToggleDocking();
    });
    popup->addSeparator();
    static const char* const docks[4][2] = {{"DockToTop1", "Dock to &Top"},
                                            {"DockToBottom1", "Dock to &Bottom"},
                                            {"DockToLeftSide1", "Dock to &Left Side"},
                                            {"DockToRightSide1", "Dock to &Right Side"}};
    // A QActionGroup is exclusive by default, so only one dock item is checked at a time.
    auto* group = new QActionGroup(popup);
    for (int tag = 1; tag <= 4; ++tag) {
        QAction* item = Item(popup, form, docks[tag - 1][0], docks[tag - 1][1], tag);
        item->setEnabled(true);
        item->setCheckable(true);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, &form, [&form, tag] {
            TToolbar97* b = MainToolbar(form);
            if (!b) return;
            b->SetDockedTo(MainDock(form, tag));
            SetToolbarDockSetting(form, tag);
            SettingsStore().Edit();
        });
    }
    popup->addSeparator();
    QAction* hide = Item(popup, form, "ToolMenuHide", "&Hide Toolbar", 0);
    hide->setEnabled(true);
    QObject::connect(hide, &QAction::triggered, &form, [&form] { ShowToolbar(form, false); });
    Dress(form, popup);

    // The popup opens on the docked bar and, when there is one, on the window that holds it while
    // it floats, each mapped from its own coordinates.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bar, &QWidget::customContextMenuRequested, popup,
                     [bar, popup](const QPoint& pos) { popup->popup(bar->mapToGlobal(pos)); });
    if (bar->FloatParent()) {
        bar->FloatParent()->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(bar->FloatParent(), &QWidget::customContextMenuRequested, popup,
                         [bar, popup](const QPoint& pos) {
                             popup->popup(bar->FloatParent()->mapToGlobal(pos));
                         });
    }

    // The View menu's item shows, hides and stores the toolbar.
    if (QAction* view = Find(form, QStringLiteral("ViewToolbar"))) {
        // Every earlier slot of the View item is dropped, so a click runs only ShowToolbar.
        QObject::disconnect(view, &QAction::triggered, nullptr, nullptr);
        QObject::connect(view, &QAction::triggered, &form,
                         [&form](bool checked) { ShowToolbar(form, checked); });
    }
    // After what others hooked in (the settings follow the toolbar too).
    auto chain = [](std::function<void()> previous, std::function<void()> next) {
        return [previous, next] {
            if (previous) previous();
            next();
        };
    };
    bar->OnVisibleChanged = chain(bar->OnVisibleChanged, [&form] { MirrorToolbarVisible(form); });
    bar->OnClose = chain(bar->OnClose, [&form] { ShowToolbar(form, false); });
    bar->OnDockChanged = chain(bar->OnDockChanged, [&form] { ToolbarDockChanged(form); });
    // The state as it stands, without touching the settings.
    const bool applying = SettingsStore().Applying;
    SettingsStore().Applying = true;
    ToolbarDockChanged(form);
    SettingsStore().Applying = applying;
}

// ---------------------------------------------------------------------------
// Sorting

// Buttons 2 and 4 sort by other keys at the disks level and show it.
void ShowSortGlyphs(TMainForm& form) {
    // Level 1 is the disks level, where buttons 2 and 4 get their other pictures.
    const bool disks = form.SortState.SortLevelShown == 1;
    if (QToolButton* b = MainToolbarButton(form, "ButtonSort2"))
        b->setIcon(QIcon(GlyphResource(disks ? "SORTPICT2B" : "ButtonSort2")));
    if (QToolButton* b = MainToolbarButton(form, "ButtonSort4"))
        b->setIcon(QIcon(GlyphResource(disks ? "SORTPICT4B" : "ButtonSort4")));
}

void InstallSortGlyphs(TMainForm& form) {
    // The earlier hook runs first; the hook is emptied when the menus are destroyed.
    auto previous = MainWindowHooks().UpdateSortButtons;
    MainWindowHooks().UpdateSortButtons = [&form, previous] {
        if (previous) previous();
        ShowSortGlyphs(form);
    };
    ShowSortGlyphs(form);
}

// ---------------------------------------------------------------------------
// The menu bar

// A menu of the menu bar made here; nullptr when the commands' own code
// made it already (their items are theirs).
QMenu* TopMenu(TMainForm& form, const QString& title, QAction* before) {
    // Titles are compared exactly, ampersand included.
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->text() == title) return nullptr;
    auto* menu = new QMenu(title, &form);
    form.menuBar()->insertMenu(before, menu);
    return menu;
}

void BuildMenuBar(TMainForm& form) {
    // The View menu is the one holding MenuBackLevel, Help the one holding MenuTips; either may be
    // missing.
    QMenu* view = MenuOfAction(form.MenuBackLevel);
    QMenu* help = MenuOfAction(form.MenuTips);
    QAction* helpMenu = help ? help->menuAction() : nullptr;

    // View: the toggles, the styles, the arrangement.
    if (view) {
        QAction* first = view->actions().value(0);
        auto* statusBarItem = new QAction(QStringLiteral("St&atus Bar"), view);
        statusBarItem->setObjectName(QStringLiteral("ViewStatusBar"));
        statusBarItem->setCheckable(true);
        // Unchecked only when the status bar was hidden on purpose; a bar that is hidden only
        // because the window has not shown yet counts as visible.
        statusBarItem->setChecked(
            !(form.statusBar()->isHidden() &&
              form.statusBar()->testAttribute(Qt::WA_WState_ExplicitShowHide)));
        // Goes after the toolbar item when that comes first, otherwise to the top.
        view->insertAction(first && first->objectName() == QLatin1String("ViewToolbar")
                               ? view->actions().value(1)
                               : first,
                           statusBarItem);
        QObject::connect(statusBarItem, &QAction::triggered, &form, [&form](bool checked) {
            form.statusBar()->setVisible(checked);
            SettingsStore().Edit().ShowStatusBar = checked;
        });
        for (int i = 0; i < 4; ++i)
            if (QAction* style = form.MenuViewStyles[i]) {
                // Earlier slots are dropped so each style item only calls SetViewStyle with its
                // own index 0 to 3.
                QObject::disconnect(style, &QAction::triggered, nullptr, nullptr);
                QObject::connect(style, &QAction::triggered, &form,
                                 [&form, i] { SetViewStyle(form, i); });
            }
        // Added only when no other code made the columns item.
        if (!Find(form, QStringLiteral("MenuColumnsSetup"))) {
            auto* columns = new QAction(QStringLiteral("Colu&mns..."), view);
            columns->setObjectName(QStringLiteral("MenuColumnsSetup"));
            columns->setProperty("Tag", 3);
            columns->setEnabled(CommandAvailable("MenuColumnsSetup"));
            view->insertAction(form.MenuBackLevel, columns);
        }
        view->insertSeparator(form.MenuBackLevel);
    }

    // The commands on items.
    if (QMenu* item =
            TopMenu(form, QStringLiteral("&Item"), view ? view->menuAction() : helpMenu)) {
        Item(item, form, "MenuProperties", "&Properties...", 3, QKeySequence(Qt::Key_F4));
        Item(item, form, "MenuEditDesc", "Edit &Description...", 3);
        Item(item, form, "MenuSetCat", "Set Ca&tegory and Flags...", 3);
        item->addSeparator();
        Item(item, form, "MenuOpenExplorer", "Open &Folder", 3);
        Item(item, form, "MenuViewFile", "&View File", 3);
        Item(item, form, "MenuLaunchFile", "&Launch File", 3);
        Item(item, form, "MenuExtractTo", "E&xtract To...", 3);
        item->addSeparator();
        Item(item, form, "MenuAddUser", "&Add to User List", 3);
    }

    // Search, comparison, lists, reports and catalog tools.
    QAction* settingsMenu = nullptr;
    // The settings menu is found by its menu's object name; the Tools menu goes before it, or
    // before Help.
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->menu()->objectName() == QLatin1String("MenuSettingsGroup"))
            settingsMenu = action;
    if (QMenu* tools =
            TopMenu(form, QStringLiteral("&Tools"), settingsMenu ? settingsMenu : helpMenu)) {
        Item(tools, form, "MenuSearch", "&Search for Files...", 3, QKeySequence(Qt::Key_F3));
        Item(tools, form, "MenuDuplicates", "Find D&uplicates...", 3);
        Item(tools, form, "MenuUserList", "User &List", 3);
        tools->addSeparator();
        Item(tools, form, "MenuCompare", "&Compare with Media...", 3);
        Item(tools, form, "MenuCheckCat", "Chec&k Files...", 3);
        tools->addSeparator();
        Item(tools, form, "MenuReportGen", "&Print Report...", 3);
        Item(tools, form, "MenuExportDesc", "Export &Descriptions...", 3);
        Item(tools, form, "MenuImport", "&Import Catalog...", 3);
        tools->addSeparator();
        Item(tools, form, "MenuCatManager", "Catalog &Manager...", 3);
        Item(tools, form, "MenuCategories", "Edit Ca&tegories...", 3);
    }

    // Help: the manual and the context help before the tips and the about box
    // (unless the help's own code put them there).
    if (help && !Find(form, QStringLiteral("MenuHelpIndex"))) {
        QAction* first = help->actions().value(0);
        auto* index = new QAction(QStringLiteral("&Contents"), help);
        index->setObjectName(QStringLiteral("MenuHelpIndex"));
        index->setShortcut(QKeySequence(Qt::Key_F1));
        index->setShortcutContext(Qt::WidgetShortcut);
        index->setProperty("Tag", 3);
        help->insertAction(first, index);
        QObject::connect(index, &QAction::triggered, &form, [] {
            if (MainWindowHooks().ShowHelpContext) MainWindowHooks().ShowHelpContext(1);
        });
        // Each opening of Help rechecks whether a help viewer hook is set.
        QObject::connect(help, &QMenu::aboutToShow, index,
                         [index] { index->setEnabled(bool(MainWindowHooks().ShowHelpContext)); });
        QAction* whatsThis = new QAction(QStringLiteral("&What's This?"), help);
        whatsThis->setObjectName(QStringLiteral("MenuWhatIsHelp"));
        whatsThis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
        whatsThis->setShortcutContext(Qt::WidgetShortcut);
        whatsThis->setProperty("Tag", 3);
        whatsThis->setEnabled(CommandAvailable("MenuWhatIsHelp"));
        help->insertAction(first, whatsThis);
        help->insertSeparator(first);
    }
    // Named only if it has no name yet.
    if (form.MenuTips && form.MenuTips->objectName().isEmpty())
        form.MenuTips->setObjectName(QStringLiteral("MenuTips"));

    // Dress also marks these menus, so the application-wide dresser leaves them alone.
    for (QAction* action : form.menuBar()->actions())
        if (action->menu()) Dress(form, action->menu());
    // Recent catalogs get the picture of their row.
    CommandHooks().BindMenuItemDrawing = [&form](QObject* item) {
        if (auto* action = qobject_cast<QAction*>(item)) SetGlyph(form, action);
    };
}

// ---------------------------------------------------------------------------
// Popups

void RunHandler(TMainForm& form, const char* name, std::function<void()> handler) {
    // Only when the action exists; it is then also marked available, which Item and ShowEnabled
    // consult.
    if (QAction* action = Find(form, QString::fromLatin1(name))) {
        // The command runs once the popup has closed: it asks questions and
        // changes the tree the popup was opened on.
        QObject::connect(action, &QAction::triggered, &form, [&form, handler = std::move(handler)] {
            // A zero-delay timer defers the handler to the event loop after the popup has closed.
            QTimer::singleShot(0, &form, handler);
        });
        SetCommandAvailable(name, true);
    }
}

// The popup's node, while it is still in the tree (a command run before may
// have removed it).
TTreeNode* LivePopupNode(TMainForm& form) {
    // Only catalogs and their direct children, the disks, are searched; any deeper node gives
    // nullptr, as does a removed one.
    TTreeNode* node = PopupNode(form);
    for (TTreeNode* catalog : form.Nodes.TopLevel()) {
        if (catalog == node) return node;
        for (TTreeNode* disk : catalog->Children())
            if (disk == node) return node;
    }
    return nullptr;
}

// A popup item of the item commands: runs their handler with the item as
// sender once the popup has closed. Whether it is offered is theirs to say.
void BindItemCommand(TMainForm& form, const char* name,
                     std::function<void(TItemCommands&, QObject*)> run) {
    // Nothing is bound when the action is missing; if no item commands exist when the timer fires,
    // the click does nothing.
    QAction* action = Find(form, QString::fromLatin1(name));
    if (!action) return;
    QObject::connect(action, &QAction::triggered, &form, [&form, action, run = std::move(run)] {
        QTimer::singleShot(0, &form, [action, run] {
            if (TItemCommands* commands = ItemCommands()) run(*commands, action);
        });
    });
}

void BindItemCommands(TMainForm& form, const char* prefix) {
    // The returned pointer is valid only until the next call of name; BindItemCommand uses it only
    // while it runs.
    auto name = [prefix](const char* suffix) {
        static std::string text;
        text = std::string(prefix) + suffix;
        return text.c_str();
    };
    BindItemCommand(form, name("Properties"),
                    [](TItemCommands& c, QObject* s) { c.PropertiesClick(s); });
    BindItemCommand(form, name("Description"),
                    [](TItemCommands& c, QObject* s) { c.EditDescClick(s); });
    BindItemCommand(form, name("OpenExplorer"),
                    [](TItemCommands& c, QObject* s) { c.MenuOpenExplorerClick(s); });
    BindItemCommand(form, name("ViewFile"),
                    [](TItemCommands& c, QObject* s) { c.MenuViewClick(s); });
    BindItemCommand(form, name("LaunchFile"),
                    [](TItemCommands& c, QObject* s) { c.MenuLaunchClick(s); });
    BindItemCommand(form, name("ExtractTo"),
                    [](TItemCommands& c, QObject* s) { c.MenuExtractToClick(s); });
    BindItemCommand(form, name("AddList"),
                    [](TItemCommands& c, QObject* s) { c.ButtonAddListClick(s); });
    BindItemCommand(form, name("SetCat"),
                    [](TItemCommands& c, QObject* s) { c.MenuSetCatClick(s); });
    BindItemCommand(form, name("Compare"),
                    [](TItemCommands& c, QObject*) { c.ButtonCompareClick(); });
}

TTreeNode* FocusedRowNode(TMainForm& form) {
    // nullptr when the focused row has no record behind it.
    TItemHeader* record = GetListItemRecord(form.ListView, -1);
    return record ? record->Node : nullptr;
}

void BuildTreePopup(TMainForm& form, TMainMenus& menus) {
    QMenu* p = new QMenu(&form);
    p->setObjectName(QStringLiteral("TreeViewPopup"));
    menus.TreePopup = p;
    PopupItem(p, form, "TreeMenuAddCat", "&New Catalog...", 1);
    PopupItem(p, form, "TreeMenuOpenCat", "&Open Catalog...", 1);
    p->addSeparator();
    PopupItem(p, form, "TreeMenuSaveCat", "&Save Catalog", 1);
    PopupItem(p, form, "TreeMenuCloseCat", "&Close Catalog", 1);
    p->addSeparator();
    PopupItem(p, form, "TreeMenuNewDisk", "&New Disk...", 1);
    PopupItem(p, form, "TreeMenuUpdateDisk", "&Update Disk Data", 1);
    PopupItem(p, form, "TreeMenuDeleteDisk", "&Remove Disk...", 1);
    PopupItem(p, form, "TreeMenuRename", "Re&name", 1);
    Separator(p, "TreeMenuSeparator1");
    PopupItem(p, form, "TreeMenuEditGroups", "Edit Ca&tegories...", 1);
    PopupItem(p, form, "TreeMenuCatManager", "Catalog &Manager...", 1);
    p->addSeparator();
    PopupItem(p, form, "TreeMenuCompare", "&Compare with Media...", 1);
    PopupItem(p, form, "TreeMenuOpenExplorer", "Open &Folder", 1);
    PopupItem(p, form, "TreeMenuViewFile", "&View File", 1);
    PopupItem(p, form, "TreeMenuLaunchFile", "&Launch", 1);
    PopupItem(p, form, "TreeMenuExtractTo", "E&xtract To...", 1);
    PopupItem(p, form, "TreeMenuAddList", "Add to &User List", 1);
    PopupItem(p, form, "TreeMenuSetCat", "Set Ca&tegory and Flags...", 1);
    Separator(p, "TreeMenuSeparator2");
    PopupItem(p, form, "TreeMenuDescription", "Edit &Description...", 1);
    PopupItem(p, form, "TreeMenuProperties", "&Properties...", 1);
    Dress(form, p);

    RunHandler(form, "TreeMenuAddCat", [] {
        // The catalog commands are looked up when the handler runs, not when it is bound.
        if (TCatalogCommands* c = CatalogCommands()) c->MenuNewClick();
    });
    RunHandler(form, "TreeMenuOpenCat", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->MenuOpenClick();
    });
    RunHandler(form, "TreeMenuSaveCat", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->MenuSaveClick(TreePopupItem);
    });
    RunHandler(form, "TreeMenuCloseCat", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->MenuCloseClick(TreePopupItem);
    });
    RunHandler(form, "TreeMenuDeleteDisk", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->TreeMenuDeleteDiskClick();
    });
    RunHandler(form, "TreeMenuRename", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->RenameClick();
    });
    // Runs only if the node clicked on is still a catalog or disk in the tree.
    RunHandler(form, "TreeMenuNewDisk", [&form] {
        if (TTreeNode* node = LivePopupNode(form)) {
            // The dialog offers the selected node's catalog first.
            form.DBTree->SetSelected(node);
            MenuAddDiskClick(TAddDiskSender::TreeMenuNewDisk, node);
        }
    });
    RunHandler(form, "TreeMenuUpdateDisk", [&form] {
        if (TTreeNode* node = LivePopupNode(form))
            MenuAddDiskClick(TAddDiskSender::TreeMenuUpdateDisk, node);
    });

    BindItemCommands(form, "TreeMenu");
    BindItemCommand(form, "TreeMenuEditGroups",
                    [](TItemCommands& c, QObject*) { c.MenuCategoriesClick(); });
    // Going through the main item keeps both entries to the same checks.
    BindItemCommand(form, "TreeMenuCatManager", [&form](TItemCommands&, QObject*) {
        // As the main menu's item (it refuses while a search runs).
        if (QAction* main = Find(form, QStringLiteral("MenuCatManager"))) main->trigger();
    });

    form.DBTree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        form.DBTree, &QWidget::customContextMenuRequested, &form, [&form, p](const QPoint& pos) {
            // A click beside a node's text or icon, even on its row, gives no node, and the popup
            // offers the catalog-level items.
            const QModelIndex index = form.DBTree->indexAt(pos);
            // Only a click on a node's label or icon names it.
            TTreeNode* node = index.isValid() && form.DBTree->visualRect(index).contains(pos)
                                  ? form.TreeModel->NodeOf(index)
                                  : nullptr;
            // Selecting first makes the list and the command states follow the node the popup is
            // for.
            if (node && node != form.SelectedNode()) {
                form.DBTree->SetSelected(node);
                form.DBTreeChange(form.DBTree, node);
            }
            // Lets the events of the selection change run before the items' states are worked out.
            QApplication::processEvents();
            TreeViewPopupShow(form, node);
            p->popup(form.DBTree->viewport()->mapToGlobal(pos));
        });
}

void BuildListPopup(TMainForm& form, TMainMenus& menus) {
    QMenu* p = new QMenu(&form);
    p->setObjectName(QStringLiteral("ListViewPopup"));
    menus.ListPopup = p;
    PopupItem(p, form, "ListMenuSwitch", "&Open", 2);
    p->addSeparator();
    PopupItem(p, form, "ListMenuUpdateDisk", "&Update Disk Data", 2);
    PopupItem(p, form, "ListMenuDeleteDisk", "&Remove Disk...", 2);
    PopupItem(p, form, "ListMenuRename", "Re&name", 2);
    p->addSeparator();
    PopupItem(p, form, "ListMenuCompare", "&Compare with Media...", 2);
    PopupItem(p, form, "ListMenuOpenExplorer", "Open &Folder", 2);
    PopupItem(p, form, "ListMenuViewFile", "&View File", 2);
    PopupItem(p, form, "ListMenuLaunchFile", "&Launch", 2);
    PopupItem(p, form, "ListMenuExtractTo", "E&xtract To...", 2);
    PopupItem(p, form, "ListMenuAddList", "Add to &User List", 2);
    PopupItem(p, form, "ListMenuSetCat", "Set Ca&tegory and Flags...", 2);
    p->addSeparator();
    PopupItem(p, form, "ListMenuDescription", "Edit &Description...", 2);
    PopupItem(p, form, "ListMenuProperties", "&Properties...", 2);
    Dress(form, p);

    BindItemCommands(form, "ListMenu");
    RunHandler(form, "ListMenuSwitch", [&form] {
        // Runs the list's activation handler, when set, as a double click would.
        if (form.ListView->OnItemActivate) form.ListView->OnItemActivate(form.ListView);
    });
    RunHandler(form, "ListMenuDeleteDisk", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->ListMenuDeleteDiskClick();
    });
    RunHandler(form, "ListMenuRename", [] {
        if (TCatalogCommands* c = CatalogCommands()) c->ListMenuRenameClick();
    });
    RunHandler(form, "ListMenuUpdateDisk", [&form] {
        // Only a focused row whose record is a disk updates a disk.
        TTreeNode* node = FocusedRowNode(form);
        if (node && ItemKind(node->Data->KindFlags) == ikDisk)
            MenuAddDiskClick(TAddDiskSender::ListMenuUpdateDisk, node);
    });

    // Both views of the list get the same popup, whichever style shows.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(form.ListView->DetailsView()),
                                    static_cast<QAbstractItemView*>(form.ListView->IconView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QWidget::customContextMenuRequested, &form,
                         [&form, p, view](const QPoint& pos) {
                             const int row = form.ListView->HitTest(pos);
                             // A click beside the rows opens no popup.
                             if (row < 0) return;
                             if (form.ListView->GetFocusedIndex() != row)
                                 form.ListView->FocusItem(row, false);
                             ListViewPopupPopup(form);
                             p->popup(view->viewport()->mapToGlobal(pos));
                         });
    }
}

// One idle pass and the item commands, as before any popup opens.
void PreparePopup(TMainForm& form) {
    // An idle pass runs only once the first one is done, so the start-up work of the first pass is
    // never run from a popup.
    if (!form.FirstIdle) form.AppIdle();
    // Refreshes the item commands, whose states the popups read through Enabled.
    form.UpdateCommands(ucItem);
}

void Show(TMainForm& form, const char* name, bool shown) {
    if (QAction* a = Find(form, QString::fromLatin1(name))) a->setVisible(shown);
}
void ShowEnabled(TMainForm& form, const char* name, bool shown, bool enabled) {
    // An item is enabled only when both the caller's test and CommandAvailable allow it.
    if (QAction* a = Find(form, QString::fromLatin1(name))) {
        a->setVisible(shown);
        a->setEnabled(enabled && CommandAvailable(name));
    }
}

} // namespace

// ---------------------------------------------------------------------------

QMenu* TreeViewPopup(const TMainForm& form) {
    TMainMenus* m = MenusOf(form);
    return m ? m->TreePopup : nullptr;
}
QMenu* ListViewPopup(const TMainForm& form) {
    TMainMenus* m = MenusOf(form);
    return m ? m->ListPopup : nullptr;
}
QMenu* ToolbarPopup(const TMainForm& form) {
    TMainMenus* m = MenusOf(form);
    return m ? m->BarPopup : nullptr;
}
QAction* MainMenuAction(const TMainForm& form, const char* name) {
    return Find(form, QString::fromLatin1(name));
}
TTreeNode* PopupNode(const TMainForm& form) {
    TMainMenus* m = MenusOf(form);
    return m ? m->PopupNode : nullptr;
}

// For a disk, for example, Rename, Update Disk Data and Remove Disk show while the catalog items,
// the first separator, and New and Open Catalog hide. A click beside the nodes shows New and Open
// Catalog and hides every node item along with the second separator.
void TreeViewPopupShow(TMainForm& form, TTreeNode* node) {
    TMainMenus* menus = MenusOf(form);
    if (!menus) return;
    menus->PopupNode = node;
    PreparePopup(form);
    const uint8_t kind = KindOf(node);
    const bool hit = node != nullptr;
    const bool catalog = kind == ikCatalog;
    ShowEnabled(form, "TreeMenuRename", kind == ikDisk || catalog, true);
    for (const char* name :
         {"TreeMenuNewDisk", "TreeMenuEditGroups", "TreeMenuCloseCat", "TreeMenuCatManager"})
        ShowEnabled(form, name, catalog, true);
    Show(form, "TreeMenuSeparator1", catalog);
    // The record is cast to a catalog record only when the node's kind is catalog.
    const auto* record = catalog ? static_cast<const TCatalogRecord*>(node->Data) : nullptr;
    ShowEnabled(form, "TreeMenuSaveCat", catalog, record && record->Modified);
    ShowEnabled(form, "TreeMenuUpdateDisk", kind == ikDisk, true);
    ShowEnabled(form, "TreeMenuDeleteDisk", kind == ikDisk, true);
    ShowEnabled(form, "TreeMenuSetCat", kind == ikFolder, true);
    ShowEnabled(form, "TreeMenuOpenExplorer", hit, true);
    // The && keeps node->Data from being read when no node was hit.
    ShowEnabled(form, "TreeMenuAddList", hit, hit && !InList(node->Data, slotUserList));
    ShowEnabled(form, "TreeMenuAddCat", !hit, true);
    ShowEnabled(form, "TreeMenuOpenCat", !hit, true);
    ShowEnabled(form, "TreeMenuCompare", Enabled("ButtonCompare"), true);
    ShowEnabled(form, "TreeMenuViewFile", Enabled("ButtonView"), true);
    ShowEnabled(form, "TreeMenuLaunchFile", Enabled("ButtonLaunch"), true);
    ShowEnabled(form, "TreeMenuExtractTo", Enabled("ButtonExtract"), true);
    Show(form, "TreeMenuSeparator2", hit);
    ShowEnabled(form, "TreeMenuProperties", hit, true);
    ShowEnabled(form, "TreeMenuDescription", hit, true);
}

void ListViewPopupPopup(TMainForm& form) {
    TMainMenus* menus = MenusOf(form);
    if (!menus) return;
    PreparePopup(form);
    // The focused row's record decides what the popup offers.
    TItemHeader* record = GetListItemRecord(form.ListView, -1);
    const uint8_t kind = record ? ItemKind(record->KindFlags) : 0;
    const bool any = record != nullptr;
    const bool disk = kind == ikDisk;
    const bool file = kind == ikFile;
    ShowEnabled(form, "ListMenuRename", disk, true);
    ShowEnabled(form, "ListMenuDeleteDisk", disk, true);
    ShowEnabled(form, "ListMenuUpdateDisk", disk, true);
    ShowEnabled(form, "ListMenuSwitch", any && !file, true);
    ShowEnabled(form, "ListMenuOpenExplorer", any, Enabled("ButtonExplorer"));
    ShowEnabled(form, "ListMenuAddList", any, Enabled("ButtonAddList"));
    ShowEnabled(form, "ListMenuCompare", Enabled("ButtonCompare"), true);
    ShowEnabled(form, "ListMenuExtractTo", Enabled("ButtonExtract"), true);
    ShowEnabled(form, "ListMenuViewFile", Enabled("ButtonView"), true);
    ShowEnabled(form, "ListMenuLaunchFile", Enabled("ButtonLaunch"), true);
    ShowEnabled(form, "ListMenuSetCat", Enabled("ButtonSetCat"), true);
    ShowEnabled(form, "ListMenuDescription", any, true);
    ShowEnabled(form, "ListMenuProperties", any, true);

    // A non-file row opens on double click, so Open is the default; for a file the setting picks
    // Properties, Open Folder or Launch, and any other setting leaves no default.
    const char* defaultItem = nullptr;
    if (any && !file) {
        defaultItem = "ListMenuSwitch";
    } else if (file) {
        switch (Settings().FileDoubleClickAction) {
        case fdcProperties:
            defaultItem = "ListMenuProperties";
            break;
        case fdcExplorer:
            defaultItem = "ListMenuOpenExplorer";
            break;
        case fdcLaunch:
            defaultItem = "ListMenuLaunchFile";
            break;
        default:
            break;
        }
    }
    menus->ListPopup->setDefaultAction(defaultItem ? Find(form, QString::fromLatin1(defaultItem))
                                                   : nullptr);
}

void SetViewStyle(TMainForm& form, int style) {
    // Indexes outside 0 to 3 are ignored.
    if (style < 0 || style > 3) return;
    // Painting stays off while the style and the commands change, so the window redraws once.
    form.setUpdatesEnabled(false);
    form.ListView->SetViewStyle(TViewStyle(style));
    if (QAction* item = form.MenuViewStyles[style]) item->setChecked(true);
    form.UpdateCommands(cgView);
    form.setUpdatesEnabled(true);
}

void SetToolbarDockSetting(TMainForm& form, int tag) {
    // Tags 1 to 4 become settings 0 to 3: the left side, tag 3, is stored as 2.
    if (tag < 1 || tag > 4) return; // floating: the dock items keep the last dock
    static const char* const items[4] = {"DockToTop1", "DockToBottom1", "DockToLeftSide1",
                                         "DockToRightSide1"};
    // The menu shows where the toolbar is, also when the settings put it there.
    if (QAction* item = Find(form, QString::fromLatin1(items[tag - 1]))) item->setChecked(true);
    if (!SettingsStore().Applying) SettingsStore().Edit().ToolbarDock = tag - 1;
}

void InstallMainMenus(TMainForm& form) {
    // A second call does nothing, since the menus' child object already exists.
    if (MenusOf(form)) return;
    auto* menus = new TMainMenus(form);
    // The bar's menus are built and dressed before the application-wide dresser exists, so it
    // skips them.
    BuildMenuBar(form);
    BuildTreePopup(form, *menus);
    BuildListPopup(form, *menus);
    InstallToolbarMenus(form, *menus);
    InstallDiskDragDrop(form);
    new TMenuDresser(form);
    // A glyph pass over the whole bar, now that toolbar buttons and popups exist.
    for (QAction* action : form.menuBar()->actions())
        if (action->menu()) SetGlyphs(form, action->menu());
    InstallSortGlyphs(form);
    // States for all groups, now that every item exists.
    form.UpdateCommands(ucAll);
    // These hooks capture the window; they are emptied when the menus go away.
    QObject::connect(menus, &QObject::destroyed, [] {
        MainWindowHooks().UpdateSortButtons = nullptr;
        CommandHooks().BindMenuItemDrawing = nullptr;
    });
}
