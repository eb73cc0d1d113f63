#include "results/UserListWiring.h"

#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "mainwindow/ApplySettings.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/StatusBar.h"
#include "results/ColumnsSetup.h"
#include "results/CompareForm.h"
#include "results/SearchForm.h"
#include "results/UserList.h"

#include <QPointer>
#include <QPushButton>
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
    // A record moved to another catalog takes its source's place.
    auto set = h.SetResultListEntry;
    h.SetResultListEntry = [set](int list, int index, TItemHeader* record) {
        if (list != slotUserList) {
            if (set) set(list, index, record);
        } else if (UserListForm && index >= 0 && index < int(UserListForm->List.size())) {
            UserListForm->List[size_t(index)] = record;
            UserListForm->UserListView->Invalidate();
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

TFileRecord* AsFile(TItemHeader* record) {
    return record && ItemKind(record->KindFlags) == ikFile ? static_cast<TFileRecord*>(record)
                                                           : nullptr;
}

// The user list's Properties or Edit Description on its focused record.
bool UserListItemDialog(bool description) {
    TItemCommands* commands = ItemCommands();
    TItemHeader* record = UserListForm ? UserListForm->FocusedRecord() : nullptr;
    if (!commands || !record) return false;
    // A file is named by its record: its node is its folder's.
    TFileRecord* file = AsFile(record);
    if (description)
        commands->EditItemDescription(file ? nullptr : record->Node, file);
    else
        commands->ShowItemProperties(file ? nullptr : record->Node, file);
    return true;
}

// The main window's commands that open or fill the user list and the
// column setup, and the item commands run for the user list.
void InstallUserListCommands(TMainForm& form) {
    TItemWindowHooks& items = ItemWindowHooks();
    items.UserList = [] { ShowUserList(); };
    items.AddToUserList = [](const std::vector<TItemHeader*>& records) {
        AddRecordsToUserList(records);
    };
    items.ColumnSetup = [](int layout) {
        if (ColumnsForm) ColumnsForm->Execute(layout);
    };
    auto listOf = items.ListOfSender;
    items.ListOfSender = [listOf](QObject* sender) -> TExtListView* {
        if (UserListForm && sender)
            for (QToolButton* button : UserListForm->Buttons)
                if (button && button == sender) return UserListForm->UserListView;
        return listOf ? listOf(sender) : nullptr;
    };
    auto active = items.ActiveResultWindowItemDialog;
    items.ActiveResultWindowItemDialog = [active](bool description) {
        if (UserListForm && UserListForm->isActiveWindow()) {
            QToolButton* button =
                description ? UserListForm->BtnEditDesc : UserListForm->BtnProperties;
            if (button->isEnabled()) UserListItemDialog(description);
            return true;
        }
        return active ? active(description) : false;
    };
    auto rows = items.RefreshResultRows;
    items.RefreshResultRows = [rows](TItemHeader* record) {
        if (rows) rows(record);
        if (UserListForm && UserListForm->isVisible()) UserListForm->UserListView->Invalidate();
    };
    SyncItemCommandAvailability();

    TUserListHooks& hooks = UserListHooks();
    hooks.Offered = [](int tag) {
        const TItemWindowHooks& h = ItemWindowHooks();
        switch (tag) {
        case 9: // edit description
            return bool(h.DescriptionAssistant);
        case 10: // properties
            return bool(h.PropertiesDialog);
        case 11: // set category and flags
            return bool(h.SetCategory);
        case 8: // locate, explorer, view, launch, extract
        case 12:
        case 13:
        case 14:
        case 15:
            return ItemCommands() != nullptr;
        default:
            return true;
        }
    };
    hooks.GoToItem = [](TItemHeader* record) {
        if (TItemCommands* commands = ItemCommands()) commands->GoToItem(record);
    };
    hooks.Properties = [](QObject*) { UserListItemDialog(false); };
    hooks.EditDescription = [](QObject*) { UserListItemDialog(true); };
    hooks.Explorer = [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuOpenExplorerClick(sender);
    };
    hooks.View = [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuViewClick(sender);
    };
    hooks.Launch = [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuLaunchClick(sender);
    };
    hooks.Extract = [](QObject* sender) {
        if (TItemCommands* commands = ItemCommands()) commands->MenuExtractToClick(sender);
    };
    hooks.SetCategory = [](TExtListView* list, TTreeNode* node, TFileRecord* file) {
        const auto& dialog = ItemWindowHooks().SetCategory;
        if (!dialog) return false;
        dialog(list, node, file);
        return true;
    };
    hooks.ItemSummary = [](TItemHeader* record) {
        return GetItemSummary(GetListItemCaption(UserListForm->UserListView, -1), record);
    };
    // The hook stays when the main window goes.
    hooks.UpdateMainCommands = [form = QPointer<TMainForm>(&form)](int groups) {
        if (form) form->UpdateCommands(groups);
    };

    // A drag from the tree or the list adds what the Add to User List
    // button would add.
    if (QToolButton* button = MainToolbarButton(form, "ButtonAddList")) {
        RegisterUserListDropSource(form.DBTree, button);
        RegisterUserListDropSource(form.ListView, button);
    }
}

} // namespace

void InstallUserList(TMainForm& form) {
    // The list goes before the window's children when the window is freed.
    ColumnListHooks().MainList = [list = QPointer<TExtListView>(form.ListView)] {
        return list.data();
    };
    ColumnListHooks().ListView[clUserList] = [](bool create) -> TExtListView* {
        if (create) EnsureUserListForm();
        return UserListForm ? UserListForm->UserListView : nullptr;
    };
    // The comparison window exists only while a comparison is shown.
    ColumnListHooks().ListView[clCompareResults] = [](bool) -> TExtListView* {
        return CompareForm ? CompareForm->CompareListView : nullptr;
    };
    ColumnListHooks().CompareChecksFiles = [] { return CompareForm && CompareForm->Mode() == 1; };
    ColumnListHooks().ListView[clSearchResults] = [](bool) -> TExtListView* {
        return SearchForm ? SearchForm->FoundList : nullptr;
    };
    if (!ColumnsForm) new TColumnsForm(&form);
    // The search window is made before the column setup.
    ColumnsForm->ApplyColumns(clSearchResults);
    if (SearchForm) RegisterUserListDropSource(SearchForm->FoundList, SearchForm->BtnAddList);
    // The search window refreshes its buttons and status at the next idle
    // pass (it keeps one level of request).
    UserListHooks().SearchUpdateRequest = [](int) {
        if (SearchForm) SearchForm->SelectionChanged = 1;
    };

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
            ColumnsForm->SaveColumns(clSearchResults);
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

    InstallUserListCommands(form);
}
