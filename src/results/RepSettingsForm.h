// The report settings dialog: which parts of the report are printed, the
// printer, the paper, orientation, margins and units, and the six report
// fonts; kept in the "ReportGen" key. Settings holds the report's page as
// applied; the boxes show it in the chosen units.
#pragma once

#include "results/ReportSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TRepSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TRepSettingsForm(QWidget* parent = nullptr);
    ~TRepSettingsForm() override;

    // The report's page, parts and fonts as applied.
    TReportSettings Settings;

    void FillPaperList();
    void LoadSettings();
    void SaveSettings();
    // Takes the boxes into Settings (a box that holds no number keeps the
    // value it had) and shows the result.
    void ApplyToReport();
    void ShowValues();
    void FontClick(int slot);
    // The colour chooser beside the slot's Font button (the font dialog
    // offers no colour).
    void ColorClick(int slot);
    void PrinterSetupClick();
    // Makes name the report's printer, with its papers.
    void SelectPrinter(const QString& name);
    // The band heights and label tops the fonts give.
    TBandLayout Band(int slot) const;

    QCheckBox* HeaderCheck = nullptr;
    QCheckBox* TitleCheck = nullptr;
    QCheckBox* SummaryCheck = nullptr;
    QCheckBox* FooterCheck = nullptr;
    QLabel* PrinterLabel = nullptr;
    QPushButton* PrinterSetupButton = nullptr;
    QComboBox* PaperSizeCombo = nullptr;
    QComboBox* PaperLayoutCombo = nullptr;
    QComboBox* UnitsCombo = nullptr;
    QLineEdit* MarginEdits[4] = {}; // top, bottom, left, right
    QLineEdit* WidthEdit = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLabel* FontLabels[ReportFontSlots + 1] = {};
    QFrame* FontSwatches[ReportFontSlots + 1] = {};
    QPushButton* FontButtons[ReportFontSlots + 1] = {};
    QPushButton* ColorButtons[ReportFontSlots + 1] = {};

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QString Number(double mm) const;
    bool m_showing = false;
};

// The report settings of the report dialog that is open (the report writer
// takes its page, parts and fonts from here).
extern TRepSettingsForm* RepSettingsForm;
