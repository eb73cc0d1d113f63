// The comparison window: a catalogued disk or folder against its medium
// (new, same, changed and deleted files), or real files against chosen
// catalogs (new, found, found but changed). It shows its own "New files"
// records beside catalog records, so it has its own cell texts and order.
#pragma once

#include "results/MediaCompare.h"

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QEventLoop;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolButton;
class TCheckFilesForm;
class TDock97;
class TExtListView;
class TMinMax;
class TToolbar97;
class TTreeNode;

// The counters shown while the medium is compared.
class TWaitCompareForm final : public QWidget {
    Q_OBJECT
public:
    TWaitCompareForm();
    QLabel* WaitLabel;
    QLabel* NewLabel;
    QLabel* ChangedLabel;
    QLabel* DeletedLabel;
    QLabel* SameLabel;
    QPushButton* CancelBtn;
    bool Cancelled = false;
};

class TCompareForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TCompareForm(QWidget* parent = nullptr);
    ~TCompareForm() override;

    QWidget* TopPanel;
    QLabel* IconImage;
    QLabel* NameLabel;
    QComboBox* ItemsCombo;
    QPushButton* CloseBtn;
    TDock97* CompareDockTop;
    TDock97* CompareDockLeft;
    TDock97* CompareDockBottom;
    TDock97* CompareDockRight;
    TToolbar97* CompareToolbar;
    QToolButton* BtnLocate;
    QToolButton* BtnProperties;
    QToolButton* BtnEditDesc;
    QToolButton* BtnView;
    QToolButton* BtnLaunch;
    QToolButton* BtnExplorer;
    QToolButton* BtnExtract;
    QToolButton* BtnAddList;
    QToolButton* BtnSetCat;
    QToolButton* BtnReport;
    // The verbs on the row under the pointer (right mouse button).
    QMenu* CompareListPopup;
    QTabBar* TabSet;
    TExtListView* CompareListView;
    QStatusBar* StatusBar;
    QLabel* StatusPanels[3];
    QTimer* UpdateTimer;
    TMinMax* MinMax;

    TTreeNode* CompareNode = nullptr;
    QString DriveLetter; // media mode: the drive's root; files mode: the folder's first character
    QString SourceFolder;
    bool IncludeSubfolders = true;
    int LastList = 3;
    int ShownList = 0;
    std::array<bool, 4> ListSorted{};
    TMediaCompare Compare;
    int Mode() const { return Compare.Mode; }

    // The comparisons. Both throw ECompareCanceled when the user cancels.
    // The counters panel is shown by CompareToMedia itself.
    void CompareToMedia();
    // dialog: the check-files dialog after OK (its tree, boxes and folder).
    void CompareFilesToCatalog(TCheckFilesForm& dialog);

    // The cell text of row item, column column of the shown list.
    QString CellText(int item, int column) const;
    int CellImage(int item);
    void ShowList(int list);
    void SortShownList(int column);
    void UpdateStatusBar();
    // The verbs are there for the focused catalog record of lists 1 to 3.
    void UpdateVerbs();
    TItemHeader* FocusedRecord() const;
    void FormShow();
    // Shown modally until closed.
    void ShowModal();

    // List names and descriptions of the two modes.
    static QString ListName(int mode, int list);
    static QString ListDescription(int mode, int list);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void InstallKeys();
    void BuildPopup();
    void SetCategoryClick();
    void InstallCellTexts();
    void RunRecordDialog(bool description);
    std::vector<QToolButton*> m_verbs;
    void FillListChoice();
    void UpdateCounters();
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    QPointer<TWaitCompareForm> m_wait;
    QEventLoop* m_closeLoop = nullptr;
};

// The window while a comparison or its result is shown.
extern TCompareForm* CompareForm;

// The commands: compare node with its medium at driveRoot (the question and
// the medium were dealt with by the caller). Returns the number of new,
// changed and deleted files; -1 when cancelled or refused.
int RunCompareWithMedia(TTreeNode* node, const QString& driveRoot);
// The check-files dialog, then the comparison and its window.
void RunCheckFiles();
