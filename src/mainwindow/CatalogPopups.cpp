/*
 * Builds the catalog and disk items of the tree and list popups, and sends plain Del and F2 in the
 * tree and the list to the catalog commands. Each popup item is an action named after its command,
 * tagged 1 for the tree popup or 2 for the list popup, and enabled by CommandAvailable. Its
 * handler runs on a zero-delay timer once the popup has closed. Both popups first make the clicked
 * node or row the current one, because the commands take their target from the tree's selection or
 * the list's focused row. With no TCatalogCommands instance, only the disk items are offered and
 * the keys go on to the widgets.
 */
#include "mainwindow/CatalogPopups.h"

#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "core/CatalogClose.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {

// A null record gives kind 0, so an empty row or node can be tested without a separate null check.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}

// The Tag is what SenderOf later reads to tell a tree-popup item (1) from a list-popup item (2).
// The item starts enabled only when its command is available, so callers can only narrow this
// further.
QAction* AddItem(QMenu& menu, const char* name, const QString& text, int tag, QObject* context,
                 std::function<void()> handler) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("Tag", tag);
    action->setEnabled(CommandAvailable(name));
    // The command runs once the popup has closed and its event loop is
    // gone: a command asks questions and changes the tree the popup was
    // opened on.
    QObject::connect(action, &QAction::triggered, context, [context, handler = std::move(handler)] {
        QTimer::singleShot(0, context, handler);
    });
    return action;
}

// The row's record shown as the list shows it: a folder, disk or catalog
// row opens, ".." goes back.
void OpenRow(TMainForm& form, int row) {
    TItemHeader* record = GetListItemRecord(form.ListView, row);
    if (!record) return;
    // The back row is found by comparing addresses with the form's BackRecord. A file row, or a
    // row whose record has no node, does nothing.
    if (record == form.BackRecord()) {
        form.ButtonBackClick();
    } else if (KindOf(record) != ikFile && record->Node) {
        form.DBTree->SetSelected(record->Node);
        form.DBTreeChange(form.DBTree, record->Node);
        form.ListView->setFocus();
    }
}

// Del on a catalog node.
void AskAndCloseCatalog(TCatalogCommands& commands) {
    // Cancel leaves the catalog open. OK closes it just as the tree popup's Close Catalog item
    // would.
    if (MessageBox(QStringLiteral("Would you really like to close selected catalog?"),
                   QStringLiteral("Confirm closing"), TMsgIcon::Question, mbOKCancel) != mrOk)
        return;
    commands.MenuCloseClick(TreePopupItem);
}

class TCatalogKeys final : public QObject {
public:
    explicit TCatalogKeys(TMainForm& form) : QObject(&form), m(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad keys still count as plain, so the keypad Del works; with Shift, Ctrl or Alt held,
        // the key goes on to the widget.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        TCatalogCommands* commands = CatalogCommands();
        if (!plain || !commands || (key->key() != Qt::Key_Delete && key->key() != Qt::Key_F2))
            return false;
        const bool del = key->key() == Qt::Key_Delete;
        // In the tree, F2 renames the selected node whatever its kind, and Del acts only on a disk
        // or a catalog node; any other Del goes on to the tree.
        if (watched == m.DBTree) {
            TTreeNode* node = m.SelectedNode();
            const uint8_t kind = node ? KindOf(node->Data) : 0;
            if (del && kind == ikDisk)
                commands->TreeMenuDeleteDiskClick();
            else if (del && kind == ikCatalog)
                AskAndCloseCatalog(*commands);
            else if (!del)
                commands->RenameClick();
            else
                return false;
            return true;
        }
        // Any other watched object is one of the list's two views. Without a focused row, the key
        // goes on to the view.
        const int row = GetFocusedListIndex(m.ListView);
        if (row < 0) return false;
        if (del) {
            // In the list, Del removes only disk rows, while F2 goes to the list rename for any
            // focused row.
            if (KindOf(GetListItemRecord(m.ListView, row)) != ikDisk) return false;
            commands->ListMenuDeleteDiskClick();
        } else {
            commands->ListMenuRenameClick();
        }
        return true;
    }

private:
    TMainForm& m;
};

} // namespace

void BuildTreePopup(QMenu& menu, TMainForm& form, TTreeNode* node) {
    TCatalogCommands* commands = CatalogCommands();
    // The node under the pointer is selected and the list refilled from it before any item is
    // built, so the commands find it as their target.
    if (node && node != form.SelectedNode()) {
        form.DBTree->SetSelected(node);
        form.DBTreeChange(form.DBTree, node);
    }
    const uint8_t kind = node ? KindOf(node->Data) : 0;
    if (!commands) {
        AddDiskPopupItems(menu, form, node, true);
        return;
    }
    if (!node) {
        AddItem(menu, "TreeMenuAddCat", QStringLiteral("&New Catalog..."), 1, commands,
                [commands] { commands->MenuNewClick(); });
        AddItem(menu, "TreeMenuOpenCat", QStringLiteral("&Open Catalog..."), 1, commands,
                [commands] { commands->MenuOpenClick(); });
        return;
    }
    AddDiskPopupItems(menu, form, node, true);
    if (kind == ikCatalog || kind == ikDisk)
        AddItem(menu, "TreeMenuRename", QStringLiteral("Re&name"), 1, commands,
                [commands] { commands->RenameClick(); });
    if (kind == ikDisk)
        AddItem(menu, "TreeMenuDeleteDisk", QStringLiteral("&Remove Disk..."), 1, commands,
                [commands] { commands->TreeMenuDeleteDiskClick(); });
    if (kind == ikCatalog) {
        menu.addSeparator();
        QAction* save = AddItem(menu, "TreeMenuSaveCat", QStringLiteral("&Save Catalog"), 1,
                                commands, [commands] { commands->MenuSaveClick(TreePopupItem); });
        // The kind test above makes node->Data a catalog record. Save stays disabled for an
        // unmodified catalog even when its command is available.
        save->setEnabled(save->isEnabled() && static_cast<TCatalogRecord*>(node->Data)->Modified);
        AddItem(menu, "TreeMenuCloseCat", QStringLiteral("&Close Catalog"), 1, commands,
                [commands] { commands->MenuCloseClick(TreePopupItem); });
    }
}

void BuildListPopup(QMenu& menu, TMainForm& form, int row) {
    TCatalogCommands* commands = CatalogCommands();
    TItemHeader* record = GetListItemRecord(form.ListView, row);
    if (!record) return;
    // The row is focused first, since the list commands take the focused row as their target.
    if (GetFocusedListIndex(form.ListView) != row) form.ListView->FocusItem(row, false);
    const uint8_t kind = KindOf(record);
    if (kind != ikFile) {
        // Open runs on the form rather than on the commands. It is offered for every row but
        // files, even with no command instance, and is always enabled.
        QAction* open = AddItem(menu, "ListMenuSwitch", QStringLiteral("&Open"), 2, &form,
                                [&form, row] { OpenRow(form, row); });
        open->setEnabled(true);
        QFont bold = open->font();
        bold.setBold(true);
        open->setFont(bold); // the default item, as a double click
    }
    // Rename and Remove Disk are offered only for disk rows that carry a tree node.
    if (kind != ikDisk || !record->Node || !commands) return;
    AddDiskPopupItems(menu, form, record->Node, false);
    AddItem(menu, "ListMenuRename", QStringLiteral("Re&name"), 2, commands,
            [commands] { commands->ListMenuRenameClick(); });
    AddItem(menu, "ListMenuDeleteDisk", QStringLiteral("&Remove Disk..."), 2, commands,
            [commands] { commands->ListMenuDeleteDiskClick(); });
}

void InstallCatalogKeys(TMainForm& form) {
    // The filter is parented to the form, which deletes it. Both list views get it, so the keys
    // work in whichever view the list uses.
    auto* keys = new TCatalogKeys(form);
    form.DBTree->installEventFilter(keys);
    form.ListView->DetailsView()->installEventFilter(keys);
    form.ListView->IconView()->installEventFilter(keys);
}
