// The report dialog: which list the report is made of, which of its columns
// appear in which order, the title, and whether the report is printed,
// previewed or exported to a text file with which column separation. The
// column choice is remembered per source for the run and in the "ReportGen"
// key with the output choices.
#pragma once

#include "results/ReportLines.h"
#include "results/ReportSources.h"

#include <QDialog>
#include <QRect>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// Rows per source of 15 signed bytes: |byte k| is the list column index + 1
// of report position k, positive when the column is included.
inline constexpr int ReportColumnSlots = 15;
extern int8_t ReportColumnTable[ReportSourceCount][ReportColumnSlots];
void ResetReportColumnTable();

class TReportGenForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportGenForm(QWidget* parent = nullptr);
    ~TReportGenForm() override;

    // The button (or menu item) the dialog was opened from.
    QObject* Caller = nullptr;
    int8_t CurrentSource = -1;

    void SetupFromCaller();
    void LoadSettings();
    void SaveSettings();
    void StoreColumnChoice(int source);
    void FillColumnList(int oldSource);
    void SourceChange();
    void UpdateEnabledStates();
    void UpdateOutputChoices();
    void CopyFromList();
    void MoveLine(int direction);
    void CheckAll(bool checked);

    // The chosen columns, in order.
    std::vector<TReportColumn> ReportColumns() const;
    // The title as the report uses it ("Cartovane? report" when empty).
    QString ReportTitle() const;
    TReportJob MakeJob() const;
    // The main button: print, or ask for a file name and export.
    void PrintOrExport();
    // Exports to a file without asking; false when it failed or was cancelled.
    bool ExportReport(const QString& fileName);
    void PreviewClick();
    void ReportSetupClick();
    // The dialog steps aside for the preview: out of sight, its modal loop
    // still running.
    void StepAside();
    // Back where it stood when it stepped aside, unless it was closed
    // meanwhile (while the preview of a closing report waited for the
    // writer to stop).
    void ComeBack();

    // Controls (names as the rest of the program knows them).
    QRadioButton* Sources[ReportSourceCount] = {};
    QLineEdit* TitleEdit = nullptr;
    QListWidget* ColumnList = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QPushButton* SelectAllButton = nullptr;
    QPushButton* SelectNoneButton = nullptr;
    QPushButton* CopyFromListButton = nullptr;
    QRadioButton* PrintRadio = nullptr;
    QRadioButton* ExportRadio = nullptr;
    QRadioButton* SepNormal = nullptr;
    QRadioButton* SepTab = nullptr;
    QRadioButton* SepComma = nullptr;
    QCheckBox* ReplaceCheck = nullptr;
    QLineEdit* ReplaceEdit = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* PreviewButton = nullptr;
    QPushButton* SetupButton = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void done(int result) override;

private:
    const TReportSource& Current() const;
    bool m_filling = false;
    bool m_closed = false;
    QRect m_place; // where it stood when it stepped aside
};

// The dialog while it is shown (it lives for one Report command).
extern TReportGenForm* ReportGenForm;

// The report command of the main window and the Report buttons of the other
// windows: shows the dialog modally for that caller.
void ButtonPrintClick(QObject* sender);

class TMainForm;
// Adds "Report..." (MenuReportGen) to the main window's File menu and makes
// the main list source 0.
void InstallReportCommand(TMainForm& form);
