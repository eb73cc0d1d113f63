// The drive-and-folder tree the folder browser stands on: the drives of the
// drive service at the top, each folder level read when it is first needed.
// Every node keeps its folder's absolute path ending in "/".
//
// The browser sees only this class's small surface (OpenPath,
// GetSelectedPath, SetSelectDrive, AddSubDir, DeleteNode, RenameNode, label
// editing), the surface of the shared drive-and-folder tree, so that it can
// sit on that tree once it exists.
#pragma once

#include <QTreeWidget>

class TFolderTree final : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFolderTree(QWidget* parent = nullptr);

    // Lists only the drive mounted at root; empty lists every drive.
    void SetSelectDrive(const QString& root);
    QString SelectDrive() const { return m_selectDrive; }
    // Rebuilds the drive list.
    void Reload();
    // Selects the folder at path (absolute), reading levels as needed;
    // nothing changes when it does not exist or is under no drive.
    void OpenPath(const QString& path);
    // The selected folder ending in "/"; "?" when nothing is selected.
    QString GetSelectedPath() const;
    static QString PathOf(const QTreeWidgetItem* node);
    // Adds a node for the folder path below parent, selects and returns it.
    QTreeWidgetItem* AddSubDir(QTreeWidgetItem* parent, const QString& path);
    void DeleteNode(QTreeWidgetItem* node);
    // Gives the node a new last name (its path follows).
    void RenameNode(QTreeWidgetItem* node, const QString& newName);
    // Puts the node's name into edit mode; EndEdit commits or discards an
    // edit in progress.
    void EditNode(QTreeWidgetItem* node);
    void EndEdit(bool commit);
    bool Editing() const { return state() == EditingState; }

    bool ReadOnly = true;

signals:
    // A name edit ended with a new text: the browser renames on disk.
    void NodeEdited(QTreeWidgetItem* node, const QString& oldName, const QString& newName);

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, const QString& path);
    void ReadNode(QTreeWidgetItem* node);
    void ItemChanged(QTreeWidgetItem* item, int column);

    QString m_selectDrive;
    bool m_filling = false;
};
