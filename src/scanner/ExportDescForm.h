// "Exporting Descriptions": the format and options of an export of the
// catalog's descriptions to the medium. The Export Descriptions command
// sets the drive and the node, shows the dialog and, on Export, calls
// ExportNode (see DescCommands.h).
#pragma once

#include "scanner/DescExport.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTreeNode;

class TExportDescForm final : public QDialog {
    Q_OBJECT
public:
    explicit TExportDescForm(QWidget* parent = nullptr);
    ~TExportDescForm() override;

    QString TargetDrive;
    TTreeNode* TargetNode = nullptr;

    QRadioButton* DescriptIonCheck;
    QRadioButton* FilesBbsCheck;
    QRadioButton* FileidDizCheck;
    QCheckBox* KeepDescCheck;
    QCheckBox* LimitLineLength;
    QSpinBox* MaxChars;
    QLabel* MaxCharsLabel;
    QCheckBox* LimitNumberLines;
    QSpinBox* MaxLines;
    QLabel* MaxLinesLabel;
    QCheckBox* SubfoldersCheck;
    QLabel* NodeLabel;
    QPushButton* PropertiesBtn;
    QPushButton* ExportBtn;
    QPushButton* CancelBtn;

    // The item properties of a node; the button is enabled while it is set.
    static std::function<void(TTreeNode* node)>& ShowItemProperties();

    // The options as the controls stand.
    TExportOptions Options() const;
    // Exports node with these options; what went wrong is in the result.
    TDescExporter ExportNode(TTreeNode* node) const;

    // Resets the controls as for a new showing.
    void FormShow();
    void UpdateControls();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TExportDescForm* ExportDescForm;
