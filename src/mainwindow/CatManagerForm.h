// The catalog manager: two open catalogs side by side, each with the list of
// its disks; disks are moved or copied between them (buttons or dragging
// from one list to the other), renamed, deleted, and shown in the
// properties dialog. Every change is made at once in the catalog records and
// reaches the files when the catalogs are saved.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPoint>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class TMainForm;
class TTreeNode;
struct TItemHeader;

// A multi-select list of disks (item text the disk's name, the disk's tree
// node behind each item). A left press on a selected item starts dragging
// the selection, unless dragging is switched off; the drop is taken only by
// the partner list.
class TDragDropListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDragDropListBox(QWidget* parent = nullptr);

    // The list that takes this one's drops and whose drags this one takes.
    TDragDropListBox* Partner = nullptr;
    // Whether a press may start a drag (the form's rule: the right list is
    // enabled, so a second catalog is there to drop on).
    std::function<bool()> CanDrag;

    // The disk behind a row, and the selected disks in row order.
    TTreeNode* NodeAt(int row) const;
    std::vector<TTreeNode*> SelectedNodes() const;
    // Adds a row for a disk node.
    void AddNode(TTreeNode* node);

signals:
    // The selection was dropped on the partner list.
    void DroppedOnPartner();
    void Entered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool AcceptsDrag(const QDropEvent* event) const;
    void StartDrag();

    bool m_armed = false;
    QPoint m_pressPos;
    bool m_dropped = false;
};

class TCatManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TCatManagerForm(TMainForm& mainForm, QWidget* parent = nullptr);
    ~TCatManagerForm() override;

    QComboBox* CatalogCombo1;
    QComboBox* CatalogCombo2;
    TDragDropListBox* DiskList1;
    TDragDropListBox* DiskList2;
    // The list that last received the focus.
    TDragDropListBox* ActiveList;
    QPushButton* MoveBtn;
    QPushButton* CopyBtn;
    QPushButton* RenameBtn;
    QPushButton* DeleteBtn;
    QPushButton* PropertiesBtn;
    QPushButton* DoneBtn;
    QStatusBar* StatusBar;

    // The properties dialog of the main window for a disk; the button is
    // enabled only while it is set and, when set, PropertiesAvailable says
    // the dialog is there.
    std::function<void(TTreeNode* disk)> ShowProperties;
    std::function<bool()> PropertiesAvailable;
    // Repaints a record's rows in the search results and the user list.
    std::function<void(TItemHeader* record)> RefreshResultRows;

    // Rebuilds combos and lists from the open catalogs (on every showing).
    void FormShow();
    void ComboChange(QComboBox* combo);
    // A list got the focus: it becomes ActiveList, the captions follow it.
    void ListEnter(TDragDropListBox* list);
    void UpdateButtons();
    void UpdateStatusText();

    void MoveOrCopyBtnClick(bool move);
    void RenameBtnClick();
    // byMove: the source disks of a move go without asking.
    void DeleteBtnClick(bool byMove = false);
    void PropertiesBtnClick();

    // The catalog node a combo selects (nullptr: none).
    TTreeNode* SelectedCatalog(const QComboBox* combo) const;
    QString StatusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDragDropListBox* OtherList(const TDragDropListBox* list) const;
    QComboBox* ComboOf(const TDragDropListBox* list) const;
    TDragDropListBox* ListOf(const QComboBox* combo) const;
    void FillList(TDragDropListBox* list, TTreeNode* catalog);
    void RefillLists();
    // Deletes disks (last first) as Delete does after its confirmation.
    void DeleteDisks(const std::vector<TTreeNode*>& disks);
    void SortCatalog(TTreeNode* catalog);
    // The main window shows catalog, with disks selected in its list.
    void ShowInMainWindow(TTreeNode* catalog, const std::vector<TTreeNode*>& disks);
    bool RefuseWhileSearching(const QString& text, const QString& caption);

    TMainForm& m_main;
};

// The program's instance, made by EnsureCatManagerForm.
extern TCatManagerForm* CatManagerForm;
TCatManagerForm* EnsureCatManagerForm(TMainForm& mainForm);

// Makes the instance and gives it to the main window's Catalog Manager
// command, with the properties dialog and the result lists' repaint.
void InstallCatalogManager(TMainForm& mainForm);
