/*
 * Builds the main window's toolbar from a fixed item table and lays it out from the settings.
 * InstallMainToolbar makes four docks, puts the toolbar in the top one and adds a button for each
 * named item and a separator for each unnamed one. It records the item tags as the toolbar design,
 * wires each button to its command and adds a toolbar toggle to a menu. TFirstShowLayout defers
 * ApplyToolbarLayout until the window's first Show, and ApplyToolbarLayout rebuilds the
 * separators, reorders and hides buttons, and resizes them.
 */
#include "mainwindow/MainToolbar.h"

#include "components/ToolbarPositions.h"
#include "components/Toolbars.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/Registry.h"
#include "scanner/DiskCommands.h"
#include "settings/SettingsHooks.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace {

// Used as the toolbar's object name when it is made and again by MainToolbar to find it.
const char* const ToolbarName = "Toolbar";

// Shows the layout of the settings when the window is first shown: the
// settings are read after the window is made.
class TFirstShowLayout : public QObject {
public:
    // Parented to the toolbar, so the filter is deleted with it even if the form is never shown.
    TFirstShowLayout(TMainForm& form, TToolbar97* bar) : QObject(bar), m_form(form), m_bar(bar) {
        form.installEventFilter(this);
    }
    // Returns false so the Show still reaches the form; removing the filter and deleteLater mean
    // the layout is applied on the first Show only.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_form && event->type() == QEvent::Show) {
            m_form.removeEventFilter(this);
            const TSettings& s = Settings();
            ApplyToolbarLayout(m_bar, s.ToolbarEntries, s.ButtonSize, s.OldStyleButtons);
            deleteLater();
        }
        return false;
    }

private:
    TMainForm& m_form;
    TToolbar97* m_bar;
};

// Direct children only, so separators and nested widgets are not counted.
QList<QToolButton*> Buttons(const TToolbar97* bar) {
    return bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Linear search; gives nullptr for a widget that was not added to the toolbar through an action.
QAction* ActionOf(TToolbar97* bar, QWidget* widget) {
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == widget) return action;
    return nullptr;
}

// Picks a click handler by object name; names with no branch (ButtonPrint, for example) get none
// here, and every button's enabled state comes from CommandAvailable at the end.
void Connect(QToolButton* button, TMainForm& form) {
    const std::string name = button->objectName().toStdString();
    // Captures by reference only while Connect runs; using form as the context object drops each
    // connection when the form is destroyed.
    auto on = [&](auto handler) {
        QObject::connect(button, &QToolButton::clicked, &form, handler);
    };
    if (name == "ButtonNew") {
        // CatalogCommands() may be null, and then the click does nothing.
        on([] {
            if (TCatalogCommands* commands = CatalogCommands()) commands->MenuNewClick();
        });
    } else if (name == "ButtonOpen") {
        on([] {
            if (TCatalogCommands* commands = CatalogCommands()) commands->MenuOpenClick();
        });
    } else if (name == "ButtonSave") {
        on([] {
            if (TCatalogCommands* commands = CatalogCommands()) commands->MenuSaveClick(ToolButton);
        });
    } else if (name == "ButtonAddDisk") {
        // Marked available before the check at the end of Connect, so this button always starts
        // enabled.
        SetCommandAvailable(name, true);
        on([] { MenuAddDiskClick(TAddDiskSender::ButtonAddDisk, nullptr); });
    } else if (name == "ButtonBack") {
        on([&form] { form.ButtonBackClick(); });
    } else {
        // The index follows SetViewStyle's numbering: 0 large icons, 1 small icons, 2 list, 3
        // details.
        static const char* const styles[4] = {"ButtonLargeIcon", "ButtonSmallIcon", "ButtonList",
                                              "ButtonDetails"};
        for (int i = 0; i < 4; ++i)
            if (name == styles[i])
                on([&form, i] {
                    // Goes through the menu item rather than calling SetViewStyle directly;
                    // nothing happens if that item has not been made.
                    if (form.MenuViewStyles[i]) form.MenuViewStyles[i]->trigger();
                });
    }
    button->setEnabled(CommandAvailable(name));
}

} // namespace

QIcon MainToolbarIcon(const TMainToolbarItem& item) {
    // Separator entries have no name and get an empty icon.
    if (!item.Name) return {};
    return ToolbarButtonIcon(item.IconName, item.Name);
}

// Unknown names give an empty icon.
QIcon MainToolbarIcon(const char* buttonName) {
    for (const TMainToolbarItem& item : MainToolbarItems())
        if (item.Name && std::strcmp(item.Name, buttonName) == 0) return MainToolbarIcon(item);
    return {};
}

// Each Tag equals its item's position, and a null Name marks a separator.
const std::vector<TMainToolbarItem>& MainToolbarItems() {
    // The Tags number the items 1, 2, 3, ... so that the sort buttons have
    // the numbers 26 to 29 that the sort command reads.
    static const std::vector<TMainToolbarItem> items = {
        {"ButtonNew", 1, "New Catalog", "document-new", "New"},
        {"ButtonOpen", 2, "Open Catalog", "document-open", "Open"},
        {"ButtonSave", 3, "Save Catalog", "document-save", "Save"},
        {"ButtonPrint", 4, "Print Report", "document-print", "Prn"},
        {nullptr, 5, nullptr, nullptr, nullptr},
        {"ButtonAddDisk", 6, "Add Disk", "drive-harddisk", "Add"},
        {"ButtonCompare", 7, "Compare with Media", "view-refresh", "Cmp"},
        {"ButtonSearch", 8, "Search for Files", "edit-find", "Find"},
        {"ButtonUserList", 9, "User List", "view-list-text", "UL"},
        {nullptr, 10, nullptr, nullptr, nullptr},
        {"ButtonBack", 11, "Back One Level", "go-up", "Up"},
        {"ButtonProperties", 12, "Properties", "document-properties", "Prop"},
        {"ButtonEditDesc", 13, "Edit Description", "accessories-text-editor", "Desc"},
        {"ButtonSetCat", 14, "Set Category and Flags", "bookmark-new", "Cat"},
        {"ButtonAddList", 15, "Add to User List", "list-add", "+UL"},
        {"ButtonExplorer", 16, "Open Folder", "folder-open", "Dir"},
        {"ButtonView", 17, "View File", "document-print-preview", "View"},
        {"ButtonLaunch", 18, "Launch File", "system-run", "Run"},
        {"ButtonExtract", 19, "Extract To", "document-save-as", "Ext"},
        {nullptr, 20, nullptr, nullptr, nullptr},
        {"ButtonLargeIcon", 21, "Large Icons", "view-list-icons", "LI"},
        {"ButtonSmallIcon", 22, "Small Icons", "view-grid", "SI"},
        {"ButtonList", 23, "List", "view-list-compact", "Lst"},
        {"ButtonDetails", 24, "Details", "view-list-details", "Det"},
        {nullptr, 25, nullptr, nullptr, nullptr},
        {"ButtonSort1", 26, "Sort by Name", "view-sort-ascending", "S1"},
        {"ButtonSort2", 27, "Sort by Extension", "view-sort-ascending", "S2"},
        {"ButtonSort3", 28, "Sort by Size", "view-sort-ascending", "S3"},
        {"ButtonSort4", 29, "Sort by Date", "view-sort-ascending", "S4"},
        {"ButtonReverseSort", 30, "Reverse Sort Order", "view-sort-descending", "Rev"},
        {nullptr, 31, nullptr, nullptr, nullptr},
        {"ButtonHelp", 32, "What's This?", "help-contextual", "?"},
    };
    // Built once, on the first call, and shared by all callers.
    return items;
}

void InstallMainToolbar(TMainForm& form) {
    // Only the top dock is kept in a variable because the toolbar starts there.
    auto* top = new TDock97(&form, QStringLiteral("DocksTop"), dpTop, 1);
    new TDock97(&form, QStringLiteral("DocksBottom"), dpBottom, 2);
    new TDock97(&form, QStringLiteral("DocksLeft"), dpLeft, 3);
    new TDock97(&form, QStringLiteral("DocksRight"), dpRight, 4);

    auto* bar = new TToolbar97(&form, QString::fromLatin1(ToolbarName), top);
    bar->SetCaption(QStringLiteral("Toolbar"));
    bar->DockRow = 0;
    bar->DockPos = 0;

    // One byte per item: the tag for a button, 0 for a separator, so the first five items give 1,
    // 2, 3, 4, 0.
    std::vector<uint8_t> design;
    for (const TMainToolbarItem& item : MainToolbarItems()) {
        if (!item.Name) {
            design.push_back(0);
            auto* separator = new TToolbarSep97(bar);
            separator->setProperty("Tag", item.Tag);
            bar->addWidget(separator);
            continue;
        }
        design.push_back(item.Tag);
        auto* button = new QToolButton(bar);
        // The object name must be set before Connect, which dispatches on it.
        button->setObjectName(QString::fromLatin1(item.Name));
        button->setProperty("Tag", item.Tag);
        button->setToolTip(QString::fromLatin1(item.Hint));
        button->setIcon(MainToolbarIcon(item));
        button->setAutoRaise(true);
        // 25 is ApplyToolbarLayout's 2 * size + 21 for a button size of 2.
        button->setFixedSize(25, 25);
        button->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(button);
        Connect(button, form);
    }
    SetMainToolbarDesign(design);
    // Settings are not read yet, so the layout waits for the window's first Show.
    new TFirstShowLayout(form, bar);

    // The View menu shows or hides the toolbar, so that one closed by its
    // close box can come back.
    QMenu* view = nullptr;
    // If several menus hold MenuBackLevel, the last one found is used.
    for (QObject* object : form.MenuBackLevel->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object)) view = menu;
    if (view) {
        auto* item = new QAction(QStringLiteral("&Toolbar"), &form);
        item->setObjectName(QStringLiteral("ViewToolbar"));
        item->setCheckable(true);
        item->setChecked(bar->Visible());
        // On an empty menu value(0) is nullptr and the inserts append; otherwise the toggle and a
        // separator go before the old first item.
        QAction* first = view->actions().value(0);
        view->insertAction(first, item);
        view->insertSeparator(first);
        QObject::connect(item, &QAction::triggered, bar,
                         [bar](bool checked) { bar->setVisible(checked); });
        // Keeps the check mark right when the toolbar is hidden another way, such as its close
        // box.
        bar->OnVisibleChanged = [bar, item] { item->setChecked(bar->Visible()); };
    }

    TMainWindowHooks& hooks = MainWindowHooks();
    // These hooks capture the form by reference; the destroyed handler below clears them.
    hooks.LoadToolbarPositions = [&form] {
        RegLoadToolbarPositions(&form, QString::fromLatin1(SettingsKey));
    };
    hooks.SaveToolbarPositions = [&form] {
        RegSaveToolbarPositions(&form, QString::fromLatin1(SettingsKey));
    };
    // Without clearing, a later call would act on a form whose toolbar is gone.
    QObject::connect(bar, &QObject::destroyed, [] {
        MainWindowHooks().LoadToolbarPositions = nullptr;
        MainWindowHooks().SaveToolbarPositions = nullptr;
    });
}

TToolbar97* MainToolbar(const TMainForm& form) {
    return form.findChild<TToolbar97*>(QString::fromLatin1(ToolbarName));
}

// Returns nullptr when no dock carries that Tag.
TDock97* MainDock(const TMainForm& form, int tag) {
    for (TDock97* dock : FormDocks(&form))
        if (dock->property("Tag").toInt() == tag) return dock;
    return nullptr;
}

// nullptr if the toolbar or the named button is missing.
QToolButton* MainToolbarButton(const TMainForm& form, const char* name) {
    TToolbar97* bar = MainToolbar(form);
    return bar ? bar->findChild<QToolButton*>(QString::fromLatin1(name)) : nullptr;
}

void ApplyToolbarLayout(TToolbar97* toolbar, const std::vector<TToolbarEntry>& entries,
                        int buttonSize, bool oldButtons) {
    if (!toolbar) return;
    // A buttonSize of 2 gives 2 * 2 + 21 = 25, the install size; values out of range are first
    // clamped.
    const int side = 2 * std::clamp(buttonSize, MinButtonSize, MaxButtonSize) + 21;
    // All separators, including the ones made at install, are removed here and remade from the
    // entries.
    for (TToolbarSep97* separator :
         toolbar->findChildren<TToolbarSep97*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The action owns the separator and deletes it with itself.
        if (QAction* action = ActionOf(toolbar, separator)) {
            toolbar->removeAction(action);
            delete action;
        } else {
            delete separator;
        }
    }
    const QList<QToolButton*> buttons = Buttons(toolbar);
    std::vector<QAction*> order;
    // After a divider entry, later buttons are hidden and later separators dropped; for example,
    // button 1, separator, divider, button 4 shows button 1 and a separator and hides button 4.
    bool used = true;
    for (const TToolbarEntry& entry : entries) {
        if (entry.Kind == tekDivider) {
            used = false;
        } else if (entry.Kind == tekSeparator) {
            // addWidget appends the new separator; the reorder loop below moves it into place.
            if (used) order.push_back(toolbar->addWidget(new TToolbarSep97(toolbar)));
        } else {
            const auto found = std::find_if(buttons.begin(), buttons.end(), [&](QToolButton* b) {
                return b->property("Tag").toInt() == entry.Tag;
            });
            // Entries whose tag matches no button are skipped.
            if (found == buttons.end()) continue;
            if (QAction* action = ActionOf(toolbar, *found)) {
                // Hidden buttons stay in the order list, so they keep their place if shown later.
                action->setVisible(used);
                order.push_back(action);
            }
        }
    }
    // Re-added in order, each goes to the end: the layout's order results.
    for (QAction* action : order)
        toolbar->addAction(action);
    // After the moves: the toolbar makes every tool button it takes in flat.
    for (QToolButton* button : buttons) {
        // Buttons that no entry names are not reordered, so they stay ahead of the moved actions,
        // but they are still resized here.
        button->setFixedSize(side, side);
        // Old-style buttons keep a raised frame; the others become flat.
        button->setAutoRaise(!oldButtons);
    }
}
