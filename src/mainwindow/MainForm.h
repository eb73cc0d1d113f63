// The main window: the catalog tree on the left, the list of the selected
// node's contents on the right, the status bar below. It owns the catalog
// tree (and through it every record), loads folder levels and file lists as
// the user browses, runs the deferred work when the event queue runs empty,
// opens catalogs handed over by a second start or dropped on it, and closes
// asking to save what changed.
#pragma once

#include "components/CatalogTreeModel.h"
#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "components/GradientForm.h"
#include "components/IconList.h"
#include "components/ListSelection.h"
#include "core/ItemCompare.h"
#include "core/TreeNode.h"
#include "mainwindow/ItemText.h"
#include "mainwindow/ListColumnLayouts.h"

#include <QMainWindow>
#include <QPoint>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QSplitter;
class QTimer;
class TIdleHandler;

// Update groups of UpdateCommands.
enum : int { ucCatalog = 1, ucItem = 2, ucSort = 4, ucAll = 255 };

class TMainForm : public TGradientForm {
    Q_OBJECT
public:
    // Runs FormCreate. commandLine: the catalogs to open at the first idle
    // pass (the program's arguments).
    explicit TMainForm(const QStringList& commandLine = {}, QWidget* parent = nullptr);
    ~TMainForm() override; // FormDestroy

    // Controls.
    THETreeView* DBTree = nullptr;
    QSplitter* GrabBar = nullptr;
    TExtListView* ListView = nullptr;
    QTimer* AutoSaveTimer = nullptr;
    QTimer* ListUpdateTimer = nullptr;
    QLabel* StatusPanels[3] = {};
    QAction* MenuOpen = nullptr;
    QAction* MenuSave = nullptr;
    QAction* MenuClose = nullptr;
    QAction* MenuExit = nullptr;
    QAction* MenuBackLevel = nullptr;
    QAction* MenuTips = nullptr;
    QAction* MenuViewStyles[4] = {};

    // The catalog tree every record hangs from.
    TTreeNodes Nodes;
    TCatalogTreeModel* TreeModel = nullptr;

    // State (names as the rest of the program knows them).
    bool FirstIdle = true;
    bool Closing = false;
    bool RevisionMarkerFound = false;
    bool ListChangePending = false;
    TItemHeader* FocusAfterFill = nullptr;
    bool AutoSaveDue = false;
    int AutoSaveIntervalMs = 0;
    TTreeNode* ListedNode = nullptr;
    QString ProgramDir;
    QString HelpFile;
    int UpdateLock = 0;
    bool Idle = true;
    bool ParentItemShown = true;
    bool FormattedSizes = false;
    bool DisableSmoothExpand = false;
    bool LockNextExpand = false;
    bool AppClosing = false;
    TMainSortState SortState;
    std::vector<TItemHeader*> ListItems;
    std::unique_ptr<TIconImageList> SmallIcons, LargeIcons;
    std::unique_ptr<TIconList> IconList;
    // Catalogs named on the command line, opened at the first idle pass.
    QStringList CommandLineCatalogs;

    // The shared ".." record and its node.
    TFolderRecord* BackRecord() const { return m_backRecord; }
    TTreeNode* BackNode() const { return m_backNode; }

    // Idle work: the first pass, then the later passes.
    void AppIdle();
    TIdleHandler* IdleHandler() const { return m_idle; }

    // A second start handed over the catalogs of handover file n.
    void WMOpenParams(int n);
    // The same, for a handover that may arrive inside other work (a wait
    // window, a dialog): the next idle pass that finds the window free runs
    // WMOpenParams.
    void QueueOpenParams(int n);
    // Files dropped on the window, in drop order.
    void WMDropFiles(const QStringList& files);

    void LockUpdates(bool release);
    bool UpdatesAllowed() const { return UpdateLock == 0; }

    void CheckRevisionMarker();
    void ReadWindowPos();
    void SaveWindowPos();
    void ApplyAutoSaveSettings();
    void AutoSaveNow();
    void FormShow();
    // Close request: false refuses it.
    bool FormCloseQuery();
    void FormClose();
    void MenuSetupWizardClick(QObject* sender);

    // Tree and list.
    void FillList(TTreeNode* node);
    void SetListColumns(bool disks);
    void DBTreeChange(QObject* sender, TTreeNode* node);
    void DBTreeExpanding(TTreeNode* node);
    // Numpad "*" on the tree: every level below node, one status for all.
    void DBTreeExpandingAll(TTreeNode* node);
    void DBTreeExit();
    void ListUpdateTimerTimeout();
    void TreeOrListEnter(QWidget* control);
    void ButtonBackClick();
    // A click on a column header (-1: beside the columns) sorts by that
    // column, or reverses the order when it is the sort column already.
    void ListViewColumnClick(int column);
    // The header shows the sort column and direction of the listed level.
    void UpdateSortIndicator();
    void UpdateCommands(int groups);
    void UpdateStatusBar();

    // The item-text routine of every record list.
    void ListViewVMGetItemInfo(TExtListView* sender, int item, int subItem, int mask, int& image,
                               int& param, int& state, int& indent, QString& text);
    int ListViewVMFindItem(TExtListView* sender, const QString& text, int start);
    // Other windows' record lists served by ListViewVMGetItemInfo, icons
    // included: they get this window's image lists, now and as these grow.
    void RegisterRecordList(TExtListView* view, TRecordListKind kind,
                            std::vector<TItemHeader*>* list);
    void UnregisterRecordList(TExtListView* view);
    // A list view gets the image lists as they are now (a list of the
    // window's own records whose icons are this window's).
    void GiveListImages(TExtListView* view);
    // The record behind a row (-1: the focused row) of any registered list.
    TItemHeader* GetListItemRecord(TExtListView* view, int row);
    QString GetListItemCaption(TExtListView* view, int row);

    TItemTextOptions TextOptions() const;
    // The program's mark in the title bar: the caption in bold italic,
    // yellow while the window is active. Moves rect's left edge past it.
    bool OnGradientPaint(QPainter& canvas, QRect& rect, bool active);
    // What the sort commands need of the window (list, selection, tree).
    TSortHooks SortHooks();
    TTreeNode* SelectedNode() const;
    // Closing shows the shutting-down notice: the program's heap holds more
    // than 600 kB.
    bool ShutdownNoticeNeeded() const;
    // Number of list fills so far (tests follow the deferred refill with it).
    int FillCount() const { return m_fillCount; }

    // Hands its command-line handover reader to the window (first start).
    std::function<QStringList(int n)> ReadHandover;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void InstallHooks();
    void SetNodeIcons(TTreeNode* node);
    void OpenDroppedOrHanded(QStringList files);
    bool SearchRunning() const;
    void RunSortFileList();

    struct TRegisteredList {
        TRecordListKind Kind;
        std::vector<TItemHeader*>* List;
    };
    std::map<TExtListView*, TRegisteredList> m_lists;
    TIdleHandler* m_idle = nullptr;
    TTreeNodes m_backTree; // holds only the ".." node
    TFolderRecord* m_backRecord = nullptr;
    TTreeNode* m_backNode = nullptr;
    std::string m_backDescription;
    QStringList m_pendingDrops;
    QList<int> m_pendingHandovers;
    TListSelectionMemory m_selectionMemory;
    bool m_shown = false;
    int m_listTag = 0; // kind of the listed node; the disk columns show for 4
    QPoint m_dragStartPoint;
    QObject* m_watched[4] = {}; // tree, its viewport, the list's two views
    int m_fillCount = 0;
    // The column sets as the user left them, while no column setup keeps them.
    TListColumnLayouts m_columnLayouts;
    void StoreColumnLayout(int layout);
    void ApplyColumnLayout(int layout);
};

// The program's main window.
extern TMainForm* MainForm;

// List-view routines every window uses.
int GetFocusedListIndex(const TExtListView* view); // -1 when none
// Focuses the row and, unless focusOnly, selects it too.
void FocusListItem(TExtListView* view, int row, bool focusOnly);
// Clears the row's focused and selected state.
void ClearListItemState(TExtListView* view, int row);
// The record behind a row (-1: the focused row) of the main list or a list
// registered with the main window; nil for any other list or no row.
TItemHeader* GetListItemRecord(TExtListView* view, int row);
// The first-column text of a row (-1: focused); empty when there is none.
QString GetListItemCaption(TExtListView* view, int row);
// The row under a point of the list's viewport, -1 when none.
int ListViewHitTest(const TExtListView* view, const QPoint& point);
