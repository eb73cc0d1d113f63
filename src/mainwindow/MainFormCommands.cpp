/*
 * Connects the catalog commands to the main window. TMainFormHost adapts the window to the
 * commands' host interface: the tree, the list rows in ListItems, focus, label editing, repainting
 * and sorting all pass through it, and as a child of the window it lives as long as the window
 * does. InstallCatalogCommands makes the host and the commands, hands the commands the File menu,
 * points the shared hook tables at them and empties those hooks again when the commands are
 * destroyed. In-place label editing in the tree and the list is limited to catalog and disk
 * records.
 */
#include "mainwindow/MainFormCommands.h"

#include "components/ListSelection.h"
#include "core/CatalogHooks.h"
#include "core/ItemCompare.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CatalogPopups.h"
#include "mainwindow/EditForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/SortCommands.h"

#include <QApplication>
#include <QMenu>

namespace {

// True when control itself or any widget inside it holds the window's focus; a null control, or no
// focused widget, gives false.
bool HoldsFocus(const TMainForm& form, const QWidget* control) {
    const QWidget* focused = form.focusWidget();
    return focused && control && (focused == control || control->isAncestorOf(focused));
}

// Kind 0 for a null record, so callers can compare kinds without a null check.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}

// Every row index is checked against ListItems, and the row holding the shared ".." record counts
// as no record, so the commands never act on it.
class TMainFormHost final : public QObject, public TCommandHost {
public:
    explicit TMainFormHost(TMainForm& form) : QObject(&form), m(form) {}
    TCatalogCommands* Commands = nullptr;

    TTreeNodes& Tree() override { return m.Nodes; }
    TTreeNode* SelectedNode() const override { return m.SelectedNode(); }
    void SelectNode(TTreeNode* node) override { m.DBTree->SetSelected(node); }
    bool TreeIsActiveControl() const override { return HoldsFocus(m, m.DBTree); }
    bool ListIsActiveControl() const override { return HoldsFocus(m, m.ListView); }
    void FocusTree() override { m.DBTree->setFocus(); }

    int ListRowCount() const override { return int(m.ListItems.size()); }
    // The focused row counts only while it indexes ListItems; a row past the end gives -1, the
    // same as no focus.
    int FocusedRow() const override {
        const int row = GetFocusedListIndex(m.ListView);
        return row < int(m.ListItems.size()) ? row : -1;
    }
    TItemHeader* RowRecord(int row) const override {
        if (row < 0 || row >= int(m.ListItems.size()) || IsBackRow(row)) return nullptr;
        return m.ListItems[size_t(row)];
    }
    bool IsBackRow(int row) const override {
        return row >= 0 && row < int(m.ListItems.size()) &&
               m.ListItems[size_t(row)] == m.BackRecord();
    }
    bool ListShowsDisks() const override { return KindOf(SelectedData()) == ikCatalog; }
    // Walks the selected ranges until test accepts a record; once found is set, the inner loop
    // stops and the rows of later ranges are skipped. Null entries and the ".." record never
    // count.
    bool AnySelectedRecord(const std::function<bool(const TItemHeader*)>& test) const override {
        bool found = false;
        m.ListView->ForEachSelectedRange([&](int first, int last) {
            for (int row = first; !found && row <= last && row < int(m.ListItems.size()); ++row) {
                const TItemHeader* record = m.ListItems[size_t(row)];
                found = record && record != m.BackRecord() && test(record);
            }
        });
        return found;
    }
    void RemoveListRow(int row) override {
        if (row < 0 || row >= int(m.ListItems.size())) return;
        // The count is passed again after the erase so the view and ListItems keep the same
        // length.
        m.ListItems.erase(m.ListItems.begin() + row);
        m.ListView->SetItemCountEx(int(m.ListItems.size()), icNoScroll);
    }
    int ViewStyle() const override { return int(m.ListView->ViewStyle()); }

    void EditNodeText(TTreeNode* node) override { m.DBTree->EditLabel(node); }
    void EditRowText(int row) override { m.ListView->EditLabel(row); }

    bool UpdatesAllowed() const override { return m.UpdatesAllowed(); }
    void TreeChanged(TTreeNode* node) override { m.DBTreeChange(nullptr, node); }
    void RepaintLists() override {
        m.DBTree->viewport()->update();
        m.ListView->Invalidate();
        // The result windows are refreshed only when their hook is set.
        if (const auto& refresh = MainWindowHooks().RefreshResultWindows) refresh();
    }
    void UpdateStatusBar() override { m.UpdateStatusBar(); }
    void SortTreeChildren(TTreeNode* parent) override {
        ::SortTreeChildren(m.SortState, SortHooks(), parent);
    }
    void SortFileList() override { ::SortFileList(m.SortState, SortHooks(), true); }
    QObject* CommandRoot() override { return &m; }

private:
    const TItemHeader* SelectedData() const {
        const TTreeNode* node = m.SelectedNode();
        return node ? node->Data : nullptr;
    }
    // The host keeps its own selection memory m_memory, so saving and restoring around a sort
    // leaves the window's own memory alone.
    TSortHooks SortHooks() {
        TSortHooks hooks;
        hooks.SelectedNode = [this] { return m.SelectedNode(); };
        hooks.ListItems = [this]() -> std::vector<TItemHeader*>& { return m.ListItems; };
        hooks.SaveSelection = [this] { SaveListSelection(*m.ListView, m.ListItems, m_memory); };
        hooks.RestoreSelection = [this] {
            RestoreListSelection(*m.ListView, m.ListItems, m_memory);
        };
        hooks.RepaintList = [this] { m.ListView->Invalidate(); };
        hooks.TreeNodeCount = [this] { return m.Nodes.NodeCount(); };
        hooks.SortNodeChildren = [this](TTreeNode* node,
                                        const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
            m.DBTree->SortChildren(node, compare);
        };
        hooks.UpdateSortCommands = [this] { m.UpdateCommands(ucSort); };
        return hooks;
    }

    TMainForm& m;
    TListSelectionMemory m_memory;
};

} // namespace

// Runs once, after the window's menus and controls exist: the File menu is found through MenuExit,
// and the commands are made with the window as parent.
TCatalogCommands* InstallCatalogCommands(TMainForm* form) {
    // The name-entry dialog lives as long as the window, centred on it.
    if (!EditForm) EditForm = new TEditForm(form);
    auto* host = new TMainFormHost(*form);
    auto* commands = new TCatalogCommands(*host, form);
    host->Commands = commands;

    // The File menu: the window's own Open, Save and Close become the
    // commands' entries, the others join them, the recent catalogs follow.
    QMenu* file = nullptr;
    // The File menu is whichever QMenu holds MenuExit; with none, no entries and no recent list
    // are added.
    for (QObject* object : form->MenuExit->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object)) file = menu;
    if (file) {
        // Object names let later lookups by name (findChild) reach these actions.
        form->MenuOpen->setObjectName(QStringLiteral("MenuOpen"));
        form->MenuSave->setObjectName(QStringLiteral("MenuSave"));
        form->MenuClose->setObjectName(QStringLiteral("MenuClose"));
        commands->AddMenuEntries(file);
        commands->CreateRecentList(file);
    }
    form->MenuBackLevel->setObjectName(QStringLiteral("MenuBackLevel"));
    static const char* const styleItems[4] = {"MenuLargeIcons", "MenuSmallIcons", "MenuList",
                                              "MenuDetails"};
    for (int i = 0; i < 4; ++i)
        if (form->MenuViewStyles[i])
            form->MenuViewStyles[i]->setObjectName(QString::fromLatin1(styleItems[i]));

    TMainWindowHooks& hooks = MainWindowHooks();
    // These hooks hold the raw commands pointer.
    hooks.UpdateCommands = [commands](int groups) { commands->UpdateCommands(groups); };
    hooks.AddRecentCatalog = CatalogHooks().AddRecentCatalog;
    hooks.RemoveRecentCatalog = CatalogHooks().RemoveRecentCatalog;
    CommandHooks().UpdateSortCommands = [] {
        if (const auto& sort = MainWindowHooks().UpdateSortButtons) sort();
    };
    // Emptied when the commands are destroyed, so no hook calls into a deleted object.
    QObject::connect(commands, &QObject::destroyed, [] {
        MainWindowHooks().UpdateCommands = nullptr;
        MainWindowHooks().AddRecentCatalog = nullptr;
        MainWindowHooks().RemoveRecentCatalog = nullptr;
        CommandHooks().UpdateSortCommands = nullptr;
    });
    // Catalog and disk names are edited in place in the tree and the list.
    auto catalogOrDisk = [](const TItemHeader* record) {
        // A null record, as RowRecord gives for the ".." row or a row out of range, is kind 0 and
        // so cannot be edited.
        return KindOf(record) == ikCatalog || KindOf(record) == ikDisk;
    };
    form->DBTree->CanEditLabel = [catalogOrDisk](const TTreeNode* node) {
        return catalogOrDisk(node->Data);
    };
    form->DBTree->OnEditing = [commands](TTreeNode* node) { return commands->DBTreeEditing(node); };
    form->DBTree->OnEdited = [commands](TTreeNode* node, const QString& text) {
        commands->DBTreeEdited(node, text);
    };
    // The tree and the list cut names at the same length as the name-entry dialog.
    form->DBTree->MaxLabelLength = TEditForm::MaxNameLength;
    form->ListView->CanEditLabel = [host, catalogOrDisk](TExtListView*, int row) {
        return catalogOrDisk(host->RowRecord(row));
    };
    form->ListView->OnEditing = [commands](TExtListView*, int row) {
        return commands->ListViewEditing(row);
    };
    form->ListView->OnEdited = [commands](TExtListView*, int row, const QString& text) {
        commands->ListViewEdited(row, text);
    };
    form->ListView->MaxLabelLength = TEditForm::MaxNameLength;
    InstallCatalogKeys(*form);
    InstallSortCommands(*form);
    // Sets the starting state of every command group.
    commands->UpdateCommands(cgAll);
    return commands;
}
