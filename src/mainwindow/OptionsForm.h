// "Program Settings": the eight pages that edit every setting, with the
// rules that enable controls, the autoload list, the description-file
// masks and source priority, the folder pickers, the fonts page and the
// main-toolbar customiser. The dialog edits a copy of the settings; OK and
// Apply hand the copy to the store, Cancel drops it.
#pragma once

#include "settings/OptionsEditing.h"
#include "settings/Settings.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TExPageControl;
class TrhTrackBar;

// Page numbers, as the Settings menu items carry them in their Tag.
enum TOptionsPage : int {
    opInterface = 1,
    opGeneral = 2,
    opToolbar = 3,
    opFonts = 4,
    opDiskImage = 5,
    opArchives = 6,
    opDescriptions = 7,
    opAutoload = 8,
};

class TOptionsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(TSettingsStore& store, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Shows the dialog modally at a page (TOptionsPage). restricted: only
    // that page and no "Run Setup Wizard" button (the wizard's use).
    // Returns the modal result; after OK the store holds the edits and is
    // marked modified. "Run Setup Wizard" sets the store's
    // RunWizardRequested.
    int Execute(int page, bool restricted = false);

    // Applies the store's settings to the windows (set by the program).
    std::function<void()> OnApplySettings;

    TSettings Edited;      // the settings being edited
    bool Modified = false; // Edited differs from the store
    TToolbarCustomiser Customiser;

    // Pages and buttons.
    TExPageControl* PageControl;
    QWidget* Pages[8];
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;
    QPushButton* WizardBtn;

    // "User interface"
    QCheckBox *ShowPrevCheck, *ArchivesSortCheck, *FormattedSizesCheck, *DisableSmoothCheck,
        *ShowShortcutsCheck, *ViewStatusCheck, *TipsCheck, *DescAsTipsCheck;
    QComboBox* FileDoubleClickCombo;
    TrhTrackBar *DescWaitBar, *DescHideBar;
    QLabel *DescWaitLabel, *DescHideLabel;
    // "General"
    QLineEdit* CatalogPathEdit;
    QPushButton* CatalogBrowseBtn;
    QCheckBox *CreateBakCheck, *AutoSaveCheck, *ShortFilenamesCheck;
    QSpinBox* AutoSaveEdit;
    QRadioButton *InternalViewerCheck, *ExternalViewerCheck;
    QLineEdit* ViewerEdit;
    // "Toolbar"
    QRadioButton* ToolbarDockRadio[4]; // Toolbar1 .. Toolbar4
    QCheckBox *ToolbarVisible, *ToolbarFloating, *OldButtonsCheck;
    TrhTrackBar* ButtonSizeBar;
    QListWidget* ToolbarBox;
    QPushButton *ToolUpBtn, *ToolDownBtn, *ToolFunctionBtn, *ToolSeparatorBtn;
    QLabel* ToolbarHintLabel;
    // "Customize Fonts"
    QComboBox* FontSettingsCombo;
    QRadioButton *UseSystemFont, *UseCustomFont;
    QPushButton* SelectFontBtn;
    QLabel *FontLabel, *FontSample, *FontHelp;
    // "Disk Image Settings"
    QListWidget* ImportDescList;
    QPushButton *HigherPriorityBtn, *LowerPriorityBtn;
    QCheckBox* DescTruncCheck;
    QSpinBox* DescTruncEdit;
    QCheckBox *DescKeepCurrentCheck, *UpdateNameCheck, *EjectMediaCheck, *IgnoreFoldersCheck,
        *IgnoreFilesCheck, *IgnoreRecycleCheck, *SetSerialCheck, *SerialAskCheck;
    // "Archive Files"
    QCheckBox* InsideZipCheck;
    QCheckBox* ArchiveChecks[ArchiveKindCount]; // Tag 1..14
    QCheckBox *ArchiveDescOnly, *ArchiveQuickScan, *RestoreDirCheck;
    QLineEdit* ExtractDir;
    QPushButton* ExtractBrowseBtn;
    QRadioButton *AlwaysRemoveTemp, *AlwaysLeaveTemp, *AskRemoveTemp;
    // "Descriptions"
    QListWidget* DescList;
    // Null until its page is built: the event filter, installed on the
    // toolbar list first, compares with it.
    QLineEdit* DescEdit = nullptr;
    QPushButton *DescAddBtn, *DescDeleteBtn, *DescUpBtn, *DescDownBtn;
    QCheckBox* DescAlwaysCheck;
    QSpinBox* DescMaxLevels;
    // "Auto Load"
    QCheckBox* AutoloadCheck;
    QLabel* AutoloadLabel;
    QListWidget* AutoloadList;
    QPushButton *AutoloadAddBtn, *AutoloadRemoveBtn, *AutoloadUpBtn, *AutoloadDownBtn;

    // The dialog's operations (the buttons call these).
    void FormShow();
    void SetupPages();
    void ApplyClick();
    void OKClick();
    void WizardClick();
    void ToolbarBoxClick();
    void ToolbarAddSeparatorClick();
    void ToolbarFunctionClick();
    void ToolbarMoveClick(int step);
    // In insert mode: insert at the list's current row.
    void ToolbarInsertHere();
    void LeaveInsertMode();
    void AutoloadAddClick();
    void AutoloadRemoveClick();
    void AutoloadMoveClick(int step);
    void DescAddClick();
    void DescDeleteClick();
    void DescMoveClick(int step);
    void PriorityClick(int step);
    void SetupFontsPage();
    void SelectFontClick();
    void BrowseCatalogClick();
    void BrowseTempClick();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildInterfacePage(QWidget* page);
    void BuildGeneralPage(QWidget* page);
    void BuildToolbarPage(QWidget* page);
    void BuildFontsPage(QWidget* page);
    void BuildDiskImagePage(QWidget* page);
    void BuildArchivesPage(QWidget* page);
    void BuildDescriptionsPage(QWidget* page);
    void BuildAutoloadPage(QWidget* page);
    QCheckBox* Check(const char* name, const QString& caption, bool TSettings::*member);
    void LoadControls();
    void Changed();
    void FillToolbarBox();
    void FillDescSources(int select);
    void FillStringList(QListWidget* list, const QStringList& items,
                        const std::vector<bool>& selected);
    std::vector<bool> SelectedRows(QListWidget* list) const;

    TSettingsStore& m_store;
    std::vector<std::pair<QCheckBox*, bool TSettings::*>> m_checks;
    bool m_loading = false;
    bool m_restricted = false;
};

// The dialog of the running program (nullptr until made).
extern TOptionsForm* OptionsForm;

// The description-file mask as the user typed it, cleaned and in capitals;
// empty when nothing is left.
QString CleanedDescMask(const QString& text);

// A folder picker beside edit: an edit that names no folder is first set to
// fallback; the folder browser opens titled title at the edit's folder, and
// its choice goes into the edit. True when a folder was chosen.
bool BrowseForFolder(QLineEdit* edit, const QString& title, const QString& fallback);
