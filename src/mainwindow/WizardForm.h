// "Quick-Setup Wizard": the most important settings in eleven pages, shown
// at the first start and from the Settings menu. It edits its own controls,
// takes them from the settings when shown and gives them back on Finish,
// then applies and saves the settings. Every other close puts back the
// settings as they were when it started.
#pragma once

#include "settings/Settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TOptionsForm;

class TWizardForm final : public QDialog {
    Q_OBJECT
public:
    // options: the options dialog the "Click here" buttons open (may be
    // nullptr).
    TWizardForm(TSettingsStore& store, TOptionsForm* options, QWidget* parent = nullptr);
    ~TWizardForm() override;

    bool FirstRun = false;           // set by the caller before showing
    bool OpenNormalSettings = false; // out: the user asked for the options dialog
    // Applies the store's settings to the windows (Finish).
    std::function<void()> OnApplySettings;

    // Shows the wizard modally; returns the modal result.
    int Execute();

    static constexpr int PageCount = 11;
    QStackedWidget* Notebook;
    QLabel* PageCountLabel;
    QLabel* IntroText;
    QPushButton *BackBtn, *NextBtn, *CancelBtn, *NormalConfigBtn, *DescSetupBtn, *AutoloadSetupBtn;
    QLineEdit *WizardCatDir, *WizardExtractDir;
    QPushButton *CatDirBrowseBtn, *ExtractDirBrowseBtn;
    QCheckBox* WizardBakCheck;
    QRadioButton *BrowseCompressedYes, *BrowseCompressedNo;
    QCheckBox *SkipHiddenFiles, *SkipHiddenFolders, *SkipRecycleBin;
    QCheckBox* ShowDescTooltips;
    QRadioButton *NewStyleButtons, *OldStyleButtons;
    QRadioButton *ActionNothing, *ActionProperties, *ActionExplorer, *ActionLaunch;
    QRadioButton *AlwaysRemove, *AlwaysLeave, *AskRemove;

    void FormShow();
    void LoadFromOptions();
    void SaveToOptions();
    void UpdateButtons();
    void MoveClick(int step);
    void NormalConfigClick();
    // The options dialog with only its "Descriptions" or "Auto Load" page.
    void OpenOptionsPage(int page);

public slots:
    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* AddPage(const QString& heading, const QString& text);
    void RestoreSnapshot();

    TSettingsStore& m_store;
    TOptionsForm* m_options;
    TSettings m_snapshot;
    bool m_snapshotModified = false;
    int m_loadedAction = fdcNone;
    bool m_actionTouched = false;
    bool m_closing = false;
};

// The wizard while it runs (nullptr otherwise).
extern TWizardForm* WizardForm;
