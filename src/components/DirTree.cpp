/*
 * Shows the machine's drives and their folders as a tree on a QStandardItemModel that is read only
 * as it is opened. Each item keeps an index into m_paths, whose entry is a state letter ('u'
 * unread, 'i' read) followed by the folder path with a trailing '/'. An unread node gets a
 * placeholder child only to show its expand button; expanding the node calls ReadNode, which
 * replaces the placeholder with the accepted, locale-sorted subfolders. Folders are listed through
 * TFolderSource, which SetFolderSource can replace, and every candidate passes Acceptable.
 * OpenPath walks down from the matching drive root, and selection changes update the last path per
 * drive and reach OnChange.
 */
#include "components/DirTree.h"

#include "core/ItemCompare.h"
#include "platform/DirScan.h"
#include "platform/MediaNames.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace {
// A drive root as the tree stores paths: with a trailing "/".
QString RootPath(const QString& root) {
    // The slash is appended only when missing, so "/media/usb" and "/media/usb/" both give
    // "/media/usb/", the form every stored path uses and that the prefix tests rely on.
    return root.endsWith(u'/') ? root : root + u'/';
}

// The hourglass for the duration of a scope.
struct TBusyCursor {
    // Each instance pushes one override cursor and its destructor pops one, so nested scopes
    // (OpenPath calling BuildDriveList) restore the previous cursor in turn.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// Fills folders with path's subfolders in the reader's order and drops every entry that is not a
// folder. When the folder cannot be opened it returns false and folders stays empty; callers that
// ignore the result, such as ReadNode, just see no subfolders.
bool TFolderSource::ReadFolders(const QString& path, std::vector<TFolderEntry>& folders) {
    folders.clear();
    TDirReader reader;
    // Folders named in Windows-1252 are shown as the catalog shows them and
    // found again by those bytes.
    if (!reader.Open(MediaPathBytes(path))) return false;
    TDirEntry entry;
    while (reader.Next(entry))
        if (entry.Type == TEntryType::Folder)
            folders.push_back(
                {QString::fromStdString(entry.Name), entry.Attributes, entry.OtherDevice});
    return true;
}

bool TFolderSource::FolderExists(const QString& path) {
    // lstat does not follow a symbolic link, so a link to a folder counts as missing here; an
    // empty path is refused before the call.
    struct stat st;
    return !path.isEmpty() && ::lstat(MediaPathBytes(path).c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

TDirTree::TDirTree(QWidget* parent) : QTreeView(parent) {
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setUniformRowHeights(true);
    // Only the first expansion of a node reads the disk; the 'i' mark that ReadNode sets makes
    // later expansions return at once.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        QStandardItem* node = m_model->itemFromIndex(index);
        if (!node || NodeRead(node)) return;
        TBusyCursor busy;
        ReadNode(node);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Selection moves caused by BuildDriveList clearing and refilling the model, or
                // made before the first build or during destruction, are not reported;
                // BuildDriveList reports the final selection itself.
                if (m_built && !m_building && !m_destroying)
                    SelectionChanged(m_model->itemFromIndex(current));
            });
}

TDirTree::~TDirTree() {
    // Set first, so that any current-item change reported while the base view and the model are
    // torn down is ignored by the handler above.
    m_destroying = true;
}

void TDirTree::SetFolderSource(TFolderSource* source) {
    m_source = source;
}

TFolderSource& TDirTree::Source() {
    return m_source ? *m_source : m_defaultSource;
}

void TDirTree::SetDirType(int value) {
    if (value == m_dirType) return;
    m_dirType = value;
    Reload();
}

void TDirTree::SetAllowNetwork(bool value) {
    if (value == m_allowNetwork) return;
    m_allowNetwork = value;
    Reload();
}

QString TDirTree::LastPath(const QString& root) const {
    return m_lastPath.value(root, RootPath(root));
}

void TDirTree::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // The drive list is read only on the first show, and only when nothing, such as an earlier
    // OpenPath, has built it yet.
    if (ReadOnStart && !m_built && m_model->rowCount() == 0) BuildDriveList();
}

QString TDirTree::NodePath(const QStandardItem* node) const {
    if (!node) return {};
    const QVariant v = node->data(PathIndexRole);
    if (!v.isValid()) return {};
    const int i = v.toInt();
    // Strips the one-letter state prefix. An item without the role, such as a placeholder, or with
    // an index out of range gives an empty path.
    return i >= 0 && i < m_paths.size() ? m_paths[i].mid(1) : QString();
}

bool TDirTree::NodeRead(const QStandardItem* node) const {
    const QVariant v = node ? node->data(PathIndexRole) : QVariant();
    if (!v.isValid()) return false;
    const int i = v.toInt();
    // A node counts as read only after ReadNode or AddSubDir has turned its prefix to 'i';
    // placeholders have no index and never count as read.
    return i >= 0 && i < m_paths.size() && m_paths[i].startsWith(u'i');
}

QStandardItem* TDirTree::AddNode(QStandardItem* parent, const QString& text, const QString& path) {
    auto* node = new QStandardItem(text);
    node->setEditable(false);
    // The index is the list size before the append, and entries are only appended here. An index
    // stored in an item therefore stays valid, even after DeleteNode, until BuildDriveList clears
    // both the model and the list.
    node->setData(int(m_paths.size()), PathIndexRole);
    m_paths.append(u'u' + path);
    static const QFileIconProvider icons;
    node->setIcon(icons.icon(QFileIconProvider::Folder));
    (parent ? parent : m_model->invisibleRootItem())->appendRow(node);
    return node;
}

void TDirTree::AddPlaceholder(QStandardItem* node, bool untouched) {
    // PlaceholderRole 2 marks a node whose folder was never probed (a drive that may be slow or
    // empty), and 1 a node that was probed and has an acceptable subfolder; Reload tells drives
    // apart by this value.
    auto* placeholder = new QStandardItem(untouched ? QStringLiteral("u**") : QStringLiteral(" "));
    placeholder->setData(untouched ? 2 : 1, PlaceholderRole);
    node->appendRow(placeholder);
}

bool TDirTree::OtherDrive(const QString& path, const TFolderEntry& entry) const {
    if (entry.OtherDevice) return true;
    const QString lock = RootPath(SelectDrive);
    // A folder counts as another drive when its entry says so, or when its path (e.g.
    // "/media/usb/") equals the root of a listed drive other than the locked SelectDrive.
    return std::any_of(m_drives.begin(), m_drives.end(), [&](const TDrive& d) {
        const QString root = RootPath(d.Root);
        return root == path && root != lock;
    });
}

bool TDirTree::Acceptable(const QString& parentPath, const TFolderEntry& entry) {
    if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String("..")) return false;
    // A tree locked to one drive offers only that drive's own folders: the
    // folder picked must be on it.
    if (!SelectDrive.isEmpty() && OtherDrive(parentPath + entry.Name + u'/', entry)) return false;
    if (OnAddDir) {
        bool doAdd = true;
        OnAddDir(parentPath + entry.Name + u'/', doAdd);
        if (!doAdd) return false;
    }
    // With dtAll every folder passes. Otherwise each of the three attribute bits rejects the
    // folder unless its dt flag is set. A folder that survives passes if dtNormal is set or if it
    // carries at least one of those bits; e.g. a folder with no bits set is rejected when
    // m_dirType lacks dtNormal.
    if (m_dirType & dtAll) return true;
    const uint8_t a = entry.Attributes;
    if ((a & 0x02) && !(m_dirType & dtHidden)) return false;
    if ((a & 0x04) && !(m_dirType & dtSystem)) return false;
    if ((a & 0x20) && !(m_dirType & dtArchive)) return false;
    return (m_dirType & dtNormal) || (a & (0x02 | 0x04 | 0x20));
}

bool TDirTree::HasAcceptableFolder(const QString& path) {
    std::vector<TFolderEntry> folders;
    // Reads the whole folder, so probing a node costs one directory listing; a folder that cannot
    // be opened counts as having no subfolders.
    if (!Source().ReadFolders(path, folders)) return false;
    return std::any_of(folders.begin(), folders.end(),
                       [&](const TFolderEntry& e) { return Acceptable(path, e); });
}

void TDirTree::MarkChildExpandable(QStandardItem* child, const TFolderEntry& entry) {
    // Another file system mounted here that is slow or may have no medium
    // gets its button without being read.
    if (entry.OtherDevice) {
        const QString path = NodePath(child);
        for (const TDrive& d : m_drives)
            if (RootPath(d.Root) == path && d.Kind != TDriveKind::Fixed &&
                d.Kind != TDriveKind::RAMDisk) {
                AddPlaceholder(child, true);
                return;
            }
    }
    // Any other child, a fixed or RAM drive mounted below included, is probed now, so its button
    // shows only when it really has an acceptable subfolder.
    if (HasAcceptableFolder(NodePath(child))) AddPlaceholder(child, false);
}

void TDirTree::ReadNode(QStandardItem* node) {
    if (NodeRead(node)) return;
    const int index = node->data(PathIndexRole).toInt();
    // The placeholders are removed and the mark is set even when the listing then fails, so a
    // folder that cannot be read stays empty and is not read again.
    node->removeRows(0, node->rowCount());
    m_paths[index][0] = u'i';
    const QString path = m_paths[index].mid(1);
    std::vector<TFolderEntry> folders;
    Source().ReadFolders(path, folders);
    std::vector<TFolderEntry> accepted;
    for (const TFolderEntry& e : folders)
        if (Acceptable(path, e)) accepted.push_back(e);
    // stable_sort keeps the reader's order for names that the locale compare ranks equal.
    std::stable_sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) {
        return CompareTextLocale(a.Name, b.Name) < 0;
    });
    for (const TFolderEntry& e : accepted) {
        // The child path is the parent path plus the name and '/', e.g. "/home/" with "docs" gives
        // "/home/docs/".
        QStandardItem* child = AddNode(node, e.Name, path + e.Name + u'/');
        MarkChildExpandable(child, e);
    }
}

// A read node has subfolders exactly when it has rows. An unread node with rows already carries a
// placeholder, an unprobed one included, and is taken at its word without reading. Only an unread
// node with no rows is probed, and it gains a placeholder when the probe finds a subfolder.
bool TDirTree::SubfolderTest(QStandardItem* node) {
    if (!node) return false;
    if (NodeRead(node)) return node->rowCount() > 0;
    if (node->rowCount() > 0) return true; // its button is there already
    if (HasAcceptableFolder(NodePath(node))) {
        AddPlaceholder(node, false);
        return true;
    }
    return false;
}

void TDirTree::BuildDriveList() {
    // m_building silences the selection handler while the model is cleared and refilled.
    m_built = false;
    m_building = true;
    TBusyCursor busy;
    m_model->clear();
    m_paths.clear();
    m_drives = DriveService().List();
    static const QFileIconProvider icons;
    for (const TDrive& drive : m_drives) {
        // SelectDrive is compared with the drive's root as listed, before the trailing slash is
        // added.
        if (!SelectDrive.isEmpty() && drive.Root != SelectDrive) continue;
        if (!m_allowNetwork && drive.Kind == TDriveKind::Remote) continue;
        const QString root = RootPath(drive.Root);
        if (OnAddDir) {
            bool doAdd = true;
            OnAddDir(root, doAdd);
            if (!doAdd) continue;
        }
        QStandardItem* node = AddNode(nullptr, DriveDisplayName(drive), root);
        node->setIcon(icons.icon(drive.Kind == TDriveKind::Remote ? QFileIconProvider::Network
                                                                  : QFileIconProvider::Drive));
        // Only fixed and RAM drives are probed; a network mount may be slow
        // and a removable or optical drive may have no medium.
        if (drive.Kind == TDriveKind::Fixed || drive.Kind == TDriveKind::RAMDisk) {
            if (HasAcceptableFolder(root)) AddPlaceholder(node, false);
        } else {
            AddPlaceholder(node, true);
        }
    }
    m_building = false;
    m_built = true;
    // The selection signal was ignored during the build, so the current node, if one survives, is
    // reported once here.
    if (QStandardItem* selected = SelectedNode()) SelectionChanged(selected);
}

QString TDirTree::DriveRootOf(const QString& path) const {
    QString best;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString root = NodePath(m_model->item(row));
        // The longest matching top-level path wins: with roots "/" and "/media/usb/", the path
        // "/media/usb/x/" belongs to "/media/usb/". A path under no root gives an empty string.
        if (path.startsWith(root) && root.size() > best.size()) best = root;
    }
    return best;
}

QStandardItem* TDirTree::DriveNode(const QString& root) const {
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (NodePath(m_model->item(row)) == root) return m_model->item(row);
    return nullptr;
}

QStandardItem* TDirTree::SelectedNode() const {
    return m_model->itemFromIndex(currentIndex());
}

QString TDirTree::GetSelectedPath() const {
    const QStandardItem* node = SelectedNode();
    const QString path = NodePath(node);
    // '?' stands for no selection; Reload compares against it.
    return path.isEmpty() ? QStringLiteral("?") : path;
}

void TDirTree::SelectionChanged(QStandardItem* node) {
    if (!node || !node->data(PathIndexRole).isValid()) return;
    const QString path = NodePath(node);
    const QString root = DriveRootOf(path);
    if (!root.isEmpty()) m_lastPath[root] = path;
    // May add a placeholder to an unread node, so its button appears once the node is selected.
    SelectedHasSubfolders = SubfolderTest(node);
    if (OnChange) OnChange(node);
}

void TDirTree::OpenPath(const QString& pathIn) {
    QString path = pathIn;
    if (!path.endsWith(u'/')) path += u'/';
    // The trailing '/' makes the prefix test below match whole components: "/a/bc/x/" does not
    // start with "/a/b/". Relative paths and the path already selected are ignored, and only "/"
    // skips the existence check.
    if (path == GetSelectedPath() || !path.startsWith(u'/')) return;
    if (path != QLatin1String("/") && !Source().FolderExists(path)) return;
    TBusyCursor busy;
    // Updates stay off while levels are read and expanded, so the view repaints once.
    setUpdatesEnabled(false);
    if (m_model->rowCount() == 0) BuildDriveList();
    QStandardItem* node = DriveNode(DriveRootOf(path));
    // Down the levels below the drive root, reading each as needed.
    while (node && NodePath(node) != path) {
        ReadNode(node);
        QStandardItem* next = nullptr;
        // Takes the first child whose path is a prefix of the target. The walk ends with node null
        // when a level has no such child, and then nothing is selected.
        for (int row = 0; row < node->rowCount() && !next; ++row) {
            const QString childPath = NodePath(node->child(row));
            if (!childPath.isEmpty() && path.startsWith(childPath)) next = node->child(row);
        }
        node = next;
    }
    if (node) {
        const QModelIndex index = m_model->indexFromItem(node);
        setCurrentIndex(index);
        scrollTo(index);
    }
    setUpdatesEnabled(true);
}

void TDirTree::SetDrive(const QString& root) {
    const QString rootPath = RootPath(root);
    if (DriveRootOf(GetSelectedPath()) == rootPath) return;
    const QString last = LastPath(root);
    OpenPath(Source().FolderExists(last) ? last : rootPath);
}

void TDirTree::Reload() {
    const QString remembered = GetSelectedPath();
    BuildDriveList();
    if (remembered != QLatin1String("?")) OpenPath(remembered);
    // The fallbacks run in turn: the remembered path, then its drive root, then a drive chosen
    // below.
    if (m_model->rowCount() > 0 && !SelectedNode() && remembered != QLatin1String("?")) {
        const QString root = DriveRootOf(remembered);
        if (!root.isEmpty()) OpenPath(root);
    }
    if (m_model->rowCount() > 0 && !SelectedNode()) {
        QStandardItem* drive = nullptr;
        for (int row = 0; row < m_model->rowCount() && !drive; ++row) {
            QStandardItem* item = m_model->item(row);
            // Picks the first drive not marked as unprobed (no placeholder of value 2), or else
            // the last drive, and opens its last path.
            if (!(item->rowCount() > 0 && item->child(0)->data(PlaceholderRole).toInt() == 2))
                drive = item;
        }
        if (!drive) drive = m_model->item(m_model->rowCount() - 1);
        const QString root = NodePath(drive);
        const QString last = LastPath(root);
        OpenPath(last);
        // When the last path could not be selected, the drive node is selected instead and
        // reported directly.
        if (GetSelectedPath() != last) {
            setCurrentIndex(m_model->indexFromItem(drive));
            SelectionChanged(drive);
        }
    }
}

QStandardItem* TDirTree::AddSubDir(QStandardItem* parent, const QString& pathIn) {
    if (!parent) return nullptr;
    QString path = pathIn;
    if (!path.endsWith(u'/')) path += u'/';
    // The name is the last path component: "/home/a/new" becomes "/home/a/new/" and then "new".
    const QString name = path.chopped(1).section(u'/', -1);
    // A parent not yet read loses its placeholder: it now holds real nodes.
    if (!NodeRead(parent)) {
        for (int row = parent->rowCount() - 1; row >= 0; --row)
            if (parent->child(row)->data(PlaceholderRole).isValid()) parent->removeRow(row);
        // The parent is marked read without a listing, so a later expansion does not read the
        // folder, and the parent shows only the nodes added this way.
        m_paths[parent->data(PathIndexRole).toInt()][0] = u'i';
    }
    QStandardItem* node = AddNode(parent, name, path);
    // Selecting the new node reports it through the selection handler, and OnChange is then called
    // once more directly.
    setCurrentIndex(m_model->indexFromItem(node));
    if (OnChange) OnChange(node);
    return node;
}

void TDirTree::DeleteNode(QStandardItem* node) {
    if (!node) return;
    QStandardItem* parent = node->parent() ? node->parent() : m_model->invisibleRootItem();
    // Only the item row goes; its m_paths entry stays, so the other items' indices keep pointing
    // at their own entries.
    parent->removeRow(node->row());
}

void TDirTree::RenameNode(QStandardItem* node, const QString& newName) {
    if (!node || !node->data(PathIndexRole).isValid()) return;
    const int index = node->data(PathIndexRole).toInt();
    QString entry = m_paths[index];
    // Searching from size-2 skips the trailing slash: for "i/home/a/old/" the cut is the slash
    // before "old", which gives "i/home/a/" + newName + "/" with the state letter kept.
    const qsizetype cut = entry.lastIndexOf(u'/', entry.size() - 2);
    entry = entry.left(cut + 1) + newName + u'/';
    // Folders below keep their old paths in the list; fix their prefix too.
    const QString oldPath = m_paths[index].mid(1);
    const QString newPath = entry.mid(1);
    for (QString& p : m_paths)
        if (p.mid(1).startsWith(oldPath)) p = p.left(1) + newPath + p.mid(1 + oldPath.size());
    m_paths[index] = entry;
    node->setText(newName);
    // LastPath holds a folder path, without the state prefix.
    const QString root = DriveRootOf(newPath);
    // Only this drive's remembered path moves to the renamed folder.
    if (!root.isEmpty()) m_lastPath[root] = newPath;
    if (OnChange) OnChange(node);
}
