// "Import from Morvellan": a folder tree and the Morvellan databases
// (".dsk" files) of the chosen folder, with the chosen database's title
// and number of disks. The Import command shows it and, on OK, imports the
// chosen database (MorvellanImport.h).
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TDirTree;

class TImportForm final : public QDialog {
    Q_OBJECT
public:
    explicit TImportForm(QWidget* parent = nullptr);
    ~TImportForm() override;

    TDirTree* DirTree;
    QListWidget* FileListBox;
    QLabel* DBName;
    QLabel* DisksLabel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    bool DatabaseValid = false;

    // The folder whose databases are listed; empty when none.
    QString ListFolder() const { return m_folder; }
    // Lists the databases of a folder (its name ends in "/"), or none.
    void SetListFolder(const QString& folder);
    // The chosen ".dsk" file's path, empty when none.
    QString SelectedFile() const;

    void DirTreeChange();
    void FileListBoxChange();
    void FileListBoxDblClick();

private:
    QString m_folder;
};

extern TImportForm* ImportForm;
