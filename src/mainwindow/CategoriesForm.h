// The categories dialogs: "Categories Setup" defines the categories and flag
// names of every open catalog, "Rename Category" renames one, and "Set
// Categories and Flags" gives one or many items a category and flags. The
// rules they follow live in CategoryLogic.h.
#pragma once

#include "mainwindow/CategoryLogic.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QToolButton;
class TTreeNode;
class TTreeNodes;

class TRenameForm final : public QDialog {
    Q_OBJECT
public:
    explicit TRenameForm(QWidget* parent = nullptr);
    QLineEdit* Edit;
    QPushButton* OKBtn;
};

class TCategoriesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCategoriesForm(QWidget* parent = nullptr);

    // The open catalogs (the top-level nodes) and the one shown first.
    TTreeNodes* Tree = nullptr;
    TTreeNode* InitialCatalog = nullptr;

    QComboBox* CatalogCombo;
    QToolButton* CopyBtn;
    QMenu* CopyMenu;
    QListWidget* CategoryList;
    QLineEdit* CategoryEdit;
    QPushButton* AddBtn;
    QPushButton* RenameBtn;
    QPushButton* DeleteBtn;
    QLineEdit* FlagEdit[3];
    QCheckBox* RemoveFlags[3];
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Makes the backups and fills the dialog (what showing it does first).
    void FormShow();
    int exec() override;
    void done(int result) override;

    void CatalogComboChange();
    void AddBtnClick();
    void RenameBtnClick();
    void DeleteBtnClick();
    void FlagEditExit(int flag);
    void RemoveFlagsClick(int flag);
    void CopyFromCatalogClick(int catalogIndex);
    void UpdateControls();

    const std::vector<TCategoryBackup>& Backups() const { return m_backups; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CommitCatalogEdits();
    void AddCategory(const QString& name);
    std::vector<int> ListNumbers() const;
    void SetRemoveBox(int flag, bool checked);

    std::vector<TCategoryBackup> m_backups;
    int m_current = -1; // index of the shown catalog's backup
    bool EditsPending = false;
    // Any catalog was written back during this showing: Cancel then has
    // edits to discard even when the shown one has none.
    bool m_committed = false;
    bool FlagHandlersEnabled = true;
    bool m_shown = false;
};

class TSetCatForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSetCatForm(QWidget* parent = nullptr);

    // The items to edit (records of files, folders, disks or catalogs).
    std::vector<TItemHeader*> Items;
    bool DefineNow = false;

    QLabel* HeadLabel;
    QListWidget* CategoryList;
    QListWidget* FlagsList;
    QLabel* WarningLabel;
    QPushButton* ApplyBtn;
    QPushButton* CancelBtn;

    // Gathers the items into the lists; false when there is nothing to set
    // (the user was asked whether to define categories; see DefineNow).
    bool FormActivate();
    int exec() override;
    void ApplyBtnClick();

    const TSetCatModel& Model() const { return m_model; }

private:
    void ItemChanged(QListWidgetItem* item);

    TSetCatModel m_model;
    bool m_filling = false;
};

// Repaints the lists that show records after categories or flags changed
// (the main window sets it; the rows and their selection stay).
extern std::function<void()> RepaintRecordLists;

extern TCategoriesForm* CategoriesForm;
extern TRenameForm* RenameForm;
extern TSetCatForm* SetCatForm;

// Creates the three dialogs (once) as children of parent.
void CreateCategoryForms(QWidget* parent, TTreeNodes* tree);
void FreeCategoryForms();

// Shows the categories dialog with catalog (any node of it) first; true on OK.
bool ShowCategoriesDialog(TTreeNode* catalog);
// Shows the set-category dialog for items; when the user chose to define
// categories first, opens the categories dialog and then offers the items
// again.
void ShowSetCategoryDialog(const std::vector<TItemHeader*>& items);
