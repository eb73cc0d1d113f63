#include "results/UserListWiring.h"

#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "mainwindow/ApplySettings.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "results/ColumnsSetup.h"
#include "results/UserList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>

namespace {

// The user list's slot of the catalog code's result-list hooks; the other
// slots go to whatever was installed before.
void ChainResultListHooks() {
    TCatalogHooks& h = CatalogHooks();
    auto count = h.ResultListCount;
    h.ResultListCount = [count](int list) {
        if (list == slotUserList) return UserListForm ? int(UserListForm->List.size()) : -1;
        return count ? count(list) : -1;
    };
    auto at = h.ResultListAt;
    h.ResultListAt = [at](int list, int index) -> TItemHeader* {
        if (list == slotUserList)
            return UserListForm && index >= 0 && index < int(UserListForm->List.size())
                       ? UserListForm->List[size_t(index)]
                       : nullptr;
        return at ? at(list, index) : nullptr;
    };
    auto clear = h.ClearResultListEntry;
    h.ClearResultListEntry = [clear](int list, int index) {
        if (list != slotUserList) {
            if (clear) clear(list, index);
        } else if (UserListForm && index >= 0 && index < int(UserListForm->List.size())) {
            UserListForm->List[size_t(index)] = nullptr;
        }
    };
    auto pack = h.PackResultList;
    h.PackResultList = [pack](int list, int start) {
        if (list != slotUserList) {
            if (pack) pack(list, start);
        } else if (UserListForm) {
            UserListForm->PackList(start);
            UserListForm->UpdateButtons(true);
        }
    };
    // The last catalog closed: the (empty) user list goes out of sight.
    auto close = h.CloseResultWindows;
    h.CloseResultWindows = [close] {
        if (close) close();
        if (UserListForm) UserListForm->close();
    };
    auto enable = h.EnableResultWindows;
    h.EnableResultWindows = [enable](bool on) {
        if (enable) enable(on);
        if (UserListForm) UserListForm->setEnabled(on);
    };
}

QMenu* MenuNamed(TMainForm& form, const QString& title) {
    for (QAction* action : form.menuBar()->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

} // namespace

void ButtonAddListClick(TMainForm& form, QObject* sender) {
    TCatalogCommands* commands = CatalogCommands();
    if (!commands) return;
    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    if (!commands->GetCommandTarget(SenderOf(sender), node, fromTree, file)) return;
    std::vector<TItemHeader*> records;
    if (fromTree) {
        if (node && node->Data) records.push_back(node->Data);
    } else {
        form.ListView->ForEachSelectedRange([&](int first, int last) {
            for (int row = first; row <= last && row < int(form.ListItems.size()); ++row)
                if (TItemHeader* r = form.ListItems[size_t(row)]; r && r != form.BackRecord())
                    records.push_back(r);
        });
    }
    AddRecordsToUserList(records);
}

void InstallUserList(TMainForm& form) {
    // The list goes before the window's children when the window is freed.
    ColumnListHooks().MainList = [list = QPointer<TExtListView>(form.ListView)] {
        return list.data();
    };
    ColumnListHooks().ListView[clUserList] = [](bool create) -> TExtListView* {
        if (create) EnsureUserListForm();
        return UserListForm ? UserListForm->UserListView : nullptr;
    };
    if (!ColumnsForm) new TColumnsForm(&form);

    TMainWindowHooks& mw = MainWindowHooks();
    mw.StoreColumnLayout = [](int layout, TExtListView*) {
        if (ColumnsForm && !ColumnsForm->isVisible()) ColumnsForm->ReadColumnState(layout, false);
    };
    mw.ApplyColumnLayout = [](int layout, TExtListView*) {
        if (ColumnsForm) ColumnsForm->ApplyColumns(layout);
    };
    auto refresh = mw.RefreshResultWindows;
    mw.RefreshResultWindows = [refresh] {
        if (refresh) refresh();
        if (UserListForm && UserListForm->UpdateRequest != 0) UserListForm->UpdateCommands();
    };
    auto hideAndEmpty = mw.HideAndEmptyResultWindows;
    mw.HideAndEmptyResultWindows = [hideAndEmpty] {
        if (hideAndEmpty) hideAndEmpty();
        // The main list's layout as the user left it, while the list is there.
        if (ColumnsForm) {
            ColumnsForm->SaveColumns(clMainDisks);
            ColumnsForm->SaveColumns(clMainFiles);
        }
        if (UserListForm) {
            UserListForm->hide();
            UserListForm->ClearList();
        }
    };
    ChainResultListHooks();
    // The window goes before the main window it registered its list with.
    QObject::connect(&form, &QObject::destroyed, [] { FreeUserListForm(); });

    ApplySettingsHooks().UserListWindow = [](const TSettings&, const QFont& listFont) {
        if (UserListForm) UserListForm->ApplySettings(listFont);
    };

    // The main window's commands.
    auto* userList = new QAction(QStringLiteral("&User List"), &form);
    userList->setObjectName(QStringLiteral("MenuUserList"));
    userList->setProperty("Tag", 3);
    userList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    QObject::connect(userList, &QAction::triggered, &form, [] { ShowUserList(); });
    auto* addUser = new QAction(QStringLiteral("&Add to User List"), &form);
    addUser->setObjectName(QStringLiteral("MenuAddUser"));
    addUser->setProperty("Tag", 3);
    addUser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QObject::connect(addUser, &QAction::triggered, &form,
                     [&form, addUser] { ButtonAddListClick(form, addUser); });
    auto* columns = new QAction(QStringLiteral("&Columns Setup..."), &form);
    columns->setObjectName(QStringLiteral("MenuColumnsSetup"));
    QObject::connect(columns, &QAction::triggered, &form, [&form] {
        if (ColumnsForm) ColumnsForm->Execute(MainListLayout(form.ListView) == 0 ? 0 : 1);
    });
    if (QMenu* view = MenuNamed(form, QStringLiteral("&View"))) {
        view->addSeparator();
        view->addAction(userList);
        view->addAction(addUser);
        view->addAction(columns);
    }
    for (const char* name : {"MenuUserList", "ButtonUserList", "MenuAddUser", "ButtonAddList"})
        SetCommandAvailable(name, true);
    if (QToolButton* button = MainToolbarButton(form, "ButtonUserList"))
        QObject::connect(button, &QToolButton::clicked, &form, [] { ShowUserList(); });
    if (QToolButton* button = MainToolbarButton(form, "ButtonAddList")) {
        QObject::connect(button, &QToolButton::clicked, &form,
                         [&form, button] { ButtonAddListClick(form, button); });
        // A drag from the tree or the list adds what the button would add.
        RegisterUserListDropSource(form.DBTree, button);
        RegisterUserListDropSource(form.ListView, button);
    }
    form.UpdateCommands(ucAll);
}
