// "Description Assistant": the editor of one item's description, with the
// description files near the item offered from the catalog and the chosen
// one shown beside it, read from the medium or taken out of its archive.
#pragma once

#include <QDialog>
#include <QIcon>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TSplitterEx;
class TTreeNode;
struct TFileRecord;

class TDescAssistForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDescAssistForm(QWidget* parent = nullptr);
    ~TDescAssistForm() override;

    QPlainTextEdit* DescMemo;
    QLabel* NameLabel;
    QLabel* IconImage;
    QLabel* DescLabel;
    QComboBox* FilesCombo; // each entry's data: its TFileRecord*
    QPushButton* SearchBtn;
    QPlainTextEdit* FileMemo;
    QCheckBox* ConvertCheck;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QWidget* TopPanel;
    QWidget* BottomPanel;
    TSplitterEx* Splitter;
    QLabel* RedLabel;

    TTreeNode* AssistNode = nullptr;
    QString AssistDrive; // where the medium is mounted; empty when not found
    bool SearchDone = false;
    bool FilesFound = false;

    // The item's icon; the window leaves the image empty while it is unset.
    static std::function<QIcon(TTreeNode* node, TFileRecord* file)>& ItemIcon();

    // Loads an item: a file record, or (file nil) the node's own record.
    void LoadItem(TTreeNode* node, TFileRecord* file);
    void SearchBtnClick();
    void SearchDescriptionFiles();
    void LoadDescriptionFile();
    void UpdateControls();

    static constexpr int kMaxDescription = 4096;

public slots:
    void reject() override; // asks before changes are dropped

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LimitDescription();
};

extern TDescAssistForm* DescAssistForm;
