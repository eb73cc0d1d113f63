// "Compare Files to Catalog": the folder whose files are looked up and the
// catalogs and disks they are looked up in. The comparison itself runs
// afterwards and reads this dialog's choices.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TTreeNode;

class TCheckFilesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCheckFilesForm(QWidget* parent = nullptr);

    // Check states of the catalog tree's nodes.
    enum TState : int { csUnchecked = 1, csChecked = 2, csSome = 3 };

    QLineEdit* SourceDir;
    QPushButton* BrowseBtn;
    QTreeWidget* CatalogTree; // each item's record node in Qt::UserRole
    QPushButton* IncludeBtn;
    QPushButton* ExcludeBtn;
    QCheckBox* SameSizeCheck;
    QCheckBox* SameDateCheck;
    QCheckBox* SameAttrCheck;
    QCheckBox* SubfoldersCheck;
    QPushButton* BtnSearch;
    QPushButton* BtnCancel;
    TTreeNode* CurrentCatalog = nullptr;

    void FormShow();
    static int State(const QTreeWidgetItem* item);
    static TTreeNode* NodeOf(const QTreeWidgetItem* item);
    void ToggleCatalogState(QTreeWidgetItem* item);
    // Sets every catalog to checked (include) or unchecked.
    void IncludeExclude(bool include);
    // A final "/" for a non-empty folder; false, after the warning, when it
    // does not exist.
    bool ValidateSourceDir();
    void BrowseBtnClick();
    void BtnSearchClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetState(QTreeWidgetItem* item, int state);
    void UpdateButtons();
};

// The folder the program runs from, ending in "/".
QString ProgramFolder();
