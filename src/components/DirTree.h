// The drive-and-folder tree that folder pickers use. Drives are the mounted
// file systems of the drive service; each folder level is read only when it
// is needed (synchronously, on expansion), and a network, removable or
// optical drive is not touched before the user opens it. Paths use "/" and
// end in "/"; names are shown as they are.
#pragma once

#include "platform/Drives.h"

#include <QHash>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <vector>

// One folder found in a folder.
struct TFolderEntry {
    QString Name;
    uint8_t Attributes = 0;   // hidden 0x02, system 0x04, archive 0x20 (FAT mounts)
    bool OtherDevice = false; // the root of another mounted file system
};

// How the tree reads folders; tests count the reads through it.
class TFolderSource {
public:
    virtual ~TFolderSource() = default;
    // The sub-folders of path (links are not folders); false when the
    // folder cannot be read.
    virtual bool ReadFolders(const QString& path, std::vector<TFolderEntry>& folders);
    // Whether path is an existing folder.
    virtual bool FolderExists(const QString& path);
};

enum TDirAttr : int {
    dtReadonly = 0x01,
    dtHidden = 0x02,
    dtSystem = 0x04,
    dtArchive = 0x08,
    dtNormal = 0x10,
    dtAll = 0x20,
};

class TDirTree : public QTreeView {
    Q_OBJECT
public:
    explicit TDirTree(QWidget* parent = nullptr);
    ~TDirTree() override;

    // Not owned; nullptr: the file system.
    void SetFolderSource(TFolderSource* source);

    bool ReadOnStart = false;
    bool Built() const { return m_built; }
    int DirType() const { return m_dirType; }
    void SetDirType(int value);
    bool AllowNetwork() const { return m_allowNetwork; }
    void SetAllowNetwork(bool value);
    bool SelectedHasSubfolders = false;
    // Empty: all drives; else only the drive with this root, without the
    // folders where other drives are mounted.
    QString SelectDrive;
    // Asked for each drive root and folder ("/path/"); DoAdd starts true.
    std::function<void(const QString& fileName, bool& doAdd)> OnAddDir;
    std::function<void(QStandardItem* node)> OnChange;

    // Builds the drive list (also done by showing the tree with ReadOnStart).
    void BuildDriveList();
    // Selects the folder, reading levels as needed; nothing when it is the
    // selected one or not an existing folder.
    void OpenPath(const QString& path);
    // The selected folder ending in "/"; "?" when nothing is selected.
    QString GetSelectedPath() const;
    // Opens the last folder used on that drive, or its root.
    void SetDrive(const QString& root);
    void Reload();
    QStandardItem* AddSubDir(QStandardItem* parent, const QString& path);
    void DeleteNode(QStandardItem* node);
    void RenameNode(QStandardItem* node, const QString& newName);

    QStandardItemModel* TreeModel() const { return m_model; }
    // The stored path of a node (without its state prefix), "" for none.
    QString NodePath(const QStandardItem* node) const;
    bool NodeRead(const QStandardItem* node) const;
    // The last folder selected on a drive (its root at first).
    QString LastPath(const QString& root) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Roles { PathIndexRole = Qt::UserRole + 1, PlaceholderRole };
    QStandardItem* AddNode(QStandardItem* parent, const QString& text, const QString& path);
    void AddPlaceholder(QStandardItem* node, bool untouched);
    bool Acceptable(const QString& parentPath, const TFolderEntry& entry);
    // Whether the folder at path is another file system than its parent's.
    bool OtherDrive(const QString& path, const TFolderEntry& entry) const;
    // Reads the node's folders once; its children get their expand buttons.
    void ReadNode(QStandardItem* node);
    bool HasAcceptableFolder(const QString& path);
    // Adds a child's expand button: probed for fixed drives, untouched else.
    void MarkChildExpandable(QStandardItem* child, const TFolderEntry& entry);
    bool SubfolderTest(QStandardItem* node);
    void SelectionChanged(QStandardItem* node);
    QString DriveRootOf(const QString& path) const;
    QStandardItem* DriveNode(const QString& root) const;
    QStandardItem* SelectedNode() const;
    TFolderSource& Source();

    QStandardItemModel* m_model;
    TFolderSource* m_source = nullptr;
    TFolderSource m_defaultSource;
    QStringList m_paths; // "u" or "i" + path
    QHash<QString, QString> m_lastPath;
    std::vector<TDrive> m_drives;
    int m_dirType = dtNormal | dtAll;
    bool m_allowNetwork = true;
    bool m_built = false;
    bool m_building = false;
    bool m_destroying = false;
};
