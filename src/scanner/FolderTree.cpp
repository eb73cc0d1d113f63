/*
 * Shows the drives and their folders as a lazily read tree for picking and renaming a folder. Each
 * item keeps its path, always ending in "/". It also keeps whether its subfolders have been read
 * and, during a name edit, its name before the edit. Expanding an item reads it and its children,
 * and OpenPath reads down to a path. m_filling is set around the code's own changes so that
 * ItemChanged reacts only to a user's edit, which it reverts at once and reports through
 * NodeEdited for RenameNode to apply.
 */
#include "scanner/FolderTree.h"

#include "platform/Drives.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int ReadRole = Qt::UserRole + 1; // sub-folders read
// Also marks an edit started by EditNode; ItemChanged ignores any change while it is empty.
constexpr int TextRole = Qt::UserRole + 2; // name before an edit

QString WithSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QStringList SubFolders(const QString& path) {
    QDir dir(path);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                          QDir::System | QDir::NoSymLinks,
                                      QDir::Name | QDir::LocaleAware);
    return names;
}

// Remembers the editor of a name edit, so that OK and Cancel can end it.
class TEditDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // createEditor is const, hence the mutable QPointer, which turns null once the editor is
        // deleted.
        Editor = editor;
        return editor;
    }
    mutable QPointer<QWidget> Editor;
};

} // namespace

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // Editors open only through EditNode, never on a click or key.
    setEditTriggers(NoEditTriggers);
    setItemDelegate(new TEditDelegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // The children are read too, so each knows whether it has subfolders and shows its expand
        // mark correctly.
        ReadNode(item);
        for (int i = 0; i < item->childCount(); ++i)
            ReadNode(item->child(i));
    });
    connect(this, &QTreeWidget::itemChanged, this, &TFolderTree::ItemChanged);
    Reload();
}

void TFolderTree::SetSelectDrive(const QString& root) {
    if (root == m_selectDrive) return;
    m_selectDrive = root;
    Reload();
}

void TFolderTree::Reload() {
    // The selection survives the rebuild by path; "?" means nothing was selected.
    const QString selected = GetSelectedPath();
    m_filling = true;
    clear();
    QFileIconProvider icons;
    for (const TDrive& drive : DriveService().List()) {
        // An empty m_selectDrive shows every drive; otherwise only the drive with that root
        // appears.
        if (!m_selectDrive.isEmpty() && drive.Root != m_selectDrive) continue;
        QTreeWidgetItem* node = AddNode(nullptr, DriveDisplayName(drive), WithSlash(drive.Root));
        node->setIcon(0, icons.icon(QFileIconProvider::Drive));
        // Removable and optical media are not touched until expanded.
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    m_filling = false;
    if (selected != QLatin1String("?")) OpenPath(selected);
}

QTreeWidgetItem* TFolderTree::AddNode(QTreeWidgetItem* parent, const QString& text,
                                      const QString& path) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, PathRole, path);
    node->setData(0, ReadRole, false);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    static const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
    node->setIcon(0, folder);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

void TFolderTree::ReadNode(QTreeWidgetItem* node) {
    if (node->data(0, ReadRole).toBool()) return;
    // Restores the caller's m_filling instead of clearing it, so a read inside another guarded
    // change leaves that change guarded.
    const bool wasFilling = m_filling;
    m_filling = true;
    node->setData(0, ReadRole, true);
    const QString path = PathOf(node);
    for (const QString& name : SubFolders(path))
        AddNode(node, name, path + name + QLatin1Char('/'));
    node->setChildIndicatorPolicy(node->childCount() ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
    m_filling = wasFilling;
}

QString TFolderTree::PathOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, PathRole).toString() : QString();
}

void TFolderTree::OpenPath(const QString& path) {
    const QString wanted = WithSlash(QDir::cleanPath(path));
    // If the path is already selected or is not an existing folder, nothing changes.
    if (wanted == GetSelectedPath() || !QDir(wanted).exists()) return;
    // The drive with the longest root that holds the path.
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        // Example: with roots "/" and "/media/usb/", the path "/media/usb/docs/" starts with both,
        // and the longer root wins.
        if (wanted.startsWith(PathOf(top)) && (!node || PathOf(top).size() > PathOf(node).size()))
            node = top;
    }
    if (!node) return;
    while (PathOf(node) != wanted) {
        ReadNode(node);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (wanted.startsWith(PathOf(node->child(i)))) next = node->child(i);
        // A folder the listing does not hold, such as one under a symbolic link, stops the walk
        // with the selection unchanged.
        if (!next) return;
        node->setExpanded(true);
        node = next;
    }
    setCurrentItem(node);
    scrollToItem(node);
}

QString TFolderTree::GetSelectedPath() const {
    const QTreeWidgetItem* node = currentItem();
    return node ? PathOf(node) : QStringLiteral("?");
}

QTreeWidgetItem* TFolderTree::AddSubDir(QTreeWidgetItem* parent, const QString& path) {
    ReadNode(parent);
    m_filling = true;
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < parent->childCount() && !node; ++i)
        if (PathOf(parent->child(i)) == WithSlash(path)) node = parent->child(i);
    if (!node) node = AddNode(parent, QDir(path).dirName(), WithSlash(path));
    m_filling = false;
    parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    parent->setExpanded(true);
    setCurrentItem(node);
    return node;
}

void TFolderTree::DeleteNode(QTreeWidgetItem* node) {
    // Deleting a QTreeWidgetItem also takes it out of its parent and deletes its children.
    delete node;
}

void TFolderTree::RenameNode(QTreeWidgetItem* node, const QString& newName) {
    m_filling = true;
    const QString old = PathOf(node);
    QString path = old;
    path.chop(1);
    // Example: "/data/old/" is chopped to "/data/old", cut after its last "/" to "/data/", and
    // becomes "/data/new/".
    path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + newName + QLatin1Char('/');
    node->setText(0, newName);
    node->setData(0, PathRole, path);
    // Children read before keep their paths below the new name.
    std::vector<QTreeWidgetItem*> stack{node};
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        for (int i = 0; i < n->childCount(); ++i) {
            QTreeWidgetItem* c = n->child(i);
            // "/data/old/sub/" keeps its tail after the old path and becomes "/data/new/sub/".
            c->setData(0, PathRole, path + PathOf(c).mid(old.size()));
            stack.push_back(c);
        }
    }
    m_filling = false;
    // Announces the node again so those following the current item read its new path.
    emit currentItemChanged(node, node);
}

void TFolderTree::EditNode(QTreeWidgetItem* node) {
    if (!node) return;
    m_filling = true;
    // Under m_filling, since storing the role also emits itemChanged.
    node->setData(0, TextRole, node->text(0));
    m_filling = false;
    setCurrentItem(node);
    editItem(node, 0);
}

void TFolderTree::EndEdit(bool commit) {
    if (state() != EditingState) return;
    QWidget* editor = static_cast<TEditDelegate*>(itemDelegate())->Editor;
    if (!editor) return;
    // commitData writes the typed name into the item, which reaches ItemChanged as a finished
    // edit; closing without it discards the name.
    if (commit) commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TFolderTree::ItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const QString before = item->data(0, TextRole).toString();
    const QString now = item->text(0);
    if (before.isEmpty()) return;
    m_filling = true;
    // The marker is cleared first, so each edit is acted on once.
    item->setData(0, TextRole, QVariant());
    if (before == now) {
        m_filling = false;
        return;
    }
    // Only the receiver of NodeEdited renames, through RenameNode; if it never does, the tree
    // keeps the old name.
    item->setText(0, before); // the browser renames when the disk agrees
    m_filling = false;
    emit NodeEdited(item, before, now);
}
