// The search window: criteria pages, the scope tree of catalogs and disks,
// Find / Cancel / New Search, and the result list with its status line.
// The search itself is the engine's (SearchEngine.h); this window turns its
// controls into a TCriteriaInput on the GUI thread, checks it, starts the
// engine and shows the engine's result list.
#pragma once

#include "results/Duplicates.h"
#include "results/SearchCriteria.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QCloseEvent;
class QMouseEvent;
class QResizeEvent;
class QShowEvent;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TExtListView;
class TMainForm;
class TTreeNode;

struct TItemHeader;

// Verbs on results that other windows carry out (user list, description
// editor, set-category dialog, properties). A verb whose hook is empty has
// its button disabled.
struct TSearchVerbHooks {
    std::function<void(const std::vector<TItemHeader*>&)> AddToUserList;
    std::function<void(TItemHeader*)> EditDescription;
    std::function<void(const std::vector<TItemHeader*>&)> SetCategory;
    std::function<void(TItemHeader*)> ShowProperties;
};
TSearchVerbHooks& SearchVerbHooks();

class TSearchForm final : public QWidget {
    Q_OBJECT
public:
    explicit TSearchForm(TMainForm* mainForm, QWidget* parent = nullptr);
    ~TSearchForm() override;

    // Pages and their controls.
    QTabWidget* PageControl;
    QWidget *MainSheet, *NameSheet, *DescSheet, *CategorySheet, *SizeSheet, *DateSheet, *LimitSheet,
        *SettingsSheet;
    QCheckBox *FilesCheck, *FoldersCheck, *DisksCheck;
    // The two search types: items by criteria, or duplicate items.
    QRadioButton *NormalSearchCheck, *DuplicateSearchCheck;
    QLabel* ByDuplicatesLabel;
    QComboBox* SearchTypeCombo;
    QCheckBox *ByNameCheck, *ByDescCheck, *ByCategoryCheck, *BySizeCheck, *ByDateCheck;
    QCheckBox *ShowLimitCheck, *ShowSettingsCheck;
    QComboBox* NameCombo;
    QLabel* NameLabel;
    QLineEdit* NameEdit;
    QComboBox* FileTypeCombo;
    QCheckBox* FileCaseCheck;
    QCheckBox *AttrArchiveCheck, *AttrHiddenCheck, *AttrSystemCheck, *AttrReadOnlyCheck;
    QRadioButton *DescCheck1, *DescCheck2, *DescCheck3;
    QLineEdit* DescEdit;
    QCheckBox* DescCaseCheck;
    QListWidget *CategoryList, *FlagsList;
    QComboBox* SizeCombo;
    QLineEdit *SizeValue1, *SizeValue2, *SizeValue3;
    QComboBox *SizeUnits1, *SizeUnits2, *SizeUnits3;
    QLabel* SizeAndLabel;
    QCheckBox* SizeAllowTollerance;
    QComboBox *DateCombo1, *DateCombo2, *TimeCombo1, *TimeCombo2;
    QDateEdit *DatePicker1, *DatePicker2;
    QTimeEdit *TimePicker1, *TimePicker2;
    QCheckBox *DateAllowTollerance, *TimeAllowTollerance;
    QSpinBox *DateTollerance, *TimeTollerance;
    QTreeWidget* CatalogTree;
    QPushButton *IncludeBtn, *ExcludeBtn;
    QCheckBox* LimitFoundCheck;
    QSpinBox* MaxFoundNum;
    QCheckBox* ClearResultsCheck;
    QGroupBox *NormalSearchGroup, *DuplicateSearchGroup;
    QCheckBox *DuplicateNameCheck, *DuplicateSizeCheck, *DuplicateAttrCheck, *DuplicateDateCheck,
        *DuplicateArchivesCheck;
    QPushButton *BtnFind, *BtnCancel, *BtnNew, *BtnClose;
    QPushButton *BtnTarget, *BtnDelete, *BtnClear, *BtnReport;
    QPushButton *BtnMaximize, *BtnStayOnTop;
    // View styles of the result list: large icons, list, small icons, details.
    QToolButton *ButtonLargeIcon, *ButtonList, *ButtonSmallIcon, *ButtonDetails;
    QPushButton *BtnAddList, *BtnEditDesc, *BtnSetCat, *BtnProperties;
    // The main window's item commands on the focused result.
    QPushButton *BtnExplorer, *BtnView, *BtnLaunch, *BtnExtract;
    // The records of the selected rows, in row order.
    std::vector<TItemHeader*> SelectedRecords() const;
    TExtListView* FoundList;
    QStatusBar* StatusBar;
    QLabel* StatusPanels[3];
    QProgressBar* Progress = nullptr;
    class TDiskAnimation* Animation;

    // 1 when the result list's selection changed: the main window's idle
    // handler then refreshes the buttons and the status (RefreshRequests).
    uint8_t SelectionChanged = 0;
    void RefreshRequests();

    // The criteria as the controls hold them.
    TCriteriaInput CaptureInput() const;
    TDuplicateKeys CaptureDuplicateKeys() const;
    bool DuplicatesMode() const;
    // Switches the window to the search type its radio buttons choose:
    // captions, the criteria shown, CurrentSlot and the result list shown.
    void SetupSearchDialog();
    // Checks every wanted group before a search; asks whether to switch a
    // group with a problem off (Yes goes on, No stops).
    bool CheckCriteria();
    void BtnFindClick();
    void BtnCancelClick();
    void NewSearchClick();
    void ResetCriteria();
    // Limit tree and category lists from the open catalogs.
    void CreateCatalogTree();
    void CreateCategoryList();
    void EnableEntireCatalogTree(bool include);
    // Result verbs.
    void LocateFocused();
    // A double click or Enter on a result: the action the settings choose.
    void RunDoubleClickAction();
    void RemoveSelected(bool ask);
    void ClearList(bool ask);
    void ColumnClick(int column);
    // Refreshes after the result list changed under the view.
    void ListChanged();
    void UpdateButtons();
    void UpdateStatus();
    bool Searching() const;
    // The file types the desktop knows, each with its extensions.
    void GetRegisteredExtensions();
    // The window's place, kept as "SearchWndPos".
    void SavePlacement();

    // The result area of each list (normal, duplicates): whether it shows
    // below the criteria, whether it fills the window, and the list's height
    // (at least MinListHeight) given back whenever the area shows again.
    struct TResultArea {
        bool Shown = false;
        bool Maximized = false;
        int ListHeight = MinListHeight;
    };
    static constexpr int MinListHeight = 100;
    TResultArea& CurrentArea() { return m_areas[DuplicatesMode() ? 1 : 0]; }
    // Shows or hides the result area and the criteria as the current list's
    // state says, and sizes the window so that the list gets its height.
    void LayoutResultArea();

protected:
    // Keys of the result list (Delete, Shift+Delete, Enter, Ctrl+T) and Esc.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // On a free part of the window: maximised or normal.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BuildPages();
    // The verb button a double click on the focused row runs (nullptr: none).
    QPushButton* DoubleClickButton() const;
    void BuildResults();
    void ShowPages();
    void NamePageChanged(int mode);
    void OtherPagesChanged();
    void LimitItemChanged(QTreeWidgetItem* item);
    // The engine's status: refreshed at once for the first rows, then at
    // most every StatusRefreshMs (the last one shown when the time is up).
    void SearchStatus(int checked, int total);
    void ShowSearchStatus(int checked, int total);
    void SearchThreadTerminate();
    bool AskDisable(QWidget* page, QWidget* control, QCheckBox* group, const QString& field,
                    const QString& problem);

    void UpdateSortIndicator();
    // Back on top after a dialog verb.
    void BackToFront();
    // Columns that fit their texts, fitted to the rows now shown (never to
    // an empty list, which would shrink them to their captions).
    void FitColumns();

    // The window outlives the main window it was made for (it has no parent).
    QPointer<TMainForm> m_main;
    TResultArea m_areas[2];
    // The verbs row and the window's own height are changed by the layout:
    // resizes meanwhile say nothing of the list's height.
    bool m_layingOut = false;
    // The search began with an empty list: its first rows fit the columns.
    bool m_fitOnFirstRows = false;
    // A person reads a status no faster than this, and every new row count
    // lays the whole list out again.
    static constexpr int StatusRefreshMs = 250;
    QDateTime m_statusShownAt; // by the program's clock; invalid: none shown yet
    QTimer* m_statusTimer = nullptr;
    int m_statusChecked = 0, m_statusTotal = 0;
    QWidget* m_verbsRow = nullptr;
    QString m_nameTexts[4];
    int m_lastNameMode = 0;
    bool m_fillingTree = false;
};

extern TSearchForm* SearchForm;

// Creates the window when needed, fills the catalog hooks the window owns
// and the main window's HideSearchWindow hook. Call after InstallSearchHooks.
void InstallSearchWindow(TMainForm* mainForm);
// Shows the search window (the main window's Search command).
void ShowSearchWindow();
// Shows it in duplicates mode or in normal mode (the Duplicates command).
void ShowSearchWindow(bool duplicates);
