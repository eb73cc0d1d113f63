// The user list: a window that collects records the user picked in the main
// window, the search results and the comparison results, so that they can be
// looked at together, acted on with the item commands and reported. It holds
// pointers to records of the open catalogs and owns none of them; every
// record in it has its user-list slot equal to its index modulo 32768, and a
// record leaves the list (and the list is renumbered) before it is freed.
// The list lives only for the run: nothing of it is saved.
//
// The item commands (locate, properties, description, categories, explorer,
// view, launch, extract) belong to the main window; they reach this window
// through UserListHooks(), and a button whose hook is empty stays disabled.
#pragma once

#include "components/ExtListView.h"
#include "components/ListSelection.h"

#include <QMainWindow>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;
class TDock97;
class TMinMax;
class TToolbar97;
class TTreeNode;
struct TFileRecord;
struct TItemHeader;

// What the window needs of the main window and of the other windows.
struct TUserListHooks {
    // Shows the record in the main window (tree node, and its row for a file).
    std::function<void(TItemHeader* record)> GoToItem;
    // The main window's item commands, run for this window's list: the
    // sender is this window's button, by which the command finds the list.
    std::function<void(QObject* sender)> Properties;
    std::function<void(QObject* sender)> EditDescription;
    std::function<void(QObject* sender)> Explorer;
    std::function<void(QObject* sender)> View;
    std::function<void(QObject* sender)> Launch;
    std::function<void(QObject* sender)> Extract;
    // The set-category dialog for the list's selected records; true on OK.
    std::function<bool(TExtListView* list, TTreeNode* node, TFileRecord* file)> SetCategory;
    // The one-line summary of a record for the status bar.
    std::function<QString(TItemHeader* record)> ItemSummary;
    // Whether the command of a toolbar tag is part of the program (unset:
    // every command whose hook is set).
    std::function<bool(int tag)> Offered;
    // The main window's command refresh (groups, 2: item commands).
    std::function<void(int groups)> UpdateMainCommands;
    // The search window, when it exists, refreshes at its next idle pass
    // (1 selection-dependent, 2 everything).
    std::function<void(int level)> SearchUpdateRequest;
};
TUserListHooks& UserListHooks();

class TUserListForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TUserListForm(QWidget* parent = nullptr);
    ~TUserListForm() override;

    // Own fields.
    uint8_t SortIndex = 0;
    bool SortReverse = false;
    uint8_t UpdateRequest = 0; // 0 nothing, 1 selection and status, 2 also list-wide
    std::vector<TItemHeader*> List;

    // Components.
    TExtListView* UserListView = nullptr;
    QLabel* StatusPanels[3] = {};
    QMenu* UserListPopup = nullptr;
    TDock97* ULDockTop = nullptr;
    TDock97* ULDockBottom = nullptr;
    TDock97* ULDockLeft = nullptr;
    TDock97* ULDockRight = nullptr;
    TToolbar97* UserListToolbar = nullptr;
    TMinMax* MinMax1 = nullptr;
    // Toolbar buttons by tag (1..20; separators and unused tags nullptr).
    QToolButton* Buttons[21] = {};
    QToolButton* BtnReport = nullptr;
    QToolButton* BtnTarget = nullptr;
    QToolButton* BtnEditDesc = nullptr;
    QToolButton* BtnProperties = nullptr;
    QToolButton* BtnSetCat = nullptr;
    QToolButton* BtnExplorer = nullptr;
    QToolButton* BtnView = nullptr;
    QToolButton* BtnLaunch = nullptr;
    QToolButton* BtnExtract = nullptr;
    QToolButton* BtnDelete = nullptr;
    QToolButton* BtnClear = nullptr;
    QToolButton* BtnStayOnTop = nullptr;

    // Appends a record not yet in the list (nil and records already in it
    // are skipped); RefreshList after a batch.
    void AddItem(TItemHeader* record);
    void RefreshList();
    // Removes the nil entries from start on and renumbers the slots.
    void PackList(int start);
    void ResetSlots(int start);
    void ClearList();
    // The refresh the idle handler asks for.
    void UpdateCommands();
    // Refreshes the buttons (also the list-wide ones when full) and the
    // status texts.
    void UpdateButtons(bool full);
    void UpdateStatus();

    // Commands.
    void ColumnClick(int column);
    void DeleteClick(); // asks first
    void ClearClick();  // asks first
    void DoubleClick();
    void SetCategoryClick();
    void RunButton(int tag);

    // The record of the focused row; nil when none.
    TItemHeader* FocusedRecord() const;
    // The settings applied again: button sizes, size formatting and the
    // main list's font.
    void ApplySettings(const QFont& listFont);
    // The popup's items by name (tests).
    QAction* PopupItem(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window, as the Close of other windows does.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolbar();
    void BuildPopup();
    void ShowPopup(const QPoint& globalPos);
    bool KeyPress(QKeyEvent* key);
    TListSelectionMemory m_selection;
};

// Dragging onto the user list: a drag that starts in source (or a widget
// inside it) is taken while addButton is enabled, and a drop presses it.
// The main window's tree and list, the search results and the comparison
// results register here.
void RegisterUserListDropSource(QWidget* source, QAbstractButton* addButton);
void UnregisterUserListDropSource(QWidget* source);
// The add button of the source a drag came from; nullptr when the drag
// cannot be taken.
QAbstractButton* UserListDropButton(const QObject* dragSource);

// The program's user list; nullptr until something is added or the window
// is asked for.
extern TUserListForm* UserListForm;
// Creates the window when it does not exist (hourglass meanwhile).
TUserListForm* EnsureUserListForm();
// Frees the window at exit.
void FreeUserListForm();

// The main window's Add to User List: the records go into the list (made
// when needed), which is then refreshed.
void AddRecordsToUserList(const std::vector<TItemHeader*>& records);
// The main window's User List: the window shown or brought to the front.
void ShowUserList();
