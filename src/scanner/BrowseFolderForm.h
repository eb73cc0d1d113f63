// "Select Folder": picks a folder in the drive-and-folder tree; in its
// read-write mode it also makes, renames and deletes folders.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItem;
class TDirTree;

class TBrowseFolderForm final : public QDialog {
    Q_OBJECT
public:
    explicit TBrowseFolderForm(QWidget* parent = nullptr);
    ~TBrowseFolderForm() override;

    bool ShowCustomCheck = false; // set by the caller before showing
    bool ReadOnlyMode = true;

    TDirTree* DirTree;
    QLabel* DirLabel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* NewFolderBtn;
    QPushButton* RenameBtn;
    QPushButton* DeleteBtn;
    QCheckBox* CustomCheckBox;

    // The layout of the modes; runs when the dialog is shown.
    void FormActivate();
    // Lists only the drive at root (empty: every drive).
    void LockToDrive(const QString& root);
    void NewFolderBtnClick();
    void RenameBtnClick();
    void DeleteBtnClick();
    // Renames the folder on disk after a name edit; the node follows only
    // when the system agrees.
    void FinishRename(QStandardItem* node, const QString& newName);
    // Puts the node's name into edit mode; EndEdit keeps or drops an edit
    // in progress.
    void EditNode(QStandardItem* node);
    void EndEdit(bool commit);
    bool Editing() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void NodeChanged(QStandardItem* node);

    QStandardItem* m_editNode = nullptr;
    QString m_editOld;
};

// The first of "New Folder", "New Folder (1)", "New Folder (2)", ... that
// does not exist in the folder.
QString NewFolderName(const QString& folder);

// The dialog of the running program; nullptr until created.
extern TBrowseFolderForm* BrowseFolderForm;
TBrowseFolderForm& GetBrowseFolderForm();
